// The printed form of the equation store, which is also its debug text.
#include <gtest/gtest.h>

#include "Diduro/Tools/EquationStore.hpp"
#include "term/Pretty.hpp"
#include "tests/diduro/Tools/EqStoreTestUtil.hpp"

namespace diduro {
namespace eq_store_pretty_test {

using namespace eqtest;

const LVar x = mv("x"), y = mv("y", 1), z = mv("z", 2);
const LNTerm a = term::pubTerm("a"), b = term::pubTerm("b");

TEST(EqStorePretty, EmptyAndContradictoryStores) {
  EXPECT_EQ(utils::show(emptyEqStore()), "subst:\nconj:");
  EqStore no = store(sub({{x, a}}), {}, 7);
  no._eqsConj = falseEqConstrConj();
  EXPECT_EQ(utils::show(no), "CONTRADICTORY\nsubst: x <~ 'a'\nconj: -1.");
}

TEST(EqStorePretty, DisjunctionsNumberedWithShortAndLongVariables) {
  // The smaller alternative prints first; "=" stands six columns after a variable of at most
  // five characters on its own line, and below a longer one.
  const EqStore s = store(
      sub({{z, h(a)}}),
      {{SplitId{3}, {alt({{mv("longname", 4), h(v(y))}, {z, f(v(x), b)}}), alt({{x, h(v(y))}})}},
       {SplitId{0}, {alt({{mv("abcde", 5), a}})}}},
      9);
  const char* expected =
      "subst: z.2 <~ h('a')\n"
      "conj:\n"
      "  3. 1. ∃  y.1. x     = h(y.1)\n"
      "     2. ∃  x y.1.\n"
      "          z.2   = f(x, 'b') ∧\n"
      "          longname.4\n"
      "                = h(y.1)\n"
      "  0. 1. ∃ .\n"
      "          abcde.5\n"
      "                = 'a'";
  EXPECT_EQ(utils::show(s), expected);
  // The counter is not part of the printed form, and the text of a list joins with ",".
  EqStore other = s;
  other._eqsNextSplitId = SplitId{100};
  EXPECT_EQ(utils::show(other), utils::show(s));
  EXPECT_EQ(utils::show(std::vector<EqStore>{emptyEqStore(), emptyEqStore()}),
            "[subst:\nconj:,subst:\nconj:]");
  std::string inner;
  utils::showsPrec(inner, 11, emptyEqStore());
  EXPECT_EQ(inner, "subst:\nconj:");
}

TEST(EqStorePretty, FiveCharactersOverlapTheEqualsLineSixDoNot) {
  const EqStore five = store({}, {{SplitId{1}, {alt({{mv("abcde"), a}})}}}, 2);
  EXPECT_EQ(utils::show(five), "subst:\nconj: 1. 1. ∃ . abcde = 'a'");
  const EqStore six = store({}, {{SplitId{1}, {alt({{mv("abcdef"), a}})}}}, 2);
  EXPECT_EQ(utils::show(six),
            "subst:\nconj:\n  1. 1. ∃ .\n          abcdef\n                = 'a'");
}

// Images share their subterms, in every place a subterm can print differently: a tuple, an
// exponent's operands, the operands of an infix operator. Each image prints in full, as the term
// printer prints it alone.
TEST(EqStorePretty, SharedSubtermsPrintInFullInEveryPlace) {
  const LNTerm hx = h(v(x));
  const LNTerm tuple = term::fAppPair(hx, term::fAppPair(a, hx));
  const LNTerm power = term::fAppExp(hx, term::fAppAC(term::Mult, {hx, tuple}));
  const LNTerm sum = term::fAppAC(term::Xor, {power, hx});
  const LNSubst s = sub({{mv("p"), tuple}, {mv("q"), power}, {mv("r"), sum}, {mv("u"), f(sum, a)}});
  const std::string shown = utils::show(store(s, {}, 0));
  for (const auto& line : term::prettySubst<term::Name>(
           [](const LVar& w) { return utils::text(utils::show(w)); },
           [](const term::Lit<term::Name, LVar>& l) { return utils::text(utils::show(l)); }, s)) {
    const std::string alone = utils::render(line);
    EXPECT_NE(shown.find(" " + alone + "\n"), std::string::npos) << alone << "\n" << shown;
  }
  EXPECT_EQ(utils::render(prettyEqStore(store(sub({{mv("p"), tuple}}), {}, 0))),
            "subst: p <~ <h(x), 'a', h(x)>\nconj:");
}

}  // namespace eq_store_pretty_test
}  // namespace diduro
