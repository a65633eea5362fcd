// The LNTerm entry points of unification and matching.
#include "term/UnifyImpl.hpp"

namespace term {

namespace detail {
// Reached when an AC or C pair is left over and the solver is null, so purely free problems run
// without one.
void needsTheory(const char* op) {
  utils::fatal(std::string(op) + ": the terms need the equational theory, but no Maude is running");
}
}  // namespace detail

namespace {
// Static because the unifier keeps a pointer to this function rather than a copy.
const SortOfConst<Name>& nameSorts() {
  static const SortOfConst<Name> f = [](const Name& n) { return sortOfName(n); };
  return f;
}
}  // namespace

FactoredUnifiers<Name> unifyLNTermFactored(const std::vector<Equal<LNTerm>>& eqs,
                                           const EqTheorySolver* solver) {
  return unifyLTermFactored<Name>(nameSorts(), eqs, solver);
}

std::vector<LNSubstVFresh> unifyLNTerm(const std::vector<Equal<LNTerm>>& eqs,
                                       const EqTheorySolver* solver) {
  return unifyLTerm<Name>(nameSorts(), eqs, solver);
}

bool unifiableLNTerms(const LNTerm& a, const LNTerm& b, const EqTheorySolver* solver) {
  // The common case needs no unifier built: the free part decides unless AC or C equations
  // remain.
  detail::FreeUnifier<Name> u(nameSorts());
  // A costly occurs check is put off during unify, so without solved() a cyclic binding could pass
  // as a unifier.
  if (!u.unify(a, b) || !u.solved()) return false;
  if (u.leftover().empty()) return true;
  return !unifyLNTermFactored({{a, b}}, solver).fresh.empty();
}

FreeUnification unifyLNTermFree(const std::vector<Equal<LNTerm>>& eqs) {
  // The callback runs only on success; a clash or cycle returns a default result, whose outcome is
  // NoUnifier.
  return detail::solveFree<Name>(
      nameSorts(), eqs, [&](detail::FreeUnifier<Name>& u, std::span<const LNTerm* const> vars) {
        FreeUnification out;
        // Even with nothing left over, x bound to a sum y + z with y of message sort still needs y
        // turned into a natural-number variable.
        if (!u.leftover().empty() || detail::NatSorts<Name>(nameSorts(), eqs).needed()) {
          out.outcome = FreeOutcome::NeedsTheory;
          return out;
        }
        out.outcome = FreeOutcome::Solved;
        out.mgu.sMap.reserve(vars.size());
        // vars comes sorted, as appending requires; with x bound to f(y) and y to a, x maps to
        // f(a).
        for (const LNTerm* v : vars)
          if (u.isBound(*v)) detail::appendLeafVar(out.mgu.sMap, *v, u.resolveVar(*v));
        return out;
      });
}

std::vector<LNSubst> solveMatchLNTerm(const Match<LNTerm>& m, const EqTheorySolver* solver) {
  return solveMatchLTerm<Name>(nameSorts(), m, solver);
}

}  // namespace term
