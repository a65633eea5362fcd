// The search keeps the system as it is: its actions are looked at through pointers, grouped once
// per call by fact tag and arity so that a guard only tries the actions it could match, and frozen
// into skolem constants only when a guard first tries them.
#include "Diduro/Constraint/ImpliedFormulas.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "Diduro/Constraint/CheckHelpers.hpp"
#include "Diduro/Constraint/System/GuardedSkolem.hpp"
#include "term/Subst.hpp"
#include "utils/Fresh.hpp"

namespace diduro {

namespace {

using SkPlainAtom = PlainAtomOf<SkConst>;
using SkGAtom = GAtom<SkTerm>;

// The system's actions with one fact tag and arity, in `allActions` order.
struct Bucket {
  const FactTag* tag;
  std::size_t arity;
  std::vector<std::pair<const NodeId*, const LNFact*>> actions;
  std::vector<std::optional<SkAction>> frozen;

  const SkAction& at(std::size_t k) {
    auto& f = frozen[k];
    if (!f)
      f = SkAction{skolemizeTerm(term::varTerm(*actions[k].first)),
                   skolemizeFact(*actions[k].second)};
    return *f;
  }
};

class Search {
 public:
  Search(const term::EqTheorySolver* solver, const System& s, std::vector<SkGAtom> guards)
      : solver_(solver), guards_(std::move(guards)), bucketOf_(guards_.size(), 0) {
    for (std::size_t i = 0; i < guards_.size(); ++i)
      if (const auto* a = std::get_if<GAction<SkTerm>>(&guards_[i]))
        bucketOf_[i] = bucketFor(a->fact.factTag, a->fact.factTerms.size());
    if (buckets_.empty()) return;
    // `allActions` order: the unsolved action goals, then every node's actions.
    for (const auto& [g, st] : s._sGoals)
      if (const auto* a = std::get_if<ActionG>(&g); a && !st._gsSolved) add(a->node, a->action);
    for (const auto& [i, ru] : s._sNodes)
      for (const auto& a : ru._rActs) add(i, a);
    for (auto& b : buckets_) b.frozen.resize(b.actions.size());
  }

  // Every complete matcher, depth first.
  std::vector<SkMatcher> run() {
    go(0, SkMatcher{});
    return std::move(out_);
  }

 private:
  std::size_t bucketFor(const FactTag& tag, std::size_t arity) {
    for (std::size_t b = 0; b < buckets_.size(); ++b)
      if (buckets_[b].arity == arity && *buckets_[b].tag == tag) return b;
    buckets_.push_back(Bucket{&tag, arity, {}, {}});
    return buckets_.size() - 1;
  }

  void add(const NodeId& i, const LNFact& f) {
    const std::size_t n = f.factTerms.size();
    for (auto& b : buckets_)
      if (b.arity == n && *b.tag == f.factTag) {
        b.actions.emplace_back(&i, &f);
        return;
      }
  }

  void each(const std::vector<SkMatcher>& ms, std::size_t next, const SkMatcher& sigma) {
    for (const auto& m : ms) go(next, term::compose(m, sigma));
  }

  void go(std::size_t i, const SkMatcher& sigma) {
    if (i == guards_.size()) {
      out_.push_back(sigma);
      return;
    }
    if (const auto* a = std::get_if<GAction<SkTerm>>(&guards_[i])) {
      const SkAction pattern = applySkAction(sigma, SkAction{a->time, a->fact});
      Bucket& b = buckets_[bucketOf_[i]];
      for (std::size_t k = 0; k < b.actions.size(); ++k)
        each(matchAction(b.at(k), pattern)(solver_), i + 1, sigma);
      return;
    }
    const auto& e = std::get<GEqE<SkTerm>>(guards_[i]);
    const SkTerm l = applySkTerm(sigma, e.left), r = applySkTerm(sigma, e.right);
    if (!l.hasVars()) {
      each(matchTerm(l, r)(solver_), i + 1, sigma);
    } else if (!r.hasVars()) {
      each(matchTerm(r, l)(solver_), i + 1, sigma);
    } else {
      impliedFormulasError();
    }
  }

  const term::EqTheorySolver* solver_;
  std::vector<SkGAtom> guards_;
  std::vector<std::size_t> bucketOf_;
  std::vector<Bucket> buckets_;
  std::vector<SkMatcher> out_;
};

}  // namespace

std::vector<LNGuarded> impliedFormulasWith(const term::EqTheorySolver* solver, const System& s,
                                           const LNGuarded& f) {
  if (!isAllGuarded(f)) return {};
  // Frozen free variables and names cannot be bound by the matching below.
  const SkGuarded sk = skolemizeGuarded(f);
  utils::FreshState supply(term::avoid(sk));
  auto opened = openGuarded<SkConst>(supply, sk);
  std::vector<SkGAtom> guards;
  std::vector<SkGuarded::Atom> side;
  for (const SkPlainAtom& a : opened->guards) {
    if (const auto* act = std::get_if<Action<SkTerm>>(&a)) {
      guards.emplace_back(GAction<SkTerm>{act->time, act->fact});
    } else if (const auto* eq = std::get_if<EqE<SkTerm>>(&a)) {
      guards.emplace_back(GEqE<SkTerm>{eq->left, eq->right});
    } else {
      side.push_back(mapAtomTerms<BTermOf<SkConst>>(
          [](const SkTerm& t) { return lTermToBTerm<SkConst>(t); }, a));
    }
  }
  guards = sortGAtoms(std::move(guards));
  SkGuarded conclusion = opened->body;
  if (!side.empty() && !opened->body.isTrue())
    conclusion = SkGuarded::gGuarded(Quantifier::All, {}, std::move(side), opened->body);

  const std::vector<SkMatcher> matchers = Search(solver, s, std::move(guards)).run();
  std::vector<LNGuarded> out;
  out.reserve(matchers.size());
  for (const auto& m : matchers) out.push_back(unskolemizeLNGuarded(applySkGuarded(m, conclusion)));
  return out;
}

std::vector<LNGuarded> impliedFormulas(const term::MaudeHandle& h, const System& s,
                                       const LNGuarded& f) {
  return impliedFormulasWith(&h, s, f);
}

}  // namespace diduro
