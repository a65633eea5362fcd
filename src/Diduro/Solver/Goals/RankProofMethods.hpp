// The proof methods that apply to a system, best first, as the automatic prover takes them: the
// verdict of a finished system alone, else simplification and induction (in the order the
// induction setting asks) before one solving step per ranked goal. The prover usually takes only
// the first entry, so the list is lazy: a candidate is executed when the consumer asks whether it
// is the next entry, at most once however many threads walk the list.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/Heuristics.hpp"
#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Solver/Goals/ExecProofMethod.hpp"
#include "Diduro/Solver/Goals/ProofMethod.hpp"
#include "utils/Lazy.hpp"

namespace diduro {

// An applicable method, its cases as `execProofMethod` gave them, and the text shown beside it
// (empty but for goal-solving steps).
struct RankedMethod {
  ProofMethod method;
  CaseMap cases;
  std::string explanation;
};

struct RankedCons;

// A lazily computed list of ranked methods. Copies share their cells; reading an entry computes
// the entries before it first. Thread-safe: every cell is computed once.
class RankedMethods {
 public:
  explicit RankedMethods(utils::Lazy<std::optional<RankedCons>> cell);

  bool empty() const;
  // The first entry; the list must not be empty.
  const RankedMethod& head() const;
  const RankedMethods& tail() const;
  // The first entry, or nothing for the empty list.
  const RankedMethod* first() const { return empty() ? nullptr : &head(); }
  // Every entry, computing them all.
  std::vector<RankedMethod> toVector() const;

 private:
  utils::Lazy<std::optional<RankedCons>> cell_;
};

struct RankedCons {
  RankedMethod head;
  RankedMethods tail;
};

inline RankedMethods::RankedMethods(utils::Lazy<std::optional<RankedCons>> cell)
    : cell_(std::move(cell)) {}
inline bool RankedMethods::empty() const {
  return !cell_.get().has_value();
}
inline const RankedMethod& RankedMethods::head() const {
  return cell_.get()->head;
}
inline const RankedMethods& RankedMethods::tail() const {
  return cell_.get()->tail;
}

// The list for the system under the ranking. `tactics` are the theory's tactics (read only by
// the tactic ranking). The verdict is found first; the open goals are listed and ranked once, on
// the first read of an entry after it. The context is shared by the list, which may outlive the
// caller's copy.
RankedMethods rankProofMethods(const GoalRanking& ranking, const std::vector<Tactic>& tactics,
                               std::shared_ptr<const ProofContext> ctx, const System& s);
// The same with a copy of the context.
RankedMethods rankProofMethods(const GoalRanking& ranking, const std::vector<Tactic>& tactics,
                               const ProofContext& ctx, const System& s);

}  // namespace diduro
