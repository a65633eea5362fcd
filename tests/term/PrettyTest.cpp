// The concrete-syntax printers: every builtin shape, substitutions and signatures.
#include <gtest/gtest.h>

#include "Print.hpp"
#include "term/Pretty.hpp"

namespace pretty_test {

using namespace term;

// Index 0 is printed without a suffix, so v("a") reads "a" while v("x", 2) reads "x.2".
LNTerm v(const char* n, int i = 0, LSort s = LSortMsg) {
  return varTerm(LVar(n, s, i));
}
// The symbol's arity is the number of arguments given, so one name with different argument counts
// makes different symbols.
LNTerm app(const char* n, std::vector<LNTerm> args, Privacy p = Public,
           Constructability c = Constructor) {
  // The size has to be read here, before args is moved from below.
  NoEq f{n, static_cast<std::int64_t>(args.size()), p, c};
  return fAppNoEq(f, std::move(args));
}
std::string pretty(const LNTerm& t) {
  return utils::render(prettyNTerm(t));
}

// Expected texts show the normalised term, not the order written in the case: fAppEMap sorts its
// two arguments, so building it from q and p prints "em(p, q)".
TEST(Pretty, ConcreteSyntaxOfEveryShape) {
  // x and y share index and sort, so their names alone decide the order inside products, giving
  // ~x*~y.
  LNTerm x = v("x", 0, LSortFresh), y = v("y", 0, LSortFresh), g = pubTerm("g");
  struct Case {
    LNTerm t;
    const char* text;
  } cases[] = {
      {freshTerm("n"), "~'n'"},
      {natTerm("k"), "%'k'"},
      {v("x", 2), "x.2"},
      {fAppPair(v("a"), fAppPair(v("b"), v("c"))), "<a, b, c>"},
      {fAppPair(fAppPair(v("a"), v("b")), v("c")), "<<a, b>, c>"},
      {fAppPair(fAppPair(v("a"), fAppPair(v("b"), v("c"))), v("d")), "<<a, b, c>, d>"},
      {fAppExp(g, x), "'g'^~x"},
      {fAppExp(g, fAppAC(Mult, {x, y})), "'g'^(~x*~y)"},
      {fAppExp(fAppExp(g, x), y), "('g'^~x)^~y"},
      {fAppExp(app("h", {g}), fAppPair(x, y)), "h('g')^<~x, ~y>"},
      {fAppAC(Mult, {x, fAppInv(y)}), "~x*inv(~y)"},
      {app("f", {fAppAC(Mult, {x, y})}), "f(~x*~y)"},
      {fAppAC(Xor, {v("a"), fAppAC(Mult, {x, y})}), "a\u2295(~x*~y)"},
      {fAppAC(Union, {v("a"), v("b")}), "a++b"},
      {fAppAC(NatPlus, {v("n", 0, LSortNat), fAppNatOne<LNTerm>()}), "%n%+%1"},
      {fAppOne<LNTerm>(), "1"},
      {fAppDHNeutral<LNTerm>(), "DH_neutral"},
      {fAppZero<LNTerm>(), "zero"},
      {fAppPMult(x, v("p")), "pmult(~x, p)"},
      {fAppEMap(v("q"), v("p")), "em(p, q)"},
      {fAppDiff(v("a"), v("b")), "diff(a, b)"},
      {app("c", {}), "c"},
      {app("m", {}, Private, Destructor), "m()"},
      {fAppList<LNTerm>({v("a"), v("b")}), "[a, b]"},
  };
  for (const auto& c : cases) EXPECT_EQ(pretty(c.t), c.text);
}

TEST(Pretty, SubstitutionsAndSignatures) {
  LNSubst s = substFromList<Name, LVar>({{LVar("x", LSortMsg, 0), fAppPair(v("a"), v("b"))}});
  auto lit = [](const Lit<Name, LVar>& l) { return utils::text(utils::show(l)); };
  auto var = [](const LVar& x) { return utils::text(utils::show(x)); };
  auto ds = prettySubst(var, lit, s);
  // Stops the test here if the list is empty, since ds[0] is read next.
  ASSERT_EQ(ds.size(), 1u);
  EXPECT_EQ(utils::render(ds[0]), "x <~ <a, b>");
  EXPECT_TRUE(prettySubst(var, lit, LNSubst{}).empty());
  // No substitutions at all gives "none", whereas an empty substitution within the list below
  // still gets its number and prints as "{}".
  EXPECT_EQ(utils::render(prettyDisjLNSubstsVFresh({})), "none");
  EXPECT_EQ(utils::render(prettyDisjLNSubstsVFresh({{substToVFresh(s), LNSubstVFresh{}}})),
            "1. {x <~ <a, b>}\n2. {}");
  // k is private and a destructor, so its attributes are printed; senc and sdec show only name and
  // arity.
  MaudeSig sig = mappend(mappend(minimalMaudeSig(false), symEncMaudeSig()),
                         funSymMaudeSig(NoEq{"k", 1, Private, Destructor}));
  EXPECT_EQ(utils::render(prettyMaudeSig(sig)),
            "functions: k/1 [private, destructor], sdec/2, senc/2\n"
            "equations: sdec(senc(x.1, x.2), x.2) = x.1");
  // Pairing alone prints nothing, which is why the text above lists no pairing functions or
  // equations although minimalMaudeSig(false) brings them in.
  EXPECT_EQ(utils::render(prettyMaudeSig(pairMaudeSig())), "");
  EXPECT_EQ(utils::render(prettyNodeId(LVar("i", LSortNode, 3))), "#i.3");
}

}  // namespace pretty_test
