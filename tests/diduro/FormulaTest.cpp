/*
 * Pins the order of formulas: an equation sorts before Fl(), which sorts before T(); All sorts
 * before Ex whatever their hints and bodies; binder hints count in equality and order.
 */
#include "Diduro/Model/Formula.hpp"

#include <gtest/gtest.h>

#include "FormulaTestUtil.hpp"
#include "utils/Fresh.hpp"

using namespace diduro;
using namespace diduro::testing;

namespace {

TEST(Formula, OrderIsConstructorThenFields) {
  EXPECT_LT(Fl(), T());
  EXPECT_LT(eq(fv("z"), fv("z")), Fl());
  F a = F::qua(Quantifier::All, h("z"), T());
  F e = F::qua(Quantifier::Ex, h("a"), Fl());
  EXPECT_LT(a, e);
  F h1 = F::qua(Quantifier::All, h("x"), T());
  F h2 = F::qua(Quantifier::All, h("y"), T());
  EXPECT_NE(h1, h2);
  EXPECT_LT(h1, h2);
  EXPECT_EQ(fAnd(T(), Fl()), fAnd(T(), Fl()));
}

}  // namespace
