// Random formulas with long chains of connectives in the concrete syntax, against a printer that
// builds one document per connective.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Diduro/Model/FormulaText.hpp"
#include "tests/diduro/Model/FormulaTestUtil.hpp"
#include "utils/Doc.hpp"

namespace formula_text_scale_test {

using namespace diduro;
using namespace diduro::testing;

// The printer builds one document for a chain of connectives down the left operands. Random
// quantifier-free formulas (long left chains, right-nested ones, negations, equalities of literals
// and other atoms) print as the documents built one per connective, on pages of several widths and
// on one line.
utils::Doc perConnective(const F& f) {
  if (const auto* n = f.ifNot())
    return utils::beside(utils::operator_("¬"), utils::opParens(perConnective(n->operand)));
  if (const auto* c = f.ifConn()) {
    const utils::Doc ops[] = {opLAnd(), opLOr(), opImp(), opIff()};
    return utils::sep(
        {utils::besideSp(utils::opParens(perConnective(c->left)), ops[static_cast<int>(c->conn)]),
         utils::opParens(perConnective(c->right))});
  }
  return prettyLNFormula(f);  // an atom or a truth value alone
}

TEST(FormulaText, ChainsPrintAsOneDocumentPerConnective) {
  std::mt19937 rng(20261215);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::vector<std::string> names = {"x", "y", "longer_name_" + std::string(12, 'v')};
  auto atom = [&]() -> F {
    auto var = [&] { return fv(names[static_cast<std::size_t>(pick(3))]); };
    switch (pick(6)) {
      case 0: {
        BLTerm l = var();
        return eq(l, var());
      }
      case 1:
      case 2: {
        BLTerm l = var();
        return eq(l, pub("c" + std::to_string(pick(1000))));
      }
      case 3: {
        BLTerm l = var();
        BLTerm r = var();
        return eq(l, fn("h", {r, pub("k")}));
      }
      case 4:
        return action(fv(nodeV("i")), fact("K", {var()}));
      default:
        return pick(2) ? T() : Fl();
    }
  };
  std::function<F(int)> formula = [&](int depth) -> F {
    if (depth == 0 || pick(4) == 0) return atom();
    switch (pick(5)) {
      case 0:
        return F::neg(formula(depth - 1));
      case 1: {
        const auto c = static_cast<Connective>(pick(4));
        F l = formula(depth - 1);
        return F::conn(c, std::move(l), formula(depth - 1));
      }
      default: {
        F chain = formula(depth - 1);
        const int links = 1 + pick(12);
        for (int k = 0; k < links; ++k) {
          const auto c = static_cast<Connective>(pick(4));
          F r = pick(3) ? atom() : formula(depth - 1);
          chain = F::conn(c, chain, std::move(r));
        }
        return chain;
      }
    }
  };
  for (int i = 0; i < 300; ++i) {
    const F f = formula(4);
    const utils::Doc a = prettyLNFormula(f), b = perConnective(f);
    SCOPED_TRACE(utils::renderOneLine(b));
    for (int width : {20, 60, 100, 300}) {
      const utils::RenderStyle style{utils::Mode::PageMode, width, 1.5};
      ASSERT_EQ(utils::renderStyle(style, a), utils::renderStyle(style, b)) << width;
    }
    ASSERT_EQ(utils::renderOneLine(a), utils::renderOneLine(b));
    const auto markup = [](utils::Style, bool open) { return std::string(open ? "<" : ">"); };
    ASSERT_EQ(
        utils::renderHighlighted(utils::RenderStyle{utils::Mode::OneLineMode, 100, 1.5}, a, markup),
        utils::renderHighlighted(utils::RenderStyle{utils::Mode::OneLineMode, 100, 1.5}, b,
                                 markup));
  }
}

}  // namespace formula_text_scale_test
