// Single lemmas read from a text, alone or against a theory's macros and predicates.
#include "Diduro/Model/Formula.hpp"
#include "Diduro/Reader/Lemma.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "utils/Show.hpp"

namespace diduro::reader {

namespace ps = utils::parsec;

namespace single_lemma {

using Read = std::pair<ps::SourcePos, ProtoLemma<SyntacticLNFormula, ProofSkeleton>>;

// Where the lemma starts, and the lemma; nothing but white space and comments may follow it.
Parser<Read> lemmaAlone() {
  // The position is taken before the lemma so that an error found only after the parse, such as a
  // failed predicate expansion, can still be reported at the lemma's start.
  static const Parser<Read> p = ps::pairP(
      ps::getPosition<ParserState>(), ps::skipAfter(lemma(std::nullopt), ps::eof<ParserState>()));
  return p;
}

}  // namespace single_lemma

// Index 0 of the result holds the parse error, index 1 the lemma. The start position read with the
// lemma is dropped, since nothing after the parse can fail here.
ParseResult<ProtoLemma<SyntacticLNFormula, ProofSkeleton>> parseLemma(std::string_view text) {
  using L = ProtoLemma<SyntacticLNFormula, ProofSkeleton>;
  auto r = parseString({}, "<unknown source>", single_lemma::lemmaAlone(), text);
  if (r.index() == 0) return ParseResult<L>(std::in_place_index<0>, std::move(std::get<0>(r)));
  return ParseResult<L>(std::in_place_index<1>, std::move(std::get<1>(r).second));
}

ParseResult<ProtoLemma<LNFormula, ProofSkeleton>> parseLemmaWithMacros(const OpenDiduro& thy,
                                                                       std::string_view text) {
  using L = ProtoLemma<LNFormula, ProofSkeleton>;
  const std::vector<term::LNMacro> macros = diduroMacros(thy);
  std::vector<MacroHead> heads;
  heads.reserve(macros.size());
  // The parser state gets each macro by name and parameter count only; the full macros are needed
  // again after the parse, when they are applied to the formula.
  for (const auto& m : macros)
    heads.push_back(MacroHead{m.name, static_cast<std::int64_t>(m.params.size())});
  auto r = parseStringWState(mkMacroStateSig(thy._thySignature._sigMaudeInfo, heads),
                             "<unknown source>", single_lemma::lemmaAlone(), text);
  if (r.index() == 0) return ParseResult<L>(std::in_place_index<0>, std::move(std::get<0>(r)));
  auto& [start, l] = std::get<1>(r);
  // Predicates are expanded before macros are applied, so the macros also act on what the
  // predicates bring in. A FactTag instead of a formula means the expansion failed at that fact.
  PredicateExpansion f = expandFormula(diduroPredicates(thy), l._lFormula);
  if (const auto* tag = std::get_if<FactTag>(&f))
    return ParseResult<L>(std::in_place_index<0>,
                          ParseError(start, {{ps::MessageKind::Message,
                                              "Error expanding lemma: " + utils::show(*tag)}}));
  LNFormula expanded = std::get<LNFormula>(std::move(f));
  // The result keeps both the formula with macros applied and the merely expanded one, so
  // `expanded` must still be whole here and is moved only into the lemma below.
  LNFormula applied = applyMacroInFormula(macros, expanded);
  return ParseResult<L>(std::in_place_index<1>,
                        L{l._lName, l._lPlaintext, l._lModified, l._lTraceQuantifier,
                          std::move(applied), std::move(expanded), l._lAttributes, l._lProof});
}

}  // namespace diduro::reader
