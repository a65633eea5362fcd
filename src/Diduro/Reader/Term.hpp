// The term parser: literals, the operator levels that the signature's builtin switches enable, and
// the operands (pairs, parentheses, builtin constants, applications, nullary constants). Generic in
// the literal type, so the process language reads its typed variables with the same grammar.
#pragma once

#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Reader/Token.hpp"
#include "Diduro/Reader/Variable.hpp"
#include "term/LTerm.hpp"

namespace diduro::reader {

// A builtin's reserved name at the head of an application in an equation. It ends the reading at
// once; the theory reader turns it into a positioned parse error with the same text.
class ReservedBuiltinError : public std::runtime_error {
 public:
  // `offset`: where the name starts in the run's input, in characters.
  explicit ReservedBuiltinError(const std::string& name, std::size_t offset = 0)
      : std::runtime_error("`\"" + name + "\"` is a reserved function name for builtins."),
        name_(name),
        offset_(offset) {}
  const std::string& name() const { return name_; }
  std::size_t offset() const { return offset_; }

 private:
  std::string name_;
  std::size_t offset_;
};

// The names a theory may not declare as functions, in their fixed order.
using term::reservedBuiltins;

// The entry of a name as an application head: the signature's free symbols, then its declared
// ones, then its macros, then the emap name with two arguments; nothing for an unknown name.
std::optional<term::NoEq> lookupArity(const term::MaudeSig& sig, std::string_view name);

namespace fast {
// Reads a literal at the place, white space after it included, or gives up (see `fast`).
template <class L>
using Lit = std::optional<L> (*)(St& s);

// The first of the signature's nullary free symbols (in ascending order) whose name stands here as
// a whole word, with the offset after it in `end`; null when none does.
inline const term::NoEq* nullaryAt(const St& s, std::size_t& end) {
  if (s.atEnd()) return nullptr;
  const ReadCache::Tables& t = s.user->cache.of(s.user->sig);
  if (!(t.nullaryFirsts >> (s.peek() & 63) & 1)) return nullptr;
  for (const ReadCache::Nullary& n : t.nullaries) {
    if (s.size - s.pos < n.name.size() ||
        std::u32string_view(s.text + s.pos, n.name.size()) != n.name)
      continue;
    const std::size_t after = s.pos + n.name.size();
    if (after < s.size && isIdentLetter(s.text[after])) continue;
    end = after;
    return &n.sym;
  }
  return nullptr;
}

// A fact's argument that is a message variable alone, "," or ")" after it, as most are: the
// variable `msgVar` reads, which is the whole term there. Nothing, the place unmoved, where the
// term reader might read anything else: a name the signature has as a constant, a name that is
// not plain ASCII, a builtin constant.
template <class V>
std::optional<V> loneVariable(St& s, std::optional<V> (*msgVar)(St&, bool)) {
  const std::size_t start = s.pos;
  std::size_t p = start;
  if (p < s.size && (s.text[p] == U'~' || s.text[p] == U'$')) ++p;
  auto letter = [](char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); };
  if (p >= s.size || !letter(s.text[p])) return std::nullopt;
  const std::size_t end = nameEnd(s, p);
  for (std::size_t k = p; k < end; ++k)
    if (s.text[k] >= 0x80) return std::nullopt;
  if (p == start) {
    const std::u32string_view word(s.text + p, end - p);
    if (word == U"DH_neutral") return std::nullopt;
    const ReadCache::Tables& t = s.user->cache.of(s.user->sig);
    if (t.nullaryFirsts >> (word[0] & 63) & 1)
      for (const ReadCache::Nullary& n : t.nullaries)
        if (n.sym.name.size() == word.size() &&
            std::equal(word.begin(), word.end(), n.sym.name.begin(),
                       [](char32_t c, char b) { return c == static_cast<unsigned char>(b); }))
          return std::nullopt;
  }
  std::optional<V> v = msgVar(s, false);
  if (!v || !(at(s, U',') || at(s, U')'))) {
    s.pos = start;
    return std::nullopt;
  }
  return v;
}

// The symbol `naryApp` applies where the name stands at an application's head, as `lookupArity`
// finds it, interned; null for an unknown name and for the pairing map (built otherwise). Looked
// up once per name under the state.
struct AppHead {
  const term::detail::SymRec* rec = nullptr;
  std::int64_t arity = 0;
};
AppHead appHead(const St& s, std::u32string_view name);

std::optional<term::Lit<term::Name, term::LVar>> llit(St& s);
// `llit`'s literal as its leaf. A name, directly after a sort's prefix character or not, that
// neither an index nor a sort follows, is found by its characters among the leaves read before
// under the state.
std::optional<term::LNTerm> llitLeaf(St& s);
}  // namespace fast

namespace term_detail {

namespace ps = utils::parsec;
using St = ps::State<ParserState>;

// What `chainl1` does after its first operand, shared by every chain shape of the grammar: `op`
// then `operand`, until either is missing; each operand read goes to `add`. Returns false on a
// failure that consumed input (`err` then holds it); else true, with `consumed` and `err` as the
// chain leaves them, the input back before the missing operator or operand.
template <class OpP, class OperandP, class Add>
bool chainRest(St& s, const OpP& op, const OperandP& operand, bool& consumed, ps::Error& err,
               Add add) {
  for (;;) {
    const ps::Mark m = ps::mark(s);
    ps::Reply<Unit> rf = op(s);
    bool c = false;
    ps::Error e;
    if (!rf.value) {
      if (rf.consumed) {
        err = std::move(rf.err);
        return false;
      }
      ps::reset(s, m);
      e = ps::merge(std::move(rf.err), ps::Error::unknown(m.pos));
    } else {
      auto ry = operand(s);
      c = ry.consumed;
      e = std::move(ry.err);
      ps::sequenceInto(rf.consumed, std::move(rf.err), c, e);
      if (ry.value) {
        ps::sequenceInto(consumed, std::move(err), c, e);
        consumed = c;
        err = std::move(e);
        add(std::move(*ry.value));
        continue;
      }
      if (c) {
        err = std::move(e);
        return false;
      }
      ps::reset(s, m);
      e = ps::merge(std::move(e), ps::Error::unknown(m.pos));
      c = false;
    }
    ps::sequenceInto(consumed, std::move(err), c, e);
    consumed = c;
    err = std::move(e);
    return true;
  }
}

// One grammar per literal parser and mode. Its parsers refer to each other through `this`; the
// parsers handed out keep the grammar alive, and nothing inside holds it, so no cycle forms.
template <class L>
class TermGrammar {
 public:
  using T = term::Term<L>;

  // `fastLit`, when given, reads what `lit` reads in the common forms, for the fast path.
  TermGrammar(Parser<L> lit, bool eqMode, fast::Lit<L> fastLit = nullptr)
      : lit_(std::move(lit)), eq_(eqMode), fastLit_(fastLit) {
    using Op = std::function<T(T, T)>;
    auto self = this;
    Parser<T> termR([self](St& s) { return self->term(s); });
    Parser<T> expR([self](St& s) { return self->exp(s); });
    Parser<T> multR([self](St& s) { return self->mult(s); });
    Parser<T> xorR([self](St& s) { return self->xor_(s); });
    Parser<T> natR([self](St& s) { return self->nat(s); });
    msetR_ = Parser<T>([self](St& s) { return self->mset(s); });
    expChain_ =
        ps::chainl1(termR, ps::as(Op([](T a, T b) { return term::fAppExp<T>(a, b); }), opExp()));
    multChain_ = acChain(term::Mult, expR, opMult());
    xorChain_ = acChain(term::Xor, multR, opXor());
    natChain_ = acChain(term::NatPlus, xorR, opPlus());
    unionChain_ = acChain(term::Union, natR, opUnion());
    tuple_ = pairChain(msetR_, comma());
    term_ = buildTerm(termR);
  }
  TermGrammar(const TermGrammar&) = delete;
  TermGrammar& operator=(const TermGrammar&) = delete;

  ps::Reply<T> term(St& s) const { return term_(s); }
  ps::Reply<T> mset(St& s) const {
    return (!eq_ && s.user->sig->enableMSet) ? unionChain_(s) : nat(s);
  }
  ps::Reply<T> tuple(St& s) const { return tuple_(s); }

  // The term `mset` reads, read by hand in the common forms (see `fast`); nothing where it gives
  // up. Only outside equation mode and with a fast literal reader.
  std::optional<T> fastMset(St& s, std::size_t& errOffset) const {
    if (eq_ || !fastLit_ || ps::fastNestingRoom(*s.run) <= fast::kMaxDepth) return std::nullopt;
    std::optional<T> t = fMset(s, 0);
    if (t) errOffset = s.pos;
    return t;
  }

 private:
  // ---- the fast path: one reader per level and construct, `d` the brackets open around it

  std::optional<T> fMset(St& s, unsigned d) const {
    if (!s.user->sig->enableMSet) return fNat(s, d);
    return fChain(s, d, term::Union, &TermGrammar::fNat, [](const St& s) -> std::size_t {
      if (s.atEnd() || s.peek() != U'+') return 0;
      return s.pos + 1 < s.size && s.text[s.pos + 1] == U'+' ? 2 : 1;  // "++" is tried first
    });
  }
  std::optional<T> fNat(St& s, unsigned d) const {
    if (!s.user->sig->enableNat) return fXor(s, d);
    return fChain(s, d, term::NatPlus, &TermGrammar::fXor, [](const St& s) -> std::size_t {
      return s.pos + 1 < s.size && s.text[s.pos] == U'%' && s.text[s.pos + 1] == U'+' ? 2 : 0;
    });
  }
  std::optional<T> fXor(St& s, unsigned d) const {
    if (!s.user->sig->enableXor) return fMult(s, d);
    return fChain(s, d, term::Xor, &TermGrammar::fMult, [](const St& s) -> std::size_t {
      if (s.atEnd()) return 0;
      if (s.peek() == U'⊕') return 1;
      // the word "XOR", not the start of a longer name
      const bool word = s.pos + 2 < s.size && s.text[s.pos] == U'X' && s.text[s.pos + 1] == U'O' &&
                        s.text[s.pos + 2] == U'R' && fast::nameEnd(s, s.pos + 3) == s.pos + 3;
      return word ? 3 : 0;
    });
  }
  std::optional<T> fMult(St& s, unsigned d) const {
    if (!s.user->sig->enableDH) return fOperand(s, d);  // "^" comes with "*"
    return fChain(s, d, term::Mult, &TermGrammar::fExp, [](const St& s) -> std::size_t {
      return !s.atEnd() && s.peek() == U'*' ? 1 : 0;
    });
  }

  // `next (op next)*` of an AC operator, built once as acChain builds it; `opLength` is the length
  // of the operator at the place, 0 for none.
  template <class OpLength>
  std::optional<T> fChain(St& s, unsigned d, term::ACSym sym,
                          std::optional<T> (TermGrammar::*next)(St&, unsigned) const,
                          OpLength opLength) const {
    std::optional<T> first = (this->*next)(s, d);
    if (!first) return first;
    std::vector<T> xs;
    while (const std::size_t n = opLength(s)) {
      s.pos += n;
      if (!fast::skipSpaces(s)) return std::nullopt;
      std::optional<T> y = (this->*next)(s, d);
      if (!y) return std::nullopt;
      if (xs.empty()) xs.push_back(std::move(*first));
      xs.push_back(std::move(*y));
    }
    if (xs.empty()) return first;
    return term::fAppAC<T>(sym, std::move(xs));
  }

  // `operand (^ operand)*`, grouped to the left.
  std::optional<T> fExp(St& s, unsigned d) const {
    std::optional<T> acc = fOperand(s, d);
    while (acc && !s.atEnd() && s.peek() == U'^') {
      ++s.pos;
      if (!fast::skipSpaces(s)) return std::nullopt;
      std::optional<T> y = fOperand(s, d);
      if (!y) return std::nullopt;
      acc = term::fAppExp<T>(*acc, *y);
    }
    return acc;
  }

  // `mset (, mset)*` grouped to the right into pairs.
  std::optional<T> fTuple(St& s, unsigned d) const {
    boost::container::small_vector<T, 4> xs;
    for (;;) {
      std::optional<T> t = fMset(s, d);
      if (!t) return std::nullopt;
      xs.push_back(std::move(*t));
      if (s.atEnd() || s.peek() != U',') break;
      ++s.pos;
      if (!fast::skipSpaces(s)) return std::nullopt;
    }
    T acc = std::move(xs.back());
    for (std::size_t i = xs.size() - 1; i-- > 0;)
      acc = term::fAppPair<T>(std::move(xs[i]), std::move(acc));
    return acc;
  }

  // The closing bracket and its white space.
  static bool fClose(St& s, char32_t c) {
    if (s.atEnd() || s.peek() != c) return false;
    ++s.pos;
    return fast::skipSpaces(s);
  }

  std::optional<T> fOperand(St& s, unsigned d) const {
    if (s.atEnd()) return std::nullopt;
    const char32_t c = s.peek();
    if (c == U'<' || c == U'(') {
      if (d + 1 > fast::kMaxDepth) return std::nullopt;
      ++s.pos;
      if (!fast::skipSpaces(s)) return std::nullopt;
      std::optional<T> t = c == U'<' ? fTuple(s, d + 1) : fMset(s, d + 1);
      if (!t || !fClose(s, c == U'<' ? U'>' : U')')) return std::nullopt;
      return t;
    }
    // The builtin constants "1", "1:nat" and "%1", and names that start with a digit, are left to
    // the combinator parser.
    if (ps::isDigit(c) || (c == U'%' && s.pos + 1 < s.size && ps::isDigit(s.text[s.pos + 1])))
      return std::nullopt;
    if (ps::isAlphaNum(c)) {
      const std::size_t end = fast::nameEnd(s, s.pos + 1);
      if (std::u32string_view(s.text + s.pos, end - s.pos) == U"DH_neutral") return std::nullopt;
      // as `mayApply`: an application where "(" follows; "{" and a "/" (perhaps a comment) are
      // left to the combinator parser
      std::size_t q = end;
      while (q < s.size && ps::isSpace(s.text[q])) ++q;
      if (q < s.size && s.text[q] == U'(') return fApp(s, d, end, q);
      if (q < s.size && (s.text[q] == U'{' || s.text[q] == U'/')) return std::nullopt;
    }
    // as `nullaryConstant`, then the literal
    std::size_t end = 0;
    if (const term::NoEq* n = fast::nullaryAt(s, end)) {
      s.pos = end;
      if (!fast::skipSpaces(s)) return std::nullopt;
      return term::fAppNoEq<T>(*n, std::vector<T>{});
    }
    if constexpr (std::is_same_v<L, term::Lit<term::Name, term::LVar>>) {
      if (fastLit_ == &fast::llit) return fast::llitLeaf(s);
    }
    std::optional<L> lit = fastLit_(s);
    if (!lit) return std::nullopt;
    return T::lit(*lit);
  }

  // A known symbol applied with its arity, as `naryApp` reads it: the name stands at the place,
  // up to `nameEnd`, and its "(" at `open`. Unknown names, a wrong arity and a comma before ")"
  // are left to the combinator parser; so are the reserved names ("diff") and the pairing map,
  // which are built otherwise.
  std::optional<T> fApp(St& s, unsigned d, std::size_t nameEnd, std::size_t open) const {
    const std::u32string_view n(s.text + s.pos, nameEnd - s.pos);
    if (fast::isReservedName(n) || d + 1 > fast::kMaxDepth) return std::nullopt;
    const fast::AppHead sym = fast::appHead(s, n);
    if (!sym.rec) return std::nullopt;
    s.pos = open + 1;
    if (!fast::skipSpaces(s)) return std::nullopt;
    boost::container::small_vector<T, 4> args;
    if (sym.arity == 1) {
      std::optional<T> t = fTuple(s, d + 1);
      if (!t) return std::nullopt;
      args.push_back(std::move(*t));
    } else if (!s.atEnd() && s.peek() != U')') {
      for (;;) {
        std::optional<T> t = fMset(s, d + 1);
        if (!t) return std::nullopt;
        args.push_back(std::move(*t));
        if (s.atEnd() || s.peek() != U',') break;
        ++s.pos;
        if (!fast::skipSpaces(s) || (!s.atEnd() && s.peek() == U')')) return std::nullopt;
      }
    }
    if (!fClose(s, U')') || static_cast<std::int64_t>(args.size()) != sym.arity)
      return std::nullopt;
    // A free symbol: applied to its arguments as they stand, as `fAppNoEq` applies it.
    return T::fAppSpan(sym.rec, std::span<T>(args.data(), args.size()));
  }

  ps::Reply<T> nat(St& s) const {
    return (!eq_ && s.user->sig->enableNat) ? natChain_(s) : xor_(s);
  }
  ps::Reply<T> xor_(St& s) const {
    return (!eq_ && s.user->sig->enableXor) ? xorChain_(s) : mult(s);
  }
  ps::Reply<T> mult(St& s) const {
    return (!eq_ && s.user->sig->enableDH) ? multChain_(s) : term(s);
  }
  ps::Reply<T> exp(St& s) const { return expChain_(s); }

  // `p (op p)*` of an AC operator, with the errors and consumption of `chainl1`. The operands are
  // collected first and the application built once: folding one operand at a time would flatten
  // and sort the growing argument list again at every step, quadratic in the chain's length. The
  // fold gives the same term, since the builder flattens and sorts. A lone operand, as most are,
  // is given back as it is.
  static Parser<T> acChain(term::ACSym sym, const Parser<T>& operand, const Parser<Unit>& op) {
    return Parser<T>([sym, operand, op](St& s) -> ps::Reply<T> {
      ps::Reply<T> r = operand(s);
      if (!r.value) return r;
      std::vector<T> xs;  // every operand, once there is a second
      bool consumed = r.consumed;
      ps::Error err = std::move(r.err);
      if (!chainRest(s, op, operand, consumed, err, [&](T&& y) {
            if (xs.empty()) xs.push_back(std::move(*r.value));
            xs.push_back(std::move(y));
          }))
        return ps::Reply<T>::failure(true, std::move(err));
      if (xs.empty()) return ps::Reply<T>::success(std::move(*r.value), consumed, std::move(err));
      return ps::Reply<T>::success(term::fAppAC<T>(sym, std::move(xs)), consumed, std::move(err));
    });
  }

  // `p (op p)*` grouped to the right into pairs, with the errors and consumption of `chainr1`.
  static Parser<T> pairChain(const Parser<T>& operand, const Parser<Unit>& op) {
    return Parser<T>([operand, op](St& s) -> ps::Reply<T> {
      ps::Reply<T> r = operand(s);
      if (!r.value) return r;
      std::vector<T> xs;
      xs.push_back(std::move(*r.value));
      bool consumed = r.consumed;
      ps::Error err = std::move(r.err);
      if (!chainRest(s, op, operand, consumed, err, [&](T&& y) { xs.push_back(std::move(y)); }))
        return ps::Reply<T>::failure(true, std::move(err));
      T acc = std::move(xs.back());
      for (std::size_t i = xs.size() - 1; i-- > 0;)
        acc = term::fAppPair<T>(std::move(xs[i]), std::move(acc));
      return ps::Reply<T>::success(std::move(acc), consumed, std::move(err));
    });
  }

  Parser<T> buildTerm(const Parser<T>& termR) const {
    auto self = this;
    Parser<T> tupleR([self](St& s) { return self->tuple(s); });
    Parser<T> pairs = ps::label(nestedAngled(tupleR), "pairs");
    // Formulas try every bracket as the start of a term first: kept, a bracket's content is read
    // as a term once, not once per enclosing bracket.
    Parser<T> paren = nestedParens(ps::memo(msetR_));
    Parser<T> dhNeutral = ps::as(term::fAppDHNeutral<T>(), keyword("DH_neutral"));
    Parser<T> natOneNat = ps::as(term::fAppNatOne<T>(), keyword("1:nat"));
    Parser<T> natOne = ps::as(term::fAppNatOne<T>(), keyword("%1"));
    Parser<T> one = ps::as(term::fAppOne<T>(), keyword("1"));
    Parser<T> apps = ps::label(
        ps::choice<T, ParserState>(
            {ps::try_(naryApp(tupleR)), ps::try_(binaryApp(tupleR, termR)), ps::try_(diffApp())}),
        "function application");
    Parser<T> nullary([](St& s) { return nullaryConstant(s); });
    Parser<T> literal = ps::fmap([](L&& l) { return T::lit(l); }, lit_);
    Parser<T> whole = ps::label(ps::choice<T, ParserState>({pairs, paren, dhNeutral, natOneNat,
                                                            natOne, one, apps, nullary, literal}),
                                "term");
    // Most operands are names and variables: the alternatives that cannot start here are passed
    // over until one consumes.
    using Alt = ps::Alternative<T, ParserState>;
    auto at = [](char32_t c) { return [c](const St& s) { return !s.atEnd() && s.peek() == c; }; };
    return ps::choiceBy<T, ParserState>(
        {Alt{pairs, at(U'<')}, Alt{paren, at(U'(')}, Alt{dhNeutral, at(U'D')},
         Alt{natOneNat, at(U'1')}, Alt{natOne, at(U'%')}, Alt{one, at(U'1')},
         Alt{appOrName(apps, nullary, literal, eq_), {}}},
        whole);
  }

  // An application, else a nullary constant or a literal. When the application failed and the
  // head then reads as a name (an undeclared "f" in "f(x)" as a variable), the caller fails at the
  // "(" with nothing to say about the operator: the application's error is kept with the name's
  // reply, so that the merged error names the unknown operator or the wrong arity.
  static Parser<T> appOrName(Parser<T> apps, Parser<T> nullary, Parser<T> literal, bool eqMode) {
    return Parser<T>([apps = std::move(apps), nullary = std::move(nullary),
                      literal = std::move(literal), eqMode](St& s) -> ps::Reply<T> {
      const ps::Mark m = ps::mark(s);
      std::optional<ps::Error> appError;
      if (eqMode || mayApply(s)) {
        ps::Reply<T> r = apps(s);
        if (r.consumed || r.value) return r;
        // Only its messages: what the application expected at the head does not apply there.
        r.err.keepOnly(ps::MessageKind::Message);
        if (!r.err.isUnknown()) appError = std::move(r.err);
        ps::reset(s, m);
      }
      for (const Parser<T>* p : {&nullary, &literal}) {
        ps::Reply<T> r = (*p)(s);
        if (r.consumed) {
          if (appError) r.err = ps::merge(std::move(r.err), std::move(*appError));
          return r;
        }
        ps::reset(s, m);
        if (r.value) return r;
      }
      return ps::Reply<T>::failure(false, ps::Error::unknown(m.pos));
    });
  }

  // Whether an application may start here: a name followed by "(" or "{" ("diff" is such a name
  // too); a "/" may begin a comment before them. (In equation mode a builtin's reserved name is
  // refused as soon as it is read, so there every name is tried.)
  static bool mayApply(const St& s) {
    std::size_t p = s.pos;
    if (p >= s.size || !ps::isAlphaNum(s.text[p])) return false;
    p = fast::nameEnd(s, p + 1);
    while (p < s.size && ps::isSpace(s.text[p])) ++p;
    return p < s.size && (s.text[p] == U'(' || s.text[p] == U'{' || s.text[p] == U'/');
  }

  // The applications below are `parens` and `braced` around their arguments, with the arguments one
  // nesting level deeper, counted from the head.
  Parser<T> naryApp(const Parser<T>& tupleR) const {
    const bool eq = eq_;
    Parser<std::vector<T>> many = ps::skipAfter(commaSep(msetR_), lorx().symbol(U")"));
    Parser<std::vector<T>> single = ps::skipAfter(
        ps::fmap([](T&& t) { return std::vector<T>{std::move(t)}; }, tupleR), lorx().symbol(U")"));
    return ps::doP<T, ParserState>(
        [eq, many, single, open = lorx().symbol(U"("),
         name = identifier()](ps::Do<ParserState>& d) -> std::optional<T> {
          const std::size_t start = d.offset();
          auto f = d(name);
          if (!f) return std::nullopt;
          if (eq) {
            const auto& rs = reservedBuiltins();
            if (std::find(rs.begin(), rs.end(), *f) != rs.end())
              throw ReservedBuiltinError(*f, start);
          }
          std::optional<term::NoEq> sym = lookupArity(d.user().sig, *f);
          if (!sym) {
            d.fail("unknown operator `" + *f + "'");
            return std::nullopt;
          }
          if (!d.skip(open)) return std::nullopt;
          const ps::Nesting level(d.state(), start);
          if (!level) {
            d.fail(ps::kNestingMessage);
            return std::nullopt;
          }
          auto args = d(sym->arity == 1 ? single : many);
          if (!args) return std::nullopt;
          if (static_cast<std::int64_t>(args->size()) != sym->arity) {
            d.fail("operator `" + *f + "' has arity " + std::to_string(sym->arity) +
                   ", but here it is used with arity " + std::to_string(args->size()));
            return std::nullopt;
          }
          if (*f == term::emapSymString) return term::fAppC<T>(term::EMap, std::move(*args));
          return term::fAppNoEq<T>(*sym, std::move(*args));
        });
  }

  Parser<T> binaryApp(const Parser<T>& tupleR, const Parser<T>& termR) const {
    return ps::doP<T, ParserState>([name = identifier(), open = lorx().symbol(U"{"),
                                    first = ps::skipAfter(tupleR, lorx().symbol(U"}")),
                                    termR](ps::Do<ParserState>& d) -> std::optional<T> {
      const std::size_t start = d.offset();
      auto f = d(name);
      if (!f) return std::nullopt;
      std::optional<term::NoEq> sym = lookupArity(d.user().sig, *f);
      if (!sym) {
        d.fail("unknown operator `" + *f + "'");
        return std::nullopt;
      }
      if (!d.skip(open)) return std::nullopt;
      const ps::Nesting level(d.state(), start);
      if (!level) {
        d.fail(ps::kNestingMessage);
        return std::nullopt;
      }
      auto t1 = d(first);
      if (!t1) return std::nullopt;
      auto t2 = d(termR);
      if (!t2) return std::nullopt;
      if (sym->arity != 2) {
        d.fail("only operators of arity 2 can be written using the `op{t1}t2' notation");
        return std::nullopt;
      }
      return term::fAppNoEq<T>(*sym, {*t1, *t2});
    });
  }

  Parser<T> diffApp() const {
    const bool eq = eq_;
    return ps::doP<T, ParserState>([eq, kw = symbol_("diff"), open = lorx().symbol(U"("),
                                    args = ps::skipAfter(commaSep(msetR_), lorx().symbol(U")"))](
                                       ps::Do<ParserState>& d) -> std::optional<T> {
      const std::size_t start = d.offset();
      if (!d.skip(kw) || !d.skip(open)) return std::nullopt;
      const ps::Nesting level(d.state(), start);
      if (!level) {
        d.fail(ps::kNestingMessage);
        return std::nullopt;
      }
      auto as = d(args);
      if (!as) return std::nullopt;
      if (as->size() != 2) {
        d.fail("the diff operator requires exactly 2 arguments");
        return std::nullopt;
      }
      if (eq) {
        d.fail("diff operator not allowed in equations");
        return std::nullopt;
      }
      if (!d.user().sig->enableDiff) {
        d.fail("diff operator found, but flag diff not set");
        return std::nullopt;
      }
      return term::fAppDiff<T>((*as)[0], (*as)[1]);
    });
  }

  // The signature's nullary free symbols in ascending order, each as a word: the first whose name
  // stands here wins. Fails without a message when none does.
  static ps::Reply<T> nullaryConstant(St& s) {
    std::size_t end = 0;
    const term::NoEq* n = fast::nullaryAt(s, end);
    if (!n) return ps::Reply<T>::failure(false, ps::Error::unknown(s.pos));
    s.pos = end;
    ps::Reply<Unit> w = lorx().skipSpaces(s);
    if (!w.value) return ps::Reply<T>::failure(true, std::move(w.err));
    return ps::Reply<T>::success(term::fAppNoEq<T>(*n, std::vector<T>{}), true, std::move(w.err));
  }

  Parser<L> lit_;
  bool eq_;
  fast::Lit<L> fastLit_;
  Parser<T> msetR_, expChain_, multChain_, xorChain_, natChain_, unionChain_, tuple_, term_;
};

}  // namespace term_detail

// One operand: a pair, a parenthesised term, a builtin constant, an application, a nullary
// constant or a literal. In equation mode there are no operators and no "diff".
template <class L>
Parser<term::Term<L>> term(Parser<L> lit, bool eqMode) {
  auto g = std::make_shared<const term_detail::TermGrammar<L>>(std::move(lit), eqMode);
  return Parser<term::Term<L>>([g](term_detail::St& s) { return g->term(s); });
}

// A term at the loosest operator level (multiset union when the signature has it). With `fastLit`
// (a reader of what `lit` reads, see `fast`) and outside equation mode, the common terms are read
// by a fast path in front of the combinator parser.
template <class L>
Parser<term::Term<L>> msetterm(bool eqMode, Parser<L> lit, fast::Lit<L> fastLit = nullptr) {
  using T = term::Term<L>;
  auto g = std::make_shared<const term_detail::TermGrammar<L>>(std::move(lit), eqMode, fastLit);
  Parser<T> slow([g](term_detail::St& s) { return g->mset(s); });
  if (eqMode || !fastLit) return slow;
  return utils::parsec::withFastPath<T, ParserState>(
      [g](term_detail::St& s, std::size_t& errOffset) { return g->fastMset(s, errOffset); },
      std::move(slow));
}

// Literals whose variables come from the given parser: fresh, public and natural-number names,
// then variables.
template <class V>
Parser<term::Lit<term::Name, V>> vlit(Parser<V> var) {
  namespace ps = utils::parsec;
  using Lt = term::Lit<term::Name, V>;
  auto name = [](term::NameTag tag) {
    return [tag](std::string&& n) { return Lt::con(term::Name{tag, std::move(n)}); };
  };
  Parser<Lt> fresh = ps::try_(ps::fmap(name(term::FreshName), freshName()));
  Parser<Lt> pub = ps::fmap(name(term::PubName), pubName());
  Parser<Lt> nat = ps::try_(ps::fmap(name(term::NatName), natName()));
  Parser<Lt> variable = ps::fmap([](V&& v) { return Lt::var(std::move(v)); }, var);
  Parser<Lt> whole = ps::choice<Lt, ParserState>({fresh, pub, nat, variable});
  // The choice's reply found as `choiceBy` finds it: each name kind runs only at its own first
  // character, and the first alternative that consumes gives the reply; the whole choice runs only
  // when none does, for its error.
  return Parser<Lt>(
      [fresh, pub, nat, var = std::move(var), whole](ps::State<ParserState>& s) -> ps::Reply<Lt> {
        const ps::Mark m = ps::mark(s);
        const Parser<Lt>* named = nullptr;
        if (!s.atEnd()) {
          const char32_t c = s.peek();
          named = c == U'~' ? &fresh : c == U'\'' ? &pub : c == U'%' ? &nat : nullptr;
        }
        if (named) {
          ps::Reply<Lt> r = (*named)(s);
          if (r.consumed) return r;
          ps::reset(s, m);
          if (r.value) return whole(s);
        }
        if (s.run->tooDeep) return ps::Reply<Lt>::failure(true, ps::Error::unknown(s.pos));
        ps::Reply<V> r = var(s);
        if (r.consumed) {
          if (!r.value) return ps::Reply<Lt>::failure(true, std::move(r.err));
          return ps::Reply<Lt>::success(Lt::var(std::move(*r.value)), true, std::move(r.err));
        }
        ps::reset(s, m);
        return whole(s);
      });
}

using LNLit = term::Lit<term::Name, term::LVar>;

Parser<LNLit> llit();          // variables of `msgvar`
Parser<LNLit> llitWithNode();  // variables of every sort
Parser<LNLit> llitNoPub();     // fresh names and `msgvar` variables only
Parser<LNLit> natLit();        // natural-number names only

// The message terms of theories: `msetterm` over `llit` outside equation mode, built once.
Parser<term::LNTerm> lnterm();

namespace fast {
// What `llit` reads, in the common forms: quoted names ('n', ~'n', %'n') and `msgVar`.
std::optional<LNLit> llit(St& s);
}  // namespace fast

}  // namespace diduro::reader
