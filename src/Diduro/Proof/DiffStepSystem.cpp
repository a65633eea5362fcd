/*
 * Keeps a diff proof step's system either ready in a lazy cell or as a recipe that runs the method
 * of the step above again. Reading, comparing, ordering, showing and encoding all go through
 * `get`, so any of them may run the solver. Each recipe holds the step above it, which forms a
 * chain up to a step made without a recipe.
 */
#include "Diduro/Proof/DiffStepSystem.hpp"

#include <utility>
#include <vector>

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Solver/Goals/DiffProofMethod.hpp"
#include "utils/Fatal.hpp"
#include "utils/Show.hpp"

namespace diduro {

namespace {
// `get` returns a reference, so an absent step needs an object that outlives the call.
const std::optional<DiffSystem> kAbsent;
}  // namespace

DiffStepSystem::DiffStepSystem(DiffSystem s)
    : cell_(utils::Lazy<std::optional<DiffSystem>>::ready(std::move(s))) {}

// An empty optional leaves `cell_` empty, so `has_value` can answer without reading a system.
DiffStepSystem::DiffStepSystem(std::optional<DiffSystem> s) {
  if (s) cell_ = utils::Lazy<std::optional<DiffSystem>>::ready(std::move(s));
}

struct DiffStepSystem::Recipe {
  std::shared_ptr<const DiffProofContext> ctx;
  DiffStepSystem above;
  std::shared_ptr<const DiffProofMethod> method;
  std::string name;
};

DiffStepSystem DiffStepSystem::remade(std::shared_ptr<const DiffProofContext> ctx,
                                      DiffStepSystem above,
                                      std::shared_ptr<const DiffProofMethod> method,
                                      std::string name) {
  // Checked at once, whereas a method that does not apply or lacks the case is fatal only on first
  // read.
  if (!above) utils::fatal("DiffStepSystem::remade: the step above has no diff system");
  if (!method) utils::fatal("DiffStepSystem::remade: no method");
  auto r = std::make_shared<const Recipe>(
      Recipe{std::move(ctx), std::move(above), std::move(method), std::move(name)});
  DiffStepSystem out;
  // The method is run again on the diff system above, and all its cases are made: what the step
  // above did once already.
  out.cell_ = utils::Lazy<std::optional<DiffSystem>>([r]() -> std::optional<DiffSystem> {
    std::optional<DiffCaseMap> cases = execDiffProofMethod(*r->ctx, *r->method, *r->above);
    if (!cases)
      utils::fatal("DiffStepSystem::remade: the method does not apply to the diff system above");
    auto it = cases->find(r->name);
    if (it == cases->end())
      utils::fatal("DiffStepSystem::remade: the method gives no case " + r->name);
    return std::move(it->second);
  });
  out.recipe_ = std::move(r);
  return out;
}

const std::optional<DiffSystem>& DiffStepSystem::get() const {
  if (!cell_) return kAbsent;
  if (recipe_ && !cell_->isComputed()) {
    // The steps above that are not made yet are made from the top down, so that each making reads
    // a made system: the stack does not grow with the depth of the step.
    std::vector<const DiffStepSystem*> pending;
    // The walk stops at the first step that is held or already made. If step 1 is held and 2 to 5
    // are not made, reading 5 collects 4, 3, 2 and makes 2, 3, 4; the last line then makes 5.
    for (const DiffStepSystem* a = &recipe_->above; a->recipe_ && !a->cell_->isComputed();
         a = &a->recipe_->above)
      pending.push_back(a);
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) (void)(*it)->cell_->get();
  }
  return cell_->get();
}

bool DiffStepSystem::sameAs(const DiffStepSystem& o) const noexcept {
  if (!cell_ || !o.cell_) return !cell_ && !o.cell_;
  return cell_->sameCell(*o.cell_);
}

bool operator==(const DiffStepSystem& a, const DiffStepSystem& b) {
  // A shared cell settles equality without making the system.
  if (a.sameAs(b)) return true;
  return a.get() == b.get();
}

std::weak_ordering operator<=>(const DiffStepSystem& a, const DiffStepSystem& b) {
  if (a.sameAs(b)) return std::weak_ordering::equivalent;
  return a.get() <=> b.get();
}

void showsPrec(std::string& out, int prec, const DiffStepSystem& x) {
  utils::showsPrec(out, prec, x.get());
}

void encode(utils::Encoder& e, const DiffStepSystem& x) {
  e.put(x.get());
}

// The result is held or absent, never a recipe, and its graph node count is 0.
DiffStepSystem decode(utils::Decoder& d, utils::Tag<DiffStepSystem>) {
  return DiffStepSystem(d.get<std::optional<DiffSystem>>());
}

}  // namespace diduro
