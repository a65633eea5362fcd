// The checks of a trace theory and of a diff theory: the shared lists computed once, then every
// check in its fixed order, the unmatched lemma arguments first.
#include "Diduro/Checks/Wellformedness/Checks.hpp"
#include "Diduro/Rule/RuleOps.hpp"

namespace diduro {

namespace wf_driver {

// Takes the list by value and moves its entries, so results of the checks pass through without
// copying their documents. Entries go at the end, which makes the order of the calls below the
// order of the report.
void append(WfErrorReport& out, WfErrorReport more) {
  for (auto& w : more) out.push_back(std::move(w));
}

// Puts all unmatched arguments into one report entry, or adds none if there are none. For "a" and
// "b" the line starts with --> 'a', 'b' from arguments; the opening and closing quotes are outside
// the loop, so the loop adds just the separators.
void appendLemmaArguments(WfErrorReport& out, const std::vector<std::string>& unmatched) {
  if (unmatched.empty()) return;
  std::string line = "--> '";
  for (std::size_t i = 0; i < unmatched.size(); ++i) line += (i ? "', '" : "") + unmatched[i];
  line += "' from arguments do(es) not correspond to a specified lemma in the theory ";
  out.push_back({wf::topicLemmaArguments(), utils::text(line)});
}

}  // namespace wf_driver

// A final '*' makes the argument a prefix pattern: "auth*" matches "auth" and "auth_server". A
// lone "*" leaves an empty prefix, which matches any name. A star elsewhere is an ordinary
// character. Searching backwards from position 0 tests the start of the name only.
bool lemmaArgumentMatches(const std::string& arg, const std::string& name) {
  if (!arg.empty() && arg.back() == '*') return name.rfind(arg.substr(0, arg.size() - 1), 0) == 0;
  return arg == name;
}

std::vector<std::string> checkLemmaArguments(const std::vector<std::string>& lemmasToProve,
                                             const std::vector<std::string>& lemmaNames) {
  // A single empty argument means that no lemma was named, so it is not looked up. An empty
  // argument next to others goes through the loop and is reported unless a lemma has an empty
  // name.
  if (lemmasToProve.size() == 1 && lemmasToProve.front().empty()) return {};
  std::vector<std::string> unmatched;
  for (const auto& arg : lemmasToProve) {
    bool found = false;
    for (const auto& n : lemmaNames)
      if (lemmaArgumentMatches(arg, n)) {
        found = true;
        break;
      }
    // Inserting at the front reverses the arguments: if "x" and then "y" match nothing, the result
    // is "y", "x", and the message lists them in that order.
    if (!found) unmatched.insert(unmatched.begin(), arg);
  }
  return unmatched;
}

// Prepares the macro-expanded rules, lemma names, fact occurrences and fact groups once, then
// appends the result of each check to one report. The checks do not depend on each other's
// results, so their order decides just the order of the warnings. An empty report means that no
// check complained.
WfErrorReport checkWellformedness(bool actionChecks, const OpenDiduro& thy,
                                  const SignatureWithMaude& sig) {
  using namespace wf;
  using wf_driver::append;
  const Items& items = thy._thyItems;
  const auto macros = diduroMacros(items);
  std::vector<ProtoRuleE> rules;
  for (const auto& r : diduroRules(items)) rules.push_back(applyMacroInRule(macros, r._oprRuleE));
  std::vector<std::string> lemmaNames;
  for (const auto& l : diduroLemmas(items)) lemmaNames.push_back(l._lName);
  // Built from the expanded rules, so the facts shown for them are free of macros. The groups
  // derived from it serve the capitalization, arity and multiplicity checks, which saves sorting
  // all occurrences three times.
  const FactOccurrences occs = factOccurrences(thy._thyCache, items, rules);
  const auto groups = factGroups(occs);
  // This is the signature stored in the theory, which supplies function symbols. The variant check
  // below needs the Maude handle from the sig parameter instead.
  const term::MaudeSig& msig = thy._thySignature._sigMaudeInfo;

  WfErrorReport out;
  wf_driver::appendLemmaArguments(out,
                                  checkLemmaArguments(thy._thyOptions._lemmasToProve, lemmaNames));
  for (const auto& r : rules)
    append(out, checkUnboundVariables("rule `" + wfRuleName(r) + "' has unbound variables: ",
                                      r._rInfo, r._rPrems, r._rConcs, r._rActs));
  append(out, checkFreshPublicConstants(rules));
  append(out, checkPublicConstantCapitalization(rules));
  for (const auto& r : rules)
    append(out, checkVariableClashes("rule `" + wfRuleName(r) + "': ", r));
  // Goes back to the stored rules instead of the expanded list, because the manual variants are
  // kept beside them. The macros are passed along so that the check can expand them.
  for (const auto& r : diduroRules(items))
    append(out, checkRuleVariants(
                    sig._sigMaudeInfo, macros,
                    "Rule `" + wfRuleName(r._oprRuleE) + "' cannot confirm manual variants:",
                    r._oprRuleE, r._oprRuleAC));
  append(out, checkReservedFactNames(occs));
  append(out, checkReservedFactsInRules(rules));
  append(out, checkFreshFactArguments(rules));
  append(out, checkSpecialFacts(rules));
  append(out, checkFactCapitalization(groups));
  append(out, checkFactArity(groups));
  append(out, checkFactMultiplicity(groups));
  append(out, checkLhsOnlyFacts(rules));
  append(out, checkUnmatchablePremises(msig.irreducibleFunSyms, rules));
  // The set of known actions is needed by these two checks alone, so it is built only when they
  // are wanted.
  if (actionChecks) {
    const auto known = knownActions(items, rules);
    append(out, checkLemmaActions(items, known));
    append(out, checkRestrictionActions(items, known));
  }
  // Separate passes put all lemma formulas before all restriction formulas, wherever they stand in
  // the theory. The macros are expanded before the check.
  for (const auto& item : items)
    if (const auto* l = std::get_if<LemmaItem<ProofSkeleton>>(&item))
      append(out, checkFormula("Lemma `" + l->lemma._lName + "'", msig,
                               applyMacroInFormula(macros, l->lemma._lFormula),
                               topicFormulaGuardedness()));
  for (const auto& item : items)
    if (const auto* r = std::get_if<RestrictionItem>(&item))
      append(out, checkFormula("Restriction `" + r->restriction._rstrName + "'", msig,
                               applyMacroInFormula(macros, r->restriction._rstrFormula),
                               topicFormulaGuardedness()));
  append(out, checkLemmaAnnotations(items));
  append(out, checkMultiplicationRestriction(msig.irreducibleFunSyms, rules));
  append(out, checkNatSorts(natCheckTerms(items, rules)));
  append(out, checkSubtermConvergence(thy._thySignature));
  return out;
}

// Follows the trace version with the lists from diffInputs, but has no switch for the action
// checks, which always run here. One combined fact usage check replaces the three on
// capitalization, arity and multiplicity, and manual variants are checked on the stored
// projections of the diff rules.
WfErrorReport checkWellformednessDiff(const OpenDiffDiduro& thy, const SignatureWithMaude& sig) {
  using namespace wf;
  using wf_driver::append;
  const DiffItems& items = thy._diffThyItems;
  const DiffInputs in = diffInputs(items);
  const std::vector<ProtoRuleE>& rules = in.diffRules;
  const term::MaudeSig& msig = thy._diffThySignature._sigMaudeInfo;
  // Only side lemmas can be named on the command line: a diff lemma's name does not count.
  std::vector<std::string> lemmaNames;
  for (const auto& [side, l] : in.sideLemmas) lemmaNames.push_back(l._lName);

  WfErrorReport out;
  wf_driver::appendLemmaArguments(
      out, checkLemmaArguments(thy._diffThyOptions._lemmasToProve, lemmaNames));
  for (const auto& r : rules)
    append(out, checkUnboundVariables("rule `" + wfRuleName(r) + "' has unbound variables: ",
                                      r._rInfo, r._rPrems, r._rConcs, r._rActs));
  append(out, checkFreshPublicConstants(rules));
  append(out, checkPublicConstantCapitalization(rules));
  for (const auto& r : rules) append(out, checkVariableClashes("rule `" + wfRuleName(r) + "':", r));
  append(out, checkReservedFactNames(in.occurrences));
  append(out, checkReservedFactsInRules(rules));
  // Cuts off the leading entries, which belong to the diff rules, because diffInputs pushes one
  // occurrence per diff rule before anything else. With 3 diff rules and 10 occurrences, entries 0
  // to 2 are copied. The end stays in range for the same reason.
  const FactOccurrences ruleEntries(
      in.occurrences.begin(), in.occurrences.begin() + static_cast<std::ptrdiff_t>(rules.size()));
  append(out, checkReservedPrefixes(ruleEntries));
  append(out, checkFreshFactArguments(rules));
  append(out, checkSpecialFacts(rules));
  append(out, checkDiffFactUsage(in.occurrences));
  append(out, checkLhsOnlyFacts(rules));
  // All four caches have the same type, so the compiler would not notice swapped arguments. They
  // are merged into one set, which is shared by the two action checks that follow.
  const auto known = diffKnownActions(in, items, thy._diffThyCacheLeft, thy._diffThyCacheRight,
                                      thy._diffThyDiffCacheLeft, thy._diffThyDiffCacheRight);
  append(out, checkDiffLemmaActions(known, in.sideLemmas));
  append(out, checkDiffRestrictionActions(known, in.sideRestrictions));
  append(out, checkProjectionVariants(sig._sigMaudeInfo, in.macros, in.withProjections));
  append(out, checkDiffRuleProjections(in.macros, in.withProjections));
  append(out, checkDiffFormulas(msig, in));
  append(out, checkDiffLemmaAnnotations(in.sideLemmas));
  append(out, checkMultiplicationRestriction(msig.irreducibleFunSyms, rules));
  append(out, checkNatSorts(natCheckTermsDiff(items, rules)));
  append(out, checkSubtermConvergence(thy._diffThySignature));
  return out;
}

}  // namespace diduro
