// The variable parsers, built from the identifier, colon and prefix-character tokens.
#include "Diduro/Reader/Variable.hpp"

#include <algorithm>

#include "Diduro/Reader/ParserState.hpp"

namespace diduro::reader {

namespace ps = utils::parsec;
using term::LSort;
using term::LVar;

namespace {

using Named = std::pair<std::string, utils::Integer>;

Parser<LVar> withSort(LSort s, Parser<Named> name) {
  return ps::fmap([s](Named&& n) { return LVar(std::move(n.first), s, std::move(n.second)); },
                  std::move(name));
}

// name, ":", the sort's suffix; given back whole when any part fails.
Parser<LVar> suffixNotation(LSort s) {
  return ps::try_(withSort(
      s, ps::skipAfter(indexedIdentifier(), ps::then(colon(), symbol_(term::sortSuffix(s))))));
}

// The prefix character (none for messages) directly before the name; once read it commits.
Parser<LVar> prefixNotation(LSort s) {
  const char prefix = term::sortPrefix(s);
  if (prefix == '\0') return withSort(s, indexedIdentifier());
  return withSort(
      s, ps::then(ps::char_<ParserState>(static_cast<char32_t>(prefix)), indexedIdentifier()));
}

// `whole`, a choice of the suffix notations, the prefix notations and a bare name of the given
// sort, with a bare name (as most variables are written) read once instead of once per
// alternative: when no colon follows it, every suffix notation fails without consuming (it reads
// the same name, then misses the colon), so does every prefix notation (a prefix is no letter),
// and the choice gives the reply of the bare name as it is.
Parser<LVar> bareNameFirst(Parser<LVar> whole, LSort sort) {
  return Parser<LVar>(
      [whole = std::move(whole), sort, name = indexedIdentifier()](ps::State<ParserState>& s) {
        const ps::Mark m = ps::mark(s);
        ps::Reply<Named> r = name(s);
        if (r.value && r.consumed && (s.atEnd() || s.peek() != U':'))
          return ps::Reply<LVar>::success(
              LVar(std::move(r.value->first), sort, std::move(r.value->second)), true,
              std::move(r.err));
        ps::reset(s, m);
        return whole(s);
      });
}

}  // namespace

// p, except that at a sort's prefix character that sort's prefix notation runs at once: every
// alternative before it in the choice fails there without consuming (a suffix notation starts with
// a name, another prefix notation with its own character), and the choice gives the reply of the
// one that consumes as it is.
Parser<LVar> prefixFirst(Parser<LVar> p, const std::vector<LSort>& sorts) {
  std::vector<std::pair<char32_t, Parser<LVar>>> byPrefix;
  for (LSort s : sorts)
    if (const char c = term::sortPrefix(s); c != '\0')
      byPrefix.emplace_back(static_cast<char32_t>(c), prefixNotation(s));
  return Parser<LVar>(
      [p = std::move(p), byPrefix = std::move(byPrefix)](ps::State<ParserState>& s) {
        if (!s.atEnd())
          for (const auto& [c, q] : byPrefix)
            if (s.peek() == c) return q(s);
        return p(s);
      });
}

Parser<LVar> sortedLVar(const std::vector<LSort>& sorts) {
  std::vector<Parser<LVar>> alts;
  for (LSort s : sorts) alts.push_back(suffixNotation(s));
  for (LSort s : sorts) alts.push_back(prefixNotation(s));
  Parser<LVar> whole = ps::choice(std::move(alts));
  auto plain =
      std::find_if(sorts.begin(), sorts.end(), [](LSort s) { return term::sortPrefix(s) == '\0'; });
  return prefixFirst(plain == sorts.end() ? whole : bareNameFirst(std::move(whole), *plain), sorts);
}

Parser<LVar> lvar() {
  static const Parser<LVar> p = sortedLVar(
      {term::LSortPub, term::LSortFresh, term::LSortMsg, term::LSortNode, term::LSortNat});
  return p;
}

Parser<LVar> msgvar() {
  static const Parser<LVar> p =
      sortedLVar({term::LSortFresh, term::LSortPub, term::LSortNat, term::LSortMsg});
  return p;
}

Parser<LVar> nodevar() {
  // The label changes no reply that consumed, so "#" may skip it as well.
  static const Parser<LVar> p = prefixFirst(
      bareNameFirst(ps::label(ps::choice<LVar, ParserState>(
                                  {suffixNotation(term::LSortNode), prefixNotation(term::LSortNode),
                                   withSort(term::LSortNode, indexedIdentifier())}),
                              "timepoint variable"),
                    term::LSortNode),
      {term::LSortNode});
  return p;
}

Parser<PlicoLVar> plicovar() {
  static const Parser<PlicoLVar> p = [] {
    std::vector<Parser<LVar>> alts;
    for (LSort s :
         {term::LSortPub, term::LSortFresh, term::LSortMsg, term::LSortNode, term::LSortNat})
      alts.push_back(prefixNotation(s));
    Parser<LVar> var = ps::choice(std::move(alts));
    Parser<std::optional<std::string>> type =
        ps::option(std::optional<std::string>{}, ps::then(colon(), typep()));
    return ps::fmap(
        [](std::pair<LVar, std::optional<std::string>>&& vt) {
          return PlicoLVar{std::move(vt.first), std::move(vt.second)};
        },
        ps::pairP(var, type));
  }();
  return p;
}

Parser<PlicoLVar> pliconodevar() {
  static const Parser<PlicoLVar> p = ps::fmap(
      [](LVar&& v) {
        return PlicoLVar{std::move(v), defaultPlicoNodeType};
      },
      nodevar());
  return p;
}

Parser<PatternPlicoLVar> plicopatternvar() {
  static const Parser<PatternPlicoLVar> p =
      ps::alt(ps::fmap([](PlicoLVar&& v) { return PatternPlicoLVar(PatternMatch{std::move(v)}); },
                       ps::then(opEqual(), plicovar())),
              ps::fmap([](PlicoLVar&& v) { return PatternPlicoLVar(PatternBind{std::move(v)}); },
                       plicovar()));
  return p;
}

namespace fast {

namespace {
// The indexed name at the place, after the sort's prefix character when `prefixed`, as a variable
// of the sort. A bare name followed by ":" is given up: a sort suffix may follow.
std::optional<LVar> named(St& s, LSort sort, bool prefixed, bool dotMayEnd) {
  if (prefixed) ++s.pos;
  std::string name;
  utils::Integer index;
  if (!indexedName(s, name, index, dotMayEnd)) return std::nullopt;
  if (!prefixed && !s.atEnd() && s.peek() == U':') return std::nullopt;
  return LVar(std::move(name), sort, std::move(index));
}
}  // namespace

std::optional<LVar> msgVar(St& s, bool dotMayEnd) {
  if (s.atEnd()) return std::nullopt;
  LSort sort = term::LSortMsg;
  switch (s.peek()) {
    case U'~':
      sort = term::LSortFresh;
      break;
    case U'$':
      sort = term::LSortPub;
      break;
    case U'%':
      sort = term::LSortNat;
      break;
    default:
      break;
  }
  return named(s, sort, sort != term::LSortMsg, dotMayEnd);
}

std::optional<LVar> nodeVar(St& s, bool dotMayEnd) {
  if (s.atEnd()) return std::nullopt;
  return named(s, term::LSortNode, s.peek() == U'#', dotMayEnd);
}

}  // namespace fast

}  // namespace diduro::reader
