// The printed form of a diff system, with the mirrors of its system when they can be shown, and
// the test on the open goals that decides it (the diff proof methods use the same test).
#pragma once

#include "Diduro/Constraint/DiffSystem.hpp"
#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "utils/Doc.hpp"

namespace diduro {

// Every unsolved goal is a trivial KU action, or a trivial premise of an intruder node or of a
// protocol node whose rule is the same on both sides; chains, splits, disjunctions and subterms
// fail. Goals are walked in ascending order and nothing more is looked up after a failure, so a
// missing node behind a failed goal is no error.
bool allOpenGoalsAreSimpleFacts(const DiffProofContext& ctx, const System& s);

// Seven sections: "proof type", "current rule", "system", "mirror system", "protocol rules",
// "construction rules", "destruction rules". The mirrors are shown only for a side and a
// non-empty system whose open goals are simple and independent; otherwise "none".
utils::Doc prettyNonGraphSystemDiff(const DiffProofContext& ctx, const DiffSystem& ds);

}  // namespace diduro
