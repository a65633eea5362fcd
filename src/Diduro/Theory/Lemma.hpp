// What the driver, the automatic sources lemma and front ends ask of a lemma (source kind, system
// trace quantifier, sides, macros), lemmas built around proof skeletons, and the lemma printers:
// the writer side of the theory format, whose texts the lemma readers read back.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/Heuristics.hpp"
#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Model/Formula.hpp"
#include "Diduro/Notation/Pretty.hpp"
#include "Diduro/Proof/Skeleton.hpp"
#include "Diduro/Theory/LemmaItem.hpp"
#include "term/Macro.hpp"
#include "utils/Doc.hpp"

namespace diduro {

// ---- queries and updates --------------------------------------------------------------------

SystemTraceQuantifier toSystemTraceQuantifier(TraceQuantifier q);

// `RawSource` with `SourceLemma` among the attributes, whatever the quantifier.
template <class F, class P>
SourceKind lemmaSourceKind(const ProtoLemma<F, P>& l) {
  return hasAttribute<SourceLemma>(l._lAttributes) ? SourceKind::RawSource
                                                   : SourceKind::RefinedSource;
}
// An all-traces lemma with `SourceLemma`.
template <class F, class P>
bool isSourceLemma(const ProtoLemma<F, P>& l) {
  return l._lTraceQuantifier == AllTraces && hasAttribute<SourceLemma>(l._lAttributes);
}
template <class F, class P>
bool isLeftLemma(const ProtoLemma<F, P>& l) {
  return hasAttribute<LHSLemma>(l._lAttributes);
}
template <class F, class P>
bool isRightLemma(const ProtoLemma<F, P>& l) {
  return hasAttribute<RHSLemma>(l._lAttributes);
}
// The side attribute in front of the others, also when the lemma has it already.
template <class F, class P>
ProtoLemma<F, P> addLeftLemma(ProtoLemma<F, P> l) {
  l._lAttributes.insert(l._lAttributes.begin(), LHSLemma{});
  return l;
}
template <class F, class P>
ProtoLemma<F, P> addRightLemma(ProtoLemma<F, P> l) {
  l._lAttributes.insert(l._lAttributes.begin(), RHSLemma{});
  return l;
}

// The formula with the macros applied; the formula before that becomes the written one.
template <class P>
ProtoLemma<LNFormula, P> applyMacroInLemma(const std::vector<term::LNMacro>& macros,
                                           ProtoLemma<LNFormula, P> l) {
  LNFormula expanded = applyMacroInFormula(macros, l._lFormula);
  l._lOriginalFormula = std::move(l._lFormula);
  l._lFormula = std::move(expanded);
  return l;
}

// ---- lemmas around skeletons ----------------------------------------------------------------

inline constexpr char kUnprovenPlaintext[] = "Unpr_inSkeleton";

// Plaintext "Unpr_inSkeleton", not modified, the formula also as the written one, proof "sorry".
template <class F>
ProtoLemma<F, ProofSkeleton> unprovenLemma(std::string name, std::vector<LemmaAttribute> attributes,
                                           TraceQuantifier q, F formula) {
  std::optional<F> original(formula);
  return ProtoLemma<F, ProofSkeleton>{
      std::move(name),     kUnprovenPlaintext,    false,          q, std::move(formula),
      std::move(original), std::move(attributes), unprovenProof()};
}
// Every field from its argument; the formula is also the written one. Note the argument order:
// the attributes come before the quantifier and the formula.
template <class F, class P>
ProtoLemma<F, P> skeletonLemma(std::string name, std::string plaintext, bool modified,
                               std::vector<LemmaAttribute> attributes, TraceQuantifier q, F formula,
                               P proof) {
  std::optional<F> original(formula);
  return ProtoLemma<F, P>{
      std::move(name),     std::move(plaintext),  modified,        q, std::move(formula),
      std::move(original), std::move(attributes), std::move(proof)};
}
inline DiffLemma<DiffProofSkeleton> unprovenDiffLemma(std::string name,
                                                      std::vector<LemmaAttribute> attributes) {
  return DiffLemma<DiffProofSkeleton>{std::move(name), std::move(attributes), unprovenDiffProof()};
}
template <class P>
DiffLemma<P> skeletonDiffLemma(std::string name, std::vector<LemmaAttribute> attributes, P proof) {
  return DiffLemma<P>{std::move(name), std::move(attributes), std::move(proof)};
}

// ---- printers -------------------------------------------------------------------------------

// The form written between the brackets of a lemma head; a `LemmaTactic` is the empty document.
utils::Doc prettyLemmaAttribute(const LemmaAttribute& a);
// "exists-trace" or "all-traces".
utils::Doc prettyTraceQuantifier(TraceQuantifier q);
// The name alone, or the name, a blank and the bracketed attributes separated by ", ". A
// `LemmaTactic` is left out, brackets included when nothing else remains: the readers accept no
// empty element.
utils::Doc prettyNameWithAttributes(const std::string& name,
                                    const std::vector<LemmaAttribute>& attributes);

template <class F, class P>
utils::Doc prettyLemmaName(const ProtoLemma<F, P>& l) {
  return prettyNameWithAttributes(l._lName, l._lAttributes);
}
template <class P>
utils::Doc prettyDiffLemmaName(const DiffLemma<P>& l) {
  return utils::text(l._lDiffName);
}

// The lemma without its proof: the head, the quantifier with the written formula (the current
// one when there is none) in double quotes, and the comment with the guarded form of the current
// formula, or why it has none.
utils::Doc prettyLemmaWithoutProof(const std::string& name,
                                   const std::vector<LemmaAttribute>& attributes, TraceQuantifier q,
                                   const LNFormula& formula,
                                   const std::optional<LNFormula>& originalFormula);

// `proofDoc` maps the lemma's proof to its document.
template <class PP, class P>
utils::Doc prettyLemma(PP&& proofDoc, const ProtoLemma<LNFormula, P>& l) {
  return utils::aboveNoOverlap(
      prettyLemmaWithoutProof(l._lName, l._lAttributes, l._lTraceQuantifier, l._lFormula,
                              l._lOriginalFormula),
      proofDoc(l._lProof));
}
// The side is not printed: a side lemma shows it through its "left" or "right" attribute.
template <class PP, class P>
utils::Doc prettyEitherLemma(PP&& proofDoc, const std::pair<Side, ProtoLemma<LNFormula, P>>& sl) {
  return prettyLemma(std::forward<PP>(proofDoc), sl.second);
}
// "diffLemma name [attrs]:" and the proof below. The attributes are printed because the diff-lemma
// reader reads them: leaving them out dropped heuristics, hidden lemmas and output targets on
// every save.
template <class PP, class P>
utils::Doc prettyDiffLemma(PP&& proofDoc, const DiffLemma<P>& l) {
  utils::Doc head = utils::besideSp(
      kwDiffLemma(),
      utils::beside(prettyNameWithAttributes(l._lDiffName, l._lDiffAttributes), utils::char_(':')));
  return utils::aboveNoOverlap(head, proofDoc(l._lDiffProof));
}

// ---- document helpers of the theory printers ------------------------------------------------

// "[left]" or "[right]".
utils::Doc prettySide(Side s);
// With an empty header the body as a block comment; otherwise the one text header{*body*}.
utils::Doc prettyFormalComment(const std::string& header, const std::string& body);
// The empty document: a separator that prints nothing.
utils::Doc emptyString();

}  // namespace diduro
