// The diff system a diff proof's step was taken on, as `StepSystem` is for a trace proof's step:
// absent, held, or made again from the step above (its diff system, its diff method and the case
// name lead to this one) on first read, then kept. The automatic prover keeps the last form in the
// steps it has expanded: a diff system holds the theory's rules besides the side's constraint
// system, and a step holding one cost tens of KB. Otherwise it is an optional diff system:
// compared, shown, encoded and read as one, and it reads as a `const std::optional<DiffSystem>&`
// that lives as long as the step.
#pragma once

#include <compare>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "Diduro/Constraint/DiffSystem.hpp"
#include "Diduro/Solver/Goals/ProofMethod.hpp"
#include "utils/Binary.hpp"
#include "utils/Lazy.hpp"

namespace diduro {

struct DiffProofContext;

class DiffStepSystem {
 public:
  DiffStepSystem() noexcept = default;
  DiffStepSystem(std::nullopt_t) noexcept {}    // NOLINT(google-explicit-constructor)
  DiffStepSystem(DiffSystem s);                 // NOLINT(google-explicit-constructor)
  DiffStepSystem(std::optional<DiffSystem> s);  // NOLINT(google-explicit-constructor)

  // The diff system of case `name` of `method` taken on the diff system of `above`, made on first
  // read. `above` must be present, and the method must give that case on its diff system. The
  // cases of one step share their method.
  static DiffStepSystem remade(std::shared_ptr<const DiffProofContext> ctx, DiffStepSystem above,
                               std::shared_ptr<const DiffProofMethod> method, std::string name);

  bool has_value() const noexcept { return cell_.has_value(); }
  explicit operator bool() const noexcept { return has_value(); }
  // The optional diff system, made now where it is not held.
  const std::optional<DiffSystem>& get() const;
  operator const std::optional<DiffSystem>&() const { return get(); }  // NOLINT
  const DiffSystem& operator*() const { return *get(); }
  const DiffSystem* operator->() const { return &*get(); }
  // The same; an absent step throws std::bad_optional_access.
  const DiffSystem& value() const { return get().value(); }
  // Whether the system is there without making it (false when absent).
  bool isHeld() const noexcept { return cell_ && cell_->isComputed(); }
  bool sameAs(const DiffStepSystem& o) const noexcept;
  // The nodes of the side's graph, noted by the prover when it computed the step (0 where nobody
  // did): what a search can weigh the step by without making the diff system again. It takes no
  // part in comparing, showing or encoding.
  std::size_t graphNodes() const noexcept { return graphNodes_; }
  void noteGraphNodes(std::size_t n) noexcept { graphNodes_ = n; }

  friend bool operator==(const DiffStepSystem& a, const DiffStepSystem& b);
  friend std::weak_ordering operator<=>(const DiffStepSystem& a, const DiffStepSystem& b);
  friend bool operator==(const DiffStepSystem& a, std::nullopt_t) noexcept {
    return !a.has_value();
  }

  friend void showsPrec(std::string& out, int prec, const DiffStepSystem& x);
  friend void encode(utils::Encoder& e, const DiffStepSystem& x);
  friend DiffStepSystem decode(utils::Decoder& d, utils::Tag<DiffStepSystem>);
  friend constexpr std::size_t encodedMinSize(utils::Tag<DiffStepSystem>) { return 1; }

 private:
  struct Recipe;
  // Empty for an absent step; a present one's value is never empty.
  std::optional<utils::Lazy<std::optional<DiffSystem>>> cell_;
  // How a step that does not hold its system makes it: null for a held or absent one.
  std::shared_ptr<const Recipe> recipe_;
  std::size_t graphNodes_ = 0;
};

}  // namespace diduro
