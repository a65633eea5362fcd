// A running Maude for a signature. Copies share one process (and its lock and memo); the last
// copy to go ends and reaps it. Equality, order and debug text are those of the signature only:
// two handles started separately for equal signatures are equal.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "term/EqTheory.hpp"
#include "term/MaudeSig.hpp"
#include "term/Subst.hpp"
#include "term/maude/Bridge.hpp"
#include "utils/Show.hpp"

namespace term {

class MaudeHandle final : public EqTheorySolver {
 public:
  const MaudeSig& sig() const { return shared_->sig; }
  const std::string& path() const { return shared_->process.path(); }
  maude::MaudeProcess& process() const { return shared_->process; }

  // The limits of this copy's queries; other copies keep theirs. By default every query has a
  // deadline of 60 s (maude::kDefaultDeadline) and answers are not capped. A query that passes
  // its deadline is an error and restarts Maude; one whose Maude died is asked once more.
  const maude::Limits& limits() const { return limits_; }
  // A copy sharing this one's process and memo, with other limits.
  MaudeHandle withLimits(maude::Limits limits) const {
    MaudeHandle h = *this;
    h.limits_ = limits;
    return h;
  }

  const MaudeSig& solverSig() const override { return sig(); }
  std::vector<LNSubstVFresh> unifyModuloTheory(
      const std::vector<Equal<LNTerm>>& eqs) const override;
  std::vector<LNSubst> matchModuloTheory(
      const std::vector<std::pair<LNTerm, LNTerm>>& pairs) const override;

  friend bool operator==(const MaudeHandle& a, const MaudeHandle& b) { return a.sig() == b.sig(); }
  friend std::strong_ordering operator<=>(const MaudeHandle& a, const MaudeHandle& b) {
    return a.sig() <=> b.sig();
  }

 private:
  friend MaudeHandle startMaude(const std::string& path, const MaudeSig& sig);
  friend bool nf_(const LNTerm& t, const MaudeHandle& h);

  struct Shared {
    Shared(const std::string& path, const MaudeSig& s);
    MaudeSig sig;
    maude::MaudeProcess process;
    // Whether a term is in normal form, by term: the solver asks this of the same few terms for
    // every unifier it weighs, and the process's memo would first write each out as a query.
    std::mutex normalMutex;
    std::unordered_map<LNTerm, bool> normal;
  };

  explicit MaudeHandle(std::shared_ptr<Shared> s) : shared_(std::move(s)) {}

  std::shared_ptr<Shared> shared_;
  maude::Limits limits_;
};

// Starts Maude at `path` for the signature. A program that cannot be started, or that rejects
// the module, is a utils::ProcessError naming the path.
MaudeHandle startMaude(const std::string& path, const MaudeSig& sig);

// The module description of a signature: its switches, free symbols, equations (pairing's
// always among them) and reducible symbols.
maude::ModuleDesc moduleDesc(const MaudeSig& sig);

// The debug text of a handle is that of its signature.
template <class H>
requires std::same_as<H, MaudeHandle>
void showsPrec(std::string& out, int prec, const H& h) {
  utils::showsPrec(out, prec, h.sig());
}

// Full unification modulo the equations (variant-based), for terms as written rather than in
// normal form. Each unifier binds every variable of the equations to terms over new variables.
std::vector<LNSubstVFresh> unifyLNTermModuloEquations(const std::vector<Equal<LNTerm>>& eqs,
                                                      const MaudeHandle& h);

// The variants of a term: substitutions of its variables, the identity first, in Maude's order.
std::vector<LNSubstVFresh> computeVariants(const LNTerm& t, const MaudeHandle& h);

// The normal form of a term modulo the equations, and whether it is in normal form already;
// both answer without Maude when no subterm has a reducible symbol on top.
LNTerm norm_(const LNTerm& t, const MaudeHandle& h);
bool nf_(const LNTerm& t, const MaudeHandle& h);

// The substitution with every image in normal form (one query for the whole range).
LNSubstVFresh normSubstVFresh_(const LNSubstVFresh& s, const MaudeHandle& h);

}  // namespace term
