// Proof contexts, queries and printers of closed theories, on a closed theory whose cache is made
// by hand (raw and refined sources told apart) and on small rules closed with a running Maude.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Theory/RuleCache.hpp"
#include "tests/diduro/Driver/DriverTestUtil.hpp"
#include "tests/diduro/GoldenTestUtil.hpp"
#include "utils/Doc.hpp"

namespace diduro {
namespace closed_diduro_live_test {

using namespace drivertest;
using prooftest::step;

// Stands in wherever the formula itself does not matter: the proof-context tests vary only the
// quantifier, the attributes or the theory around it. In WholeTheory it does meet a real rule,
// since the action Secret(~n) of Hash matches its Secret(x).
const char* kLemmaText = "All x #i. Secret(x) @ #i ==> not (Ex #j. K(x) @ #j)";

// ---- proof contexts ---------------------------------------------------------------------------

struct AttributeCase {
  std::string what;
  // The quantifier and the attributes go into the lemma; the three fields after them are what its
  // proof context must then hold.
  TraceQuantifier quantifier;
  std::vector<LemmaAttribute> attributes;
  SourceKind kind;
  InductionHint induction;
  SystemTraceQuantifier searched;
};

// Raw and refined sources of the hand-made theory differ, so a context that picked the wrong list
// would be noticed. The cases show the two choices are separate: a sources lemma gets raw sources
// and induction, use_induction changes the induction hint alone, and a reuse attribute changes
// neither.
TEST(GetProofContext, SourcesInductionAndQuantifierFollowTheAttributes) {
  const ClosedDiduro thy = handClosed();
  const std::vector<AttributeCase> cases{
      {"sources",
       AllTraces,
       {SourceLemma{}},
       SourceKind::RawSource,
       InductionHint::UseInduction,
       SystemTraceQuantifier::ExistsNoTrace},
      {"use_induction",
       AllTraces,
       {InvariantLemma{}},
       SourceKind::RefinedSource,
       InductionHint::UseInduction,
       SystemTraceQuantifier::ExistsNoTrace},
      {"neither",
       AllTraces,
       {ReuseLemma{}},
       SourceKind::RefinedSource,
       InductionHint::AvoidInduction,
       SystemTraceQuantifier::ExistsNoTrace},
      {"exists-trace",
       ExistsTrace,
       {},
       SourceKind::RefinedSource,
       InductionHint::AvoidInduction,
       SystemTraceQuantifier::ExistsSomeTrace},
  };
  for (const AttributeCase& c : cases) {
    const ProofContext pc =
        getProofContext(closedLemma("l", c.quantifier, kLemmaText, c.attributes), thy);
    EXPECT_EQ(pc._pcSourceKind, c.kind) << c.what;
    // The theory's list itself, not a copy.
    EXPECT_EQ(&*pc._pcSources, c.kind == SourceKind::RawSource
                                   ? &thy._thyCache._crcRawSources.get()
                                   : &thy._thyCache._crcRefinedSources.get())
        << c.what;
    EXPECT_EQ(pc._pcUseInduction, c.induction) << c.what;
    // The quantifier is turned into what the search looks for: an all-traces lemma holds when no
    // counterexample trace exists, hence ExistsNoTrace, while an exists-trace lemma needs some
    // trace.
    EXPECT_EQ(pcTraceQuantifier.get(pc), c.searched) << c.what;
    EXPECT_EQ(pcLemmaName.get(pc), "l") << c.what;
    EXPECT_FALSE(pc._pcDiffContext) << c.what;
  }
}

TEST(GetProofContext, HeuristicTacticsAndHiddenNames) {
  // Three different rankings, so that an expected heuristic shows which place it was taken from:
  // the theory, or the first or second attribute of the lemma.
  const std::vector<GoalRanking> theoryRanking{GoalNrRanking{}};
  const std::vector<GoalRanking> first{SmartRanking{true}};
  const std::vector<GoalRanking> second{UsefulGoalNrRanking{}};
  const Tactic tactic{"t", SmartRanking{false}, {}, {}};
  struct Case {
    std::string what;
    std::vector<GoalRanking> theoryHeuristic;
    std::vector<Tactic> theoryTactics;
    std::vector<LemmaAttribute> attributes;
    // Empty and absent are different results: nullopt means that neither lemma nor theory gave a
    // heuristic, whereas Heuristic{{}} is one that was given with no rankings in it.
    std::optional<Heuristic> heuristic;
    std::optional<std::vector<Tactic>> tactics;
    // Names are expected in attribute order with repetitions kept, so hiding a, b and a again
    // gives three entries, not two.
    std::vector<std::string> hidden;
  };
  // The order of precedence is the lemma's first heuristic, then the theory's, then none. An empty
  // first heuristic still wins: with {} followed by {second}, the result is {}, neither second nor
  // the theory's ranking. Tactics come from the theory's list, so a lemma that names tactic "t" in
  // a theory without tactics still gets nullopt.
  const std::vector<Case> cases{
      {"two heuristics: the first",
       theoryRanking,
       {},
       {LemmaHeuristic{first}, LemmaHeuristic{second}},
       Heuristic{first},
       std::nullopt,
       {}},
      {"an empty first heuristic stays",
       theoryRanking,
       {},
       {LemmaHeuristic{{}}, LemmaHeuristic{second}},
       Heuristic{{}},
       std::nullopt,
       {}},
      {"the theory's heuristic", theoryRanking, {}, {}, Heuristic{theoryRanking}, std::nullopt, {}},
      {"no heuristic anywhere", {}, {}, {}, std::nullopt, std::nullopt, {}},
      {"a lemma tactic without theory tactics",
       {},
       {},
       {LemmaTactic{"t"}},
       std::nullopt,
       std::nullopt,
       {}},
      {"the theory's tactics", {}, {tactic}, {}, std::nullopt, std::vector<Tactic>{tactic}, {}},
      {"a hidden name given twice",
       {},
       {},
       {HideLemma{"a"}, ReuseLemma{}, HideLemma{"b"}, HideLemma{"a"}},
       std::nullopt,
       std::nullopt,
       {"a", "b", "a"}},
  };
  for (const Case& c : cases) {
    // Made anew for each case, because the heuristic and tactics are written into the theory
    // itself and would otherwise carry over into the next case.
    ClosedDiduro thy = handClosed();
    thy._thyHeuristic = c.theoryHeuristic;
    thy._thyTactic = c.theoryTactics;
    const ProofContext pc =
        getProofContext(closedLemma("l", AllTraces, kLemmaText, c.attributes), thy);
    EXPECT_EQ(pc._pcHeuristic, c.heuristic) << c.what;
    EXPECT_EQ(pc._pcTactic, c.tactics) << c.what;
    EXPECT_EQ(pc._pcHiddenLemmas, c.hidden) << c.what;
  }
}

// A destruction rule reduced to its two flags. Its facts stay empty, which is enough for tests
// that look only at the rule info or at the class holding the rule.
IntrRuleAC destr(bool subterm, bool constant) {
  return IntrRuleAC{
      IntrRuleACInfo{DestrRule{utils::ByteString{"d"}, 1, subterm, constant}}, {}, {}, {}, {}};
}
RuleAC asRule(const IntrRuleAC& r) {
  // Only the info is carried over; whatever facts r has are dropped. The callers here pass rules
  // without facts, so a new caller whose rule has premises or conclusions would have to copy them.
  return RuleAC{RuleACInfo{IntrInfo<IntrRuleACInfo>{r._rInfo}}, {}, {}, {}, {}};
}

// The two flags combine the destruction rules in opposite ways: _pcTrueSubterm needs every rule to
// be a subterm rule and so is true for an empty class, while _pcConstantRHS needs just one
// constant rule and so is false for an empty class.
TEST(GetProofContext, DestructionRuleTestsAndTheOptions) {
  struct Case {
    std::string what;
    std::vector<IntrRuleAC> destruct;
    bool trueSubterm;
    bool constantRHS;
  };
  const std::vector<Case> cases{
      {"no destructor rules", {}, true, false},
      {"all subterm rules", {destr(true, false), destr(true, false)}, true, false},
      {"one not a subterm rule", {destr(true, false), destr(false, false)}, false, false},
      {"one constant rule", {destr(true, false), destr(true, true)}, true, true},
  };
  for (const Case& c : cases) {
    ClassifiedRules rules;
    for (const IntrRuleAC& r : c.destruct) rules._crDestruct.push_back(asRule(r));
    ClosedDiduro thy = handClosed({}, handCache(rules));
    // Set on the theory, not on the lemma: the context has to pick up both the verbose option and
    // the _thyIsPlico flag from there.
    thy._thyOptions._verboseOption = true;
    thy._thyIsPlico = true;
    const ProofContext pc = getProofContext(closedLemma("l", AllTraces, kLemmaText), thy);
    EXPECT_EQ(pc._pcTrueSubterm, c.trueSubterm) << c.what;
    EXPECT_EQ(pc._pcConstantRHS, c.constantRHS) << c.what;
    EXPECT_EQ(pc._pcRules, rules) << c.what;
    // Equal contents would also hold for a copy, so the address is compared too: the context must
    // refer to the rules in the theory's own cache.
    EXPECT_EQ(&*pc._pcRules, &thy._thyCache._crcRules.get()) << c.what;
    EXPECT_TRUE(pc._pcVerbose) << c.what;
    EXPECT_TRUE(pc._pcIsPlico) << c.what;
  }
}

// ---- queries ----------------------------------------------------------------------------------

ClosedProtoRule closedRule(const RuleText& t) {
  // The empty list means no variants are given by hand, so Maude computes them.
  const auto rs =
      closeProtoRule(maude()._sigMaudeInfo, {}, OpenProtoRule{solvertest::readRule(sig(), t), {}});
  // Closing can leave no rule at all, for instance when a fresh value also occurs in another
  // premise, and front() would then be undefined. Stopping here also keeps a fixture from silently
  // standing for only one of several rules.
  if (rs.size() != 1) utils::fatal("fixture rule does not close to one rule: " + t.name);
  return rs.front();
}

TEST(ClosedQueries, RulesAscendingWithoutRepetitionsAndIntruderRulesInClassOrder) {
  // B is made first, and the theory below lists B, A, B, so neither item order nor plain copying
  // could give the expected A, B.
  const ClosedProtoRule b = closedRule({"B", {"Fr(~n)"}, {}, {"Out(~n)"}});
  const ClosedProtoRule a = closedRule({"A", {"Fr(~n)"}, {}, {"Out(h(~n))"}});
  ClassifiedRules rules;
  rules._crProtocol.push_back(asRule(IntrRuleAC{IntrRuleACInfo{ISendRule{}}, {}, {}, {}, {}}));
  // Destruction is filled before construction, the reverse of the order expected from
  // getIntrVariants.
  rules._crDestruct.push_back(asRule(destr(true, false)));
  rules._crConstruct.push_back(
      asRule(IntrRuleAC{IntrRuleACInfo{ConstrRule{utils::ByteString{"h"}}}, {}, {}, {}, {}}));
  const ClosedDiduro thy = handClosed(
      {RuleItem<ClosedProtoRule>{b}, RuleItem<ClosedProtoRule>{a}, RuleItem<ClosedProtoRule>{b}},
      handCache(rules));
  EXPECT_EQ(getProtoRuleEs(thy), (std::vector<ProtoRuleE>{a._cprRuleE, b._cprRuleE}));
  EXPECT_TRUE(getProtoRuleEs(handClosed()).empty());
  // Protocol class, then construction, then destruction.
  const std::vector<IntrRuleAC> intruder = getIntrVariants(thy);
  // An assertion that ends the test, because the lines below index three elements.
  ASSERT_EQ(intruder.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<ISendRule>(intruder[0]._rInfo));
  EXPECT_TRUE(std::holds_alternative<ConstrRule>(intruder[1]._rInfo));
  EXPECT_TRUE(std::holds_alternative<DestrRule>(intruder[2]._rInfo));
  EXPECT_EQ(getSource(SourceKind::RawSource, thy), std::vector<Source>{markerSource(1)});
  EXPECT_EQ(getSource(SourceKind::RefinedSource, thy),
            (std::vector<Source>{markerSource(2), markerSource(3)}));
}

TEST(ClosedQueries, MacrosReachTheRuleAsWrittenOnly) {
  const term::LNTerm x = term::varTerm(term::LVar("x", term::LSortMsg, 0));
  // The macro m(x) = h(x). Its body is obtained by parsing a fact around it and taking the fact's
  // first term. The parameter is spelled out by sort and index, and has to be the same variable
  // the parser makes of x, or the argument would not be put in its place.
  const term::LNMacro m{"m",
                        {term::LVar("x", term::LSortMsg, 0)},
                        solvertest::parseFact(sig(), "M(h(x))").factTerms.front()};
  // The reader has to know m as a function of one argument before it can read m(~n) in the rule
  // below.
  const term::MaudeSig withM = term::mappend(
      sig(), term::funSymMaudeSig(term::NoEq{"m", 1, term::Public, term::Constructor}));
  const ProtoRuleE written = solvertest::readRule(withM, {"R", {"Fr(~n)"}, {}, {"Out(m(~n))"}});
  const ProtoRuleE expanded = solvertest::readRule(sig(), {"R", {"Fr(~n)"}, {}, {"Out(h(~n))"}});
  const ProtoRuleAC given = closedRule({"R", {"Fr(~n)"}, {}, {"Out(~n)"}})._cprRuleAC;
  // Out(m(~n)) becomes Out(h(~n)) in the rule as written, while the variant handed over with it
  // comes back unchanged.
  const OpenProtoRule out = applyMacroInProtoRule({m}, OpenProtoRule{written, {given}});
  EXPECT_EQ(out._oprRuleE, expanded);
  EXPECT_EQ(out._oprRuleAC, std::vector<ProtoRuleAC>{given});
  (void)x;
}

// ---- summaries and reports --------------------------------------------------------------------

IncrementalProof done() {
  // A closed proof of a single step, a contradiction at the root. The step counts expected below
  // add 1 for each use of it.
  return step<StepSystem>(prooftest::contradiction(), solvertest::initialSystem());
}

TEST(ClosedPrinting, SummaryLines) {
  using P = StepSystem;
  const System s = solvertest::initialSystem();
  // The four steps are the root, its case a, its case b and the unnamed case under b.
  const IncrementalProof fourSteps =
      step<P>(Simplify{}, s, {{"a", done()}, {"b", step<P>(Simplify{}, s, {{"", done()}})}});
  // The sorry leaf counts as a step, giving root, a and b: 3. It also makes the proof partial.
  const IncrementalProof withSorry =
      step<P>(Simplify{}, s, {{"a", done()}, {"b", step<P>(Sorry{}, s)}});
  // The restriction and the text item sit between the lemmas to show that they add no line and
  // that the lemmas keep their item order.
  const ClosedDiduro thy = handClosed({
      LemmaItem<IncrementalProof>{closedLemma("secrecy", AllTraces, kLemmaText, {}, done())},
      RestrictionItem{Restriction{"r", formula("All #i. A() @ #i ==> F"), std::nullopt}},
      LemmaItem<IncrementalProof>{
          closedLemma("exists", ExistsTrace, "Ex #i. A() @ #i", {}, fourSteps)},
      TextItem{{"", "text"}},
      LemmaItem<IncrementalProof>{closedLemma("open", AllTraces, kLemmaText, {}, withSorry)},
  });
  EXPECT_EQ(utils::render(prettyClosedSummary(thy)),
            "secrecy (all-traces): verified (proof of 1 step)\n"
            "exists (exists-trace): falsified - no trace found (proof of 4 steps)\n"
            "open (all-traces): analysis incomplete (partial proof of 3 steps)");
  EXPECT_EQ(utils::render(prettyClosedSummary(handClosed())), "");

  // Searches a front end stopped say why in place of the count, or of the verdict.
  const VerdictNotes notes{{"exists", "NOTE"}};
  // The stops act differently. NotStarted replaces even the verdict of secrecy, whose proof is
  // complete; for the other two the verdict stays and the reason takes the place of the step
  // count. A note goes between verdict and reason.
  EXPECT_EQ(utils::render(prettyClosedSummary(thy, notes, {},
                                              {{"secrecy", SearchStop::NotStarted},
                                               {"exists", SearchStop::MemoryLimit},
                                               {"open", SearchStop::Interrupted}})),
            "secrecy (all-traces): not done (interrupted)\n"
            "exists (exists-trace): falsified - no trace found, NOTE (memory limit)\n"
            "open (all-traces): analysis incomplete (interrupted)");
}

// A trace's count is the steps from the root down to the first trace in case order, not the
// proof's size: a search that keeps the whole tree (or a replayed proof) holds far more.
TEST(ClosedPrinting, VerdictCountOfATraceIsItsPath) {
  using P = StepSystem;
  const System s = solvertest::initialSystem();
  const IncrementalProof trace = step<P>(prooftest::solved(), s);
  // The third case has seven steps in all, but its trace is reached through root, b and the
  // unnamed case, so the count is 3. In the fourth, the trace directly under b would give 2, yet
  // case a comes first and its path of 3 is the one reported. Without a trace the count is the
  // size of the proof, as the last two cases show.
  const struct {
    const char* what;
    IncrementalProof proof;
    std::string count;
  } cases[] = {
      {"the trace alone", trace, "trace of 1 step"},
      {"a chain down to it", step<P>(Simplify{}, s, {{"", step<P>(Simplify{}, s, {{"a", trace}})}}),
       "trace of 3 steps"},
      {"closed cases before and after it",
       step<P>(Simplify{}, s,
               {{"a", step<P>(Simplify{}, s, {{"x", done()}, {"y", done()}})},
                {"b", step<P>(Simplify{}, s, {{"", trace}})},
                {"c", done()}}),
       "trace of 3 steps"},
      {"a second, shorter trace later in case order",
       step<P>(Simplify{}, s, {{"a", step<P>(Simplify{}, s, {{"", trace}})}, {"b", trace}}),
       "trace of 3 steps"},
      {"a closed proof", step<P>(Simplify{}, s, {{"a", done()}, {"b", done()}}),
       "proof of 3 steps"},
      {"a sorry leaf", step<P>(Simplify{}, s, {{"a", done()}, {"b", step<P>(Sorry{}, s)}}),
       "partial proof of 3 steps"},
  };
  for (const auto& c : cases) EXPECT_EQ(verdictCount(c.proof), c.count) << c.what;
}

// A case system holding n unsolved chain goals.
System withOpenChains(int n) {
  System s = solvertest::initialSystem();
  for (int i = 0; i < n; ++i) {
    const NodeId v = term::LVar("c", term::LSortNode, i);
    // The index i makes each node, and so each goal, distinct. With equal keys insert_or_assign
    // would overwrite, and the system would hold one chain goal instead of n.
    s._sGoals.insert_or_assign(Goal{ChainG{{v, ConcIdx{0}}, {v, PremIdx{0}}}},
                               GoalStatus{false, utils::Integer(i), false});
  }
  return s;
}

TEST(ClosedPrinting, PrecomputationReport) {
  // One source with two cases, holding 1 and 2 open chains. The report counts it as "1 cases",
  // since it counts sources, but adds up the chains over both cases to 3 partial deconstructions.
  const Source one{SplitG{SplitId{utils::Integer(1)}},
                   {{{{"a"}, withOpenChains(1)}, {{"b"}, withOpenChains(2)}}}};
  ClassifiedRules rules;
  rules._crProtocol.push_back(asRule(IntrRuleAC{IntrRuleACInfo{ISendRule{}}, {}, {}, {}, {}}));
  // Raw and refined sources are given separately: the open chains are only in the raw ones, so the
  // refined line must report complete deconstructions from the same cache.
  const ClosedRuleCache cache(rules, {one}, {markerSource(2)}, {});
  const ClosedDiduro plain = handClosed({}, cache);
  EXPECT_EQ(utils::render(prettyPrecomputation(plain)),
            "Multiset rewriting rules: 1\n"
            "Raw sources: 1 cases, 3 partial deconstructions left\n"
            "Refined sources: 1 cases, deconstructions complete");
  // A restriction changes the wording of the first line only; the number remains that of the
  // rules, 1.
  const ClosedDiduro restricted = handClosed(
      {RestrictionItem{Restriction{"r", formula("All #i. A() @ #i ==> F"), std::nullopt}}}, cache);
  // 45 characters are exactly the first line with its line break, so the match also shows that
  // nothing follows the count.
  EXPECT_EQ(utils::render(prettyPrecomputation(restricted)).substr(0, 45),
            "Multiset rewriting rules and restrictions: 1\n");
}

TEST(ClosedPrinting, InjectiveFactComment) {
  // Without instances the document is empty, so a printer can leave the comment out altogether.
  EXPECT_TRUE(ppInjectiveFactInsts(handCache()).isEmpty());
  const FactTag st{ProtoFact{Linear, "St", 2}};
  // Two instances of the same fact that differ only in behaviour. Each prints as name and arity,
  // without the behaviour, so St/2 is expected twice.
  const InjectiveFactInstances insts{{st, {{MonotonicBehaviour::Unspecified}}},
                                     {st, {{MonotonicBehaviour::Constant}}}};
  EXPECT_EQ(utils::render(ppInjectiveFactInsts(handCache({}, insts))),
            "/* looping facts with injective instances: St/2, St/2 */");
}

// The four layouts of a closed rule: a trivial AC variant, an AC rule of another name, one that
// differs in its terms only, and one that differs in its facts.
TEST(ClosedPrinting, ClosedProtoRuleLayouts) {
  const ClosedProtoRule trivial = closedRule({"Hash", {"Fr(~n)"}, {"Secret(~n)"}, {"Out(h(~n))"}});
  // Decrypting the unknown x with k has more than one outcome, so the AC rule carries variants and
  // is not trivial, although its facts still match those of the written rule.
  const ClosedProtoRule terms = closedRule({"Dec", {"!Key(k)", "In(x)"}, {}, {"Out(sdec(x, k))"}});
  ClosedProtoRule renamed = terms;
  renamed._cprRuleAC._rInfo._pracName = StandRule{"Dec_variant"};
  // Premises count from 0, so this marks In(x), the second premise of Dec.
  renamed._cprRuleAC._rInfo._pracLoopBreakers = {PremIdx{1}};
  // Starts from the trivial rule and gives an extra action to the AC side only, so the two sides
  // no longer agree in their facts.
  ClosedProtoRule facts = trivial;
  facts._cprRuleAC._rActs.push_back(solvertest::parseFact(sig(), "Extra()"));
  // These checks pin each fixture to the layout it is meant for. Should closing change, the test
  // stops here instead of at a golden text that is harder to read.
  ASSERT_TRUE(isTrivialProtoVariantAC(trivial._cprRuleAC, trivial._cprRuleE));
  ASSERT_FALSE(isTrivialProtoVariantAC(terms._cprRuleAC, terms._cprRuleE));
  ASSERT_TRUE(equalUpToTerms(terms._cprRuleAC, terms._cprRuleE));
  std::string text;
  for (const ClosedProtoRule* r :
       std::vector<const ClosedProtoRule*>{&trivial, &renamed, &terms, &facts})
    text += utils::render(prettyClosedProtoRule(*r)) + "\n\n";
  goldentest::expectGolden("driver/closed-proto-rules.golden", text);
}

// A whole closed theory: its rules as closed rules, its proof replayed, no injective-fact comment.
TEST(ClosedPrinting, WholeTheory) {
  const OpenDiduro open =
      withLemma("secrecy", AllTraces, kLemmaText,
                withRules({{"Hash", {"Fr(~n)"}, {"Secret(~n)"}, {"Out(h(~n))"}}}, emptyOpen()));
  const ClosedDiduro closed = closeDiduroWithMaude(maude(), open, false, false);
  // Needed for the check on "looping facts" below: that text may be absent only because there are
  // no such instances.
  ASSERT_TRUE(getInjectiveFactInsts(closed).empty());
  const std::string text = utils::render(prettyClosedDiduro(closed));
  EXPECT_EQ(text.find("looping facts"), std::string::npos);
  // The theory printer must contain the rule exactly as the rule printer alone renders it, so a
  // change of layout has to reach both.
  EXPECT_NE(text.find(utils::render(prettyClosedProtoRule(diduroRules(closed).front()))),
            std::string::npos);
  goldentest::expectGolden("driver/closed-theory.golden", text);
}

// A rule given with its variants is printed as given, from the reopened and merged items.
TEST(ClosedPrinting, HandGivenVariantsPrintAsGiven) {
  const ProtoRuleE e = solvertest::readRule(sig(), {"R", {"Fr(~n)"}, {}, {"Out(~n)"}});
  // Both variants start from one computed AC rule and are then given different names, R1 and R2,
  // so that they are two distinct variants of R.
  ProtoRuleAC v1 = closedRule({"R", {"Fr(~n)"}, {}, {"Out(~n)"}})._cprRuleAC;
  ProtoRuleAC v2 = v1;
  v1._rInfo._pracName = StandRule{"R1"};
  v2._rInfo._pracName = StandRule{"R2"};
  const OpenProtoRule given{e, {v1, v2}};
  const ClosedDiduro closed =
      closeDiduroWithMaude(maude(), *addOpenProtoRule(given, emptyOpen()), false, false);
  // Each given variant closes to a rule of its own, so the theory holds two closed rules for the
  // one that was written.
  ASSERT_EQ(diduroRules(closed).size(), 2u);
  const std::string text = utils::render(prettyClosedDiduro(closed));
  // Although there are two closed rules, the output must contain the single text of the open rule
  // with both variants, which shows that they were merged again before printing.
  EXPECT_NE(text.find(utils::render(prettyOpenProtoRuleAsClosedRule(given))), std::string::npos)
      << text;
}

}  // namespace closed_diduro_live_test
}  // namespace diduro
