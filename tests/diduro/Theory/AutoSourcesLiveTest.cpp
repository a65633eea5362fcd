// The automatic sources lemma against a running Maude: action names and conjuncts, the inputs of
// open chains in small hand-built systems (term and fact inputs, the candidates that must give
// nothing), the annotated items and the lemma, and the diff form with its side lemmas.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Theory/AutoSources.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "Diduro/Theory/RuleCache.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/Model/FormulaTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"
#include "utils/Doc.hpp"
#include "utils/Fatal.hpp"

namespace diduro {
namespace auto_sources_live_test {

using namespace diduro::systest;  // NOLINT(google-build-using-namespace)
using solvertest::RuleText;
using term::LNTerm;
using testing::var;

// Checks, on four small rules, how open chains turn into partial inputs and how those become rule
// actions and a sources lemma. Rule texts are closed through one shared Maude handle, and the
// closed rules then serve three roles: candidate producers, node instances in hand-built systems,
// and items of a theory. Systems are tested directly through inputsOf, or wrapped as the cases of
// a source by rawCache and passed to the lemma functions. Because instances keep the variables of
// their closed rule, expected inputs can be compared by plain equality. The signature must exist
// before the handle is started, which the function-local statics ensure.
const term::MaudeSig& sig() {
  static const term::MaudeSig s = term::maudeSig(solvertest::plainSig());
  return s;
}
const term::MaudeHandle& maude() {
  static const term::MaudeHandle h = term::startMaude("maude", sig());
  return h;
}

// Closing may return several rules or none, but the tests here index premises and conclusions of
// one known rule, so any other count stops at once with the rule's name.
ClosedProtoRule closed(const RuleText& t) {
  auto rs = closeProtoRule(maude(), {}, OpenProtoRule{solvertest::readRule(sig(), t), {}});
  if (rs.size() != 1) utils::fatal("fixture rule does not close into one rule: " + t.name);
  return rs.front();
}

// A: [Fr(~k), Fr(~m)] --> [Out(senc(~m, ~k)), !K(~k)]     produces the encryption
// B: [!K(k), In(senc(x, k))] --> [Out(x)]                 takes it apart, sends x on
// S: [In(z)] --> [St(<z, z>, z)]                          produces a state fact
// C: [St(<x, y>, w)] --> [Out(y)]                         takes the state's pair apart
const RuleText kA{"A", {"Fr(~k)", "Fr(~m)"}, {}, {"Out(senc(~m, ~k))", "!K(~k)"}};
// Premise 1, not premise 0, holds the encrypted message, which is why the action names for B begin
// with 1.
const RuleText kB{"B", {"!K(k)", "In(senc(x, k))"}, {}, {"Out(x)"}};
// The fact has the same name and arity as C's premise, and <z, z> unifies with <x, y>, so S counts
// as a producer for C.
const RuleText kS{"S", {"In(z)"}, {}, {"St(<z, z>, z)"}};
// The chain message y sits at path 1 inside the first term of St, which gives the position
// {premise 0, term 0, path 1} expected below.
const RuleText kC{"C", {"St(<x, y>, w)"}, {}, {"Out(y)"}};

// The cache key is the rule name alone: a second text with a known name would get the first text's
// closed rule. Variants that reuse a name must therefore call closed directly, as the test of a
// rule that is its own producer does. References stay valid because a std::map does not move its
// elements on insertion.
const ClosedProtoRule& rule(const RuleText& t) {
  static std::map<std::string, ClosedProtoRule> done;
  auto it = done.find(t.name);
  if (it == done.end()) it = done.emplace(t.name, closed(t)).first;
  return it->second;
}

// The instance of a closed rule as it stands in a system, with the rule's own terms.
RuleACInst instance(const ClosedProtoRule& r) {
  // The info part gets only the rule's name, with its two lists left empty, while premises,
  // conclusions, actions and new variables are copied unchanged. No renaming takes place, so two
  // instances of one rule share their variables.
  const ProtoRuleAC& a = r._cprRuleAC;
  return RuleACInst{RuleACInstInfo{ProtoInfo<ProtoRuleACInstInfo>{{a._rInfo._pracName, {}, {}}}},
                    a._rPrems, a._rConcs, a._rActs, a._rNewVars};
}

using Chain = std::pair<NodeConc, NodePrem>;
// Nodes i and i2 differ only in their index. Node k is merely the target of the chains: no system
// here gives it a rule, so the inputs have to be found from the start of the chain alone.
const NodeId kI = node("i", 1), kI2 = node("i", 2), kK = node("k", 3);

// A fresh setting has no nodes. Its chain already refers to node i, so a test must add that node
// before asking for inputs, unless it wants the failure.
struct Setting {
  System sys = emptySystem(SourceKind::RawSource, false);
  // The chain from the first conclusion of node i.
  Chain chain{conc(kI, 0), prem(kK, 0)};
};

// Producer terms and facts are computed from the same rule list that is passed in, so a rule left
// out of the list can never appear among the outputs of an input.
std::vector<PartialInput> inputsOf(const std::vector<ClosedProtoRule>& rules, const Setting& s,
                                   const std::vector<HandledInput>& handled = {}) {
  return partialInputs(maude(), rules, outputSubterms(rules), outputFacts(rules), handled, s.sys,
                       s.chain);
}

std::string pr(const LNFormula& f) {
  return utils::render(prettyLNFormula(f));
}

// Points at x in B's second premise In(senc(x, k)): premise 1, term 0, then argument 0 of senc.
// The generated names spell this as 1_0_0.
const InputPosition kB10{PremIdx{1}, 0, {0}};

TEST(AutoSourceNames, ActionNames) {
  // The three cases are a nested path, an empty path and a fact position. Position p yields
  // 0_0_1_0: premise 0, term 0, then the path 1, 0. With an empty path only 0_0 remains.
  const InputPosition p{PremIdx{0}, 0, {1, 0}}, root{PremIdx{0}, 0, {}}, fact{PremIdx{2}, 1, {}};
  EXPECT_EQ(autoInTermName(p, "R"), "AUTO_IN_TERM_0_0_1_0__R");
  EXPECT_EQ(autoOutTermName(p, "R"), "AUTO_OUT_TERM_0_0_1_0__R");
  EXPECT_EQ(autoInTermName(root, "R"), "AUTO_IN_TERM_0_0__R");
  // Fact names carry the premise index alone: the term index 1 in this position does not show up.
  // They also put one underscore before the rule name, where term names put two.
  EXPECT_EQ(autoInFactName(fact, "R"), "AUTO_IN_FACT_2_R");
  EXPECT_EQ(autoOutFactName(fact, "R"), "AUTO_OUT_FACT_2_R");
  // The arity is taken from the number of terms, here 2, and the fact is linear.
  EXPECT_EQ(autoActionFact("N", {var("x"), var("y")}),
            protoFact(Linear, "N", std::vector<LNTerm>{var("x"), var("y")}));
}

TEST(AutoSourceConjuncts, TermAndFactInputs) {
  const LNTerm m = var("m"), x = var("x");
  const ClosedProtoRule& b = rule(kB);
  // The position is made up: B's first premise !K(k) has no path 1, 0. That does no harm because
  // building the conjunct uses the position only for the action names.
  PartialInput termIn{b, TermInput{m, x, {}}, InputPosition{PremIdx{0}, 0, {1, 0}}};
  const std::string in = "AUTO_IN_TERM_0_0_1_0__B", out = "AUTO_OUT_TERM_0_0_1_0__B";
  // KU facts print with the persistence mark.
  const std::string ku = "(∃ #j. (!KU(x) @ #j) ∧ (#j < #i))";
  // With no producer the right-hand side is just the KU case: the adversary knew the message x
  // before the rule received the term m.
  EXPECT_EQ(pr(partialInputConjunct(termIn)), "∀ x m #i.\n (" + in + "(m, x) @ #i) ⇒\n " + ku);
  // One producer adds a second case, an earlier OUT action on the same m. The producer's own term
  // s does not appear in the formula, as it only matters when the producing rule gets its action.
  std::get<TermInput>(termIn.input).outputs.emplace_back(rule(kA), var("s"));
  EXPECT_EQ(pr(partialInputConjunct(termIn)), "∀ x m #i.\n (" + in + "(m, x) @ #i) ⇒\n (" + ku +
                                                  " ∨\n  (∃ #j. (" + out +
                                                  "(m) @ #j) ∧ (#j < #i)))");

  // The indices: under All #i, #i is 0, m 1 and x 2; under Ex #j one more each.
  using namespace diduro::testing;  // NOLINT(google-build-using-namespace)
  // The first argument is the bound index of the time point, and the arity follows the number of
  // terms, so the built fact always agrees with itself.
  const auto act = [](int t, const char* name, std::vector<BLTerm> ts) {
    return F::ato(LNAtom{Action<BLTerm>{
        bv(t),
        Fact<BLTerm>{ProtoFact{Linear, name, static_cast<std::int64_t>(ts.size())}, {}, ts}}});
  };
  // Wraps an action in Ex #j and adds #j < #i. Inside, #j is index 0 and #i has moved from 0 to 1,
  // hence Less of 0 and 1. Terms passed in must already count this extra quantifier.
  const auto before = [&](F a) {
    return F::qua(
        Quantifier::Ex, Hint("j", term::LSortNode),
        F::conn(Connective::And, std::move(a), F::ato(LNAtom{Less<BLTerm>{bv(0), bv(1)}})));
  };
  // x is index 2 under All #i and one more under Ex #j, so KU takes 3. By the same shift the m of
  // the OUT action below is 2, not 1.
  const F k = before(F::ato(LNAtom{Action<BLTerm>{bv(0), Fact<BLTerm>{KUFact{}, {}, {bv(3)}}}}));
  const F want = F::qua(
      Quantifier::All, Hint("x", term::LSortMsg),
      F::qua(Quantifier::All, Hint("m", term::LSortMsg),
             F::qua(Quantifier::All, Hint("i", term::LSortNode),
                    F::conn(Connective::Imp, act(0, in.c_str(), {bv(1), bv(2)}),
                            F::conn(Connective::Or, k, before(act(0, out.c_str(), {bv(2)})))))));
  // Compares the formula tree itself, since the printed text shows names and would not reveal how
  // the bound indices are numbered.
  EXPECT_EQ(partialInputConjunct(termIn), want);

  // A two-argument fact: m1 is 2 and m2 is 1 under All #i.
  const ClosedProtoRule& c = rule(kC);
  // Taken from the closed rule so that the tag and both arguments of St are the real ones; the
  // conjunct gets one quantified variable for each argument.
  const LNFact st = c._cprRuleAC._rPrems[0];
  PartialInput fact{c, FactInput{st, {}}, InputPosition{PremIdx{0}, 0, {1}}};
  // A fact input has no KU case, so without producers nothing is left on the right and the
  // conjunct says that the IN action cannot happen.
  EXPECT_EQ(pr(partialInputConjunct(fact)), "∀ m1 m2 #i. (AUTO_IN_FACT_0_C(m1, m2) @ #i) ⇒ (⊥)");
  // With S as producer, falsum gives way to an earlier OUT action on the same two arguments. S's
  // concrete terms <z, z> and z stay out of the formula.
  std::get<FactInput>(fact.input).outputs.emplace_back(rule(kS), rule(kS)._cprRuleAC._rConcs[0]);
  EXPECT_EQ(pr(partialInputConjunct(fact)),
            "∀ m1 m2 #i.\n (AUTO_IN_FACT_0_C(m1, m2) @ #i) ⇒\n (∃ #j. (AUTO_OUT_FACT_0_C(m1, m2) @ "
            "#j) ∧ (#j < #i))");
  // Under Ex #j the indices of m1 and m2 rise from 2 and 1 to 3 and 2, so both actions speak of
  // the same arguments.
  const F wantFact =
      F::qua(Quantifier::All, Hint("m1", term::LSortMsg),
             F::qua(Quantifier::All, Hint("m2", term::LSortMsg),
                    F::qua(Quantifier::All, Hint("i", term::LSortNode),
                           F::conn(Connective::Imp, act(0, "AUTO_IN_FACT_0_C", {bv(2), bv(1)}),
                                   before(act(0, "AUTO_OUT_FACT_0_C", {bv(3), bv(2)}))))));
  EXPECT_EQ(partialInputConjunct(fact), wantFact);
}

// B stands at node i and its chain starts at Out(x). The message x is found inside the received
// senc(x, k), and A's senc(~m, ~k) unifies with that term, so exactly one input with one producer
// is expected.
TEST(PartialInputs, TermInputWithItsProducers) {
  const std::vector<ClosedProtoRule> rules{rule(kA), rule(kB)};
  Setting s;
  s.sys = addNode(s.sys, kI, instance(rule(kB)));
  const std::vector<PartialInput> got = inputsOf(rules, s);
  ASSERT_EQ(got.size(), 1u);
  // Both terms are read from the closed rules rather than written out, because the comparison
  // needs the very variables that closing gave them.
  const LNTerm received = rule(kB)._cprRuleAC._rPrems[1].factTerms[0];
  const LNTerm sent = rule(kA)._cprRuleAC._rConcs[0].factTerms[0];
  EXPECT_EQ(
      got[0],
      (PartialInput{rule(kB), TermInput{received, received.args()[0], {{rule(kA), sent}}}, kB10}));

  // A rule is never its own producer, even when what it sends unifies.
  const RuleText bSends{"B", {"!K(k)", "In(senc(x, k))"}, {}, {"Out(x)", "Out(senc(x, k))"}};
  // Closed directly because its name is B again, and rule would return the cached kB without the
  // second Out.
  const ClosedProtoRule b2 = closed(bSends);
  s.sys = addNode(emptySystem(SourceKind::RawSource, false), kI, instance(b2));
  // The second conclusion senc(x, k) equals the received term, so the rule would match itself if
  // it were not left out. Only A's term may remain.
  const std::vector<PartialInput> own = inputsOf({rule(kA), b2}, s);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(std::get<TermInput>(own[0].input).outputs,
            (std::vector<OutputSubterm>{{rule(kA), sent}}));
}

// Each row is a system, the inputs already handled and the number expected. Together they fix when
// a candidate is dropped: its goal is solved, it was handled before, or a term candidate takes
// precedence over a fact candidate.
TEST(PartialInputs, CandidatesThatGiveNothing) {
  const std::vector<ClosedProtoRule> rules{rule(kA), rule(kB), rule(kS), rule(kC)};
  struct Row {
    const char* what;
    Setting s;
    std::vector<HandledInput> handled;
    std::size_t inputs;
  };
  const auto with = [](std::initializer_list<std::pair<NodeId, RuleACInst>> nodes) {
    Setting s;
    for (const auto& [n, r] : nodes) s.sys = addNode(s.sys, n, r);
    return s;
  };
  // H: [In(h(x))] --> [Out(h(x))]: the received term is its own deepest protected subterm.
  const ClosedProtoRule h = closed({"H", {"In(h(x))"}, {}, {"Out(h(x))"}});
  Setting cOpen = with({{kI, instance(rule(kC))}});
  const Goal stGoal = PremiseG{prem(kI, 0), rule(kC)._cprRuleAC._rPrems[0]};
  // A fact input needs the premise goal to be open, so the goal has to be inserted besides the
  // node.
  cOpen.sys = insertGoal(cOpen.sys, stGoal);
  Setting cSolved = cOpen;
  // Differs from cOpen only in the solved mark, so the drop from 1 to 0 inputs comes from that
  // alone.
  cSolved.sys = markSolved(cSolved.sys, stGoal);
  // B at i and C at i2 with an open goal: the chain's message occurs in both.
  Setting both = with({{kI, instance(rule(kB))}, {kI2, instance(rule(kC))}});
  both.sys = insertGoal(both.sys, PremiseG{prem(kI2, 0), rule(kC)._cprRuleAC._rPrems[0]});
  // C's pair holds B's message.
  RuleACInst cWithX = instance(rule(kC));
  const LNTerm x = rule(kB)._cprRuleAC._rConcs[0].factTerms[0];
  // Replacing C's pair by <x, x>, with B's x, makes the chain's message occur in the fact premise
  // of i2 as well as in the In premise of i.
  cWithX._rPrems[0].factTerms[0] = term::fAppPair(x, x);
  both.sys._sNodes.insert_or_assign(kI2, cWithX);

  const std::vector<Row> rows{
      {"an open fact premise gives a fact input", cOpen, {}, 1},
      {"the same premise with its goal solved", cSolved, {}, 0},
      {"a handled term input", with({{kI, instance(rule(kB))}}), {{ruleName(rule(kB)), kB10}}, 0},
      {"two equal candidates", with({{kI, instance(rule(kB))}, {kI2, instance(rule(kB))}}), {}, 2},
      {"a term candidate, handled, still drops the fact candidate",
       both,
       {{ruleName(rule(kB)), kB10}},
       0},
      {"a term candidate beside a fact candidate", both, {}, 1},
  };
  // The row with two B nodes shows that equal candidates are not merged within one call. Merging
  // happens across calls, through the handled list, which identifies an input by rule name and
  // position.
  for (const Row& r : rows) {
    const std::vector<PartialInput> got = inputsOf(rules, r.s, r.handled);
    EXPECT_EQ(got.size(), r.inputs) << r.what;
    if (r.inputs == 2) {
      EXPECT_EQ(got[0], got[1]) << r.what;
    }
  }
  const std::vector<PartialInput> fact = inputsOf(rules, cOpen);
  ASSERT_EQ(fact.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<FactInput>(fact[0].input));
  // The single producer is S's conclusion. The position below is path 1 of the first term, since y
  // is the second half of the pair.
  EXPECT_EQ(std::get<FactInput>(fact[0].input).outputs.size(), 1u);
  EXPECT_EQ(fact[0].position, (InputPosition{PremIdx{0}, 0, {1}}));
  EXPECT_EQ(inputsOf({rule(kA), h}, with({{kI, instance(h)}})).size(), 0u);
}

// Separates the two ways of treating odd input: facts with a wrong number of terms are passed over
// while searching, whereas a chain whose start cannot be read stops with a fatal error.
TEST(PartialInputs, MalformedFactsAndBrokenChains) {
  // An Out conclusion and an In premise with two terms are skipped, not fatal.
  ClosedProtoRule odd = rule(kA);
  odd._cprRuleAC._rConcs[0] = LNFact{OutFact{}, {}, {var("a"), var("b")}};
  // A's other conclusion is the fact !K(~k), not an Out, so nothing is left once the two-term Out
  // is skipped.
  EXPECT_EQ(outputSubterms({odd}).size(), 0u);
  Setting s;
  RuleACInst b = instance(rule(kB));
  b._rPrems.push_back(LNFact{InFact{}, {}, {var("a"), var("b")}});
  s.sys = addNode(s.sys, kI, b);
  // The malformed premise is appended as premise 2 and leaves the earlier indices alone, so the
  // usual input at premise 1 is still found.
  EXPECT_EQ(inputsOf({rule(kA), rule(kB), odd}, s).size(), 1u);

  // Returns the message of the fatal error, or a text that matches none of the expected prefixes,
  // so a call that does not fail makes the check fail.
  const auto fatalText = [](auto&& f) -> std::string {
    try {
      f();
    } catch (const utils::FatalError& e) {
      return e.what();
    }
    return "no error";
  };
  // The system has no nodes, so looking up the rule at the chain's start is what fails.
  Setting none;
  EXPECT_TRUE(fatalText([&] { inputsOf({rule(kB)}, none); }).starts_with("nodeRule: node '"));
  Setting empty;
  RuleACInst noTerms = instance(rule(kB));
  // The node exists here, but its first conclusion has no term, so there is no message to follow.
  noTerms._rConcs[0] = protoFact(Linear, "Z", std::vector<LNTerm>{});
  empty.sys = addNode(empty.sys, kI, noTerms);
  EXPECT_TRUE(fatalText([&] { inputsOf({rule(kB)}, empty); }).starts_with("partialInputs: "));
  // A protocol fact whose terms disagree with its arity fails when its conjunct is built.
  const PartialInput bad{rule(kC),
                         FactInput{LNFact{ProtoFact{Linear, "St", 3}, {}, {var("a")}}, {}},
                         InputPosition{PremIdx{0}, 0, {}}};
  EXPECT_TRUE(
      fatalText([&] { partialInputConjunct(bad); }).starts_with("factArity: tag of arity "));
}

// ---- the lemma -------------------------------------------------------------------------------

ClosedRuleCache rawCache(std::vector<System> systems) {
  // Builds one source for the goal KU(x) with each system as a case, and puts it in both source
  // lists of the cache. The classified rules stay empty because the lemma functions get the rules
  // through the items.
  Source src{ActionG{kI, kuFact(var("x"))}, {}};
  for (System& s : systems) src._cdCases.getDisj.emplace_back(std::vector<std::string>{"c"}, s);
  return ClosedRuleCache{ClassifiedRules{}, {src}, {src}, {}};
}
// The smallest system that yields work: one node and one open chain from its first conclusion. A
// fact input also needs an open premise goal, which the caller adds.
System chainAt(const RuleACInst& r) {
  System s = addNode(emptySystem(SourceKind::RawSource, false), kI, r);
  return insertGoal(s, ChainG{conc(kI, 0), prem(kK, 0)});
}
// An absent rule and a rule without actions both give an empty list, so tests check that the list
// is not empty before using its front.
std::vector<LNFact> actionsOf(const std::vector<ClosedItem>& items, const std::string& name) {
  for (const ClosedItem& i : items)
    if (const auto* r = std::get_if<RuleItem<ClosedProtoRule>>(&i))
      if (getRuleName(r->rule._cprRuleAC) == name) return r->rule._cprRuleAC._rActs;
  return {};
}
// The result points into the given list, which must outlive it, and is null when no lemma has the
// name.
const ProtoLemma<LNFormula, IncrementalProof>* lemmaOf(const std::vector<ClosedItem>& items,
                                                       const std::string& name) {
  for (const ClosedItem& i : items)
    if (const auto* l = std::get_if<LemmaItem<IncrementalProof>>(&i))
      if (l->lemma._lName == name) return &l->lemma;
  return nullptr;
}

// One chain at B should change B, which receives, and A, which produces, and leave the text and C
// as they were. The lemma comes last, so the old items keep their indices.
TEST(AddAutoSourcesLemma, AnnotatesRulesAndAppendsTheLemma) {
  const std::vector<ClosedItem> items{
      RuleItem<ClosedProtoRule>{rule(kA)}, TextItem{{"text", "kept"}},
      RuleItem<ClosedProtoRule>{rule(kB)}, RuleItem<ClosedProtoRule>{rule(kC)}};
  const ClosedRuleCache cache = rawCache({chainAt(instance(rule(kB)))});
  const std::vector<ClosedItem> out = addAutoSourcesLemma(maude(), "AUTO_typing", cache, items);
  ASSERT_EQ(out.size(), items.size() + 1);
  EXPECT_EQ(out[1], items[1]);
  EXPECT_EQ(out[3], items[3]);  // C is no target
  const LNTerm received = rule(kB)._cprRuleAC._rPrems[1].factTerms[0];
  const LNTerm sent = rule(kA)._cprRuleAC._rConcs[0].factTerms[0];
  const std::vector<LNFact> b = actionsOf(out, "B"), a = actionsOf(out, "A");
  ASSERT_FALSE(b.empty());
  ASSERT_FALSE(a.empty());
  // The IN action carries the whole received term and the message inside it, and the OUT action
  // only the sent term. Both names use B's position, so the conjunct can relate them.
  EXPECT_EQ(b.front(), autoActionFact("AUTO_IN_TERM_1_0_0__B", {received, received.args()[0]}));
  EXPECT_EQ(a.front(), autoActionFact("AUTO_OUT_TERM_1_0_0__B", {sent}));

  const auto* lemma = lemmaOf(out, "AUTO_typing");
  ASSERT_NE(lemma, nullptr);
  EXPECT_EQ(lemma->_lPlaintext, "Unpr_inSkeleton");
  EXPECT_FALSE(lemma->_lModified);
  EXPECT_EQ(lemma->_lTraceQuantifier, AllTraces);
  EXPECT_EQ(lemma->_lAttributes, std::vector<LemmaAttribute>{SourceLemma{}});
  EXPECT_EQ(lemma->_lOriginalFormula, std::optional<LNFormula>(lemma->_lFormula));
  EXPECT_EQ(lemma->_lProof, skeletonToIncrementalProof(unprovenProof()));
  const PartialInput in{rule(kB), TermInput{received, received.args()[0], {{rule(kA), sent}}},
                        kB10};
  // The formula is built up from true, which therefore stays as the left part of the conjunction.
  EXPECT_EQ(lemma->_lFormula,
            LNFormula::conn(Connective::And, LNFormula::tf(true), partialInputConjunct(in)));

  // With the lemma there already: the actions only.
  const std::vector<ClosedItem> again = addAutoSourcesLemma(maude(), "AUTO_typing", cache, out);
  EXPECT_EQ(again.size(), out.size());
  EXPECT_EQ(actionsOf(again, "B"), b);  // equal actions are not added twice
  // Sources without chains: the items unchanged and the lemma true.
  const std::vector<ClosedItem> none = addAutoSourcesLemma(
      maude(), "AUTO_typing", rawCache({emptySystem(SourceKind::RawSource, false)}), items);
  // Without any chain nothing is added to the starting value, so the lemma is still appended but
  // its formula is just true.
  ASSERT_EQ(none.size(), items.size() + 1);
  EXPECT_TRUE(std::equal(items.begin(), items.end(), none.begin()));
  EXPECT_EQ(lemmaOf(none, "AUTO_typing")->_lFormula, LNFormula::tf(true));
}

// Runs three chains through one call. The handled list grows from case to case, so the second
// chain at B adds neither an action nor a conjunct.
TEST(AddAutoSourcesLemma, LaterChainsInFrontAndHandledInputsOnce) {
  const std::vector<ClosedItem> items{
      RuleItem<ClosedProtoRule>{rule(kA)}, RuleItem<ClosedProtoRule>{rule(kB)},
      RuleItem<ClosedProtoRule>{rule(kS)}, RuleItem<ClosedProtoRule>{rule(kC)}};
  System c = chainAt(instance(rule(kC)));
  // The open premise goal is what lets C's chain yield a fact input.
  c = insertGoal(c, PremiseG{prem(kI, 0), rule(kC)._cprRuleAC._rPrems[0]});
  // B's chain twice (handled the second time), then C's fact input.
  const ClosedRuleCache cache =
      rawCache({chainAt(instance(rule(kB))), chainAt(instance(rule(kB))), c});
  const std::vector<ClosedItem> out = addAutoSourcesLemma(maude(), "AUTO_typing", cache, items);
  const std::vector<LNFact> a = actionsOf(out, "A"), s = actionsOf(out, "S");
  // Two chains at B, yet A holds one OUT action. S gets its single action from C's fact input.
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(factTagName(s[0].factTag), "AUTO_OUT_FACT_0_C");
  EXPECT_EQ(factTagName(actionsOf(out, "C")[0].factTag), "AUTO_IN_FACT_0_C");
  // true, then B's conjunct, then C's: left-nested.
  const LNFormula& f = lemmaOf(out, "AUTO_typing")->_lFormula;
  // The expected shape is (true and B's conjunct) and C's: the outermost right part belongs to the
  // last chain, and one step to the left comes B's.
  ASSERT_NE(f.ifConn(), nullptr);
  const LNFormula& inner = f.ifConn()->left;
  ASSERT_NE(inner.ifConn(), nullptr);
  EXPECT_TRUE(inner.ifConn()->left.isTF(true));
  EXPECT_NE(pr(inner.ifConn()->right).find("AUTO_IN_TERM_1_0_0__B"), std::string::npos);
  EXPECT_NE(pr(f.ifConn()->right).find("AUTO_IN_FACT_0_C"), std::string::npos);
}

// The left cache has an open chain and the right one has none, so the effect on one side can be
// told from the other.
TEST(AddAutoSourcesLemmaDiff, SidesAndTheirLemmas) {
  const auto sideLemma = [](const char* name, std::vector<LemmaAttribute> as) {
    return ProtoLemma<LNFormula, IncrementalProof>{name,
                                                   "p",
                                                   false,
                                                   AllTraces,
                                                   LNFormula::tf(true),
                                                   std::nullopt,
                                                   std::move(as),
                                                   skeletonToIncrementalProof(unprovenProof())};
  };
  // The sides and the diff-level items are mixed on purpose, so that regrouping is visible. L
  // starts without a side attribute and R already has one.
  const std::vector<ClosedDiffItem> items{
      EitherRuleItem<ClosedProtoRule>{{Side::LHS, rule(kA)}},
      DiffTextItem{{"t", "x"}},
      EitherRuleItem<ClosedProtoRule>{{Side::LHS, rule(kB)}},
      EitherRuleItem<ClosedProtoRule>{{Side::RHS, rule(kA)}},
      EitherRuleItem<ClosedProtoRule>{{Side::RHS, rule(kB)}},
      EitherLemmaItem<IncrementalProof>{{Side::LHS, sideLemma("L", {})}},
      EitherLemmaItem<IncrementalProof>{{Side::RHS, sideLemma("R", {RHSLemma{}})}},
      DiffMacroItem{{}},
  };
  const ClosedRuleCache open = rawCache({chainAt(instance(rule(kB)))});
  const ClosedRuleCache closedCache = rawCache({emptySystem(SourceKind::RawSource, false)});
  const std::vector<ClosedDiffItem> out =
      addAutoSourcesLemmaDiff(maude(), "AUTO_typing", open, closedCache, items);

  // Diff-level items such as texts and macros belong to no side and give an empty result, which
  // would fail the comparisons below.
  const auto sideOf = [](const ClosedDiffItem& i) -> std::optional<Side> {
    if (const auto* r = std::get_if<EitherRuleItem<ClosedProtoRule>>(&i)) return r->rule.first;
    if (const auto* l = std::get_if<EitherLemmaItem<IncrementalProof>>(&i)) return l->lemma.first;
    return std::nullopt;
  };
  // Only the left side gains a lemma. With no chain the right side gets none, unlike the plain
  // form, which adds the lemma true. The nine items are two at diff level, four on the left and
  // three on the right.
  ASSERT_EQ(out.size(), items.size() + 1);
  // The diff-level items first, then the left side, then the right side.
  EXPECT_EQ(out[0], items[1]);
  EXPECT_EQ(out[1], items[7]);
  for (std::size_t k = 2; k < 6; ++k) EXPECT_EQ(sideOf(out[k]), Side::LHS) << k;
  for (std::size_t k = 6; k < out.size(); ++k) EXPECT_EQ(sideOf(out[k]), Side::RHS) << k;
  // Index 5 is the last left item, after A, B and L: the new lemma goes to the end of its side,
  // with the side appended to its name.
  const auto& newLemma = std::get<EitherLemmaItem<IncrementalProof>>(out[5]).lemma.second;
  EXPECT_EQ(newLemma._lName, "AUTO_typing_LHS");
  EXPECT_EQ(newLemma._lAttributes, (std::vector<LemmaAttribute>{LHSLemma{}, SourceLemma{}}));
  // The left B is annotated, the right B is not.
  EXPECT_EQ(std::get<EitherRuleItem<ClosedProtoRule>>(out[3]).rule.second._cprRuleAC._rActs.size(),
            1u);
  EXPECT_EQ(std::get<EitherRuleItem<ClosedProtoRule>>(out[7]).rule.second, rule(kB));

  // A second call: no second lemma, every side lemma holds its side once.
  const std::vector<ClosedDiffItem> again =
      addAutoSourcesLemmaDiff(maude(), "AUTO_typing", open, closedCache, out);
  // Annotating a result again must change nothing, neither actions, attributes nor the order of
  // the items.
  EXPECT_EQ(again, out);
  for (const ClosedDiffItem& i : again)
    if (const auto* l = std::get_if<EitherLemmaItem<IncrementalProof>>(&i)) {
      // The counts of both side attributes are added, so L must have gained its attribute and R
      // must not have received a second one.
      const auto& as = l->lemma.second._lAttributes;
      EXPECT_EQ(std::ranges::count(as, LemmaAttribute{LHSLemma{}}) +
                    std::ranges::count(as, LemmaAttribute{RHSLemma{}}),
                1)
          << l->lemma.second._lName;
    }

  // The conversions: predicates have no side form, other sides' items no trace form.
  EXPECT_FALSE(itemOfSide(Side::RHS, items[0]).has_value());
  // A diff-level text is refused here although a trace text item exists, because it belongs to
  // neither side.
  EXPECT_FALSE(itemOfSide(Side::LHS, items[1]).has_value());
  EXPECT_EQ(itemOfSide(Side::LHS, items[0]), (ClosedItem{RuleItem<ClosedProtoRule>{rule(kA)}}));
  EXPECT_EQ(toSide(Side::RHS, ClosedItem{ConfigBlockItem{"c"}}),
            (std::optional<ClosedDiffItem>{DiffConfigBlockItem{"c"}}));
}

}  // namespace auto_sources_live_test
}  // namespace diduro
