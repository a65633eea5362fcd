// Trace formulas of depth 100,000: built, compared, encoded, walked and printed without recursing
// once per level.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Diduro/Model/Formula.hpp"
#include "Diduro/Model/FormulaNormal.hpp"
#include "tests/diduro/Model/FormulaTestUtil.hpp"
#include "utils/Fresh.hpp"

namespace formula_scale_test {

using namespace diduro;
using namespace diduro::testing;

// Depth 100,000 in binders, conjunctions and negations, beyond what a walk that recursed once per
// level survives even in the release build: built, compared, encoded, walked, dropped. The walks
// that rebuild must give the whole formula back, not just its top node.
TEST(FormulaDepth, HundredThousandNestedNodes) {
  const int n = 100000;
  auto binderChain = [&](const F& body) {
    F f = body;
    for (int i = 0; i < n; ++i) f = F::qua(i % 2 ? Quantifier::All : Quantifier::Ex, h("v"), f);
    return f;
  };
  F binders = binderChain(eq(bv(n - 1), fv("x")));
  F conj = eq(fv("x"), fv("y"));
  for (int i = 0; i < n; ++i) conj = fAnd(eq(fv("x"), pub("c")), conj);
  F conjL = eq(fv("x"), fv("y"));
  for (int i = 0; i < n; ++i) conjL = fAnd(conjL, F::neg(eq(fv("x"), pub("c"))));
  for (const F& f : {binders, conj, conjL}) {
    // Every index is bound inside: shifting changes nothing.
    EXPECT_EQ(shiftFreeIndices(1, f), f);
    EXPECT_EQ(quantify(msgV("zz"), f), f);
    EXPECT_EQ(utils::fromBytes<F>(utils::toBytes(f)), f);
    // Nothing to simplify, and already in negation normal form.
    EXPECT_EQ(simplifyFormula(f), f);
    EXPECT_EQ(nnf(f), f);
  }
  std::string shown;
  for (int i = 0; i < n; ++i) shown += "Conn And (";
  shown += utils::show(eq(fv("x"), fv("y")));
  const std::string operand = ") (" + utils::show(F::neg(eq(fv("x"), pub("c")))) + ")";
  for (int i = 0; i < n; ++i) shown += operand;
  EXPECT_EQ(utils::show(conjL), shown);
  EXPECT_EQ(std::get<0>(openFormulaPrefix(*std::make_unique<utils::FreshState>(), binders)).size(),
            1u);
  EXPECT_EQ(lengthFrees(conj), n + 2u);
  // The whole prefix moves above the conjunction.
  EXPECT_EQ(prenex(fAnd(binders, eq(fv("q"), fv("q")))),
            binderChain(fAnd(eq(bv(n - 1), fv("x")), eq(fv("q"), fv("q")))));
}

}  // namespace formula_scale_test
