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

// Deep formulas in the page layout, which nests one document per level; 3,000 levels overflowed
// the stack of the sanitizer build before. Every level is indented one column further than the
// one before, so the page text grows with the square of the depth; the one-line form of ten
// thousand levels shows that every binder was named.
TEST(FormulaText, DeepBindersAndConjunctsOnAPage) {
  using Q = Quantifier;
  const auto pr = [](const F& f) { return utils::render(prettyLNFormula(f)); };
  const int n = 3000;
  auto lines = [](const std::string& t) {
    std::vector<std::string> out(1);
    for (char ch : t) {
      if (ch == '\n')
        out.emplace_back();
      else
        out.back() += ch;
    }
    return out;
  };
  auto indent = [](int k) { return std::string(static_cast<std::size_t>(k), ' '); };
  F conj = eq(fv("x"), fv("y"));
  for (int k = 0; k < n; ++k) conj = fAnd(eq(fv("x"), pub("c")), conj);
  // No level fits on one line with the closing parentheses of all enclosing ones after it. Once
  // fewer than ten columns are left after "((", an equation breaks after its "=".
  std::vector<std::string> want{"(x = 'c') ∧"};
  for (int k = 1; k < n; ++k) {
    if (100 - (k - 1) - 2 >= 10) {
      want.push_back(indent(k - 1) + "((x = 'c') ∧");
    } else {
      want.push_back(indent(k - 1) + "((x =");
      want.push_back(indent(k + 1) + "'c') ∧");
    }
  }
  want.push_back(indent(n - 1) + "(x =");
  want.push_back(indent(n) + "y" + std::string(n, ')'));
  const std::vector<std::string> cl = lines(pr(conj));
  ASSERT_EQ(cl.size(), want.size());
  for (std::size_t k = 0; k < cl.size(); ++k) ASSERT_EQ(cl[k], want[k]) << k;

  F binders = eq(bv(n - 1), bv(0));
  for (int k = 0; k < n; ++k) binders = F::qua(k % 2 ? Q::All : Q::Ex, h("v"), binders);
  const std::vector<std::string> bl = lines(pr(binders));
  EXPECT_EQ(bl[0], "∀ v.");
  for (int k = 1; k < n; ++k)
    ASSERT_EQ(bl[k], indent(k) + (k % 2 ? "∃ v." : "∀ v.") + std::to_string(k) + ".") << k;
  // With no column left, the equation breaks after its "=".
  ASSERT_EQ(bl.size(), n + 2u);
  EXPECT_EQ(bl[n], indent(n) + "v =");
  EXPECT_EQ(bl[n + 1], indent(n) + "v." + std::to_string(n - 1));

  const int m = 10000;
  F deep = eq(bv(m - 1), bv(0));
  for (int k = 0; k < m; ++k) deep = F::qua(k % 2 ? Q::All : Q::Ex, h("v"), deep);
  std::string t = utils::renderOneLine(prettyLNFormula(deep));
  EXPECT_EQ(t.substr(0, 6), "∀ v.");
  EXPECT_NE(t.find("v.9999. v = v.9999"), std::string::npos);
}

}  // namespace formula_text_scale_test
