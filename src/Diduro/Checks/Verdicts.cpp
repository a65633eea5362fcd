/*
 * Works out which finished proofs deserve a caution and words it as a note per lemma. One source
 * is weak premises: sources or reused lemmas that are falsified, unproven or themselves
 * conditional, followed through memoised recursion. The other is formulas over actions that no
 * rule has, or that only rules unable to fire have, so that a proof may hold vacuously.
 * verdictNotes and diffVerdictNotes gather both kinds of text under the lemma's key, premises
 * first, and joinedNotes makes one string of them. Both skip lemmas whose proof is not complete.
 */
#include "Diduro/Checks/Verdicts.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "Diduro/Checks/Wellformedness/Checks.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Model/FactText.hpp"
#include "Diduro/Theory/Lemma.hpp"

namespace diduro {

namespace verdicts_cpp {

using Lemma = ProtoLemma<LNFormula, IncrementalProof>;

// A proof that found no trace and left nothing open: the only verdict that assumptions can make
// wrong.
bool restsOnPremises(const Lemma& l) {
  return incrementalProofStatus(l._lProof) == CompleteProof;
}

// One part stands alone, two give "a and b", three give "a, b and c"; an empty list gives an empty
// text.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

// Gives, for example, "the falsified sources lemma `types' of the LHS"; without a side the ending
// is left out.
std::string premiseText(const WeakPremise& p) {
  const char* state = p.state == WeakPremise::State::Falsified  ? "falsified"
                      : p.state == WeakPremise::State::Unproven ? "unproven"
                                                                : "conditionally verified";
  return std::string("the ") + state + (p.sources ? " sources" : " reused") + " lemma `" + p.lemma +
         "'" + (p.side ? (*p.side == Side::LHS ? " of the LHS" : " of the RHS") : "");
}

// Expects at least one premise, which holds for the lists of weakPremises and weakDiffPremises:
// they leave out lemmas without any.
std::string premisesText(const std::vector<WeakPremise>& premises) {
  std::vector<std::string> texts;
  for (const WeakPremise& p : premises) texts.push_back(premiseText(p));
  return "relying on " + joined(texts);
}

// What a premise's own proof makes of the verdicts resting on it; none for a complete proof that
// rests on nothing weak itself.
std::optional<WeakPremise::State> premiseState(ProofStatus s, bool restsOnWeak) {
  // Reads a found trace as a refutation, which is right for an all-traces lemma; for an
  // exists-trace lemma it would be the success.
  if (s == TraceFound) return WeakPremise::State::Falsified;
  if (s != CompleteProof) return WeakPremise::State::Unproven;
  // This is how weakness spreads: if A is unproven, B is complete but reuses A, and C reuses B,
  // then C's premise B is conditional.
  if (restsOnWeak) return WeakPremise::State::Conditional;
  return std::nullopt;
}

}  // namespace verdicts_cpp

std::vector<std::pair<std::string, std::vector<WeakPremise>>> weakPremises(
    const ClosedDiduro& thy) {
  using verdicts_cpp::Lemma;
  // Pointers into thy, valid as long as it lives. The indices follow item order, which the test
  // for earlier lemmas below depends on.
  std::vector<const Lemma*> lemmas;
  for (const auto& item : thy._thyItems)
    if (const auto* l = std::get_if<LemmaItem<IncrementalProof>>(&item))
      lemmas.push_back(&l->lemma);
  // Asked only when a weak sources lemma may matter: the refined sources may not be computed yet.
  std::optional<bool> refined;
  // Compares the raw and the refined sources once and remembers the answer. Where they are equal,
  // the sources lemmas changed nothing, so a weak one cannot matter as such.
  const auto sourcesRefined = [&] {
    if (!refined)
      refined =
          !(getSource(SourceKind::RawSource, thy) == getSource(SourceKind::RefinedSource, thy));
    return *refined;
  };

  // Each lemma's premises and whether its own verdict is then weak; a sources lemma rests on
  // earlier lemmas only, so the recursion through them ends.
  std::vector<std::optional<std::vector<WeakPremise>>> memo(lemmas.size());
  // A std::function, because stateOf and premisesOf call each other and stateOf captures it before
  // it has a body.
  std::function<const std::vector<WeakPremise>&(std::size_t)> premisesOf;
  auto stateOf = [&](std::size_t j) -> std::optional<WeakPremise::State> {
    const ProofStatus s = incrementalProofStatus(lemmas[j]->_lProof);
    // The status is tested first, so the recursion enters only premises with a complete proof; the
    // others are weak by their status alone.
    return verdicts_cpp::premiseState(s, s == CompleteProof && !premisesOf(j).empty());
  };
  premisesOf = [&](std::size_t i) -> const std::vector<WeakPremise>& {
    if (memo[i]) return *memo[i];
    // Set to an empty list before any recursion, so a chain that led back to this lemma would read
    // that list instead of running forever. The vector memo never changes size, so the references
    // handed out stay valid.
    memo[i].emplace();
    const Lemma& l = *lemmas[i];
    if (!verdicts_cpp::restsOnPremises(l)) return *memo[i];
    const ProofContext ctx = getProofContext(l, thy);
    std::vector<WeakPremise> out;
    for (std::size_t j = 0; j < lemmas.size(); ++j) {
      const Lemma& p = *lemmas[j];
      // Counts wherever the lemma stands in the theory, unlike reuse, which asks for an earlier
      // one. It matters only to a proof made with refined sources.
      const bool sourcesLemma = ctx._pcSourceKind == SourceKind::RefinedSource &&
                                p._lTraceQuantifier == AllTraces &&
                                hasAttribute<SourceLemma>(p._lAttributes);
      const bool reused =
          j < i && driver_detail::isReusableLemma(ctx._pcSourceKind, ctx._pcHiddenLemmas, p._lName,
                                                  p._lTraceQuantifier, p._lAttributes);
      if (!sourcesLemma && !reused) continue;
      const auto state = stateOf(j);
      if (!state) continue;
      // Asked last, after the premise is known to be weak, so that the sources are not computed
      // for nothing.
      const bool sources = sourcesLemma && sourcesRefined();
      // A lemma that is both kinds is told as a sources lemma if the sources were refined, and as
      // a reused one otherwise.
      if (sources || reused) out.push_back({p._lName, sources, *state});
    }
    memo[i] = std::move(out);
    return *memo[i];
  };
  std::vector<std::pair<std::string, std::vector<WeakPremise>>> out;
  // The call in the condition fills memo[i], which the same statement then reads.
  for (std::size_t i = 0; i < lemmas.size(); ++i)
    if (!premisesOf(i).empty()) out.emplace_back(lemmas[i]->_lName, *memo[i]);
  return out;
}

namespace verdicts_cpp {

// The actions of the lemma's formula that no rule has, and those that only rules that can never
// fire have (with those rules), as "Name/arity", in formula order without repetitions.
struct MissingActions {
  std::vector<std::string> noRule;
  std::vector<std::string> neverFired;
  std::vector<std::string> neverFiring;  // the rules of `neverFired`, in rule order
};

// Without the irreducible symbols, only the actions that no rule has.
MissingActions missingActions(const std::vector<const ClosedProtoRule*>& rules,
                              const term::FunSig* irreducible, const Lemma& lemma) {
  using wf::FactSignature;
  // Facts of the adversary's knowledge and deduction: a formula may use them though no rule in the
  // list has them as an action, so they are not reported.
  const std::set<FactSignature> builtin{
      {KUFact{}, 1, Persistent}, {DedFact{}, 1, Linear}, {ProtoFact{Linear, "K", 1}, 1, Linear}};
  // Maps each action's signature to the names of the rules that have it, in rule order.
  std::map<FactSignature, std::vector<std::string>> havers;
  std::vector<ProtoRuleE> ruleEs;
  for (const ClosedProtoRule* r : rules) {
    const std::string name = wf::wfRuleName(r->_cprRuleE);
    // Both forms of the rule are read, as their actions may differ; the test below keeps a rule
    // that has the action in both from being listed twice.
    for (const auto* acts : {&r->_cprRuleE._rActs, &r->_cprRuleAC._rActs})
      for (const auto& f : *acts) {
        auto& names = havers[wf::factSignature(f)];
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      }
    ruleEs.push_back(r->_cprRuleE);
  }
  // Asked only once an action of the formula is some rule's.
  std::optional<std::set<std::string>> neverFiring;
  MissingActions out;
  std::set<std::string> culprits;
  for (const auto& fact : formulaFacts(lemma._lFormula)) {
    const FactSignature s = wf::factSignature(fact);
    if (builtin.contains(s)) continue;
    const std::string name = factTagName(fact.factTag) + "/" + std::to_string(s.arity);
    const auto it = havers.find(s);
    // Having no entry is the stronger finding, so the action is noted here and the question of
    // firing is not asked.
    if (it == havers.end()) {
      if (std::find(out.noRule.begin(), out.noRule.end(), name) == out.noRule.end())
        out.noRule.push_back(name);
      continue;
    }
    if (!irreducible) continue;
    if (!neverFiring) neverFiring = wf::rulesThatCanNeverFire(*irreducible, ruleEs);
    // One rule that may fire is enough to clear the action; only if all its rules are stuck can it
    // never happen.
    if (!std::ranges::all_of(it->second, [&](const auto& r) { return neverFiring->contains(r); }))
      continue;
    if (std::find(out.neverFired.begin(), out.neverFired.end(), name) != out.neverFired.end())
      continue;
    out.neverFired.push_back(name);
    culprits.insert(it->second.begin(), it->second.end());
  }
  // The culprits are sorted by name, so a second pass over the rules brings them into rule order.
  for (const ClosedProtoRule* r : rules) {
    const std::string name = wf::wfRuleName(r->_cprRuleE);
    if (culprits.contains(name) &&
        std::find(out.neverFiring.begin(), out.neverFiring.end(), name) == out.neverFiring.end())
      out.neverFiring.push_back(name);
  }
  return out;
}

std::vector<std::string> actionsNoRuleHas(const std::vector<const ClosedProtoRule*>& rules,
                                          const Lemma& lemma) {
  // The null pointer switches off the question of which rules can fire, so the search stops at the
  // actions without a rule.
  return missingActions(rules, nullptr, lemma).noRule;
}

std::string quotedList(const std::vector<std::string>& xs) {
  std::vector<std::string> quoted;
  for (const auto& x : xs) quoted.push_back("`" + x + "'");
  return joined(quoted);
}

// "over the action `Secert/1' that no rule has", "over the action `Used/1' that only the rule
// `Use' has, which can never fire", for a lemma whose proof may be vacuous; none where every
// action of the formula is some rule's that may fire.
std::optional<std::string> actionsNote(const std::vector<const ClosedProtoRule*>& rules,
                                       const term::FunSig& irreducible, const Lemma& lemma) {
  // A found trace shows that the formula's actions do occur, and an unfinished proof has no
  // verdict yet to qualify.
  if (!restsOnPremises(lemma)) return std::nullopt;
  const MissingActions missing = missingActions(rules, &irreducible, lemma);
  std::vector<std::string> parts;
  if (!missing.noRule.empty())
    parts.push_back("over the action" + std::string(missing.noRule.size() > 1 ? "s " : " ") +
                    quotedList(missing.noRule) + " that no rule has");
  if (!missing.neverFired.empty()) {
    // Number is decided twice: "action" follows the count of actions, while "rule" and "has"
    // follow the count of rules. Two actions of one rule give "the actions ... that only the rule
    // ... has".
    const bool oneRule = missing.neverFiring.size() == 1;
    parts.push_back("over the action" + std::string(missing.neverFired.size() > 1 ? "s " : " ") +
                    quotedList(missing.neverFired) + " that only the rule" +
                    (oneRule ? " " : "s ") + quotedList(missing.neverFiring) +
                    (oneRule ? " has, which" : " have, which") + " can never fire");
  }
  if (parts.empty()) return std::nullopt;
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

// The pointers refer into thy, which must outlive the result.
std::vector<const ClosedProtoRule*> theoryRules(const ClosedDiduro& thy) {
  std::vector<const ClosedProtoRule*> out;
  for (const auto& item : thy._thyItems)
    if (const auto* r = std::get_if<RuleItem<ClosedProtoRule>>(&item)) out.push_back(&r->rule);
  return out;
}

// Takes only the rules of one side, again as pointers into thy.
std::vector<const ClosedProtoRule*> sideRules(const ClosedDiffDiduro& thy, Side side) {
  std::vector<const ClosedProtoRule*> out;
  for (const auto& item : thy._diffThyItems)
    if (const auto* r = std::get_if<EitherRuleItem<ClosedProtoRule>>(&item))
      if (r->rule.first == side) out.push_back(&r->rule.second);
  return out;
}

// Joins the texts of a lemma with "; " in the order they were added.
VerdictNotes joinedNotes(const std::map<std::string, std::vector<std::string>>& parts) {
  VerdictNotes out;
  for (const auto& [lemma, texts] : parts) {
    std::string note;
    for (const auto& t : texts) note += (note.empty() ? "" : "; ") + t;
    out.emplace(lemma, std::move(note));
  }
  return out;
}

}  // namespace verdicts_cpp

// Answers whatever the state of the lemma's proof, unlike the notes, which speak only of complete
// ones.
std::vector<std::string> actionsNoRuleHas(const ClosedDiduro& thy,
                                          const ProtoLemma<LNFormula, IncrementalProof>& lemma) {
  return verdicts_cpp::actionsNoRuleHas(verdicts_cpp::theoryRules(thy), lemma);
}

// Premise notes go in before action notes, so a lemma with both reads "relying on ...; over the
// action ...". A lemma with neither has no entry.
VerdictNotes verdictNotes(const ClosedDiduro& thy) {
  std::map<std::string, std::vector<std::string>> parts;
  for (const auto& [lemma, premises] : weakPremises(thy))
    parts[lemma].push_back(verdicts_cpp::premisesText(premises));
  const std::vector<const ClosedProtoRule*> rules = verdicts_cpp::theoryRules(thy);
  for (const auto& item : thy._thyItems)
    if (const auto* l = std::get_if<LemmaItem<IncrementalProof>>(&item))
      if (auto note = verdicts_cpp::actionsNote(
              rules, thy._thySignature._sigMaudeInfo.sig().irreducibleFunSyms, l->lemma))
        parts[l->lemma._lName].push_back(std::move(*note));
  return verdicts_cpp::joinedNotes(parts);
}

// The counterpart of weakPremises for diff theories, where side lemmas and diff lemmas share one
// list and only side lemmas can be premises.
std::vector<std::pair<std::string, std::vector<WeakPremise>>> weakDiffPremises(
    const ClosedDiffDiduro& thy) {
  using verdicts_cpp::Lemma;
  // Exactly one of lemma and diff is set, and side has a value exactly when lemma is set; the code
  // below dereferences on that basis.
  struct Entry {
    std::optional<Side> side;  // none: a diff lemma
    const Lemma* lemma = nullptr;
    const DiffLemma<IncrementalDiffProof>* diff = nullptr;
  };
  std::vector<Entry> entries;
  for (const auto& item : thy._diffThyItems) {
    if (const auto* l = std::get_if<EitherLemmaItem<IncrementalProof>>(&item))
      entries.push_back({l->lemma.first, &l->lemma.second, nullptr});
    else if (const auto* d = std::get_if<DiffLemmaItem<IncrementalDiffProof>>(&item))
      entries.push_back({std::nullopt, nullptr, &d->lemma});
  }
  // Whether the sources lemmas refined anything of a side's plain cache, or of either diff cache;
  // asked only when a weak sources lemma may matter.
  std::map<int, bool> refined;
  const auto sourcesRefined = [&](std::optional<Side> side) {
    // The sides use their enumerator values as keys, and -1 stands for the diff caches together.
    const int key = side ? static_cast<int>(*side) : -1;
    if (const auto it = refined.find(key); it != refined.end()) return it->second;
    const auto differ = [&](Side s, bool diff) {
      return !(getDiffSource(s, diff, SourceKind::RawSource, thy) ==
               getDiffSource(s, diff, SourceKind::RefinedSource, thy));
    };
    // A side lemma looks at its own side's plain cache. A diff lemma is about both sides, so a
    // change in either diff cache is enough.
    const bool out =
        side ? differ(*side, false) : differ(Side::LHS, true) || differ(Side::RHS, true);
    refined.emplace(key, out);
    return out;
  };

  std::vector<std::optional<std::vector<WeakPremise>>> memo(entries.size());
  std::function<const std::vector<WeakPremise>&(std::size_t)> premisesOf;
  auto stateOf = [&](std::size_t j) -> std::optional<WeakPremise::State> {
    // Only for entries that are side lemmas: the loop below skips diff lemmas before it asks.
    const ProofStatus s = incrementalProofStatus(entries[j].lemma->_lProof);
    return verdicts_cpp::premiseState(s, s == CompleteProof && !premisesOf(j).empty());
  };
  premisesOf = [&](std::size_t i) -> const std::vector<WeakPremise>& {
    if (memo[i]) return *memo[i];
    memo[i].emplace();
    const Entry& e = entries[i];
    const bool complete = e.lemma
                              ? verdicts_cpp::restsOnPremises(*e.lemma)
                              : incrementalDiffProofStatus(e.diff->_lDiffProof) == CompleteProof;
    if (!complete) return *memo[i];
    // A diff lemma has no attribute to choose by here, so it is taken to use refined sources.
    const SourceKind kind = e.lemma ? closed_detail::attributeSourceKind(e.lemma->_lAttributes)
                                    : SourceKind::RefinedSource;
    std::vector<WeakPremise> out;
    for (std::size_t j = 0; j < entries.size(); ++j) {
      const Lemma* p = entries[j].lemma;
      if (!p || j == i) continue;
      const Side t = *entries[j].side;
      const bool sourcesLemma = kind == SourceKind::RefinedSource &&
                                p->_lTraceQuantifier == AllTraces &&
                                hasAttribute<SourceLemma>(p->_lAttributes);
      // A side lemma may reuse only earlier ones, as the side and attributes allow. A diff lemma
      // may reuse a marked all-traces side lemma from anywhere in the theory.
      const bool reused =
          e.lemma
              ? j < i && driver_diff_detail::isReusableSideLemma(
                             *e.side, kind, t, p->_lTraceQuantifier, p->_lAttributes)
              : p->_lTraceQuantifier == AllTraces && hasAttribute<ReuseDiffLemma>(p->_lAttributes);
      if (!sourcesLemma && !reused) continue;
      const auto state = stateOf(j);
      if (!state) continue;
      const bool sources = sourcesLemma && sourcesRefined(e.side);
      if (!sources && !reused) continue;
      // The same lemma in the same state on both sides is said once, and a side lemma's own side
      // goes without saying.
      const auto other = std::ranges::find_if(out, [&](const WeakPremise& w) {
        // For a diff lemma with `types' unproven on both sides, the LHS entry is added first; the
        // RHS one then matches it and clears its side, which leaves "the unproven sources lemma
        // `types'". In different states the two stay apart.
        return w.lemma == p->_lName && w.sources == sources && w.state == *state;
      });
      if (other != out.end())
        other->side.reset();
      else
        out.push_back({p->_lName, sources, *state, t == e.side ? std::nullopt : std::optional(t)});
    }
    memo[i] = std::move(out);
    return *memo[i];
  };
  std::vector<std::pair<std::string, std::vector<WeakPremise>>> out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (premisesOf(i).empty()) continue;
    const Entry& e = entries[i];
    // The key includes the side, so lemmas of the same name on both sides do not merge.
    // diffVerdictNotes builds its keys the same way, or the two kinds of note would not meet.
    out.emplace_back(e.lemma ? diffLemmaKey(*e.side, e.lemma->_lName) : e.diff->_lDiffName,
                     *memo[i]);
  }
  return out;
}

VerdictNotes diffVerdictNotes(const ClosedDiffDiduro& thy) {
  std::map<std::string, std::vector<std::string>> parts;
  for (const auto& [key, premises] : weakDiffPremises(thy))
    parts[key].push_back(verdicts_cpp::premisesText(premises));
  // A side lemma is over its own side's rules: an action only the other side has holds of no step.
  for (const Side side : {Side::LHS, Side::RHS}) {
    // Collected once per side, before the lemmas of that side are checked against them.
    const std::vector<const ClosedProtoRule*> rules = verdicts_cpp::sideRules(thy, side);
    for (const auto& item : thy._diffThyItems)
      if (const auto* l = std::get_if<EitherLemmaItem<IncrementalProof>>(&item))
        if (l->lemma.first == side)
          if (auto note = verdicts_cpp::actionsNote(
                  rules, thy._diffThySignature._sigMaudeInfo.sig().irreducibleFunSyms,
                  l->lemma.second))
            parts[diffLemmaKey(side, l->lemma.second._lName)].push_back(std::move(*note));
  }
  return verdicts_cpp::joinedNotes(parts);
}

}  // namespace diduro
