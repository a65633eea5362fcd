// What lemmas and restrictions refer to, and the checks across the whole theory: reserved fact
// names, actions no rule provides, reused exists-trace lemmas and user equations that are not
// subterm convergent. Also the fact occurrences and known actions the driver computes once.
#include "Diduro/Checks/Wellformedness/Checks.hpp"
#include "term/Codec.hpp"
#include "term/Pretty.hpp"
#include "term/Rewriting.hpp"
#include "utils/List.hpp"
#include "utils/Show.hpp"

namespace diduro::wf {

namespace wf_lemmas {

// A template because intruder rules, proto rules and variants are different types with the same
// three fact lists. The origin is the rule's case name, which later serves as the heading or line
// start in warnings.
template <class R>
FactOccurrence ruleOccurrence(const R& r) {
  FactOccurrence o{"Rule `" + showRuleCaseName(r) + "'", {}};
  for (const auto* fs : {&r._rPrems, &r._rActs, &r._rConcs})
    for (const auto& f : *fs) o.facts.push_back({prettyWfFact(f), factSignature(f)});
  return o;
}

// Compares the whole name without regard to case, and only for ProtoFact tags. A user fact "OUT"
// is therefore reserved, "Output" is not, and the prover's own facts with tags of their own do not
// trigger the check.
bool isReservedName(const FactTag& g) {
  const auto* p = std::get_if<ProtoFact>(&g);
  if (!p) return false;
  const std::string lower = lowerText(p->name);
  for (const char* r : {"fr", "ku", "kd", "out", "in"})
    if (lower == r) return true;
  return false;
}

const char* multiplicityText(Multiplicity m) {
  return m == Persistent ? "Persistent" : "Linear";
}

// Reports each distinct action fact of the formula whose signature is not in the known set. The
// arity and multiplicity are part of the message because a fact of the right name can fail on
// either of them.
WfErrorReport actionCheck(const std::string& kind, const std::string& name, const LNFormula& f,
                          const std::set<FactSignature>& known, const std::string& topic) {
  WfErrorReport out;
  // Whole facts are compared when duplicates are removed, so an unknown action used with different
  // terms is reported once for each form.
  for (const auto& fact : utils::sortednub(formulaFacts(f))) {
    const FactSignature s = factSignature(fact);
    if (known.count(s)) continue;
    utils::Doc msg = utils::aboveNoOverlap(
        utils::text(kind + " `" + name + "' references action "),
        utils::nest(2, utils::text("fact " + wf::quoted(factTagName(fact.factTag)) + " (arity " +
                                   std::to_string(s.arity) + ", " +
                                   multiplicityText(s.multiplicity) + ") ")));
    out.push_back(
        {topic, utils::aboveNoOverlap(msg, utils::text("but no rule has such an action."))});
  }
  return out;
}

}  // namespace wf_lemmas

// Collects the facts of intruder rules, expanded rules, rule variants and lemmas, in this order.
// The order shows in the output: factGroups keeps it within a family, and the reserved name check
// reports origin by origin. Restrictions are not included, so their facts play no part in the
// checks built on this list.
FactOccurrences factOccurrences(const std::vector<IntrRuleAC>& intruderRules, const Items& items,
                                const std::vector<ProtoRuleE>& expandedRules) {
  using namespace wf_lemmas;
  FactOccurrences out;
  for (const auto& r : intruderRules) out.push_back(ruleOccurrence(r));
  for (const auto& r : expandedRules) out.push_back(ruleOccurrence(r));
  // Variants come from the stored items, since the expanded list holds just the rules themselves.
  // They are taken as written, without macro expansion.
  for (const auto& item : items)
    if (const auto* r = std::get_if<RuleItem<OpenProtoRule>>(&item))
      for (const auto& v : r->rule._oprRuleAC) out.push_back(ruleOccurrence(v));
  for (const auto& item : items)
    if (const auto* l = std::get_if<LemmaItem<ProofSkeleton>>(&item)) {
      FactOccurrence o{"Lemma `" + l->lemma._lName + "'", {}};
      for (const auto& f : formulaFacts(l->lemma._lFormula))
        o.facts.push_back({utils::text(utils::show(f)), factSignature(f)});
      out.push_back(std::move(o));
    }
  return out;
}

// Returns the signatures that lemmas and restrictions may use as actions: those of the expanded
// rules and of their stored variants. Premises and conclusions do not count, so a fact that is
// merely produced by a rule stays unknown as an action.
std::set<FactSignature> knownActions(const Items& items,
                                     const std::vector<ProtoRuleE>& expandedRules) {
  // These three are accepted without any rule that has them. Each is tied to arity 1 and to the
  // multiplicity given, so a K fact with two arguments would still be reported.
  std::set<FactSignature> out{
      {KUFact{}, 1, Persistent}, {DedFact{}, 1, Linear}, {ProtoFact{Linear, "K", 1}, 1, Linear}};
  for (const auto& r : expandedRules)
    for (const auto& f : r._rActs) out.insert(factSignature(f));
  for (const auto& item : items)
    if (const auto* r = std::get_if<RuleItem<OpenProtoRule>>(&item))
      for (const auto& v : r->rule._oprRuleAC)
        for (const auto& f : v._rActs) out.insert(factSignature(f));
  return out;
}

// Gives one report per origin, listing all its facts with reserved names, each with its signature
// below. As it goes through all occurrences, lemmas and variants are examined along with the
// rules.
WfErrorReport checkReservedFactNames(const FactOccurrences& occs) {
  WfErrorReport out;
  for (const auto& o : occs) {
    std::vector<utils::Doc> selected;
    for (const auto& e : o.facts)
      if (wf_lemmas::isReservedName(e.signature.tag))
        selected.push_back(utils::nest(
            2,
            utils::aboveNoOverlap(e.doc, utils::text("show:" + showFactSignature(e.signature)))));
    if (selected.empty()) continue;
    std::vector<utils::Doc> words;
    const std::string head = "The " + o.origin + " contains facts with reserved names:";
    // Splits the heading into words so that fsep can break it to the page width, which matters for
    // long rule names. The length test guards against an empty word at the end.
    std::size_t i = 0;
    while (i < head.size()) {
      while (i < head.size() && head[i] == ' ') ++i;
      std::size_t j = i;
      while (j < head.size() && head[j] != ' ') ++j;
      if (j > i) words.push_back(utils::text(head.substr(i, j - i)));
      i = j;
    }
    utils::Doc msg = utils::fsep(words);
    const utils::Doc facts = blankLineJoin(selected);
    // Without any printable fact the heading stands alone instead of being followed by a blank
    // line and nothing.
    if (!facts.isEmpty())
      msg = utils::aboveNoOverlap(utils::aboveNoOverlap(msg, emptyLine()), facts);
    out.push_back({topicReservedNames(), msg});
  }
  return out;
}

// Goes through the lemmas in item order and searches their formulas as written. The known set is
// computed by the caller, so that it can be shared with the restriction check.
WfErrorReport checkLemmaActions(const Items& items, const std::set<FactSignature>& known) {
  WfErrorReport out;
  for (const auto& item : items)
    if (const auto* l = std::get_if<LemmaItem<ProofSkeleton>>(&item))
      for (auto& w : wf_lemmas::actionCheck("Lemma", l->lemma._lName, l->lemma._lFormula, known,
                                            topicLemmaActions()))
        out.push_back(std::move(w));
  return out;
}

// The same lookup for restrictions, under a topic of its own. A restriction may refer to actions
// of any rule, just as a lemma may.
WfErrorReport checkRestrictionActions(const Items& items, const std::set<FactSignature>& known) {
  WfErrorReport out;
  for (const auto& item : items)
    if (const auto* r = std::get_if<RestrictionItem>(&item))
      for (auto& w :
           wf_lemmas::actionCheck("Restriction", r->restriction._rstrName,
                                  r->restriction._rstrFormula, known, topicRestrictionActions()))
        out.push_back(std::move(w));
  return out;
}

WfErrorReport checkLemmaAnnotations(const Items& items) {
  WfErrorReport out;
  for (const auto& item : items)
    if (const auto* l = std::get_if<LemmaItem<ProofSkeleton>>(&item))
      if (l->lemma._lTraceQuantifier == ExistsTrace &&
          hasAttribute<ReuseLemma>(l->lemma._lAttributes))
        out.push_back(
            {topicLemmaAnnotations(),
             utils::text("Lemma `" + l->lemma._lName + "': cannot reuse 'exists-trace' lemmas")});
  return out;
}

// Lists the equations that fail the subterm convergence test in one warning. The warning is
// advisory, as its text says: the equations may still be convergent and have the finite variant
// property.
WfErrorReport checkSubtermConvergence(const SignaturePure& sig) {
  const term::MaudeSig& m = sig._sigMaudeInfo;
  // If the signature is marked as convergent, the equations are not examined at all, so this flag
  // silences the warning for the whole theory.
  if (m.convergent) return {};
  std::vector<utils::Doc> rules;
  for (const auto& r : m.stRules)
    if (!term::isSubtermConvergentCtxtRule(r)) rules.push_back(term::prettyCtxtStRule(r));
  // Without this return a theory whose equations all pass the test would get a warning with an
  // empty list.
  if (rules.empty()) return {};
  utils::Doc msg = utils::text(
      "User-defined equations must be convergent and have the finite variant property. The "
      "following equations are not subterm convergent. If you are sure that the set of equations "
      "is nevertheless convergent and has the finite variant property, you can ignore this warning "
      "and continue \n");
  msg = utils::aboveNoOverlap(msg, utils::vcat(rules));
  msg = utils::aboveNoOverlap(
      msg, utils::text(" \n For more information, please refer to the manual : " +
                       std::string(manualModelingIssuesUrl) + " "));
  return {{topicSubtermConvergence(), msg}};
}

}  // namespace diduro::wf
