// The fixed literal parsers and the arity lookup of application heads.
#include "Diduro/Reader/Term.hpp"

#include <limits>

namespace diduro::reader {

namespace ps = utils::parsec;

std::optional<term::NoEq> lookupArity(const term::MaudeSig& sig, std::string_view name) {
  // Free symbols come first in a function signature's order, by name first: the first of this
  // name is the first at or after the least symbol of that name.
  const term::NoEq least{std::string(name), std::numeric_limits<std::int64_t>::min(), term::Private,
                         term::Constructor};
  if (auto it = sig.funSyms.lower_bound(term::FunSym(least)); it != sig.funSyms.end())
    if (const auto* n = std::get_if<term::NoEq>(&*it); n && n->name == name) return *n;
  if (auto f = term::lookupFunSym(sig, name)) return f;
  if (auto f = term::lookupMacroSym(sig, name)) return f;
  if (name == term::emapSymString)
    return term::NoEq{std::string(term::emapSymString), 2, term::Public, term::Constructor};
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

Parser<LNLit> llitNoPub() {
  static const Parser<LNLit> p =
      ps::alt(ps::try_(ps::fmap(
                  [](std::string&& n) {
                    return LNLit::con(term::Name{term::FreshName, std::move(n)});
                  },
                  freshName())),
              ps::fmap([](term::LVar&& v) { return LNLit::var(std::move(v)); }, msgvar()));
  return p;
}

Parser<LNLit> natLit() {
  static const Parser<LNLit> p = ps::try_(ps::fmap(
      [](std::string&& n) {
        return LNLit::con(term::Name{term::NatName, std::move(n)});
      },
      natName()));
  return p;
}

Parser<term::LNTerm> lnterm() {
  static const Parser<term::LNTerm> p = msetterm(false, llit(), fast::llit);
  return p;
}

namespace fast {

AppHead appHead(const St& s, std::u32string_view name) {
  using Head = ReadCache::Head;
  auto find = [&s, name]() -> AppHead {
    const std::string n = ps::encodeUtf8(name);
    if (n == term::emapSymString) return {};
    const std::optional<term::NoEq> sym = lookupArity(s.user->sig, n);
    if (!sym) return {};
    return {term::detail::internSym(term::FunSym(*sym)), sym->arity};
  };
  if (name.empty() || name.size() > Head{}.chars.size()) return find();
  std::uint32_t h = 0;
  for (char32_t c : name) h = h * 31 + static_cast<std::uint32_t>(c);
  ReadCache::Tables& t = s.user->cache.of(s.user->sig);
  Head& e = t.heads[(h ^ (h >> 7)) % t.heads.size()];
  if (e.size != name.size() || !std::equal(name.begin(), name.end(), e.chars.begin())) {
    const AppHead found = find();
    e.size = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), e.chars.begin());
    e.rec = found.rec;
    e.arity = found.arity;
  }
  return {e.rec, e.arity};
}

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
    ++s.pos;
    if (!skipSpaces(s) || s.atEnd() || s.peek() != U'\'' || !quotedName(s, name))
      return std::nullopt;
    return LNLit::con(term::Name{c == U'~' ? term::FreshName : term::NatName, std::move(name)});
  }
  std::optional<term::LVar> v = msgVar(s);
  if (!v) return std::nullopt;
  return LNLit::var(std::move(*v));
}

std::optional<term::LNTerm> llitLeaf(St& s) {
  using Leaf = ReadCache::Leaf;
  auto read = [&s]() -> std::optional<term::LNTerm> {
    std::optional<LNLit> l = llit(s);
    if (!l) return std::nullopt;
    return term::LNTerm::lit(*l);
  };
  // `llit` reads such a name as `msgVar` does, into a variable of index 0 whose sort the prefix
  // gives, and ends after the white space: what it reads is the characters alone.
  const std::size_t from = s.pos;
  std::size_t p = from;
  if (p < s.size && (s.text[p] == U'~' || s.text[p] == U'$' || s.text[p] == U'%')) ++p;
  if (p >= s.size || !ps::isAlphaNum(s.text[p])) return read();
  const std::size_t end = nameEnd(s, p + 1);
  const std::size_t n = end - from;
  if (n > Leaf::kMaxChars) return read();
  s.pos = end;
  if (!skipSpaces(s) || at(s, U'.') || at(s, U':')) {
    s.pos = from;
    return read();
  }
  const std::size_t after = s.pos;
  std::uint32_t h = 0;
  for (std::size_t k = from; k < end; ++k) h = h * 31 + static_cast<std::uint32_t>(s.text[k]);
  ReadCache::Tables& t = s.user->cache.of(s.user->sig);
  Leaf& e = t.leaves[(h ^ (h >> 7)) % t.leaves.size()];
  if (e.term && e.size == n && std::equal(s.text + from, s.text + end, e.chars.begin()))
    return e.term;
  s.pos = from;
  std::optional<term::LNTerm> r = read();
  // A reserved name is read as nothing, every time.
  if (!r || s.pos != after) return r;
  e.size = static_cast<std::uint8_t>(n);
  std::copy(s.text + from, s.text + end, e.chars.begin());
  e.term = r;
  return r;
}

}  // namespace fast

}  // namespace diduro::reader
