// The computation every solver step runs in: a step reads the lemma's proof context, works on
// one constraint system and fresh-name counter (its case's state), and yields an ordered list of
// cases, none when it refutes the system.
//
// A step is any callable (const ProofContext&, RedState) -> Cases<A>. The combinators below are
// templates, so steps composed in one place cost no type erasure; `Reduction<A>` erases a step
// only where it crosses an API boundary. A one-case step keeps its case inline in `Cases` and
// allocates nothing for it. A split copies the state once per alternative; copying a `System` is
// O(fields), its big containers being persistent.
//
// A step that always yields exactly one case (a getter, a modification, a fresh draw, and any
// sequence of such steps) also offers `inPlace`, which works on a state it is lent. Sequencing
// hands the state through such steps where it lies: a chain of them moves the state once on the
// way in and once on the way out, however long the chain, instead of once or twice per step.
//
// Not chosen: coroutines (a frame cannot be resumed twice, so a split would re-run its prefix),
// continuation passing (the stack grows with passes and cases) and lazy case streams (every
// caller takes all the cases anyway).
#pragma once

#include <boost/container/small_vector.hpp>
#include <compare>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "term/LVar.hpp"
#include "term/Rename.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "utils/Fatal.hpp"
#include "utils/Fresh.hpp"

namespace diduro {

// ---- change indicator and split strategy ---------------------------------------------------

// Unchanged < Changed. Combining stops at the first Changed.
enum class ChangeIndicator : std::uint8_t { Unchanged, Changed };
using enum ChangeIndicator;

std::string_view changeIndicatorText(ChangeIndicator c);
// The name whatever the precedence.
void showsPrec(std::string& out, int prec, ChangeIndicator c);
// "[Unchanged,Changed]".
std::string showChangeIndicators(const std::vector<ChangeIndicator>& cs);

// Unchanged is neutral; Changed absorbs, and the second operand is then not looked at.
constexpr ChangeIndicator combine(ChangeIndicator a, ChangeIndicator b) {
  return a == Changed ? Changed : b;
}
// Changed as soon as an element is; the scan stops there.
template <class Range>
ChangeIndicator combineAll(const Range& cs) {
  for (ChangeIndicator c : cs)
    if (c == Changed) return Changed;
  return Unchanged;
}

// Whether equation solving splits into its cases at once or leaves a split goal.
enum class SplitStrategy : std::uint8_t { SplitNow, SplitLater };
using enum SplitStrategy;

// ---- states, cases, steps ------------------------------------------------------------------

// The result of a step that returns nothing; debug text "Unit".
struct Unit {
  friend bool operator==(Unit, Unit) = default;
};
inline void showsPrec(std::string& out, int /*prec*/, Unit) {
  out += "Unit";
}

// What a pass left of a case when it last ran on it, so that its next run on the case can tell the
// parts it left from those changed since: a cache, so states that differ in it alone are equal.
// Each pass defines its own record.
template <class M>
struct PassMemoRef {
  std::shared_ptr<const M> p;
  friend bool operator==(const PassMemoRef&, const PassMemoRef&) { return true; }
};
struct SubstMemo;               // Substitution.cpp
struct FreshOrderMemo;          // SimplifyFreshOrder.cpp
struct ContradictionMemo;       // Contradictions.cpp
struct EdgePropsMemo;           // SimplifyRules.cpp
struct DeducedOrderMemo;        // SimplifyRules.cpp
struct UniquenessMemo;          // SimplifyRules.cpp
struct UnambiguousActionsMemo;  // Valuation.cpp
struct ForallMemo;              // SimplifyRules.cpp
using SubstMemoRef = PassMemoRef<SubstMemo>;

// What belongs to one case: its system and its fresh-name counter.
struct RedState {
  System sys;
  utils::FreshState fresh;
  SubstMemoRef substMemo{};
  PassMemoRef<FreshOrderMemo> freshOrderMemo{};
  PassMemoRef<ContradictionMemo> contradictionMemo{};
  PassMemoRef<EdgePropsMemo> edgePropsMemo{};
  PassMemoRef<DeducedOrderMemo> deducedOrderMemo{};
  PassMemoRef<UniquenessMemo> uniquenessMemo{};
  PassMemoRef<UnambiguousActionsMemo> unambiguousActionsMemo{};
  PassMemoRef<ForallMemo> forallMemo{};

  friend bool operator==(const RedState&, const RedState&) = default;
};

template <class A>
using Case = std::pair<A, RedState>;
template <class A>
using Cases = boost::container::small_vector<Case<A>, 1>;

// The result type of a step.
template <class S>
using StepResult =
    typename std::invoke_result_t<S&, const ProofContext&, RedState>::value_type::first_type;

template <class S>
concept Step = std::invocable<S&, const ProofContext&, RedState>;

// A step that always yields exactly one case, and changes the lent state where it lies.
template <class S>
concept OneCaseStep = Step<S> && requires(const S& s, const ProofContext& pc, RedState& st) {
  s.inPlace(pc, st);
};

// A type-erased step, for API boundaries. An erased one-case step keeps its in-place form, which
// `applyChangeList` uses; it is not a `OneCaseStep` itself, since other erased steps may split.
template <class A>
class Reduction {
 public:
  Reduction() = default;
  template <Step S>
  requires(!std::is_same_v<std::remove_cvref_t<S>, Reduction>)
      Reduction(S s) {  // NOLINT(google-explicit-constructor)
    if constexpr (OneCaseStep<S>)
      one_ = [s = std::move(s)](const ProofContext& pc, RedState& st) -> A {
        return s.inPlace(pc, st);
      };
    else
      fn_ = [s = std::move(s)](const ProofContext& pc, RedState&& st) -> Cases<A> {
        return s(pc, std::move(st));
      };
  }
  Cases<A> operator()(const ProofContext& pc, RedState st) const {
    if (!one_) return fn_(pc, std::move(st));
    Cases<A> cs;
    A a = one_(pc, st);
    cs.emplace_back(std::move(a), std::move(st));
    return cs;
  }
  // Whether the erased step always yields one case; then `runInPlace` runs it on a lent state.
  bool oneCase() const noexcept { return static_cast<bool>(one_); }
  A runInPlace(const ProofContext& pc, RedState& st) const { return one_(pc, st); }

 private:
  std::function<Cases<A>(const ProofContext&, RedState&&)> fn_;
  std::function<A(const ProofContext&, RedState&)> one_;
};

// ---- running -------------------------------------------------------------------------------

template <class A>
using RunCase = std::pair<std::pair<A, System>, utils::FreshState>;
using ExecCase = std::pair<System, utils::FreshState>;

// Every case in case order: ((result, system), fresh state). Empty: every branch was refuted.
template <Step S>
std::vector<RunCase<StepResult<S>>> runReduction(S&& step, const ProofContext& pc, System sys,
                                                 utils::FreshState fresh) {
  auto cs = step(pc, RedState{std::move(sys), std::move(fresh)});
  std::vector<RunCase<StepResult<S>>> out;
  out.reserve(cs.size());
  for (auto& [a, st] : cs) out.push_back({{std::move(a), std::move(st.sys)}, std::move(st.fresh)});
  return out;
}
// The same with the results dropped.
template <Step S>
std::vector<ExecCase> execReduction(S&& step, const ProofContext& pc, System sys,
                                    utils::FreshState fresh) {
  auto cs = step(pc, RedState{std::move(sys), std::move(fresh)});
  std::vector<ExecCase> out;
  out.reserve(cs.size());
  for (auto& c : cs) out.emplace_back(std::move(c.second.sys), std::move(c.second.fresh));
  return out;
}

// ---- elementary steps ----------------------------------------------------------------------

// No case.
template <class A = Unit>
auto refute() {
  return [](const ProofContext&, RedState) { return Cases<A>{}; };
}
// One case per element, in list order; the state is copied into each.
template <class A>
auto disjunctionOfList(std::vector<A> xs) {
  return [xs = std::move(xs)](const ProofContext&, RedState st) {
    Cases<A> cs;
    cs.reserve(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
      if (i + 1 == xs.size())
        cs.emplace_back(xs[i], std::move(st));
      else
        cs.emplace_back(xs[i], st);
    }
    return cs;
  };
}

// Runs `f(context, state)` for its result in one case; f may change the state.
template <class F>
struct StateStep {
  F f;
  using A = std::invoke_result_t<const F&, const ProofContext&, RedState&>;
  A inPlace(const ProofContext& pc, RedState& st) const { return f(pc, st); }
  Cases<A> operator()(const ProofContext& pc, RedState st) const {
    Cases<A> cs;
    A a = f(pc, st);
    cs.emplace_back(std::move(a), std::move(st));
    return cs;
  }
};
template <class F>
StateStep<F> withState(F f) {
  return {std::move(f)};
}

template <class A>
auto pure(A a) {
  return withState([a = std::move(a)](const ProofContext&, RedState&) { return a; });
}
inline auto unit() {
  return pure(Unit{});
}

inline auto getProofContext() {
  return withState([](const ProofContext& pc, RedState&) { return pc; });
}
inline auto getMaudeHandle() {
  return withState([](const ProofContext& pc, RedState&) { return pcMaudeHandle.get(pc); });
}
inline auto getVerbose() {
  return withState([](const ProofContext& pc, RedState&) { return pc._pcVerbose; });
}

inline auto getSystem() {
  return withState([](const ProofContext&, RedState& st) { return st.sys; });
}
inline auto putSystem(System s) {
  return withState([s = std::move(s)](const ProofContext&, RedState& st) {
    st.sys = s;
    return Unit{};
  });
}
template <class F>
auto modifySystem(F f) {
  return withState([f = std::move(f)](const ProofContext&, RedState& st) {
    st.sys = f(std::move(st.sys));
    return Unit{};
  });
}
// A field through its accessor (`sNodes`, `sEqStore`, ...).
template <class Acc>
auto getField(Acc acc) {
  return withState([acc](const ProofContext&, RedState& st) {
    using T = std::remove_cvref_t<decltype(acc.get(st.sys))>;
    return T(acc.get(st.sys));
  });
}
template <class Acc, class T>
auto setField(Acc acc, T value) {
  return withState([acc, value = std::move(value)](const ProofContext&, RedState& st) {
    st.sys = acc.set(std::move(st.sys), value);
    return Unit{};
  });
}
template <class Acc, class F>
auto modifyField(Acc acc, F f) {
  return withState([acc, f = std::move(f)](const ProofContext&, RedState& st) {
    st.sys = acc.modify(std::move(st.sys), f);
    return Unit{};
  });
}

// A variable with the hint and sort and the case's next index; the counter advances.
inline auto freshVar(std::string hint, term::LSort sort) {
  return withState([hint = std::move(hint), sort](const ProofContext&, RedState& st) {
    return term::freshLVar(st.fresh, hint, sort);
  });
}

// ---- sequencing ----------------------------------------------------------------------------

// The sequencing steps are named class templates rather than closures: a chain of n steps then
// has a type name of size O(n) per level, where nested closures make the debug information grow
// exponentially with the chain.

namespace reduction_detail {
// The one case of a step run in place. The result is computed before the state is moved.
template <class A>
Cases<A> oneCase(A a, RedState&& st) {
  Cases<A> cs;
  cs.emplace_back(std::move(a), std::move(st));
  return cs;
}
// Appends the cases of `more` in order; takes them over whole when `out` is still empty.
template <class B>
void appendCases(Cases<B>& out, Cases<B>&& more) {
  if (out.empty()) {
    out = std::move(more);
  } else {
    for (auto& c : more) out.push_back(std::move(c));
  }
}
}  // namespace reduction_detail

// Runs `k(a)` on every case (a, state) of `s`, in case order, and concatenates the cases.
template <class S, class K>
struct BindStep {
  S s;
  K k;
  using A = StepResult<S>;
  using T = std::invoke_result_t<const K&, A>;
  using B = StepResult<T>;
  B inPlace(const ProofContext& pc, RedState& st) const requires(OneCaseStep<S>&& OneCaseStep<T>) {
    A a = s.inPlace(pc, st);
    return k(std::move(a)).inPlace(pc, st);
  }
  Cases<B> operator()(const ProofContext& pc, RedState st) const {
    if constexpr (OneCaseStep<S> && OneCaseStep<T>) {
      return reduction_detail::oneCase(inPlace(pc, st), std::move(st));
    } else if constexpr (OneCaseStep<S>) {
      A a = s.inPlace(pc, st);
      return k(std::move(a))(pc, std::move(st));
    } else {
      Cases<A> first = s(pc, std::move(st));
      if (first.size() == 1)
        return k(std::move(first.front().first))(pc, std::move(first.front().second));
      Cases<B> out;
      for (auto& [a, st1] : first)
        reduction_detail::appendCases(out, k(std::move(a))(pc, std::move(st1)));
      return out;
    }
  }
};
template <Step S, class K>
BindStep<S, K> bind(S s, K k) {
  return {std::move(s), std::move(k)};
}

// `s` then `t`; the result of `s` is dropped.
template <class S, class T>
struct ThenStep {
  S s;
  T t;
  StepResult<T> inPlace(const ProofContext& pc, RedState& st) const
      requires(OneCaseStep<S>&& OneCaseStep<T>) {
    s.inPlace(pc, st);
    return t.inPlace(pc, st);
  }
  Cases<StepResult<T>> operator()(const ProofContext& pc, RedState st) const {
    if constexpr (OneCaseStep<S> && OneCaseStep<T>) {
      return reduction_detail::oneCase(inPlace(pc, st), std::move(st));
    } else if constexpr (OneCaseStep<S>) {
      s.inPlace(pc, st);
      return t(pc, std::move(st));
    } else {
      auto first = s(pc, std::move(st));
      if (first.size() == 1) return t(pc, std::move(first.front().second));
      Cases<StepResult<T>> out;
      for (auto& c : first) reduction_detail::appendCases(out, t(pc, std::move(c.second)));
      return out;
    }
  }
};
template <Step S, Step T>
ThenStep<S, T> then(S s, T t) {
  return {std::move(s), std::move(t)};
}
template <Step S, class F>
auto fmap(F f, S s) {
  return bind(std::move(s), [f = std::move(f)](auto&& a) { return pure(f(std::move(a))); });
}
// Any number of steps in order; the last one's result.
template <Step S>
auto seq(S s) {
  return s;
}
template <Step S, Step... Ss>
auto seq(S s, Ss... ss) {
  return then(std::move(s), seq(std::move(ss)...));
}

// ---- change combinators --------------------------------------------------------------------

// The action when the indicator is Changed, nothing otherwise. For a step, the result is a step
// (one Unit case when Unchanged); for a plain action, it is run at once.
template <class F>
struct WhenChangedStep {
  ChangeIndicator c;
  F action;
  Unit inPlace(const ProofContext& pc, RedState& st) const requires OneCaseStep<F> {
    if (c == Changed) action.inPlace(pc, st);
    return Unit{};
  }
  Cases<Unit> operator()(const ProofContext& pc, RedState st) const {
    Cases<Unit> out;
    if constexpr (OneCaseStep<F>) {
      if (c == Changed) action.inPlace(pc, st);
      out.emplace_back(Unit{}, std::move(st));
    } else if (c == Changed) {
      for (auto& x : action(pc, std::move(st))) out.emplace_back(Unit{}, std::move(x.second));
    } else {
      out.emplace_back(Unit{}, std::move(st));
    }
    return out;
  }
};
template <class F>
auto whenChanged(ChangeIndicator c, F action) {
  if constexpr (Step<F>) {
    return WhenChangedStep<F>{c, std::move(action)};
  } else {
    if (c == Changed) std::invoke(action);
  }
}

// Unchanged for an empty list, else the steps in order on every case and Changed in each case
// that comes out; the systems are never compared.
Reduction<ChangeIndicator> applyChangeList(std::vector<Reduction<Unit>> changes);

// The same for steps known here, without erasure.
template <Step... Ss>
auto applyChanges(Ss... ss) {
  if constexpr (sizeof...(Ss) == 0) {
    return pure(Unchanged);
  } else {
    return then(seq(std::move(ss)...), pure(Changed));
  }
}

namespace reduction_detail {
[[noreturn]] void noFixedPoint();
inline constexpr std::uint64_t kPassLimit = 100000;
}  // namespace reduction_detail

// Repeats the step in every case until it reports Unchanged; the last pass's effects stay. The
// result is Changed when some pass but the last one reported Changed. Driven by an explicit
// stack of pending cases, so neither passes nor cases deepen the call stack.
template <Step S>
auto whileChanging(S step) {
  return [step = std::move(step)](const ProofContext& pc, RedState st) {
    struct Pending {
      RedState st;
      ChangeIndicator acc;
      bool done;
      std::uint64_t passes;
    };
    Cases<ChangeIndicator> out;
    boost::container::small_vector<Pending, 4> stack;
    stack.push_back(Pending{std::move(st), Unchanged, false, 0});
    while (!stack.empty()) {
      Pending p = std::move(stack.back());
      stack.pop_back();
      if (p.done) {
        out.emplace_back(p.acc, std::move(p.st));
        continue;
      }
#ifdef ORVEL_DEBUG_CHECKS
      if (p.passes >= reduction_detail::kPassLimit) reduction_detail::noFixedPoint();
#endif
      Cases<ChangeIndicator> cs = step(pc, std::move(p.st));
      // Pushed last to first so that the first case is taken up next: depth first, in order.
      for (auto it = cs.rbegin(); it != cs.rend(); ++it) {
        if (it->first == Changed)
          stack.push_back(Pending{std::move(it->second), Changed, false, p.passes + 1});
        else
          stack.push_back(Pending{std::move(it->second), p.acc, true, p.passes + 1});
      }
    }
    return out;
  };
}

}  // namespace diduro
