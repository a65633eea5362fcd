// A constraint system built the way the solver builds one, from rules whose facts are read from
// text: instances drawn from one supply, placed as nodes joined by an edge, goals of every kind
// the solver inserts first (an action, a loop-breaking premise, a split from an xor equation on a
// live Maude) and a subterm constraint. Everything a later step does to it must keep it whole:
// printing, canonical renaming, comparison, substitution and the binary round trip.
#include <gtest/gtest.h>

#include "Diduro/Constraint/SystemPretty.hpp"
#include "Diduro/Reader/Fact.hpp"
#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "term/MaudeSig.hpp"
#include "term/Rename.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "utils/Doc.hpp"

namespace diduro::systest {
namespace system_road_live_test {

namespace ps = utils::parsec;

term::MaudeSig signature() {
  return term::mappend(term::pairMaudeSig(), term::xorMaudeSig());
}

const term::MaudeHandle& maude() {
  static const term::MaudeHandle h = term::startMaude("maude", signature());
  return h;
}

LNFact readFact(const std::string& text) {
  static const reader::Parser<LNFact> p = reader::fact(reader::llit());
  auto out = ps::runOutcome(p, reader::mkStateSig(signature()), ps::Input("fact", text));
  if (!out.value || !out.rest.empty()) {
    ADD_FAILURE() << text << ": " << out.error.str();
    return testing::st("Unread", {});
  }
  return *out.value;
}

RuleAC rule(const char* name, std::vector<std::string> ps, std::vector<std::string> cs,
            std::vector<std::string> as, std::vector<PremIdx> loopBreakers = {}) {
  auto read = [](const std::vector<std::string>& texts) {
    std::vector<LNFact> fs;
    for (const auto& t : texts) fs.push_back(readFact(t));
    return fs;
  };
  RuleAC r = testing::protoAC(name, read(ps), read(cs), read(as));
  std::get<0>(r._rInfo).info._pracLoopBreakers = std::move(loopBreakers);
  return r;
}

TEST(SystemRoadLive, BuiltLikeTheSolverAndKeptWholeByEveryStep) {
  const RuleAC start = rule("Start", {"Fr(~k)"}, {"St(~k, 'c')"}, {"Init(~k)"});
  const RuleAC step = rule("Step", {"St(id, x)", "In(y)"}, {"St(id, <x, y>)", "Out(x XOR y)"},
                           {"Stepped(id, y)"}, {PremIdx{0}});

  utils::FreshState supply(0);
  const RuleACInst r1 = someRuleACInst(start, supply).first;
  const RuleACInst r2 = someRuleACInst(step, supply).first;
  ASSERT_EQ(std::get<0>(r2._rInfo).info._praciLoopBreakers, std::vector<PremIdx>{PremIdx{0}});

  const NodeId i = node("i", 10), j = node("j", 11);
  System s = emptySystem(SourceKind::RawSource, false);
  s = addNode(s, i, r1);
  s = addNode(s, j, r2);
  s._sEdges.insert(Edge{conc(i, 0), prem(j, 0)});
  s = insertGoal(s, ActionG{j, r2._rActs[0]});
  s = insertGoal(s, PremiseG{prem(j, 0), r2._rPrems[0]}, /*loopBreaker=*/true);

  // The node's state term and the xor of two fresh message variables give a split on Maude.
  const LNTerm sent = r2._rConcs[1].factTerms[0];
  auto [eqs, split] =
      addEqs(maude(), {{sent, term::fAppAC<LNTerm>(term::Xor, {msg("a", 40), msg("b", 41)})}},
             *s._sEqStore);
  ASSERT_TRUE(split.has_value());
  s = sEqStore.set(s, eqs);
  s = insertGoal(s, SplitG{*split});
  const LNTerm stateOfJ = r2._rPrems[0].factTerms[1];
  s = sSubtermStore.set(s, addSubterm({stateOfJ, r2._rConcs[0].factTerms[1]}, *s._sSubtermStore));

  // Printed: the loop-breaking premise goal says so, the split goal is there.
  const std::string text = utils::render(prettySystem(s));
  EXPECT_NE(text.find("(loop breaker)"), std::string::npos) << text;
  EXPECT_NE(text.find("splitEqs(0)"), std::string::npos) << text;

  // Canonical renaming does not depend on the names the system had: renamed apart first, it
  // comes out the same, and it never merges two variables.
  utils::FreshState far(100);
  utils::PreciseFreshState p1, p2;
  const System c1 = term::renamePrecise(s, p1);
  const System c2 = term::renamePrecise(term::rename(s, far), p2);
  EXPECT_EQ(term::frees(c1).size(), term::frees(s).size());
  EXPECT_EQ(c1, c2);
  EXPECT_EQ(compareSystemsUpToNewVars(c1, c2), std::weak_ordering::equivalent);
  EXPECT_NE(compareSystemsUpToNewVars(c1, s), std::weak_ordering::equivalent);

  // A substitution reaches the rule instances and the stores; goals stay as they are (the solver
  // re-inserts what it needs), so the loop-breaker mark survives untouched.
  const LVar id = [&] {
    for (const LVar& v : term::frees(r2._rPrems[0].factTerms[0])) return v;
    return LVar("none", term::LSortMsg, 0);
  }();
  const LNTerm k = r1._rConcs[0].factTerms[0];
  const term::LNSubst sigma{{{id, k}}};
  const System t = term::apply(sigma, s);
  EXPECT_EQ(nodeRule(j, t), term::apply(sigma, r2));
  EXPECT_EQ(*t._sSubtermStore, term::apply(sigma, *s._sSubtermStore));
  EXPECT_EQ(t._sGoals, s._sGoals);
  EXPECT_EQ(t._sEdges, s._sEdges);
  ASSERT_NE(t._sGoals.lookup(PremiseG{prem(j, 0), r2._rPrems[0]}), nullptr);
  EXPECT_TRUE(t._sGoals.lookup(PremiseG{prem(j, 0), r2._rPrems[0]})->_gsLoopBreaker);

  // The binary round trip keeps everything, the split and the subterm constraint included.
  for (const System& x : {s, c1, t}) EXPECT_EQ(utils::fromBytes<System>(utils::toBytes(x)), x);
}

}  // namespace system_road_live_test
}  // namespace diduro::systest
