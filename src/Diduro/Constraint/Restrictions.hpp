// Whether the opposite side's restrictions hold on the mirrors of a diff system, in three truth
// values. A `TTrue` here closes a diff case as mirrored, so every undecided step stays undecided:
// a wrong `TTrue` is a false proof.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "Diduro/Constraint/DiffSystem.hpp"
#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Guarded/Guarded.hpp"
#include "Diduro/Guarded/GuardedSimplify.hpp"

namespace diduro {

using RestrictionVerdict = std::pair<Trivalent, std::vector<System>>;

// The mirrors of the diff system's system, then `evaluateRestrictions` on them; (`TFalse`, [])
// without a side or a system.
RestrictionVerdict getMirrorDGandEvaluateRestrictions(const DiffProofContext& ctx,
                                                      const DiffSystem& ds, bool solved);

// The opposite side's restrictions on each mirror, each narrowed to those that can concern that
// mirror. One `TTrue` mirror wins (with the systems of all `TTrue` mirrors), else one `TUnknown`
// (with those of all `TUnknown` mirrors), else `TFalse` with every mirror's systems; no mirrors
// or no side or system: (`TFalse`, []).
RestrictionVerdict evaluateRestrictions(const DiffProofContext& ctx, const DiffSystem& ds,
                                        const std::vector<System>& mirrors, bool solved);

// The passes after which `doRestrictionsHold` gives up.
inline constexpr std::size_t kRestrictionPassCap = 10000;

// The restrictions on one system, instantiating universal restrictions with the system's actions
// and deciding atoms until a pass changes nothing. Instances are taken on the system as it stands
// (its variables frozen); an instance that needs more than a renaming of the system's variables
// is never counted as a violation. With `solved`, a universal without any instance counts as
// satisfied; solved or not, one with equality guards only, or with an action guard that unifies
// with no action of the system. A run that reaches `maxPasses` without
// a fixed point answers (`TUnknown`, [sys]) and says so on the debug output.
RestrictionVerdict doRestrictionsHold(const ProofContext& ctx, const System& sys,
                                      const std::vector<LNGuarded>& restrictions, bool solved,
                                      std::size_t maxPasses = kRestrictionPassCap);

// The valuation of atoms on one system under the context's Maude: true, false or undecided.
// Built once per system; atoms whose time points are no node variables are fatal.
AtomValuation restrictionAtomValuation(const ProofContext& ctx, const System& s);

// The instances of a universal restriction on a system, each with the system it holds on (the
// unifier applied, node rules normalised). Nothing for other formulas or without a match.
std::vector<std::pair<LNGuarded, System>> restrictionInstances(const ProofContext& ctx,
                                                               const System& s, const LNGuarded& f);

}  // namespace diduro
