// The constraint system an incremental proof's step was taken on: absent, or present, and then
// either held or made again from the step above (its system, its method and the case name lead to
// this one). The automatic prover keeps the second form in the steps it has expanded, so that a
// proof of many thousand steps costs a few hundred bytes per step rather than a system each; a
// system is made again only where somebody reads it (drawing one step, say), once, and then kept.
// Otherwise it is an optional system: compared, shown, encoded and traversed as one.
#pragma once

#include <compare>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Solver/Goals/ProofMethod.hpp"
#include "term/HasFrees.hpp"
#include "utils/Binary.hpp"
#include "utils/Lazy.hpp"

namespace diduro {

struct ProofContext;

class StepSystem {
 public:
  StepSystem() noexcept = default;
  StepSystem(std::nullopt_t) noexcept {}  // NOLINT(google-explicit-constructor)
  StepSystem(System s);                   // NOLINT(google-explicit-constructor)
  StepSystem(std::optional<System> s);    // NOLINT(google-explicit-constructor)

  // The system of case `name` of `method` taken on the system of `above`, made on first read.
  // `above` must be present, and the method must give that case on its system.
  static StepSystem remade(std::shared_ptr<const ProofContext> ctx, StepSystem above,
                           ProofMethod method, std::string name);

  bool has_value() const noexcept { return cell_.has_value(); }
  explicit operator bool() const noexcept { return cell_.has_value(); }
  // The system of a present step; where it is not held it is made now.
  const System& operator*() const;
  const System* operator->() const { return &**this; }
  // The same; an absent step throws std::bad_optional_access.
  const System& value() const;
  // Whether the system is there without making it (false when absent).
  bool isHeld() const noexcept { return cell_ && cell_->isComputed(); }
  std::optional<System> toOptional() const;
  // Whether both are handles to one system (then they are equal without a comparison).
  bool sameAs(const StepSystem& o) const noexcept;

  friend bool operator==(const StepSystem& a, const StepSystem& b);
  friend std::weak_ordering operator<=>(const StepSystem& a, const StepSystem& b);
  friend bool operator==(const StepSystem& a, std::nullopt_t) noexcept { return !a.has_value(); }

  friend void showsPrec(std::string& out, int prec, const StepSystem& x);
  friend void encode(utils::Encoder& e, const StepSystem& x);
  friend StepSystem decode(utils::Decoder& d, utils::Tag<StepSystem>);
  friend constexpr std::size_t encodedMinSize(utils::Tag<StepSystem>) { return 1; }

 private:
  struct Recipe;
  std::optional<utils::Lazy<System>> cell_;
  // How a step that does not hold its system makes it: null for a held one.
  std::shared_ptr<const Recipe> recipe_;
};

}  // namespace diduro

namespace term {

template <>
struct HasFrees<diduro::StepSystem> {
  using S = diduro::StepSystem;
  template <class F>
  static void foldFrees(F& f, const S& s) {
    if (s) HasFrees<diduro::System>::foldFrees(f, *s);
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const S& s) {
    if (s) HasFrees<diduro::System>::foldFreesOcc(f, ctx, *s);
  }
  template <class F>
  static S mapFrees(F& f, const S& s) {
    if (!s) return S();
    return S(HasFrees<diduro::System>::mapFrees(f, *s));
  }
};

}  // namespace term
