// How useful solving an open goal looks, and the goal as rankings receive it: with its creation
// number and its usefulness. Declared on their own so that tactics can name them; the goal
// ranking adds the computation of the usefulness.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "Diduro/Guarded/Constraints.hpp"
#include "utils/Integer.hpp"
#include "utils/Lazy.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace diduro {

// The order of the values is the type's order; the debug text is the constructor name.
enum class Usefulness : std::uint8_t {
  Useful,
  LoopBreaker,
  ProbablyConstructible,
  CurrentlyDeducible
};
ORVEL_ENUM(Usefulness, Useful, LoopBreaker, ProbablyConstructible, CurrentlyDeducible)

// The usefulness of an annotated goal: a value, or a computation that runs on the first read
// (once, also when several threads read it). The open-goal listing annotates lazily, so that
// rankings which never look at the usefulness never pay for it. Behaves as a `Usefulness`:
// converts both ways, compares and shows as the value it stands for.
class GoalUsefulness {
 public:
  GoalUsefulness(Usefulness u = Usefulness::Useful) : value_(u) {}  // NOLINT
  explicit GoalUsefulness(utils::Lazy<Usefulness> l) : lazy_(std::move(l)) {}

  Usefulness get() const { return lazy_ ? lazy_->get() : value_; }
  operator Usefulness() const { return get(); }  // NOLINT(google-explicit-constructor)
  // Whether reading costs nothing any more.
  bool isComputed() const { return !lazy_ || lazy_->isComputed(); }

  friend bool operator==(const GoalUsefulness& a, const GoalUsefulness& b) {
    return a.get() == b.get();
  }
  friend bool operator==(const GoalUsefulness& a, Usefulness b) { return a.get() == b; }
  friend std::strong_ordering operator<=>(const GoalUsefulness& a, const GoalUsefulness& b) {
    return a.get() <=> b.get();
  }
  friend std::strong_ordering operator<=>(const GoalUsefulness& a, Usefulness b) {
    return a.get() <=> b;
  }
  friend void showsPrec(std::string& out, int prec, const GoalUsefulness& u) {
    utils::showsPrec(out, prec, u.get());
  }

 private:
  Usefulness value_ = Usefulness::Useful;
  std::optional<utils::Lazy<Usefulness>> lazy_;
};

// A goal with its creation number and its usefulness.
using AnnotatedGoal = std::pair<Goal, std::pair<utils::Integer, GoalUsefulness>>;

}  // namespace diduro
