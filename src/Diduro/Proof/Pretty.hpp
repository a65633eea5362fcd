// Proofs as proof scripts, the text the proof-script reader reads back. The layout is fixed here;
// how a single step is printed and how the keywords are decorated is the caller's, so plain,
// commented and marked-up proofs share these rules:
//   - a leaf that ends the proof by itself (a solved trace step; a mirrored diff step) prints its
//     step alone, every other leaf "by", one blank and its step;
//   - a step with a single case under the empty name prints its step and, below it at the same
//     indentation, that case's proof (a chain of such steps is a flat list);
//   - otherwise the step, then each case as "case" and its name with the case's proof below it,
//     indented by two, the cases separated by "next", then "qed" at the step's indentation.
#pragma once

#include <utility>
#include <vector>

#include "Diduro/Notation/Pretty.hpp"
#include "Diduro/Proof/Deep.hpp"
#include "Diduro/Proof/Step.hpp"
#include "utils/Doc.hpp"

namespace diduro {

namespace proof_detail {

inline bool endsAlone(const ProofMethod& m) {
  const auto* f = std::get_if<Finished>(&m);
  return f && std::holds_alternative<Solved>(f->result);
}
inline bool endsAlone(const DiffProofMethod& m) {
  return std::holds_alternative<DiffMirrored>(m);
}
template <class Step, class P, class W>
utils::Doc prettyTree(const P& step, const W& wrap, const LTree<CaseName, Step>& t) {
  return deep([&]() -> utils::Doc {
    const auto& n = t.node();
    const Step& s = n.root;
    if (n.children.empty()) {
      if (endsAlone(methodOf(s))) return step(s);
      return utils::beside(wrap(s, utils::beside(kwBy(), utils::text(" "))), step(s));
    }
    if (n.children.size() == 1 && n.children.begin()->first.empty())
      return utils::aboveNoOverlap(step(s), prettyTree(step, wrap, n.children.begin()->second));
    std::vector<utils::Doc> blocks;
    blocks.reserve(2 * n.children.size());
    for (const auto& [name, sub] : n.children) {
      if (!blocks.empty()) blocks.push_back(wrap(s, kwNext()));
      utils::Doc header = wrap(sub.root(), utils::besideSp(kwCase(), utils::text(name)));
      blocks.push_back(utils::nest(2, utils::aboveNoOverlap(header, prettyTree(step, wrap, sub))));
    }
    return utils::aboveNoOverlap(utils::aboveNoOverlap(step(s), utils::vcat(blocks)),
                                 wrap(s, kwQED()));
  });
}

}  // namespace proof_detail

// `step` maps a step to its document; `wrap` takes a step and a keyword document and gives the
// keyword's document: "by", "next" and "qed" come with the node's own step, each "case" header
// with the root step of that case's proof.
template <class P, class W, class A>
utils::Doc prettyProofWith(const P& step, const W& wrap, const Proof<A>& p) {
  return proof_detail::prettyTree(step, wrap, p);
}
template <class P, class W, class A>
utils::Doc prettyDiffProofWith(const P& step, const W& wrap, const DiffProof<A>& p) {
  return proof_detail::prettyTree(step, wrap, p);
}

// The methods' own texts, keywords as they are; annotations are not printed.
template <class A>
utils::Doc prettyProof(const Proof<A>& p) {
  return prettyProofWith([](const ProofStep<A>& s) { return prettyProofMethod(s.psMethod); },
                         [](const ProofStep<A>&, const utils::Doc& k) { return k; }, p);
}
template <class A>
utils::Doc prettyDiffProof(const DiffProof<A>& p) {
  return prettyDiffProofWith(
      [](const DiffProofStep<A>& s) { return prettyDiffProofMethod(s.dpsMethod); },
      [](const DiffProofStep<A>&, const utils::Doc& k) { return k; }, p);
}

}  // namespace diduro
