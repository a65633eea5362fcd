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
#include "utils/Fatal.hpp"
#include "utils/Show.hpp"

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

// The freeze entries of the unsolved trivial goals; nothing when one fails.
std::optional<std::vector<FreezeEntry>> goalFreezeEntries(const System& sys, const NodeMap& m) {
  std::vector<FreezeEntry> entries;
  const utils::Integer aboveM = avoidNodeMap(m);
  for (const auto& [place, f] : unsolvedTrivialGoals(sys)) {
    std::vector<FreezeEntry> mine;
    if (const auto* p = std::get_if<0>(&place)) {
      auto vars = trivialPremFactVarsMap(m, p->first, p->second);
      if (!vars) return std::nullopt;
      for (const auto& [fp, v] : *vars) mine.push_back({fp, v, v});
    } else {
      const NodeId& i = std::get<1>(place);
      utils::FreshState supply(maxInt(aboveM, avoidEntries(entries)));
      const LNFact copy = term::rename(f, supply);
      const auto copyVars = isTrivialFact(copy);
      std::vector<NodeId> later;
      for (const LessAtom& a : sys._sLessAtoms)
        if (a._laSmaller == i) later.push_back(a._laLarger);
      for (const NodePrem& q : premisesWithFact(sys, f, later)) {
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

std::optional<System> mirrorSystemOf(const term::MaudeHandle& h, const System& sys,
                                     const NodeMap& m) {
  auto frozen = goalFreezeEntries(sys, m);
  if (!frozen) return std::nullopt;
  std::vector<FreezeEntry> entries = std::move(*frozen);
  for (const auto& [k, r] : m)
    for (const auto& t : r._rNewVars)
      if (const auto v = term::getVar(t)) entries.push_back({kuFact(t), *v, *v});

  std::vector<term::Equal<LNFact>> eqs;
  std::map<term::LNTerm, term::LVar> consts;
  for (const auto& e : entries) {
    const term::LNTerm c = varToConstTerm(e.v, e.w);
    term::LNSubst s;
    s.sMap.emplace(e.v, c);
    eqs.push_back({e.fact, term::apply(s, e.fact)});
    consts.insert_or_assign(c, e.v);
  }
  auto edgeEq = [&](const Edge& e) {
    eqs.push_back({nodePremFactMap(m, e.eTgt), nodeConcFactMap(m, e.eSrc)});
  };
  for (const Edge& e : sys._sEdges) edgeEq(e);
  std::vector<std::pair<NodePrem, NodeId>> earlier;
  for (const PremiseSource& src : openPremiseSources(sys)) {
    if (const auto* e = std::get_if<Edge>(&src)) {
      edgeEq(*e);
      continue;
    }
    const auto& [p, j] = std::get<1>(src);
    for (auto it = earlier.rbegin(); it != earlier.rend(); ++it)
      if (it->second == j) eqs.push_back({nodePremFactMap(m, p), nodePremFactMap(m, it->first)});
    earlier.emplace_back(p, j);
  }

  const auto unifiers = unifyLNFactEqs(eqs, &h);
  if (unifiers.empty()) return std::nullopt;
  const utils::FreshState start(maxInt(avoidNodeMap(m), avoidSystem(sys)));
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

}  // namespace

std::vector<System> getMirrorDG(const DiffProofContext& ctx, Side side, const System& sys) {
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
  std::vector<NodeMap> candidates{NodeMap::fromAscendingList(kept)};
  auto visit = [&](const std::vector<std::pair<NodeId, RuleACInst>>& group) {
    for (auto it = group.rbegin(); it != group.rend(); ++it) {
      const auto insts = mirrorInstances(ctx, side, it->second, supply);
      std::vector<NodeMap> next;
      next.reserve(candidates.size() * insts.size());
      for (const NodeMap& c : candidates)
        for (const RuleACInst& x : insts) {
          NodeMap n = c;
          n.insert_or_assign(it->first, x);
          next.push_back(std::move(n));
        }
      candidates = std::move(next);
    }
  };
  visit(proto);
  visit(rest);

  const term::MaudeHandle& h = eitherProofContext(ctx, side)._pcSignature._sigMaudeInfo;
  std::vector<System> mirrors;
  for (const NodeMap& c : candidates)
    if (auto m = mirrorSystemOf(h, sys, c)) mirrors.push_back(std::move(*m));
  std::reverse(mirrors.begin(), mirrors.end());
  for (System& m : mirrors) m = normalizeNodeRules(h, m);
  return mirrors;
}

}  // namespace diduro
