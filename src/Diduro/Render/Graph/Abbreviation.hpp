// Short names for long terms that recur among the facts of a graph's nodes: each chosen term gets
// an upper-case name made of the first letters of its head symbol and a running number per
// prefix (SE1, SE2, H1), carried as a message variable so that it prints wherever a term prints.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "Diduro/Render/Graph/GraphRepr.hpp"
#include "term/LTerm.hpp"
#include "term/Position.hpp"

namespace diduro::graph {

struct AbbreviationOptions {
  // How many terms may be chosen while their weight is below `aoAlwaysAbbrevWeight`.
  std::int64_t aoAbbrevsSoftLimit = 10;
  // A weight from which a term is chosen however many are chosen already.
  std::int64_t aoAlwaysAbbrevWeight = 30;
  // The first number under each prefix.
  std::int64_t aoFirstIndex = 1;
  // The most letters of a prefix; 0 or less gives bare numbers.
  std::int64_t aoPrefixLength = 2;

  friend bool operator==(const AbbreviationOptions&, const AbbreviationOptions&) = default;
  friend std::strong_ordering operator<=>(const AbbreviationOptions&,
                                          const AbbreviationOptions&) = default;
};

inline constexpr AbbreviationOptions defaultAbbreviationOptions{10, 30, 1, 2};

// Each chosen term to its abbreviation (a message variable of index 0) and its expansion (the
// term with its arguments abbreviated, never itself).
using Abbreviations = std::map<term::LNTerm, std::pair<term::LNTerm, term::LNTerm>>;

// The table for the terms of the facts of the graph's nodes (top level, then each cluster's).
// Names never equal a word of the graph's text, upper-cased.
Abbreviations computeAbbreviations(const GraphRepr& g, const AbbreviationOptions& opts);

// The abbreviation of exactly this term; nothing for a term that merely contains a key.
std::optional<term::LNTerm> lookupAbbreviation(const Abbreviations& table, const term::LNTerm& t);

// Replaces, top-down, every subterm for which `lookup` yields a term.
template <class Lookup>
term::LNTerm applyAbbreviationsTerm(Lookup&& lookup, const term::LNTerm& t) {
  return term::replaceSubterm(
      [&](const term::LNTerm& s) -> std::optional<term::LNTerm> { return lookup(s); }, t);
}

// The fact with each term passed through `applyAbbreviationsTerm`; tag and annotations kept.
template <class Lookup>
LNFact applyAbbreviationsFact(Lookup&& lookup, const LNFact& f) {
  LNFact out = f;
  for (term::LNTerm& t : out.factTerms) t = applyAbbreviationsTerm(lookup, t);
  return out;
}

}  // namespace diduro::graph
