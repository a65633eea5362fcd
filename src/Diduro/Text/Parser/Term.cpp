// The fixed literal parsers and the arity lookup of application heads.
#include "Diduro/Text/Parser/Term.hpp"

namespace diduro::text::parser {

namespace ps = utils::parsec;

// Searches funSyms, stFunSyms and macroFunSyms in that order and returns the first symbol with the
// name, so a name held by two of them gets the arity of the earlier one.
std::optional<term::NoEq> lookupArity(const term::MaudeSig& sig, std::string_view name) {
  for (const auto& f : sig.funSyms)
    if (const auto* n = std::get_if<term::NoEq>(&f); n && n->name == name) return *n;
  for (const auto& f : sig.stFunSyms)
    if (f.name == name) return f;
  for (const auto& f : sig.macroFunSyms)
    if (f.name == name) return f;
  // A fallback of arity 2, reached only when no set above holds the name.
  if (name == term::emapSymString) return term::NoEq{std::string(term::emapSymString), 2, term::Public, term::Constructor};
  return std::nullopt;
}

Parser<LNLit> llit() {
  static const Parser<LNLit> p = vlit(msgvar());
  return p;
}

Parser<LNLit> llitWithNode() {
  static const Parser<LNLit> p = vlit(lvar());
  return p;
}

// freshName needs try_ because "~" also starts a fresh variable: on "~x" the input is given back
// and msgvar reads it.
Parser<LNLit> llitNoPub() {
  static const Parser<LNLit> p = ps::alt(
      ps::try_(ps::fmap([](std::string&& n) { return LNLit::con(term::Name{term::FreshName, std::move(n)}); }, freshName())),
      ps::fmap([](term::LVar&& v) { return LNLit::var(std::move(v)); }, msgvar()));
  return p;
}

Parser<LNLit> natLit() {
  static const Parser<LNLit> p =
      ps::try_(ps::fmap([](std::string&& n) { return LNLit::con(term::Name{term::NatName, std::move(n)}); }, natName()));
  return p;
}

Parser<term::LNTerm> lnterm() {
  static const Parser<term::LNTerm> p = msetterm(false, llit(), fast::llit);
  return p;
}

namespace fast {

// A failure can leave s.pos moved, for instance past a "~", so a caller that wants to try
// something else must put the position back itself.
std::optional<LNLit> llit(St& s) {
  if (s.atEnd()) return std::nullopt;
  const char32_t c = s.peek();
  std::string name;
  if (c == U'\'') {
    if (!quotedName(s, name)) return std::nullopt;
    return LNLit::con(term::Name{term::PubName, std::move(name)});
  }
  // "~" and "%" directly before a name are variables; else (white space allowed) before a quoted
  // name, names
  if ((c == U'~' || c == U'%') && !(s.pos + 1 < s.size && ps::isAlphaNum(s.text[s.pos + 1]))) {
    // For "~x" the lookahead finds a letter and msgVar reads the prefix itself; "~ 'k'" comes here
    // and gives the fresh name k.
    ++s.pos;
    if (!skipSpaces(s) || s.atEnd() || s.peek() != U'\'' || !quotedName(s, name)) return std::nullopt;
    return LNLit::con(term::Name{c == U'~' ? term::FreshName : term::NatName, std::move(name)});
  }
  std::optional<term::LVar> v = msgVar(s);
  if (!v) return std::nullopt;
  return LNLit::var(std::move(*v));
}

}  // namespace fast

}  // namespace diduro::text::parser
