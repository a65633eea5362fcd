// A small stateful protocol taken through the rule preprocessing of closing: facts read by the
// fact parser, rules closed with their variants, then loop breakers, injective facts and
// partial evaluation. The state St(id, x) grows under a free symbol at every step.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Diduro/Reader/Fact.hpp"
#include "Diduro/Tools/InjectiveFacts.hpp"
#include "Diduro/Tools/LoopBreakers.hpp"
#include "Diduro/Tools/PartialEvaluation.hpp"
#include "Diduro/Tools/RuleVariants.hpp"
#include "term/MaudeSig.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"
#include "utils/Show.hpp"

namespace diduro {
namespace stateful_protocol_live_test {

using namespace diduro::testing;
namespace ps = utils::parsec;

// Pairs plus one unary symbol h that is added without equations, so h(x) never reduces and a term
// under h only gets bigger. That is what makes the state of this protocol grow.
const term::MaudeSig& sig() {
  static const term::MaudeSig s =
      term::mappend(term::pairMaudeSig(), term::funSymMaudeSig(term::NoEq{"h", 1}));
  return s;
}
// Maude is started on first use and the handle is then shared by the tests below.
const term::MaudeHandle& maude() {
  static const term::MaudeHandle h = term::startMaude("maude", sig());
  return h;
}

LNFact readFact(const std::string& text) {
  // Text that does not parse throws with the parser's message, so a typo in a rule stops the test
  // instead of yielding a wrong fact.
  static const reader::Parser<LNFact> p = reader::fact(reader::llit());
  auto out = ps::runOutcome(p, reader::mkStateSig(sig()), ps::Input("fact", text));
  if (!out.value) throw std::runtime_error("unreadable fact «" + text + "»: " + out.error.str());
  return *out.value;
}
ProtoRuleE rule(const char* name, std::vector<std::string> prems, std::vector<std::string> concs) {
  std::vector<LNFact> ps, cs;
  for (const auto& t : prems) ps.push_back(readFact(t));
  for (const auto& t : concs) cs.push_back(readFact(t));
  return protoE(stand(name), std::move(ps), std::move(cs));
}

// The order matters: the loop breaker test finds Create, Step and Final by the positions 0, 1 and
// 2.
const std::vector<ProtoRuleE>& protocol() {
  static const std::vector<ProtoRuleE> rules = {
      rule("Create", {"Fr(~id)"}, {"St(~id, 'c')"}),
      rule("Step", {"St(id, x)"}, {"St(id, h(x))"}),
      rule("Final", {"St(id, x)"}, {"Out(x)"}),
  };
  return rules;
}

// St is made by Create and Step and consumed by Step and Final. Only Step does both, feeding
// St(id, h(x)) back into its own premise 0, so breaking that premise cuts the one cycle.
TEST(StatefulProtocol, StepPremiseIsTheOnlyLoopBreaker) {
  std::vector<ProtoRuleAC> closed;
  for (const auto& r : protocol()) {
    auto ac = variantsProtoRule(maude(), r);
    ASSERT_TRUE(ac.has_value());
    closed.push_back(*ac);
  }
  const auto out = useAutoLoopBreakersAC(
      std::less<ProtoRuleAC>(), [](const ProtoRuleAC& r) { return enumPrems(r); },
      [](const ProtoRuleAC& r) { return enumConcs(r); },
      [](const ProtoRuleAC& r) { return r._rInfo._pracVariants.getDisj; },
      [](std::vector<PremIdx> ps, ProtoRuleAC r) {
        // The rule arrives by value, so the setter changes its own copy and hands it back.
        r._rInfo._pracLoopBreakers = std::move(ps);
        return r;
      },
      closed, maude());
  ASSERT_EQ(out.elements.size(), 3u);
  EXPECT_TRUE(out.elements[0]._rInfo._pracLoopBreakers.empty());
  EXPECT_EQ(out.elements[1]._rInfo._pracLoopBreakers, std::vector<PremIdx>{PremIdx{0}});
  EXPECT_TRUE(out.elements[2]._rInfo._pracLoopBreakers.empty());
}

TEST(StatefulProtocol, StateIsInjectiveAndStrictlyIncreasing) {
  const auto insts = simpleInjectiveFactInstances(sig().reducibleFunSyms, protocol());
  ASSERT_EQ(insts.size(), 1u);
  const auto& [tag, behaviours] = *insts.begin();
  EXPECT_EQ(tag, (FactTag{ProtoFact{Linear, "St", 2}}));
  ASSERT_EQ(behaviours.size(), 1u);
  // The tag has arity 2 but one behaviour: id identifies the state, and x becomes h(x) in Step, a
  // strict increase shown as <.
  EXPECT_EQ(utils::show(behaviours[0]), "[<]");
}

// Step can always be applied to its own result, 'c', h('c'), h(h('c')) and so on, so no fixpoint
// exists and the bound of 5 must end the evaluation with an error.
TEST(StatefulProtocol, PartialEvaluationHitsTheBound) {
  ::testing::internal::CaptureStderr();
  std::string error;
  try {
    partialEvaluation(EvaluationStyle::Silent, protocol(), maude(), 5);
  } catch (const PartialEvaluationError& e) {
    error = e.what();
  }
  // Reached after the catch, so the capture ends on the expected error too; the Silent style must
  // have written nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(error, "partial evaluation did not reach a fixpoint after 5 steps");
}

}  // namespace stateful_protocol_live_test
}  // namespace diduro
