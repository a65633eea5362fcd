// The goal filters and block rankings of tactics applied to hand-built goals and systems (the
// predicates take a proof context, which needs a Maude; none of them reads it).
#include <gtest/gtest.h>

#include <thread>

#include "Diduro/Reader/Formula.hpp"
#include "Diduro/Reader/Tactics.hpp"
#include "tests/diduro/Reader/DeclParserTestUtil.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"

namespace tactic_filters_live_test {

using namespace diduro;
using namespace diduro::reader;
using namespace decl_parser_test_util;
namespace ps = utils::parsec;

// The one time point shared by all hand-built goals. It appears in their printed text as `#i`.
const NodeId kI("i", term::LSortNode, 0);

// The parser is built once and reused for every fact. The text is read with the same fact syntax
// that theories use.
LNFact factOf(const std::string& text) {
  static const Parser<LNFact> p = fact(llit());
  return readOk(p, text);
}

// All goals get the same number and usefulness, so any difference a filter or ranking shows comes
// from the goal itself.
AnnotatedGoal action(const std::string& fact) {
  return {ActionG{kI, factOf(fact)}, {utils::Integer(0), GoalUsefulness()}};
}
AnnotatedGoal premise(const std::string& fact) {
  return {PremiseG{NodePrem{kI, PremIdx{0}}, factOf(fact)}, {utils::Integer(0), GoalUsefulness()}};
}

// Builds a system whose formulas are the given guarded ones. A symbol that the default signature
// lacks must come in through `sig`. A formula that does not parse throws, since a test that went
// on with fewer formulas could pass for the wrong reason.
System withFormulas(const std::vector<std::string>& formulas,
                    const term::MaudeSig& sig = testSig()) {
  System s = soltest::empty();
  FormulaSet set;
  for (const auto& f : formulas) {
    auto out = ps::runOutcome(guardedFormula(), mkStateSig(sig), ps::Input("t", f));
    if (!out.value) throw std::runtime_error(f + ": " + out.error.str());
    set.insert(std::move(*out.value));
  }
  s._sFormulas = utils::Shared<FormulaSet>(std::move(set));
  return s;
}

// The filter is looked up by the name used in tactic files, and `at` throws for a name that is not
// registered.
GoalPredicate filter(const std::string& name, std::vector<std::string> args) {
  return tacticFunctions().at(name).filter(args);
}

bool holds(const GoalPredicate& p, const AnnotatedGoal& g, const System& s = soltest::empty()) {
  return p(g, soltest::context(), s);
}

TEST(TacticFilters, GeneralFilters) {
  const auto ku = action("KU(h(x))");
  const auto proto = action("St(x, y)");
  EXPECT_EQ(goalText(ku.first), "!KU(h(x)) @ #i");
  // An empty pattern matches any text, so `regex` accepts every kind of goal here. Without an
  // argument the filters below reject instead of throwing.
  for (const auto& g : {ku, proto, premise("KU(x)")}) EXPECT_TRUE(holds(filter("regex", {""}), g));
  EXPECT_TRUE(holds(filter("regex", {"h\\(x"}), ku));
  // The pattern is searched in the printed goal, which begins with `!KU(`, so an anchored `^h`
  // fails although `h(x)` occurs further in.
  EXPECT_FALSE(holds(filter("regex", {"^h"}), ku));
  for (const std::string f : {"regex", "isFactName", "isInFactTerms"})
    EXPECT_FALSE(holds(filter(f, {}), ku)) << f;

  // `KUFact` selects KU actions only. Any other name selects linear premises: the action `St` and
  // the persistent premise `!St` are both rejected.
  EXPECT_TRUE(holds(filter("isFactName", {"KUFact"}), ku));
  EXPECT_FALSE(holds(filter("isFactName", {"KUFact"}), premise("KU(x)")));
  EXPECT_FALSE(holds(filter("isFactName", {"St"}), proto));
  EXPECT_TRUE(holds(filter("isFactName", {"St"}), premise("St(x, y)")));
  EXPECT_FALSE(holds(filter("isFactName", {"St"}), premise("!St(x, y)")));

  // Here the pattern is matched against the terms inside the fact, so `^h` succeeds where it
  // failed for `regex`. For goals other than KU actions even an empty pattern is rejected.
  EXPECT_TRUE(holds(filter("isInFactTerms", {"^h\\("}), ku));
  EXPECT_FALSE(holds(filter("isInFactTerms", {""}), proto));
  EXPECT_FALSE(holds(filter("isInFactTerms", {""}), premise("KU(x)")));
}

TEST(TacticFilters, Rankings) {
  const auto& smallest = tacticRankings().at("smallest").ranking;
  EXPECT_TRUE(smallest({}).empty());
  const auto a = action("KU(h(x))"), b = action("KU(h(y))"), c = action("A(x)"),
             d = action("Longer(x, y)");
  // The expected order goes from the shortest fact to the longest. `a` and `b` are equally long
  // and keep their input order, which the reversed pair below confirms.
  const auto sorted = smallest({d, a, c, b});
  ASSERT_EQ(sorted.size(), 4u);
  EXPECT_EQ(sorted[0].first, c.first);
  EXPECT_EQ(sorted[1].first, a.first);
  EXPECT_EQ(sorted[2].first, b.first);
  EXPECT_EQ(sorted[3].first, d.first);
  EXPECT_EQ(smallest({b, a})[0].first, b.first);
  EXPECT_EQ(tacticRankings().at("id").ranking({d, a})[0].first, d.first);
}

TEST(TacticFilters, NonceNames) {
  const System none = withFormulas({"All #i. Other(exp('g', ~x)) @ #i ==> F"});
  EXPECT_TRUE(nonceNames("x", none).empty());
  const System reveal =
      withFormulas({"All #i. Reveal(exp('g', ~x)) @ #i ==> F",
                    "All #i #j. Reveal(exp('g', ~y)) @ #i & Reveal(exp('g', ~z)) @ #j ==> F",
                    "All #i. Reveal(h(~w)) @ #i ==> F"});
  // Of the three formulas only the first gives a name. The second has two `Reveal` facts in its
  // guard, and the third has no `exp` term.
  EXPECT_EQ(nonceNames("x", reveal), std::vector<std::string>{"~x"});
  EXPECT_TRUE(nonceNames("curve", reveal).empty());
  // grpid is the curve's constant: a nullary symbol, whose display the check pattern expects.
  const System curve =
      withFormulas({"All #i. Reveal(grpid, exp('g', ~c)) @ #i ==> F"},
                   term::mappend(testSig(), term::funSymMaudeSig(term::NoEq{"grpid", 0})));
  EXPECT_EQ(nonceNames("curve", curve), std::vector<std::string>{"~c"});
  // A bound variable among the guard's terms gives no name.
  const System bound = withFormulas({"All k #i. Reveal(exp('g', k), ~v) @ #i ==> F"});
  EXPECT_EQ(nonceNames("x", bound), std::vector<std::string>{"~v"});
}

TEST(TacticFilters, NoiseFilters) {
  const System empty = soltest::empty();
  const System reveal = withFormulas({"All #i. Reveal(exp('g', ~x)) @ #i ==> F"});
  const auto withX = action("KU(h(~x))");
  const auto withY = action("KU(h(~y))");

  // Without names the alternation matches the empty text at the end of any text.
  for (const auto& g : {withX, withY, action("KU(inv(~y))")})
    EXPECT_FALSE(holds(filter("nonAbsurdConstraint", {"x"}), g, empty));
  EXPECT_FALSE(holds(filter("nonAbsurdConstraint", {"x"}), withX, reveal));
  EXPECT_FALSE(holds(filter("nonAbsurdConstraint", {"x"}), withY, reveal));
  // `inv` is an accepted function name and `h` is not, so these two actions differ only in the
  // function around `~y`.
  EXPECT_TRUE(holds(filter("nonAbsurdConstraint", {"x"}), action("A(inv(~y))"), reveal));
  EXPECT_FALSE(holds(filter("nonAbsurdConstraint", {"x"}), action("A(h(~y))"), reveal));
  // The printed "!KU(" names the function "KU", which is not among the accepted names.
  EXPECT_FALSE(holds(filter("nonAbsurdConstraint", {"x"}), action("KU(inv(~y))"), reveal));

  // The first argument is a pattern that picks names out of the goal, the second selects the
  // nonces to compare with. `~x` is revealed and `~y` is not, and a pattern that finds nothing
  // rejects the goal.
  EXPECT_TRUE(holds(filter("defaultNoise", {"~[a-z]+", "x"}), withX, reveal));
  EXPECT_FALSE(holds(filter("defaultNoise", {"~[a-z]+", "x"}), withY, reveal));
  EXPECT_FALSE(holds(filter("defaultNoise", {"nothing", "x"}), withX, reveal));

  // With no revealed names the action passes whatever nonce it has. Once `~x` is known, `A(~y)` is
  // rejected.
  EXPECT_TRUE(holds(filter("reasonableNoncesNoise", {"x"}), action("A(~n)"), empty));
  EXPECT_TRUE(holds(filter("reasonableNoncesNoise", {"x"}), action("A(y, ~x)"), reveal));
  EXPECT_FALSE(holds(filter("reasonableNoncesNoise", {"x"}), action("A(~y)"), reveal));
  EXPECT_FALSE(holds(filter("reasonableNoncesNoise", {"x"}), premise("A(~n)"), reveal));

  const auto product = action("KU(h((~x*~y)))");
  // `diff` looks for a product and gives the same answer with or without revealed nonces, while
  // `x` depends on which nonce is inverted.
  EXPECT_TRUE(holds(filter("dhreNoise", {"diff"}), product, empty));
  EXPECT_TRUE(holds(filter("dhreNoise", {"diff"}), product, reveal));
  EXPECT_FALSE(holds(filter("dhreNoise", {"diff"}), withX, empty));
  EXPECT_TRUE(holds(filter("dhreNoise", {"x"}), action("KU(inv(~x))"), reveal));
  EXPECT_FALSE(holds(filter("dhreNoise", {"x"}), action("KU(inv(~y))"), reveal));
}

// A parsed tactic's predicates, applied from several threads at once.
TEST(TacticFilters, ParsedPredicatesAcrossThreads) {
  // `&` binds tighter than `|`. The premise `A(x)` shows it: `regex "KU"` fails there, yet the
  // goal is accepted through `isFactName "A"` alone.
  const Tactic t = readOk(
      tactic(false), "tactic: t prio: regex \"KU\" & not isInFactTerms \"~y\" | isFactName \"A\"");
  const auto& p = t._prios.at(0).functionsPrio.at(0);
  const std::vector<std::pair<AnnotatedGoal, bool>> cases{{action("KU(h(~x))"), true},
                                                          {action("KU(~y)"), false},
                                                          {premise("A(x)"), true},
                                                          {action("B(x)"), false}};
  std::vector<std::thread> threads;
  // The threads only count mismatches, 3200 checks in all, and the single expectation runs on the
  // main thread after they finish.
  std::atomic<int> wrong{0};
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&] {
      for (int n = 0; n < 200; ++n)
        for (const auto& [g, want] : cases)
          if (holds(p, g) != want) ++wrong;
    });
  // Joining comes before the counter is read, and the locals captured by reference must outlive
  // the threads.
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace tactic_filters_live_test
