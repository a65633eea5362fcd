// The fact parser: an optional "!", a name, arguments in parentheses and optional annotations in
// brackets. The built-in facts are recognised by their upper-cased names; the rest are protocol
// facts. Generic in the terms, which the caller's term parser reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Diduro/Model/Fact.hpp"
#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Reader/Term.hpp"
#include "Diduro/Reader/Token.hpp"

namespace diduro::reader {

namespace fact_detail {

// The name's characters in their simple upper-case forms.
std::string upperName(const std::string& name);
bool startsUpper(const std::string& name);
Parser<FactAnnotations> annotations();

// `p`, an optional part that starts with `c` and else gives `none`: where no `c` stands, its reply
// (nothing read, the part's token expected there) is given without running it.
template <class T>
Parser<T> optionalAt(char32_t c, Parser<T> p, T none, utils::parsec::Text token) {
  namespace ps = utils::parsec;
  return Parser<T>([c, p = std::move(p), none = std::move(none),
                    missing = ps::Missing::of({token})](ps::State<ParserState>& s) -> ps::Reply<T> {
    if (!s.atEnd() && s.peek() == c) return p(s);
    return ps::Reply<T>::success(none, false, ps::Error::deferred(s.pos, missing, s.text, s.size));
  });
}

// The built-in facts by their upper-cased names; every other name is a protocol fact's.
enum class BuiltinFact { None, Out, KU, KD, In, Fr, Ded };
inline BuiltinFact builtinFact(std::string_view up) {
  switch (up.size()) {
    case 2:
      if (up == "KU") return BuiltinFact::KU;
      if (up == "KD") return BuiltinFact::KD;
      if (up == "IN") return BuiltinFact::In;
      if (up == "FR") return BuiltinFact::Fr;
      return BuiltinFact::None;
    case 3:
      if (up == "OUT") return BuiltinFact::Out;
      if (up == "DED") return BuiltinFact::Ded;
      return BuiltinFact::None;
    default:
      return BuiltinFact::None;
  }
}

// `builtinFact(upperName(name))` without building the upper-cased name for ASCII names, where the
// simple upper-case forms are the ASCII ones.
inline BuiltinFact builtinFactOfName(std::string_view name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) return builtinFact(upperName(std::string(name)));
  if (name.size() != 2 && name.size() != 3) return BuiltinFact::None;
  char up[3];
  for (std::size_t i = 0; i < name.size(); ++i)
    up[i] = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
  return builtinFact(std::string_view(up, name.size()));
}

// The fact of a name (of the built-in kind `kind`), its annotations and arguments: a built-in fact,
// else a protocol fact. Nothing when a built-in fact has other than one argument.
template <class T>
std::optional<Fact<T>> makeFact(Multiplicity mult, std::string name, BuiltinFact kind,
                                FactAnnotations as, std::vector<T> args) {
  if (kind == BuiltinFact::None) {
    const auto arity = static_cast<std::int64_t>(args.size());
    return Fact<T>{ProtoFact{mult, std::move(name), arity}, std::move(as), std::move(args)};
  }
  if (args.size() != 1) return std::nullopt;
  T t = std::move(args[0]);
  switch (kind) {
    case BuiltinFact::Out:
      return outFact(std::move(t));
    case BuiltinFact::KU:
      return kuFact(std::move(t));
    case BuiltinFact::KD:
      return kdFact(std::move(t));
    case BuiltinFact::In:
      return Fact<T>{InFact{}, std::move(as), {std::move(t)}};
    case BuiltinFact::Fr:
      return freshFact(std::move(t));
    default:
      return dedLogFact(std::move(t));
  }
}

// The fact as `fact_` reads it, for the plain shape most facts have: an optional "!", a name
// starting with an ASCII capital, arguments in parentheses, no annotations. Gives up (nothing)
// anywhere else, on a refused fact and on an argument `readTerm` does not read (it reads what the
// caller's term parser reads, or nothing), so that the combinator parser reads it and reports. On
// success s.pos is past the fact and its white space, where the combinator parser's error stands:
// it expects annotations there.
template <class T, class ReadTerm>
std::optional<Fact<T>> fastFact(utils::parsec::State<ParserState>& s, ReadTerm readTerm) {
  Multiplicity mult = Linear;
  if (!s.atEnd() && s.peek() == U'!') {
    ++s.pos;
    if (!fast::skipSpaces(s)) return std::nullopt;
    mult = Persistent;
  }
  if (s.atEnd() || s.peek() < U'A' || s.peek() > U'Z') return std::nullopt;
  const std::size_t nameStart = s.pos;
  s.pos = fast::nameEnd(s, s.pos);
  std::string name =
      utils::parsec::encodeUtf8(std::u32string_view(s.text + nameStart, s.pos - nameStart));
  if (!fast::skipSpaces(s) || s.atEnd() || s.peek() != U'(') return std::nullopt;
  const BuiltinFact kind = builtinFactOfName(name);
  if (kind == BuiltinFact::Fr && mult == Persistent) return std::nullopt;
  ++s.pos;
  if (!fast::skipSpaces(s)) return std::nullopt;
  std::vector<T> args;
  args.reserve(4);  // most facts have few arguments: one allocation instead of growing
  while (s.atEnd() || s.peek() != U')') {
    if (!args.empty()) {
      if (s.atEnd() || s.peek() != U',') return std::nullopt;
      ++s.pos;
      if (!fast::skipSpaces(s)) return std::nullopt;
    }
    std::optional<T> t = readTerm(s);
    if (!t) return std::nullopt;
    args.push_back(std::move(*t));
  }
  ++s.pos;
  if (!fast::skipSpaces(s) || (!s.atEnd() && s.peek() == U'[')) return std::nullopt;
  return makeFact(mult, std::move(name), kind, FactAnnotations{}, std::move(args));
}

}  // namespace fact_detail

// The whole fact is given back when it fails anywhere; failing before a "!" or a name, it expects
// "fact".
template <class T>
Parser<Fact<T>> fact_(Parser<T> termP) {
  namespace ps = utils::parsec;
  using S = ParserState;
  Parser<Fact<T>> body = ps::doP<Fact<T>, S>(
      [bang =
           fact_detail::optionalAt(U'!', ps::optionMaybe(opBang()), std::optional<Unit>{}, "\"!\""),
       name = identifier(), args = parens(commaSep(termP)),
       anns = fact_detail::optionalAt(
           U'[', ps::option(FactAnnotations{}, fact_detail::annotations()), FactAnnotations{},
           "\"[\"")](ps::Do<S>& d) -> std::optional<Fact<T>> {
        auto b = d(bang);
        if (!b) return std::nullopt;
        const Multiplicity mult = b->has_value() ? Persistent : Linear;
        auto n = d(name);
        if (!n) return std::nullopt;
        if (!fact_detail::startsUpper(*n)) {
          d.fail("facts must start with upper-case letters");
          return std::nullopt;
        }
        const fact_detail::BuiltinFact kind = fact_detail::builtinFact(fact_detail::upperName(*n));
        if (kind == fact_detail::BuiltinFact::Fr && mult == Persistent) {
          d.fail("fresh facts cannot be persistent");
          return std::nullopt;
        }
        auto ts = d(args);
        if (!ts) return std::nullopt;
        auto as = d(anns);
        if (!as) return std::nullopt;
        const std::size_t arity = ts->size();
        auto f = fact_detail::makeFact(mult, *n, kind, std::move(*as), std::move(*ts));
        if (!f)
          d.fail("fact '" + *n + "' used with arity " + std::to_string(arity) +
                 " instead of arity one");
        return f;
      });
  Parser<Fact<T>> slow([body = ps::try_(std::move(body))](ps::State<S>& s) {
    const std::size_t start = s.pos;
    auto r = body(s);
    if (!r.value && r.err.offset == start) r.err.set(ps::MessageKind::Expect, {ps::Text("fact")});
    return r;
  });
  return ps::withFastPath<Fact<T>, S>(
      [termP](ps::State<S>& s, std::size_t& errOffset) -> std::optional<Fact<T>> {
        const ParserState* user = s.user;
        auto f = fact_detail::fastFact<T>(s, [&termP, user](ps::State<S>& st) -> std::optional<T> {
          ps::Reply<T> t = termP(st);
          if (!t.value || st.user != user) return std::nullopt;
          return std::move(t.value);
        });
        errOffset = s.pos;
        return f;
      },
      std::move(slow));
}

// A fact over message terms read with the given literals.
template <class L>
Parser<Fact<term::Term<L>>> fact(Parser<L> lit) {
  return fact_(msetterm(false, std::move(lit)));
}

}  // namespace diduro::reader
