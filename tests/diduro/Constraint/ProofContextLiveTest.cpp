// Proof contexts over running Maude processes: equality by the Maude signature, accessors, text,
// bytes decoded with the caller's Maude, the placeholders of the cache-closing context, diff
// proof contexts and diff systems holding a context, and a trace-lemma context filled from
// closed rules, a source, injective instances and a heuristic text.
#include <gtest/gtest.h>

#include "Diduro/Constraint/DiffSystem.hpp"
#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "Diduro/Tools/RuleVariants.hpp"
#include "term/MaudeSig.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "utils/Binary.hpp"
#include "utils/Fatal.hpp"
#include "utils/Show.hpp"

namespace diduro::systest {
namespace proof_context_live_test {

using testing::destr;
using testing::intrAC;
using testing::protoAC;
using testing::protoE;
using testing::stand;

// Two processes for one signature, and one for another.
const term::MaudeHandle& maudeA() {
  // The static starts its process at the first call and hands the same one to every later call, so
  // the tests in this program share it.
  static const term::MaudeHandle h = term::startMaude("maude", term::pairMaudeSig());
  return h;
}
const term::MaudeHandle& maudeB() {
  // The arguments equal those of maudeA, but this static is separate. Contexts built over the two
  // handles can thus be equal only if the comparison goes by signature and not by process.
  static const term::MaudeHandle h = term::startMaude("maude", term::pairMaudeSig());
  return h;
}
const term::MaudeHandle& maudeDH() {
  // Joining the Diffie-Hellman signature to the pair signature gives one that differs from
  // maudeA's, which the inequality checks below rely on.
  static const term::MaudeHandle h =
      term::startMaude("maude", term::mappend(term::pairMaudeSig(), term::dhMaudeSig()));
  return h;
}

// The two strings are what the debug text shows, as "id _ isFresh". The predicate cannot be
// written as text or bytes, and contexts holding separately built copies of this block must still
// compare equal.
Prio prioBlock() {
  Prio p;
  p.stringRankingPrio = "id";
  p.stringsPrio = {"isFresh"};
  p.functionsPrio = {[](const AnnotatedGoal&, const ProofContext&, const System&) { return true; }};
  return p;
}

// Nothing but h varies between calls, so two contexts built here can differ only through their
// Maude signature. Keep it that way: the equality tests depend on it.
ProofContext context(const term::MaudeHandle& h) {
  const LNTerm x = msg("x");
  // The source's one case, named by the path "A", "case", holds an open goal equal to the goal the
  // source is for.
  System s = insertGoal(emptySystem(SourceKind::RefinedSource, false),
                        ActionG{node("i", 1), fct("A", {x})});
  const Source src{ActionG{node("i", 1), fct("A", {x})}, {{{{"A", "case"}, s}}}};
  // The fields are filled by position, so the order must follow the struct. The five booleans near
  // the end are _pcVerbose, _pcDiffContext, _pcTrueSubterm, _pcConstantRHS and _pcIsPlico;
  // swapping two of them would still compile. True for _pcTrueSubterm and false for _pcConstantRHS
  // are written by hand to agree with the flags of the "fst" rule above.
  return ProofContext{SignatureWithMaude(h),
                      ClassifiedRules{{protoAC("R", {}, {fct("S", {x})}, {fct("A", {x})})},
                                      {intrAC(destr("fst", 0, true, false), {}, {})},
                                      {}},
                      {{ProtoFact{Linear, "S", 1}, {{MonotonicBehaviour::Constant}}}},
                      SourceKind::RefinedSource,
                      std::vector<Source>{src},
                      InductionHint::AvoidInduction,
                      Heuristic{{SmartRanking{false}}},
                      std::vector<Tactic>{Tactic{"t", SmartRanking{false}, {prioBlock()}, {}}},
                      SystemTraceQuantifier::ExistsNoTrace,
                      std::string("secrecy"),
                      {"B", "A"},
                      false,
                      false,
                      true,
                      false,
                      false,
                      {}};
}

TEST(ProofContextLive, EqualOverTwoMaudeProcessesWithEqualSignatures) {
  const ProofContext a = context(maudeA()), b = context(maudeB());
  EXPECT_EQ(a, b);
  // The two contexts are equivalent and yet hold different processes, which a weak ordering
  // allows.
  EXPECT_EQ(a <=> b, std::weak_ordering::equivalent);
  EXPECT_NE(a, context(maudeDH()));
  // The copy differs in this flag alone. As false sorts before true, the original must come first,
  // which shows that even this late field takes part in the order.
  ProofContext plico = a;
  plico._pcIsPlico = true;
  EXPECT_LT(a, plico);
}

TEST(ProofContextLive, AccessorsChangeOneField) {
  const ProofContext a = context(maudeA());
  ProofContext renamed = pcLemmaName.set(a, "other");
  EXPECT_EQ(pcLemmaName.get(renamed), "other");
  // Putting the one changed field back must restore equality; if the setter had touched another
  // compared field, the next check would fail.
  renamed._pcLemmaName = a._pcLemmaName;
  EXPECT_EQ(renamed, a);

  // The handle is no direct field of the context: the accessor reaches through _pcSignature to
  // _sigMaudeInfo. That is why the whole signature is put back below to undo the change.
  EXPECT_EQ(pcMaudeHandle.get(a).sig(), term::pairMaudeSig());
  ProofContext moved = pcMaudeHandle.modify(a, [](const term::MaudeHandle&) { return maudeDH(); });
  EXPECT_EQ(moved._pcSignature._sigMaudeInfo.sig(), maudeDH().sig());
  EXPECT_NE(moved, a);
  moved._pcSignature = a._pcSignature;
  EXPECT_EQ(moved, a);
  // The function passed to modify ignores the old value, ExistsNoTrace, so the result can only
  // come from what it returns.
  EXPECT_EQ(
      pcTraceQuantifier
          .modify(a, [](SystemTraceQuantifier) { return SystemTraceQuantifier::ExistsSomeTrace; })
          ._pcTraceQuantifier,
      SystemTraceQuantifier::ExistsSomeTrace);
}

TEST(ProofContextLive, DebugText) {
  const ProofContext a = context(maudeA());
  const std::string text = utils::show(a);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("ProofContext {_pcSignature = Signature {_sigMaudeInfo = ", 0), 0u);
  // Each part includes the separators on both sides of its fields, so a field printed in between,
  // or a changed order within a part, breaks the match. The hidden lemmas stay in the given order,
  // "B" before "A".
  for (const char* part :
       {", _pcSourceKind = refined, ", ", _pcUseInduction = AvoidInduction, ",
        ", _pcHeuristic = Just (Heuristic [SmartRanking False]), ",
        ", _pcTactic = Just [Tactic {_name = \"t\", _presort = SmartRanking False, _prios = [id _ "
        "isFresh], _deprios = []}], ",
        ", _pcTraceQuantifier = ExistsNoTrace, _pcLemmaName = \"secrecy\", _pcHiddenLemmas = "
        "[\"B\",\"A\"], _pcVerbose = False, _pcDiffContext = False, _pcTrueSubterm = True, "})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  // The text must end right after _pcIsPlico, so the context's last field, filled with {} above,
  // is not printed.
  const std::string tail = ", _pcConstantRHS = False, _pcIsPlico = False}";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // Precedence 11 is that of a constructor's argument, where a record needs parentheses; plain
  // show adds none.
  std::string at11;
  utils::showsPrec(at11, 11, a);
  EXPECT_EQ(at11, "(" + text + ")");
}

TEST(ProofContextLive, DecodesWithTheCallersMaude) {
  ProofContext a = context(maudeA());
  // This path names no program, so decoding would fail if it tried to start the stored Maude and
  // not the one passed in.
  a._pcSignature = SignatureWithMaude(maudeA(), std::string("/nonexistent/dir/maude"));
  utils::Encoder e;
  // The string after the context checks that decoding consumes exactly the context's own bytes:
  // one byte too many or too few would garble "next".
  e.put(a, std::string("next"));
  const auto bytes = std::move(e).take();
  utils::Decoder d(bytes);
  const ProofContext back = decodeProofContext(d, "maude");
  EXPECT_EQ(d.get<std::string>(), "next");
  EXPECT_EQ(back, a);
  EXPECT_EQ(back._pcSignature._sigMaudeInfo.path(), "maude");
  // The stored path is kept for writing back, never run.
  const std::string stored = "/nonexistent/dir/maude";
  // The stored path comes first in the encoding, after an eight-byte count. Its 22 characters
  // therefore fill bytes 8 to 29.
  const auto again = utils::toBytes(back);
  EXPECT_EQ(std::string(again.begin() + 8, again.begin() + 8 + stored.size()), stored);
  // The priority block comes back without its strings, and still back equals a above. Equality of
  // contexts therefore does not cover stringsPrio.
  EXPECT_TRUE((*back._pcTactic)[0]._prios[0].stringsPrio.empty());
  // The decoded context works: its Maude answers.
  EXPECT_EQ(pcMaudeHandle.get(back).sig(), term::pairMaudeSig());

  // Half of the bytes end inside the context, since the trailing string is far shorter than the
  // context. Decoding must throw and not return a partly filled value.
  const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
  utils::Decoder short_(cut);
  EXPECT_THROW(decodeProofContext(short_, "maude"), utils::DecodeError);
}

TEST(ProofContextLive, PlaceholdersOfTheCacheClosingContext) {
  ProofContext p = context(maudeA());
  p._pcTraceQuantifier = std::nullopt;
  p._pcLemmaName = std::nullopt;
  // Turns the expected failure into its text. A call that returns normally yields "no error", so a
  // missing failure shows up as a mismatch; exceptions of other types pass through and fail the
  // test.
  const auto fatalText = [](auto&& f) {
    try {
      f();
    } catch (const utils::FatalError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  const std::string tq = "closeRuleCache: trace quantifier should not matter here";
  const std::string ln = "closeRuleCache: lemma name should not matter here";
  EXPECT_EQ(fatalText([&] { pcTraceQuantifier.get(p); }), tq);
  EXPECT_EQ(fatalText([&] { pcLemmaName.get(p); }), ln);
  // Both fields are absent, but the trace quantifier is written before the lemma name, so its
  // message is the one that appears, in text and in bytes alike.
  EXPECT_EQ(fatalText([&] { utils::show(p); }), tq);
  EXPECT_EQ(fatalText([&] { utils::toBytes(p); }), tq);
  ProofContext onlyName = p;
  // With the quantifier present, printing gets past it and fails at the lemma name instead.
  onlyName._pcTraceQuantifier = SystemTraceQuantifier::ExistsSomeTrace;
  EXPECT_EQ(fatalText([&] { utils::show(onlyName); }), ln);
  // Absent is a value: equal to itself, before any present one.
  EXPECT_EQ(p, p);
  // Comparing does not fail on the absent fields as the getters do, so such a context can still be
  // ordered.
  EXPECT_LT(p, context(maudeA()));
  // Setting a placeholder field fills it.
  EXPECT_EQ(pcLemmaName.get(pcLemmaName.set(p, "L")), "L");
}

TEST(ProofContextLive, DiffProofContext) {
  const ProofContext left = context(maudeA());
  // The sides differ in the lemma name alone, which lets the checks below tell which context
  // eitherProofContext returned.
  const ProofContext right = pcLemmaName.set(left, "right");
  const DiffProofContext dpc{left, right, {}, {}, {}, {{Side::LHS, {gtrue()}}, {Side::RHS, {}}},
                             {}};
  EXPECT_EQ(pcLemmaName.get(eitherProofContext(dpc, Side::LHS)), "secrecy");
  EXPECT_EQ(pcLemmaName.get(eitherProofContext(dpc, Side::RHS)), "right");
  DiffProofContext swapped = dpc;
  // The same two entries in the other order make a different value: the restrictions are compared
  // as a list, not as a map from sides.
  std::swap(swapped._dpcRestrictions[0], swapped._dpcRestrictions[1]);
  EXPECT_NE(swapped, dpc);
  // The left context decides before the restrictions.
  DiffProofContext laterLeft = swapped;
  laterLeft._dpcPCLeft._pcIsPlico = true;
  EXPECT_LT(dpc, laterLeft);
  // The original has no reuse lemmas, so setting the field back to empty must give the original
  // again.
  const DiffProofContext reuse = dpcReuseLemmas.set(dpc, {{Side::RHS, gfalse()}});
  EXPECT_EQ(dpcReuseLemmas.set(reuse, {}), dpc);
  EXPECT_EQ(utils::show(dpc).rfind(
                "DiffProofContext {_dpcPCLeft = ProofContext {_pcSignature = Signature {", 0),
            0u);
  EXPECT_NE(utils::show(dpc).find(", _dpcRestrictions = [(LHS,["), std::string::npos);
}

TEST(ProofContextLive, DiffSystemHoldsAContext) {
  DiffSystem ds = dsSide.set(emptyDiffSystem(), Side::LHS);
  ds = dsProofContext.set(ds, utils::Shared<ProofContext>(context(maudeA())));
  // The contexts sit behind separately made shared pointers and use different processes, so
  // equality has to compare what the pointers hold.
  EXPECT_EQ(ds, dsProofContext.set(ds, utils::Shared<ProofContext>(context(maudeB()))));
  EXPECT_LT(dsProofContext.set(ds, std::nullopt), ds);
  const auto bytes = utils::toBytes(ds);
  // The context inside needs a running Maude, so the decoder of the diff system takes the caller's
  // path too. Reaching the end shows that no bytes are left over.
  utils::Decoder d(bytes);
  EXPECT_EQ(decodeDiffSystem(d, "maude"), ds);
  EXPECT_TRUE(d.atEnd());
  EXPECT_NE(utils::show(ds).find("_dsProofContext = Just (ProofContext {"), std::string::npos);
}

// A trace lemma's context as the driver fills it, from rules closed here.
TEST(ProofContextLive, TraceLemmaContextFromClosedRules) {
  const term::MaudeHandle& h = maudeA();
  const LNTerm k = testing::var("k", term::LSortFresh);
  const ProtoRuleE written =
      protoE(stand("Gen"), {freshFact(k)}, {outFact(term::fAppPair(k, k))}, {fct("Secret", {k})});
  const std::optional<ProtoRuleAC> closed = variantsProtoRule(h, written);
  // The next line dereferences the result, so the test has to stop if there is none.
  ASSERT_TRUE(closed.has_value());
  // The rule lists hold RuleAC, so the protocol info is wrapped in the info type shared with
  // intruder rules.
  const RuleAC proto = withInfo(RuleACInfo{ProtoInfo<ProtoRuleACInfo>{closed->_rInfo}}, *closed);

  // One order-keeping pass: the intruder rules, then the protocol rules.
  std::vector<RuleAC> all;
  for (const IntrRuleAC& r : specialIntruderRules(false)) all.push_back(ruleACIntrToRuleAC(r));
  all.push_back(proto);
  ClassifiedRules rules;
  for (const RuleAC& r : all) {
    // What is neither construction nor destruction falls through to the protocol rules. This is
    // how the intruder's send and receive rules end up beside Gen.
    if (isConstrRule(r)) {
      rules._crConstruct.push_back(r);
    } else if (isDestrRule(r)) {
      rules._crDestruct.push_back(r);
    } else {
      rules._crProtocol.push_back(r);
    }
  }
  // This stops the test before index 2 is read. Gen is last because it was appended after the
  // intruder rules.
  ASSERT_EQ(rules._crProtocol.size(), 3u);  // send, receive, Gen
  EXPECT_EQ(rules._crProtocol[2], proto);
  EXPECT_EQ(rules._crConstruct.size(), 3u);  // coerce, public, fresh
  EXPECT_TRUE(rules._crDestruct.empty());

  System caseSystem = emptySystem(SourceKind::RefinedSource, false);
  caseSystem = addNode(caseSystem, node("j", 2), protoInst("Gen", {}, {}, {fct("Secret", {k})}));
  const Source src{ActionG{node("i", 1), fct("Secret", {k})}, {{{{"Gen"}, caseSystem}}}};
  // In the text below, Constant appears as "=", StrictlyIncreasing as "<" and Unstable as ".",
  // giving [[=],[<,.]].
  const InjectiveFactInstances inj{
      {ProtoFact{Linear, "St", 2},
       {{MonotonicBehaviour::Constant},
        {MonotonicBehaviour::StrictlyIncreasing, MonotonicBehaviour::Unstable}}}};
  // The string yields three rankings in its own order: "o" an oracle with the default name
  // "oracle", "{t}" an internal tactic named t without priorities, and "s" the smart ranking. The
  // empty directory becomes Nothing.
  const std::vector<GoalRanking> heuristic =
      defaultOracleNames("", filterHeuristic(false, "o{t}s"));

  // Unlike in context(), the two destruction flags are computed from the rules. With no
  // destruction rules, "all subterm" is true and "some constant" is false.
  const ProofContext pc{SignatureWithMaude(h),
                        rules,
                        inj,
                        SourceKind::RefinedSource,
                        std::vector<Source>{src},
                        InductionHint::AvoidInduction,
                        Heuristic{heuristic},
                        std::nullopt,
                        SystemTraceQuantifier::ExistsNoTrace,
                        std::string("Secrecy"),
                        {},
                        false,
                        false,
                        allDestrRulesSubterm(rules),
                        someDestrRuleConstantRHS(rules),
                        false,
                        {}};
  EXPECT_TRUE(pc._pcTrueSubterm);
  EXPECT_FALSE(pc._pcConstantRHS);

  // Joining puts protocol, destruction and construction rules in that order, 3 + 0 + 3 = 6. Gen
  // thus stays at index 2 and the constructions start at index 3.
  const std::vector<RuleAC> joined = joinAllRules(*pc._pcRules);
  ASSERT_EQ(joined.size(), 6u);
  EXPECT_EQ(joined[2], proto);
  EXPECT_EQ(std::vector<RuleAC>(joined.begin() + 3, joined.end()), rules._crConstruct);
  // Receiving has no action; sending (K), Gen (Secret) and the constructions (KU) have.
  const std::vector<RuleAC> nonSilent = nonSilentRules(*pc._pcRules);
  EXPECT_EQ(nonSilent.size(), 5u);
  for (const RuleAC& r : nonSilent) EXPECT_FALSE(r._rActs.empty());

  const std::string text = utils::show(pc);
  for (const char* part :
       {"_pcInjectiveFactInsts = fromList [(ProtoFact Linear \"St\" 2,[[=],[<,.]])]",
        "_pcHeuristic = Just (Heuristic [OracleRanking False (Oracle {oracleWorkDir = Nothing, "
        "oracleRelPath = Just \"oracle\"}),InternalTacticRanking False (Tactic {_name = \"t\", "
        "_presort = SmartRanking False, _prios = [], _deprios = []}),SmartRanking False])",
        "_pcTactic = Nothing", "_pcSources = [Source {_cdGoal = "})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;

  const auto bytes = utils::toBytes(std::vector<ProofContext>{pc, pc});
  // The count takes eight bytes with the highest first, so a small count shows in byte 7.
  EXPECT_EQ(bytes[7], 2);  // a list of contexts: its count first
  utils::Decoder d(bytes);
  // The count is read by hand because each context must be decoded with the Maude path. The second
  // decoding starts where the first stopped.
  EXPECT_EQ(d.int64(), 2);
  const ProofContext back = decodeProofContext(d, "maude");
  EXPECT_EQ(back, pc);
  EXPECT_EQ(joinAllRules(*back._pcRules), joined);
  EXPECT_EQ(decodeProofContext(d, "maude"), pc);
  EXPECT_TRUE(d.atEnd());
}

}  // namespace proof_context_live_test
}  // namespace diduro::systest
