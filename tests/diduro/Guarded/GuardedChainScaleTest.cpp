// Lemmas with chains of 100,000 operands, as a user may write them: read, converted to the guarded
// form, and printed (the guarded form, its negation, the formula), each to its exact text. That
// each step stays linear is bench/guarded.cpp's job (BM_Chain*): a quadratic step would make this
// test take hours rather than fail a bound.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Diduro/Guarded/GuardedConvert.hpp"
#include "Diduro/Guarded/GuardedOps.hpp"
#include "Diduro/Guarded/GuardedPretty.hpp"
#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Reader/Formula.hpp"
#include "term/MaudeSig.hpp"
#include "utils/Doc.hpp"

namespace guarded_chain_scale_test {

using namespace diduro;

namespace ps = utils::parsec;
namespace tp = diduro::reader;

constexpr int kOperands = 100000;

std::string joined(const std::string& sep, int n, const std::function<std::string(int)>& item) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i > 0) s += sep;
    s += item(i);
  }
  return s;
}

void checkChains() {
  const term::MaudeSig sig = term::mappend(term::pairMaudeSig(), term::dhMaudeSig());
  auto c = [](int i) { return "x = 'c" + std::to_string(i) + "'"; };
  auto x = [](int) { return std::string("x"); };
  const std::string product = joined("*", kOperands, x);
  struct Case {
    const char* name;
    std::string text;
    // The guarded form and its negation as printed, and the formula on one line: the formula nests
    // one connective per conjunct, and its page layout indents every level one column further, so
    // that text grows with the square of the chain.
    std::string guarded, negation, oneLine;
  };
  const std::string guards =
      " (K(x) @ #i) ∧\n" + joined(" ∧\n", kOperands, [&](int i) { return " (" + c(i) + ")"; });
  std::string nested(kOperands, '(');
  nested += "K(x) @ #i";
  for (int i = 0; i < kOperands; ++i) nested += ") ∧ (" + c(i) + ")";
  const Case cases[] = {
      {"conjunction", "Ex x #i. K(x) @ #i & " + joined(" & ", kOperands, c), "∃ x #i.\n" + guards,
       "∀ x #i.\n" + guards + "\n⇒\n ⊥", "∃ x #i. " + nested},
      {"product", "Ex x #i. K(" + product + ") @ #i", "∃ x #i.\n (K(" + product + ") @ #i)",
       "∀ x #i.\n (K(" + product + ") @ #i)\n⇒\n ⊥", "∃ x #i. K(" + product + ") @ #i"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto parsed = tp::parseStringWState(
        tp::mkStateSig(sig), "<chain>",
        ps::skipAfter(tp::plainFormula(), ps::eof<tp::ParserState>()), k.text);
    ASSERT_EQ(parsed.index(), 1u) << std::get<0>(parsed).str();
    const LNFormula& f = std::get<1>(parsed);
    auto g = formulaToGuarded(f);
    ASSERT_EQ(g.index(), 1u) << utils::render(std::get<0>(g));
    const LNGuarded& guarded = std::get<1>(g);
    const std::string shown = utils::render(prettyGuarded(guarded));
    const std::string negation = utils::render(prettyGuarded(gnot(guarded)));
    const std::string oneLine = utils::renderOneLine(prettyLNFormula(f));
    EXPECT_TRUE(shown == k.guarded) << shown.substr(0, 200);
    EXPECT_TRUE(negation == k.negation) << negation.substr(0, 200);
    EXPECT_TRUE(oneLine == k.oneLine) << oneLine.substr(0, 200);
  }
}

TEST(GuardedChain, HundredThousandOperandsReadConvertAndPrint) {
  checkChains();
}

}  // namespace guarded_chain_scale_test
