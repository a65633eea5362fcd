// Partial evaluation of protocol rules against a running Maude: the abstract state it reaches,
// the refined rules, the progress texts on standard error, and the step bound that stops a
// state that keeps growing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Diduro/Tools/PartialEvaluation.hpp"
#include "term/MaudeSig.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"
#include "utils/Show.hpp"

namespace diduro {
namespace partial_evaluation_live_test {

using namespace diduro::testing;
using term::LNTerm;

// Small rule sets are run through partialEvaluation, and the reached state, the refined rules and
// the text on standard error are checked. Most tests go through evaluate, which gathers these
// three results, or the error, in one value. The Maude process is started on first use and then
// shared. Its signature has pairs, which abstraction keeps, and xor, which it collapses into a
// variable.
const term::MaudeHandle& maude() {
  static const term::MaudeHandle h =
      term::startMaude("maude", term::mappend(term::pairMaudeSig(), term::xorMaudeSig()));
  return h;
}

const LNTerm x = var("x"), y = var("y"), k = var("k", term::LSortFresh);
LNTerm f(LNTerm t) {
  return app("f", {t});
}
LNFact St(LNTerm t) {
  return st("St", {t});
}
ProtoRuleE rule(const char* name, std::vector<LNFact> prems, std::vector<LNFact> concs) {
  return protoE(stand(name), std::move(prems), std::move(concs));
}

// The evaluation's result and what it wrote on standard error, or the error it ended with.
struct Evaluated {
  // Exactly one outcome is recorded: either result has a value and error is empty, or the step
  // bound was hit and error holds the message. The captured text is filled in both cases.
  std::optional<PartialEvaluationResult> result;
  std::string error;
  std::string stderrText;
};
Evaluated evaluate(EvaluationStyle style, const std::vector<ProtoRuleE>& rules,
                   std::size_t maxSteps = 1000) {
  Evaluated out;
  ::testing::internal::CaptureStderr();
  try {
    out.result = partialEvaluation(style, rules, maude(), maxSteps);
  } catch (const PartialEvaluationError& e) {
    out.error = e.what();
  }
  // The capture ends after the catch block, so progress written before the step bound was hit is
  // kept as well. The tests on the bound rely on this.
  out.stderrText = ::testing::internal::GetCapturedStderr();
  return out;
}

std::vector<std::string> ruleNames(const std::vector<ProtoRuleE>& rs) {
  std::vector<std::string> out;
  for (const auto& r : rs) out.push_back(getRuleName(r));
  return out;
}

// Evaluation starts from these two facts, so rules that need only In or Fresh can fire in step 0.
// Out is absent until some rule produces it.
const AbstractState initial{abstractInFact(), abstractFreshFact()};

// In(x) makes St(f(x)), which is sent: two transitions, one new fact each.
const std::vector<ProtoRuleE> sendOnce = {rule("A", {inFact(x)}, {St(f(x))}),
                                          rule("B", {St(y)}, {outFact(y)})};

TEST(AbstractFact, KeepsNamesAndFreeSymbolsAndCollapsesTheRest) {
  const LNTerm x7 = var("x", term::LSortMsg, 7), c = term::pubTerm("c");
  const LNTerm sum = term::fAppAC(term::Xor, {x7, y});
  // Indices are handed out by first appearance. The pair and the constant stay and x becomes x
  // with index 0, both equal sums become the single z with index 1, then y gets 2 and n gets 3,
  // with its sort kept.
  const LNFact abstracted =
      abstractFact(st("S", {term::fAppPair(x7, c), sum, sum, y, var("n", term::LSortNat, 4)}));
  EXPECT_EQ(abstracted.factTerms,
            (std::vector<LNTerm>{term::fAppPair(var("x"), c), var("z", term::LSortMsg, 1),
                                 var("z", term::LSortMsg, 1), var("y", term::LSortMsg, 2),
                                 var("n", term::LSortNat, 3)}));
  EXPECT_EQ(abstractFact(outFact(term::fAppPair(x, x))), abstractOutFact());
  // Variable indices vanish, names stay apart.
  EXPECT_EQ(abstractFact(St(var("x", term::LSortMsg, 9))), St(x));
  EXPECT_NE(abstractFact(St(x)), abstractFact(St(y)));
}

TEST(PartialEvaluation, NothingAddedIsOneStateAndNoText) {
  // The rule can fire, as Fresh is there from the start, but it produces nothing. The first pass
  // therefore adds no fact, and no step is reported even when tracing.
  const std::vector<ProtoRuleE> rules = {rule("Use", {freshFact(k)}, {})};
  for (auto style : {EvaluationStyle::Summary, EvaluationStyle::Tracing}) {
    const Evaluated e = evaluate(style, rules);
    ASSERT_TRUE(e.result) << e.error;
    EXPECT_EQ(e.stderrText, "");
    EXPECT_EQ(e.result->state, initial);
    ASSERT_EQ(e.result->rules.size(), 1u);
    EXPECT_EQ(e.result->rules[0]._rPrems[0].factTag, FactTag{FreshFact{}});
  }
  const Evaluated none = evaluate(EvaluationStyle::Summary, {});
  EXPECT_EQ(none.result->state, initial);
  EXPECT_TRUE(none.result->rules.empty());
}

TEST(PartialEvaluation, OutFactsAreOneAndUnreachableRulesVanish) {
  // Echo and Leak both fire in step 0 with different contents, but every Out fact is abstracted to
  // the same one, so the step adds 1 fact and not 2. UseKey waits for a Key fact that no rule
  // makes and is missing from the refined rules.
  const std::vector<ProtoRuleE> rules = {
      rule("Echo", {inFact(x)}, {outFact(term::fAppPair(x, x))}),
      rule("Leak", {freshFact(k)}, {outFact(k)}),
      rule("UseKey", {protoFact(Persistent, "Key", std::vector<LNTerm>{k}), inFact(x)},
           {outFact(x)})};
  const Evaluated e = evaluate(EvaluationStyle::Summary, rules);
  ASSERT_TRUE(e.result) << e.error;
  EXPECT_EQ(e.result->state,
            (AbstractState{abstractInFact(), abstractFreshFact(), abstractOutFact()}));
  EXPECT_EQ(e.stderrText, " partial evaluation: step 0 added 1 facts\n");
  EXPECT_EQ(ruleNames(e.result->rules), (std::vector<std::string>{"Echo", "Leak"}));
}

TEST(PartialEvaluation, EqualACTermsShareOneVariable) {
  const LNTerm sum = term::fAppAC(term::Xor, {x, y});
  const Evaluated e = evaluate(EvaluationStyle::Silent,
                               {rule("Mix", {inFact(x), inFact(y)}, {st("S", {sum, sum, x})})});
  ASSERT_TRUE(e.result) << e.error;
  // The fact is found by its three terms, as the In, Fresh and Out facts hold one each.
  const auto s = std::find_if(e.result->state.begin(), e.result->state.end(),
                              [](const LNFact& f) { return f.factTerms.size() == 3; });
  ASSERT_NE(s, e.result->state.end());
  const auto& ts = s->factTerms;
  EXPECT_EQ(ts[0], ts[1]);
  EXPECT_EQ(ts[0], var("z", term::LSortMsg, 0));
  EXPECT_TRUE(term::isVarTerm(ts[2]));
  // The link between x and the sum that contains it is lost: the two are independent variables in
  // the abstract fact, so the state allows more instances than the rule does.
  EXPECT_NE(ts[2], ts[0]);
}

TEST(PartialEvaluation, ProgressTextsOfEachStyle) {
  // A can fire at once and adds St(f(z)); B needs that fact and so adds Out one step later. The
  // final pass, which finds nothing new, writes no line.
  const Evaluated summary = evaluate(EvaluationStyle::Summary, sendOnce);
  EXPECT_EQ(summary.stderrText,
            " partial evaluation: step 0 added 1 facts\n"
            " partial evaluation: step 1 added 1 facts\n");
  const Evaluated tracing = evaluate(EvaluationStyle::Tracing, sendOnce);
  EXPECT_EQ(tracing.stderrText,
            " partial evaluation: step 0 added 1 facts\n\n  1. St(f(z))\n\n"
            " partial evaluation: step 1 added 1 facts\n\n  1. Out(z)\n\n");
  const Evaluated silent = evaluate(EvaluationStyle::Silent, sendOnce);
  EXPECT_EQ(silent.stderrText, "");

  // Only the text depends on the style.
  ASSERT_TRUE(summary.result && tracing.result && silent.result);
  // The summary run is the reference, and the other two must match it in state and in rules.
  for (const auto* other : {&tracing, &silent}) {
    EXPECT_EQ(other->result->state, summary.result->state);
    EXPECT_EQ(other->result->rules, summary.result->rules);
  }
  EXPECT_EQ(ruleNames(summary.result->rules), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(utils::show(std::vector<EvaluationStyle>{
                EvaluationStyle::Silent, EvaluationStyle::Summary, EvaluationStyle::Tracing}),
            "[Silent,Summary,Tracing]");
}

TEST(PartialEvaluation, RefinedRulesEqualUpToRenamingComeOnce) {
  // St(x) and St(y) stay two facts, and both give the sending rule the same instance.
  const std::vector<ProtoRuleE> rules = {rule("MakeX", {}, {St(x)}), rule("MakeY", {}, {St(y)}),
                                         rule("Send", {St(var("v"))}, {outFact(var("v"))})};
  // St(v) matches both facts of the state, so Send is refined twice. The two instances differ only
  // in a variable name, and one of them is kept.
  const Evaluated e = evaluate(EvaluationStyle::Silent, rules);
  ASSERT_TRUE(e.result) << e.error;
  EXPECT_TRUE(e.result->state.count(St(x)) && e.result->state.count(St(y)));
  EXPECT_EQ(ruleNames(e.result->rules), (std::vector<std::string>{"MakeX", "MakeY", "Send"}));
}

TEST(PartialEvaluation, GrowingStateStopsAtTheBound) {
  // Start adds St(x), and from then on each step wraps the newest fact in one more f, giving
  // St(f(x)), St(f(f(x))) and so on. No fixpoint exists, so only the bound ends the run. With a
  // bound of 20 the steps are numbered 0 to 19 and write 20 lines.
  const std::vector<ProtoRuleE> rules = {rule("Start", {inFact(x)}, {St(x)}),
                                         rule("Grow", {St(x)}, {St(f(x))})};
  const Evaluated e = evaluate(EvaluationStyle::Summary, rules, 20);
  EXPECT_FALSE(e.result.has_value());
  EXPECT_EQ(e.error, "partial evaluation did not reach a fixpoint after 20 steps");
  EXPECT_EQ(std::count(e.stderrText.begin(), e.stderrText.end(), '\n'), 20);
  EXPECT_NE(e.stderrText.find(" partial evaluation: step 19 added 1 facts\n"), std::string::npos);

  // A fixpoint reached with exactly the allowed transitions is a result.
  EXPECT_TRUE(evaluate(EvaluationStyle::Silent, sendOnce, 2).result.has_value());
  // These rules need two steps that add facts, so a bound of 1 stops them after step 0, whose line
  // has already been written.
  const Evaluated tooFew = evaluate(EvaluationStyle::Summary, sendOnce, 1);
  EXPECT_EQ(tooFew.error, "partial evaluation did not reach a fixpoint after 1 steps");
  EXPECT_EQ(tooFew.stderrText, " partial evaluation: step 0 added 1 facts\n");
}

}  // namespace partial_evaluation_live_test
}  // namespace diduro
