// The checks only diff theories need: the lists they share, stored projections against their diff
// rule, reserved label prefixes, the actions and annotations of side lemmas and restrictions, and
// the one combined fact-usage check.
#include <algorithm>

#include "Diduro/Checks/Wellformedness/Checks.hpp"
#include "Diduro/Guarded/GuardedConvert.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "utils/List.hpp"
#include "utils/Show.hpp"
#include "utils/Utf8.hpp"

namespace diduro::wf {

namespace wf_diff_checks {

const char* sideText(Side s) {
  return s == Side::LHS ? "LHS" : "RHS";
}

const char* multiplicityText(Multiplicity m) {
  return m == Persistent ? "Persistent" : "Linear";
}

// Facts are gathered in the order premises, actions, conclusions, each as its printed form beside
// its signature, so that later checks can compare signatures and still show the user the fact. As
// a template it takes proto rules and their variants alike, since both have these three fields.
template <class R>
FactOccurrence ruleEntry(const R& r) {
  FactOccurrence o{"Rule `" + showRuleCaseName(r) + "'", {}};
  for (const auto* fs : {&r._rPrems, &r._rActs, &r._rConcs})
    for (const auto& f : *fs) o.facts.push_back({prettyWfFact(f), factSignature(f)});
  return o;
}

// The words of the text, each a document, set with fill-separation.
utils::Doc fillWords(const std::string& s) {
  std::vector<utils::Doc> words;
  std::size_t i = 0;
  // Each round skips blanks from i, then runs j to the end of the next word. For "The  rule" the
  // words are [0,3) and [5,9), and the double blank leaves no trace in the output.
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\n' && s[j] != '\t') ++j;
    // After trailing blanks both indexes stand at the end of the text, so this test keeps an empty
    // word out of the list.
    if (j > i) words.push_back(utils::text(s.substr(i, j - i)));
    i = j;
  }
  return utils::fsep(words);
}

// The first n characters (code points) of the name, lower-cased; the whole name when shorter.
std::string lowerPrefix(std::string_view name, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < name.size(); ++k) {
    // The start is kept because a failed decode must still move forward: one byte then counts as
    // one character. Without the reset to at + 1 the position after a malformed byte would depend
    // on what the decoder left in i.
    const std::size_t at = i;
    if (!utils::nextCodePoint(name, i)) i = at + 1;
  }
  // By now i is a byte offset, which for non-ASCII names is larger than the number of characters
  // counted. Cutting at i therefore never splits a character that was decoded.
  return lowerText(name.substr(0, i));
}

// Stacks the stored projection, "w.r.t." and the diff rule, with blank lines between them. Both
// rules are printed as the caller passes them; nothing is expanded here.
utils::Doc projectionWarning(const char* side, const ProtoRuleE& stored,
                             const ProtoRuleE& diffRule) {
  utils::Doc d = utils::text(std::string("Inconsistent ") + side + " rule");
  d = utils::aboveNoOverlap(d, utils::nest(2, prettyWfRule(stored)));
  d = utils::aboveNoOverlap(d, emptyLine());
  d = utils::aboveNoOverlap(d, utils::text("w.r.t."));
  d = utils::aboveNoOverlap(d, emptyLine());
  return utils::aboveNoOverlap(d, utils::nest(2, prettyWfRule(diffRule)));
}

// Adds the signature of the rule's diff label as well as those of its actions, so that a side
// lemma may refer to the label like any other action. Inserting into a set makes repeated calls
// for related rules harmless.
template <class R>
void addLabelAndActions(std::set<FactSignature>& out, const R& r) {
  out.insert(factSignature(diffLabelFact(diffLabel(r))));
  for (const auto& f : r._rActs) out.insert(factSignature(f));
}

// Looks up the signature of each action fact of the formula in the known set and reports those
// that are absent. A match needs the same tag, arity and multiplicity, so a name that differs in
// capitalization alone still counts as unknown. The restriction flag changes the wording only, not
// which facts are reported.
WfErrorReport actionCheck(const std::string& head, const LNFormula& f,
                          const std::set<FactSignature>& known, const std::string& topic,
                          bool restriction) {
  WfErrorReport out;
  // Duplicates are removed by comparing whole facts, not signatures, so two facts with one unknown
  // signature but different terms each get their own report.
  for (const auto& fact : utils::sortednub(formulaFacts(f))) {
    const FactSignature s = factSignature(fact);
    if (known.count(s)) continue;
    const std::string arity = std::to_string(s.arity);
    const std::string m = multiplicityText(s.multiplicity);
    // For a linear fact of arity 2 the restriction form ends in "(arity 2, Linear) ", while the
    // lemma form has "arity 2, Linear " without parentheses.
    const std::string line =
        restriction
            ? "fact " + wf::quoted(factTagName(fact.factTag)) + " (arity " + arity + ", " + m + ") "
            : "fact " + wf::quoted(factTagName(fact.factTag)) + " arity " + arity + ", " + m + " ";
    utils::Doc msg = utils::aboveNoOverlap(utils::text(head), utils::nest(2, utils::text(line)));
    out.push_back(
        {topic, utils::aboveNoOverlap(msg, utils::text("but no rule has such an action."))});
  }
  return out;
}

}  // namespace wf_diff_checks

// Collects once what the diff checks share. Diff rules are stored with macros expanded, while the
// projections, side lemmas and side restrictions stay as written, so a check that needs them
// expanded must apply in.macros itself.
DiffInputs diffInputs(const DiffItems& items) {
  using namespace wf_diff_checks;
  DiffInputs in;
  in.macros = diffDiduroMacros(items);
  for (const auto& r : diffDiduroDiffRules(items)) {
    in.diffRules.push_back(applyMacroInRule(in.macros, r._dprRule));
    // The whole stored rule is kept, and only when it carries both projections. The projection
    // checks dereference that optional without testing it, so this filter is their precondition.
    if (r._dprLeftRight) in.withProjections.push_back(r);
  }
  in.sideLemmas = diffDiduroLemmas(items);
  in.sideRestrictions = diffDiduroRestrictions(items);
  // The diff rules must come first, with exactly one entry each: the driver takes the first
  // diffRules.size() occurrences as the rule entries for the reserved prefix check. Anything put
  // before them, or a second entry for a rule, would shift that slice.
  for (const auto& r : in.diffRules) in.occurrences.push_back(ruleEntry(r));
  for (const auto& item : items)
    if (const auto* r = std::get_if<EitherRuleItem<OpenProtoRule>>(&item))
      in.occurrences.push_back(ruleEntry(r->rule.second._oprRuleE));
  // A second pass over the items, so that the variants of all side rules follow all the side rules
  // themselves. This order carries through to the reports that go through the occurrences one by
  // one.
  for (const auto& item : items)
    if (const auto* r = std::get_if<EitherRuleItem<OpenProtoRule>>(&item))
      for (const auto& v : r->rule.second._oprRuleAC) in.occurrences.push_back(ruleEntry(v));
  for (const auto& [side, l] : in.sideLemmas) {
    // The origin names the side, as in "Lemma LHS `secrecy'", because lemmas of both sides share
    // this list. The facts come from the formula as written, before macro expansion.
    FactOccurrence o{std::string("Lemma ") + sideText(side) + " `" + l._lName + "'", {}};
    for (const auto& f : formulaFacts(l._lFormula))
      o.facts.push_back({utils::text(utils::show(f)), factSignature(f)});
    in.occurrences.push_back(std::move(o));
  }
  return in;
}

// Lists the terms for the natural number sort check: first the expanded diff rules handed in, then
// side rules, side lemmas and side restrictions in item order, these as stored. Items of other
// kinds add nothing, and neither variants nor stored projections are visited.
std::vector<term::LNTerm> natCheckTermsDiff(const DiffItems& items,
                                            const std::vector<ProtoRuleE>& diffRules) {
  std::vector<term::LNTerm> out;
  for (const auto& r : diffRules) appendRuleTerms(out, r);
  for (const auto& item : items) {
    if (const auto* r = std::get_if<EitherRuleItem<OpenProtoRule>>(&item)) {
      appendRuleTerms(out, r->rule.second._oprRuleE);
    } else if (const auto* l = std::get_if<EitherLemmaItem<ProofSkeleton>>(&item)) {
      appendFormulaTerms(out, l->lemma.second._lFormula);
    } else if (const auto* s = std::get_if<EitherRestrictionItem>(&item)) {
      appendFormulaTerms(out, s->restriction.second._rstrFormula);
    }
  }
  return out;
}

// Compares each stored projection with the one computed from the diff rule. Every entry of
// withProjections must hold its pair of projections, as diffInputs ensures.
WfErrorReport checkDiffRuleProjections(const std::vector<term::LNMacro>& macros,
                                       const std::vector<DiffProtoRule>& withProjections) {
  WfErrorReport out;
  for (const auto& r : withProjections) {
    // The rules in withProjections are unexpanded, so macros are applied here before projecting.
    // The warning, on the other hand, prints r._dprRule, the form the user wrote.
    const ProtoRuleE expanded = applyMacroInRule(macros, r._dprRule);
    // The right side is looked at only if the left one agrees, so a rule gives at most one
    // warning. If both projections differ, the right one shows up only after the left has been
    // corrected.
    const auto& [left, right] = *r._dprLeftRight;
    // Stored projections are compared as written: they may add actions, never drop or reorder.
    if (!equalUpToAddedActions(left._oprRuleE, getLeftRule(expanded)))
      out.push_back(
          {topicLeftRule(), wf_diff_checks::projectionWarning("left", left._oprRuleE, r._dprRule)});
    else if (!equalUpToAddedActions(right._oprRuleE, getRightRule(expanded)))
      out.push_back({topicRightRule(),
                     wf_diff_checks::projectionWarning("right", right._oprRuleE, r._dprRule)});
  }
  return out;
}

// Hands the variants of both projections to the same check that trace rules use, left before
// right. Unlike the comparison with the diff rule, a complaint about the left side does not keep
// the right one from being checked.
WfErrorReport checkProjectionVariants(const term::MaudeHandle& h,
                                      const std::vector<term::LNMacro>& macros,
                                      const std::vector<DiffProtoRule>& withProjections) {
  WfErrorReport out;
  auto append = [&](WfErrorReport more) {
    for (auto& w : more) out.push_back(std::move(w));
  };
  for (const auto& r : withProjections) {
    const auto& [left, right] = *r._dprLeftRight;
    append(checkRuleVariants(
        h, macros, "Left rule `" + wfRuleName(left._oprRuleE) + "' cannot confirm manual variants:",
        left._oprRuleE, left._oprRuleAC));
    append(checkRuleVariants(
        h, macros,
        "Right rule `" + wfRuleName(right._oprRuleE) + "' cannot confirm manual variants:",
        right._oprRuleE, right._oprRuleAC));
  }
  return out;
}

// Returns the printed fact with its signature beneath, or nothing if the name is free of the
// prefixes. Tags other than ProtoFact pass, since the prefixes concern names chosen by the user.
std::optional<utils::Doc> hasReservedPrefix(const utils::Doc& fact, const FactSignature& s) {
  const auto* p = std::get_if<ProtoFact>(&s.tag);
  if (!p) return std::nullopt;
  using wf_diff_checks::lowerPrefix;
  // The lengths 8 and 9 are those of the two prefixes, and the comparison ignores case.
  // "DIFFIntrStep" is cut to "diffintr" and selected; "DiffPro" is shorter than 9, is compared
  // whole and passes.
  if (lowerPrefix(p->name, 8) != "diffintr" && lowerPrefix(p->name, 9) != "diffproto")
    return std::nullopt;
  const utils::Doc line = utils::text(showFactSignature(s));
  // With an empty document the signature line stands alone, so no fact text is needed for the
  // report to be readable.
  return fact.isEmpty() ? line : utils::aboveNoOverlap(fact, line);
}

// Gives one report per rule, with all its offending facts under a single heading. It trusts the
// caller to pass rule entries only; side lemmas and variants would be judged too if they were in
// the list.
WfErrorReport checkReservedPrefixes(const FactOccurrences& ruleEntries) {
  WfErrorReport out;
  for (const auto& o : ruleEntries) {
    std::vector<utils::Doc> selected;
    for (const auto& e : o.facts)
      if (auto item = hasReservedPrefix(e.doc, e.signature))
        selected.push_back(utils::nest(2, *item));
    if (selected.empty()) continue;
    utils::Doc msg = wf_diff_checks::fillWords(
        "The " + o.origin +
        " contains facts with reserved prefixes ('DiffIntr', 'DiffProto') inside names:");
    msg = utils::aboveNoOverlap(utils::aboveNoOverlap(msg, emptyLine()), blankLineJoin(selected));
    out.push_back({topicReservedPrefixes(), msg});
  }
  return out;
}

// Builds the set of action signatures that side lemmas and restrictions may refer to, as the union
// of what diff rules, projections, side rules, their variants and the four intruder caches offer.
// The union has no notion of side: an action found only in a right rule is also accepted in an LHS
// lemma.
std::set<FactSignature> diffKnownActions(const DiffInputs& in, const DiffItems& items,
                                         const std::vector<IntrRuleAC>& cacheLeft,
                                         const std::vector<IntrRuleAC>& cacheRight,
                                         const std::vector<IntrRuleAC>& diffCacheLeft,
                                         const std::vector<IntrRuleAC>& diffCacheRight) {
  using wf_diff_checks::addLabelAndActions;
  // These three signatures are accepted even if no rule has such an action. The K entry is a
  // linear ProtoFact of arity 1, so a K with two arguments is still reported.
  std::set<FactSignature> out{
      {KUFact{}, 1, Persistent}, {DedFact{}, 1, Linear}, {ProtoFact{Linear, "K", 1}, 1, Linear}};
  for (const auto& r : in.diffRules) addLabelAndActions(out, r);
  for (const auto& r : in.withProjections) {
    const auto& [left, right] = *r._dprLeftRight;
    // From the projections themselves only the actions are taken, without a label; the label is
    // added for their variants below and for the diff rule above.
    for (const auto* p : {&left, &right})
      for (const auto& f : p->_oprRuleE._rActs) out.insert(factSignature(f));
    for (const auto* p : {&left, &right})
      for (const auto& v : p->_oprRuleAC) addLabelAndActions(out, v);
  }
  for (const auto& item : items)
    if (const auto* r = std::get_if<EitherRuleItem<OpenProtoRule>>(&item)) {
      addLabelAndActions(out, r->rule.second._oprRuleE);
      for (const auto& v : r->rule.second._oprRuleAC) addLabelAndActions(out, v);
    }
  for (const auto* cache : {&cacheRight, &diffCacheRight, &cacheLeft, &diffCacheLeft})
    for (const auto& r : *cache) addLabelAndActions(out, r);
  return out;
}

// The formulas are searched as written, without macro expansion. That does not affect the lookup
// of an unchanged fact name and arity.
WfErrorReport checkDiffLemmaActions(const std::set<FactSignature>& known,
                                    const std::vector<SideLemma>& lemmas) {
  WfErrorReport out;
  for (const auto& [side, l] : lemmas)
    for (auto& w : wf_diff_checks::actionCheck(std::string(wf_diff_checks::sideText(side)) +
                                                   " lemma `" + l._lName + "' references action ",
                                               l._lFormula, known, topicLemmaActionsDiff(), false))
      out.push_back(std::move(w));
  return out;
}

WfErrorReport checkDiffRestrictionActions(const std::set<FactSignature>& known,
                                          const std::vector<std::pair<Side, Restriction>>& rs) {
  WfErrorReport out;
  for (const auto& [side, r] : rs)
    for (auto& w :
         wf_diff_checks::actionCheck(std::string(wf_diff_checks::sideText(side)) + "restriction `" +
                                         r._rstrName + "' references action ",
                                     r._rstrFormula, known, topicRestrictionActionsDiff(), true))
      out.push_back(std::move(w));
  return out;
}

// Runs the formula checks on all side lemmas first, then on all side restrictions. Macros are
// expanded here, because the lists in DiffInputs hold formulas as written and checkFormula is
// given no macros.
WfErrorReport checkDiffFormulas(const term::MaudeSig& sig, const DiffInputs& in) {
  using wf_diff_checks::sideText;
  WfErrorReport out;
  auto append = [&](WfErrorReport more) {
    for (auto& w : more) out.push_back(std::move(w));
  };
  for (const auto& [side, l] : in.sideLemmas)
    append(checkFormula(std::string(sideText(side)) + " Lemma `" + l._lName + "'", sig,
                        applyMacroInFormula(in.macros, l._lFormula),
                        topicFormulaGuardednessDiff()));
  for (const auto& [side, r] : in.sideRestrictions)
    append(checkFormula(std::string(sideText(side)) + " Restriction `" + r._rstrName + "'", sig,
                        applyMacroInFormula(in.macros, r._rstrFormula),
                        topicFormulaGuardednessDiff()));
  return out;
}

// A reuse lemma is reported when its quantifier is exists-trace; either property alone is
// accepted. Each such lemma gets its own report with its side.
WfErrorReport checkDiffLemmaAnnotations(const std::vector<SideLemma>& lemmas) {
  WfErrorReport out;
  for (const auto& [side, l] : lemmas)
    if (l._lTraceQuantifier == ExistsTrace && hasAttribute<ReuseLemma>(l._lAttributes))
      out.push_back({topicLemmaAnnotations(),
                     utils::text(std::string("Lemma ") + wf_diff_checks::sideText(side) + " `" +
                                 l._lName + "': cannot reuse 'exists-trace' lemmas")});
  return out;
}

// Does in one report per name what the trace theory splits into capitalization, arity and
// multiplicity. Occurrences are grouped by lower-cased name, then reduced to one per signature; a
// name is reported when two or more signatures remain.
WfErrorReport checkDiffFactUsage(const FactOccurrences& occs) {
  WfErrorReport out;
  for (std::vector<FlatOccurrence>& family : factGroups(occs)) {
    // The key has to be read before the family is moved into sortednubBy below. front() is valid
    // because factGroups returns only families of at least two occurrences.
    const std::string key = lowerFactTagName(family.front().fact.signature.tag);
    const auto distinct = utils::sortednubBy(
        [](const FlatOccurrence& a, const FlatOccurrence& b) {
          return a.fact.signature <=> b.fact.signature;
        },
        std::move(family));
    // Two rules that both use Foo with arity 1 leave one signature and no report. If a third uses
    // Foo with arity 2, two remain, and the report has two numbered lines, however often each form
    // occurs.
    if (distinct.size() < 2) continue;
    std::vector<utils::Doc> lines;
    for (const auto& o : distinct) {
      const FactSignature& s = o.fact.signature;
      utils::Doc line = utils::text(
          o.origin + ", capitalization  " + wf::quoted(factTagName(s.tag)) + ", " +
          std::to_string(s.arity) + ", " + wf_diff_checks::multiplicityText(s.multiplicity));
      if (!o.fact.doc.isEmpty()) line = utils::aboveNoOverlap(line, utils::nest(2, o.fact.doc));
      lines.push_back(line);
    }
    out.push_back({topicFactUsage(), utils::aboveNoOverlap(utils::text("\nFact `" + key + "':\n"),
                                                           utils::numbered_(lines))});
  }
  return out;
}

}  // namespace diduro::wf
