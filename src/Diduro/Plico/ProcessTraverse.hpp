// Walks over processes that do not know what the caller wants: maps of terms, formulas and
// variables, folds with a context handed down from the root, a combination over all subprocesses,
// and the variables of actions, combinators and processes in a fixed order. Annotations are never
// transformed or visited; the steps only receive them. Effects are the callers' callbacks, called
// in the order stated for each operation.
#pragma once

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "Diduro/Plico/ProcessWalk.hpp"

namespace diduro {

namespace plico_detail {

// A match set rebuilt from the images of its members: sorted and merged whatever the step did to
// the order.
template <class V2, class V, class F>
std::set<V2> mapMatchSet(F& varStep, const std::set<V>& m) {
  std::vector<V2> out;
  out.reserve(m.size());
  for (const auto& v : m) out.push_back(varStep(v));
  return std::set<V2>(out.begin(), out.end());
}

template <class V2, class T, class F>
std::optional<PTerm<V2>> mapOptTerm(F& termStep, const std::optional<T>& t) {
  if (!t) return std::nullopt;
  return termStep(*t);
}

template <class V2, class V, class F>
std::vector<PFact<V2>> mapFacts(F& termStep, const std::vector<PFact<V>>& fs) {
  std::vector<PFact<V2>> out;
  out.reserve(fs.size());
  for (const auto& f : fs) out.push_back(mapFactTerms(termStep, f));
  return out;
}

}  // namespace plico_detail

// ---- Maps and effectful maps ------------------------------------------------------------------
// The steps run field by field in declaration order: a match set in ascending order of its
// members, lists first to last, a fact's terms in order. Match sets are rebuilt as sets, so
// members that a step sends to the same variable merge.

template <class V2, class V, class TS, class FS, class VS>
PlicoAction<V2> traverseTermsAction(TS&& termStep, FS&& formulaStep, VS&& varStep,
                                    const PlicoAction<V>& a) {
  using namespace plico_detail;
  using R = PlicoAction<V2>;
  return std::visit(
      [&](const auto& x) -> R {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, Rep>) {
          return Rep{};
        } else if constexpr (std::is_same_v<X, New<V>>) {
          return New<V2>{varStep(x.var)};
        } else if constexpr (std::is_same_v<X, ChIn<V>>) {
          auto c = mapOptTerm<V2>(termStep, x.inChan);
          auto m = termStep(x.inMsg);
          auto ms = mapMatchSet<V2>(varStep, x.inMatch);
          return ChIn<V2>{std::move(c), std::move(m), std::move(ms)};
        } else if constexpr (std::is_same_v<X, ChOut<V>>) {
          auto c = mapOptTerm<V2>(termStep, x.chan);
          auto m = termStep(x.msg);
          return ChOut<V2>{std::move(c), std::move(m)};
        } else if constexpr (std::is_same_v<X, Insert<V>>) {
          auto k = termStep(x.key);
          auto v = termStep(x.value);
          return Insert<V2>{std::move(k), std::move(v)};
        } else if constexpr (std::is_same_v<X, Delete<V>>) {
          return Delete<V2>{termStep(x.key)};
        } else if constexpr (std::is_same_v<X, Lock<V>>) {
          return Lock<V2>{termStep(x.term)};
        } else if constexpr (std::is_same_v<X, Unlock<V>>) {
          return Unlock<V2>{termStep(x.term)};
        } else if constexpr (std::is_same_v<X, Event<V>>) {
          return Event<V2>{mapFactTerms(termStep, x.fact)};
        } else {
          auto ps = mapFacts<V2, V>(termStep, x.iPrems);
          auto as = mapFacts<V2, V>(termStep, x.iActs);
          auto cs = mapFacts<V2, V>(termStep, x.iConcs);
          std::vector<PFormula<V2>> rs;
          rs.reserve(x.iRest.size());
          for (const auto& r : x.iRest) rs.push_back(formulaStep(r));
          auto ms = mapMatchSet<V2>(varStep, x.iMatch);
          return MSR<V2>{std::move(ps), std::move(as), std::move(cs), std::move(rs), std::move(ms)};
        }
      },
      a);
}

template <class V2, class V, class TS, class FS, class VS>
ProcessCombinator<V2> traverseTermsComb(TS&& termStep, FS&& formulaStep, VS&& varStep,
                                        const ProcessCombinator<V>& c) {
  using namespace plico_detail;
  using R = ProcessCombinator<V2>;
  return std::visit(
      [&](const auto& x) -> R {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, Parallel> || std::is_same_v<X, NDC>) {
          return x;
        } else if constexpr (std::is_same_v<X, Cond<V>>) {
          return Cond<V2>{formulaStep(x.formula)};
        } else if constexpr (std::is_same_v<X, CondEq<V>>) {
          auto l = termStep(x.left);
          auto r = termStep(x.right);
          return CondEq<V2>{std::move(l), std::move(r)};
        } else if constexpr (std::is_same_v<X, Lookup<V>>) {
          auto k = termStep(x.key);
          auto v = varStep(x.var);
          return Lookup<V2>{std::move(k), std::move(v)};
        } else if constexpr (std::is_same_v<X, Let<V>>) {
          auto l = termStep(x.letLeft);
          auto r = termStep(x.letRight);
          auto ms = mapMatchSet<V2>(varStep, x.letMatch);
          return Let<V2>{std::move(l), std::move(r), std::move(ms)};
        } else {
          std::vector<PTerm<V2>> args;
          args.reserve(x.args.size());
          for (const auto& t : x.args) args.push_back(termStep(t));
          return ProcessCall<V2>{x.name, std::move(args)};
        }
      },
      c);
}

template <class V2, class V, class TM, class FM, class VM>
PlicoAction<V2> mapTermsAction(TM&& termMap, FM&& formulaMap, VM&& varMap,
                               const PlicoAction<V>& a) {
  return traverseTermsAction<V2>(termMap, formulaMap, varMap, a);
}

template <class V2, class V, class TM, class FM, class VM>
ProcessCombinator<V2> mapTermsComb(TM&& termMap, FM&& formulaMap, VM&& varMap,
                                   const ProcessCombinator<V>& c) {
  return traverseTermsComb<V2>(termMap, formulaMap, varMap, c);
}

// Every action and combinator mapped; null processes and all annotations stay as they are.
template <class V2, class Ann, class V, class TM, class FM, class VM>
Process<Ann, V2> mapTerms(TM&& termMap, FM&& formulaMap, VM&& varMap, const Process<Ann, V>& p) {
  using P = Process<Ann, V>;
  using P2 = Process<Ann, V2>;
  struct Frame {
    const P* node;
    std::optional<ProcessCombinator<V2>> comb;
    std::optional<PlicoAction<V2>> act;
    std::optional<P2> left;
  };
  return plico_walk::spine(
      p, [](const typename P::Null& n) { return P2(ProcessNull<Ann, V2>{n.ann}); },
      [&](const P& n) {
        Frame f{&n, std::nullopt, std::nullopt, std::nullopt};
        if (const auto* c = n.combIf()) {
          f.comb = mapTermsComb<V2>(termMap, formulaMap, varMap, c->comb);
          f.left = mapTerms<V2>(termMap, formulaMap, varMap, c->left);
        } else {
          f.act = mapTermsAction<V2>(termMap, formulaMap, varMap, n.actionIf()->act);
        }
        return f;
      },
      [](Frame&& f, P2&& below) -> P2 {
        if (f.comb)
          return ProcessComb<Ann, V2>{std::move(*f.comb), f.node->combIf()->ann, std::move(*f.left),
                                      std::move(below)};
        return ProcessAction<Ann, V2>{std::move(*f.act), f.node->actionIf()->ann, std::move(below)};
      });
}

// ---- Folds over the tree ----------------------------------------------------------------------

// nullStep(ctx, ann); actCtx(ctx, ann, act) -> ctx'; combCtx(ctx, ann, comb) -> ctx';
// actRes(ctx', ann, contResult, act); combRes(ctx', ann, leftResult, rightResult, comb).
// A node's context is computed once and handed to both of its subprocesses.
template <class Ann, class V, class Ctx, class NS, class AC, class CC, class AR, class CR,
          class R = std::decay_t<std::invoke_result_t<NS&, const Ctx&, const Ann&>>>
R foldProcess(NS&& nullStep, AC&& actCtx, CC&& combCtx, AR&& actRes, CR&& combRes, const Ctx& ctx0,
              const Process<Ann, V>& p) {
  using P = Process<Ann, V>;
  struct Frame {
    const P* node;
    Ctx ctx;
    std::optional<R> left;
  };
  Ctx ctx = ctx0;
  return plico_walk::spine(
      p, [&](const typename P::Null& n) -> R { return nullStep(std::as_const(ctx), n.ann); },
      [&](const P& n) {
        if (const auto* c = n.combIf()) {
          Ctx next = combCtx(std::as_const(ctx), c->ann, c->comb);
          R l = foldProcess(nullStep, actCtx, combCtx, actRes, combRes, next, c->left);
          ctx = next;
          return Frame{&n, std::move(next), std::move(l)};
        }
        const auto* a = n.actionIf();
        Ctx next = actCtx(std::as_const(ctx), a->ann, a->act);
        ctx = next;
        return Frame{&n, std::move(next), std::nullopt};
      },
      [&](Frame&& f, R&& below) -> R {
        if (const auto* c = f.node->combIf())
          return combRes(std::as_const(f.ctx), c->ann, std::move(*f.left), std::move(below),
                         c->comb);
        const auto* a = f.node->actionIf();
        return actRes(std::as_const(f.ctx), a->ann, std::move(below), a->act);
      });
}

// The effectful fold: the steps run in the order node step, continuation or left subtree, right
// subtree, result step. actRes(ctx', act, ann, contResult); combRes(ctx', comb, ann, left,
// right).
template <class Ann, class V, class Ctx, class NS, class AC, class CC, class AR, class CR>
auto foldMProcess(NS&& nullStep, AC&& actCtx, CC&& combCtx, AR&& actRes, CR&& combRes,
                  const Ctx& ctx0, const Process<Ann, V>& p) {
  return foldProcess(
      nullStep, actCtx, combCtx,
      [&](const Ctx& c, const Ann& ann, auto&& r, const PlicoAction<V>& act) {
        return actRes(c, act, ann, std::move(r));
      },
      [&](const Ctx& c, const Ann& ann, auto&& l, auto&& r, const ProcessCombinator<V>& comb) {
        return combRes(c, comb, ann, std::move(l), std::move(r));
      },
      ctx0, p);
}

// No context: nullStep(ann); actStep(ann, act) and combStep(ann, comb) run before the
// subprocesses and their results are dropped; actRes(act, ann, contResult); combRes(comb, ann,
// left, right).
template <class Ann, class V, class NS, class AS, class CS, class AR, class CR>
auto traverseProcess(NS&& nullStep, AS&& actStep, CS&& combStep, AR&& actRes, CR&& combRes,
                     const Process<Ann, V>& p) {
  struct Unit {};
  return foldProcess(
      [&](const Unit&, const Ann& ann) { return nullStep(ann); },
      [&](const Unit&, const Ann& ann, const PlicoAction<V>& act) {
        actStep(ann, act);
        return Unit{};
      },
      [&](const Unit&, const Ann& ann, const ProcessCombinator<V>& comb) {
        combStep(ann, comb);
        return Unit{};
      },
      [&](const Unit&, const Ann& ann, auto&& r, const PlicoAction<V>& act) {
        return actRes(act, ann, std::move(r));
      },
      [&](const Unit&, const Ann& ann, auto&& l, auto&& r, const ProcessCombinator<V>& comb) {
        return combRes(comb, ann, std::move(l), std::move(r));
      },
      Unit{}, p);
}

// f over every subprocess (the root included), combined with the associative `op` in the order:
// action node, then its continuation; left subprocess, combinator node, right subprocess.
template <class Ann, class V, class F, class Op>
auto pfoldMap(F&& f, Op&& op, const Process<Ann, V>& p) {
  using R = std::decay_t<std::invoke_result_t<F&, const Process<Ann, V>&>>;
  std::optional<R> acc;
  plico_walk::inOrder(p, [&](const Process<Ann, V>& n) {
    R r = f(n);
    acc = acc ? op(std::move(*acc), std::move(r)) : std::move(r);
  });
  return std::move(*acc);
}

// ---- The variables of actions, combinators and processes ---------------------------------------
// Visited as often as they occur, binders and match-set members included; annotations and the
// bound variables of formulas are not visited.

template <class V, class F>
void forEachTermVar(F& f, const PTerm<V>& t) {
  if (!t.hasVars()) return;
  term::foldLits(t, [&](const term::Lit<term::Name, V>& l) {
    if (l.isVar()) f(l.getVar());
  });
}

template <class V, class F>
void forEachVar(F&& f, const PlicoAction<V>& a) {
  auto term = [&](const PTerm<V>& t) { forEachTermVar<V>(f, t); };
  auto facts = [&](const std::vector<PFact<V>>& fs) {
    for (const auto& x : fs)
      for (const auto& t : x.factTerms) term(t);
  };
  std::visit(
      [&](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, New<V>>) {
          f(x.var);
        } else if constexpr (std::is_same_v<X, ChIn<V>>) {
          if (x.inChan) term(*x.inChan);
          term(x.inMsg);
          for (const auto& v : x.inMatch) f(v);
        } else if constexpr (std::is_same_v<X, ChOut<V>>) {
          if (x.chan) term(*x.chan);
          term(x.msg);
        } else if constexpr (std::is_same_v<X, Insert<V>>) {
          term(x.key);
          term(x.value);
        } else if constexpr (std::is_same_v<X, Delete<V>>) {
          term(x.key);
        } else if constexpr (std::is_same_v<X, Lock<V>> || std::is_same_v<X, Unlock<V>>) {
          term(x.term);
        } else if constexpr (std::is_same_v<X, Event<V>>) {
          for (const auto& t : x.fact.factTerms) term(t);
        } else if constexpr (std::is_same_v<X, MSR<V>>) {
          facts(x.iPrems);
          facts(x.iActs);
          facts(x.iConcs);
          for (const auto& r : x.iRest) forEachFree(f, r);
          for (const auto& v : x.iMatch) f(v);
        }
      },
      a);
}

template <class V, class F>
void forEachVar(F&& f, const ProcessCombinator<V>& c) {
  auto term = [&](const PTerm<V>& t) { forEachTermVar<V>(f, t); };
  std::visit(
      [&](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, Cond<V>>) {
          forEachFree(f, x.formula);
        } else if constexpr (std::is_same_v<X, CondEq<V>>) {
          term(x.left);
          term(x.right);
        } else if constexpr (std::is_same_v<X, Lookup<V>>) {
          term(x.key);
          f(x.var);
        } else if constexpr (std::is_same_v<X, Let<V>>) {
          term(x.letLeft);
          term(x.letRight);
          for (const auto& v : x.letMatch) f(v);
        } else if constexpr (std::is_same_v<X, ProcessCall<V>>) {
          for (const auto& t : x.args) term(t);
        }
      },
      c);
}

// Those of the combinator, then of the left and the right subprocess; those of the action, then
// of the continuation.
template <class Ann, class V, class F>
void forEachVar(F&& f, const Process<Ann, V>& p) {
  plico_walk::preOrder(p, [&](const Process<Ann, V>& n) {
    if (const auto* c = n.combIf()) {
      forEachVar(f, c->comb);
    } else if (const auto* a = n.actionIf()) {
      forEachVar(f, a->act);
    }
  });
}

// The folding operations over that sequence of variables.
template <class X>
struct VarOf;
template <class V>
struct VarOf<PlicoAction<V>> {
  using type = V;
};
template <class V>
struct VarOf<ProcessCombinator<V>> {
  using type = V;
};
template <class Ann, class V>
struct VarOf<Process<Ann, V>> {
  using type = V;
};

template <class X>
std::vector<typename VarOf<X>::type> varsToList(const X& x) {
  std::vector<typename VarOf<X>::type> out;
  forEachVar([&](const auto& v) { out.push_back(v); }, x);
  return out;
}

template <class X>
std::size_t varsLength(const X& x) {
  std::size_t n = 0;
  forEachVar([&](const auto&) { ++n; }, x);
  return n;
}
template <class X>
bool varsNull(const X& x) {
  return varsLength(x) == 0;
}
template <class X, class V>
bool varsElem(const V& v, const X& x) {
  bool found = false;
  forEachVar([&](const auto& w) { found = found || w == v; }, x);
  return found;
}
template <class X, class F, class Z>
Z varsFoldl(F&& f, Z acc, const X& x) {
  forEachVar([&](const auto& v) { acc = f(std::move(acc), v); }, x);
  return acc;
}
template <class X, class F, class Z>
Z varsFoldr(F&& f, Z acc, const X& x) {
  auto vs = varsToList(x);
  for (auto it = vs.rbegin(); it != vs.rend(); ++it) acc = f(*it, std::move(acc));
  return acc;
}
template <class X, class F, class Op, class Z>
Z varsFoldMap(F&& f, Op&& op, Z acc, const X& x) {
  forEachVar([&](const auto& v) { acc = op(std::move(acc), f(v)); }, x);
  return acc;
}
template <class X, class F>
auto varsFoldl1(F&& f, const X& x) {
  auto vs = varsToList(x);
  if (vs.empty()) throw utils::FatalError("foldl1: empty structure");
  auto acc = vs.front();
  for (std::size_t i = 1; i < vs.size(); ++i) acc = f(std::move(acc), vs[i]);
  return acc;
}
template <class X, class F>
auto varsFoldr1(F&& f, const X& x) {
  auto vs = varsToList(x);
  if (vs.empty()) throw utils::FatalError("foldr1: empty structure");
  auto acc = vs.back();
  for (std::size_t i = vs.size() - 1; i-- > 0;) acc = f(vs[i], std::move(acc));
  return acc;
}
template <class X>
auto varsMaximum(const X& x) {
  auto vs = varsToList(x);
  if (vs.empty()) throw utils::FatalError("maximum: empty structure");
  return *std::max_element(vs.begin(), vs.end());
}
template <class X>
auto varsMinimum(const X& x) {
  auto vs = varsToList(x);
  if (vs.empty()) throw utils::FatalError("minimum: empty structure");
  return *std::min_element(vs.begin(), vs.end());
}

// The set of every variable of the process.
template <class Ann, class V>
std::set<V> varsProc(const Process<Ann, V>& p) {
  std::set<V> out;
  forEachVar([&](const V& v) { out.insert(v); }, p);
  return out;
}

}  // namespace diduro
