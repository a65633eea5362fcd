// Let blocks: "let", definitions `variable = term` one after the other, "in". A rule's block stands
// for one substitution in which later definitions see the earlier ones.
#pragma once

#include <utility>
#include <vector>

#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Reader/Token.hpp"
#include "term/LTerm.hpp"
#include "term/Subst.hpp"

namespace diduro::reader {

// The definitions only (no "let", no "in"), at least one; the list ends where no variable starts.
template <class V, class T>
Parser<std::vector<std::pair<V, T>>> genericletBlock(Parser<V> var, Parser<T> termP) {
  namespace ps = utils::parsec;
  return ps::many1(ps::pairP(std::move(var), ps::then(equalSign(), std::move(termP))));
}

// The definitions, in source order and at least one, as one substitution: the right fold of
// composition, so that a definition's term has the earlier definitions substituted into it.
term::LNSubst letSubstitution(std::vector<std::pair<term::LVar, term::LNTerm>> defs);

// A rule's let block as one substitution: the right fold of composition over the definitions, so
// that a definition's term has the earlier definitions substituted into it.
Parser<term::LNSubst> letBlock();

}  // namespace diduro::reader
