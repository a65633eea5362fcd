// The error of a formula of 50,000 disjuncts quotes only the start of its text.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Diduro/Guarded/GuardedConvert.hpp"
#include "tests/diduro/Guarded/GuardedTestUtil.hpp"
#include "utils/Doc.hpp"

namespace guarded_convert_scale_test {

using namespace diduro;
using namespace diduro::gtest;

using LF = LNFormula;
using Q = Quantifier;

LF at(A a) {
  return LF::ato(std::move(a));
}
LF qua(Q q, std::vector<Hint> hs, LF body) {
  for (auto it = hs.rbegin(); it != hs.rend(); ++it) body = LF::qua(q, *it, std::move(body));
  return body;
}

// A formula of 50,000 disjuncts is quoted by the first lines of its text, its chain written flat:
// a message of a few lines, where the whole formula laid out on a page took gigabytes.
TEST(GuardedConvert, LongFormulaQuotedByItsStart) {
  LF chain = at(act(bv(0), "A", {bv(1)}));
  for (int k = 1; k < 50000; ++k) chain = fOr(std::move(chain), at(act(bv(0), "A", {bv(1)})));
  const LF f = qua(Q::All, {hm("x"), hn("i")}, std::move(chain));
  auto r = formulaToGuarded(f);
  ASSERT_EQ(r.index(), 0u);
  const std::string m = utils::render(std::get<0>(r));
  EXPECT_LT(m.size(), 2000u) << m;
  const std::string start =
      "  \"∀ x #i.\n"
      "    (A(x) @ #i)\n"
      "    ∨ (A(x) @ #i)\n";
  EXPECT_EQ(m.rfind("universal quantifier without toplevel implication\n" + start, 0), 0u) << m;
  EXPECT_NE(m.find("in the formula\n" + start), std::string::npos) << m;
  EXPECT_TRUE(m.ends_with("\n    ∨ (A(x) @ #i)\n    ...\"")) << m;
}

}  // namespace guarded_convert_scale_test
