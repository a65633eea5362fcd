// The native free-theory unifier and matcher behind Unify.hpp, generic over the constant type.
#pragma once

#include <map>
#include <set>
#include <string>

#include "term/Unify.hpp"
#include "utils/Fatal.hpp"

namespace term {

namespace detail {

template <class K>
class FreeUnifier {
 public:
  using T = LTerm<K>;
  explicit FreeUnifier(const SortOfConst<K>& sortOf) : sortOf_(sortOf) {}

  bool unify(const T& a0, const T& b0) {
    T a = walk(a0);
    T b = walk(b0);
    if (a == b) return true;
    if (const LVar* x = getVar(a)) return bindVar(*x, b);
    if (const LVar* y = getVar(b)) return bindVar(*y, a);
    if (a.isLit() || b.isLit()) return false;
    if (a.symRec() != b.symRec()) return false;
    if (isAC(a.sym()) || isC(a.sym())) {
      leftover_.push_back({a, b});
      return true;
    }
    if (a.arity() != b.arity()) return false;
    for (std::size_t i = 0; i < a.arity(); ++i)
      if (!unify(a.args()[i], b.args()[i])) return false;
    return true;
  }

  // The bindings fully applied: an idempotent substitution.
  LSubst<K> solved() {
    LSubst<K> s;
    for (const auto& [v, _] : bind_) s.sMap.emplace_hint(s.sMap.end(), v, resolve(varT(v)));
    return s;
  }
  const std::vector<Equal<T>>& leftover() const { return leftover_; }

 private:
  static T varT(const LVar& v) { return T::lit(Lit<K, LVar>::var(v)); }

  T walk(T t) const {
    while (const LVar* v = getVar(t)) {
      auto it = bind_.find(*v);
      if (it == bind_.end()) break;
      t = it->second;
    }
    return t;
  }

  LSort sortOfTerm(const T& t) const { return sortOfLTerm<K>(sortOf_, t); }

  bool occurs(const LVar& x, const T& t0) const {
    T t = walk(t0);
    if (const LVar* v = getVar(t)) return *v == x;
    if (!t.hasVars() || t.isLit()) return false;
    for (const auto& a : t.args())
      if (occurs(x, a)) return true;
    return false;
  }

  bool bindVar(const LVar& x, const T& t) {
    if (const LVar* y = getVar(t)) {
      // Bind the variable of the larger sort to the one of the smaller sort.
      if (sortGeq(x.sort, y->sort)) {
        bind_.emplace(x, t);
      } else if (sortGeq(y->sort, x.sort)) {
        bind_.emplace(*y, varT(x));
      } else {
        return false;
      }
      return true;
    }
    if (!sortGeq(x.sort, sortOfTerm(t))) return false;
    if (occurs(x, t)) return false;
    bind_.emplace(x, t);
    return true;
  }

  T resolve(const T& t) {
    if (!t.hasVars()) return t;
    if (const LVar* v = getVar(t)) {
      auto it = bind_.find(*v);
      if (it == bind_.end()) return t;
      auto done = resolved_.find(*v);
      if (done != resolved_.end()) return done->second;
      T r = resolve(it->second);
      resolved_.emplace(*v, r);
      return r;
    }
    std::vector<T> out;
    out.reserve(t.arity());
    bool same = true;
    for (const auto& a : t.args()) {
      out.push_back(resolve(a));
      same = same && out.back() == a;
    }
    if (same) return t;
    return T::fAppRec(t.symRec(), std::move(out));
  }

  const SortOfConst<K>& sortOf_;
  std::map<LVar, T> bind_;
  std::map<LVar, T> resolved_;
  std::vector<Equal<T>> leftover_;
};

// Constants of another type are handed to the solver as frozen names that carry their sort, and
// mapped back in its answers.
template <class K>
class ConstTranslation {
 public:
  explicit ConstTranslation(const SortOfConst<K>& sortOf) : sortOf_(sortOf) {}

  LNTerm to(const LTerm<K>& t) {
    return bindLits<Lit<Name, LVar>>(t, [&](const Lit<K, LVar>& l) {
      if (l.isVar()) return varTerm(l.getVar());
      auto it = fwd_.find(l.getCon());
      if (it == fwd_.end()) {
        Name n{FrozenName, std::string(sortName(sortOf_(l.getCon()))) + ":const:" +
                               std::to_string(fwd_.size())};
        it = fwd_.emplace(l.getCon(), n).first;
        back_.emplace(n, l.getCon());
      }
      return nameTerm(it->second);
    });
  }
  LTerm<K> from(const LNTerm& t) const {
    return bindLits<Lit<K, LVar>>(t, [&](const Lit<Name, LVar>& l) {
      if (l.isVar()) return LTerm<K>::lit(Lit<K, LVar>::var(l.getVar()));
      auto it = back_.find(l.getCon());
      if (it == back_.end()) utils::fatal("unifyLTerm: solver answered with an unknown constant");
      return LTerm<K>::lit(Lit<K, LVar>::con(it->second));
    });
  }

 private:
  const SortOfConst<K>& sortOf_;
  std::map<K, Name> fwd_;
  std::map<Name, K> back_;
};

template <class K, class M>
M translateBack(const ConstTranslation<K>& tr, const auto& m) {
  M out;
  for (const auto& [v, t] : m) out.emplace_hint(out.end(), v, tr.from(t));
  return out;
}

template <class K>
std::set<LVar> varsOfEqs(const std::vector<Equal<LTerm<K>>>& eqs) {
  std::set<LVar> vs;
  for (const auto& e : eqs) {
    for (const auto& v : varsVTerm(e.eqLHS)) vs.insert(v);
    for (const auto& v : varsVTerm(e.eqRHS)) vs.insert(v);
  }
  return vs;
}

[[noreturn]] void needsTheory(const char* op);

}  // namespace detail

template <class K>
FactoredUnifiers<K> unifyLTermFactored(const SortOfConst<K>& sortOf,
                                       const std::vector<Equal<LTerm<K>>>& eqs,
                                       const EqTheorySolver* solver) {
  detail::FreeUnifier<K> u(sortOf);
  for (const auto& e : eqs)
    if (!u.unify(e.eqLHS, e.eqRHS)) return {};
  FactoredUnifiers<K> out;
  out.common = u.solved();
  // Every variable of the problem that σ leaves open stays linked to the unifier through a
  // binding to itself; otherwise a fresh renaming would cut it loose.
  std::set<LVar> open;
  for (const auto& v : detail::varsOfEqs(eqs))
    if (!out.common.sMap.count(v)) open.insert(v);
  for (const auto& [_, t] : out.common.sMap)
    for (const auto& v : varsVTerm(t)) open.insert(v);
  auto withOpen = [&](LSubstVFresh<K> s) {
    for (const auto& v : open) s.svMap.emplace(v, LTerm<K>::lit(Lit<K, LVar>::var(v)));
    return s;
  };
  if (u.leftover().empty()) {
    out.fresh.push_back(withOpen({}));
    return out;
  }
  if (!solver) detail::needsTheory("unifyLTermFactored");
  std::vector<Equal<LNTerm>> rest;
  if constexpr (std::is_same_v<K, Name>) {
    for (const auto& e : u.leftover())
      rest.push_back({applyVTerm(out.common, e.eqLHS), applyVTerm(out.common, e.eqRHS)});
    for (auto& s : solver->unifyModuloTheory(rest)) out.fresh.push_back(withOpen(std::move(s)));
  } else {
    detail::ConstTranslation<K> tr(sortOf);
    for (const auto& e : u.leftover())
      rest.push_back({tr.to(applyVTerm(out.common, e.eqLHS)), tr.to(applyVTerm(out.common, e.eqRHS))});
    for (auto& s : solver->unifyModuloTheory(rest)) {
      LSubstVFresh<K> back{
          detail::translateBack<K, std::map<LVar, LTerm<K>>>(tr, s.svMap)};
      out.fresh.push_back(withOpen(std::move(back)));
    }
  }
  if (out.fresh.empty()) out.common = {};
  return out;
}

template <class K>
std::vector<LSubstVFresh<K>> unifyLTerm(const SortOfConst<K>& sortOf,
                                        const std::vector<Equal<LTerm<K>>>& eqs,
                                        const EqTheorySolver* solver) {
  auto f = unifyLTermFactored<K>(sortOf, eqs, solver);
  std::vector<LSubstVFresh<K>> out;
  out.reserve(f.fresh.size());
  for (const auto& u : f.fresh) out.push_back(composeVFresh(u, f.common));
  return out;
}

namespace detail {

template <class K>
class FreeMatcher {
 public:
  using T = LTerm<K>;
  explicit FreeMatcher(const SortOfConst<K>& sortOf) : sortOf_(sortOf) {}

  bool match(const T& t, const T& p) {
    if (const LVar* x = getVar(p)) {
      auto it = bind_.find(*x);
      if (it != bind_.end()) return it->second == t;
      if (!sortGeq(x->sort, sortOfLTerm<K>(sortOf_, t))) return false;
      bind_.emplace(*x, t);
      return true;
    }
    if (!p.hasVars()) return t == p;
    if (p.isLit()) return t == p;
    if (isAC(p.sym()) || isC(p.sym())) {
      leftover_.push_back({t, p});
      return true;
    }
    if (!t.isApp() || t.symRec() != p.symRec() || t.arity() != p.arity()) return false;
    for (std::size_t i = 0; i < p.arity(); ++i)
      if (!match(t.args()[i], p.args()[i])) return false;
    return true;
  }
  const std::map<LVar, T>& bindings() const { return bind_; }
  const std::vector<std::pair<T, T>>& leftover() const { return leftover_; }

 private:
  const SortOfConst<K>& sortOf_;
  std::map<LVar, T> bind_;
  std::vector<std::pair<T, T>> leftover_;
};

}  // namespace detail

template <class K>
std::vector<LSubst<K>> solveMatchLTerm(const SortOfConst<K>& sortOf, const Match<LTerm<K>>& m,
                                       const EqTheorySolver* solver) {
  const auto* d = std::get_if<DelayedMatches<LTerm<K>>>(&m);
  if (!d) return {};
  detail::FreeMatcher<K> fm(sortOf);
  for (const auto& [t, p] : d->pairs)
    if (!fm.match(t, p)) return {};
  LSubst<K> base{fm.bindings()};
  if (fm.leftover().empty()) return {base};
  if (!solver) detail::needsTheory("solveMatchLTerm");
  std::vector<LSubst<K>> out;
  auto extend = [&](std::map<LVar, LTerm<K>> extra) {
    LSubst<K> s = base;
    for (auto& [v, t] : extra) s.sMap.insert_or_assign(v, std::move(t));
    out.push_back(std::move(s));
  };
  if constexpr (std::is_same_v<K, Name>) {
    std::vector<std::pair<LNTerm, LNTerm>> rest;
    for (const auto& [t, p] : fm.leftover()) rest.push_back({t, applyVTerm(base, p)});
    for (auto& s : solver->matchModuloTheory(rest)) extend(std::move(s.sMap));
  } else {
    detail::ConstTranslation<K> tr(sortOf);
    std::vector<std::pair<LNTerm, LNTerm>> rest;
    for (const auto& [t, p] : fm.leftover()) rest.push_back({tr.to(t), tr.to(applyVTerm(base, p))});
    for (auto& s : solver->matchModuloTheory(rest))
      extend(detail::translateBack<K, std::map<LVar, LTerm<K>>>(tr, s.sMap));
  }
  return out;
}

}  // namespace term
