// The let block of rules.
#include "Diduro/Reader/Let.hpp"

#include "Diduro/Reader/Term.hpp"
#include "Diduro/Reader/Variable.hpp"

namespace diduro::reader {

namespace ps = utils::parsec;

// The list must not be empty, since its last element seeds the fold; `many1` in `genericletBlock`
// ensures this for `letBlock`.
term::LNSubst letSubstitution(std::vector<std::pair<term::LVar, term::LNTerm>> defs) {
  term::LNSubst acc;
  acc.sMap.insert_or_assign(std::move(defs.back().first), std::move(defs.back().second));
  // Walks from the second last definition to the first. For x = a, y = f(x) it starts with {y ->
  // f(x)} and ends with {y -> f(a), x -> a}.
  for (std::size_t i = defs.size() - 1; i-- > 0;)
    acc = term::compose(term::substFromList<term::Name, term::LVar>({defs[i]}), acc);
  return acc;
}

Parser<term::LNSubst> letBlock() {
  static const Parser<term::LNSubst> p = ps::fmap(
      [](std::vector<std::pair<term::LVar, term::LNTerm>>&& defs) {
        return letSubstitution(std::move(defs));
      },
      ps::between(symbol_("let"), symbol_("in"),
                  genericletBlock(sortedLVar({term::LSortMsg, term::LSortNat}), lnterm())));
  return p;
}

}  // namespace diduro::reader
