// Display texts, fixed encodings and decoding of hostile bytes.
#include <gtest/gtest.h>

#include "Print.hpp"
#include "term/Codec.hpp"

namespace codec_test {

using namespace term;

// The index comes before the sort here, the other way round from LVar's constructor.
LNTerm v(const char* n, int i = 0, LSort s = LSortMsg) {
  return varTerm(LVar(n, s, i));
}
LNTerm app(const char* n, std::vector<LNTerm> args) {
  NoEq f{n, static_cast<std::int64_t>(args.size()), Public, Constructor};
  return fAppNoEq(f, std::move(args));
}

TEST(Display, NamesVariablesAndBuiltinShapes) {
  // The sort shows as a prefix (~ fresh, $ public, # node, % natural, none for messages) and an
  // index of 0 is left out, except after an empty name, where .0 keeps the text from vanishing.
  // Pairs nested to the right print flat, those nested to the left keep their brackets. The
  // arguments of em are sorted, so em(b,a) prints as em(a,b).
  struct Case {
    LNTerm t;
    const char* text;
  } cases[] = {
      {freshTerm("n"), "~'n'"},
      {pubTerm("g"), "'g'"},
      {natTerm("k"), "%'k'"},
      {nameTerm(Name{NodeName, "i"}), "#'i'"},
      {v("x"), "x"},
      {v("x", 3), "x.3"},
      {v("n", 0, LSortFresh), "~n"},
      {v("p", 2, LSortPub), "$p.2"},
      {v("i", 0, LSortNode), "#i"},
      {v("k", 1, LSortNat), "%k.1"},
      {v("", 0), ".0"},
      {v("", 4, LSortFresh), "~.4"},
      {fAppPair(v("a"), fAppPair(v("b"), v("c"))), "<a,b,c>"},
      {fAppPair(fAppPair(v("a"), v("b")), v("c")), "<<a,b>,c>"},
      {fAppExp(pubTerm("g"), v("x")), "exp('g',x)"},
      {fAppAC(Mult, {v("x", 0, LSortFresh), v("y", 0, LSortFresh)}), "(~x*~y)"},
      {fAppAC(Xor, {v("x"), v("y")}), "(x\u2295y)"},
      {fAppAC(Union, {v("x"), v("y")}), "(x++y)"},
      {fAppAC(NatPlus, {v("x"), fAppNatOne<LNTerm>()}), "(x%+tone)"},
      {fAppOne<LNTerm>(), "one"},
      {fAppDHNeutral<LNTerm>(), "DH_neutral"},
      {fAppZero<LNTerm>(), "zero"},
      {fAppInv(v("a")), "inv(a)"},
      {fAppPMult(v("a"), v("b")), "pmult(a,b)"},
      {fAppEMap(v("b"), v("a")), "em(a,b)"},
      {fAppDiff(v("a"), v("b")), "diff(a,b)"},
      {app("f", {v("a"), pubTerm("c")}), "f(a,'c')"},
      {app("c", {}), "c"},
      {fAppList<LNTerm>({v("a"), v("b")}), "[a,b]"},
  };
  for (const auto& c : cases) EXPECT_EQ(utils::show(c.t), c.text);
  // A list of displays has no blanks.
  EXPECT_EQ(utils::show(std::vector<LNTerm>{pubTerm("g"), v("x")}), "['g',x]");
  EXPECT_EQ(utils::show(LSortMsg), "LSortMsg");
  EXPECT_EQ(utils::show(Mult), "Mult");
  EXPECT_EQ(utils::show(RRule{app("f", {v("x")}), v("x")}), "f(x) --> x");
  EXPECT_EQ(utils::show(substFromList<Name, LVar>(
                {{LVar("x", LSortMsg, 0), pubTerm("a")}, {LVar("y", LSortMsg, 1), v("z")}})),
            "{x <~ 'a', y.1 <~ z}");
  EXPECT_EQ(utils::show(std::optional<LVar>(LVar("x", LSortFresh, 0))), "Just ~x");
}

// Nine variables per sort, from three names and three indices. The set drops equal texts, so equal
// sizes mean that no two variables share one.
TEST(Display, VariableTextsAreInjective) {
  std::vector<LVar> vs;
  for (int s = 0; s < kSortCount; ++s)
    for (int i = 0; i < 3; ++i)
      for (const char* n : {"x", "y", ""}) vs.emplace_back(n, static_cast<LSort>(s), i);
  std::set<std::string> texts;
  for (const auto& x : vs) texts.insert(utils::show(x));
  EXPECT_EQ(texts.size(), vs.size());
}

// T has to be named for fromBytes, since bytes alone do not tell which type to decode.
template <class T>
T roundTrip(const T& x) {
  return utils::fromBytes<T>(utils::toBytes(x));
}

TEST(Binary, RoundTrips) {
  LNTerm t = fAppPair(app("senc", {v("m", 2), freshTerm("k")}),
                      fAppAC(Mult, {v("x", 0, LSortFresh), fAppInv(pubTerm("g"))}));
  EXPECT_EQ(roundTrip(t), t);
  // Thirty digits do not fit in 64 bits, so this index needs the encoding's form for big integers
  // and not the small one.
  LVar big("x", LSortNat, utils::Integer::fromString("123456789012345678901234567890").value());
  EXPECT_EQ(roundTrip(big), big);
  LNSubst s = substFromList<Name, LVar>({{LVar("x", LSortMsg, 0), t}, {big, natTerm("1")}});
  EXPECT_EQ(roundTrip(s), s);
  LNSubstVFresh u = substToVFresh(s);
  EXPECT_EQ(roundTrip(u), u);
  // Mixes a bound variable with the lifted free term, so both kinds of variable pass through the
  // codec.
  BLTerm b = fAppPair(freeTerm(t), BLTerm::lit(Lit<Name, BVar<LVar>>::var(Bound{3})));
  EXPECT_EQ(roundTrip(b), b);
  MaudeSig sig = mappend(mappend(pairMaudeSig(), asymEncMaudeSig()), bpMaudeSig());
  EXPECT_EQ(roundTrip(sig), sig);
  Equal<LNTerm> e{t, v("y")};
  EXPECT_EQ(roundTrip(e), e);
}

TEST(Binary, FixedBytes) {
  using B = std::vector<std::uint8_t>;
  // LIT 0, Var 1, name "x" (count 1), sort LSortFresh 1, index small form 0 + int32 5.
  EXPECT_EQ(utils::toBytes(v("x", 5, LSortFresh)),
            (B{0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 'x', 1, 0, 0, 0, 0, 5}));
  // LIT 0, Con 0, PubName 1, "g".
  EXPECT_EQ(utils::toBytes(pubTerm("g")), (B{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 'g'}));
  // FAPP 1, FunSym AC 1, Xor 2, count 2, then the sorted arguments.
  B xorBytes = utils::toBytes(fAppAC(Xor, {pubTerm("b"), pubTerm("a")}));
  // Three tag bytes and an eight-byte count make 11, so the first argument starts at offset 11.
  EXPECT_EQ(B(xorBytes.begin(), xorBytes.begin() + 11), (B{1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 2}));
  // A one-letter public name takes 12 bytes: three tags, an eight-byte count and the letter. The
  // first argument fills offsets 11 to 22, and its letter is 'a' although 'b' was passed first.
  EXPECT_EQ(xorBytes[22], 'a');
  B f = utils::toBytes(app("h", {}));
  // FAPP 1, NoEq 0, name (count 1, 'h'), arity 0, Public 1, Constructor 0, no arguments.
  EXPECT_EQ(f, (B{1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 'h', 0, 0, 0, 0,
                  0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,   0, 0, 0}));
}

TEST(Binary, HostileBytesAreDecodeErrors) {
  using B = std::vector<std::uint8_t>;
  // A term starts with 0 for a literal or 1 for an application; 2 is neither.
  EXPECT_THROW(utils::fromBytes<LNTerm>(B{2}), utils::DecodeError);
  // The input ends two bytes into the eight-byte count of the variable's name.
  EXPECT_THROW(utils::fromBytes<LNTerm>(B{0, 1, 0, 0}), utils::DecodeError);
  // An application claiming a huge argument count is refused before allocating.
  EXPECT_THROW(utils::fromBytes<LNTerm>(B{1, 3, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}),
               utils::DecodeError);
  // Deep nesting cut short: List applications of one argument, 200,000 levels, then nothing.
  B deep;
  // Ten bytes open one more level each, so the decoder must survive this depth and report the
  // missing end as a decode error, not run out of call stack.
  for (int i = 0; i < 200000; ++i) {
    deep.insert(deep.end(), {1, 3, 0, 0, 0, 0, 0, 0, 0, 1});
  }
  EXPECT_THROW(utils::fromBytes<LNTerm>(deep), utils::DecodeError);
  // Unsorted AC arguments in the input are normalised on decoding.
  B bytes = utils::toBytes(fAppAC(Xor, {pubTerm("a"), pubTerm("b")}));
  B swapped = bytes;
  // Swaps the two 12-byte arguments behind the 11-byte header. Both copies read from bytes, since
  // the first one has already overwritten the start of swapped.
  std::copy(bytes.begin() + 11 + 12, bytes.end(), swapped.begin() + 11);
  std::copy(bytes.begin() + 11, bytes.begin() + 23, swapped.begin() + 23);
  // Unlike a subterm set out of order, which is refused, this input decodes, to the same term as
  // the sorted one.
  EXPECT_EQ(utils::fromBytes<LNTerm>(swapped), fAppAC(Xor, {pubTerm("a"), pubTerm("b")}));
}

}  // namespace codec_test
