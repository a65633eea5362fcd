// The fact parser: an optional "!", a name, arguments in parentheses and optional annotations in
// brackets. The built-in facts are recognised by their upper-cased names; the rest are protocol
// facts. Generic in the terms, which the caller's term parser reads.
#pragma once

#include <string>
#include <vector>

#include "Diduro/Model/Fact.hpp"
#include "Diduro/Text/Parser/ParserState.hpp"
#include "Diduro/Text/Parser/Term.hpp"
#include "Diduro/Text/Parser/Token.hpp"

namespace diduro::text::parser {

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

}  // namespace fact_detail

// The whole fact is given back when it fails anywhere; failing before a "!" or a name, it expects
// "fact".
template <class T>
Parser<Fact<T>> fact_(Parser<T> termP) {
  namespace ps = utils::parsec;
  using S = ParserState;
  Parser<Fact<T>> body = ps::doP<Fact<T>, S>(
      [bang = fact_detail::optionalAt(U'!', ps::optionMaybe(opBang()), std::optional<Unit>{}, "\"!\""),
       name = identifier(), args = parens(commaSep(termP)),
       anns = fact_detail::optionalAt(U'[', ps::option(FactAnnotations{}, fact_detail::annotations()), FactAnnotations{},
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
        const std::string up = fact_detail::upperName(*n);
        if (up == "FR" && mult == Persistent) {
          d.fail("fresh facts cannot be persistent");
          return std::nullopt;
        }
        auto ts = d(args);
        if (!ts) return std::nullopt;
        auto as = d(anns);
        if (!as) return std::nullopt;
        const bool builtin = up == "OUT" || up == "KU" || up == "KD" || up == "IN" || up == "FR" || up == "DED";
        if (!builtin)
          return Fact<T>{ProtoFact{mult, *n, static_cast<std::int64_t>(ts->size())}, *as, std::move(*ts)};
        if (ts->size() != 1) {
          d.fail("fact '" + *n + "' used with arity " + std::to_string(ts->size()) + " instead of arity one");
          return std::nullopt;
        }
        T t = std::move((*ts)[0]);
        if (up == "OUT") return outFact(std::move(t));
        if (up == "KU") return kuFact(std::move(t));
        if (up == "KD") return kdFact(std::move(t));
        if (up == "IN") return Fact<T>{InFact{}, *as, {std::move(t)}};
        if (up == "FR") return freshFact(std::move(t));
        return dedLogFact(std::move(t));
      });
  return Parser<Fact<T>>([body = ps::try_(std::move(body))](ps::State<S>& s) {
    const std::size_t start = s.pos;
    auto r = body(s);
    if (!r.value && r.err.offset == start) r.err.set(ps::MessageKind::Expect, {ps::Text("fact")});
    return r;
  });
}

// A fact over message terms read with the given literals.
template <class L>
Parser<Fact<term::Term<L>>> fact(Parser<L> lit) {
  return fact_(msetterm(false, std::move(lit)));
}

}  // namespace diduro::text::parser
