// Sources: precomputed case distinctions for premise and intruder-knowledge goals. This file
// holds the limits under which they are precomputed, the removal of cases that differ only in the
// variables a step introduced, and the application of a source in place of solving its goal.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Solver/Reduction/Reduction.hpp"
#include "term/HasFrees.hpp"
#include "term/LVar.hpp"
#include "utils/Accessor.hpp"
#include "utils/Integer.hpp"
#include "utils/Reflect.hpp"

namespace diduro {

// ---- parameters ----------------------------------------------------------------------------

// The limits of precomputing sources, copied from the theory's options when it is closed. No
// range is checked: zero and negative limits are kept and mean whatever saturation makes of them.
// Encoded as the three fields alone (one constructor, so no index byte).
struct IntegerParameters {
  utils::Integer _paramOpenChainsLimit;
  utils::Integer _paramSaturationLimit;
  bool _showSaturationSteps = false;

  friend bool operator==(const IntegerParameters&, const IntegerParameters&) = default;
  friend std::strong_ordering operator<=>(const IntegerParameters&,
                                          const IntegerParameters&) = default;
};
ORVEL_RECORD(IntegerParameters, _paramOpenChainsLimit, _paramSaturationLimit, _showSaturationSteps)

inline constexpr auto paramOpenChainsLimit =
    utils::field(&IntegerParameters::_paramOpenChainsLimit);
inline constexpr auto paramSaturationLimit =
    utils::field(&IntegerParameters::_paramSaturationLimit);
inline constexpr auto showSaturationSteps = utils::field(&IntegerParameters::_showSaturationSteps);

// ---- redundant cases -----------------------------------------------------------------------

namespace sources_detail {
// Whether the theory has bilinear pairing or multisets, the only theories in which a split can
// yield cases equal up to their new variables.
bool mayHaveRedundantCases(const ProofContext& pc);
// The positions of the systems that survive, ascending: one of every group whose canonical forms
// compare equal, the same one on every run.
std::vector<std::size_t> survivingCases(const std::vector<term::LVar>& stable,
                                        const std::vector<System>& systems);
}  // namespace sources_detail

// The system of a case with its variables renamed to a canonical form: the variables of the node
// map numbered by where they occur, not by their names; `stable` keeps its own names and indices.
// Compared, never returned to the solver.
System canonicalCaseSystem(const std::vector<term::LVar>& stable, const System& s);

// Keeps one case of every group whose systems are equal up to the variables the splitting step
// introduced (`stable` are kept as they are); the survivors in input order, as given. Outside the
// theories with bilinear pairing or multisets the input comes back untouched, without a look at
// the systems.
template <class C, class Proj>
std::vector<C> removeRedundantCases(const ProofContext& pc, const std::vector<term::LVar>& stable,
                                    Proj proj, std::vector<C> cases) {
  if (!sources_detail::mayHaveRedundantCases(pc) || cases.size() < 2) return cases;
  std::vector<System> systems;
  systems.reserve(cases.size());
  for (const C& c : cases) systems.push_back(std::invoke(proj, c));
  const std::vector<std::size_t> keep = sources_detail::survivingCases(stable, systems);
  if (keep.size() == cases.size()) return cases;
  std::vector<C> out;
  out.reserve(keep.size());
  for (std::size_t i : keep) out.push_back(std::move(cases[i]));
  return out;
}

// ---- applying sources ----------------------------------------------------------------------

// The name parts of a case: what a proof prints as the case's label.
using CaseNameParts = std::vector<std::string>;

namespace sources_detail {
// The first index above every variable index of the source's goal and cases.
utils::Integer avoidSource(const Source& s);
// The first old part that is not "coerce", alone; the new parts when there is none.
CaseNameParts mergedCaseParts(const CaseNameParts& old, CaseNameParts fresh);
// The source of `goal` with these cases: each store's free substitution cut down to the goal's
// variables and `alsoKeep`, then the redundant cases removed with those variables kept.
Source rebuildSource(const ProofContext& pc, const Goal& goal, std::vector<SourceCase> cases,
                     const std::set<term::LVar>& alsoKeep = {});

// Maps over a source's cases one after the other, in order.
struct InOrder {
  template <class F, class T>
  auto operator()(F f, const std::vector<T>& xs) const {
    std::vector<std::decay_t<std::invoke_result_t<F&, const T&>>> out;
    out.reserve(xs.size());
    for (const T& x : xs) out.push_back(f(x));
    return out;
  }
};
}  // namespace sources_detail

// Runs `step` on every case of the source (its fresh indices above the whole source) and
// rebuilds the source from the results, in order: a refuted case disappears, a split one becomes
// several. The step yields a value x and name parts; the x values of every resulting case come
// back in order, taken before redundant cases are removed. The stores keep the bindings of the
// goal's variables and of `alsoKeep`. `mapCases(f, cases)` applies f to every case and returns
// the results in order; as each case starts from the same fresh index, an order-preserving
// parallel map gives the same source.
template <Step S, class MapCases = sources_detail::InOrder>
auto refineSource(const ProofContext& pc, const S& step, const Source& src,
                  const std::set<term::LVar>& alsoKeep = {}, MapCases mapCases = {})
    -> std::pair<std::vector<typename StepResult<S>::first_type>, Source>;

namespace sources_detail {
// `refineSource` with the cases' fresh indices starting at `start`: a source cut down to some of
// its cases refines them as the whole source would when given the whole source's start.
template <Step S, class MapCases = InOrder>
auto refineSourceFrom(const ProofContext& pc, const S& step, const Source& src,
                      const utils::Integer& start, const std::set<term::LVar>& alsoKeep = {},
                      MapCases mapCases = {})
    -> std::pair<std::vector<typename StepResult<S>::first_type>, Source> {
  using X = typename StepResult<S>::first_type;
  auto refined = mapCases(
      [&](const SourceCase& c) {
        return runReduction(step, pc, c.second, utils::FreshState(start));
      },
      src._cdCases.getDisj);
  std::vector<X> xs;
  std::vector<SourceCase> cases;
  for (std::size_t i = 0; i < refined.size(); ++i)
    for (auto& res : refined[i]) {
      auto& [xParts, sys] = res.first;
      xs.push_back(std::move(xParts.first));
      cases.emplace_back(
          sources_detail::mergedCaseParts(src._cdCases.getDisj[i].first, std::move(xParts.second)),
          std::move(sys));
    }
  return {std::move(xs), rebuildSource(pc, src._cdGoal, std::move(cases), alsoKeep)};
}
}  // namespace sources_detail

template <Step S, class MapCases>
auto refineSource(const ProofContext& pc, const S& step, const Source& src,
                  const std::set<term::LVar>& alsoKeep, MapCases mapCases)
    -> std::pair<std::vector<typename StepResult<S>::first_type>, Source> {
  return sources_detail::refineSourceFrom(pc, step, src, sources_detail::avoidSource(src), alsoKeep,
                                          std::move(mapCases));
}

// Whether a source for `sourceGoal` may serve `g`, judged from fact tags and top symbols alone,
// before any renaming or matching: a premise goal needs a premise source of the same tag; a KU
// action goal on t needs a KU action source on u where u is a name, a non-fresh variable, a fresh
// variable when t is a fresh variable or name, or an application of the symbol t applies (or of
// any symbol when t is a variable or name). No other goal passes.
bool sourceMayServe(const Goal& g, const Goal& sourceGoal);

// The first source of the list (its order is their priority) whose goal `g` instantiates modulo
// the theory: the reduction that marks `g` solved ("precomputed") and splits the current system
// into the source's cases specialised to `g`, each conjoined with fresh variables except those of
// `g`, yielding the case's name parts; and that source as it stands in the list. Nothing when no
// source serves `g`; only premise goals and KU action goals on one term are ever served.
std::optional<std::pair<Reduction<CaseNameParts>, Source>> solveWithSourceAndReturn(
    const ProofContext& pc, const std::vector<Source>& sources, const Goal& g);
std::optional<Reduction<CaseNameParts>> solveWithSource(const ProofContext& pc,
                                                        const std::vector<Source>& sources,
                                                        const Goal& g);

}  // namespace diduro
