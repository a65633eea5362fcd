// A term a hundred thousand levels deep (and a list as long) encoded for Maude, read back and
// decoded to the same term.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fixtures.hpp"
#include "Transcript.hpp"
#include "term/maude/Translate.hpp"

namespace term::maude {
namespace translate_scale_test {

using namespace testing;

// Terms 100,000 levels deep (an application tower, nested lists, and a long list, which Maude
// writes as a cons chain as deep) are written, read back and decoded without asking Maude. They
// are kept for the rest of the run (reachable from a static): dropping one releases its nodes
// recursively, which such depths overflow until node release is iterative.
TEST(MaudeTranslate, DeepTermsAreWrittenReadAndDecoded) {
  constexpr int n = 100000;
  SymbolTable syms(goldenDesc("free"));
  Enc enc(syms, {});
  const std::string& hName = syms.maudeName(FunSym(hSym()));
  static auto& kept = *new std::vector<LNTerm>;
  LNTerm tower = msgVar("x");
  LNTerm nested = list({});
  std::vector<LNTerm> elems;
  for (int i = 0; i < n; ++i) {
    tower = h(tower);
    nested = list({nested});
    elems.push_back(pubTerm("a"));
  }
  kept = {tower, nested, list(elems)};
  std::string expected;
  for (int i = 0; i < n; ++i) expected += hName + "(";
  expected += "x0:Msg";
  expected.append(n, ')');
  for (std::size_t i = 0; i < 3; ++i) {
    const LNTerm t = kept[i];
    std::string text = enc.term(t);
    if (t == tower) {
      EXPECT_TRUE(text == expected);
    }
    RTerm r = parseTerm(text);
    EXPECT_TRUE(showRTerm(r) == text);
    kept.push_back(Dec(enc, "query", "reply").closedTerm(r));
    EXPECT_TRUE(kept.back() == t);
  }
}

}  // namespace translate_scale_test
}  // namespace term::maude
