// The parts of source precomputation that need no Maude: which fact shapes and knowledge messages
// get a source, the cleaning of case names, the stop rule of saturation with its texts, and the
// count of open chains.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Solver/Sources/SourcesPrecompute.hpp"
#include "term/MaudeSig.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"

namespace diduro {
namespace sources_precompute_test {

using namespace sources_precompute;
using systest::fct;
using systest::msg;
using term::LNTerm;

// Takes the tag itself and leaves the middle member empty, so a row can hold deduction and term
// facts next to the protocol facts that `fct` makes.
LNFact fact(FactTag tag, std::vector<LNTerm> ts) {
  return LNFact{std::move(tag), {}, std::move(ts)};
}
// Fills only the first of the three rule lists. The last row of the shapes test fills all three
// itself, with a destruction rule in the second and a construction rule in the third.
ClassifiedRules protocolOnly(std::vector<RuleAC> rs) {
  return ClassifiedRules{std::move(rs), {}, {}};
}

// ---- premise shapes ------------------------------------------------------------------------

TEST(SourcesPrecompute, PremiseShapesKeepProtocolDeductionAndTermFacts) {
  const LNTerm x = msg("x"), y = msg("y");
  // Arity and multiplicity are both part of the tag, so these three are different shapes although
  // they share the name A.
  const ProtoFact a1{Linear, "A", 1}, a2{Linear, "A", 2}, pa1{Persistent, "A", 1};
  struct Row {
    const char* what;
    ClassifiedRules rules;
    // The number beside each tag is how many terms the fact has. `DedFact{}` and `TermFact{}` are
    // written without an arity, so for them only this number tells it: 1 for the fact on x, 2 for
    // the one on x and y.
    std::vector<PremiseShape> shapes;
  };
  const std::vector<Row> rows = {
      {"only fresh, in, out and knowledge facts",
       protocolOnly(
           {testing::protoAC("R", {freshFact(x), inFact(y), kuFact(y)}, {outFact(x), kdFact(y)})}),
       {}},
      {"one name with two arities",
       protocolOnly({testing::protoAC("R", {fct("A", {x})}, {fct("A", {x, y})})}),
       {{a1, 1}, {a2, 2}}},
      {"a persistent and a linear fact of one name",
       protocolOnly(
           {testing::protoAC("R", {protoFact<LNTerm>(Persistent, "A", {x})}, {fct("A", {x})})}),
       {{pa1, 1}, {a1, 1}}},
      {"a fact only in conclusions",
       protocolOnly({testing::protoAC("R", {}, {fct("A", {x})})}),
       {{a1, 1}}},
      {"repeated over rules and lists, deduction and term facts kept",
       ClassifiedRules{
           {testing::protoAC("R", {fct("A", {x})}, {fct("A", {y})})},
           {testing::intrAC(testing::destr("d"), {fact(DedFact{}, {x})}, {})},
           {testing::intrAC(testing::constr("c"), {fct("A", {x})}, {fact(TermFact{}, {x, y})})}},
       {{a1, 1}, {DedFact{}, 1}, {TermFact{}, 2}}},
  };
  // Compares vectors, so order and repeats count too. In the last row A with one term occurs three
  // times, twice in R and once in the construction rule, and must still give a single entry.
  for (const Row& r : rows) EXPECT_EQ(premiseShapes(r.rules), r.shapes) << r.what;
}

TEST(SourcesPrecompute, PremiseShapeAndKnowledgeGoals) {
  const NodeId i("i", term::LSortNode, 0);
  // Arity 2 must give two message variables, numbered from 1 (t.1 and t.2), on premise 0 of the
  // node variable with index 0.
  const Goal g = premiseShapeGoal({ProtoFact{Persistent, "Key", 2}, 2});
  EXPECT_EQ(g, Goal(PremiseG{{i, PremIdx{0}},
                             protoFact<LNTerm>(Persistent, "Key",
                                               {testing::var("t", term::LSortMsg, 1),
                                                testing::var("t", term::LSortMsg, 2)})}));
  const LNTerm fr = testing::var("t", term::LSortFresh, 1);
  // A knowledge goal sits on the same node variable as a premise goal, but it is an action and
  // carries the given message unchanged.
  EXPECT_EQ(knowledgeGoal(fr), Goal(ActionG{i, kuFact(fr)}));
}

// ---- knowledge messages --------------------------------------------------------------------

std::set<LNTerm> asSet(const std::vector<LNTerm>& ts) {
  // Drops order and repeats, so a test that compares through it has to check the size of the list
  // separately.
  return {ts.begin(), ts.end()};
}

TEST(SourcesPrecompute, KnowledgeMessagesBySymbol) {
  const LNTerm t1 = testing::var("t", term::LSortMsg, 1), t2 = testing::var("t", term::LSortMsg, 2);
  const LNTerm fr = testing::var("t", term::LSortFresh, 1);
  const term::NoEq pubConst{"c", 0, term::Public, term::Constructor};
  const term::NoEq privConst{"k", 0, term::Private, term::Constructor};
  const term::NoEq bin{"f", 2, term::Public, term::Constructor};
  term::MaudeSig sig = term::pairMaudeSig();
  // Adds the symbols one at a time to the pairing signature. They differ in what decides the
  // result: a public constant, a private constant, and a public function with arguments.
  for (const auto& f : {pubConst, privConst, bin})
    sig = term::mappend(sig, term::funSymMaudeSig(f));
  const auto ms = knowledgeMessages(sig);
  // Pairing and its projections are implicit; the public constant is known anyway.
  EXPECT_EQ(asSet(ms),
            (std::set<LNTerm>{fr, term::fAppNoEq<LNTerm>(privConst, std::vector<LNTerm>{}),
                              term::fAppNoEq<LNTerm>(bin, {t1, t2})}));
  // The set above would hide a message listed twice; the size of the vector rules that out.
  EXPECT_EQ(ms.size(), 3U);
}

TEST(SourcesPrecompute, PairingAndNaturalMessagesOnlyWithTheirBuiltins) {
  const LNTerm t1 = testing::var("t", term::LSortMsg, 1), t2 = testing::var("t", term::LSortMsg, 2);
  const LNTerm n1 = testing::var("t", term::LSortNat, 1), n2 = testing::var("t", term::LSortNat, 2);
  const LNTerm em = term::fAppC<LNTerm>(term::EMap, {t2, t1});
  const LNTerm one = term::fAppNoEq<LNTerm>(term::natOneSym(), std::vector<LNTerm>{});
  const LNTerm plus = term::fAppAC<LNTerm>(term::NatPlus, {n2, n1});
  const term::MaudeSig plain = term::pairMaudeSig();
  const term::MaudeSig both =
      term::mappend(plain, term::mappend(term::bpMaudeSig(), term::natMaudeSig()));

  const auto without = asSet(knowledgeMessages(plain));
  // Without the two builtins none of the three messages may appear, so their presence further down
  // is due to the added signatures.
  for (const LNTerm& t : {em, one, plus}) EXPECT_FALSE(without.contains(t)) << utils::show(t);
  const auto ms = knowledgeMessages(both);
  const auto with = asSet(ms);
  for (const LNTerm& t : {em, one, plus}) EXPECT_TRUE(with.contains(t)) << utils::show(t);
  // The implicit symbols of these theories (exponentiation, inverse, point multiplication, ...)
  // get nothing: only the fresh variable and the three above.
  EXPECT_EQ(ms.size(), 4U) << utils::show(ms);
  // Four entries in the list and four in the set, so no message is listed twice.
  EXPECT_EQ(with.size(), ms.size());
}

// ---- case names ----------------------------------------------------------------------------

TEST(SourcesPrecompute, CaseNamePartsKeepAllowedCharacters) {
  // Letters, digits and underscores stay and other bytes go, including both bytes of a UTF-8
  // letter. A part with nothing left is dropped, so "-.~" vanishes and "Recv_2" moves to the
  // front. A space inside a part joins its halves ("a b" gives "ab") and does not split it.
  const std::vector<std::pair<CaseNameParts, CaseNameParts>> rows = {
      {{"Send"}, {"Send"}},
      {{"c_senc-1.x~y"}, {"c_senc1xy"}},
      {{"-.~", "Recv_2"}, {"Recv_2"}},
      {{"a b", "\xC3\xA4z", ""}, {"ab", "z"}},
      {{}, {}},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(cleanCaseNameParts(in), out) << utils::show(in);
}

// ---- the stop rule -------------------------------------------------------------------------

TEST(SourcesPrecompute, SaturationStopsByLimitAndChange) {
  using utils::Integer;
  struct Row {
    int limit;
    int lastChangingStep;  // steps up to this one change something
    // The callback returns its own step number as the value, so this shows which step's result the
    // loop hands back. With limit 5 and endless change it is 6: the step past the limit still
    // runs, and its value is the one returned.
    int returnedStep;
    std::vector<std::string> lines;
  };
  const std::string d = saturationDoneText();
  // The limit is tested before the change. With limit 0 and no change, step 1 already exceeds the
  // limit, so the text is the abort and not "Done"; with limit 1 the same unchanged step ends in
  // "Done". A step text appears only for a step that changed something within the limit.
  const std::vector<Row> rows = {
      {-1, 100, 1, {saturationAbortedText(-1)}},
      {0, 100, 1, {saturationAbortedText(0)}},
      {0, 0, 1, {saturationAbortedText(0)}},
      {1, 100, 2, {saturationStepText(1, 1), saturationAbortedText(1)}},
      {1, 0, 1, {d}},
      {5,
       100,
       6,
       {saturationStepText(1, 5), saturationStepText(2, 5), saturationStepText(3, 5),
        saturationStepText(4, 5), saturationStepText(5, 5), saturationAbortedText(5)}},
      {5, 2, 3, {saturationStepText(1, 5), saturationStepText(2, 5), d}},
  };
  for (const Row& r : rows) {
    // Turning the texts off must silence every line and leave the returned step as it was.
    for (bool show : {true, false}) {
      ::testing::internal::CaptureStderr();
      const Integer got = saturationLoop(Integer(r.limit), show, [&](const Integer& n) {
        return std::pair<bool, Integer>{n <= r.lastChangingStep, n};
      });
      // Ends the capture before the next round begins one, since gtest allows only one capture of
      // standard error at a time.
      const std::string err = ::testing::internal::GetCapturedStderr();
      std::string want;
      if (show)
        for (const auto& l : r.lines) want += l + "\n";
      EXPECT_EQ(got, Integer(r.returnedStep)) << r.limit << " " << r.lastChangingStep;
      EXPECT_EQ(err, want) << r.limit << " " << r.lastChangingStep << " show " << show;
    }
  }
}

TEST(SourcesPrecompute, SaturationTexts) {
  // The loop test builds its expected lines with these same functions and would not notice a
  // changed wording; the literals here pin it.
  EXPECT_EQ(saturationStepText(3, 5), "[Saturating Sources] Step 3 (Max 5)");
  EXPECT_EQ(saturationAbortedText(-2),
            "[Saturating Sources] Saturation aborted, more than -2 iterations. (Limit can be "
            "change with -s=)");
  EXPECT_EQ(saturationDoneText(), "[Saturating Sources] Done");
  EXPECT_EQ(openChainsText(10),
            "[Open Chains] Too many chain constraints, stopping precomputation. Open Chains "
            "limits (can be changed with -c=): 10");
}

// ---- open chains ---------------------------------------------------------------------------

TEST(SourcesPrecompute, UnsolvedChainConstraintsCountOpenChainsPerCase) {
  const NodeId k = ctest::node("k", 1), j = ctest::node("j", 2);
  const Goal c1 = ChainG{ctest::conc(k, 0), ctest::prem(j, 0)};
  const Goal c2 = ChainG{ctest::conc(k, 1), ctest::prem(j, 1)};
  // An open goal on the same premise as `c1`, but not a chain, so it must not add to the count.
  const Goal p = PremiseG{ctest::prem(j, 0), fct("A", {msg("x")})};
  System base = emptySystem(SourceKind::RawSource, false);
  // Holds three goals and counts as 1: `c2` is solved and `p` is no chain, which leaves `c1`.
  const System oneOpen = systest::markSolved(
      systest::insertGoal(systest::insertGoal(systest::insertGoal(base, c1), c2), p), c2);
  const System twoOpen = systest::insertGoal(systest::insertGoal(base, c1), c2);
  const System allSolved = systest::markSolved(systest::markSolved(twoOpen, c1), c2);
  const Source src{
      p, utils::Disj<SourceCase>{{{{"a"}, oneOpen}, {{"b"}, twoOpen}, {{"c"}, allSolved}}}};
  // One number per case, in case order. A case without open chains keeps its place with a 0.
  EXPECT_EQ(unsolvedChainConstraints(src), (std::vector<std::size_t>{1, 2, 0}));
  // A source without cases gives an empty list, not a single 0.
  EXPECT_TRUE(unsolvedChainConstraints(Source{p, {}}).empty());
}

}  // namespace sources_precompute_test
}  // namespace diduro
