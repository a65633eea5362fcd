// Facts: the tag order, comparison blind to annotations, the arity check, tag queries, debug
// texts and the fixed binary bytes.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Diduro/Model/Fact.hpp"
#include "tests/diduro/Model/FactTestUtil.hpp"
#include "utils/Binary.hpp"

namespace diduro {
namespace fact_type_test {

using namespace diduro::testing;
using term::LNTerm;
using Bytes = std::vector<std::uint8_t>;

// Tags compare by kind first, with protocol tags before the built-in ones; two protocol tags then
// compare by multiplicity, name and arity. Each of the first rows sets a later field against an
// earlier one, so swapping the order of the fields would fail.
TEST(FactTag, OrderTable) {
  // Each row: a smaller tag, then a larger one.
  struct Row {
    FactTag lo, hi;
  } rows[] = {
      {proto(Persistent, "B", 1), proto(Linear, "A", 1)},  // multiplicity before name
      {proto(Linear, "A", 2), proto(Linear, "AB", 1)},     // name before arity, prefix first
      {proto(Linear, "A", -1), proto(Linear, "A", 0)},     // arity as signed integers
      {proto(Linear, "Z", 99), FreshFact{}},               // every protocol tag first
      {FreshFact{}, OutFact{}},
      {OutFact{}, InFact{}},
      {InFact{}, KUFact{}},
      {KUFact{}, KDFact{}},
      {KDFact{}, DedFact{}},
      {DedFact{}, TermFact{}},
      {proto(Linear, "a", 1), proto(Linear, "\xc3\xa4", 1)},  // by code point, not signed bytes
  };
  // The last row guards names outside ASCII: byte 0xc3 is 195 unsigned but -61 as a signed char,
  // which would sort before 'a' (97).
  for (const auto& r : rows) {
    EXPECT_LT(r.lo, r.hi) << utils::show(r.lo) << " < " << utils::show(r.hi);
    EXPECT_GT(r.hi, r.lo);
    EXPECT_NE(r.lo, r.hi);
  }
  EXPECT_EQ(FactTag(proto(Linear, "A", 2)), FactTag(proto(Linear, "A", 2)));
}

TEST(FactAnnotations, OrderOfOrderedSets) {
  // Every pair of the eight sets against the order of their ascending member lists.
  std::vector<FactAnnotations> all;
  // Each annotation's enum value serves as its bit position, so the masks 0 to 7 give eight
  // distinct sets only while the values are 0, 1 and 2. Mask 5, for example, gives the set of the
  // annotations with values 0 and 2.
  for (unsigned bits = 0; bits < 8; ++bits) {
    FactAnnotations s;
    for (auto a : {SolveFirst, SolveLast, NoSources})
      if (bits & (1u << static_cast<unsigned>(a))) s.insert(a);
    all.push_back(s);
  }
  for (const auto& a : all)
    for (const auto& b : all) {
      auto x = a.toList(), y = b.toList();
      // The order of the lists is not that of the masks: {SolveFirst, NoSources} comes before
      // {SolveLast} because the first members decide, although its mask 5 is larger than 2.
      EXPECT_EQ(a <=> b,
                std::lexicographical_compare_three_way(x.begin(), x.end(), y.begin(), y.end()))
          << utils::show(a) << " vs " << utils::show(b);
    }
  EXPECT_EQ((FactAnnotations{NoSources, SolveFirst}).toList(),
            (std::vector<FactAnnotation>{SolveFirst, NoSources}));
}

// Equality and order look at the tag and the terms only, so they stay consistent with each other
// and sorted containers treat facts that differ in annotations as one key.
TEST(Fact, ComparisonIgnoresAnnotations) {
  auto x = var("x"), y = var("y");
  LNFact plain = protoFact(Linear, "A", std::vector<LNTerm>{x, y});
  LNFact hinted = protoFactAnn(Linear, "A", {SolveFirst}, std::vector<LNTerm>{x, y});
  EXPECT_EQ(plain, hinted);
  EXPECT_EQ(plain <=> hinted, std::strong_ordering::equal);

  // The second insert finds an equal element and is dropped, so the set holds the fact without the
  // annotation. Which annotations survive in a set depends on which fact came first.
  std::set<LNFact> s{plain, hinted};
  EXPECT_EQ(s.size(), 1u);
  std::map<LNFact, int> m;
  m[hinted] = 1;
  EXPECT_EQ(m.count(plain), 1u);
  std::vector<LNFact> list{kuFact(x), hinted};
  EXPECT_NE(std::find(list.begin(), list.end(), plain), list.end());

  // Equal tags: terms lexicographically, a proper prefix first; tags decide before terms.
  LNFact one{proto(Linear, "A", 2), {}, {x}};
  // Both tags say arity 2, although the first fact has one term, so the tags tie and the term
  // lists decide. A tag of arity 1 would have settled the order before any term was compared.
  EXPECT_LT(one, plain);
  // The terms run the other way here, y after x, so this holds only if the tag is compared first.
  EXPECT_LT(kuFact(y), kdFact(x));
  EXPECT_LT(protoFact(Linear, "Z", std::vector<LNTerm>{y, y}), freshFact(x));
}

// factArity returns the arity of the tag once it has checked it against the number of terms, and
// throws when the two differ. A negative arity can't match any count, not even that of an empty
// list.
TEST(Fact, ArityCheck) {
  auto x = var("x");
  EXPECT_EQ(factArity(kuFact(x)), 1);
  EXPECT_EQ(factArity(protoFact(Persistent, "St", std::vector<LNTerm>{})), 0);
  struct Row {
    LNFact fact;
    const char* error;
  } rows[] = {
      {LNFact{FreshFact{}, {}, {}}, "factArity: tag of arity 1 applied to 0 terms"},
      {LNFact{proto(Linear, "A", 3), {}, {x, x}}, "factArity: tag of arity 3 applied to 2 terms"},
      {LNFact{proto(Linear, "A", -2), {}, {}}, "factArity: tag of arity -2 applied to 0 terms"},
  };
  for (const auto& r : rows) {
    try {
      factArity(r.fact);
      // Reached only when factArity returns normally; without it a missing error would pass
      // unnoticed.
      ADD_FAILURE() << "no error for " << r.error;
    } catch (const utils::FatalError& e) {
      EXPECT_STREQ(e.what(), r.error);
    }
  }
}

TEST(Fact, TagQueries) {
  auto x = var("x");
  struct Row {
    FactTag tag;
    std::int64_t arity;
    Multiplicity mult;
  } rows[] = {
      {proto(Persistent, "P", 3), 3, Persistent},
      {proto(Linear, "L", 0), 0, Linear},
      {FreshFact{}, 1, Linear},
      {OutFact{}, 1, Linear},
      {InFact{}, 1, Linear},
      {KUFact{}, 1, Persistent},
      {KDFact{}, 1, Persistent},
      {DedFact{}, 1, Linear},
      {TermFact{}, 1, Linear},
  };
  for (const auto& r : rows) {
    // Every tag gets exactly one term, even P with arity 3 and L with arity 0. The queries must
    // therefore answer from the tag alone and not run the arity check.
    LNFact f{r.tag, {}, {x}};
    EXPECT_EQ(factTagArity(r.tag), r.arity) << utils::show(r.tag);
    EXPECT_EQ(factMultiplicity(f), r.mult) << utils::show(r.tag);
    EXPECT_EQ(isPersistentFact(f), r.mult == Persistent);
    EXPECT_EQ(isLinearFact(f), r.mult == Linear);
  }
  // The name K of a protocol tag decides. Multiplicity, arity and term count play no part, since
  // this persistent K/5 without terms counts as much as the linear K/1 from kLogFact. The built-in
  // KU tag and a protocol fact named KU both fail.
  EXPECT_TRUE(isKLogFact(LNFact{proto(Persistent, "K", 5), {}, {}}));
  EXPECT_TRUE(isKLogFact(kLogFact(x)));
  EXPECT_FALSE(isKLogFact(kuFact(x)));
  EXPECT_FALSE(isKLogFact(protoFact(Linear, "KU", std::vector<LNTerm>{x})));
  EXPECT_TRUE(isProtoFact(kLogFact(x)));
  EXPECT_TRUE(isInFact(inFact(x)) && isKUFact(kuFact(x)) && isKDFact(kdFact(x)));
  EXPECT_FALSE(isInFact(outFact(x)) || isKUFact(kdFact(x)) || isKDFact(kuFact(x)));
}

// Three things must hold together: the tag is KD, there is exactly one term, and that term has xor
// at its top. A wrong number of terms gives false here, not an error.
TEST(Fact, KDXorFact) {
  auto x = var("x"), y = var("y");
  auto xy = term::fAppAC(term::Xor, {x, y});
  EXPECT_TRUE(isKDXorFact(kdFact(xy)));
  EXPECT_FALSE(isKDXorFact(kuFact(xy)));
  EXPECT_FALSE(isKDXorFact(kdFact(fAppPair(x, y))));
  EXPECT_FALSE(isKDXorFact(LNFact{KDFact{}, {}, {xy, x}}));  // two terms, the first an xor
  EXPECT_FALSE(isKDXorFact(LNFact{KDFact{}, {}, {}}));
}

// A projection replaces diff(x, y) by its left or right side and leaves other terms alone, so
// (diff(x, y), y) becomes (x, y) on the left and (y, y) on the right.
TEST(Fact, DiffProjectionsKeepAnnotations) {
  auto x = var("x"), y = var("y");
  LNFact f = protoFactAnn(Linear, "A", {NoSources}, std::vector<LNTerm>{fAppDiff(x, y), y});
  LNFact l = getLeftFact(f), r = getRightFact(f);
  EXPECT_EQ(l.factTerms, (std::vector<LNTerm>{x, y}));
  EXPECT_EQ(r.factTerms, (std::vector<LNTerm>{y, y}));
  // Annotations need their own check, because comparing whole facts would not notice their loss.
  EXPECT_EQ(l.factAnnotations, FactAnnotations{NoSources});
  EXPECT_EQ(r.factAnnotations, FactAnnotations{NoSources});
  EXPECT_EQ(l.factTag, f.factTag);
}

TEST(Fact, TermVisitorsKeepTagAndAnnotations) {
  // The terms are neither sorted nor symmetric, so a visitor that walks them in the wrong
  // direction gives a different result.
  Fact<int> f{proto(Linear, "A", 3), {SolveLast}, {3, 1, 2}};
  auto g = mapFactTerms([](int t) { return std::to_string(t); }, f);
  EXPECT_EQ(g.factTerms, (std::vector<std::string>{"3", "1", "2"}));
  EXPECT_EQ(g.factAnnotations, FactAnnotations{SolveLast});
  EXPECT_EQ(replaceFactTerms(7, f).factTerms, (std::vector<int>{7, 7, 7}));
  // From the left the text grows as "3", "31", "312".
  EXPECT_EQ(
      foldlFactTerms([](std::string a, int t) { return a + std::to_string(t); }, std::string(), f),
      "312");
  // From the right the last term is taken first, so the text grows as "2", "21", "213".
  EXPECT_EQ(
      foldrFactTerms([](int t, std::string a) { return a + std::to_string(t); }, std::string(), f),
      "213");
  EXPECT_EQ(foldl1FactTerms([](int a, int b) { return a - b; }, f), 0);  // (3-1)-2
  EXPECT_EQ(foldr1FactTerms([](int a, int b) { return a - b; }, f), 4);  // 3-(1-2)
  EXPECT_EQ(maximumFactTerm(f), 3);
  EXPECT_EQ(minimumFactTerm(f), 1);
  auto half = [](int t) { return t % 2 ? std::optional<int>(t) : std::nullopt; };
  // One term without a result empties the whole traversal: 3 and 1 pass, but 2 is even and yields
  // nothing.
  EXPECT_FALSE(traverseFactTerms(half, f).has_value());
  auto ok = traverseFactTerms([](int t) { return std::optional<long>(t * 2); }, f);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->factTerms, (std::vector<long>{6, 2, 4}));

  // With no terms there is no starting value for these four calls, so they throw. The arity 1 of
  // the Fresh tag does not help, as only the term list counts.
  Fact<int> none{FreshFact{}, {}, {}};
  EXPECT_THROW(maximumFactTerm(none), utils::FatalError);
  EXPECT_THROW(minimumFactTerm(none), utils::FatalError);
  EXPECT_THROW(foldr1FactTerms(std::plus<int>(), none), utils::FatalError);
  EXPECT_THROW(foldl1FactTerms(std::plus<int>(), none), utils::FatalError);
}

// The debug text names the constructors, lists annotations in set order and escapes quotes and
// newlines inside strings. A negative arity stands in parentheses because it is an argument of
// ProtoFact.
TEST(Fact, DebugTexts) {
  struct Row {
    Fact<std::string> fact;
    const char* text;
  } rows[] = {
      {{FreshFact{}, {}, {}},
       "Fact {factTag = FreshFact, factAnnotations = fromList [], factTerms = []}"},
      {{proto(Persistent, "St", 2), {NoSources, SolveFirst}, {"x", "y"}},
       "Fact {factTag = ProtoFact Persistent \"St\" 2, factAnnotations = fromList "
       "[SolveFirst,NoSources], factTerms = [\"x\",\"y\"]}"},
      {{proto(Linear, "q\"\n", -1), {SolveLast}, {}},
       "Fact {factTag = ProtoFact Linear \"q\\\"\\n\" (-1), factAnnotations = fromList "
       "[SolveLast], factTerms = []}"},
  };
  for (const auto& r : rows) EXPECT_EQ(utils::show(r.fact), r.text);
  std::string paren;
  // Precedence 11 is that of a function argument, so a tag with fields gets parentheses, while
  // KDFact below has none and stays bare.
  utils::showsPrec(paren, 11, FactTag(proto(Linear, "A", 1)));
  EXPECT_EQ(paren, "(ProtoFact Linear \"A\" 1)");
  EXPECT_EQ(utils::show(FactTag(TermFact{})), "TermFact");
  std::string kd;
  utils::showsPrec(kd, 11, FactTag(KDFact{}));
  EXPECT_EQ(kd, "KDFact");
  EXPECT_EQ(utils::show(UpK) + utils::show(DnK), "UpKDnK");
  EXPECT_EQ(utils::show(Persistent) + utils::show(NoSources), "PersistentNoSources");
}

// Writes the most significant byte first, so 2 becomes seven zero bytes and then 2. The cast to
// unsigned comes before the shift, which gives negative values their two's complement bytes.
Bytes be64(std::int64_t v) {
  Bytes b;
  for (int i = 7; i >= 0; --i)
    b.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The layout is the tag, a count with one byte per annotation, then a count with the terms; each
// count and integer takes eight bytes. The name in the second row has count 2 although it fills
// three bytes, because characters are counted. Annotations are written in ascending order,
// whatever order built the set.
TEST(Fact, BinaryBytes) {
  using F = Fact<std::int64_t>;
  struct Row {
    F fact;
    Bytes bytes;
  } rows[] = {
      // KU, no annotations, one term.
      {{KUFact{}, {}, {5}}, cat({{4}, be64(0), be64(1), be64(5)})},
      // Protocol tag: constructor 0, multiplicity, name as count and UTF-8, arity.
      {{proto(Linear,
              "\xc3\xa4"
              "b",
              2),
        {NoSources, SolveFirst},
        {}},
       cat({{0, 1}, be64(2), {0xc3, 0xa4, 'b'}, be64(2), be64(2), {0, 2}, be64(0)})},
      {{TermFact{}, {SolveLast}, {}}, cat({{7}, be64(1), {1}, be64(0)})},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(utils::toBytes(r.fact), r.bytes) << utils::show(r.fact);
    F back = utils::fromBytes<F>(r.bytes);
    EXPECT_EQ(back, r.fact);
    // The comparison above ignores annotations, so the round trip must check them separately.
    EXPECT_EQ(back.factAnnotations, r.fact.factAnnotations);
  }
  EXPECT_EQ(utils::toBytes(std::vector<Multiplicity>{Persistent, Linear}), cat({be64(2), {0, 1}}));
}

TEST(Fact, DecodingRefusesUnknownConstructors) {
  using F = Fact<std::int64_t>;
  // Each row breaks the layout in one place. The last one claims 2^60 terms with no bytes behind
  // it, which must end in a DecodeError; a failed allocation would throw another type and fail the
  // test.
  const Bytes bad[] = {
      cat({{8}, be64(0), be64(0)}),                              // tag beyond TermFact
      cat({{0, 2}, be64(1), {'A'}, be64(0), be64(0), be64(0)}),  // multiplicity 2
      cat({{1}, be64(1), {3}, be64(0)}),                         // annotation 3
      cat({{1}, be64(1)}),                                       // cut short
      cat({{1}, be64(0), be64(1LL << 60)}),                      // a count the bytes cannot hold
  };
  for (const auto& b : bad) EXPECT_THROW(utils::fromBytes<F>(b), utils::DecodeError);
}

}  // namespace fact_type_test
}  // namespace diduro
