// Applying one proof method to the system of a proof node: its cases, each simplified, cleaned to
// a canonical form and uniquely named, or nothing when the method does not apply. The prover asks
// this for every candidate method; replaying a stored proof asks the checked form, which first
// tests that the stored method fits the system. The case names end up in proof scripts, so the
// naming is part of the file format.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Solver/Goals/ProofMethod.hpp"

namespace diduro {

// The cases of one proof step by name; empty when the step closes its node.
using CaseMap = std::map<std::string, System>;

// The method's cases, or nothing when it does not apply (`Invalidated`; `Induction` without a
// formula or on a formula unfit for induction) or, for `Simplify`, when simplifying changes
// nothing. `Sorry` and `Finished` give the empty map without any work; `SolveGoal` does not check
// that its goal belongs to the system. Fatal: "case names not unique" (an invariant the naming
// keeps).
std::optional<CaseMap> execProofMethod(const ProofContext& ctx, const ProofMethod& m,
                                       const System& s);

// `execProofMethod` after a test that the method fits the system, run before any reduction:
// a solved goal must be a goal of the system (whatever its status), induction needs a system with
// no nodes, goals or solved formulas and exactly one formula, a verdict must be the verdict of
// `isFinished` (a contradiction whatever its reason). `Invalidated` fits no system.
std::optional<CaseMap> checkAndExecProofMethod(const ProofContext& ctx, const ProofMethod& m,
                                               const System& s);

// The verdict on a finished system; nothing while the system is initial or has open goals.
// `Contradictory` carries the first contradiction found (the later checks do not run).
std::optional<Result> isFinished(const ProofContext& ctx, const System& s);

// No bigger term of a subterm constraint (negative, positive or solved) has a reducible symbol of
// the theory on top: a system that passes everything else and fails this is unfinishable.
bool finishedSubterms(const ProofContext& ctx, const System& s);

// How many times this process has made a method's cases (every `execProofMethod` that reduced a
// system), counted on every thread: a statistic for front ends, which a search that repeats work
// on more threads shows.
std::uint64_t methodRuns();

// ---- pieces of the execution, exposed for their tests ---------------------------------------

// The canonical form every case system is stored in: variables renamed from an empty precise
// supply, the equation store's free substitution emptied (its disjunctions and split counter
// kept). Systems equal up to variable names clean to equal systems.
System cleanedSystem(const System& s);

// `s` with each entry of its node map, goal map, edge set and ordering atoms that `above` holds
// equal (ordering atoms with the same reason) taken from `above`, so that the two share the
// unchanged parts of their trees and rule instances: equal to `s`.
System sharingWith(const System& above, System s);

// Unique names for the cases of one step, given in case order. A name held by one case stays;
// n cases sharing a name x get x_case_k (k from 1, zero-padded to the digits of n); n cases
// without a name get 1 to n. Where that still leaves a clash (a user rule named like a generated
// name: R, R, R_case_1), each later holder of a name already given gets "_" and the smallest k >= 1
// that is neither a name of the step nor one given already, so steps without a clash keep the
// names stored proofs hold.
std::vector<std::string> uniqueCaseNames(const std::vector<std::string>& names);

}  // namespace diduro
