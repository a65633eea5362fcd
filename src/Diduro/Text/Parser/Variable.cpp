// The variable parsers, built from the identifier, colon and prefix-character tokens.
#include "Diduro/Text/Parser/Variable.hpp"

#include "Diduro/Text/Parser/ParserState.hpp"

namespace diduro::text::parser {

namespace ps = utils::parsec;
using term::LSort;
using term::LVar;

namespace {

using Named = std::pair<std::string, utils::Integer>;

Parser<LVar> withSort(LSort s, Parser<Named> name) {
  return ps::fmap([s](Named&& n) { return LVar(std::move(n.first), s, std::move(n.second)); }, std::move(name));
}

// name, ":", the sort's suffix; given back whole when any part fails.
Parser<LVar> suffixNotation(LSort s) {
  return ps::try_(withSort(s, ps::skipAfter(indexedIdentifier(), ps::then(colon(), symbol_(term::sortSuffix(s))))));
}

// The prefix character (none for messages) directly before the name; once read it commits.
Parser<LVar> prefixNotation(LSort s) {
  const char prefix = term::sortPrefix(s);
  if (prefix == '\0') return withSort(s, indexedIdentifier());
  return withSort(s, ps::then(ps::char_<ParserState>(static_cast<char32_t>(prefix)), indexedIdentifier()));
}

}  // namespace

Parser<LVar> sortedLVar(const std::vector<LSort>& sorts) {
  std::vector<Parser<LVar>> alts;
  for (LSort s : sorts) alts.push_back(suffixNotation(s));
  for (LSort s : sorts) alts.push_back(prefixNotation(s));
  return ps::choice(std::move(alts));
}

Parser<LVar> lvar() {
  static const Parser<LVar> p =
      sortedLVar({term::LSortPub, term::LSortFresh, term::LSortMsg, term::LSortNode, term::LSortNat});
  return p;
}

Parser<LVar> msgvar() {
  static const Parser<LVar> p = sortedLVar({term::LSortFresh, term::LSortPub, term::LSortNat, term::LSortMsg});
  return p;
}

Parser<LVar> nodevar() {
  static const Parser<LVar> p = ps::label(
      ps::choice<LVar, ParserState>({suffixNotation(term::LSortNode), prefixNotation(term::LSortNode),
                                     withSort(term::LSortNode, indexedIdentifier())}),
      "timepoint variable");
  return p;
}

}  // namespace diduro::text::parser
