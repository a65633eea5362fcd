#include "Diduro/Proof/StepSystem.hpp"

#include <utility>
#include <vector>

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Solver/Goals/ExecProofMethod.hpp"
#include "utils/Fatal.hpp"
#include "utils/Show.hpp"

namespace diduro {

StepSystem::StepSystem(System s) : cell_(utils::Lazy<System>::ready(std::move(s))) {}

StepSystem::StepSystem(std::optional<System> s) {
  if (s) cell_ = utils::Lazy<System>::ready(std::move(*s));
}

struct StepSystem::Recipe {
  std::shared_ptr<const ProofContext> ctx;
  StepSystem above;
  ProofMethod method;
  std::string name;
};

StepSystem StepSystem::remade(std::shared_ptr<const ProofContext> ctx, StepSystem above,
                              ProofMethod method, std::string name) {
  if (!above) utils::fatal("StepSystem::remade: the step above has no system");
  auto r = std::make_shared<const Recipe>(
      Recipe{std::move(ctx), std::move(above), std::move(method), std::move(name)});
  StepSystem out;
  // The method is run again on the system above, and all its cases are made: what the step above
  // did once already.
  out.cell_ = utils::Lazy<System>([r]() {
    std::optional<CaseMap> cases = execProofMethod(*r->ctx, r->method, *r->above);
    if (!cases) utils::fatal("StepSystem::remade: the method does not apply to the system above");
    auto it = cases->find(r->name);
    if (it == cases->end()) utils::fatal("StepSystem::remade: the method gives no case " + r->name);
    return std::move(it->second);
  });
  out.recipe_ = std::move(r);
  return out;
}

const System& StepSystem::operator*() const {
  if (recipe_ && !cell_->isComputed()) {
    // The steps above that are not made yet are made from the top down, so that each making reads
    // a made system: the stack does not grow with the depth of the step.
    std::vector<const StepSystem*> pending;
    for (const StepSystem* a = &recipe_->above; a->recipe_ && !a->cell_->isComputed();
         a = &a->recipe_->above)
      pending.push_back(a);
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) (void)(*it)->cell_->get();
  }
  return cell_->get();
}

const System& StepSystem::value() const {
  if (!cell_) throw std::bad_optional_access();
  return **this;
}

std::optional<System> StepSystem::toOptional() const {
  if (!cell_) return std::nullopt;
  return **this;
}

bool StepSystem::sameAs(const StepSystem& o) const noexcept {
  if (!cell_ || !o.cell_) return !cell_ && !o.cell_;
  return cell_->sameCell(*o.cell_);
}

bool operator==(const StepSystem& a, const StepSystem& b) {
  if (a.sameAs(b)) return true;
  if (!a || !b) return false;
  return *a == *b;
}

std::weak_ordering operator<=>(const StepSystem& a, const StepSystem& b) {
  if (a.sameAs(b)) return std::weak_ordering::equivalent;
  if (!a || !b) return a.has_value() <=> b.has_value();
  return *a <=> *b;
}

void showsPrec(std::string& out, int prec, const StepSystem& x) {
  utils::showsPrec(out, prec, x.toOptional());
}

void encode(utils::Encoder& e, const StepSystem& x) {
  e.put(x.toOptional());
}

StepSystem decode(utils::Decoder& d, utils::Tag<StepSystem>) {
  return StepSystem(d.get<std::optional<System>>());
}

}  // namespace diduro
