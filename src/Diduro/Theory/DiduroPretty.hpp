// The theory printers: single items (front-end elements, process definitions, macro blocks,
// restrictions, configuration blocks, tactics, predicates) and whole trace and diff theories. They
// are the writer side of the theory format: every blank matters, and a field they drop is lost on
// the next save.
//
// A whole theory is the `vsep` of its sections (header, configuration blocks, "begin", signature,
// tactics, heuristic, cache, items, "end"). The item documents are built in parallel; since the
// layout work happens when a document is rendered, `renderSections` also renders the sections in
// parallel and joins them as `vsep` would, giving the very text `utils::render` gives.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Constraint/Heuristics.hpp"
#include "Diduro/Model/Restriction.hpp"
#include "Diduro/Notation/Pretty.hpp"
#include "Diduro/Plico/Process.hpp"
#include "Diduro/Proof/Pretty.hpp"
#include "Diduro/Rule/RuleText.hpp"
#include "Diduro/Syntactic/Predicate.hpp"
#include "Diduro/Theory/DiduroObject.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Theory/ProcessDef.hpp"
#include "Diduro/Theory/TranslationElement.hpp"
#include "term/Macro.hpp"
#include "utils/Doc.hpp"
#include "utils/Parallel.hpp"

namespace diduro {

// ---- items --------------------------------------------------------------------------------------

// The process layout without highlighting, embedded rules in the rule syntax.
utils::Doc prettyProcess(const PlainProcess& p);
// An export text is written between double quotes with `\` as `\\` and `"` as `\"`, the escapes
// the export reader undoes; line breaks stay as they are.
utils::Doc prettyTranslationElement(const TranslationElement& e);
// "let  name  =  process": no parameters, unlike the translation element.
utils::Doc prettyProcessDef(const ProcessDef& d);
// Separated by ", " and filled.
utils::Doc prettyVarList(const std::vector<term::LVar>& vs);
// "name( params ) =  body", indented by 4 where it starts a line.
utils::Doc prettyMacro(const term::LNMacro& m);
// Empty for no macros; else "macros:" with the macros at column 8, all but the last ending in ",".
utils::Doc prettyMacros(const std::vector<term::LNMacro>& ms);
// The written formula, the safety note when the guarded form is closed and a safety formula, and
// the expanded formula in a comment when predicates were expanded. A formula without a guarded
// form gets no safety note.
utils::Doc prettyRestriction(const Restriction& r);
// As prettyRestriction with "[left]" or "[right]" after the name.
utils::Doc prettyEitherRestriction(const std::pair<Side, Restriction>& sr);
// "configuration: " and the text in double quotes.
utils::Doc prettyConfigBlock(const std::string& s);
// The filter text as stored; the words "&", "|" and "not" outside double quotes styled as
// operators. Keeping the text's own blanks keeps quoted arguments such as `regex "a b"` intact.
utils::Doc prettyGoalFilter(const std::string& s);
// "tactic: name", "presort: c", then the prio and deprio blocks (side by side when both are one
// line each). A presort without a one-character identifier prints its ranking text.
utils::Doc prettyTactic(const Tactic& t);
// "predicate: " fact "<=>" formula, both rendered as plain text.
utils::Doc prettyPredicate(const Predicate& p);
// Empty for no rankings; else "heuristic: " and the rankings' texts separated by blanks.
utils::Doc prettyHeuristic(const std::vector<GoalRanking>& rs);
// Empty for no tactics; else the tactics one directly below the other.
utils::Doc prettyTactics(const std::vector<Tactic>& ts);

// ---- rendering ----------------------------------------------------------------------------------

// The default rendering of `vsep(sections)`, the sections rendered in parallel: empty documents
// leave nothing, every other section is followed by one empty line except the last.
std::string renderSections(const std::vector<utils::Doc>& sections);

// The rule as written, when the printed rule shows the restrictions written inside it (and so not
// the restriction items that reading them generated); null when it shows those items' actions.
inline const ProtoRuleE* ruleWithWrittenRestrictions(const OpenProtoRule& r) {
  return &r._oprRuleE;
}
template <class R>
const ProtoRuleE* ruleWithWrittenRestrictions(const R&) {
  return nullptr;
}

// ---- trace theories -----------------------------------------------------------------------------

// Nothing after any item.
struct NoSectionAfter {
  utils::Doc operator()(std::size_t) const { return utils::Doc(); }
};

// The sections of a whole trace theory, in the order `vsep` joins them. The printers are those of
// the parts whose types differ between theory stages; `after(i)` is a section printed right after
// item i (what must be read after that item and belongs to no item of its own).
template <class SigDoc, class CacheDoc, class RuleDoc, class ProofDoc, class ElemDoc, class S,
          class C, class R, class P, class E, class After = NoSectionAfter>
std::vector<utils::Doc> diduroSections(const SigDoc& sigDoc, const CacheDoc& cacheDoc,
                                       const RuleDoc& ruleDoc, const ProofDoc& proofDoc,
                                       const ElemDoc& elemDoc, const Diduro<S, C, R, P, E>& thy,
                                       const After& after = After{}) {
  using Item = DiduroItem<R, P, E>;
  const auto configDoc = [](const Item& item) {
    const auto* c = std::get_if<ConfigBlockItem>(&item);
    return c ? prettyConfigBlock(c->config) : utils::Doc();
  };
  const auto itemDoc = [&](const Item& item) {
    return std::visit(
        [&](const auto& alt) -> utils::Doc {
          using A = std::decay_t<decltype(alt)>;
          if constexpr (std::is_same_v<A, RuleItem<R>>) {
            return ruleDoc(alt.rule);
          } else if constexpr (std::is_same_v<A, LemmaItem<P>>) {
            return prettyLemma(proofDoc, alt.lemma);
          } else if constexpr (std::is_same_v<A, RestrictionItem>) {
            return prettyRestriction(alt.restriction);
          } else if constexpr (std::is_same_v<A, TextItem>) {
            return prettyFormalComment(alt.text.first, alt.text.second);
          } else if constexpr (std::is_same_v<A, ConfigBlockItem>) {
            return utils::Doc();  // printed before "begin"
          } else if constexpr (std::is_same_v<A, PredicateItem>) {
            return prettyPredicate(alt.predicate);
          } else if constexpr (std::is_same_v<A, MacroItem>) {
            return prettyMacros(alt.macros);
          } else {
            return elemDoc(alt.element);
          }
        },
        item);
  };
  const std::vector<utils::Doc> configs = utils::parallelMap(configDoc, thy._thyItems);
  std::vector<utils::Doc> items = utils::parallelMap(itemDoc, thy._thyItems);
  // A restriction written inside a rule prints inside it, where the reader reads it; the
  // restriction items reading it generates (right before the rule) print nowhere else.
  for (std::size_t i = 0; i < thy._thyItems.size(); ++i) {
    const auto* rule = std::get_if<RuleItem<R>>(&thy._thyItems[i]);
    const ProtoRuleE* e = rule ? ruleWithWrittenRestrictions(rule->rule) : nullptr;
    if (!e) continue;
    const std::size_t n = generatedRestrictionActions(e->_rInfo, e->_rActs);
    if (n == 0 || n > i) continue;
    const std::string prefix = "Restr_" + std::get<StandRule>(e->_rInfo._preName).name + "_";
    bool all = true;
    for (std::size_t k = 0; k < n && all; ++k) {
      const auto* r = std::get_if<RestrictionItem>(&thy._thyItems[i - n + k]);
      all = r && r->restriction._rstrName == prefix + std::to_string(k + 1);
    }
    if (all)
      for (std::size_t k = 0; k < n; ++k) items[i - n + k] = utils::Doc();
  }

  std::vector<utils::Doc> out;
  out.reserve(items.size() + 8);
  out.push_back(kwDiduroName(utils::text(thy._thyName)));
  for (const auto& d : configs)
    if (!d.isEmpty()) out.push_back(d);
  out.push_back(kwDiduroBegin());
  out.push_back(lineComment_("Function signature and definition of the equational theory E"));
  out.push_back(sigDoc(thy._thySignature));
  out.push_back(prettyTactics(thy._thyTactic));
  out.push_back(prettyHeuristic(thy._thyHeuristic));
  out.push_back(cacheDoc(thy._thyCache));
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].isEmpty()) out.push_back(items[i]);
    utils::Doc extra = after(i);
    if (!extra.isEmpty()) out.push_back(std::move(extra));
  }
  out.push_back(kwEnd());
  return out;
}

template <class SigDoc, class CacheDoc, class RuleDoc, class ProofDoc, class ElemDoc, class S,
          class C, class R, class P, class E>
utils::Doc prettyDiduro(const SigDoc& sigDoc, const CacheDoc& cacheDoc, const RuleDoc& ruleDoc,
                        const ProofDoc& proofDoc, const ElemDoc& elemDoc,
                        const Diduro<S, C, R, P, E>& thy) {
  return utils::vsep(diduroSections(sigDoc, cacheDoc, ruleDoc, proofDoc, elemDoc, thy));
}

// ---- diff theories ------------------------------------------------------------------------------

// The sections of a whole diff theory: header, configuration blocks, "begin", signature comment,
// signature, tactics, heuristic, the macros of every macro item, the four caches (left, right,
// diff left, diff right), the other items, "end". A macro item prints nothing at its place, unless
// `macrosInPlace` asks for each macro block at its place (the form that reads back to the same
// items). `after(i)` is a section printed right after item i, as for trace theories.
template <class SigDoc, class CacheDoc, class SideRuleDoc, class DiffProofDoc, class ProofDoc,
          class S, class C, class DR, class SR, class DP, class SP, class After = NoSectionAfter>
std::vector<utils::Doc> diffDiduroSections(const SigDoc& sigDoc, const CacheDoc& cacheDoc,
                                           const SideRuleDoc& sideRuleDoc,
                                           const DiffProofDoc& diffProofDoc,
                                           const ProofDoc& proofDoc,
                                           const DiffDiduro<S, C, DR, SR, DP, SP>& thy,
                                           bool macrosInPlace = false,
                                           const After& after = After{}) {
  using Item = DiffDiduroItem<DR, SR, DP, SP>;
  const auto configDoc = [](const Item& item) {
    const auto* c = std::get_if<DiffConfigBlockItem>(&item);
    return c ? prettyConfigBlock(c->config) : utils::Doc();
  };
  const auto itemDoc = [&](const Item& item) {
    return std::visit(
        [&](const auto& alt) -> utils::Doc {
          using A = std::decay_t<decltype(alt)>;
          if constexpr (std::is_same_v<A, DiffRuleItem<DR>>) {
            return prettyDiffRule(alt.rule);
          } else if constexpr (std::is_same_v<A, EitherRuleItem<SR>>) {
            return sideRuleDoc(alt.rule);
          } else if constexpr (std::is_same_v<A, DiffLemmaItem<DP>>) {
            return prettyDiffLemma(diffProofDoc, alt.lemma);
          } else if constexpr (std::is_same_v<A, EitherLemmaItem<SP>>) {
            return prettyEitherLemma(proofDoc, alt.lemma);
          } else if constexpr (std::is_same_v<A, EitherRestrictionItem>) {
            return prettyEitherRestriction(alt.restriction);
          } else if constexpr (std::is_same_v<A, DiffTextItem>) {
            return prettyFormalComment(alt.text.first, alt.text.second);
          } else if constexpr (std::is_same_v<A, DiffMacroItem>) {
            return macrosInPlace ? prettyMacros(alt.macros) : utils::Doc();
          } else {
            return utils::Doc();  // macros and configuration blocks have their own sections
          }
        },
        item);
  };
  const std::vector<utils::Doc> configs = utils::parallelMap(configDoc, thy._diffThyItems);
  const std::vector<utils::Doc> items = utils::parallelMap(itemDoc, thy._diffThyItems);

  std::vector<utils::Doc> out;
  out.reserve(items.size() + 12);
  out.push_back(kwDiduroName(utils::text(thy._diffThyName)));
  for (const auto& d : configs)
    if (!d.isEmpty()) out.push_back(d);
  out.push_back(kwDiduroBegin());
  out.push_back(lineComment_("Function signature and definition of the equational theory E"));
  out.push_back(sigDoc(thy._diffThySignature));
  out.push_back(prettyTactics(thy._diffThyTactic));
  out.push_back(prettyHeuristic(thy._diffThyHeuristic));
  if (!macrosInPlace) out.push_back(prettyMacros(diffDiduroMacros(thy._diffThyItems)));
  out.push_back(cacheDoc(thy._diffThyCacheLeft));
  out.push_back(cacheDoc(thy._diffThyCacheRight));
  out.push_back(cacheDoc(thy._diffThyDiffCacheLeft));
  out.push_back(cacheDoc(thy._diffThyDiffCacheRight));
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].isEmpty()) out.push_back(items[i]);
    utils::Doc extra = after(i);
    if (!extra.isEmpty()) out.push_back(std::move(extra));
  }
  out.push_back(kwEnd());
  return out;
}

template <class SigDoc, class CacheDoc, class SideRuleDoc, class DiffProofDoc, class ProofDoc,
          class S, class C, class DR, class SR, class DP, class SP>
utils::Doc prettyDiffDiduro(const SigDoc& sigDoc, const CacheDoc& cacheDoc,
                            const SideRuleDoc& sideRuleDoc, const DiffProofDoc& diffProofDoc,
                            const ProofDoc& proofDoc, const DiffDiduro<S, C, DR, SR, DP, SP>& thy) {
  return utils::vsep(
      diffDiduroSections(sigDoc, cacheDoc, sideRuleDoc, diffProofDoc, proofDoc, thy));
}

// ---- open theories ------------------------------------------------------------------------------
// The documents are `prettyOpenDiduro`, `prettyOpenTranslatedDiduro` and `prettyOpenDiffDiduro`
// (OpenDiduro.hpp); these are their sections, and their texts rendered in parallel.

std::vector<utils::Doc> openDiduroSections(const OpenDiduro& thy);
std::vector<utils::Doc> openTranslatedDiduroSections(const OpenTranslatedDiduro& thy);
std::vector<utils::Doc> openDiffDiduroSections(const OpenDiffDiduro& thy);
// Equal to `utils::render` of the theory's document.
std::string prettyOpenDiduroText(const OpenDiduro& thy);
std::string prettyOpenDiffDiduroText(const OpenDiffDiduro& thy);

}  // namespace diduro
