// The formula parser: trace formulas with their connectives, quantifiers and atoms, predicate atoms
// included (`standardFormula`), the same without predicate atoms (`plainFormula`), and in guarded
// form (`guardedFormula`). Binders are closed as they are read.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Diduro/Guarded/Guarded.hpp"
#include "Diduro/Model/Atom.hpp"
#include "Diduro/Model/Formula.hpp"
#include "Diduro/Reader/Fact.hpp"
#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Reader/Term.hpp"
#include "Diduro/Reader/Token.hpp"
#include "Diduro/Reader/Variable.hpp"

namespace diduro::reader {

template <class V>
using SyntacticFormula = ProtoFormula<SyntacticSugar, Hint, term::Name, V>;

namespace fast {
// Hand-written readers of what a formula grammar's literal and variable parsers read in their
// common forms (see `msetterm`, `msgVar`, `nodeVar`). With all three, the grammar reads the common
// formulas by a fast path; with the literal reader alone, only the terms of atoms.
template <class V>
struct FormulaReaders {
  Lit<term::Lit<term::Name, V>> lit = nullptr;
  std::optional<V> (*msgVar)(St& s, bool dotMayEnd) = nullptr;
  std::optional<V> (*nodeVar)(St& s, bool dotMayEnd) = nullptr;
};
}  // namespace fast

namespace formula_detail {

using fast::at;
using fast::startsWith;

namespace ps = utils::parsec;
using St = ps::State<ParserState>;

inline constexpr char kMultisetMessage[] =
    "Need builtins: multiset to use multiset comparison operator.";

// Fails, consuming nothing, unless the signature has multiset union.
Parser<Unit> multisetCheck();

template <class V>
class FormulaGrammar {
 public:
  using F = SyntacticFormula<V>;
  using RawLit = term::Lit<term::Name, V>;
  using Raw = term::Term<RawLit>;
  using FT = typename F::TermT;
  using Atom = typename F::Atom;

  FormulaGrammar(Parser<V> msgVar, Parser<V> nodeVar, ps::StartTest<ParserState> msgVarMayStart,
                 fast::FormulaReaders<V> readers)
      : msgVar_(std::move(msgVar)), nodeVar_(std::move(nodeVar)), fast_(readers) {
    auto self = this;
    Parser<F> formula([self](St& s) { return self->formula_(s); });
    msgTerm_ = msetterm(false, vlit(msgVar_), fast_.lit);
    // the same grammar again, for the fast path to read terms by hand without a reply
    if (fast_.lit)
      termFast_ =
          std::make_shared<const term_detail::TermGrammar<RawLit>>(vlit(msgVar_), false, fast_.lit);
    anyVar_ = eitherVar(msgVar_, nodeVar_, std::move(msgVarMayStart));
    const Parser<V>& anyVar = anyVar_;
    Parser<Raw> msgOrTime = msetterm(false, vlit(anyVar));
    Parser<Raw> time =
        ps::fmap([](V&& v) { return Raw::lit(RawLit::var(std::move(v))); }, nodeVar_);
    const auto [atomWhole, atomProbe] = traceAtom(msgOrTime, time);
    auto toFormula = [](Atom&& a) { return F::ato(std::move(a)); };
    Parser<F> atom = ps::fmap(toFormula, atomWhole);
    Parser<F> falseP = ps::as(F::tf(false), opLFalse());
    Parser<F> trueP = ps::as(F::tf(true), opLTrue());
    Parser<F> quantifiedP = quantified(formula);
    Parser<F> parensP = nestedParens(formula);
    // Each alternative but the atom can only start at its own characters: the others are passed
    // over until one consumes, as most operands are atoms.
    using Alt = ps::Alternative<F, ParserState>;
    auto at = [](std::u32string_view cs) {
      return [cs](const St& s) {
        return !s.atEnd() && cs.find(s.peek()) != std::u32string_view::npos;
      };
    };
    // The choice below reads its alternatives' replies only when they consume (or, when one
    // succeeds without consuming, runs the whole choice instead), so the atom is tried there in
    // the form that does not work out an error it would drop: a bracketed operand is then read as
    // an atom once before it is read as a formula, not twice.
    Parser<F> primary = ps::choiceBy<F, ParserState>(
        {Alt{falseP, at(U"⊥F")}, Alt{trueP, at(U"⊤T")}, Alt{ps::fmap(toFormula, atomProbe), {}},
         Alt{quantifiedP, at(U"A∀E∃")}, Alt{parensP, at(U"(")}},
        ps::choice<F, ParserState>({falseP, trueP, atom, quantifiedP, parensP}));
    Parser<F> negated =
        ps::fmap([](F&& f) { return F::neg(std::move(f)); }, ps::nested(opLNot(), primary));
    Parser<F> negation = ps::choiceBy<F, ParserState>({Alt{negated, at(U"¬n")}, Alt{primary, {}}},
                                                      ps::alt(negated, primary));
    static const TwoForms andForms{"\"&\"", "\"∧\""}, orForms{"\"|\"", "\"∨\""},
        impForms{"\"==>\"", "\"⇒\""}, iffForms{"\"<=>\"", "\"⇔\""};
    Parser<F> conj = chain(negation, Op{opLAnd(), U'&', U'∧', &andForms}, Connective::And);
    Parser<F> disj = chain(conj, Op{opLOr(), U'|', U'∨', &orForms}, Connective::Or);
    Parser<F> impR([self](St& s) { return self->imp_(s); });
    imp_ = binaryTail(disj, Op{opImplies(), U'=', U'⇒', &impForms}, impR, Connective::Imp);
    formula_ = binaryTail(impR, Op{opLEquiv(), U'<', U'⇔', &iffForms}, impR, Connective::Iff);
  }
  FormulaGrammar(const FormulaGrammar&) = delete;
  FormulaGrammar& operator=(const FormulaGrammar&) = delete;

  ps::Reply<F> formula(St& s) const { return formula_(s); }

  // Whether the grammar has every reader its fast path needs.
  bool hasFastPath() const { return termFast_ && fast_.msgVar && fast_.nodeVar; }

  // The formula `formula` reads, read by hand in the common forms: the connectives, negation,
  // quantifiers, brackets, the constants, and actions, predicates, term equations and time-point
  // comparisons over plain operands. Gives up (nothing) everywhere else; where the combinator
  // parser would try alternatives that might read further; and unless the formula ends the input or
  // stands before a double quote or ")", where nothing the combinator parser tries after it can
  // read on, so its error stands at the end.
  //
  // R is the formula type built: F, or a formula type without predicate atoms over the same terms
  // and hints, for which the path gives up at a predicate. Reading a plain formula straight into
  // its own type spares building it twice (as read, then without the sugar), which a lemma of many
  // conjuncts pays for in allocations.
  template <class R = F>
  std::optional<R> fastFormula(St& s, std::size_t& errOffset) const {
    if (ps::fastNestingRoom(*s.run) <= 3 * fast::kMaxDepth) return std::nullopt;
    Bound b;
    std::optional<R> f = fIff<R>(s, b, 0);
    if (!f || !(s.atEnd() || s.peek() == U'"' || s.peek() == U')')) return std::nullopt;
    errOffset = s.pos;
    return f;
  }

 private:
  // ---- the fast path: one reader per level, `d` the nesting levels open around it and `b` the
  // variables of the binders around it

  struct Bound {
    std::vector<V> vars;  // outermost first, one per quantified variable
    // The last variable operand converted under these binders, and what it became: a long chain
    // names the same variable in every operand, and converting it means interning its leaf again.
    // The term is kept, so that its node stays the one compared.
    std::optional<std::pair<Raw, FT>> lastVar;
  };

  // `convert`, with the variables of the binders around the term bound as `bindAll` binds them: a
  // variable becomes the index of its innermost binder, counted from the term outwards. So the
  // body of a quantifier is built bound, not built and then rebuilt by `bindAll`.
  static FT bindConvert(const Raw& t, Bound& b) {
    if (!t.isLit())
      return term::mapLits<typename F::Lit>(t,
                                            [&b](const RawLit& l) { return bindLit(l, b.vars); });
    // Most operands are a single literal: the general rebuild, with its memo of shared subterms,
    // costs several allocations more than the one leaf it gives.
    if (!t.hasVars()) return FT::lit(bindLit(t.getLit(), b.vars));
    if (b.lastVar && b.lastVar->first.identity() == t.identity()) return b.lastVar->second;
    FT r = FT::lit(bindLit(t.getLit(), b.vars));
    b.lastVar.emplace(t, r);
    return r;
  }
  static typename F::Lit bindLit(const RawLit& l, const std::vector<V>& vars) {
    using BL = typename F::Lit;
    if (l.isCon()) return BL::con(l.getCon());
    const V& v = l.getVar();
    for (std::size_t p = vars.size(); p-- > 0;)
      if (vars[p] == v)
        return BL::var(typename F::BV(
            term::Bound{utils::Integer(static_cast<std::int64_t>(vars.size() - 1 - p))}));
    return BL::var(typename F::BV(term::Free<V>{v}));
  }

  // The token at the place when it is one of the texts, with its white space; its index, or -1.
  static int fToken(St& s, std::initializer_list<std::u32string_view> texts, bool word = false) {
    int i = 0;
    for (std::u32string_view t : texts) {
      const std::size_t end = s.pos + t.size();
      if (end <= s.size && std::u32string_view(s.text + s.pos, t.size()) == t &&
          !(word && ps::isAlphaNum(t[0]) && end < s.size && isIdentLetter(s.text[end]))) {
        s.pos = end;
        return fast::skipSpaces(s) ? i : -1;
      }
      ++i;
    }
    return -1;
  }

  // `formula_`: one "<=>" at most.
  template <class R>
  std::optional<R> fIff(St& s, Bound& b, unsigned d) const {
    std::optional<R> l = fImp<R>(s, b, d);
    if (!l || !(at(s, U'<') || at(s, U'⇔'))) return l;
    if (fToken(s, {U"<=>", U"⇔"}) < 0) return std::nullopt;
    std::optional<R> r = fImp<R>(s, b, d);
    if (!r) return std::nullopt;
    return R::conn(Connective::Iff, std::move(*l), std::move(*r));
  }

  // `imp_`: "==>" groups to the right.
  template <class R>
  std::optional<R> fImp(St& s, Bound& b, unsigned d) const {
    std::vector<R> xs;
    for (;;) {
      std::optional<R> x = fDisj<R>(s, b, d);
      if (!x) return std::nullopt;
      xs.push_back(std::move(*x));
      if (!(at(s, U'=') || at(s, U'⇒'))) break;
      if (fToken(s, {U"==>", U"⇒"}) < 0) return std::nullopt;
    }
    R acc = std::move(xs.back());
    for (std::size_t i = xs.size() - 1; i-- > 0;)
      acc = R::conn(Connective::Imp, std::move(xs[i]), std::move(acc));
    return acc;
  }

  // `chain`: operands grouped to the left.
  template <class R, class Next>
  std::optional<R> fChain(St& s, Bound& b, unsigned d, Connective c, char32_t ascii,
                          char32_t symbol, Next next) const {
    std::optional<R> acc = next(s, b, d);
    while (acc && (at(s, ascii) || at(s, symbol))) {
      ++s.pos;
      // "||" is no disjunction
      if ((ascii == U'|' && at(s, U'|')) || !fast::skipSpaces(s)) return std::nullopt;
      std::optional<R> y = next(s, b, d);
      if (!y) return std::nullopt;
      acc = R::conn(c, std::move(*acc), std::move(*y));
    }
    return acc;
  }
  template <class R>
  std::optional<R> fDisj(St& s, Bound& b, unsigned d) const {
    return fChain<R>(s, b, d, Connective::Or, U'|', U'∨',
                     [this](St& st, Bound& bb, unsigned dd) { return fConj<R>(st, bb, dd); });
  }
  template <class R>
  std::optional<R> fConj(St& s, Bound& b, unsigned d) const {
    return fChain<R>(s, b, d, Connective::And, U'&', U'∧',
                     [this](St& st, Bound& bb, unsigned dd) { return fNeg<R>(st, bb, dd); });
  }

  // `negation`: "not" before a primary, one level deeper.
  template <class R>
  std::optional<R> fNeg(St& s, Bound& b, unsigned d) const {
    if (!(at(s, U'n') || at(s, U'¬'))) return fPrimary<R>(s, b, d);
    const std::size_t start = s.pos;
    if (fToken(s, {U"¬", U"not"}, true) < 0) {
      s.pos = start;
      return fPrimary<R>(s, b, d);
    }
    if (d + 1 > fast::kMaxDepth) return std::nullopt;
    std::optional<R> f = fPrimary<R>(s, b, d + 1);
    if (!f) return std::nullopt;
    return R::neg(std::move(*f));
  }

  // `primary`: the constants, a bracketed formula, an atom, a quantified formula, in the order in
  // which the combinator parser's alternatives take them.
  template <class R>
  std::optional<R> fPrimary(St& s, Bound& b, unsigned d) const {
    if (s.atEnd()) return std::nullopt;
    const char32_t c = s.peek();
    if (c == U'⊥' || c == U'⊤' || c == U'F' || c == U'T') {
      const std::size_t start = s.pos;
      const int k = fToken(s, {U"⊥", U"F", U"⊤", U"T"}, true);
      if (k >= 0) return R::tf(k >= 2);
      s.pos = start;
    }
    // A bracket read as a formula: where the combinator parser would read an atom over a
    // bracketed term instead, an atom's operator follows the bracket, which nothing here reads on.
    if (c == U'(') {
      if (d + 1 > fast::kMaxDepth) return std::nullopt;
      ++s.pos;
      if (!fast::skipSpaces(s)) return std::nullopt;
      std::optional<R> f = fIff<R>(s, b, d + 1);
      if (!f || !at(s, U')')) return std::nullopt;
      ++s.pos;
      if (!fast::skipSpaces(s)) return std::nullopt;
      return f;
    }
    if (!mayBeFact(s) && (c == U'A' || c == U'E' || c == U'∀' || c == U'∃')) {
      const std::size_t start = s.pos;
      const int k = fToken(s, {U"All", U"∀", U"Ex", U"∃"}, true);
      if (k >= 0) return fQuantified<R>(s, b, d, k < 2 ? Quantifier::All : Quantifier::Ex);
      s.pos = start;
    }
    std::optional<typename R::Atom> a = fAtom<R>(s, b);
    if (!a) return std::nullopt;
    return R::ato(std::move(*a));
  }

  // `quantified` after its quantifier: variables, ".", the body one level deeper.
  template <class R>
  std::optional<R> fQuantified(St& s, Bound& b, unsigned d, Quantifier k) const {
    if (d + 1 > fast::kMaxDepth) return std::nullopt;
    std::vector<V> vs;
    while (!at(s, U'.')) {
      std::optional<V> v = at(s, U'#') ? fast_.nodeVar(s, true) : fast_.msgVar(s, true);
      if (!v) return std::nullopt;
      vs.push_back(std::move(*v));
    }
    ++s.pos;
    if (vs.empty() || !fast::skipSpaces(s)) return std::nullopt;
    const std::size_t outer = b.vars.size();
    b.vars.insert(b.vars.end(), vs.begin(), vs.end());
    b.lastVar.reset();
    std::optional<R> body = fIff<R>(s, b, d + 1);
    b.vars.resize(outer);
    b.lastVar.reset();
    if (!body) return std::nullopt;
    R f = std::move(*body);
    for (auto it = vs.rbegin(); it != vs.rend(); ++it) f = R::qua(k, hint(*it), std::move(f));
    return f;
  }

  // A message term, read by the terms' own fast path (which leaves its error at the end), bound: a
  // quoted name becomes its bound leaf without being interned as read first.
  std::optional<FT> fBoundTerm(St& s, Bound& b) const {
    if (std::optional<RawLit> l = fQuotedName(s)) return FT::lit(bindLit(*l, b.vars));
    std::size_t errOffset = 0;
    std::optional<Raw> t = termFast_->fastMset(s, errOffset);
    if (!t) return std::nullopt;
    return bindConvert(*t, b);
  }

  // A fact's argument that is a variable alone, "," or ")" after it, as most are: its bound leaf,
  // without the term reader's levels and without being interned as read. Nothing, the place
  // unmoved, where the term reader might read anything else: a name the signature has as a
  // constant, a name that is not plain ASCII, a builtin constant.
  std::optional<FT> fBoundVarArgument(St& s, const Bound& b) const {
    std::optional<V> v = fast::loneVariable(s, fast_.msgVar);
    if (!v) return std::nullopt;
    return FT::lit(bindLit(RawLit::var(std::move(*v)), b.vars));
  }

  // A quoted name before a connective, a bracket, a comma or the end, as most right-hand sides of a
  // lemma's equations are: the term there is the literal alone, since no level of the term reader
  // finds its operator there, and passing through every level costs a long chain more than the
  // literal. Nothing, and the place unmoved, elsewhere.
  std::optional<RawLit> fQuotedName(St& s) const {
    if (!at(s, U'\'')) return std::nullopt;
    const std::size_t start = s.pos;
    std::optional<RawLit> l = fast_.lit(s);
    if (l && (s.atEnd() ||
              std::u32string_view(U"&|)∧∨⇒⇔=<@\",").find(s.peek()) != std::u32string_view::npos))
      return l;
    s.pos = start;
    return std::nullopt;
  }

  // A time point, bound: the variable becomes its leaf at once, without being interned as read.
  std::optional<FT> fBoundTime(St& s, const Bound& b) const {
    std::optional<V> v = fast_.nodeVar(s, false);
    if (!v) return std::nullopt;
    return FT::lit(bindLit(RawLit::var(std::move(*v)), b.vars));
  }

  // The atoms whose alternative the combinator parser reaches first by the same tests: an action
  // (a fact, "@", a time point), a time-point comparison or equation starting with "#", and a term
  // equation over operands that no earlier alternative may read.
  template <class R>
  std::optional<typename R::Atom> fAtom(St& s, Bound& b) const {
    using Atom = typename R::Atom;
    const char32_t c = s.peek();
    if (c == U'l') return std::nullopt;  // "last", or a term the "last" alternative tries first
    if (c == U'#') {
      std::optional<FT> a = fBoundTime(s, b);
      if (!a || !(at(s, U'<') || at(s, U'='))) return std::nullopt;
      const bool less = s.peek() == U'<';
      ++s.pos;
      if (!fast::skipSpaces(s)) return std::nullopt;
      std::optional<FT> t = fBoundTime(s, b);
      if (!t) return std::nullopt;
      if (less) return Atom(Less<FT>{std::move(*a), std::move(*t)});
      return Atom(EqE<FT>{std::move(*a), std::move(*t)});
    }
    if (mayBeFact(s)) {
      // The fact's terms are built bound as they are read: the fact is built once, in its type.
      std::optional<Fact<FT>> f = fact_detail::fastFact<FT>(s, [this, &b](St& st) {
        if (std::optional<FT> v = fBoundVarArgument(st, b)) return v;
        return fBoundTerm(st, b);
      });
      if (!f) return std::nullopt;
      // A predicate: where a connective, a closing bracket or the end follows the fact, the
      // alternatives between the action and the predicate (a term, then its operator) miss their
      // operator, and the predicate's terms read as the action's do.
      if (!at(s, U'@')) {
        if (!(s.atEnd() || oneOfAt(s, s.pos, U"&|∧∨⇒⇔)\"") || startsWith(s, U"==>") ||
              startsWith(s, U"<=>")) ||
            at(s, U'/'))
          return std::nullopt;
        if constexpr (std::is_same_v<R, F>) {
          return Atom(Syntactic<SyntacticSugar, FT>{Pred(std::move(*f))});
        } else {
          return std::nullopt;
        }
      }
      ++s.pos;
      if (!fast::skipSpaces(s)) return std::nullopt;
      std::optional<FT> t = fBoundTime(s, b);
      if (!t) return std::nullopt;
      return Atom(Action<FT>{std::move(*t), std::move(*f)});
    }
    if (mayBeLess(s)) return std::nullopt;
    std::optional<FT> a = fBoundTerm(s, b);
    if (!a || !at(s, U'=')) return std::nullopt;
    ++s.pos;
    if (!fast::skipSpaces(s)) return std::nullopt;
    std::optional<FT> r = fBoundTerm(s, b);
    if (!r) return std::nullopt;
    return Atom(EqE<FT>{std::move(*a), std::move(*r)});
  }

  // A message variable, else a time point. Where the test says that no message variable starts,
  // the message variable is not tried first: a time point that reads input there is the choice's
  // reply as it is; otherwise the whole choice runs, for its error.
  static Parser<V> eitherVar(const Parser<V>& msgVar, const Parser<V>& nodeVar,
                             ps::StartTest<ParserState> msgMayStart) {
    Parser<V> both = ps::alt(ps::try_(msgVar), nodeVar);
    if (!msgMayStart) return both;
    return Parser<V>([both, nodeVar, msgMayStart = std::move(msgMayStart)](St& s) -> ps::Reply<V> {
      if (msgMayStart(s)) return both(s);
      const ps::Mark m = ps::mark(s);
      ps::Reply<V> r = nodeVar(s);
      if (r.consumed) return r;
      ps::reset(s, m);
      return both(s);
    });
  }

  // What a connective of two written forms leaves where neither starts: both symbols' failures, as
  // their choice merges them.
  struct TwoForms final : ps::LazyMessages {
    TwoForms(ps::Text a, ps::Text b) : first(a), second(b) {}
    ps::Text first, second;
    void fill(ps::MessageList& out, std::size_t offset, const char32_t* text,
              std::size_t size) const override {
      const ps::Text found = offset < size ? ps::Text::quoted(text[offset]) : ps::Text();
      out.add(ps::MessageKind::SysUnExpect, found);
      out.add(ps::MessageKind::Expect, first);
      out.add(ps::MessageKind::SysUnExpect, found);
      out.add(ps::MessageKind::Expect, second);
    }
  };

  // A connective's token. After every operand each level looks for its connective, and mostly finds
  // none: where neither form can start, its failure is recorded without running the symbols, and
  // its messages are worked out only if somebody reads them.
  struct Op {
    Parser<Unit> p;
    char32_t first, second;  // the characters the two forms start with
    const TwoForms* forms;

    ps::Reply<Unit> operator()(St& s) const {
      if (!s.atEnd() && (s.peek() == first || s.peek() == second)) return p(s);
      if (s.run->tooDeep) return ps::Reply<Unit>::failure(true, ps::Error::unknown(s.pos));
      return ps::Reply<Unit>::failure(false, ps::Error::deferred(s.pos, forms, s.text, s.size));
    }
  };

  // p (op p)*, grouped to the left: `chainl1` with the connective built in.
  static Parser<F> chain(Parser<F> p, Op op, Connective c) {
    return Parser<F>([p = std::move(p), op = std::move(op), c](St& s) -> ps::Reply<F> {
      ps::Reply<F> r = p(s);
      if (!r.value) return r;
      F x = std::move(*r.value);
      bool consumed = r.consumed;
      ps::Error err = std::move(r.err);
      if (!term_detail::chainRest(s, op, p, consumed, err,
                                  [&](F&& y) { x = F::conn(c, std::move(x), std::move(y)); }))
        return ps::Reply<F>::failure(true, std::move(err));
      return ps::Reply<F>::success(std::move(x), consumed, std::move(err));
    });
  }

  // left, then optionally the operator and one right operand: the replies of
  // `pairP left (optionMaybe (op >> right))`, in one step.
  static Parser<F> binaryTail(Parser<F> left, Op op, Parser<F> right, Connective c) {
    return Parser<F>([left = std::move(left), op = std::move(op), right = std::move(right),
                      c](St& s) -> ps::Reply<F> {
      ps::Reply<F> r1 = left(s);
      if (!r1.value) return ps::Reply<F>::failure(r1.consumed, std::move(r1.err));
      if (s.run->tooDeep) return ps::Reply<F>::failure(true, ps::Error::unknown(s.pos));
      const ps::Mark m = ps::mark(s);
      // The tail's reply: a right operand, none (success without it), or a failure.
      std::optional<F> rightF;
      bool ok = true;
      bool tc = false;
      ps::Error te;
      auto none = [&](ps::Error&& e) {
        ps::reset(s, m);
        if (s.run->tooDeep) {
          ok = false;
          tc = true;
          te = ps::Error::unknown(s.pos);
        } else {
          tc = false;
          te = ps::merge(std::move(e), ps::Error::unknown(m.pos));
        }
      };
      ps::Reply<Unit> rop = op(s);
      if (!rop.value) {
        if (rop.consumed) {
          ok = false;
          tc = true;
          te = std::move(rop.err);
        } else {
          none(std::move(rop.err));
        }
      } else {
        ps::Reply<F> rr = right(s);
        ps::sequenceInto(rop.consumed, std::move(rop.err), rr.consumed, rr.err);
        if (rr.value || rr.consumed) {
          ok = rr.value.has_value();
          tc = rr.consumed;
          te = std::move(rr.err);
          if (ok) rightF = std::move(*rr.value);
        } else {
          none(std::move(rr.err));
        }
      }
      ps::sequenceInto(r1.consumed, std::move(r1.err), tc, te);
      if (!ok) return ps::Reply<F>::failure(tc, std::move(te));
      if (!rightF) return ps::Reply<F>::success(std::move(*r1.value), tc, std::move(te));
      return ps::Reply<F>::success(F::conn(c, std::move(*r1.value), std::move(*rightF)), tc,
                                   std::move(te));
    });
  }

  static FT convert(const Raw& t) {
    using BL = typename F::Lit;
    return term::mapLits<BL>(t, [](const RawLit& l) {
      return l.isCon() ? BL::con(l.getCon()) : BL::var(term::BVar<V>(term::Free<V>{l.getVar()}));
    });
  }

  // p, then the operator; both given back together when either fails.
  static Parser<Raw> before(const Parser<Raw>& p, Parser<Unit> op) {
    return ps::try_(ps::skipAfter(p, std::move(op)));
  }

  template <class A, class Build>
  static Parser<Atom> binaryAtom(Parser<Raw> head, Parser<Raw> rest, Build build) {
    return ps::fmap(
        [build](std::pair<Raw, Raw>&& ab) {
          return Atom(build(convert(ab.first), convert(ab.second)));
        },
        ps::pairP(std::move(head), std::move(rest)));
  }

  // The alternatives of `choiceBy` without its closing run of the whole choice: the reply of the
  // first alternative that consumes or succeeds, else a failure without consuming and without
  // messages. Where a reply that consumes nothing is only a signal to go on, this is the choice's
  // reply at a fraction of the cost.
  template <class T>
  static Parser<T> probe(std::vector<ps::Alternative<T, ParserState>> alts) {
    return Parser<T>([alts = std::move(alts)](St& s) -> ps::Reply<T> {
      const ps::Mark m = ps::mark(s);
      for (const auto& a : alts) {
        if (a.mayStart && !a.mayStart(s)) continue;
        ps::Reply<T> r = a.p(s);
        if (r.consumed || r.value) return r;
        ps::reset(s, m);
      }
      return ps::Reply<T>::failure(false, ps::Error::unknown(m.pos));
    });
  }

  // The atom, and its probe (see `probe`).
  std::pair<Parser<Atom>, Parser<Atom>> traceAtom(const Parser<Raw>& msgOrTime,
                                                  const Parser<Raw>& time) const {
    using RawFact = Fact<Raw>;
    auto toFact = [](const RawFact& f) {
      return mapFactTerms([](const Raw& t) { return convert(t); }, f);
    };
    Parser<Atom> last = ps::label(ps::fmap([](Raw&& t) { return Atom(Last<FT>{convert(t)}); },
                                           ps::try_(ps::then(symbol_("last"), parens(time)))),
                                  "last atom");
    Parser<Atom> action =
        ps::label(ps::fmap(
                      [toFact](std::pair<RawFact, Raw>&& ft) {
                        return Atom(Action<FT>{convert(ft.second), toFact(ft.first)});
                      },
                      ps::pairP(ps::try_(ps::skipAfter(fact_(msgTerm_), opAt())), time)),
                  "action atom");
    Parser<Atom> subterm =
        ps::label(binaryAtom<Subterm<FT>>(before(msgTerm_, opSubterm()), msgTerm_,
                                          [](FT a, FT b) {
                                            return Subterm<FT>{std::move(a), std::move(b)};
                                          }),
                  "subterm predicate");
    Parser<Atom> less =
        ps::label(binaryAtom<Less<FT>>(before(time, opLess()), time,
                                       [](FT a, FT b) {
                                         return Less<FT>{std::move(a), std::move(b)};
                                       }),
                  "less atom");
    Parser<Atom> smaller =
        ps::label(ps::then(multisetCheck(), binaryAtom<Syntactic<SyntacticSugar, FT>>(
                                                before(msgTerm_, opLessTerm()), msgTerm_,
                                                [](FT a, FT b) {
                                                  return Syntactic<SyntacticSugar, FT>{
                                                      Pred(Fact<FT>{ProtoFact{Linear, "Smaller", 2},
                                                                    FactAnnotations{},
                                                                    {std::move(a), std::move(b)}})};
                                                })),
                  "multiset comparisson");
    auto eq = [](FT a, FT b) { return EqE<FT>{std::move(a), std::move(b)}; };
    Parser<Atom> termEq =
        ps::label(binaryAtom<EqE<FT>>(before(msgTerm_, opEqual()), msgTerm_, eq), "term equality");
    Parser<Atom> pred = ps::label(
        ps::fmap(
            [toFact](RawFact&& f) { return Atom(Syntactic<SyntacticSugar, FT>{Pred(toFact(f))}); },
            fact_(msgOrTime)),
        "predicate atom");
    Parser<Atom> nodeEq =
        ps::label(binaryAtom<EqE<FT>>(ps::skipAfter(time, opEqual()), time, eq), "node equality");
    Parser<Atom> whole =
        ps::choice<Atom, ParserState>({last, action, subterm, less, smaller, termEq, pred, nodeEq});
    // A lemma's atoms are mostly equations and actions: the alternatives that would read a term
    // only to miss their operator after it are passed over when the operand is plain.
    using Alt = ps::Alternative<Atom, ParserState>;
    auto at = [](char32_t c) { return [c](const St& s) { return !s.atEnd() && s.peek() == c; }; };
    std::vector<Alt> alts{Alt{last, at(U'l')},
                          Alt{action, mayBeFact},
                          Alt{subterm, mayBeOperated},
                          Alt{less, mayBeLess},
                          Alt{smaller, mayBeOperated},
                          Alt{termEq, {}},
                          Alt{pred, {}},
                          Alt{nodeEq, {}}};
    return {ps::try_(ps::choiceBy<Atom, ParserState>(alts, whole)), ps::try_(probe(alts))};
  }

  // The offset after a name (letters, digits, "_") starting at p, or p when none starts there.
  static std::size_t nameEnd(const St& s, std::size_t p) {
    if (p >= s.size || !ps::isAlphaNum(s.text[p])) return p;
    for (++p; p < s.size && isIdentLetter(s.text[p]); ++p) {
    }
    return p;
  }
  static std::size_t spacesEnd(const St& s, std::size_t p) {
    while (p < s.size && ps::isSpace(s.text[p])) ++p;
    return p;
  }
  // Whether the character at p is one of cs; "/" (a comment may begin there) always counts.
  static bool oneOfAt(const St& s, std::size_t p, std::u32string_view cs) {
    return p < s.size && (s.text[p] == U'/' || cs.find(s.text[p]) != std::u32string_view::npos);
  }

  // A fact begins with "!" or with a name followed by "(".
  static bool mayBeFact(const St& s) {
    if (!s.atEnd() && s.peek() == U'!') return true;
    const std::size_t e = nameEnd(s, s.pos);
    return e != s.pos && oneOfAt(s, spacesEnd(s, e), U"(");
  }

  // A time point is a name, "#" and a name, or a name with its sort; "<" must follow it.
  static bool mayBeLess(const St& s) {
    std::size_t p = s.pos;
    if (p < s.size && s.text[p] == U'#') ++p;
    const std::size_t e = nameEnd(s, p);
    return e != p && oneOfAt(s, spacesEnd(s, e), U"<.:");
  }

  // Whether a message term here may be followed by an operator, as the subterm and multiset
  // comparisons need: not when it is a plain operand (a name, a quoted name or a variable with its
  // prefix) followed by a character that continues no term and begins no such operator.
  static bool mayBeOperated(const St& s) {
    std::size_t p = s.pos;
    if (p < s.size && (s.text[p] == U'~' || s.text[p] == U'$' || s.text[p] == U'%')) ++p;
    std::size_t e;
    if (p < s.size && s.text[p] == U'\'') {
      e = p + 1;
      while (e < s.size && s.text[e] != U'\'' && s.text[e] != U'\n') ++e;
      if (e >= s.size || s.text[e] != U'\'' || e == p + 1) return true;
      ++e;
    } else {
      e = nameEnd(s, p);
      if (e == p) return true;
    }
    const std::size_t q = spacesEnd(s, e);
    return q < s.size &&
           std::u32string_view(U"=@)&|,]>∧∨⇒⇔").find(s.text[q]) == std::u32string_view::npos;
  }

  // What quantifying the body by each variable in turn, innermost first, gives, in one walk: the
  // j-th of k variables becomes the index of its binder, k-1-j levels above the body; a name
  // written twice is bound by its inner binder. One walk per variable would cost a quantifier
  // with many variables as many passes over its body.
  static F bindAll(const std::vector<V>& xs, const F& body) {
    using Lit = typename F::Lit;
    using T = typename F::TermT;
    const std::size_t k = xs.size();
    return mapAtoms(
        [&](const utils::Integer& depth, const Atom& a) {
          auto leaf = [&](const Lit& l) -> Lit {
            if (l.isVar()) {
              if (const auto* v = std::get_if<1>(&l.getVar())) {
                for (std::size_t j = k; j-- > 0;)
                  if (v->var == xs[j])
                    return Lit::var(
                        typename F::BV(term::Bound{depth + static_cast<std::int64_t>(k - 1 - j)}));
              }
            }
            return l;
          };
          return mapAtomTermsSame(
              [&](const T& t) { return t.hasVars() ? term::mapLits<Lit>(t, leaf) : t; }, a);
        },
        body);
  }

  Parser<F> quantified(const Parser<F>& body) const {
    Parser<Quantifier> q =
        ps::alt(ps::as(Quantifier::All, opForall()), ps::as(Quantifier::Ex, opExists()));
    Parser<std::vector<V>> vars = ps::many1(anyVar_);
    // The quantifier's variables and body are one nesting level deeper.
    return ps::doP<F, ParserState>(
        [q, vars, dot = dot(), body](ps::Do<ParserState>& d) -> std::optional<F> {
          const std::size_t start = d.offset();
          auto k = d(q);
          if (!k) return std::nullopt;
          const ps::Nesting level(d.state(), start);
          if (!level) {
            d.fail(ps::kNestingMessage);
            return std::nullopt;
          }
          auto vs = d(vars);
          if (!vs || !d.skip(dot)) return std::nullopt;
          auto b = d(body);
          if (!b) return std::nullopt;
          F f = bindAll(*vs, *b);
          for (auto it = vs->rbegin(); it != vs->rend(); ++it)
            f = F::qua(*k, hint(*it), std::move(f));
          return f;
        });
  }

  Parser<V> msgVar_, nodeVar_, anyVar_;
  fast::FormulaReaders<V> fast_;
  Parser<Raw> msgTerm_;
  std::shared_ptr<const term_detail::TermGrammar<RawLit>> termFast_;
  Parser<F> imp_, formula_;
};

// The grammar's formula, by its fast path where it has one.
template <class V>
Parser<SyntacticFormula<V>> formulaParser(std::shared_ptr<const FormulaGrammar<V>> g) {
  using F = SyntacticFormula<V>;
  Parser<F> slow([g](St& s) { return g->formula(s); });
  if (!g->hasFastPath()) return slow;
  return ps::withFastPath<F, ParserState>(
      [g](St& s, std::size_t& errOffset) { return g->fastFormula(s, errOffset); }, std::move(slow));
}

}  // namespace formula_detail

// The full formula grammar over the variables of the two parsers (message variables, then time
// points where a message variable does not fit).
// `msgVarMayStart`, when given, says where msgVar surely fails (a time point is then tried at
// once). `readers` read what the variable and literal parsers read, in the common forms: with them
// the common formulas are read by a fast path in front of the combinator parser.
template <class V>
Parser<SyntacticFormula<V>> standardFormula(
    Parser<V> msgVar, Parser<V> nodeVar, utils::parsec::StartTest<ParserState> msgVarMayStart = {},
    fast::FormulaReaders<V> readers = {}) {
  return formula_detail::formulaParser(std::make_shared<const formula_detail::FormulaGrammar<V>>(
      std::move(msgVar), std::move(nodeVar), std::move(msgVarMayStart), readers));
}

// Where `msgvar` may start: not at a "#", which only a time point has.
bool msgvarMayStart(const utils::parsec::State<ParserState>& s);

// The readers of `msgvar`, `nodevar` and `llit` for the fast path of `standardFormula`.
fast::FormulaReaders<term::LVar> lnFormulaReaders();

// `standardFormula` over `msgvar` and `nodevar`, built once.
Parser<SyntacticLNFormula> lnFormula();

// A formula without predicate atoms; given back whole when it fails.
Parser<LNFormula> plainFormula();

// A plain formula in guarded form; a formula that is not guarded fails after it was read, with the
// conversion's message.
Parser<LNGuarded> guardedFormula();

}  // namespace diduro::reader
