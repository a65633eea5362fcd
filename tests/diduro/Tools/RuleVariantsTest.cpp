// The abstraction of protocol rules before their variants are computed, without Maude: which
// subterms become variables, in which order they are numbered, and the packed query term.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "Diduro/Tools/RuleVariants.hpp"
#include "term/MaudeSig.hpp"
#include "tests/diduro/Model/FormulaTestUtil.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"

namespace diduro {
namespace rule_variants_test {

using namespace diduro::testing;
using term::LNTerm;
using term::LVar;

const term::MaudeSig& symEncSig() {
  static const term::MaudeSig s =
      term::maudeSig(term::mappend(term::pairMaudeSig(), term::symEncMaudeSig()));
  return s;
}
LNTerm sdec(LNTerm a, LNTerm b) {
  return term::fAppNoEq(*term::lookupFunSym(symEncSig(), "sdec"), {std::move(a), std::move(b)});
}
LNTerm v(const char* n, int i, term::LSort s = term::LSortMsg) {
  return term::varTerm(LVar(n, s, i));
}
LNFact key(const LNTerm& k) {
  return protoFact(Persistent, "Key", std::vector<LNTerm>{k});
}

// In(sdec(x, k)), !Key(k) --> Out(<x, 'c'>) with x and k at index 2 and 0: the counter starts
// at 3.
ProtoRuleE example() {
  const LNTerm x = v("x", 2), k = v("k", 0), c = term::pubTerm("c");
  return protoE(stand("R"), {inFact(sdec(x, k)), key(k)}, {outFact(term::fAppPair(x, c))});
}

TEST(RuleAbstraction, ExampleRule) {
  const ProtoRuleE r = example();
  const auto abs = abstractProtoRule(symEncSig().irreducibleFunSyms, r);
  const LNTerm x = v("x", 2), k = v("k", 0), c = term::pubTerm("c"), dec = sdec(x, k);
  // k precedes x in variable order; then the premise's application, then the name.
  const LNTerm k3 = v("k", 3), x4 = v("x", 4), z5 = v("z", 5), z6 = v("z", 6, term::LSortPub);
  EXPECT_EQ(abs.rule._rPrems, (std::vector<LNFact>{inFact(z5), key(k3)}));
  EXPECT_EQ(abs.rule._rConcs, std::vector<LNFact>{outFact(term::fAppPair(x4, z6))});
  EXPECT_EQ(abs.rule._rInfo, r._rInfo);
  EXPECT_EQ(abs.counter, utils::Integer(7));
  std::vector<LNTerm> subterms{x, k, dec, c};
  std::sort(subterms.begin(), subterms.end());
  EXPECT_EQ(abs.packed, term::fAppList(subterms));
  const term::LNSubst expected =
      term::substFromList<term::Name, LVar>({{LVar("k", term::LSortMsg, 3), k},
                                             {LVar("x", term::LSortMsg, 4), x},
                                             {LVar("z", term::LSortMsg, 5), dec},
                                             {LVar("z", term::LSortPub, 6), c}});
  EXPECT_EQ(abs.abstraction, expected);
}

TEST(RuleAbstraction, SharedSubtermsRestrictionVariablesAndEmptyRules) {
  ProtoRuleE r = example();
  // Twice more, in a conclusion and an action: still one variable and one packed argument.
  const LNTerm dec = sdec(v("x", 2), v("k", 0));
  r._rConcs.push_back(outFact(dec));
  r._rActs.push_back(st("Got", {dec, dec}));
  auto abs = abstractProtoRule(symEncSig().irreducibleFunSyms, r);
  EXPECT_EQ(abs.packed.arity(), 4u);
  EXPECT_EQ(abs.rule._rConcs[1], outFact(v("z", 5)));
  EXPECT_EQ(abs.rule._rActs[0], st("Got", {v("z", 5), v("z", 5)}));

  // A variable that only a restriction formula mentions raises the first index.
  r._rInfo._preRestriction.push_back(eq<SF>(fv("r", 9), fv("r", 9)));
  abs = abstractProtoRule(symEncSig().irreducibleFunSyms, r);
  EXPECT_EQ(abs.rule._rPrems[1], key(v("k", 10)));
  EXPECT_EQ(abs.counter, utils::Integer(14));

  const auto none = abstractProtoRule(symEncSig().irreducibleFunSyms, protoE(stand("E"), {}, {}));
  EXPECT_EQ(none.packed, term::fAppList(std::vector<LNTerm>{}));
  EXPECT_EQ(none.counter, term::avoid_n());
}

// A natural-number sum that the variant query would hand Maude (below sdec, which has equations)
// may hold natural numbers only; one of irreducible structure is abstracted away before.
TEST(RuleVariants, IllSortedSummandForVariants) {
  const term::MaudeSig sig = term::maudeSig(term::mappend(symEncSig(), term::natMaudeSig()));
  const LNTerm k = v("k", 0), x = v("x", 1), n = v("n", 2, term::LSortNat),
               one = term::fAppNatOne<LNTerm>();
  auto sum = [](LNTerm a, LNTerm b) {
    return term::fAppAC(term::NatPlus, {std::move(a), std::move(b)});
  };
  struct Row {
    const char* what;
    LNTerm out;
    std::optional<LNTerm> summand;
  };
  const std::vector<Row> rows{
      {"message variable below sdec", sdec(term::fAppPair(k, sum(x, one)), k), x},
      {"public name below sdec", sdec(sum(n, term::pubTerm("c")), k), term::pubTerm("c")},
      {"sdec itself summand below sdec", sdec(sum(n, sdec(k, k)), k), sdec(k, k)},
      {"natural numbers only below sdec", sdec(term::fAppPair(k, sum(n, sum(n, one))), k),
       std::nullopt},
      {"message variable in a sum of irreducible structure",
       term::fAppPair(sum(x, one), sdec(k, k)), std::nullopt},
  };
  for (const auto& row : rows) {
    const ProtoRuleE r = protoE(stand("R"), {inFact(x)}, {outFact(row.out)});
    const auto bad = illSortedSummandForVariants(sig.irreducibleFunSyms, r);
    ASSERT_EQ(bad.has_value(), row.summand.has_value()) << row.what;
    if (!bad) continue;
    EXPECT_EQ(bad->summand, *row.summand) << row.what;
    EXPECT_EQ(bad->term, row.out) << row.what;
  }
}

TEST(RuleVariants, WarningAndTmpdir) {
  EXPECT_EQ(noVariantsWarning(example()),
            "Warning: rule 'R' has no variants; it is left out of the closed theory.");
  EXPECT_EQ(tmpdir, "/tmp/orvel/");
}

}  // namespace rule_variants_test
}  // namespace diduro
