// The steps of proofs and of diff proofs, the verdict that ends a case, and the one instruction a
// goal ranking can give. Proof trees store these values, compare, encode and traverse them, and
// print them into theory files with the two printers below, which the proof-script reader must be
// able to read back: every keyword and comment text here is part of the file format.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "Diduro/Guarded/Constraints.hpp"
#include "Diduro/Solver/Simplify/Contradiction.hpp"
#include "term/HasFrees.hpp"
#include "utils/Doc.hpp"
#include "utils/Reflect.hpp"

namespace diduro {

// ---- verdicts ------------------------------------------------------------------------------

// The case's system is solved and describes a trace.
struct Solved {
  friend bool operator==(const Solved&, const Solved&) = default;
  friend std::strong_ordering operator<=>(const Solved&, const Solved&) = default;
};
ORVEL_CONSTRUCTOR(Solved)

// The case's system is contradictory; the reason when it is known (absent orders first).
struct Contradictory {
  std::optional<Contradiction> contradiction;
  friend bool operator==(const Contradictory&, const Contradictory&) = default;
  friend auto operator<=>(const Contradictory&, const Contradictory&) = default;
};
ORVEL_CONSTRUCTOR(Contradictory, contradiction)

// The case cannot be finished.
struct Unfinishable {
  friend bool operator==(const Unfinishable&, const Unfinishable&) = default;
  friend std::strong_ordering operator<=>(const Unfinishable&, const Unfinishable&) = default;
};
ORVEL_CONSTRUCTOR(Unfinishable)

// The variant's position is the order's first key and the encoding byte.
using Result = std::variant<Solved, Contradictory, Unfinishable>;

// ---- proof methods -------------------------------------------------------------------------

// The case is left unproved, for the reason when there is one.
struct Sorry {
  std::optional<std::string> reason;
  friend bool operator==(const Sorry&, const Sorry&) = default;
  friend std::strong_ordering operator<=>(const Sorry&, const Sorry&) = default;
};
ORVEL_CONSTRUCTOR(Sorry, reason)

struct Simplify {
  friend bool operator==(const Simplify&, const Simplify&) = default;
  friend std::strong_ordering operator<=>(const Simplify&, const Simplify&) = default;
};
ORVEL_CONSTRUCTOR(Simplify)

struct SolveGoal {
  Goal goal;
  friend bool operator==(const SolveGoal&, const SolveGoal&) = default;
  friend std::strong_ordering operator<=>(const SolveGoal&, const SolveGoal&) = default;
};
ORVEL_CONSTRUCTOR(SolveGoal, goal)

struct Induction {
  friend bool operator==(const Induction&, const Induction&) = default;
  friend std::strong_ordering operator<=>(const Induction&, const Induction&) = default;
};
ORVEL_CONSTRUCTOR(Induction)

struct Finished {
  Result result;
  friend bool operator==(const Finished&, const Finished&) = default;
  friend auto operator<=>(const Finished&, const Finished&) = default;
};
ORVEL_CONSTRUCTOR(Finished, result)

// A step that editing a reused lemma above has made invalid; it applies to no system.
struct Invalidated {
  friend bool operator==(const Invalidated&, const Invalidated&) = default;
  friend std::strong_ordering operator<=>(const Invalidated&, const Invalidated&) = default;
};
ORVEL_CONSTRUCTOR(Invalidated)

using ProofMethod = std::variant<Sorry, Simplify, SolveGoal, Induction, Finished, Invalidated>;

// ---- diff proof methods --------------------------------------------------------------------

struct DiffSorry {
  std::optional<std::string> reason;
  friend bool operator==(const DiffSorry&, const DiffSorry&) = default;
  friend std::strong_ordering operator<=>(const DiffSorry&, const DiffSorry&) = default;
};
ORVEL_CONSTRUCTOR(DiffSorry, reason)

#define DIDURO_PLAIN_DIFF_METHOD_(T)                                       \
  struct T {                                                               \
    friend bool operator==(const T&, const T&) = default;                  \
    friend std::strong_ordering operator<=>(const T&, const T&) = default; \
  };                                                                       \
  ORVEL_CONSTRUCTOR(T)
DIDURO_PLAIN_DIFF_METHOD_(DiffMirrored)
DIDURO_PLAIN_DIFF_METHOD_(DiffAttack)
DIDURO_PLAIN_DIFF_METHOD_(DiffUnfinishable)
DIDURO_PLAIN_DIFF_METHOD_(DiffRuleEquivalence)
DIDURO_PLAIN_DIFF_METHOD_(DiffBackwardSearch)
#undef DIDURO_PLAIN_DIFF_METHOD_

// One step of the backward search: the method applied to the current side's system.
struct DiffBackwardSearchStep {
  ProofMethod method;
  friend bool operator==(const DiffBackwardSearchStep&, const DiffBackwardSearchStep&) = default;
  friend auto operator<=>(const DiffBackwardSearchStep&, const DiffBackwardSearchStep&) = default;
};
ORVEL_CONSTRUCTOR(DiffBackwardSearchStep, method)

using DiffProofMethod =
    std::variant<DiffSorry, DiffMirrored, DiffAttack, DiffUnfinishable, DiffRuleEquivalence,
                 DiffBackwardSearch, DiffBackwardSearchStep>;

// ---- instructions --------------------------------------------------------------------------

// What a goal ranking may ask besides its order: offer only `Sorry`. No text, order or encoding.
enum class ProofInstruction : std::uint8_t { ApplySorry };

// ---- printing ------------------------------------------------------------------------------

// The proof-script text of a method: "sorry", "simplify", "solve( goal )", "induction",
// "SOLVED // trace found", "contradiction /* reason */", "UNFINISHABLE // ...", "INVALIDATED //
// ...".
utils::Doc prettyProofMethod(const ProofMethod& m);
// The same for diff methods. Inside "step(" a nested method that would end in a line comment
// ends in a block comment of the same text instead, so that ")" stays outside the comment.
utils::Doc prettyDiffProofMethod(const DiffProofMethod& m);

// The comment that follows the keyword "INVALIDATED" (its trailing blank belongs to it).
inline constexpr const char* kInvalidatedComment =
    "proof may have been invalidated by editing a reuse lemma above. You should ";

}  // namespace diduro

// ---- free variables ------------------------------------------------------------------------
// Only a solved goal and a known contradiction hold variables; no occurrences are reported.

namespace term {

template <>
struct HasFrees<diduro::ProofMethod> {
  using M = diduro::ProofMethod;
  template <class F>
  static void foldFrees(F& f, const M& m) {
    if (const auto* g = std::get_if<diduro::SolveGoal>(&m)) {
      HasFrees<diduro::Goal>::foldFrees(f, g->goal);
    } else if (const auto* fin = std::get_if<diduro::Finished>(&m)) {
      const auto* c = std::get_if<diduro::Contradictory>(&fin->result);
      if (c && c->contradiction) HasFrees<diduro::Contradiction>::foldFrees(f, *c->contradiction);
    }
  }
  template <class F>
  static void foldFreesOcc(F&, const Occurrence&, const M&) {}
  template <class F>
  static M mapFrees(F& f, const M& m) {
    if (const auto* g = std::get_if<diduro::SolveGoal>(&m))
      return diduro::SolveGoal{HasFrees<diduro::Goal>::mapFrees(f, g->goal)};
    if (const auto* fin = std::get_if<diduro::Finished>(&m)) {
      const auto* c = std::get_if<diduro::Contradictory>(&fin->result);
      if (c && c->contradiction)
        return diduro::Finished{
            diduro::Contradictory{HasFrees<diduro::Contradiction>::mapFrees(f, *c->contradiction)}};
    }
    return m;
  }
};

template <>
struct HasFrees<diduro::DiffProofMethod> {
  using M = diduro::DiffProofMethod;
  template <class F>
  static void foldFrees(F& f, const M& m) {
    if (const auto* s = std::get_if<diduro::DiffBackwardSearchStep>(&m))
      HasFrees<diduro::ProofMethod>::foldFrees(f, s->method);
  }
  template <class F>
  static void foldFreesOcc(F&, const Occurrence&, const M&) {}
  template <class F>
  static M mapFrees(F& f, const M& m) {
    if (const auto* s = std::get_if<diduro::DiffBackwardSearchStep>(&m))
      return diduro::DiffBackwardSearchStep{HasFrees<diduro::ProofMethod>::mapFrees(f, s->method)};
    return m;
  }
};

}  // namespace term
