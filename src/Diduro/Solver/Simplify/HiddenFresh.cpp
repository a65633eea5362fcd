// Messages the adversary can never know because of where a fresh value goes.
//
// An occurrence of a name is hidden when it lies inside the exponent of an exponentiation:
// nothing the adversary does takes an exponent out, and the rewriting of exponentiations and
// products keeps what is inside an exponent inside one. Say every rule keeps hidden what it
// receives hidden: each message or fresh variable of a conclusion occurs in a premise (in every
// variant), one that occurs outside every exponent of a conclusion occurs so in a premise, and no
// rule writes a fresh name as a constant. Take a fresh name n drawn by a node whose conclusions
// hold its fresh variable inside exponents only (or not at all), every other variable of them
// occurring in its other premises. Then no fact but Fr(n) ever holds n outside an exponent: the
// first rule instance to conclude such a fact would need a premise that does (instances are
// normal, so a premise's variable stands for a subterm of it at the same kind of place), and the
// node that consumes Fr(n) concludes none. If its conclusions do not hold the variable at all, no
// fact but Fr(n) holds n anywhere. A KU goal whose term holds the variable in such a place holds n
// there in every solution (a solution's facts are normal instances: a normal term is its own
// normal form there), and the system has none.
//
// Of the values no conclusion holds, only exponentiations are cut: their knowledge goals are the
// ones whose search unfolds without end, one session of a rule that raises what it receives to its
// own exponent after the other.
#include <algorithm>
#include <set>
#include <vector>

#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Simplify/ActionIndex.hpp"
#include "Diduro/Solver/Simplify/Contradictions.hpp"
#include "term/HasFrees.hpp"
#include "term/LTerm.hpp"
#include "term/Rename.hpp"
#include "term/maude/MaudeHandle.hpp"

namespace diduro {

namespace {

using term::LNTerm;
using term::LVar;
using Facts = std::vector<LNFact>;

// A message or fresh variable: the variables a fresh name can stand for.
bool canHoldName(const LVar& v) {
  return v.sort == term::LSortMsg || v.sort == term::LSortFresh;
}

// The variables of the term outside every exponent (`open`) and all of them (`all`).
void placedVars(const LNTerm& t, bool inExp, std::set<LVar>& open, std::set<LVar>& all) {
  if (auto v = term::getVar(t)) {
    all.insert(*v);
    if (!inExp) open.insert(*v);
    return;
  }
  if (!t.isApp()) return;
  const bool exp = term::isAppOf(term::detail::expRec(), t);
  for (std::size_t k = 0; k < t.args().size(); ++k)
    placedVars(t.args()[k], inExp || (exp && k == 1), open, all);
}

struct Placed {
  std::set<LVar> open, all;
};

// Of conclusions, a Fr fact (the fresh rule's) draws its name and holds no other: it is left out.
Placed placed(const Facts& fs, bool concs) {
  Placed p;
  for (const LNFact& f : fs)
    if (!concs || !std::holds_alternative<FreshFact>(f.factTag))
      for (const LNTerm& t : f.factTerms) placedVars(t, false, p.open, p.all);
  return p;
}

bool writesFreshName(const Facts& fs) {
  for (const LNFact& f : fs)
    for (const LNTerm& t : f.factTerms)
      if (term::anySubterm(t, [](const LNTerm& s) {
            const auto c = term::getCon(s);
            return c && c->tag == term::FreshName;
          }))
        return true;
  return false;
}

bool keepsHidden(const Facts& prems, const Facts& concs) {
  const Placed p = placed(prems, false), c = placed(concs, true);
  for (const LVar& v : c.all)
    if (canHoldName(v) && !p.all.contains(v)) return false;
  for (const LVar& v : c.open)
    if (canHoldName(v) && !p.open.contains(v)) return false;
  return true;
}

bool ruleKeepsHidden(const RuleAC& r) {
  if (writesFreshName(r._rPrems) || writesFreshName(r._rConcs)) return false;
  const auto* p = std::get_if<ProtoInfo<ProtoRuleACInfo>>(&r._rInfo);
  if (!p) return keepsHidden(r._rPrems, r._rConcs);
  for (const term::LNSubstVFresh& v : p->info._pracVariants) {
    const term::LNSubst s = term::freshToFreeAvoidingFast(v, r);
    if (!keepsHidden(term::apply<Facts>(s, r._rPrems), term::apply<Facts>(s, r._rConcs)))
      return false;
  }
  return true;
}

// The fresh variables that a protocol node draws and concludes nothing from (`unsent`), and
// those it concludes inside exponents only (`hidden`, a superset).
struct Kept {
  std::set<LVar> unsent, hidden;
};

Kept keptFresh(const System& sys) {
  Kept out;
  for (const auto& [i, r] : sys._sNodes) {
    if (!std::holds_alternative<ProtoInfo<ProtoRuleACInstInfo>>(r._rInfo)) continue;
    if (std::none_of(r._rPrems.begin(), r._rPrems.end(),
                     [](const LNFact& f) { return std::holds_alternative<FreshFact>(f.factTag); }))
      continue;
    const Placed c = placed(r._rConcs, true);
    for (std::size_t k = 0; k < r._rPrems.size(); ++k) {
      const LNFact& f = r._rPrems[k];
      if (!std::holds_alternative<FreshFact>(f.factTag) || f.factTerms.size() != 1) continue;
      const auto x = term::getVar(f.factTerms[0]);
      if (!x || x->sort != term::LSortFresh || c.open.contains(*x)) continue;
      Facts others;
      for (std::size_t m = 0; m < r._rPrems.size(); ++m)
        if (m != k) others.push_back(r._rPrems[m]);
      const std::set<LVar> bound = term::frees(others);
      bool ok = true;
      for (const LVar& v : c.all)
        if (v != *x && canHoldName(v) && !bound.contains(v)) ok = false;
      if (!ok) continue;
      out.hidden.insert(*x);
      if (!c.all.contains(*x)) out.unsent.insert(*x);
    }
  }
  return out;
}

}  // namespace

bool everyRuleKeepsHidden(const ClassifiedRules& rs) {
  for (const auto* list : {&rs._crProtocol, &rs._crDestruct, &rs._crConstruct})
    for (const RuleAC& r : *list)
      if (!ruleKeepsHidden(r)) return false;
  return true;
}

bool hiddenFreshKnown(ContradictionView& v, const ProofContext& pc, const term::MaudeHandle& h) {
  if (v.kuActions().empty()) return false;
  const Kept kept = keptFresh(v.sys());
  if (kept.hidden.empty()) return false;
  for (const auto& [i, f, t] : v.kuActions()) {
    std::set<LVar> open, all;
    placedVars(t, false, open, all);
    bool hit = false;
    for (const LVar& x : open) hit = hit || kept.hidden.contains(x);
    if (term::isAppOf(term::detail::expRec(), t))
      for (const LVar& x : all) hit = hit || kept.unsent.contains(x);
    // A term the lemma wrote in a form that reduces says nothing of the normal form known.
    if (hit && term::nf_(t, h)) return actionIndex(pc)->keepsHidden->get();
  }
  return false;
}

}  // namespace diduro
