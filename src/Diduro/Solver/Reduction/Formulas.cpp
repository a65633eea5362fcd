/*
 * Takes trace formulas apart by recursion until what is left is an atom, which becomes a
 * constraint, or a formula that waits in the system. State is passed by value: a step takes one
 * case and returns the cases that survive, and an empty result means the case is refuted.
 * `InsertFormulaWithMark` first looks the formula up among the kept and solved ones, then chooses
 * by shape; derived pieces go back through the same operator and so get the same lookup. Only
 * equation solving, reached from equality and last atoms, can split or refute on the way.
 */
#include "Diduro/Solver/Reduction/Formulas.hpp"

#include <string>
#include <vector>

#include "Diduro/Guarded/GuardedOps.hpp"
#include "Diduro/Solver/Reduction/Actions.hpp"
#include "Diduro/Solver/Reduction/Bookkeeping.hpp"
#include "Diduro/Solver/Reduction/Equations.hpp"
#include "Diduro/Tools/SubtermStore.hpp"

namespace diduro {

namespace {

using BTerm = LNGuarded::TermT;
using GAtom_ = LNGuarded::Atom;

Cases<Unit> one(RedState st) {
  Cases<Unit> out;
  out.emplace_back(Unit{}, std::move(st));
  return out;
}
template <class A>
Cases<Unit> dropResults(Cases<A> cs) {
  Cases<Unit> out;
  out.reserve(cs.size());
  for (auto& c : cs) out.emplace_back(Unit{}, std::move(c.second));
  return out;
}

// Moves the system out of st and back, so st must still be whole: callers mark before they hand st
// on.
void markSolved(RedState& st, const LNGuarded& f) {
  st.sys = sSolvedFormulas.modify(std::move(st.sys), [&](FormulaSet s) {
    s.insert(f);
    return s;
  });
}

// A variable leaf that is free and of the node sort.
bool isFreeNodeVar(const BTerm& t) {
  if (!t.isLit()) return false;
  const auto lit = t.getLit();  // by value: the literal is unpacked from the leaf
  const auto* bv = lit.varIf();
  if (!bv) return false;
  const auto* f = std::get_if<term::Free<term::LVar>>(bv);
  return f && f->var.sort == term::LSortNode;
}

BTerm freeTerm(const NodeId& v) {
  return BTerm::lit(LNGuarded::Lit::var(term::BVar<term::LVar>(term::Free<term::LVar>{v})));
}

// The negated atom a, or nothing when a is not one of the four that are reduced.
const GAtom_* negatedAtom(const LNGuarded& f) {
  // A universal over no variables with a single guard a and the body false says "not a". The kind
  // of a is left for the caller to test, and the pointer reaches into f.
  const auto* q = f.ifGGuarded();
  if (!q || q->qua != Quantifier::All || !q->hints.empty() || q->guards.size() != 1 ||
      !q->body.isFalse())
    return nullptr;
  return &q->guards[0];
}

}  // namespace

Cases<Unit> InsertAtom::operator()(const ProofContext& pc, RedState st) const {
  return std::visit(
      [&](const auto& a) -> Cases<Unit> {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, Action<term::LNTerm>>) {
          insertActionOn(pc._pcVerbose, st, term::ltermNodeId_(a.time), a.fact);
          return one(std::move(st));
        } else if constexpr (std::is_same_v<A, EqE<term::LNTerm>>) {
          // Unification may give several cases or none, and all of them are passed on; only the
          // change indicator is dropped.
          return dropResults(solveTermEqs(SplitNow, {{a.left, a.right}})(pc, std::move(st)));
        } else if constexpr (std::is_same_v<A, Subterm<term::LNTerm>>) {
          st.sys = sSubtermStore.modify(std::move(st.sys), [&](const SubtermStore& s) {
            return addSubterm({a.small, a.big}, s);
          });
          return one(std::move(st));
        } else if constexpr (std::is_same_v<A, Less<term::LNTerm>>) {
          st.sys = insertLessIn(std::move(st.sys),
                                LessAtom{term::ltermNodeId_(a.smaller),
                                         term::ltermNodeId_(a.larger), Reason::Formula});
          return one(std::move(st));
        } else if constexpr (std::is_same_v<A, Last<term::LNTerm>>) {
          return dropResults(InsertLastNode{term::ltermNodeId_(a.time)}(pc, std::move(st)));
        } else {
          return one(std::move(st));
        }
      },
      atom);
}

Cases<ChangeIndicator> InsertLastNode::operator()(const ProofContext& pc, RedState st) const {
  if (!st.sys._sLastAtom) {
    st.sys._sLastAtom = node;
    Cases<ChangeIndicator> out;
    // Unchanged although the field was just set: the indicator does not tell a caller that there
    // is a last node now.
    out.emplace_back(Unchanged, std::move(st));
    return out;
  }
  const NodeId w = *st.sys._sLastAtom;
  return solveTermEqs(SplitNow, {{term::varTerm(node), term::varTerm(w)}})(pc, std::move(st));
}

Cases<Unit> InsertFormulaWithMark::operator()(const ProofContext& pc, RedState st) const {
  const LNGuarded& f = formula;
  if (st.sys._sFormulas->contains(f) || st.sys._sSolvedFormulas->contains(f))
    return one(std::move(st));
  // Must run before st is moved into a further step; done first, the mark is carried by every case
  // that step yields.
  auto markStep = [&] {
    if (mark) markSolved(st, f);
  };

  if (const auto* a = f.ifGAto()) {
    markStep();
    return InsertAtom{bvarToLVar<term::Name>(*a)}(pc, std::move(st));
  }
  if (const auto* cs = f.ifGConj()) {
    markStep();
    // Each conjunct is inserted into every case the earlier ones left: two cases that split in two
    // again make four. Once a conjunct refutes all cases, the rest have nothing to run on; an
    // empty conjunction leaves the one case as it was.
    Cases<Unit> cur = one(std::move(st));
    for (const auto& c : *cs) {
      Cases<Unit> next;
      for (auto& k : cur)
        reduction_detail::appendCases(next,
                                      InsertFormulaWithMark{false, c}(pc, std::move(k.second)));
      cur = std::move(next);
    }
    return cur;
  }
  if (const auto* ds = f.ifGDisj()) {
    // A disjunction is kept and given an open goal, so the split happens when that goal is solved.
    // It is not reduced here, hence no mark.
    st.sys = sFormulas.modify(std::move(st.sys), [&](FormulaSet s) {
      s.insert(f);
      return s;
    });
    st.sys = insertGoalEntryIn(std::move(st.sys), DisjG{utils::Disj<LNGuarded>{*ds}},
                               GoalStatus{false, utils::Integer(0), false});
    return one(std::move(st));
  }
  // Dereferenced without a test, since the other shapes have returned above.
  const auto& q = *f.ifGGuarded();
  if (q.qua == Quantifier::Ex) {
    markSolved(st, f);
    std::vector<term::LVar> xs;
    xs.reserve(q.hints.size());
    for (const auto& h : q.hints) xs.push_back(term::freshLVar(st.fresh, h.first, h.second));
    std::vector<LNGuarded> parts;
    parts.reserve(q.guards.size() + 1);
    for (const auto& a : q.guards) parts.push_back(LNGuarded::gAto(a));
    parts.push_back(q.body);
    IndexList s;
    s.reserve(xs.size());
    // Bound index 0 stands for the last hint, so the list is paired in reverse: hints x, y, z give
    // 0 to z, 1 to y, 2 to x.
    for (std::size_t j = 0; j < xs.size(); ++j)
      s.emplace_back(utils::Integer(static_cast<std::int64_t>(j)), xs[xs.size() - 1 - j]);
    // Guards and body are opened together as one conjunction, so they share the same new
    // variables.
    return InsertFormulaWithMark{false, substBound(s, gconj(std::move(parts)))}(pc, std::move(st));
  }
  // Points into `formula`, not into st, so it stays valid while st is moved below.
  const GAtom_* neg = negatedAtom(f);
  // Two equal disjuncts are one atom, inserted as such: the negated last atom of the last node,
  // or a negated equation of a node with itself, orders that node before itself at once.
  auto both = [&](GAtom_ x, GAtom_ y) {
    if (x == y) return InsertFormulaWithMark{false, LNGuarded::gAto(std::move(x))};
    return InsertFormulaWithMark{false,
                                 gdisj(std::vector<LNGuarded>{LNGuarded::gAto(std::move(x)),
                                                              LNGuarded::gAto(std::move(y))})};
  };
  if (neg) {
    if (const auto* sub = std::get_if<Subterm<BTerm>>(neg)) {
      markStep();
      // Stored as a negative fact about the pair; no case split is needed here.
      const SubtermPair p{bTermToLTerm<term::Name>(sub->small), bTermToLTerm<term::Name>(sub->big)};
      st.sys = sSubtermStore.modify(std::move(st.sys),
                                    [&](const SubtermStore& s) { return addNegSubterm(p, s); });
      return one(std::move(st));
    }
    if (const auto* last = std::get_if<Last<BTerm>>(neg)) {
      markStep();
      Cases<Unit> cur;
      NodeId n;
      // "Not last" is stated against a concrete last node, so one is created when the system has
      // none. With last node k, not last(i) becomes k < i or i < k.
      if (st.sys._sLastAtom) {
        n = *st.sys._sLastAtom;
        cur = one(std::move(st));
      } else {
        n = term::freshLVar(st.fresh, "last", term::LSortNode);
        cur = dropResults(InsertLastNode{n}(pc, std::move(st)));
      }
      const BTerm l = freeTerm(n);
      Cases<Unit> out;
      for (auto& k : cur)
        reduction_detail::appendCases(
            out,
            both(Less<BTerm>{l, last->time}, Less<BTerm>{last->time, l})(pc, std::move(k.second)));
      return out;
    }
    // Time points are totally ordered: not i < j becomes i = j or j < i.
    if (const auto* less = std::get_if<Less<BTerm>>(neg)) {
      markStep();
      return both(EqE<BTerm>{less->smaller, less->larger},
                  Less<BTerm>{less->larger, less->smaller})(pc, std::move(st));
    }
    // not i = j becomes i < j or j < i. This holds for time points only, so a negated equation
    // between other terms falls through and is kept.
    if (const auto* eq = std::get_if<EqE<BTerm>>(neg);
        eq && isFreeNodeVar(eq->left) && isFreeNodeVar(eq->right)) {
      markStep();
      return both(Less<BTerm>{eq->left, eq->right}, Less<BTerm>{eq->right, eq->left})(
          pc, std::move(st));
    }
  }
  // What remains is a universal that cannot be reduced yet; it is kept without a mark, and a
  // second insertion stops at the lookup above.
  st.sys = sFormulas.modify(std::move(st.sys), [&](FormulaSet s) {
    s.insert(f);
    return s;
  });
  return one(std::move(st));
}

bool reducibleFormula(const LNGuarded& f) {
  if (f.ifGAto() || f.ifGConj()) return true;
  if (f.ifGDisj()) return false;
  const auto& q = *f.ifGGuarded();
  if (q.qua == Quantifier::Ex) return true;
  // The same shape `negatedAtom` asks for, narrowed by the kind of atom; a change to the shapes
  // reduced above has to be repeated here.
  if (!q.hints.empty() || q.guards.size() != 1) return false;
  const auto& a = q.guards[0];
  if (!std::holds_alternative<Subterm<BTerm>>(a) && !std::holds_alternative<Less<BTerm>>(a) &&
      !std::holds_alternative<Last<BTerm>>(a))
    return false;
  return q.body.isFalse();
}

}  // namespace diduro
