// One auxiliary theory per rule (per projection of a diff rule): a rule that draws fresh values for
// the rule's variables and sends every premise term, and one exists-trace lemma per variable that
// the adversary learns it. The prover's verdicts on those lemmas are the check's answer.
#include "Diduro/Checks/MessageDerivationChecks.hpp"

#include <algorithm>
#include <utility>

#include "Diduro/Checks/Wellformedness/Checks.hpp"
#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Driver/DriverDiff.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "term/Codec.hpp"
#include "term/HasFrees.hpp"
#include "utils/Doc.hpp"
#include "utils/Fatal.hpp"
#include "utils/Show.hpp"

namespace diduro {

namespace message_derivation_checks {

using OpenLemma = ProtoLemma<LNFormula, ProofSkeleton>;

// The rule's free variables in the term library's order, time points dropped.
std::vector<term::LVar> ruleVariables(const ProtoRuleE& r) {
  // The fold can hand over the same variable more than once. Sorting puts equal ones side by side,
  // which std::unique needs, since it only drops adjacent repeats.
  std::vector<term::LVar> vs;
  term::foldFrees([&](const term::LVar& v) { vs.push_back(v); }, r);
  std::sort(vs.begin(), vs.end());
  vs.erase(std::unique(vs.begin(), vs.end()), vs.end());
  std::erase_if(vs, [](const term::LVar& v) { return v.sort == term::LSortNode; });
  return vs;
}

// Fresh values stand for natural numbers too: the auxiliary rule draws every variable with Fr.
term::LVar converted(const term::LVar& v) {
  // Name and index stay as they are, so a drawn natural number still matches the premise terms,
  // where auxiliary() turns the same variables fresh with natToFreshVars.
  if (v.sort != term::LSortNat) return v;
  return term::LVar(v.name, term::LSortFresh, v.idx);
}

// The adversary may apply every symbol of the premises, private ones included.
term::LNTerm madePublic(const term::LNTerm& t) {
  // A variable, or a term without a private symbol inside, comes back unchanged, so only the
  // branches that hold a private symbol are rebuilt.
  if (!t.isApp() || !term::containsPrivate(t)) return t;
  std::vector<term::LNTerm> args;
  args.reserve(t.arity());
  for (const auto& a : t.args()) args.push_back(madePublic(a));
  term::FunSym f = t.sym();
  // f is a copy, so the original term keeps its symbol. Symbols that are not NoEq stay the same
  // and only their arguments change.
  if (auto* n = std::get_if<term::NoEq>(&f); n && n->privacy == term::Private)
    n->privacy = term::Public;
  return term::LNTerm::fApp(f, std::move(args));
}

// The auxiliary rule of rule number i and one derivation lemma per variable.
struct Auxiliary {
  // Kept with their original sorts, because the lemma names and the report show these; the
  // conversion to fresh is applied only inside the rule and the formulas.
  std::vector<term::LVar> vars;
  ProtoRuleE rule;
  // In the order of vars: lemmas[k] asks about vars[k].
  std::vector<OpenLemma> lemmas;
};

// Builds "there are values and time points such that generated holds at #0 and the adversary knows
// v at #1". No order between the two time points is demanded. The closing loop evaluates
// freesSorted(f) once, before f is reassigned, and leaves no variable of f free.
LNFormula derivationFormula(const LNFact& generated, const term::LVar& v) {
  using BLTerm = term::BLTerm;
  // Rebuilds the fact over formula terms with every variable still free, and with an empty set in
  // place of the fact's annotations.
  auto formulaFact = [](const LNFact& f) {
    std::vector<BLTerm> ts;
    for (const auto& t : f.factTerms) ts.push_back(term::freeTerm(t));
    return Fact<BLTerm>{f.factTag, {}, std::move(ts)};
  };
  const term::LVar t0("0", term::LSortNode, utils::Integer(0));
  const term::LVar t1("1", term::LSortNode, utils::Integer(0));
  LNFormula f =
      fAnd(LNFormula::tf(true), LNFormula::ato(LNFormula::Atom{Action<BLTerm>{
                                    term::freeTerm(term::varTerm(t0)), formulaFact(generated)}}));
  // v goes in converted, so it is the very variable that generated carries. With the
  // natural-number sort it would be a second variable, unrelated to the drawn value.
  f = fAnd(
      f,
      LNFormula::ato(LNFormula::Atom{Action<BLTerm>{
          term::freeTerm(term::varTerm(t1)), formulaFact(kuFact(term::varTerm(converted(v))))}}));
  // The smallest variable is bound innermost.
  for (const auto& x : freesSorted(f)) f = exists(hint(x), x, f);
  return f;
}

// For rule number 3 with premises over x and a public y, the result draws Fr(x), sends out the
// premise terms and is marked with the action Generated_3(x). It gets two lemmas, one for x and
// one for y: public variables are not drawn but are still asked about.
Auxiliary auxiliary(std::size_t i, const ProtoRuleE& r) {
  Auxiliary a;
  a.vars = ruleVariables(r);
  std::vector<term::LNTerm> drawn;
  std::vector<LNFact> prems;
  for (const auto& v : a.vars)
    if (v.sort != term::LSortPub) {
      drawn.push_back(term::varTerm(converted(v)));
      prems.push_back(freshFact(drawn.back()));
    }
  // Carries the drawn values in the order of vars, which ties each lemma's variables to one firing
  // of the rule. With only public variables drawn is empty and the fact has no arguments.
  const LNFact generated = protoFact(Persistent, "Generated_" + std::to_string(i), drawn);
  std::vector<LNFact> concs;
  // Each argument of each premise is sent on its own. The natural-number variables must become
  // fresh here as well, or the conclusions would hold variables that no premise of this rule
  // binds.
  for (const auto& p : r._rPrems)
    for (const auto& t : p.factTerms) concs.push_back(outFact(term::natToFreshVars(madePublic(t))));
  // The rule's name is just its number, and its only action is Generated.
  a.rule = ProtoRuleE{ProtoRuleEInfo{StandRule{std::to_string(i)}, RuleAttributes{}, {}},
                      std::move(prems),
                      std::move(concs),
                      {generated},
                      {}};
  // The lemma's name is the text of the unconverted variable. underivableVariables() looks it up
  // by that text and the plaintext mark, so the three have to change together.
  for (const auto& v : a.vars)
    a.lemmas.push_back(OpenLemma{utils::show(v),
                                 kMessageDerivPlaintext,
                                 false,
                                 ExistsTrace,
                                 derivationFormula(generated, v),
                                 std::nullopt,
                                 {},
                                 unprovenProof()});
  return a;
}

// Reached when adding a derivation lemma fails, as for two variables that print alike. Stopping is
// needed because the verdicts are found by name, and one lemma could not answer for two variables.
[[noreturn]] void namesClash(const std::string& name) {
  utils::fatal("checkVariableDeducability: derivation lemma names clash: " + name);
}

// For Init with x and y this gives "Rule Init: " and, on the next line, "Failed to derive
// Variable(s): x, y". TheoryPlaces::headedRule recognises that first line, so its form matters
// there too.
std::string block(const ProtoRuleName& name, const std::vector<term::LVar>& failing) {
  std::string out =
      "Rule " + utils::render(prettyProtoRuleName(name)) + ": \nFailed to derive Variable(s): ";
  for (std::size_t k = 0; k < failing.size(); ++k) out += (k ? ", " : "") + utils::show(failing[k]);
  return out;
}

// The heading already ends in a blank line, so only the blocks after the first are given a
// separator.
WfErrorReport report(const std::vector<std::string>& blocks) {
  if (blocks.empty()) return {};
  std::string msg =
      "The variables of the following rule(s) are not derivable from their premises, you may be "
      "performing unintended pattern matching.\n\n";
  for (std::size_t k = 0; k < blocks.size(); ++k) msg += (k ? "\n\n" : "") + blocks[k];
  return {{wf::topicMessageDerivation(), utils::text(msg)}};
}

// Closes and proves a copy of the theory whose only rule is the auxiliary one. The theory's own
// rules, lemmas and restrictions are left out, since they would add other behaviour or exclude
// traces; items of other kinds stay.
std::vector<term::LVar> underivableOfTrace(const OpenDiduro& thy, const SignatureWithMaude& sig,
                                           bool autoSources, const Roveru& prover,
                                           const Auxiliary& a) {
  OpenDiduro aux = thy;
  // The copy takes the signature of the Maude handle that closing uses below, so the two agree.
  aux._thySignature = toSignaturePure(sig);
  aux._thyItems.clear();
  for (const auto& item : thy._thyItems)
    if (!std::holds_alternative<RuleItem<OpenProtoRule>>(item) &&
        !std::holds_alternative<LemmaItem<ProofSkeleton>>(item) &&
        !std::holds_alternative<RestrictionItem>(item))
      aux._thyItems.push_back(item);
  for (const auto& l : a.lemmas) {
    // aux is moved into the call and is usable again only after the assignment below; on failure
    // namesClash() does not return, so the moved-from theory is never read.
    auto next = addLemma(l, std::move(aux));
    if (!next) namesClash(l._lName);
    aux = std::move(*next);
  }
  aux._thyItems.push_back(RuleItem<OpenProtoRule>{OpenProtoRule{a.rule, {}}});
  const ClosedDiduro closed = closeDiduroWithMaude(sig, aux, autoSources, false);
  // Selects every lemma, including those that closing may have added; underivableVariables() tells
  // them apart afterwards.
  const ClosedDiduro proved = proveDiduro([](const ClosedLemma&) { return true; }, prover, closed);
  std::vector<ProvedLemmaStatus> statuses;
  for (const auto& l : diduroLemmas(proved._thyItems))
    statuses.push_back({l._lName, l._lPlaintext, incrementalProofStatus(l._lProof)});
  return underivableVariables(a.vars, statuses);
}

// Works like underivableOfTrace, but picks the items to keep instead of those to drop: only
// macros, texts and configuration blocks survive, so a new kind of item has to be added here to be
// carried over.
std::vector<term::LVar> underivableOfProjection(const OpenDiffDiduro& thy,
                                                const SignatureWithMaude& sig, bool autoSources,
                                                const Roveru& prover, const DiffRoveru& diffProver,
                                                const Auxiliary& a) {
  OpenDiffDiduro aux = thy;
  aux._diffThySignature = toSignaturePure(sig);
  aux._diffThyItems.clear();
  for (const auto& item : thy._diffThyItems)
    if (std::holds_alternative<DiffMacroItem>(item) || std::holds_alternative<DiffTextItem>(item) ||
        std::holds_alternative<DiffConfigBlockItem>(item))
      aux._diffThyItems.push_back(item);
  // Derivation lemmas are left-side lemmas whichever projection they are about: the auxiliary
  // rule is its own left and right projection.
  for (const auto& l : a.lemmas) {
    auto next = addLemmaDiff(Side::LHS, l, std::move(aux));
    if (!next) namesClash(l._lName);
    aux = std::move(*next);
  }
  const OpenProtoRule open{a.rule, {}};
  // Both projections are given outright as the same rule, so the two sides behave alike.
  aux._diffThyItems.push_back(
      DiffRuleItem<DiffProtoRule>{DiffProtoRule{a.rule, std::pair{open, open}}});
  const ClosedDiffDiduro closed = closeDiffDiduroWithMaude(sig, aux, autoSources);
  const ClosedDiffDiduro proved =
      proveDiffDiduro([](const std::string&, const std::vector<LemmaAttribute>&) { return true; },
                      prover, diffProver, closed);
  std::vector<ProvedLemmaStatus> statuses;
  // The derivation lemmas were added on the left, so right-side lemmas have nothing to say here.
  for (const auto& [side, l] : diffDiduroLemmas(proved._diffThyItems))
    if (side == Side::LHS)
      statuses.push_back({l._lName, l._lPlaintext, incrementalProofStatus(l._lProof)});
  return underivableVariables(a.vars, statuses);
}

}  // namespace message_derivation_checks

// With variables x and y, a found trace for x and an unfinished proof for y, the result is just y:
// anything short of a found trace counts against the variable.
std::vector<term::LVar> underivableVariables(const std::vector<term::LVar>& vars,
                                             const std::vector<ProvedLemmaStatus>& lemmas) {
  std::vector<term::LVar> out;
  for (const auto& v : vars) {
    const std::string name = utils::show(v);
    const auto it = std::find_if(lemmas.begin(), lemmas.end(), [&](const ProvedLemmaStatus& l) {
      return l.name == name && l.plaintext == kMessageDerivPlaintext;
    });
    if (it == lemmas.end() || it->status != TraceFound) out.push_back(v);
  }
  return out;
}

WfErrorReport checkVariableDeducability(const OpenDiduro& thy, const SignatureWithMaude& sig,
                                        bool autoSources, const Roveru& prover) {
  using namespace message_derivation_checks;
  const auto macros = diduroMacros(thy._thyItems);
  std::vector<std::string> blocks;
  std::size_t i = 0;
  for (const auto& r : diduroRules(thy._thyItems)) {
    // Counted before any rule is skipped, so the number is the rule's position in the theory and
    // does not shift when another rule is exempted.
    const std::size_t number = i++;
    // Expanded first, so that the variables are collected from the terms a macro stands for.
    const ProtoRuleE rule = applyMacroInRule(macros, r._oprRuleE);
    if (rule._rInfo._preAttributes.ignoreDerivChecks) continue;
    const Auxiliary a = auxiliary(number, rule);
    // Without variables there is no lemma to prove, so the costly closing is spared.
    if (a.vars.empty()) continue;
    const auto failing = underivableOfTrace(thy, sig, autoSources, prover, a);
    if (!failing.empty()) blocks.push_back(block(rule._rInfo._preName, failing));
  }
  return report(blocks);
}

WfErrorReport diffCheckVariableDeducability(const OpenDiffDiduro& thy,
                                            const SignatureWithMaude& sig, bool autoSources,
                                            const Roveru& prover, const DiffRoveru& diffProver) {
  using namespace message_derivation_checks;
  const auto macros = diffDiduroMacros(thy._diffThyItems);
  // A copy, because the macros are expanded in place before the projections are taken.
  std::vector<DiffProtoRule> rules = diffDiduroDiffRules(thy._diffThyItems);
  for (auto& r : rules) r._dprRule = applyMacroInRule(macros, r._dprRule);
  std::vector<std::string> blocks;
  for (const bool left : {true, false}) {
    // Restarts for each side, so both projections of a rule get the same number.
    std::size_t i = 0;
    for (const auto& r : rules) {
      const std::size_t number = i++;
      if (r._dprRule._rInfo._preAttributes.ignoreDerivChecks) continue;
      const OpenProtoRule projection = left ? getLeftProtoRule(r) : getRightProtoRule(r);
      const Auxiliary a = auxiliary(number, projection._oprRuleE);
      if (a.vars.empty()) continue;
      const auto failing = underivableOfProjection(thy, sig, autoSources, prover, diffProver, a);
      // The block bears the diff rule's name without its side: a rule that fails on both sides is
      // listed twice, first for the left.
      if (!failing.empty()) blocks.push_back(block(r._dprRule._rInfo._preName, failing));
    }
  }
  return report(blocks);
}

}  // namespace diduro
