// The lemma items of the theory format: attributes and trace quantifiers, lemmas with their
// formula and proof script (kept also as source text without comments, so that a saved theory
// reads back with its proofs), and the diff lemmas of diff theories.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Diduro/Proof/Skeleton.hpp"
#include "Diduro/Reader/Formula.hpp"
#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Reader/ProofScript.hpp"
#include "Diduro/Reader/Rule.hpp"
#include "Diduro/Reader/Token.hpp"
#include "Diduro/Theory/LemmaItem.hpp"
#include "term/MaudeSig.hpp"
#include "utils/Warn.hpp"

namespace diduro::reader {

// The working directory is that of the theory file (nothing for a text); only the oracle
// rankings of "heuristic=" use it, and `diff` selects the ranking identifiers of diff theories.
using WorkDir = std::optional<std::string>;

inline constexpr char kTypingWarning[] =
    "Deprecation Warning: using 'typing' is retired notation, replace all uses of 'typing' by "
    "'sources'.";

// One attribute: "typing" (as "sources", with the deprecation warning once per run), "sources",
// "reuse", "diff_reuse", "use_induction", "hide_lemma=" name, "heuristic=" rankings,
// "output=" [targets], "left", "right".
Parser<LemmaAttribute> lemmaAttribute(bool diff, WorkDir workDir);
// The optional bracketed list; empty when no "[" starts here.
Parser<std::vector<LemmaAttribute>> lemmaAttributes(bool diff, WorkDir workDir);
// "all-traces" or "exists-trace"; all traces when neither is written. Never fails.
Parser<TraceQuantifier> traceQuantifier();

// The text without its comments: "//" up to the line break, "/*" through the next "*/" (no
// nesting) together with a line break right after it, and the line break right before either
// comment. Double-quoted regions are copied as they are: a formula may hold "//".
std::string stripComments(std::string_view text);

namespace lemma_parser {
std::string sourceText(const char32_t* text, std::size_t from, std::size_t to);
}

// "lemma", optional "(modulo E)", name, attributes, ":", quantifier, the formula in double quotes
// and an optional proof script ("sorry" without a reason when there is none).
template <class F>
Parser<ProtoLemma<F, ProofSkeleton>> protoLemma(Parser<F> formula, WorkDir workDir) {
  namespace ps = utils::parsec;
  using S = ParserState;
  using L = ProtoLemma<F, ProofSkeleton>;
  return ps::doP<L, S>([kw = symbol_("lemma"), modulo = ps::optional(moduloE()),
                        name = identifier(), attrs = lemmaAttributes(false, std::move(workDir)),
                        colon = colon(), quantifier = traceQuantifier(),
                        formula = doubleQuoted(std::move(formula)),
                        proof = ps::option(unprovenProof(), startProofSkeleton())](
                           ps::Do<S>& d) -> std::optional<L> {
    const std::size_t start = d.offset();
    if (!d.skip(kw) || !d.skip(modulo)) return std::nullopt;
    auto n = d(name);
    if (!n) return std::nullopt;
    auto as = d(attrs);
    if (!as || !d.skip(colon)) return std::nullopt;
    auto q = d(quantifier);
    if (!q) return std::nullopt;
    auto f = d(formula);
    if (!f) return std::nullopt;
    auto p = d(proof);
    if (!p) return std::nullopt;
    std::string plaintext = lemma_parser::sourceText(d.state().text, start, d.offset());
    std::optional<F> original(*f);
    return Lemma<F, ProofSkeleton>(std::move(*n), std::move(plaintext), false, *q, std::move(*f),
                                   std::move(original), std::move(*as), std::move(*p));
  });
}

// `protoLemma` over the formulas with predicate atoms; built once per working directory asked for.
Parser<ProtoLemma<SyntacticLNFormula, ProofSkeleton>> lemma(WorkDir workDir);
// Over plain formulas: syntactic sugar is refused.
Parser<ProtoLemma<LNFormula, ProofSkeleton>> plainLemma(WorkDir workDir);
// As `plainLemma`; the signature plays no part in reading.
Parser<ProtoLemma<LNFormula, ProofSkeleton>> lemmaWithMsig(const term::MaudeSig& sig,
                                                           WorkDir workDir);

// "diffLemma", name, attributes (read as a diff theory's), ":" and an optional diff proof script.
// When the channels given enable "parser", the first run writes the debug line "diffLemma".
Parser<DiffLemma<DiffProofSkeleton>> diffLemma(
    WorkDir workDir, std::optional<utils::TraceChannels> channels = std::nullopt);

}  // namespace diduro::reader
