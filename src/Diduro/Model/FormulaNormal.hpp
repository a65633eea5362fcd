// Simplification, normal forms and the opening of quantifiers for trace formulas: the heavier
// formula algorithms, kept out of Formula.hpp because few units run them.
#pragma once

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "Diduro/Model/Formula.hpp"
#include "term/LVar.hpp"
#include "term/Rename.hpp"
#include "utils/Fatal.hpp"
#include "utils/Integer.hpp"

namespace diduro {

// ---- opening ------------------------------------------------------------------------------------

// The opening of one quantifier: run with a fresh-name supply, it draws the variable for the
// binder and replaces the indices that refer to the binder by it. No index is decremented.
template <class F>
struct Opening {
  Hint hint;
  F body;

  template <class S>
  std::pair<term::LVar, F> operator()(S& supply) const {
    using Lit = typename F::Lit;
    using T = typename F::TermT;
    term::LVar x = term::freshLVar(supply, hint.first, hint.second);
    F opened = mapAtoms(
        [&](const utils::Integer& depth, const typename F::Atom& a) {
          auto leaf = [&](const Lit& l) -> Lit {
            if (l.isVar()) {
              if (const auto* b = std::get_if<term::Bound>(&l.getVar()); b && b->index == depth)
                return Lit::var(typename F::BV(term::Free<term::LVar>{x}));
            }
            return l;
          };
          return mapAtomTermsSame(
              [&](const T& t) { return t.hasVars() ? term::mapLits<Lit>(t, leaf) : t; }, a);
        },
        body);
    return {std::move(x), std::move(opened)};
  }
};

template <class F>
std::optional<std::pair<Quantifier, Opening<F>>> openFormula(const F& f) {
  const auto* q = f.ifQua();
  if (!q) return std::nullopt;
  return std::pair<Quantifier, Opening<F>>(q->qua, Opening<F>{q->hint, q->body});
}

// Opens the leading run of quantifiers of the outermost kind, drawing one variable per quantifier,
// outermost first. The first quantifier of the other kind is left closed. The variables are drawn
// first and the body is rewritten once: at depth d inside the run's body, an index d + j refers to
// the j-th quantifier of the run counted from the innermost, exactly as opening the quantifiers
// one after the other would replace it; other indices stay as they are.
template <class F, class S>
std::tuple<std::vector<term::LVar>, Quantifier, F> openFormulaPrefix(S& supply, const F& f) {
  const auto* first = f.ifQua();
  if (!first) utils::fatal("openFormulaPrefix: no outermost quantifier");
  const Quantifier q = first->qua;
  std::vector<term::LVar> vars;
  const F* body = &f;
  while (const auto* r = body->ifQua()) {
    if (r->qua != q) break;
    vars.push_back(term::freshLVar(supply, r->hint.first, r->hint.second));
    body = &r->body;
  }
  using Lit = typename F::Lit;
  using T = typename F::TermT;
  const utils::Integer k(static_cast<std::int64_t>(vars.size()));
  F opened = mapAtoms(
      [&](const utils::Integer& depth, const typename F::Atom& a) {
        auto leaf = [&](const Lit& l) -> Lit {
          if (l.isVar()) {
            if (const auto* b = std::get_if<term::Bound>(&l.getVar()); b && b->index >= depth) {
              const utils::Integer j = b->index - depth;
              if (j < k)
                return Lit::var(typename F::BV(term::Free<term::LVar>{
                    vars[vars.size() - 1 - static_cast<std::size_t>(j.asInt64())]}));
            }
          }
          return l;
        };
        return mapAtomTermsSame(
            [&](const T& t) { return t.hasVars() ? term::mapLits<Lit>(t, leaf) : t; }, a);
      },
      *body);
  return {std::move(vars), q, std::move(opened)};
}

// ---- simplification -----------------------------------------------------------------------------

// Removes truth constants and equations between identical terms, bottom-up in one pass.
template <class F>
F simplifyFormula(const F& f) {
  return foldFormula<F>(
      [&](const typename F::Atom& a) {
        if (const auto* e = std::get_if<1>(&a); e && e->left == e->right) return F::tf(true);
        return F::ato(a);
      },
      [](bool b) { return F::tf(b); },
      [](F a) {
        if (a.isTF(true)) return F::tf(false);
        if (a.isTF(false)) return F::tf(true);
        return F::neg(std::move(a));
      },
      [](Connective k, F a, F b) {
        const bool aT = a.isTF(true), aF = a.isTF(false), bT = b.isTF(true), bF = b.isTF(false);
        switch (k) {
          case Connective::And:
            if (aF || bF) return F::tf(false);
            if (aT) return b;
            if (bT) return a;
            break;
          case Connective::Or:
            if (aF) return b;
            if (bF) return a;
            if (aT || bT) return F::tf(true);
            break;
          case Connective::Imp:
            if (aF) return F::tf(true);
            if (aT) return b;
            if (bF) return F::neg(std::move(a));
            if (bT) return F::tf(true);
            break;
          case Connective::Iff:
            if (aT) return b;
            if (bT) return a;
            if (aF && bF) return F::tf(true);
            if (bF) return F::neg(std::move(a));
            if (aF) return F::neg(std::move(b));
            break;
        }
        return F::conn(k, std::move(a), std::move(b));
      },
      [](Quantifier q, const typename F::HintType& h, F body) {
        if (const auto* t = body.ifTF()) return F::tf(t->value);
        return F::qua(q, h, std::move(body));
      },
      f);
}

// ---- normal forms -------------------------------------------------------------------------------

// Negation normal form: negations only directly above atoms and truth values, no implication or
// equivalence. Quantifiers keep their hints; no index changes. The inherited value says whether
// the node stands under a negation that is being pushed down.
template <class F>
F nnf(const F& f) {
  return *walkFormula<F>(
      f, false,
      [](const F& g, bool& neg, formula_detail::Kids<F, bool>& kids) {
        if (const auto* n = g.ifNot()) {
          const auto k = n->operand.index();
          // ¬ atom and ¬ truth value stay; ¬¬x goes on with x, and so on.
          if (k != 0 && k != 1) kids.push(n->operand, !neg);
          return;
        }
        if (const auto* c = g.ifConn()) {
          switch (c->conn) {
            case Connective::And:
            case Connective::Or:
              kids.push(c->left, neg);
              kids.push(c->right, neg);
              return;
            case Connective::Imp:
              kids.push(c->left, !neg);
              kids.push(c->right, neg);
              return;
            case Connective::Iff:
              kids.push(c->left, false);
              kids.push(c->right, false);
              kids.push(c->left, true);
              kids.push(c->right, true);
              return;
          }
        }
        if (const auto* q = g.ifQua()) kids.push(q->body, neg);
      },
      [](const F& g, bool& neg, KidResults<F> rs) -> std::optional<F> {
        switch (g.index()) {
          case 0:
          case 1:
            return neg ? F::neg(g) : g;
          case 2: {
            const auto k = g.ifNot()->operand.index();
            if (k == 0 || k == 1) return neg ? g.ifNot()->operand : g;
            return std::move(rs[0]);
          }
          case 3: {
            const auto& c = *g.ifConn();
            switch (c.conn) {
              case Connective::And:
                return neg ? fOr(std::move(rs[0]), std::move(rs[1]))
                           : fAnd(std::move(rs[0]), std::move(rs[1]));
              case Connective::Or:
                return neg ? fAnd(std::move(rs[0]), std::move(rs[1]))
                           : fOr(std::move(rs[0]), std::move(rs[1]));
              case Connective::Imp:
                return neg ? fAnd(std::move(rs[0]), std::move(rs[1]))
                           : fOr(std::move(rs[0]), std::move(rs[1]));
              case Connective::Iff:
                // rs: a, b, ¬a, ¬b (each in normal form).
                if (neg) return fOr(fAnd(rs[0], rs[3]), fAnd(rs[2], rs[1]));
                return fOr(fAnd(rs[0], rs[1]), fAnd(rs[2], rs[3]));
            }
            utils::unreachable("nnf");
          }
          default: {
            const auto& q = *g.ifQua();
            const Quantifier dual = q.qua == Quantifier::All ? Quantifier::Ex : Quantifier::All;
            return F::qua(neg ? dual : q.qua, q.hint, std::move(rs[0]));
          }
        }
      });
}

// Moves the leading quantifiers of the operands of a top conjunction or disjunction out, the left
// operand's first; merges a universal pair under a conjunction (an existential pair under a
// disjunction) with equal hints. Any other formula is returned unchanged. A loop over the chain of
// pulled quantifiers, so long prefixes take no stack.
template <class F>
F pullquants(const F& f) {
  std::vector<std::pair<Quantifier, typename F::HintType>> prefix;
  F cur = f;
  for (;;) {
    const auto* c = cur.ifConn();
    if (!c || (c->conn != Connective::And && c->conn != Connective::Or)) break;
    const auto* ql = c->left.ifQua();
    const auto* qr = c->right.ifQua();
    const Quantifier merging = c->conn == Connective::And ? Quantifier::All : Quantifier::Ex;
    if (ql && qr && ql->qua == merging && qr->qua == merging && ql->hint == qr->hint) {
      prefix.emplace_back(merging, ql->hint);
      F next = F::conn(c->conn, ql->body, qr->body);
      cur = std::move(next);
    } else if (ql) {
      prefix.emplace_back(ql->qua, ql->hint);
      F next = F::conn(c->conn, ql->body, shiftFreeIndices(1, c->right));
      cur = std::move(next);
    } else if (qr) {
      prefix.emplace_back(qr->qua, qr->hint);
      F next = F::conn(c->conn, shiftFreeIndices(1, c->left), qr->body);
      cur = std::move(next);
    } else {
      break;
    }
  }
  for (auto it = prefix.rbegin(); it != prefix.rend(); ++it)
    cur = F::qua(it->first, it->second, cur);
  return cur;
}

// Prenex form of a formula in negation normal form; quantifiers below a negation, implication or
// equivalence stay where they are.
template <class F>
F prenex(const F& f) {
  auto isAndOr = [](const F& g) {
    const auto* c = g.ifConn();
    return c && (c->conn == Connective::And || c->conn == Connective::Or);
  };
  return *walkFormula<F>(
      f, NoInh{},
      [&](const F& g, NoInh&, formula_detail::Kids<F, NoInh>& kids) {
        if (const auto* q = g.ifQua()) {
          kids.push(q->body, NoInh{});
        } else if (isAndOr(g)) {
          kids.push(g.ifConn()->left, NoInh{});
          kids.push(g.ifConn()->right, NoInh{});
        }
      },
      [&](const F& g, NoInh&, KidResults<F> rs) -> std::optional<F> {
        if (const auto* q = g.ifQua()) return F::qua(q->qua, q->hint, std::move(rs[0]));
        if (isAndOr(g))
          return pullquants(F::conn(g.ifConn()->conn, std::move(rs[0]), std::move(rs[1])));
        return g;
      });
}

template <class F>
F pnf(const F& f) {
  return simplifyFormula(prenex(nnf(simplifyFormula(f))));
}

}  // namespace diduro
