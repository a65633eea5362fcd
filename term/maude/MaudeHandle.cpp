// The handle as the term layer sees it: the solver of its unifier and matcher, and the variant
// and normal-form operations, each a thin wrapper over the typed queries.
#include "term/maude/MaudeHandle.hpp"

#include "term/maude/Queries.hpp"
#include "utils/Stop.hpp"

namespace term {

namespace {

// The pairs go in the reply's order into one vector and the map is built from it in a single call,
// so a variable bound twice is settled by `lastWins`, not here.
template <class M>
M toMap(const maude::RawSubst<Name>& raw) {
  std::vector<typename M::value_type> items;
  items.reserve(raw.size());
  for (const auto& [v, t] : raw) items.emplace_back(v, t);
  return M::lastWins(std::move(items));
}

maude::TermPairs<Name> pairsOf(const std::vector<Equal<LNTerm>>& eqs) {
  maude::TermPairs<Name> out;
  out.reserve(eqs.size());
  for (const auto& e : eqs) out.emplace_back(e.eqLHS, e.eqRHS);
  return out;
}

std::vector<LNSubstVFresh> freshSubsts(const std::vector<maude::RawSubst<Name>>& raw) {
  std::vector<LNSubstVFresh> out;
  out.reserve(raw.size());
  // Unifier and variant lists run to hundreds of thousands: a search stopped meanwhile ends here.
  for (const auto& r : raw) {
    utils::stopPoint();
    out.push_back(LNSubstVFresh{toMap<VarMap<LVar, LNTerm>>(r)});
  }
  return out;
}

}  // namespace

maude::ModuleDesc moduleDesc(const MaudeSig& sig) {
  maude::ModuleDesc s;
  s.dh = sig.enableDH;
  s.bp = sig.enableBP;
  s.multiset = sig.enableMSet;
  s.nat = sig.enableNat;
  s.xor_ = sig.enableXor;
  s.diff = sig.enableDiff;
  s.noEqSyms = noEqFunSyms(sig);
  // A set, so a pairing rule that the signature already lists gives one equation rather than two.
  // Its order also fixes the order of the equations, which makes equal signatures yield the same
  // list.
  std::set<CtxtStRule> rules = sig.stRules;
  rules.insert(pairRules().begin(), pairRules().end());
  for (const auto& r : rules) s.equations.emplace_back(r.lhs, r.rhs.term);
  s.reducible = sig.reducibleFunSyms;
  return s;
}

MaudeHandle::Shared::Shared(const std::string& path, const MaudeSig& s)
    : sig(s), process(path, moduleDesc(s)) {}

MaudeHandle startMaude(const std::string& path, const MaudeSig& sig) {
  return MaudeHandle(std::make_shared<MaudeHandle::Shared>(path, sig));
}

// Solves modulo the axioms, whereas unifyLNTermModuloEquations below takes the equations in as
// well. Both go through `freshSubsts`, so either can be stopped while its answers are converted.
std::vector<LNSubstVFresh> MaudeHandle::unifyModuloTheory(
    const std::vector<Equal<LNTerm>>& eqs) const {
  return freshSubsts(maude::unifyModuloAxioms(process(), limits_, pairsOf(eqs)));
}

std::vector<LNSubst> MaudeHandle::matchModuloTheory(
    const std::vector<std::pair<LNTerm, LNTerm>>& pairs) const {
  std::vector<LNSubst> out;
  for (const auto& r : maude::matchModuloAxioms(process(), limits_, pairs)) {
    out.push_back(LNSubst{toMap<VarMap<LVar, LNTerm>>(r)});
  }
  return out;
}

std::vector<LNSubstVFresh> unifyLNTermModuloEquations(const std::vector<Equal<LNTerm>>& eqs,
                                                      const MaudeHandle& h) {
  return freshSubsts(maude::unifyModuloEquations(h.process(), h.limits(), pairsOf(eqs)));
}

std::vector<LNSubstVFresh> computeVariants(const LNTerm& t, const MaudeHandle& h) {
  return freshSubsts(maude::variantsOf(h.process(), h.limits(), t));
}

// A batch of one, so the only result is at index 0.
LNTerm norm_(const LNTerm& t, const MaudeHandle& h) {
  return maude::normalForms(h.process(), h.limits(), {t}).terms[0];
}

// Looks in the memo, asks on a miss and stores the answer. The query runs between the two locked
// sections, so threads with other terms are not held up by it. Two threads may miss the same term
// and both ask; the second `emplace` then changes nothing.
bool nf_(const LNTerm& t, const MaudeHandle& h) {
  MaudeHandle::Shared& sh = *h.shared_;
  {
    std::lock_guard lock(sh.normalMutex);
    if (auto it = sh.normal.find(t); it != sh.normal.end()) return it->second;
  }
  const bool normal = maude::normalForms(h.process(), h.limits(), {t}).wereNormal;
  // Bounded as the process's memo is: past the bound it starts afresh.
  constexpr std::size_t kMaxNormal = std::size_t{1} << 16;
  std::lock_guard lock(sh.normalMutex);
  // Clearing comes before the insertion, so the new answer is kept and the memo never holds more
  // than 65536 terms.
  if (sh.normal.size() >= kMaxNormal) sh.normal.clear();
  sh.normal.emplace(t, normal);
  return normal;
}

// Images are sent in the map's order and read back by position: for {x -> a, y -> b}, `terms[0]`
// belongs to x and `terms[1]` to y.
LNSubstVFresh normSubstVFresh_(const LNSubstVFresh& s, const MaudeHandle& h) {
  std::vector<LNTerm> range;
  range.reserve(s.svMap.size());
  for (const auto& [_, t] : s.svMap) range.push_back(t);
  maude::Normalised n = maude::normalForms(h.process(), h.limits(), std::move(range));
  if (n.wereNormal) return s;
  LNSubstVFresh out;
  std::size_t i = 0;
  // Variables come in ascending order, so the end is the right hint for each.
  for (const auto& [v, _] : s.svMap) out.svMap.emplace_hint(out.svMap.end(), v, n.terms[i++]);
  return out;
}

}  // namespace term
