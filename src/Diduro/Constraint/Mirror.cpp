// Mirrors are built candidate map by candidate map: every non-kept node gets each of its
// counterpart instances, and a candidate survives when one unification makes every edge (and
// every possible source of an open premise) connect equal facts while the variables of open
// trivial goals and the nodes' new variables stay frozen.
#include "Diduro/Constraint/Mirror.hpp"

#include <algorithm>
#include <map>
#include <string>

#include "Diduro/Model/FactTerms.hpp"
#include "Diduro/Model/FactView.hpp"
#include "term/Unify.hpp"
#include "utils/DebugChecks.hpp"
#include "utils/Fatal.hpp"
#include "utils/Show.hpp"
#include "utils/Stop.hpp"

namespace diduro {

namespace {

bool premiseIsFed(const System& s, const NodePrem& p) {
  for (const Edge& e : s._sEdges)
    if (e.eTgt == p) return true;
  return false;
}

const std::vector<RuleAC> otherSideRules(const DiffProofContext& ctx, Side side) {
  return joinAllRules(*eitherProofContext(ctx, opposite(side))._pcRules);
}

utils::ByteString bytes(const char* s) {
  return utils::ByteString{std::string(s)};
}

template <class X>
void append(std::vector<X>& out, std::vector<X> xs) {
  out.insert(out.end(), std::make_move_iterator(xs.begin()), std::make_move_iterator(xs.end()));
}

std::vector<RuleAC> intruderCandidates(const IntrRuleACInfo& info, const std::vector<RuleAC>& o) {
  auto rs = intruderRulesWithSameInfo(o, info);
  if (rs.empty())
    utils::fatal("No other rule found for intruder rule " + utils::show(info) + utils::show(o));
  return rs;
}

}  // namespace

// ---- premise queries -----------------------------------------------------------------------

std::vector<NodePrem> premisesWithFact(const System& s, const LNFact& f,
                                       const std::vector<NodeId>& nodes) {
  std::vector<NodePrem> out;
  for (const NodeId& x : nodes) {
    const RuleACInst* r = s._sNodes.lookup(x);
    if (!r) continue;
    for (std::size_t i = 0; i < r->_rPrems.size(); ++i)
      if (r->_rPrems[i] == f) out.emplace_back(x, PremIdx{static_cast<std::int64_t>(i)});
  }
  return out;
}

std::vector<PremiseSource> openPremiseSources(const System& s) {
  std::vector<PremiseSource> out;
  for (const auto& [k, r] : s._sNodes) {
    for (std::size_t i = 0; i < r._rPrems.size(); ++i) {
      const NodePrem p{k, PremIdx{static_cast<std::int64_t>(i)}};
      if (premiseIsFed(s, p)) continue;
      const LNFact& fact = r._rPrems[i];
      for (const LessAtom& a : s._sLessAtoms) {
        if (!(a._laLarger == k)) continue;
        const NodeId& j = a._laSmaller;
        if (const RuleACInst* rj = s._sNodes.lookup(j)) {
          for (std::size_t c = 0; c < rj->_rConcs.size(); ++c)
            if (rj->_rConcs[c] == fact)
              out.emplace_back(Edge{{j, ConcIdx{static_cast<std::int64_t>(c)}}, p});
        } else if (s._sGoals.lookup(Goal(ActionG{j, fact}))) {
          out.emplace_back(std::pair<NodePrem, NodeId>{p, j});
        }
      }
    }
  }
  return out;
}

// ---- counterpart rule instances ------------------------------------------------------------

std::vector<RuleAC> mirrorCandidateRules(const DiffProofContext& ctx, Side side,
                                         const RuleACInst& x) {
  const std::vector<RuleAC> o = otherSideRules(ctx, side);
  const auto n = static_cast<std::int64_t>(x._rPrems.size());
  if (const auto* p = std::get_if<0>(&x._rInfo)) {
    const ProtoRuleName& name = p->info._praciName;
    auto rs = rulesWithSameName(o, name);
    if (rs.empty())
      utils::fatal("No other rule found for protocol rule " + utils::show(name) + utils::show(o));
    return rs;
  }
  const IntrRuleACInfo& info = std::get<1>(x._rInfo).info;
  if (const auto* c = std::get_if<ConstrRule>(&info)) {
    if (c->name == bytes("_mult")) return {multRuleInstance(n)};
    if (c->name == bytes("_union")) return {unionRuleInstance(n)};
    if (c->name == bytes("_xor")) {
      std::vector<RuleAC> out{xorRuleInstance(n)};
      const IntrRuleACInfo xorDestr = DestrRule{bytes("_xor"), 0, false, false};
      for (const RuleAC& d : intruderRulesWithSameInfo(o, xorDestr))
        append(out, destrRuleToConstrRule(term::FunSym(term::AC{term::ACSym::Xor}), n, d));
      return out;
    }
  } else if (const auto* d = std::get_if<DestrRule>(&info)) {
    if (d->name == bytes("_xor")) {
      std::vector<RuleAC> out =
          constrRuleToDestrRule(xorRuleInstance(n), d->remaining, d->subterm, d->constant);
      for (const RuleAC& r : intruderRulesWithSameInfo(o, info))
        append(out, destrRuleToDestrRule(r));
      return out;
    }
  }
  return intruderCandidates(info, o);
}

RuleAC getOriginalRule(const DiffProofContext& ctx, Side side, const RuleACInstInfo& info) {
  const auto* p = std::get_if<0>(&info);
  if (!p) getOriginalRuleIntrError(std::get<1>(info).info);
  const std::vector<RuleAC> own = joinAllRules(*eitherProofContext(ctx, side)._pcRules);
  auto rs = rulesWithSameName(own, p->info._praciName);
  if (rs.size() != 1)
    utils::fatal("getOriginalRule: No or more than one other rule found for protocol rule " +
                 utils::show(p->info._praciName) + utils::show(own));
  return rs.front();
}

// ---- mirror dependency graphs --------------------------------------------------------------

namespace {

// (f, v, w): the equation f = f[v := c(v, w)] and the pair (v, c(v, w)).
struct FreezeEntry {
  LNFact fact;
  term::LVar v;
  term::LVar w;
};

utils::Integer maxInt(const utils::Integer& a, const utils::Integer& b) {
  return a < b ? b : a;
}

utils::Integer avoidNodeMap(const NodeMap& m) {
  utils::Integer a = 0;
  for (const auto& [k, r] : m) a = maxInt(a, maxInt(term::avoid(k), term::avoid(r)));
  return a;
}

utils::Integer avoidEntries(const std::vector<FreezeEntry>& es) {
  utils::Integer a = 0;
  for (const auto& e : es)
    a = maxInt(a, maxInt(term::avoid(e.fact), maxInt(term::avoid(e.v), term::avoid(e.w))));
  return a;
}

// Whether node `k` is in the map: with `partial` the map holds the nodes placed so far, and what
// reads a node not placed yet is left out; without it every node is there.
bool placedIn(const NodeMap& m, bool partial, const NodeId& k) {
  return !partial || m.lookup(k) != nullptr;
}

// What the equations of every candidate map read of the system alone, computed once per mirror
// search: a search tries thousands of prefixes, and each of these walks the whole system.
struct SystemReads {
  // The unsolved trivial goals; for an action goal, the premises of its later nodes holding its
  // fact.
  std::vector<std::pair<std::pair<TrivialGoalPlace, LNFact>, std::vector<NodePrem>>> goals;
  std::vector<PremiseSource> openSources;
};

SystemReads systemReads(const System& sys) {
  SystemReads out;
  for (auto& g : unsolvedTrivialGoals(sys)) {
    std::vector<NodePrem> users;
    if (const auto* i = std::get_if<1>(&g.first)) {
      std::vector<NodeId> later;
      for (const LessAtom& a : sys._sLessAtoms)
        if (a._laSmaller == *i) later.push_back(a._laLarger);
      users = premisesWithFact(sys, g.second, later);
    }
    out.goals.emplace_back(std::move(g), std::move(users));
  }
  out.openSources = openPremiseSources(sys);
  return out;
}

// The freeze entries of the unsolved trivial goals; nothing when one fails.
std::optional<std::vector<FreezeEntry>> goalFreezeEntries(const SystemReads& reads,
                                                          const NodeMap& m,
                                                          const utils::Integer& aboveM,
                                                          bool partial) {
  std::vector<FreezeEntry> entries;
  for (const auto& [goal, users] : reads.goals) {
    const auto& [place, f] = goal;
    std::vector<FreezeEntry> mine;
    if (const auto* p = std::get_if<0>(&place)) {
      if (!placedIn(m, partial, p->first)) continue;
      auto vars = trivialPremFactVarsMap(m, p->first, p->second);
      if (!vars) return std::nullopt;
      for (const auto& [fp, v] : *vars) mine.push_back({fp, v, v});
    } else {
      utils::FreshState supply(maxInt(aboveM, avoidEntries(entries)));
      const LNFact copy = term::rename(f, supply);
      const auto copyVars = isTrivialFact(copy);
      for (const NodePrem& q : users) {
        if (!placedIn(m, partial, q.first)) continue;
        const LNFact& fp = nodePremFactMap(m, q);
        auto pv = isTrivialFact(fp);
        if (!pv) return std::nullopt;
        const std::size_t k = std::min(pv->size(), copyVars ? copyVars->size() : 0);
        for (std::size_t x = 0; x < k; ++x) mine.push_back({fp, (*pv)[x], (*copyVars)[x]});
      }
    }
    mine.insert(mine.end(), entries.begin(), entries.end());
    entries = std::move(mine);
  }
  return entries;
}

// A term with every frozen constant of the map replaced by its variable; AC and C applications
// are rebuilt in normal argument order.
term::LNTerm unfreeze(const std::map<term::LNTerm, term::LVar>& consts, const term::LNTerm& t) {
  using L = term::Lit<term::Name, term::LVar>;
  return term::bindLits<L>(t, [&](const L& l) {
    const term::LNTerm x = term::LNTerm::lit(l);
    if (l.isVar()) return x;
    auto it = consts.find(x);
    return it == consts.end() ? x : term::varTerm(it->second);
  });
}

struct MirrorEquations {
  std::vector<term::Equal<LNFact>> eqs;
  std::map<term::LNTerm, term::LVar> consts;  // each frozen constant's variable
};

// The equations a mirror's node map must satisfy: the frozen variables of the trivial goals and
// of the nodes' new variables, every edge and every possible source of an open premise. With
// `partial`, only those among the nodes placed in `m`: a subset, so that no unifier of them means
// no mirror for any completion of the map. Nothing when a goal's premise is not trivial there.
// `aboveM` is `avoidNodeMap(m)`, which the search keeps node by node.
std::optional<MirrorEquations> mirrorEquations(const System& sys, const SystemReads& reads,
                                               const NodeMap& m, const utils::Integer& aboveM,
                                               bool partial) {
  auto frozen = goalFreezeEntries(reads, m, aboveM, partial);
  if (!frozen) return std::nullopt;
  std::vector<FreezeEntry> entries = std::move(*frozen);
  for (const auto& [k, r] : m)
    for (const auto& t : r._rNewVars)
      if (const auto v = term::getVar(t)) entries.push_back({kuFact(t), *v, *v});

  MirrorEquations out;
  auto& eqs = out.eqs;
  for (const auto& e : entries) {
    const term::LNTerm c = varToConstTerm(e.v, e.w);
    term::LNSubst s;
    s.sMap.emplace(e.v, c);
    eqs.push_back({e.fact, term::apply(s, e.fact)});
    out.consts.insert_or_assign(c, e.v);
  }
  auto edgeEq = [&](const Edge& e) {
    if (!placedIn(m, partial, e.eTgt.first) || !placedIn(m, partial, e.eSrc.first)) return;
    eqs.push_back({nodePremFactMap(m, e.eTgt), nodeConcFactMap(m, e.eSrc)});
  };
  for (const Edge& e : sys._sEdges) edgeEq(e);
  std::vector<std::pair<NodePrem, NodeId>> earlier;
  for (const PremiseSource& src : reads.openSources) {
    if (const auto* e = std::get_if<Edge>(&src)) {
      edgeEq(*e);
      continue;
    }
    const auto& [p, j] = std::get<1>(src);
    for (auto it = earlier.rbegin(); it != earlier.rend(); ++it)
      if (it->second == j && placedIn(m, partial, p.first) && placedIn(m, partial, it->first.first))
        eqs.push_back({nodePremFactMap(m, p), nodePremFactMap(m, it->first)});
    earlier.emplace_back(p, j);
  }
  return out;
}

// The renamed copy of every action goal's fact (its variables, when it is trivial), taken once
// per search from a supply above every node and counterpart instance: every prefix then freezes
// a goal's users to the same constants. Entries of the other goals are left empty.
using GoalCopies = std::vector<std::optional<std::vector<term::LVar>>>;

GoalCopies goalCopies(const SystemReads& reads, utils::FreshState supply) {
  GoalCopies out;
  for (const auto& [goal, users] : reads.goals) {
    if (goal.first.index() == 0) {
      out.emplace_back();
    } else {
      out.push_back(isTrivialFact(term::rename(goal.second, supply)));
    }
  }
  return out;
}

// One equation (or group of freeze equations) of a prefix, read off the map once the last of its
// nodes is placed: a trivial premise goal, an action goal's user (with the goal's index), a
// node's new variables, an edge, or two premises an action goal's time point may both feed.
struct ProtoGoalItem {
  NodeId node;
  PremIdx prem;
};
struct ActionUserItem {
  std::size_t goal;
  NodePrem user;
};
struct NewVarsItem {
  NodeId node;
};
struct PremPairItem {
  NodePrem p, q;
};
using EquationItem = std::variant<ProtoGoalItem, ActionUserItem, NewVarsItem, Edge, PremPairItem>;

// The items of the mirror equations by the step that places their last node: step 0 the kept
// nodes, step d + 1 the node placed at depth d (`rank` gives each node's step; a node without
// one is never placed). Node by node they make up the equations mirrorEquations gives for a
// prefix (the action goals' copies aside, which are fresh either way), so a prefix unifies
// exactly when the items of its last step unify under the unifier of the prefix before it.
std::vector<std::vector<EquationItem>> itemsBySteps(const System& sys, const SystemReads& reads,
                                                    const std::map<NodeId, std::size_t>& rank,
                                                    std::size_t steps) {
  std::vector<std::vector<EquationItem>> out(steps);
  auto stepOf = [&](const NodeId& k) -> std::optional<std::size_t> {
    const auto it = rank.find(k);
    if (it == rank.end()) return std::nullopt;
    return it->second;
  };
  auto add = [&](std::initializer_list<NodeId> nodes, EquationItem item) {
    std::size_t last = 0;
    for (const NodeId& k : nodes) {
      const auto r = stepOf(k);
      if (!r) return;
      last = std::max(last, *r);
    }
    out[last].push_back(std::move(item));
  };
  for (std::size_t g = 0; g < reads.goals.size(); ++g) {
    const auto& [goal, users] = reads.goals[g];
    if (const auto* p = std::get_if<0>(&goal.first)) {
      add({p->first}, ProtoGoalItem{p->first, p->second});
      continue;
    }
    for (const NodePrem& q : users) add({q.first}, ActionUserItem{g, q});
  }
  for (const auto& [k, r] : sys._sNodes) add({k}, NewVarsItem{k});
  for (const Edge& e : sys._sEdges) add({e.eTgt.first, e.eSrc.first}, e);
  std::vector<std::pair<NodePrem, NodeId>> earlier;
  for (const PremiseSource& src : reads.openSources) {
    if (const auto* e = std::get_if<Edge>(&src)) {
      add({e->eTgt.first, e->eSrc.first}, *e);
      continue;
    }
    const auto& [p, j] = std::get<1>(src);
    for (const auto& [q, i] : earlier)
      if (i == j) add({p.first, q.first}, PremPairItem{p, q});
    earlier.emplace_back(p, j);
  }
  return out;
}

// The equations of the items over the map; nothing when a goal's premise is not trivial there.
std::optional<std::vector<term::Equal<LNFact>>> itemEquations(
    const std::vector<EquationItem>& items, const GoalCopies& copies, const NodeMap& m) {
  std::vector<term::Equal<LNFact>> eqs;
  auto freeze = [&](const LNFact& f, const term::LVar& v, const term::LVar& w) {
    term::LNSubst s;
    s.sMap.emplace(v, varToConstTerm(v, w));
    eqs.push_back({f, term::apply(s, f)});
  };
  for (const EquationItem& item : items) {
    if (const auto* g = std::get_if<ProtoGoalItem>(&item)) {
      auto vars = trivialPremFactVarsMap(m, g->node, g->prem);
      if (!vars) return std::nullopt;
      for (const auto& [fp, v] : *vars) freeze(fp, v, v);
    } else if (const auto* u = std::get_if<ActionUserItem>(&item)) {
      const auto& copyVars = copies[u->goal];
      const LNFact& fp = nodePremFactMap(m, u->user);
      auto pv = isTrivialFact(fp);
      if (!pv) return std::nullopt;
      const std::size_t k = std::min(pv->size(), copyVars ? copyVars->size() : 0);
      for (std::size_t x = 0; x < k; ++x) freeze(fp, (*pv)[x], (*copyVars)[x]);
    } else if (const auto* nv = std::get_if<NewVarsItem>(&item)) {
      for (const auto& t : m.at(nv->node)._rNewVars)
        if (const auto v = term::getVar(t)) freeze(kuFact(t), *v, *v);
    } else if (const auto* e = std::get_if<Edge>(&item)) {
      eqs.push_back({nodePremFactMap(m, e->eTgt), nodeConcFactMap(m, e->eSrc)});
    } else {
      const auto& pq = std::get<PremPairItem>(item);
      eqs.push_back({nodePremFactMap(m, pq.p), nodePremFactMap(m, pq.q)});
    }
  }
  return eqs;
}

// The unifier of a prefix's equations after placing a node on a prefix whose equations the free
// part alone solved with `mgu`: the new equations under `mgu`, unified. No unifier is a prefix to
// drop; `NeedsTheory` asks for the whole prefix to be unified.
term::FreeUnification extendUnifier(const term::LNSubst& mgu,
                                    const std::vector<term::Equal<LNFact>>& eqs) {
  std::vector<term::Equal<term::LNTerm>> tes;
  tes.reserve(eqs.size());
  for (const auto& e : eqs) {
    if (e.eqLHS.factTag != e.eqRHS.factTag) return {};
    tes.push_back(
        {factListTerm(term::apply(mgu, e.eqLHS)), factListTerm(term::apply(mgu, e.eqRHS))});
  }
  if (tes.empty()) return {term::FreeOutcome::Solved, mgu};
  term::FreeUnification u = term::unifyLNTermFree(tes);
  if (u.outcome == term::FreeOutcome::Solved) u.mgu = term::compose(u.mgu, mgu);
  return u;
}

std::optional<System> mirrorSystemOf(const term::MaudeHandle& h, const System& sys,
                                     const SystemReads& reads, const NodeMap& m,
                                     const utils::Integer& aboveM) {
  auto equations = mirrorEquations(sys, reads, m, aboveM, false);
  if (!equations) return std::nullopt;
  const auto& [eqs, consts] = *equations;
  const auto unifiers = unifyLNFactEqs(eqs, &h);
  if (unifiers.empty()) return std::nullopt;
  const utils::FreshState start(maxInt(aboveM, avoidSystem(sys)));
  NodeMap nodes = m;
  for (const auto& u : unifiers) {
    utils::FreshState supply = start;
    const term::LNSubst free = term::freshToFree(u, supply);
    term::LNSubst back;
    for (const auto& [v, t] : free.sMap) {
      term::LNTerm b = unfreeze(consts, t);
      if (b == term::varTerm(v)) continue;
      back.sMap.emplace(v, std::move(b));
    }
    nodes = nodes.mapValues([&](const RuleACInst& r) { return applyRuleACInst(back, r); });
  }
  System out = sys;
  out._sNodes = std::move(nodes);
  return out;
}

// Every mirror of `sys`, as getMirrorDG gives them; `pruned` is set when an instance was dropped.
// With `prune`, an instance whose equations with the fixed nodes alone (the kept ones and those
// with a single instance) have no unifier is dropped before the search, and again while a node is
// left with a single instance, which then counts as fixed: the equations of every map holding
// the instance include those, so no mirror is lost, and the order of the rest is the same. A deep
// search otherwise meets such an instance once for every prefix placed before its node.
std::vector<System> mirrorSearch(const DiffProofContext& ctx, Side side, const System& sys,
                                 bool prune, bool& pruned) {
  std::vector<std::pair<NodeId, RuleACInst>> kept, proto, rest;
  for (const auto& [k, r] : sys._sNodes) {
    if (isFreshOrPublicRuleInstance(r)) {
      kept.emplace_back(k, r);
    } else if (isProtoRuleWithoutNewVars(r)) {
      proto.emplace_back(k, r);
    } else {
      rest.emplace_back(k, r);
    }
  }
  // The kept nodes belong to the system, so the system's bound covers them.
  utils::FreshState supply(avoidSystem(sys));
  std::vector<std::pair<NodeId, std::vector<RuleACInst>>> choices;
  auto visit = [&](const std::vector<std::pair<NodeId, RuleACInst>>& group) {
    for (auto it = group.rbegin(); it != group.rend(); ++it)
      choices.emplace_back(it->first, mirrorInstances(ctx, side, it->second, supply));
  };
  visit(proto);
  visit(rest);

  // The candidate node maps are every combination of the nodes' instances; the mirrors come in
  // the reverse order of these combinations, the first node's instance the slowest to change.
  // Their number is the product of the instance counts (millions for a signed Diffie-Hellman run,
  // where an exponentiation has dozens of instances), so a map is built node by node, and a
  // prefix whose equations among its placed nodes have no unifier is dropped with every
  // completion of it (the whole map's equations include them). The nodes of one instance go
  // first, then each time the node with the most edges to the placed ones, so that a branching
  // node meets its neighbours at once; the unifications run only where a node branches. The
  // mirrors found are then put back into the combinations' order.
  for (const auto& c : choices)
    if (c.second.empty()) return {};
  const std::size_t n = choices.size();
  const term::MaudeHandle& h = eitherProofContext(ctx, side)._pcSignature._sigMaudeInfo;
  const SystemReads reads = systemReads(sys);
  const GoalCopies copies = goalCopies(reads, supply);
  auto prefixUnifies = [&](const NodeMap& m, const utils::Integer& aboveM) {
    const auto equations = mirrorEquations(sys, reads, m, aboveM, true);
    return equations && (equations->eqs.empty() || !unifyLNFactEqs(equations->eqs, &h).empty());
  };
  // Whether the map's equations unify, given the items its last node adds to a map whose
  // equations the free part alone solved with `mgu` (none: the theory was needed): the free
  // unification's answer, or nothing when they unify but only the theory could tell.
  auto placeUnifies = [&](const std::optional<term::LNSubst>& mgu,
                          const std::vector<EquationItem>& items, const NodeMap& m,
                          const utils::Integer& aboveM) -> std::optional<term::FreeUnification> {
    if (mgu) {
      const auto eqs = itemEquations(items, copies, m);
      term::FreeUnification u;
      if (eqs) u = extendUnifier(*mgu, *eqs);
      if (u.outcome != term::FreeOutcome::NeedsTheory) {
#ifdef ORVEL_DEBUG_CHECKS
        if (utils::crossChecks() &&
            (u.outcome == term::FreeOutcome::Solved) != prefixUnifies(m, aboveM))
          utils::fatal("getMirrorDG: the kept unifier and the fixed nodes disagree");
#endif
        return u;
      }
    }
    if (prefixUnifies(m, aboveM)) return std::nullopt;
    return term::FreeUnification{};
  };
  while (prune) {
    prune = false;
    NodeMap fixed = NodeMap::fromAscendingList(kept);
    std::map<NodeId, std::size_t> fixedRank;
    for (const auto& [k, r] : kept) fixedRank.emplace(k, 0);
    for (const auto& [k, insts] : choices)
      if (insts.size() == 1) {
        fixed.insert_or_assign(k, insts.front());
        fixedRank.emplace(k, 0);
      }
    const utils::Integer aboveFixed = avoidNodeMap(fixed);
    const auto fixedItems = itemsBySteps(sys, reads, fixedRank, 1).front();
    const auto fixedUnifier = placeUnifies(term::LNSubst{}, fixedItems, fixed, aboveFixed);
    if (fixedUnifier && fixedUnifier->outcome == term::FreeOutcome::NoUnifier) return {};
    std::optional<term::LNSubst> mgu;
    if (fixedUnifier) mgu = fixedUnifier->mgu;
    for (auto& choice : choices) {
      // Named, not a structured binding: the lambda below captures the node (clang 14 refuses
      // to capture a binding).
      const NodeId k = choice.first;
      auto& insts = choice.second;
      if (insts.size() == 1) continue;
      auto rank = fixedRank;
      rank.emplace(k, 1);
      const auto items = itemsBySteps(sys, reads, rank, 2).back();
      if (items.empty()) continue;
      pruned |= std::erase_if(insts, [&](const RuleACInst& r) {
                  NodeMap m = fixed;
                  m.insert_or_assign(k, r);
                  const auto u = placeUnifies(mgu, items, m, maxInt(aboveFixed, term::avoid(r)));
                  return u && u->outcome == term::FreeOutcome::NoUnifier;
                }) > 0;
      if (insts.empty()) return {};
      if (insts.size() == 1) prune = true;
    }
  }
  std::map<NodeId, std::size_t> position;
  for (std::size_t i = 0; i < n; ++i) position.emplace(choices[i].first, i);
  std::vector<bool> placed(n, false);
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < n; ++i)
    if (choices[i].second.size() == 1) {
      order.push_back(i);
      placed[i] = true;
    }
  auto isPlaced = [&](const NodeId& k) {
    const auto it = position.find(k);
    return it == position.end() || placed[it->second];
  };
  while (order.size() < n) {
    std::size_t best = n, bestLinks = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (placed[i]) continue;
      std::size_t links = 0;
      for (const Edge& e : sys._sEdges) {
        if (e.eSrc.first == choices[i].first && isPlaced(e.eTgt.first)) ++links;
        if (e.eTgt.first == choices[i].first && isPlaced(e.eSrc.first)) ++links;
      }
      if (best == n || links > bestLinks) {
        best = i;
        bestLinks = links;
      }
    }
    order.push_back(best);
    placed[best] = true;
  }

  std::map<NodeId, std::size_t> rank;
  for (const auto& [k, r] : kept) rank.emplace(k, 0);
  for (std::size_t d = 0; d < n; ++d) rank.emplace(choices[order[d]].first, d + 1);
  const auto itemsAt = itemsBySteps(sys, reads, rank, n + 1);
  // Each instance's variable bound, taken once: the search asks it at every prefix.
  std::vector<std::vector<utils::Integer>> instAbove(n);
  for (std::size_t i = 0; i < n; ++i)
    for (const RuleACInst& r : choices[i].second)
      instAbove[i].push_back(maxInt(term::avoid(choices[i].first), term::avoid(r)));
  // Each prefix is checked as it is built. While the free part alone solves a prefix's
  // equations, its unifier is kept and the next node's equations are unified under it: rebuilding
  // and unifying the equations of every placed node at each prefix took most of a deep search's
  // time (a check of dozens of Diffie-Hellman nodes over 30 s). Once the solver is needed, each
  // prefix below is unified whole. Nothing means the prefix has no unifier; an empty unifier
  // inside, that the solver was needed.
  using Unifier = std::optional<term::LNSubst>;
  auto place = [&](const Unifier& mgu, const NodeMap& next, std::size_t step,
                   const utils::Integer& aboveNext) -> std::optional<Unifier> {
    std::optional<Unifier> out;
    bool decided = false;
    if (mgu) {
      const auto eqs = itemEquations(itemsAt[step], copies, next);
      term::FreeUnification u;
      if (eqs) u = extendUnifier(*mgu, *eqs);
      if (u.outcome == term::FreeOutcome::Solved) out.emplace(std::move(u.mgu));
      decided = u.outcome != term::FreeOutcome::NeedsTheory;
    }
    if (!decided) {
      if (prefixUnifies(next, aboveNext)) out.emplace();
    }
#ifdef ORVEL_DEBUG_CHECKS
    else if (utils::crossChecks() && out.has_value() != prefixUnifies(next, aboveNext)) {
      utils::fatal("getMirrorDG: the kept unifier and the whole prefix disagree at step " +
                   std::to_string(step));
    }
#endif
    return out;
  };
  std::vector<std::pair<std::vector<std::size_t>, System>> found;
  std::vector<std::size_t> pick(n, 0);
  auto extend = [&](auto& self, std::size_t depth, const NodeMap& prefix,
                    const utils::Integer& aboveM, const Unifier& mgu) -> void {
    utils::stopPoint();
    if (depth == n) {
      if (auto m = mirrorSystemOf(h, sys, reads, prefix, aboveM))
        found.emplace_back(pick, std::move(*m));
      return;
    }
    const std::size_t i = order[depth];
    const auto& insts = choices[i].second;
    for (std::size_t x = 0; x < insts.size(); ++x) {
      NodeMap next = prefix;
      next.insert_or_assign(choices[i].first, insts[x]);
      const utils::Integer aboveNext = maxInt(aboveM, instAbove[i][x]);
      Unifier nextMgu;
      if (depth + 1 < n) {
        // A node with one instance is only checked while the kept unifier makes it cheap.
        if (insts.size() > 1 || mgu) {
          auto u = place(mgu, next, depth + 1, aboveNext);
          if (!u) continue;
          nextMgu = std::move(*u);
        }
      }
      pick[i] = x;
      self(self, depth + 1, next, aboveNext, nextMgu);
    }
  };
  const NodeMap start = NodeMap::fromAscendingList(kept);
  const utils::Integer aboveStart = avoidNodeMap(start);
  Unifier startMgu;
  if (n > 0) {
    // The kept nodes' equations belong to every candidate map: without a unifier, no mirror.
    auto u = place(term::LNSubst{}, start, 0, aboveStart);
    if (!u) return {};
    startMgu = std::move(*u);
  }
  extend(extend, 0, start, aboveStart, startMgu);
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<System> mirrors;
  mirrors.reserve(found.size());
  for (auto& f : found) mirrors.push_back(std::move(f.second));
  for (System& m : mirrors) m = normalizeNodeRules(h, m);
  return mirrors;
}

}  // namespace

std::vector<System> getMirrorDG(const DiffProofContext& ctx, Side side, const System& sys) {
  bool pruned = false;
  std::vector<System> mirrors = mirrorSearch(ctx, side, sys, true, pruned);
#ifdef ORVEL_DEBUG_CHECKS
  bool unused = false;
  if (pruned && utils::crossChecks() && !(mirrors == mirrorSearch(ctx, side, sys, false, unused)))
    utils::fatal("getMirrorDG: pruning the instances against the fixed nodes lost a mirror");
#endif
  return mirrors;
}

}  // namespace diduro
