#include "Diduro/Tools/InjectiveFacts.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <variant>

#include "term/LVar.hpp"
#include "term/Lit.hpp"
#include "utils/Fatal.hpp"

namespace diduro {

using term::LNTerm;
using MB = MonotonicBehaviour;

std::vector<LNTerm> pairComponents(const LNTerm& t) {
  std::vector<LNTerm> out;
  const LNTerm* cur = &t;
  while (term::isPair(*cur)) {
    out.push_back(cur->args()[0]);
    cur = &cur->args()[1];
  }
  out.push_back(*cur);
  return out;
}

std::vector<LNTerm> shapeTerm(const LNTerm& t, std::int64_t n) {
  if (n < 1) utils::fatal("shapeTerm: cannot take an integer with size less than 1");
  std::vector<LNTerm> out;
  out.reserve(static_cast<std::size_t>(n));
  const LNTerm* cur = &t;
  for (; n > 1; --n) {
    if (!term::isPair(*cur)) utils::fatal("shapeTerm: the term does not have enough pairs");
    out.push_back(cur->args()[0]);
    cur = &cur->args()[1];
  }
  out.push_back(*cur);
  return out;
}

Behaviours unspecifiedShape(const std::vector<LNTerm>& terms) {
  if (terms.empty()) utils::fatal("a fact without terms cannot be injective");
  Behaviours out;
  out.reserve(terms.size() - 1);
  for (std::size_t i = 1; i < terms.size(); ++i)
    out.emplace_back(pairComponents(terms[i]).size(), MB::Unspecified);
  return out;
}

MonotonicBehaviour joinBehaviour(MB a, MB b) {
  if (a == b) return a;
  if (a == MB::Unstable || b == MB::Unstable) return MB::Unstable;
  if (a == MB::Unspecified) return b;
  if (b == MB::Unspecified) return a;
  // Two different values among the five ordered ones: their bound is `Increasing` when neither
  // decreases, `Decreasing` when neither increases, and nothing short of `Unstable` otherwise.
  auto increasing = [](MB x) {
    return x == MB::Constant || x == MB::Increasing || x == MB::StrictlyIncreasing;
  };
  auto decreasing = [](MB x) {
    return x == MB::Constant || x == MB::Decreasing || x == MB::StrictlyDecreasing;
  };
  if (increasing(a) && increasing(b)) return MB::Increasing;
  if (decreasing(a) && decreasing(b)) return MB::Decreasing;
  return MB::Unstable;
}

namespace {

// Outer and inner lists as long as the shorter operand, elements combined by `f`.
template <class F>
Behaviours zipShapes(const Behaviours& a, const Behaviours& b, F f) {
  Behaviours out(std::min(a.size(), b.size()));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t n = std::min(a[i].size(), b[i].size());
    out[i].reserve(n);
    for (std::size_t j = 0; j < n; ++j) out[i].push_back(f(a[i][j], b[i][j]));
  }
  return out;
}

Behaviours cutShape(const Behaviours& a, const Behaviours& b) {
  return zipShapes(a, b, [](MB x, MB) { return x; });
}

// A restriction term as a plain term: free variables become the variables themselves, AC and C
// applications are normalised again in the plain term order.
LNTerm plainTerm(const term::BLTerm& t) {
  using PL = term::Lit<term::Name, term::LVar>;
  return term::bindLits<PL>(t, [](const term::Lit<term::Name, term::BVar<term::LVar>>& l) {
    if (const auto* c = l.conIf()) return LNTerm::lit(PL::con(*c));
    const auto& bv = l.getVar();
    if (const auto* f = std::get_if<term::Free<term::LVar>>(&bv))
      return LNTerm::lit(PL::var(f->var));
    utils::fatal("implementation error: bounded variable in top-level atom");
  });
}

}  // namespace

Behaviours joinBehaviours(const Behaviours& a, const Behaviours& b) {
  return zipShapes(a, b, joinBehaviour);
}

SubtermPairs restrictionSubtermPairs(const ProtoRuleEInfo& info) {
  SubtermPairs out;
  for (const auto& f : info._preRestriction) {
    const auto* atom = f.ifAto();
    if (!atom) continue;
    const auto* sub = std::get_if<Subterm<term::BLTerm>>(atom);
    if (!sub) continue;
    // Separate statements: the small side's error comes first.
    LNTerm s = plainTerm(sub->small);
    LNTerm t = plainTerm(sub->big);
    out.emplace_back(std::move(s), std::move(t));
  }
  return out;
}

LazySubtermPairs lazySubtermPairs(const ProtoRuleEInfo& info) {
  return LazySubtermPairs([info] { return restrictionSubtermPairs(info); });
}

MonotonicBehaviour instanceBehaviour(const LazySubtermPairs& pairs, const term::FunSig& reducible,
                                     const LNTerm& old, const LNTerm& now) {
  if (old == now) return MB::Constant;
  if (term::elemNotBelowReducible(reducible, old, now)) return MB::StrictlyIncreasing;
  if (term::elemNotBelowReducible(reducible, now, old)) return MB::StrictlyDecreasing;
  const SubtermPairs& ps = pairs.get();
  if (std::find(ps.begin(), ps.end(), std::pair(old, now)) != ps.end())
    return MB::StrictlyIncreasing;
  if (std::find(ps.begin(), ps.end(), std::pair(now, old)) != ps.end())
    return MB::StrictlyDecreasing;
  return MB::Unstable;
}

Behaviours copyBehaviours(const LazySubtermPairs& pairs, const term::FunSig& reducible,
                          const LNFact& p, const LNFact& c, const Behaviours& shape) {
  if (p.factTerms.empty()) utils::fatal("a fact with no terms cannot be injective");
  const std::size_t positions =
      std::min({p.factTerms.size() - 1, shape.size(),
                c.factTerms.empty() ? std::size_t{0} : c.factTerms.size() - 1});
  Behaviours out;
  out.reserve(positions);
  for (std::size_t i = 0; i < positions; ++i) {
    const auto n = static_cast<std::int64_t>(shape[i].size());
    const auto olds = shapeTerm(p.factTerms[i + 1], n);
    const auto nows = shapeTerm(c.factTerms[i + 1], n);
    std::vector<MB> bs;
    bs.reserve(olds.size());
    for (std::size_t j = 0; j < olds.size(); ++j)
      bs.push_back(instanceBehaviour(pairs, reducible, olds[j], nows[j]));
    out.push_back(std::move(bs));
  }
  return out;
}

std::map<FactTag, Behaviours> candidateShapes(const std::vector<ProtoRuleE>& rules) {
  std::map<FactTag, Behaviours> shapes;
  auto cutInto = [&](const FactTag& k, Behaviours s) {
    auto [it, fresh] = shapes.try_emplace(k, s);
    if (!fresh) it->second = cutShape(it->second, s);
  };
  for (const auto& r : rules)
    for (const auto& c : r._rConcs) {
      if (factTagMultiplicity(c.factTag) != Linear) continue;
      for (const auto& p : r._rPrems) {
        if (p.factTag != c.factTag || c.factTerms.empty()) continue;
        const Behaviours sc = unspecifiedShape(c.factTerms);
        // A conclusion with only its identifier has no position to measure the premise at.
        cutInto(c.factTag, sc.empty() ? sc : cutShape(sc, unspecifiedShape(p.factTerms)));
      }
    }
  // The solver cuts every premise of an injective tag into the candidate's components, also in
  // rules that only consume the fact; no premise may have fewer. Substitution only adds pairs,
  // so the premises as written bound every instance.
  for (auto& [k, shape] : shapes)
    for (const auto& r : rules)
      for (const auto& p : r._rPrems)
        if (p.factTag == k && !p.factTerms.empty())
          shape = cutShape(shape, unspecifiedShape(p.factTerms));
  return shapes;
}

namespace {

// The behaviours of one rule for candidate k, or nothing when the rule breaks injectivity. The
// structure is checked for every rule before any behaviour is computed (`measure` false), so
// that the components of a tag that is not injective are never cut.
std::optional<Behaviours> ruleValue(const term::FunSig& reducible, const ProtoRuleE& r,
                                    const FactTag& k, const Behaviours& shape, bool measure) {
  std::vector<const LNFact*> produced;
  for (const auto& c : r._rConcs)
    if (c.factTag == k) produced.push_back(&c);
  if (produced.empty()) return shape;

  std::map<LNTerm, int> firstTerms;
  for (const LNFact* c : produced)
    if (!c->factTerms.empty()) ++firstTerms[c->factTerms.front()];

  const LazySubtermPairs pairs = lazySubtermPairs(r._rInfo);
  std::optional<Behaviours> joined;
  for (const LNFact* c : produced) {
    if (c->factTerms.empty()) return std::nullopt;
    const LNTerm& id = c->factTerms.front();
    if (firstTerms[id] > 1) return std::nullopt;
    Behaviours value;
    if (std::find(r._rPrems.begin(), r._rPrems.end(), freshFact(id)) != r._rPrems.end()) {
      value = shape;
    } else {
      const LNFact* copy = nullptr;
      int copies = 0;
      for (const auto& p : r._rPrems)
        if (p.factTag == k && !p.factTerms.empty() && p.factTerms.front() == id) {
          copy = &p;
          ++copies;
        }
      if (copies != 1) return std::nullopt;
      if (measure) value = copyBehaviours(pairs, reducible, *copy, *c, shape);
    }
    if (measure) joined = joined ? joinBehaviours(*joined, value) : value;
  }
  return measure ? *joined : shape;
}

}  // namespace

InjectiveFactInstances simpleInjectiveFactInstances(const term::FunSig& reducible,
                                                    const std::vector<ProtoRuleE>& rules) {
  InjectiveFactInstances out;
  for (const auto& [k, shape] : candidateShapes(rules)) {
    bool injective = true;
    for (const auto& r : rules)
      if (!ruleValue(reducible, r, k, shape, false)) {
        injective = false;
        break;
      }
    if (!injective) continue;
    std::optional<Behaviours> all;
    for (const auto& r : rules) {
      Behaviours v = *ruleValue(reducible, r, k, shape, true);
      all = all ? joinBehaviours(*all, v) : std::move(v);
    }
    out.emplace(k, all ? std::move(*all) : shape);
  }
  return out;
}

}  // namespace diduro
