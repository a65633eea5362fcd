#include "Diduro/Solver/Goals/RankingBuiltin.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Goals/ExecProofMethod.hpp"
#include "Diduro/Tools/EquationStore.hpp"
#include "Diduro/Tools/SubtermStore.hpp"
#include "term/LTerm.hpp"

namespace diduro {

namespace rankbuiltin {
namespace {

using term::LNTerm;

// ---- what one call shares ----------------------------------------------------------------------

// The context and system of one ranking call, and the values its tests share. The one-case
// symbols are found on first use only: most goal lists never reach a test that asks.
class RankEnv {
 public:
  RankEnv(const ProofContext& ctxt, const System& sys) : ctxt_(ctxt), sys_(sys) {}

  const System& sys() const { return sys_; }

  // Whether some chain goal of the system is open.
  bool chainOpen() const {
    if (!chainOpen_) {
      chainOpen_ = false;
      for (const auto& [g, st] : sys_._sGoals)
        if (!st._gsSolved && isChainGoal(g)) chainOpen_ = true;
    }
    return *chainOpen_;
  }

  // Whether solving the knowledge goal `g` of `t` closes the case at once. For a private
  // function's application: solving it and simplifying leaves no case, tried where a chain is
  // open (the goal it would be solved before). For a fresh variable, read off the source: a
  // node of the system takes `t` from a Fr premise, and every case of the source that serves the
  // goal has a node of another rule take the source goal's value (the adversary's own fresh value
  // included), which the case's simplification refutes: one value is taken once, and one node is
  // one rule's instance. A goal that no source serves is solved from the rules, and is left where
  // it was.
  bool closesAtOnce(const Goal& g, const LNTerm& t) const {
    if (term::isPrivateFunction(t)) {
      if (!chainOpen()) return false;
      const auto cases = execProofMethod(ctxt_, SolveGoal{g}, sys_);
      return cases && cases->empty();
    }
    if (!isFreshVariable(t)) return false;
    if (!takers_) takers_ = collectFreshTakers();
    const auto it = takers_->find(t);
    if (it == takers_->end()) return false;
    const Source* src = freshSource();
    if (!src) return false;
    const LNTerm& u = std::get<ActionG>(src->_cdGoal).action.factTerms.front();
    for (const SourceCase& c : src->_cdCases) {
      const term::LNSubst& subst = c.second._sEqStore->_eqsSubst();
      const LNTerm value = term::applyVTerm(subst, u);
      const bool dies =
          std::any_of(c.second._sNodes.begin(), c.second._sNodes.end(), [&](const auto& n) {
            const RuleACInst& r = n.second;
            return !(r._rInfo == *it->second) &&
                   std::any_of(r._rPrems.begin(), r._rPrems.end(), [&](const LNFact& p) {
                     return tagKind(p.factTag) == TagKind::Fresh && !p.factTerms.empty() &&
                            term::applyVTerm(subst, p.factTerms.front()) == value;
                   });
          });
      if (!dies) return false;
    }
    return true;
  }

  // Whether some source of the context solves knowledge of an application of the symbol of `t`
  // in exactly one case.
  bool isOneCaseSymbol(const LNTerm& t) const {
    if (!oneCase_) oneCase_ = collectOneCaseSymbols();
    return std::find(oneCase_->begin(), oneCase_->end(), t.symRec()) != oneCase_->end();
  }

 private:
  // Symbols are interned, so equal symbols share one record and compare by address.
  std::vector<const term::detail::SymRec*> collectOneCaseSymbols() const {
    std::vector<const term::detail::SymRec*> out;
    for (const Source& src : *ctxt_._pcSources) {
      const auto* a = std::get_if<ActionG>(&src._cdGoal);
      if (!a || src._cdCases.size() != 1) continue;
      auto v = kFactView(a->action);
      if (v && v->first == UpK && v->second.isApp()) out.push_back(v->second.symRec());
    }
    return out;
  }

  // Per fresh value a node takes from a Fr premise, that node's rule.
  std::map<LNTerm, const RuleACInstInfo*> collectFreshTakers() const {
    std::map<LNTerm, const RuleACInstInfo*> out;
    for (const auto& [i, r] : sys_._sNodes)
      for (const LNFact& p : r._rPrems)
        if (tagKind(p.factTag) == TagKind::Fresh && !p.factTerms.empty())
          out.emplace(p.factTerms.front(), &r._rInfo);
    return out;
  }

  static bool isFreshVariable(const LNTerm& t) {
    return term::isVarTerm(t) && term::varSortOfLeaf(t) == term::LSortFresh;
  }
  // The term of a source's goal that is knowledge of one term; null for other goals.
  static const LNTerm* knownTerm(const Source& src) {
    const auto* a = std::get_if<ActionG>(&src._cdGoal);
    if (!a || tagKind(a->action.factTag) != TagKind::KU || a->action.factTerms.size() != 1)
      return nullptr;
    return &a->action.factTerms.front();
  }

  // The source that serves knowledge of a fresh variable: sources are tried in order, and the
  // first whose goal is knowledge of a variable that a fresh value instantiates serves it.
  const Source* freshSource() const {
    if (!freshSourceLooked_) {
      freshSourceLooked_ = true;
      for (const Source& src : *ctxt_._pcSources) {
        const LNTerm* k = knownTerm(src);
        if (!k) continue;
        const LNTerm& u = *k;
        if (!term::isVarTerm(u)) continue;
        const auto sort = term::varSortOfLeaf(u);
        if (sort != term::LSortFresh && sort != term::LSortMsg) continue;
        freshSource_ = &src;
        break;
      }
    }
    return freshSource_;
  }

  const ProofContext& ctxt_;
  const System& sys_;
  mutable std::optional<std::vector<const term::detail::SymRec*>> oneCase_;
  mutable std::optional<std::map<LNTerm, const RuleACInstInfo*>> takers_;
  mutable const Source* freshSource_ = nullptr;
  mutable bool freshSourceLooked_ = false;
  mutable std::optional<bool> chainOpen_;
};

// One goal as the tests read it: where its action or premise fact is, found once, and the term
// of a K-up action, looked up on first use (a malformed knowledge fact is fatal only where a test
// asks for its term, as before).
class RankedGoal {
 public:
  explicit RankedGoal(AnnotatedGoal& g) : g_(&g) {
    if (const auto* a = std::get_if<ActionG>(&g.first))
      action_ = &a->action;
    else if (const auto* p = std::get_if<PremiseG>(&g.first))
      premise_ = &p->fact;
  }

  const AnnotatedGoal& annotated() const { return *g_; }
  const Goal& goal() const { return g_->first; }
  Usefulness usefulness() const { return g_->second.second; }
  const LNFact* action() const { return action_; }
  const LNFact* premise() const { return premise_; }
  const LNFact* actionOrPremise() const { return action_ ? action_ : premise_; }
  // The term of an action goal whose fact is a K-up fact; null otherwise.
  const LNTerm* knownUp() const {
    if (!upLooked_) {
      upLooked_ = true;
      if (action_ && tagKind(action_->factTag) == TagKind::KU)
        up_ = &fact_detail::single("kFactView", *action_);
    }
    return up_;
  }

 private:
  AnnotatedGoal* g_;
  const LNFact* action_ = nullptr;
  const LNFact* premise_ = nullptr;
  mutable const LNTerm* up_ = nullptr;
  mutable bool upLooked_ = false;
};

using RankTest = bool (*)(const RankEnv&, const RankedGoal&);

// ---- stable stages -----------------------------------------------------------------------------

// The goals stay where they were given; the stages reorder their positions, and each goal is
// moved once, when the ranking is done.
struct Staged {
  std::vector<AnnotatedGoal> goals;
  std::vector<RankedGoal> views;
  std::vector<std::size_t> order;

  explicit Staged(std::vector<AnnotatedGoal> gs) : goals(std::move(gs)), order(goals.size()) {
    views.reserve(goals.size());
    for (auto& g : goals) views.emplace_back(g);
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  }
  std::vector<AnnotatedGoal> finish() && {
    std::vector<AnnotatedGoal> out;
    out.reserve(order.size());
    for (std::size_t i : order) out.push_back(std::move(goals[i]));
    return out;
  }
};

// Goals with a smaller key first, equal keys in their current order; `key` gives each goal a
// key below `nKeys`. A counting sort: the stages have a handful of keys and never compare goals.
template <class Key>
void stableSortByKey(Staged& s, std::size_t nKeys, Key&& key) {
  std::vector<std::size_t> keys;
  keys.reserve(s.order.size());
  for (std::size_t i : s.order) keys.push_back(key(s.views[i]));
  std::vector<std::size_t> start(nKeys + 1, 0);
  for (std::size_t k : keys) ++start[k + 1];
  for (std::size_t k = 1; k <= nKeys; ++k) start[k] += start[k - 1];
  std::vector<std::size_t> out(s.order.size());
  for (std::size_t j = 0; j < s.order.size(); ++j) out[start[keys[j]]++] = s.order[j];
  s.order = std::move(out);
}

// The position of the first test the goal passes, or the number of tests.
template <class Pass>
std::size_t firstPassing(const RankedGoal& g, std::size_t nTests, Pass&& pass) {
  std::size_t k = 0;
  while (k < nTests && !pass(k, g)) ++k;
  return k;
}

void frontStage(const RankEnv& env, std::span<const RankTest> tests, Staged& s) {
  stableSortByKey(s, tests.size() + 1, [&](const RankedGoal& g) {
    return firstPassing(g, tests.size(),
                        [&](std::size_t k, const RankedGoal& x) { return tests[k](env, x); });
  });
}

// The goals of the first test go to the very end, those of the second just before them, and so
// on; the goals that pass none stay in front.
void backStage(const RankEnv& env, std::span<const RankTest> tests, Staged& s) {
  const std::size_t n = tests.size();
  stableSortByKey(s, n + 1, [&](const RankedGoal& g) {
    const std::size_t k =
        firstPassing(g, n, [&](std::size_t t, const RankedGoal& x) { return tests[t](env, x); });
    return k == n ? 0 : n - k;
  });
}

// Creation numbers nearly always fit 64 bits: then the sort compares plain keys, the position
// breaking ties so that the order is the stable one.
void sortByCreation(Staged& s) {
  std::vector<std::pair<std::int64_t, std::size_t>> keys;
  keys.reserve(s.order.size());
  for (std::size_t i : s.order) {
    const auto k = s.goals[i].second.first.toInt64();
    if (!k) {
      std::stable_sort(s.order.begin(), s.order.end(), [&](std::size_t a, std::size_t b) {
        return s.goals[a].second.first < s.goals[b].second.first;
      });
      return;
    }
    keys.emplace_back(*k, keys.size());
  }
  std::sort(keys.begin(), keys.end());
  std::vector<std::size_t> out;
  out.reserve(keys.size());
  for (const auto& [_, j] : keys) out.push_back(s.order[j]);
  s.order = std::move(out);
}

void premisesUseful(Staged& s) {
  for (auto& g : s.goals)
    if (isPremiseGoal(g.first)) g.second.second = Usefulness::Useful;
}

// Ranks of the usefulness values, in declaration order of `Usefulness`.
using UsefulnessRanks = std::array<std::size_t, 4>;
// Loop breakers wait with the probably constructible goals.
constexpr UsefulnessRanks kSmartRanks{0, 1, 1, 2};
// Loop breakers count as useful.
constexpr UsefulnessRanks kProcessRanks{0, 0, 1, 2};

std::size_t usefulnessRank(const UsefulnessRanks& ranks, const RankedGoal& g) {
  return ranks[static_cast<std::size_t>(g.usefulness())];
}

void sortByUsefulness(const UsefulnessRanks& ranks, Staged& s) {
  stableSortByKey(s, 3, [&](const RankedGoal& g) { return usefulnessRank(ranks, g); });
}

// ---- reading goals -----------------------------------------------------------------------------

const LNFact* actionFact(const Goal& g) {
  const auto* a = std::get_if<ActionG>(&g);
  return a ? &a->action : nullptr;
}

// Whether the fact is a K-up or K-down fact; a malformed one is fatal, as its view is.
bool hasKnowledgeView(const LNFact& f) {
  const TagKind k = tagKind(f.factTag);
  if (k != TagKind::KU && k != TagKind::KD) return false;
  fact_detail::single("kFactView", f);
  return true;
}

const ProtoFact* protoTag(const LNFact& f) {
  return std::get_if<ProtoFact>(&f.factTag);
}
bool isProtoNamed(const LNFact& f, std::string_view name) {
  const auto* p = protoTag(f);
  return p && p->name == name;
}
bool isProtoNamedWithPrefix(const LNFact& f, std::string_view prefix) {
  const auto* p = protoTag(f);
  return p && p->name.starts_with(prefix);
}
bool isKUTag(const LNFact& f) {
  return tagKind(f.factTag) == TagKind::KU;
}

bool isFreshVar(const LNTerm& t) {
  return term::isVarTerm(t) && term::varSortOfLeaf(t) == term::LSortFresh;
}
bool isFreshVarWithPrefix(const LNTerm& t, std::string_view prefix) {
  return isFreshVar(t) && term::leafVar(t).name.starts_with(prefix);
}
bool isPubNameWithPrefix(const LNTerm& t, std::string_view prefix) {
  auto c = term::getCon(t);
  return c && c->tag == term::PubName && c->ident.starts_with(prefix);
}
bool isNoEqAppNamed(const LNTerm& t, std::string_view name) {
  if (!t.isApp()) return false;
  const auto* n = std::get_if<term::NoEq>(&t.sym());
  return n && n->name == name;
}
bool isExpWithProductExponent(const LNTerm& t) {
  if (!t.isApp()) return false;
  auto v = term::viewTerm2(t);
  const auto* e = std::get_if<term::FExp<LNTerm>>(&v);
  return e && term::isProduct(e->exponent);
}

// An "Insert" action whose key (its first argument) is a pair led by a public name with the
// prefix; an "Insert" without arguments has no key.
bool isInsertKeyWithPrefix(const Goal& g, std::string_view prefix) {
  const LNFact* f = actionFact(g);
  if (!f || !isProtoNamed(*f, "Insert") || f->factTerms.empty()) return false;
  const LNTerm& key = f->factTerms.front();
  return term::isPair(key) && isPubNameWithPrefix(key.args()[0], prefix);
}

std::optional<std::size_t> splitSizeOf(const RankEnv& env, const Goal& g) {
  const auto* s = std::get_if<SplitG>(&g);
  if (!s) return std::nullopt;
  return splitSize(*env.sys()._sEqStore, s->split);
}
bool isSmallSplit(const RankEnv& env, const Goal& g) {
  auto n = splitSizeOf(env, g);
  return n && *n <= 3;
}
// A split goal whose size is unknown or above 3.
bool isLargeSplit(const RankEnv& env, const Goal& g) {
  return isSplitGoal(g) && !isSmallSplit(env, g);
}

// "Ex #t. ProgressTo_x(..) @ #t & ..": the translation's formulas that only say how far a
// process got. The body is not looked at.
bool isProgressFormula(const LNGuarded& f) {
  const auto* q = f.ifGGuarded();
  if (!q || q->qua != Quantifier::Ex || q->hints.size() != 1 ||
      q->hints.front().second != term::LSortNode || q->guards.size() != 1)
    return false;
  const auto* act = std::get_if<Action<LNGuarded::TermT>>(&q->guards.front());
  if (!act) return false;
  const auto* p = std::get_if<ProtoFact>(&act->fact.factTag);
  return p && p->multiplicity == Linear && p->arity == 1 && p->name.starts_with("ProgressTo_");
}
const std::vector<LNGuarded>* disjuncts(const Goal& g) {
  const auto* d = std::get_if<DisjG>(&g);
  return d ? &d->disj.getDisj : nullptr;
}

// ---- tests shared by several rankings ----------------------------------------------------------
// Each is one row of a ranking's table; the tables below list them in the ranking's order.

// Knowledge of a key whose solving closes the case at once (`closesAtOnce`): one step ends the
// case, where a chain solved first may walk down an adversary-chosen message one projection at a
// time, every branch ending at this same goal (a tag's answer under its key taken apart, then the
// reader's nonce in it).
bool knowsClosingAtOnce(const RankEnv& env, const RankedGoal& g) {
  auto t = g.knownUp();
  return t && env.closesAtOnce(g.goal(), *t);
}
bool chainGoal(const RankEnv&, const RankedGoal& g) {
  return isChainGoal(g.goal());
}
bool disjGoal(const RankEnv&, const RankedGoal& g) {
  return isDisjGoal(g.goal());
}
bool solveFirstActionOrPremise(const RankEnv&, const RankedGoal& g) {
  const LNFact* f = g.actionOrPremise();
  return f && isSolveFirstFact(*f);
}
bool solveFirstPremise(const RankEnv&, const RankedGoal& g) {
  const LNFact* f = g.premise();
  return f && isSolveFirstFact(*f);
}
bool solveLastPremise(const RankEnv&, const RankedGoal& g) {
  const LNFact* f = g.premise();
  return f && isSolveLastFact(*f);
}
// A useful premise on a protocol-like fact that is no authentic output.
bool usefulPlainPremise(const RankEnv&, const RankedGoal& g) {
  const LNFact* f = g.premise();
  return f && g.usefulness() == Usefulness::Useful && !hasKnowledgeView(*f) &&
         !isProtoNamed(*f, "AuthOut");
}
bool nonKUAction(const RankEnv&, const RankedGoal& g) {
  const LNFact* f = g.action();
  return f && !isKUTag(*f);
}
bool premiseNotAuthOut(const RankEnv&, const RankedGoal& g) {
  const LNFact* f = g.premise();
  return f && !isProtoNamed(*f, "AuthOut");
}
bool knowsPrivateApp(const RankEnv&, const RankedGoal& g) {
  auto t = g.knownUp();
  return t && term::isPrivateFunction(*t);
}
bool knowsFreshVar(const RankEnv&, const RankedGoal& g) {
  auto t = g.knownUp();
  return t && isFreshVar(*t);
}
bool smallSplit(const RankEnv& env, const RankedGoal& g) {
  return isSmallSplit(env, g.goal());
}
bool knowsOneCaseApp(const RankEnv& env, const RankedGoal& g) {
  auto t = g.knownUp();
  return t && t->isApp() && env.isOneCaseSymbol(*t);
}
bool knowsSignApp(const RankEnv&, const RankedGoal& g) {
  auto t = g.knownUp();
  return t && isNoEqAppNamed(*t, "sign");
}
bool knowsExpOfProduct(const RankEnv&, const RankedGoal& g) {
  auto t = g.knownUp();
  return t && isExpWithProductExponent(*t);
}
bool containsMsgVar(const LNTerm& t) {
  if (t.isLit()) return term::isVarTerm(t) && term::varSortOfLeaf(t) == term::LSortMsg;
  const auto args = t.args();
  return std::any_of(args.begin(), args.end(), containsMsgVar);
}
// Knowledge of a hash-like application without message variables, such as h(<~x, ~y>): what can
// give it is settled, and it mostly ends within a few steps. Solving an exponentiation with a
// product exponent first would unfold the exponent destruction's variants beneath it.
bool knowsClosedFreeApp(const RankEnv&, const RankedGoal& g) {
  auto t = g.knownUp();
  return t && t->isApp() && std::holds_alternative<term::NoEq>(t->sym()) && !term::isPair(*t) &&
         !containsMsgVar(*t);
}
bool notLargeSplit(const RankEnv& env, const RankedGoal& g) {
  return !isLargeSplit(env, g.goal());
}
bool unlockAction(const RankEnv&, const RankedGoal& g) {
  const LNFact* f = g.action();
  return f && isProtoNamed(*f, "Unlock");
}
bool eventAction(const RankEnv&, const RankedGoal& g) {
  const LNFact* f = g.action();
  return f && isProtoNamed(*f, "Event");
}
bool statePremise(const RankEnv&, const RankedGoal& g) {
  const LNFact* f = g.premise();
  return f && isProtoNamedWithPrefix(*f, "state_");
}

// ---- smart -------------------------------------------------------------------------------------

constexpr std::array<RankTest, 14> kSmartFront{
    knowsClosingAtOnce, chainGoal,     disjGoal,          solveFirstActionOrPremise,
    usefulPlainPremise, nonKUAction,   premiseNotAuthOut, knowsPrivateApp,
    knowsFreshVar,      smallSplit,    knowsOneCaseApp,   knowsSignApp,
    knowsExpOfProduct,  notLargeSplit,
};

bool solveLastActionOrPremise(const RankEnv&, const RankedGoal& g) {
  const LNFact* f = g.actionOrPremise();
  return f && isSolveLastFact(*f);
}
constexpr std::array<RankTest, 1> kSmartBack{solveLastActionOrPremise};

// `tests` with `extra` just before `before`.
template <std::size_t N>
constexpr std::array<RankTest, N + 1> insertedBefore(const std::array<RankTest, N>& tests,
                                                     RankTest before, RankTest extra) {
  std::array<RankTest, N + 1> out{};
  std::size_t k = 0;
  for (RankTest t : tests) {
    if (t == before) out[k++] = extra;
    out[k++] = t;
  }
  return out;
}
// Where knowledge of an exponentiation with a product exponent is open, closed hash-like
// applications go just before it; other goal lists keep the order above.
constexpr auto kSmartFrontExp = insertedBefore(kSmartFront, knowsExpOfProduct, knowsClosedFreeApp);
static_assert(kSmartFrontExp.back() != nullptr, "knowsExpOfProduct is one of the front tests");
bool anyKnowsExpOfProduct(const RankEnv& env, const Staged& s) {
  return std::any_of(s.views.begin(), s.views.end(),
                     [&](const RankedGoal& g) { return knowsExpOfProduct(env, g); });
}

bool isNatSubtermGoal(const Goal& g) {
  const auto* s = std::get_if<SubtermG>(&g);
  return s && isNatSubterm(s->subterm);
}

// ---- injective ---------------------------------------------------------------------------------

bool injectiveFirst(const RankEnv&, const RankedGoal& g) {
  const LNFact* f = g.actionOrPremise();
  if (f && isProtoNamedWithPrefix(*f, "I_")) return true;
  auto t = g.knownUp();
  return t && isFreshVarWithPrefix(*t, "I_");
}
bool injectiveChainsAndFresh(const RankEnv& env, const RankedGoal& g) {
  return chainGoal(env, g) || solveFirstActionOrPremise(env, g) || knowsFreshVar(env, g);
}
bool injectiveMiddle(const RankEnv& env, const RankedGoal& g) {
  return nonKUAction(env, g) || disjGoal(env, g) || knowsPrivateApp(env, g) || smallSplit(env, g) ||
         knowsOneCaseApp(env, g) || usefulPlainPremise(env, g);
}
bool injectiveLate(const RankEnv& env, const RankedGoal& g) {
  if (knowsExpOfProduct(env, g) || knowsSignApp(env, g)) return true;
  const LNFact* f = g.premise();
  return f && !hasKnowledgeView(*f);
}
constexpr std::array<RankTest, 4> kInjectiveFront{injectiveFirst, injectiveChainsAndFresh,
                                                  injectiveMiddle, injectiveLate};

bool injectiveSolveLast(const RankEnv& env, const RankedGoal& g) {
  if (isLargeSplit(env, g.goal()) || solveLastActionOrPremise(env, g)) return true;
  auto t = g.knownUp();
  return t && isFreshVarWithPrefix(*t, "L_");
}
constexpr std::array<RankTest, 1> kInjectiveBack{injectiveSolveLast};

// ---- processes ---------------------------------------------------------------------------------

bool disjWithOtherThanProgress(const RankEnv&, const RankedGoal& g) {
  const auto* ds = disjuncts(g.goal());
  return ds && !std::all_of(ds->begin(), ds->end(), isProgressFormula);
}
bool disjOfProgressOnly(const RankEnv&, const RankedGoal& g) {
  const auto* ds = disjuncts(g.goal());
  return ds && std::all_of(ds->begin(), ds->end(), isProgressFormula);
}
bool midReceiverPremise(const RankEnv&, const RankedGoal& g) {
  const LNFact* f = g.premise();
  return f && isProtoNamed(*f, "MID_Receiver");
}
bool midSenderPremise(const RankEnv&, const RankedGoal& g) {
  const LNFact* f = g.premise();
  return f && isProtoNamed(*f, "MID_Sender");
}
bool knowsFreshVarF(const RankEnv&, const RankedGoal& g) {
  auto t = g.knownUp();
  return t && isFreshVarWithPrefix(*t, "F_");
}
bool knowsFreshVarL(const RankEnv&, const RankedGoal& g) {
  auto t = g.knownUp();
  return t && isFreshVarWithPrefix(*t, "L_");
}
bool knowsFreshVarH(const RankEnv&, const RankedGoal& g) {
  auto t = g.knownUp();
  return t && isFreshVarWithPrefix(*t, "h");
}
bool insertKeyF(const RankEnv&, const RankedGoal& g) {
  return isInsertKeyWithPrefix(g.goal(), "F_");
}
bool insertKeyL(const RankEnv&, const RankedGoal& g) {
  return isInsertKeyWithPrefix(g.goal(), "L_");
}
bool insertKeyTemplate(const RankEnv&, const RankedGoal& g) {
  return isInsertKeyWithPrefix(g.goal(), "template");
}
bool plainActionNotInsertReceive(const RankEnv&, const RankedGoal& g) {
  const LNFact* f = g.action();
  return f && !isKUTag(*f) && !isProtoNamed(*f, "Insert") && !isProtoNamed(*f, "Receive");
}
bool plainActionNotInsertEvent(const RankEnv&, const RankedGoal& g) {
  const LNFact* f = g.action();
  return f && !isKUTag(*f) && !isProtoNamed(*f, "Insert") && !isProtoNamed(*f, "Event");
}

constexpr std::array<RankTest, 18> kProcessFront{
    chainGoal,
    disjWithOtherThanProgress,
    solveFirstPremise,
    midReceiverPremise,
    midSenderPremise,
    statePremise,
    unlockAction,
    knowsFreshVarF,
    insertKeyF,
    usefulPlainPremise,
    plainActionNotInsertReceive,
    disjOfProgressOnly,
    premiseNotAuthOut,
    knowsPrivateApp,
    smallSplit,
    knowsOneCaseApp,
    knowsExpOfProduct,
    notLargeSplit,
};
constexpr std::array<RankTest, 4> kProcessBack{insertKeyL, solveLastPremise, knowsFreshVarL,
                                               eventAction};

constexpr std::array<RankTest, 14> kPkcs11Front{
    chainGoal,         disjGoal,          solveFirstPremise,  statePremise,
    unlockAction,      insertKeyTemplate, usefulPlainPremise, plainActionNotInsertEvent,
    premiseNotAuthOut, knowsPrivateApp,   smallSplit,         knowsOneCaseApp,
    knowsExpOfProduct, notLargeSplit,
};
constexpr std::array<RankTest, 3> kPkcs11Back{knowsFreshVarH, solveLastPremise, eventAction};

std::vector<AnnotatedGoal> smartOrder(const RankEnv& env, bool allowLoopBreakers,
                                      std::vector<AnnotatedGoal> goals) {
  Staged s(std::move(goals));
  sortByCreation(s);
  if (anyKnowsExpOfProduct(env, s))
    frontStage(env, kSmartFrontExp, s);
  else
    frontStage(env, kSmartFront, s);
  backStage(env, kSmartBack, s);
  if (allowLoopBreakers) premisesUseful(s);
  // The usefulness sort, then natural-number subterm goals after all others: one key, the
  // subterm flag first.
  stableSortByKey(s, 6, [](const RankedGoal& g) {
    return (isNatSubtermGoal(g.goal()) ? 3 : 0) + usefulnessRank(kSmartRanks, g);
  });
  return std::move(s).finish();
}

// Split goals first, then the protocol's actions and state premises, then the others, then
// knowledge of pairwise distinct message variables. An action goal of a diff system comes from a
// formula, a restriction or a reused lemma, and names a step of the protocol; a state premise
// names the step before. Solved first, they fix terms that the chains would otherwise take apart
// case by case: a rule that signs a message it received, or a state variable not yet bound, makes
// the chain from the rule's output unblind or split that message without end. The blind-signature
// vote model (tests/fixtures/diff/blind_vote.lorx) stayed at depth 16 for two minutes with its
// chains first; with these goals first its attacks are found and its sound variant verified in
// a few seconds. Loop breakers and solve-last goals keep their place.
std::vector<AnnotatedGoal> splitsFirstTrivialLast(std::vector<AnnotatedGoal> goals) {
  Staged s(std::move(goals));
  stableSortByKey(s, 4, [](const RankedGoal& g) -> std::size_t {
    const LNFact* f = g.action();
    if (f && isKUTag(*f) && isTrivialFact(*f).has_value()) return 3;
    if (f && !isKUTag(*f) && !isSolveLastFact(*f)) return 1;
    const LNFact* p = g.premise();
    if (p && g.usefulness() == Usefulness::Useful && !hasKnowledgeView(*p) && !isSolveLastFact(*p))
      return 1;
    return isSplitGoal(g.goal()) ? 0 : 2;
  });
  return std::move(s).finish();
}

std::vector<AnnotatedGoal> injectiveOrder(const RankEnv& env, bool allowLoopBreakers,
                                          std::vector<AnnotatedGoal> goals) {
  Staged s(std::move(goals));
  sortByCreation(s);
  frontStage(env, kInjectiveFront, s);
  backStage(env, kInjectiveBack, s);
  if (allowLoopBreakers) premisesUseful(s);
  sortByUsefulness(kSmartRanks, s);
  return std::move(s).finish();
}

std::vector<AnnotatedGoal> processOrder(const RankEnv& env, std::span<const RankTest> front,
                                        std::span<const RankTest> back,
                                        std::vector<AnnotatedGoal> goals) {
  Staged s(std::move(goals));
  sortByCreation(s);
  frontStage(env, front, s);
  backStage(env, back, s);
  premisesUseful(s);
  sortByUsefulness(kProcessRanks, s);
  return std::move(s).finish();
}

std::vector<AnnotatedGoal> byTests(std::span<const AnnotatedGoalTest> tests,
                                   std::vector<AnnotatedGoal> goals) {
  Staged s(std::move(goals));
  stableSortByKey(s, tests.size() + 1, [&](const RankedGoal& g) {
    return firstPassing(g, tests.size(), [&](std::size_t k, const RankedGoal& x) {
      return tests[k](x.annotated());
    });
  });
  return std::move(s).finish();
}

}  // namespace
}  // namespace rankbuiltin

std::vector<AnnotatedGoal> orderByTests(std::span<const AnnotatedGoalTest> tests,
                                        std::vector<AnnotatedGoal> goals) {
  return rankbuiltin::byTests(tests, std::move(goals));
}

std::vector<AnnotatedGoal> rankGoalsSmart(const ProofContext& ctxt, bool allowLoopBreakers,
                                          const System& sys, std::vector<AnnotatedGoal> goals) {
  return rankbuiltin::smartOrder({ctxt, sys}, allowLoopBreakers, std::move(goals));
}

std::vector<AnnotatedGoal> rankGoalsSmartDiff(const ProofContext& ctxt, const System& sys,
                                              std::vector<AnnotatedGoal> goals) {
  return rankbuiltin::splitsFirstTrivialLast(
      rankbuiltin::smartOrder({ctxt, sys}, false, std::move(goals)));
}

std::vector<AnnotatedGoal> rankGoalsInjective(const ProofContext& ctxt, bool allowLoopBreakers,
                                              const System& sys, std::vector<AnnotatedGoal> goals) {
  return rankbuiltin::injectiveOrder({ctxt, sys}, allowLoopBreakers, std::move(goals));
}

std::vector<AnnotatedGoal> rankGoalsForProcesses(const ProofContext& ctxt, const System& sys,
                                                 std::vector<AnnotatedGoal> goals) {
  return rankbuiltin::processOrder({ctxt, sys}, rankbuiltin::kProcessFront,
                                   rankbuiltin::kProcessBack, std::move(goals));
}

std::vector<AnnotatedGoal> rankGoalsForPkcs11Processes(const ProofContext& ctxt, const System& sys,
                                                       std::vector<AnnotatedGoal> goals) {
  return rankbuiltin::processOrder({ctxt, sys}, rankbuiltin::kPkcs11Front, rankbuiltin::kPkcs11Back,
                                   std::move(goals));
}

}  // namespace diduro
