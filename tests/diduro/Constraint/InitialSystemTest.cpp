// The initial system of a lemma: where the lemma's formula and each kind of restriction end up,
// negation after conversion, and the lemma set's flattening of conjunctions.
#include <gtest/gtest.h>

#include "Diduro/Constraint/InitialSystem.hpp"
#include "Diduro/Guarded/GuardedPretty.hpp"
#include "tests/diduro/Guarded/GuardedTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"
#include "utils/Doc.hpp"

namespace diduro {
namespace initial_system_test {

using solvertest::parseFormula;
using solvertest::parseGuarded;
using Q = SystemTraceQuantifier;

// The function-local static is built on the first call and then shared, so every formula in these
// tests is parsed against the same signature.
const term::MaudeSig& sig() {
  static const term::MaudeSig s = term::pairMaudeSig();
  return s;
}

// Keeps the set's own iteration order, so the expected vectors in the table must list formulas in
// that order, not in the order the restrictions were given.
std::vector<std::string> printed(const FormulaSet& fs) {
  std::vector<std::string> out;
  for (const auto& f : fs) out.push_back(utils::renderOneLine(prettyGuarded(f)));
  return out;
}

// The existential on the right of the implication matters: negating this lemma yields a nested
// universal ending in ⊥, which the first table row spells out.
const char* const kLemma = "All x #i. A(x) @ #i ==> Ex #j. B(x) @ #j";
// Has no existential, so as a restriction it goes to the lemma set rather than being conjoined to
// the lemma's formula. kSafeP is its printed form; change the two together.
const char* const kSafe = "All #i #j. One() @ #i & One() @ #j ==> #i = #j";
const char* const kSafeP = "∀ #i #j. (One() @ #i) ∧ (One() @ #j) ⇒ #i = #j";

struct Row {
  std::string name;
  std::vector<std::string> restrictions;
  Q quantifier;
  std::string lemma;
  std::vector<std::string> formulas;  // the one element of `_sFormulas`, printed
  std::vector<std::string> lemmas;    // `_sLemmas` in set order, printed
};

// Each row gives the restrictions and the lemma as text and states where they end up.
// ExistsNoTrace rows expect the lemma negated, ExistsSomeTrace rows expect it as converted.
TEST(InitialSystem, FormulaAndRestrictionsTable) {
  const std::vector<Row> rows{
      {"no restriction: the negated lemma itself, unwrapped",
       {},
       Q::ExistsNoTrace,
       kLemma,
       {"∃ x #i. (A(x) @ #i) ∧ ∀ #j. (B(x) @ #j) ⇒ ⊥"},
       {}},
      {"exists-trace keeps the formula as converted",
       {},
       Q::ExistsSomeTrace,
       kLemma,
       {"∀ x #i. (A(x) @ #i) ⇒ ∃ #j. (B(x) @ #j)"},
       {}},
      {"non-safety restrictions follow the lemma in order; the safety one is a lemma",
       {"Ex #i. Init() @ #i", kSafe, "All #i. Stop() @ #i ==> Ex #j. Go() @ #j", "C(x) @ #k"},
       Q::ExistsNoTrace,
       kLemma,
       // The bound x is printed apart from the restriction's free x.
       {"(∃ x.1 #i. (A(x.1) @ #i) ∧ ∀ #j. (B(x.1) @ #j) ⇒ ⊥) ∧ (∃ #i. (Init() @ #i)) ∧ "
        "(∀ #i. (Stop() @ #i) ⇒ ∃ #j. (Go() @ #j)) ∧ (C(x) @ #k)"},
       {kSafeP}},
      {"a closed conjunctive restriction enters the lemma set as its conjuncts",
       {"(All #i. P() @ #i ==> Q() @ #i) & (All #i. R() @ #i ==> not (S() @ #i))"},
       Q::ExistsSomeTrace,
       kLemma,
       {"∀ x #i. (A(x) @ #i) ⇒ ∃ #j. (B(x) @ #j)"},
       {"∀ #i. (P() @ #i) ⇒ Q() @ #i", "∀ #i. (R() @ #i) ⇒ ¬(S() @ #i)"}},
      {"true adds nothing and a repeated restriction stays once",
       {"T", kSafe, kSafe},
       Q::ExistsSomeTrace,
       kLemma,
       {"∀ x #i. (A(x) @ #i) ⇒ ∃ #j. (B(x) @ #j)"},
       {kSafeP}},
      {"a false formula is still the one formula", {}, Q::ExistsSomeTrace, "F", {"⊥"}, {}},
      {"and so is its negation, true", {}, Q::ExistsNoTrace, "F", {"⊤"}, {}},
      {"a restriction that converts to false is closed: it joins the lemma set",
       {"Ex #i. Init() @ #i & F"},
       Q::ExistsSomeTrace,
       kLemma,
       {"∀ x #i. (A(x) @ #i) ⇒ ∃ #j. (B(x) @ #j)"},
       {"⊥"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<LNGuarded> rs;
    for (const auto& r : row.restrictions) rs.push_back(parseGuarded(sig(), r));
    // The expected sets are the same for both values; the flag shows up only in the empty system
    // compared against below.
    for (const bool diff : {false, true}) {
      const System s = formulaToSystem(rs, SourceKind::RefinedSource, row.quantifier, diff,
                                       parseFormula(sig(), row.lemma));
      EXPECT_EQ(printed(*s._sFormulas), row.formulas);
      EXPECT_EQ(printed(*s._sLemmas), row.lemmas);
      // Nothing else is filled in.
      System bare = s;
      // Works on a copy with the two sets already checked emptied, so a difference in what remains
      // points to a field that formulaToSystem should have left alone.
      bare._sFormulas = {};
      bare._sLemmas = {};
      EXPECT_EQ(bare, emptySystem(SourceKind::RefinedSource, diff));
      // The lemma is stored only as a formula at this stage; no goal has been numbered or opened
      // for it yet.
      EXPECT_EQ(s._sNextGoalNr, 0);
      EXPECT_TRUE(s._sGoals.empty());
    }
  }
}

TEST(InitialSystem, NegationAppliesToTheGuardedForm) {
  // Negating before the conversion would turn the universal into an existential over an
  // implication, which the conversion rejects; after it, it is plain guarded negation.
  const auto f = parseFormula(sig(), "All x #i. A(x) @ #i ==> x = 'c'");
  // ExistsNoTrace is what asks for the negation; the expected value converts first and then
  // applies gnot, fixing that order.
  const System s = formulaToSystem({}, SourceKind::RawSource, Q::ExistsNoTrace, false, f);
  EXPECT_EQ(*s._sFormulas, FormulaSet{gnot(formulaToGuarded_(f))});
}

TEST(InitialSystem, LemmaOutsideTheFragmentIsTheConversionError) {
  // Both variables occur only in the equation and in no action, so nothing guards them and the
  // conversion has to fail.
  const auto f = parseFormula(sig(), "All x y. x = y ==> F");
  const auto r = formulaToGuarded(f);
  // Alternative 0 holds the error document. The assertion stops the test here, since std::get<0>
  // below would otherwise throw std::bad_variant_access instead of reporting a clear failure.
  ASSERT_EQ(r.index(), 0u);
  try {
    formulaToSystem({}, SourceKind::RawSource, Q::ExistsNoTrace, false, f);
    FAIL() << "no error";
  } catch (const utils::FatalError& e) {
    // Compares the whole text, so the fatal error must carry the conversion's message with nothing
    // added before or after it.
    EXPECT_EQ(std::string(e.what()), utils::render(std::get<0>(r)));
    // rfind with position 0 can match only at the start, which makes this a prefix test that
    // leaves the rest of the message open.
    EXPECT_EQ(std::string(e.what()).rfind("unguarded variable(s) 'x', 'y'", 0), 0u);
  }
}

TEST(InitialSystem, InsertLemmasFlattensNestedConjunctions) {
  using namespace gtest;
  const G a = parseGuarded(sig(), "All #i. P() @ #i ==> F");
  const G b = parseGuarded(sig(), "All #i. Q() @ #i ==> F");
  const G c = parseGuarded(sig(), "All #i. R() @ #i ==> F");
  // Built past `gconj`, which would flatten them itself.
  const G nested = G::gConj({a, G::gConj({G::gConj({b}), G::gtrue(), G::gConj({c, a})})});
  const System empty = emptySystem(SourceKind::RawSource, false);
  // Flattening nested yields a, b, c and a again, and b is passed once more on its own; the set
  // reduces these five to three.
  const System s = insertLemmas({nested, b}, empty);
  EXPECT_EQ(*s._sLemmas, (FormulaSet{a, b, c}));
  // Inserting what is already there must leave the system equal, so repeated insertion is
  // harmless.
  EXPECT_EQ(insertLemmas({nested}, s), s);
  EXPECT_EQ(insertLemmas({}, s), s);
  // True contributes no conjunct, so it must not appear as a lemma itself.
  EXPECT_EQ(insertLemmas({G::gtrue()}, empty), empty);
  // Only the lemma set changes.
  System t = s;
  t._sLemmas = {};
  EXPECT_EQ(t, empty);
}

}  // namespace initial_system_test
}  // namespace diduro
