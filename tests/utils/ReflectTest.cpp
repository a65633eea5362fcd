// The one-description pattern: each sample type is described once and gets its debug text and
// its binary encoding from that description.
#include <gtest/gtest.h>

#include <set>

#include "utils/Binary.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace sample {

// The enumerators' order is part of the encoding: each value is written as its position, so
// Persistent is byte 0 and Linear is byte 1.
enum class Multiplicity { Persistent, Linear };
ORVEL_ENUM(Multiplicity, Persistent, Linear)

// Constructors of a sum type, in declaration order.
struct ProtoFact {
  Multiplicity multiplicity;
  std::string name;
  std::int64_t arity;
  friend auto operator<=>(const ProtoFact&, const ProtoFact&) = default;
};
ORVEL_CONSTRUCTOR(ProtoFact, multiplicity, name, arity)
struct FreshFact {
  // A constructor without fields adds nothing to the byte that names it, so inside FactTag this
  // one is just its index, 1.
  friend auto operator<=>(const FreshFact&, const FreshFact&) = default;
};
ORVEL_CONSTRUCTOR(FreshFact)
struct KUFact {
  friend auto operator<=>(const KUFact&, const KUFact&) = default;
};
ORVEL_CONSTRUCTOR(KUFact)
using FactTag = std::variant<ProtoFact, FreshFact, KUFact>;

struct Fact {
  FactTag factTag;
  std::set<Multiplicity> factAnnotations;
  std::vector<std::string> factTerms;
  friend auto operator<=>(const Fact&, const Fact&) = default;
};
// The order of the names here fixes both the text and the bytes, so reordering them changes what
// older bytes decode to.
ORVEL_RECORD(Fact, factTag, factAnnotations, factTerms)

// A positional constructor whose fields are records and sums: nested at precedence 11.
struct Action {
  utils::Integer node;
  Fact fact;
  friend auto operator<=>(const Action&, const Action&) = default;
};
// Positional fields are shown as constructor arguments, which puts a negative node or a nested
// record in parentheses: Action (-1) (Fact {...}).
ORVEL_CONSTRUCTOR(Action, node, fact)

// A record shown under another name than its C++ one.
struct SplitId_ {
  utils::Integer unSplitId;
  friend auto operator<=>(const SplitId_&, const SplitId_&) = default;
};
ORVEL_RECORD_NAMED(SplitId_, "SplitId", unSplitId)

// Per-type overrides: a hand-written text, while the encoding still comes from the description.
struct Reason {
  std::int64_t code;
  friend auto operator<=>(const Reason&, const Reason&) = default;
};
ORVEL_CONSTRUCTOR(Reason, code)
void showsPrec(std::string& out, int, const Reason& r) {
  // The precedence is ignored, so this text never gets parentheses, even as a constructor
  // argument.
  out += r.code == 0 ? "formula" : "other";
}

// And a hand-written encoding (one byte) with the derived text.
struct Small {
  std::int64_t v;
  friend auto operator<=>(const Small&, const Small&) = default;
};
ORVEL_RECORD(Small, v)
void encode(utils::Encoder& e, const Small& s) {
  // One byte holds 0 to 255, so only such values survive a round trip; 256 would be written as 0.
  e.byte(static_cast<std::uint8_t>(s.v));
}
// The otherwise unused Tag parameter picks the overload, since C++ cannot overload on the return
// type alone.
Small decode(utils::Decoder& d, utils::Tag<Small>) {
  return Small{d.byte()};
}

// A record without fields is shown as its bare name.
struct Empty {
  friend auto operator<=>(const Empty&, const Empty&) = default;
};
ORVEL_RECORD(Empty)

// A described class template.
template <class T>
struct Wrap {
  std::vector<T> items;
  friend auto operator<=>(const Wrap&, const Wrap&) = default;
  // The description sits inside the class, where T is in scope, so it serves every instantiation
  // of Wrap.
  ORVEL_RECORD_IN_CLASS(Wrap, items)
};

// A hook for a type that another converts to implicitly must not capture the other type.
struct Node {
  std::int64_t id;
  friend auto operator<=>(const Node&, const Node&) = default;
};
ORVEL_CONSTRUCTOR(Node, id)
struct Labelled {
  // This conversion must stay implicit. It makes the Labelled hooks below callable with a Node,
  // which is the trap the tests check: a captured Node{3} would show as label 3 instead of Node 3.
  Labelled(const Node& n) : id(n.id) {}  // NOLINT(google-explicit-constructor)
  // The same trap for a whole vector: a captured empty vector would encode as the single byte 0xAA
  // instead of its eight length bytes.
  Labelled(const std::vector<Node>& ns) : id(static_cast<std::int64_t>(ns.size())) {}  // NOLINT
  std::int64_t id;
};
void showsPrec(std::string& out, int, const Labelled& l) {
  out += "label " + std::to_string(l.id);
}
void encode(utils::Encoder& e, const Labelled&) {
  e.byte(0xAA);
}

// A template type without a description: its template hooks serve it.
template <class T>
struct Box {
  T value;
  friend bool operator==(const Box&, const Box&) = default;
};
template <class T>
void showsPrec(std::string& out, int prec, const Box<T>& b) {
  // Passing prec on lets a nested Box parenthesise itself, as in Box (Box 2).
  utils::showCon(out, prec, "Box", b.value);
}
template <class T>
void encode(utils::Encoder& e, const Box<T>& b) {
  // No marker of its own is written: a Box has exactly the bytes of its value, and decode reads
  // them back the same way.
  e.put(b.value);
}
template <class T>
Box<T> decode(utils::Decoder& d, utils::Tag<Box<T>>) {
  return Box<T>{d.get<T>()};
}

}  // namespace sample

// Types of the utilities namespace itself hook in through hidden friends.
namespace utils {
// Hidden friends are found only through argument-dependent lookup, so these hooks stay out of
// overload resolution for unrelated types.
template <class T>
struct SampleSet {
  std::vector<T> elems;
  friend bool operator==(const SampleSet&, const SampleSet&) = default;
  friend void showsPrec(std::string& out, int prec, const SampleSet& s) {
    // At argument precedence the two-word text needs parentheses: on its own it is fromList [1,2],
    // inside an optional Just (fromList [1,2]).
    showParen(out, prec >= kAppPrec, [&] {
      out += "fromList ";
      showList(out, s.elems);
    });
  }
  friend void encode(Encoder& e, const SampleSet& s) { e.put(s.elems); }
  // The elements are taken as read, neither sorted nor checked for duplicates.
  friend SampleSet decode(Decoder& d, Tag<SampleSet>) { return SampleSet{d.get<std::vector<T>>()}; }
};
}  // namespace utils

namespace reflect_test {

using namespace sample;
using Bytes = std::vector<std::uint8_t>;

// The negative arity shows parentheses around a positional field, and the non-empty set and vector
// give the truncation loop below bytes to cut in every field.
const Fact kFact{ProtoFact{Multiplicity::Persistent, "St", -2}, {Multiplicity::Linear}, {"x", "y"}};

TEST(Reflect, DebugTexts) {
  // Two contrasts matter here: -1 as a record field stays bare while -2 as a positional field is
  // parenthesised, and é is escaped as its decimal code point 233, not as its two UTF-8 bytes.
  const struct {
    std::string got;
    std::string want;
  } cases[] = {
      {utils::show(FactTag{KUFact{}}), "KUFact"},
      {utils::show(FactTag{ProtoFact{Multiplicity::Linear, "A\u00e9", 2}}),
       "ProtoFact Linear \"A\\233\" 2"},
      {utils::show(kFact),
       "Fact {factTag = ProtoFact Persistent \"St\" (-2), factAnnotations = fromList [Linear], "
       "factTerms = [\"x\",\"y\"]}"},
      {utils::show(Action{-1, kFact}),
       "Action (-1) (Fact {factTag = ProtoFact Persistent \"St\" (-2), factAnnotations = "
       "fromList [Linear], factTerms = [\"x\",\"y\"]})"},
      {utils::show(Action{1, Fact{KUFact{}, {}, {}}}),
       "Action 1 (Fact {factTag = KUFact, factAnnotations = fromList [], factTerms = []})"},
      {utils::show(std::vector<FactTag>{FreshFact{}, ProtoFact{Multiplicity::Linear, "B", 0}}),
       "[FreshFact,ProtoFact Linear \"B\" 0]"},
      {utils::show(std::optional<FactTag>{ProtoFact{Multiplicity::Linear, "B", 0}}),
       "Just (ProtoFact Linear \"B\" 0)"},
      {utils::show(std::optional<FactTag>{KUFact{}}), "Just KUFact"},
      {utils::show(SplitId_{-1}), "SplitId {unSplitId = -1}"},
      {utils::show(std::optional<SplitId_>{SplitId_{3}}), "Just (SplitId {unSplitId = 3})"},
      {utils::show(std::vector<Reason>{{0}, {1}}), "[formula,other]"},
      {utils::show(Small{4}), "Small {v = 4}"},
      {utils::show(Wrap<int>{{1, 2}}), "Wrap {items = [1,2]}"},
      {utils::show(std::optional<Empty>{Empty{}}), "Just Empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Reflect, HooksMatchTheirOwnTypeOnly) {
  EXPECT_EQ(utils::show(Node{3}), "Node 3");
  EXPECT_EQ(utils::show(std::vector<Node>{{1}, {2}}), "[Node 1,Node 2]");
  EXPECT_EQ(utils::show(Labelled(Node{3})), "label 3");
  // Eight big-endian bytes prove that the description was used; the Labelled hook would have given
  // one byte.
  EXPECT_EQ(utils::toBytes(Node{1}), (Bytes{0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(utils::toBytes(std::vector<Node>{}), (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(utils::toBytes(Labelled(Node{3})), Bytes{0xAA});

  EXPECT_EQ(utils::show(std::vector<Box<int>>{{-1}}), "[Box (-1)]");
  EXPECT_EQ(utils::show(Box<Box<int>>{{2}}), "Box (Box 2)");
  EXPECT_EQ(utils::show(std::optional<utils::SampleSet<int>>{{{1, 2}}}), "Just (fromList [1,2])");
  // std::vector<bool> hands out proxies instead of bool references, so this round trip also covers
  // elements that are not plain lvalues.
  const utils::SampleSet<bool> set{{true}};
  EXPECT_EQ(utils::fromBytes<utils::SampleSet<bool>>(utils::toBytes(set)), set);
  const Box<std::string> b{"\u00e9"};
  EXPECT_EQ(utils::fromBytes<Box<std::string>>(utils::toBytes(b)), b);
}

TEST(Reflect, EncodingFollowsTheDescription) {
  // Sum: the constructor byte, then the fields; enum: its position; a record: fields only.
  EXPECT_EQ(utils::toBytes(FactTag{KUFact{}}), Bytes{2});
  // Traced: 0 selects ProtoFact, 1 is Linear, eight bytes give the name's length 1, then comes S,
  // and the last eight bytes are the arity 1.
  EXPECT_EQ(utils::toBytes(FactTag{ProtoFact{Multiplicity::Linear, "S", 1}}),
            (Bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 'S', 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(utils::toBytes(SplitId_{7}), (Bytes{0, 0, 0, 0, 7}));
  EXPECT_EQ(utils::toBytes(Reason{1}), (Bytes{0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(utils::toBytes(Small{4}), Bytes{4});
  EXPECT_EQ(utils::toBytes(Wrap<bool>{{true}}), (Bytes{0, 0, 0, 0, 0, 0, 0, 1, 1}));

  for (const Action& a : {Action{-1, kFact}, Action{1, Fact{FreshFact{}, {}, {}}}}) {
    const Bytes bytes = utils::toBytes(a);
    EXPECT_EQ(utils::fromBytes<Action>(bytes), a);
  }
  EXPECT_EQ(utils::fromBytes<Small>(Bytes{9}), Small{9});
  EXPECT_EQ(utils::fromBytes<Wrap<Small>>(utils::toBytes(Wrap<Small>{{{1}, {2}}})),
            (Wrap<Small>{{{1}, {2}}}));

  // FactTag has three alternatives, so 2 is the last valid constructor byte; likewise Multiplicity
  // ends at 1.
  EXPECT_THROW(utils::fromBytes<FactTag>(Bytes{3}), utils::DecodeError);
  EXPECT_THROW(utils::fromBytes<Multiplicity>(Bytes{2}), utils::DecodeError);
  const Bytes full = utils::toBytes(kFact);
  // Every proper prefix, the empty one included, must be refused, so a cut message never passes
  // for a shorter value. The full length is left out because it decodes.
  for (std::size_t n = 0; n < full.size(); ++n) {
    EXPECT_THROW(utils::fromBytes<Fact>(std::span(full.data(), n)), utils::DecodeError) << n;
  }
}

}  // namespace reflect_test
