// Rule headers, attributes, protocol, diff and intruder rules.
#include "Diduro/Reader/Rule.hpp"

#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>

#include "Diduro/Model/FactView.hpp"
#include "Diduro/Reader/Let.hpp"
#include "Diduro/Reader/Variable.hpp"
#include "utils/Colour.hpp"

namespace diduro::reader {

namespace ps = utils::parsec;
using S = ParserState;

namespace rule_parser {

RuleAttributes withColour(utils::RGB c) {
  RuleAttributes a;
  a.ruleColor = std::move(c);
  return a;
}

Parser<RuleAttributes> colourValue() {
  static const Parser<RuleAttributes> p = ps::doP<RuleAttributes, S>(
      [code = hexColor()](ps::Do<S>& d) -> std::optional<RuleAttributes> {
        auto c = d(code);
        if (!c) return std::nullopt;
        auto rgb = utils::hexToRGB(*c);
        if (!rgb) {
          d.fail("Color code " + ps::showString(std::string_view(*c)) +
                 " could not be parsed to RGB");
          return std::nullopt;
        }
        return withColour(std::move(*rgb));
      });
  return p;
}

// A value between one of the delimiter pairs; read and dropped.
Parser<Unit> delimitedValue() {
  static const Parser<Unit> p =
      ps::void_(betweenMatching<std::string>([](char32_t open, char32_t close) {
        return manyCharsExcept(std::u32string{open, close});
      }));
  return p;
}

// Either quote opens and either closes; the characters between are the role, blanks included.
Parser<std::string> quotedRole() {
  static const Parser<std::string> p = [] {
    Parser<Unit> quote = ps::alt(symbol_("'"), symbol_("\""));
    return ps::then(quote, ps::fmap(
                               [](std::vector<char32_t>&& cs) {
                                 return ps::encodeUtf8(std::u32string(cs.begin(), cs.end()));
                               },
                               ps::manyTill(ps::anyChar<S>(), quote)));
  }();
  return p;
}

bool isReservedRuleName(const std::string& name) {
  const auto& names = reservedRuleNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The header of a protocol (modulo E) or variant (modulo AC) rule: name and attributes.
Parser<std::pair<std::string, RuleAttributes>> ruleHeader(bool variant) {
  Parser<Unit> modulo = variant ? moduloAC() : ps::optional(moduloE());
  return ps::try_(ps::doP<std::pair<std::string, RuleAttributes>, S>(
      [rule = symbol_("rule"), modulo, name = identifier(), attrs = ruleAttributeList(),
       colon = colon()](ps::Do<S>& d) -> std::optional<std::pair<std::string, RuleAttributes>> {
        if (!d.skip(rule) || !d.skip(modulo)) return std::nullopt;
        auto n = d(name);
        if (!n) return std::nullopt;
        auto a = d(attrs);
        if (!a || !d.skip(colon)) return std::nullopt;
        return std::pair{std::move(*n), std::move(*a)};
      }));
}

// The let substitution applied to the body's facts and to the free variables of its
// restrictions.
struct Substituted {
  std::vector<LNFact> prems, acts, concs;
  std::vector<SyntacticLNFormula> restrictions;
  std::vector<term::LNTerm> newVars;
};

// The let substitution as a rule applies it to its facts and to the free variables of its
// restrictions. The leaves of the substitution's variables are looked for by identity, and a term
// whose variable fingerprint misses all of them is left as it is without a walk: most terms of a
// rule mention no let variable. The images go into formula terms converted once per node under the
// parser state, where the let terms of later rules, which share most of their subterms, find them.
class LetSubst {
 public:
  LetSubst(const term::LNSubst& s, ReadCache::Tables& tables) : s_(s), tables_(tables) {
    keys_.reserve(s.sMap.size());
    for (const auto& [v, image] : s.sMap) {
      keys_.push_back(term::LNTerm::lit(LNLit::var(v)));
      print_ |= keys_.back().varFingerprint();
    }
  }

  term::LNTerm apply(const term::LNTerm& t) const {
    if (!t.hasVars() || !(t.varFingerprint() & print_)) return t;
    if (t.isLit()) return image(t);
    return term::detail::rebuildTerm<LNLit>(
        t, term::detail::Memo::Shared,
        [this](const term::LNTerm& x) -> term::detail::Rebuild<LNLit, LNLit> {
          if (!(x.varFingerprint() & print_)) return {x};
          if (x.isApp()) return {};
          return {image(x)};
        },
        [](const term::LNTerm&, const term::LNTerm&) {});
  }

  // Only free variables are substituted; bound ones stay.
  term::BLTerm applyFree(const term::BLTerm& t) {
    using BL = term::Lit<term::Name, term::BVar<term::LVar>>;
    if (!t.hasVars()) return t;
    if (freeKeys_.empty()) {
      // The variables' leaves are the same nodes rule after rule: converted once.
      for (const term::LNTerm& k : keys_) {
        freeKeys_.push_back(converted(k));
        freePrint_ |= freeKeys_.back().varFingerprint();
      }
      freeImages_.assign(freeKeys_.size(), std::nullopt);
    }
    if (!(t.varFingerprint() & freePrint_)) return t;
    return term::detail::rebuildTerm<BL>(
        t, term::detail::Memo::Shared,
        [this](const term::BLTerm& x) -> term::detail::Rebuild<BL, BL> {
          if (!(x.varFingerprint() & freePrint_)) return {x};
          if (x.isApp()) return {};
          for (std::size_t i = 0; i < freeKeys_.size(); ++i)
            if (x == freeKeys_[i]) return {freeImage(i)};
          return {x};
        },
        [](const term::BLTerm&, const term::BLTerm&) {});
  }

 private:
  const term::LNTerm& image(const term::LNTerm& leaf) const {
    for (std::size_t i = 0; i < keys_.size(); ++i)
      if (leaf == keys_[i]) return (s_.sMap.begin() + static_cast<std::ptrdiff_t>(i))->second;
    return leaf;
  }

  const term::BLTerm& freeImage(std::size_t i) {
    if (!freeImages_[i])
      freeImages_[i] = converted((s_.sMap.begin() + static_cast<std::ptrdiff_t>(i))->second);
    return *freeImages_[i];
  }

  // `term::freeTerm(t)`, each node converted looked for among those converted before.
  term::BLTerm converted(const term::LNTerm& root) {
    using BL = term::Lit<term::Name, term::BVar<term::LVar>>;
    auto slot = [this](const term::LNTerm& t) -> ReadCache::Converted& {
      return tables_.converted[term::detail::idHash(t.identity()) % tables_.converted.size()];
    };
    struct Frame {
      const term::LNTerm* t;
      std::size_t next;
    };
    boost::container::small_vector<Frame, 16> frames{{&root, 0}};
    boost::container::small_vector<term::BLTerm, 16> done;
    while (!frames.empty()) {
      const term::LNTerm& t = *frames.back().t;
      if (frames.back().next == 0) {
        ReadCache::Converted& c = slot(t);
        if (c.from && *c.from == t) {
          done.push_back(*c.to);
          frames.pop_back();
          continue;
        }
        if (t.isLit()) {
          const LNLit l = t.getLit();
          done.push_back(term::BLTerm::lit(
              l.isVar() ? BL::var(term::BVar<term::LVar>(term::Free<term::LVar>{l.getVar()}))
                        : BL::con(l.getCon())));
          c = ReadCache::Converted{t, done.back()};
          frames.pop_back();
          continue;
        }
      }
      if (frames.back().next < t.arity()) {
        const term::LNTerm* arg = &t.args()[frames.back().next++];
        frames.push_back({arg, 0});
        continue;
      }
      const std::size_t n = t.arity();
      term::BLTerm r = term::BLTerm::fAppSpan(
          t.symRec(), std::span<term::BLTerm>(done.data() + (done.size() - n), n));
      done.erase(done.end() - static_cast<std::ptrdiff_t>(n), done.end());
      slot(t) = ReadCache::Converted{t, r};
      done.push_back(std::move(r));
      frames.pop_back();
    }
    return std::move(done.back());
  }

  // Most let blocks define one or two variables.
  template <class T>
  using Few = boost::container::small_vector<T, 2>;
  const term::LNSubst& s_;
  ReadCache::Tables& tables_;
  Few<term::LNTerm> keys_;  // in the substitution's order
  std::uint64_t print_ = 0;
  Few<term::BLTerm> freeKeys_;  // built at the first restriction
  std::uint64_t freePrint_ = 0;
  Few<std::optional<term::BLTerm>> freeImages_;
};

Substituted substitute(const term::LNSubst& s, LNRuleBody&& b, const ParserState& state) {
  Substituted r;
  r.prems = std::move(b.prems);
  r.acts = std::move(b.acts);
  r.concs = std::move(b.concs);
  r.restrictions = std::move(b.restrictions);
  // Most rules have no let block: nothing to substitute.
  if (!s.sMap.empty()) {
    LetSubst let(s, state.cache.of(state.sig));
    for (std::vector<LNFact>* fs : {&r.prems, &r.acts, &r.concs})
      for (LNFact& f : *fs)
        for (term::LNTerm& t : f.factTerms) t = let.apply(t);
    for (SyntacticLNFormula& f : r.restrictions)
      f = applyFormulaWith([&let](const term::BLTerm& t) { return let.applyFree(t); }, f);
  }
  r.newVars = newVariables(r.prems, r.concs, r.acts);
  return r;
}

namespace {

using fast::at;
using fast::startsWith;

// The token `w` and its white space; false where it does not stand here or a comment after it is
// left open.
bool token(ps::State<S>& s, std::u32string_view w) {
  return fast::word(s, w) > 0;
}

// p's value where it succeeds here and keeps the user state; the place is then after it.
template <class T>
std::optional<T> valueOf(const Parser<T>& p, ps::State<S>& s);

// The message terms' grammar with its fast reader, for reading terms without a parser around it.
const term_detail::TermGrammar<LNLit>& fastTerms() {
  static const term_detail::TermGrammar<LNLit> g(llit(), false, fast::llit);
  return g;
}

// A message term as `lnterm()` reads it: by the fast reader where it is sure, else by the parser
// from the start.
std::optional<term::LNTerm> messageTerm(ps::State<S>& s) {
  const std::size_t from = s.pos;
  std::size_t end = 0;
  if (std::optional<term::LNTerm> t = fastTerms().fastMset(s, end)) return t;
  s.pos = from;
  return valueOf(lnterm(), s);
}

template <class T>
std::optional<T> valueOf(const Parser<T>& p, ps::State<S>& s) {
  const ParserState* user = s.user;
  ps::Reply<T> r = p(s);
  if (!r.value || s.user != user) return std::nullopt;
  return std::move(r.value);
}

}  // namespace

bool fastAttributesInto(ps::State<S>& s, std::size_t& errOffset, RuleAttributes& as);

// The header as `ruleHeader(false)` reads it where it is written as usual: "rule", the name, the
// attributes (by their own parser) and ":". Gives up on a modulo header and every other form.
std::optional<std::pair<std::string, RuleAttributes>> fastHeader(ps::State<S>& s,
                                                                 std::size_t& errOffset) {
  if (!startsWith(s, U"rule") || fast::nameEnd(s, s.pos) != s.pos + 4) return std::nullopt;
  s.pos += 4;
  if (!fast::skipSpaces(s) || s.atEnd() || !ps::isAlphaNum(s.peek())) return std::nullopt;
  const std::size_t from = s.pos;
  s.pos = fast::nameEnd(s, s.pos);
  const std::u32string_view name(s.text + from, s.pos - from);
  if (fast::isReservedName(name) || !fast::skipSpaces(s)) return std::nullopt;
  std::pair<std::string, RuleAttributes> h{ps::encodeUtf8(name), RuleAttributes{}};
  if (at(s, U'[')) {
    // The list's own fast reader first, as its parser would run it, without a reply around it.
    const std::size_t from = s.pos;
    std::size_t end = 0;
    if (!fastAttributesInto(s, end, h.second)) {
      s.pos = from;
      std::optional<RuleAttributes> as = valueOf(ruleAttributeList(), s);
      if (!as) return std::nullopt;
      h.second = std::move(*as);
    }
  }
  if (!token(s, U":")) return std::nullopt;
  errOffset = s.pos;
  return h;
}

// The let block as `option(letBlock())` reads it where it is written as usual: "let", definitions
// of message variables (bare names) and natural-number variables ("%" and a name), each "=" and a
// term, then "in". Gives up where no "let" word starts here (the option then reads nothing), on
// the sort suffixes and on every other form, so that the combinator parser reads it and reports.
std::optional<term::LNSubst> fastLet(ps::State<S>& s, std::size_t& errOffset) {
  if (!startsWith(s, U"let") || fast::nameEnd(s, s.pos) != s.pos + 3) return std::nullopt;
  s.pos += 3;
  if (!fast::skipSpaces(s)) return std::nullopt;
  std::vector<std::pair<term::LVar, term::LNTerm>> defs;
  for (;;) {
    if (at(s, U'~') || at(s, U'$')) return std::nullopt;
    std::optional<term::LVar> v = fast::msgVar(s);
    if (!v || !token(s, U"=")) return std::nullopt;
    std::optional<term::LNTerm> t = messageTerm(s);
    if (!t) return std::nullopt;
    defs.emplace_back(std::move(*v), std::move(*t));
    // "in" is no variable name: it ends the definitions
    if (startsWith(s, U"in") && fast::nameEnd(s, s.pos) == s.pos + 2) break;
  }
  s.pos += 2;
  if (!fast::skipSpaces(s)) return std::nullopt;
  errOffset = s.pos;
  return letSubstitution(std::move(defs));
}

// The rule body as `lnRuleBody` reads it, token by token, with its facts and restrictions read by
// their own parsers: premises and conclusions in brackets, "-->" or "--[" actions and restrictions
// "]->", each list separated by commas, one more comma allowed at its end. Gives up on every other
// form and where a fact or restriction fails.
std::optional<LNRuleBody> fastBody(ps::State<S>& s, std::size_t& errOffset) {
  static const Parser<LNFact> factP = fact_(msetterm(false, llit(), fast::llit));
  static const Parser<SyntacticLNFormula> formula = lnFormula();
  if (s.run->tooDeep) return std::nullopt;
  // The fact reader over the terms' reader, without a parser around either; where it gives up, the
  // fact parser reads the fact. The fact goes to the end of `out`.
  // The lists are gathered on the stack and stored at their size: the rule keeps them, and room
  // reserved for facts that never came would stay with it.
  using Facts = boost::container::small_vector<LNFact, 4>;
  auto fact = [&s](Facts& out) {
    const std::size_t from = s.pos;
    std::optional<LNFact> f = fact_detail::fastFact<term::LNTerm>(s, [](ps::State<S>& st) {
      std::size_t end = 0;
      return fastTerms().fastMset(st, end);
    });
    if (!f) {
      s.pos = from;
      f = valueOf(factP, s);
      if (!f) return false;
    }
    out.push_back(std::move(*f));
    return true;
  };
  auto store = [](Facts& from, std::vector<LNFact>& to) {
    to.assign(std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  };
  auto facts = [&s, &fact, &store](std::vector<LNFact>& out) {
    if (!token(s, U"[")) return false;
    Facts read;
    while (!at(s, U']')) {
      if (!fact(read)) return false;
      if (at(s, U',')) {
        if (!token(s, U",")) return false;
      } else if (!at(s, U']')) {
        return false;
      }
    }
    store(read, out);
    return token(s, U"]");
  };
  LNRuleBody b;
  if (!facts(b.prems)) return std::nullopt;
  if (startsWith(s, U"-->")) {
    if (!token(s, U"-->")) return std::nullopt;
  } else {
    if (!token(s, U"--[")) return std::nullopt;
    Facts acts;
    while (!startsWith(s, U"]->")) {
      if (startsWith(s, U"_restrict")) {
        // "_restrict" and the formula in parentheses, each token with its white space
        if (!token(s, U"_restrict") || !token(s, U"(")) return std::nullopt;
        std::optional<SyntacticLNFormula> f = valueOf(formula, s);
        if (!f || !token(s, U")")) return std::nullopt;
        b.restrictions.push_back(std::move(*f));
      } else if (!fact(acts)) {
        return std::nullopt;
      }
      if (at(s, U',')) {
        if (!token(s, U",")) return std::nullopt;
      } else if (!startsWith(s, U"]->")) {
        return std::nullopt;
      }
    }
    if (!token(s, U"]->")) return std::nullopt;
    store(acts, b.acts);
  }
  if (!facts(b.concs)) return std::nullopt;
  errOffset = s.pos;
  return b;
}

// What follows a header: the reserved-name check, the let block and the body.
std::optional<Substituted> readAfterHeader(ps::Do<S>& d, const std::string& name) {
  static const Parser<term::LNSubst> let =
      ps::withFastPath<term::LNSubst, S>(fastLet, ps::option(term::LNSubst{}, letBlock()));
  if (isReservedRuleName(name)) {
    d.fail("cannot use reserved rule name '" + name + "'");
    return std::nullopt;
  }
  auto s = d(let);
  if (!s) return std::nullopt;
  auto b = d(lnRuleBody());
  if (!b) return std::nullopt;
  return substitute(*s, std::move(*b), d.user());
}

// Built where it is returned: a rule is the largest value read, and each move of it costs.
ProtoRuleE ruleE(std::pair<std::string, RuleAttributes>&& header, Substituted&& b) {
  return ProtoRuleE{ProtoRuleEInfo{StandRule{std::move(header.first)}, std::move(header.second),
                                   std::move(b.restrictions)},
                    std::move(b.prems), std::move(b.concs), std::move(b.acts),
                    std::move(b.newVars)};
}

Parser<std::pair<std::string, RuleAttributes>> protoRuleHeader() {
  static const Parser<std::pair<std::string, RuleAttributes>> p =
      ps::withFastPath<std::pair<std::string, RuleAttributes>, S>(fastHeader, ruleHeader(false));
  return p;
}

// A protocol rule's header and everything up to the end of its body, as the rule modulo E, read
// in the block `d` that is given; nothing where it fails.
std::optional<ProtoRuleE> readProtoRuleE(ps::Do<S>& d) {
  auto h = d(protoRuleHeader());
  if (!h) return std::nullopt;
  auto b = readAfterHeader(d, h->first);
  if (!b) return std::nullopt;
  return ruleE(std::move(*h), std::move(*b));
}

// A protocol rule's header and everything up to the end of its body, as the rule modulo E.
Parser<ProtoRuleE> protoRuleE() {
  static const Parser<ProtoRuleE> p = ps::doP<ProtoRuleE, S>(readProtoRuleE);
  return p;
}

// A variant's embedded restrictions have no place in its record and are dropped.
Parser<ProtoRuleAC> variantRule() {
  static const Parser<ProtoRuleAC> p = ps::doP<ProtoRuleAC, S>(
      [header = ruleHeader(true)](ps::Do<S>& d) -> std::optional<ProtoRuleAC> {
        auto h = d(header);
        if (!h) return std::nullopt;
        auto b = readAfterHeader(d, h->first);
        if (!b) return std::nullopt;
        ProtoRuleACInfo info{StandRule{std::move(h->first)},
                             std::move(h->second),
                             utils::Disj<term::LNSubstVFresh>{{term::LNSubstVFresh{}}},
                             {}};
        return ProtoRuleAC{std::move(info), std::move(b->prems), std::move(b->concs),
                           std::move(b->acts), std::move(b->newVars)};
      });
  return p;
}

// The name and the optional count of an intruder rule, as its info.
Parser<IntrRuleACInfo> intruderRuleName() {
  static const Parser<IntrRuleACInfo> p =
      ps::doP<IntrRuleACInfo, S>([name = identifier(), number = ps::optionMaybe(natural())](
                                     ps::Do<S>& d) -> std::optional<IntrRuleACInfo> {
        auto n = d(name);
        if (!n) return std::nullopt;
        auto k = d(number);
        if (!k) return std::nullopt;
        std::int64_t count = 0;
        if (*k) {
          if (!(*k)->fitsInt64()) {
            d.fail("intruder rule number too large: " + (*k)->toString());
            return std::nullopt;
          }
          count = *(*k)->toInt64();
        }
        const std::string symbol = n->substr(1);
        if (n->front() == 'c') return IntrRuleACInfo{ConstrRule{utils::ByteString{symbol}}};
        if (n->front() == 'd')
          return IntrRuleACInfo{DestrRule{utils::ByteString{symbol}, count, true, false}};
        d.fail("invalid intruder rule name '" + *n + "'");
        return std::nullopt;
      });
  return p;
}

}  // namespace rule_parser

Parser<Unit> moduloE() {
  static const Parser<Unit> p = parens(ps::then(symbol_("modulo"), symbol_("E")));
  return p;
}

Parser<Unit> moduloAC() {
  static const Parser<Unit> p = parens(ps::then(symbol_("modulo"), symbol_("AC")));
  return p;
}

Parser<RuleAttributes> ruleAttribute() {
  static const Parser<RuleAttributes> p = [] {
    RuleAttributes derivcheck, plico;
    derivcheck.ignoreDerivChecks = true;
    plico.isPLiCoRule = true;
    Parser<RuleAttributes> role = ps::fmap(
        [](std::string&& r) {
          RuleAttributes a;
          a.role = std::move(r);
          return a;
        },
        ps::then(symbol_("role="), rule_parser::quotedRole()));
    Parser<Unit> other = ps::then(ps::alt(extIdentifier(), identifier()),
                                  ps::optional(ps::then(opEqual(), rule_parser::delimitedValue())));
    return ps::choice<RuleAttributes, S>(
        {ps::then(symbol_("colour="), rule_parser::colourValue()),
         ps::then(symbol_("color="), rule_parser::colourValue()),
         ps::as(RuleAttributes{}, ps::then(symbol_("process="), rule_parser::delimitedValue())),
         ps::as(derivcheck, symbol_("no_derivcheck")), role, ps::as(plico, symbol_("isplicorule")),
         ps::as(RuleAttributes{}, other)});
  }();
  return p;
}

namespace rule_parser {

// The attribute list as `ruleAttributeList` reads it, in the forms generated and written most: a
// colour ("color=" or "colour=", an optional "#" and hexadecimal digits) and a role between quotes.
// Gives up on every other attribute, on a role whose text starts with a blank or "/" (the opening
// quote's token would skip it), and where no "[" opens a list (the option then reads nothing).
bool fastAttributesInto(ps::State<S>& s, std::size_t& errOffset, RuleAttributes& as) {
  auto at = [&s](char32_t c) { return fast::at(s, c); };
  auto startsWith = [&s](std::u32string_view w) { return fast::startsWith(s, w); };
  if (!at(U'[')) return false;
  ++s.pos;
  if (!fast::skipSpaces(s)) return false;
  // The list's attributes combined as they are read: each colour and role read replaces the one
  // before, as the combination of the list does.
  as = RuleAttributes{};
  while (!at(U']')) {
    if (const bool british = startsWith(U"colour="); british || startsWith(U"color=")) {
      s.pos += british ? 7 : 6;
      if (!fast::skipSpaces(s)) return false;
      if (at(U'#')) {
        ++s.pos;
        if (!fast::skipSpaces(s)) return false;
      }
      const std::size_t from = s.pos;
      while (!s.atEnd() && ps::isHexDigit(s.peek())) ++s.pos;
      if (s.pos == from) return false;
      std::optional<utils::RGB> rgb =
          utils::hexToRGB(ps::encodeUtf8(std::u32string_view(s.text + from, s.pos - from)));
      if (!rgb || !fast::skipSpaces(s)) return false;
      as.ruleColor = std::move(*rgb);
    } else if (startsWith(U"role=")) {
      s.pos += 5;
      if (!fast::skipSpaces(s) || !(at(U'\'') || at(U'"'))) return false;
      ++s.pos;
      if (s.atEnd() || ps::isSpace(s.peek()) || s.peek() == U'/') return false;
      const std::size_t from = s.pos;
      while (!s.atEnd() && s.peek() != U'\'' && s.peek() != U'"') ++s.pos;
      if (s.atEnd()) return false;
      as.role = ps::encodeUtf8(std::u32string_view(s.text + from, s.pos - from));
      ++s.pos;
      if (!fast::skipSpaces(s)) return false;
    } else {
      return false;
    }
    if (at(U',')) {
      ++s.pos;
      if (!fast::skipSpaces(s)) return false;
    } else if (!at(U']')) {
      return false;
    }
  }
  ++s.pos;
  if (!fast::skipSpaces(s)) return false;
  errOffset = s.pos;
  return true;
}

std::optional<RuleAttributes> fastAttributes(ps::State<S>& s, std::size_t& errOffset) {
  RuleAttributes as;
  if (!fastAttributesInto(s, errOffset, as)) return std::nullopt;
  return as;
}

}  // namespace rule_parser

Parser<RuleAttributes> ruleAttributeList() {
  static const Parser<RuleAttributes> p = ps::withFastPath<RuleAttributes, S>(
      rule_parser::fastAttributes,
      ps::option(RuleAttributes{},
                 ps::fmap([](std::vector<RuleAttributes>&& as) { return mconcatAttributes(as); },
                          list(ruleAttribute()))));
  return p;
}

Parser<LNRuleBody> lnRuleBody() {
  static const Parser<LNRuleBody> p = ps::withFastPath<LNRuleBody, S>(
      rule_parser::fastBody, genericRule(msgvar(), nodevar(), msgvarMayStart, lnFormulaReaders()));
  return p;
}

Parser<IntrRuleAC> intrRule() {
  static const Parser<IntrRuleAC> p = [] {
    Parser<IntrRuleACInfo> header = ps::try_(
        ps::then(symbol_("rule"),
                 ps::then(moduloAC(), ps::skipAfter(rule_parser::intruderRuleName(), colon()))));
    return ps::doP<IntrRuleAC, S>(
        [header, body = lnRuleBody()](ps::Do<S>& d) -> std::optional<IntrRuleAC> {
          auto info = d(header);
          if (!info) return std::nullopt;
          auto b = d(body);
          if (!b) return std::nullopt;
          if (!b->restrictions.empty()) {
            d.fail("intruder rules cannot have embedded restrictions");
            return std::nullopt;
          }
          auto nvs = newVariables(b->prems, b->concs);
          return IntrRuleAC{std::move(*info), std::move(b->prems), std::move(b->concs),
                            std::move(b->acts), std::move(nvs)};
        });
  }();
  return p;
}

// The rule's steps are read in this block rather than as a parser of their own: a block that
// starts with another block's steps ends as that block nested would, and the rule, the largest
// value read, is not moved through a reply of its own.
Parser<OpenProtoRule> protoRule() {
  static const Parser<OpenProtoRule> p = ps::doP<OpenProtoRule, S>(
      [variants = ps::option(std::vector<ProtoRuleAC>{},
                             ps::then(symbol_("variants"), commaSep1(rule_parser::variantRule())))](
          ps::Do<S>& d) -> std::optional<OpenProtoRule> {
        // As `readProtoRuleE` reads, with the rule built in its place once the variants are read.
        auto h = d(rule_parser::protoRuleHeader());
        if (!h) return std::nullopt;
        auto b = rule_parser::readAfterHeader(d, h->first);
        if (!b) return std::nullopt;
        auto vs = d(variants);
        if (!vs) return std::nullopt;
        return OpenProtoRule{rule_parser::ruleE(std::move(*h), std::move(*b)), std::move(*vs)};
      });
  return p;
}

Parser<DiffProtoRule> diffRule() {
  static const Parser<DiffProtoRule> p = [] {
    using Sides = std::pair<OpenProtoRule, OpenProtoRule>;
    Parser<std::optional<Sides>> sides = ps::optionMaybe(
        ps::then(symbol_("left"), ps::pairP(protoRule(), ps::then(symbol_("right"), protoRule()))));
    return ps::doP<DiffProtoRule, S>(
        [rule = rule_parser::protoRuleE(), sides](ps::Do<S>& d) -> std::optional<DiffProtoRule> {
          auto r = d(rule);
          if (!r) return std::nullopt;
          auto lr = d(sides);
          if (!lr) return std::nullopt;
          return DiffProtoRule{std::move(*r), std::move(*lr)};
        });
  }();
  return p;
}

ParseResult<std::vector<IntrRuleAC>> parseIntruderRules(const term::MaudeSig& sig,
                                                        const std::string& sourceName,
                                                        std::string_view utf8) {
  // Decoded before anything is read, so that bad bytes anywhere raise InputError, never a parse
  // error nor a partial result.
  (void)ps::decodeUtf8(sourceName, utf8);
  static const Parser<std::vector<IntrRuleAC>> rules =
      ps::skipAfter(ps::many(intrRule()), ps::eof<S>());
  return parseStringWState(PState(sig, {}, {}), sourceName, rules, utf8);
}

}  // namespace diduro::reader
