// Two instances of one rule equated through the equation store: drawn in one supply, unified,
// their fact equations added, simplified and printed.
#include <gtest/gtest.h>

#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Rule/RuleText.hpp"
#include "Diduro/Tools/EquationStore.hpp"
#include "term/MaudeSig.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"
#include "tests/diduro/Tools/EqStoreTestUtil.hpp"
#include "tests/term/Print.hpp"

namespace diduro {
namespace eq_store_rules_test {

using namespace eqtest;

// The equations between the terms of corresponding premises and conclusions.
std::vector<term::Equal<LNTerm>> factEquations(const RuleACInst& a, const RuleACInst& b) {
  std::vector<term::Equal<LNTerm>> eqs;
  auto pairUp = [&](const std::vector<LNFact>& fs, const std::vector<LNFact>& gs) {
    for (std::size_t i = 0; i < fs.size(); ++i)
      for (std::size_t j = 0; j < fs[i].factTerms.size(); ++j)
        eqs.push_back({fs[i].factTerms[j], gs[i].factTerms[j]});
  };
  pairUp(a._rPrems, b._rPrems);
  pairUp(a._rConcs, b._rConcs);
  return eqs;
}

const term::MaudeHandle& xorMaude() {
  static const term::MaudeHandle h =
      term::startMaude("maude", term::mappend(term::pairMaudeSig(), term::xorMaudeSig()));
  return h;
}

TEST(EqStoreRules, FreeInstancesEquateWithoutASplit) {
  using testing::st;
  const LNTerm x = v(mv("x")), y = v(mv("y"));
  const RuleAC r = testing::protoAC("A", {st("P", {x, y})}, {st("Q", {h(x)})});
  utils::FreshState supply(0);
  auto [i1, v1] = someRuleACInst(r, supply);
  auto [i2, v2] = someRuleACInst(r, supply);
  ASSERT_EQ(unifyRuleACInstEqs({{i1, i2}}, &xorMaude()).size(), 1u);
  auto [s, n] = addEqs(xorMaude(), factEquations(i1, i2), emptyEqStore());
  EXPECT_FALSE(n.has_value());
  const EqStore r1 = simp(xorMaude(), never, s, supply);
  EXPECT_EQ(term::apply(r1._eqsSubst(), i1), term::apply(r1._eqsSubst(), i2));
  EXPECT_EQ(utils::show(r1), "subst:\n  x <~ x.2\n  y.1 <~ y.3\nconj:");
}

TEST(EqStoreRules, XorInstancesOpenOneDisjunctionOfTheirUnifiers) {
  using testing::st;
  const LNTerm x = v(mv("x")), y = v(mv("y"));
  const auto xr = [](std::vector<LNTerm> xs) {
    return term::fAppAC<LNTerm>(term::Xor, std::move(xs));
  };
  const RuleAC r = testing::protoAC("B", {st("P", {xr({x, y})})}, {st("Q", {h(x)})});
  utils::FreshState supply(0);
  auto [i1, v1] = someRuleACInst(r, supply);
  auto [i2, v2] = someRuleACInst(r, supply);
  const auto us = unifyRuleACInstEqs({{i1, i2}}, &xorMaude());
  ASSERT_FALSE(us.empty());
  // Only the premises are equated: x ⊕ y = x' ⊕ y' has several unifiers modulo xor.
  std::vector<term::Equal<LNTerm>> eqs{{i1._rPrems[0].factTerms[0], i2._rPrems[0].factTerms[0]}};
  auto [s, n] = addEqs(xorMaude(), eqs, emptyEqStore());
  EXPECT_FALSE(eqsIsFalse(s));
  const EqStore r1 = simp(xorMaude(), never, s, supply);
  EXPECT_FALSE(eqsIsFalse(r1));
  // Every case of every remaining split makes the two instances equal modulo xor.
  std::vector<EqStore> cases{r1};
  for (const auto& id : splits(r1)) {
    std::vector<EqStore> next;
    for (const auto& c : cases)
      for (const auto& d : performSplit(c, id).value_or(std::vector<EqStore>{}))
        next.push_back(simp(xorMaude(), never, d, supply));
    cases = std::move(next);
  }
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    EXPECT_TRUE(c._eqsConj.empty()) << utils::show(c);
    EXPECT_EQ(term::apply(c._eqsSubst(), i1._rPrems), term::apply(c._eqsSubst(), i2._rPrems))
        << utils::show(c);
  }
  EXPECT_EQ(cases.size(), splitSize(r1, SplitId{0}));
  EXPECT_EQ(cases.size(), 7u);
  // The least alternative prints first, its bound variables drawn after the two instances'.
  EXPECT_EQ(utils::show(r1).rfind("subst:\nconj:\n  0. 1. ∃  x.4 y.5.\n          x     = x.4 ∧ y.1 "
                                  "  = y.5 ∧ x.2   = x.4 ∧ y.3   = y.5\n",
                                  0),
            0u)
      << utils::show(r1);
}

}  // namespace eq_store_rules_test
}  // namespace diduro
