// Macros in restrictions and the translation of restrictions embedded in rules.
#include "Diduro/Model/Restriction.hpp"

#include <algorithm>
#include <map>

#include "term/Rename.hpp"
#include "utils/Fresh.hpp"

namespace diduro {

using term::BLTerm;
using term::LVar;
using BLit = LNFormula::Lit;
using BV = LNFormula::BV;

const LVar& varNow() {
  static const LVar now("NOW", term::LSortNode, 0);
  return now;
}

Restriction applyMacroInRestriction(const std::vector<term::LNMacro>& macros, const Restriction& r) {
  Restriction out = r;
  out._rstrFormula = applyMacroInFormula(macros, r._rstrFormula);
  if (!out._rstrOriginalFormula) out._rstrOriginalFormula = r._rstrFormula;
  return out;
}

namespace {

bool isNow(const BLit& l) {
  const auto* v = l.varIf();
  if (!v) return false;
  const auto* f = std::get_if<term::Free<LVar>>(v);
  return f && f->var == varNow();
}

// Whether the term holds a free variable other than NOW; whether it holds a bound index or NOW.
struct LeafKinds {
  bool ruleVar = false;
  bool boundOrNow = false;
};
LeafKinds leafKinds(const BLTerm& t) {
  LeafKinds k;
  if (!t.hasVars()) return k;
  term::foldLits(t, [&](const BLit& l) {
    const auto* v = l.varIf();
    if (!v) return;
    if (std::holds_alternative<term::Bound>(*v) || isNow(l)) {
      k.boundOrNow = true;
    } else {
      k.ruleVar = true;
    }
  });
  return k;
}

term::LNTerm withoutFreeMarkers(const BLTerm& t) {
  using NL = term::Lit<term::Name, LVar>;
  return term::mapLits<NL>(t, [](const BLit& l) -> NL {
    if (l.isCon()) return NL::con(l.getCon());
    const auto* f = std::get_if<term::Free<LVar>>(&l.getVar());
    if (!f) utils::unreachable("fromRuleRestriction: bound index in an abstracted term");
    return NL::var(f->var);
  });
}

BLTerm freeTermOf(const LVar& v) { return BLTerm::lit(BLit::var(BV(term::Free<LVar>{v}))); }

// The abstraction of rule terms, threading the counter and the map through the walk in order.
struct Abstraction {
  utils::FreshState counter;
  std::map<LVar, term::LNTerm> bindings;

  BLTerm abstract(const BLTerm& t) {
    LVar v = term::freshLVar(counter, "x", term::LSortMsg);
    bindings.insert_or_assign(v, withoutFreeMarkers(t));
    return freeTermOf(v);
  }

  BLTerm step(const BLTerm& t) {
    if (t.isLit()) {
      const BLit& l = t.getLit();
      if (!l.isVar() || isNow(l) || std::holds_alternative<term::Bound>(l.getVar())) return t;
      return abstract(t);
    }
    const LeafKinds k = leafKinds(t);
    if (!k.ruleVar) return t;
    if (!k.boundOrNow) return abstract(t);
    std::vector<BLTerm> args;
    args.reserve(t.arity());
    for (const auto& a : t.args()) {
      BLTerm s = step(a);
      args.push_back(std::move(s));
    }
    return BLTerm::fAppRec(t.symRec(), std::move(args));
  }
};

// ∀ over the variables qs (ascending, distinct), the smallest outermost: what binding them one
// after the other from the largest gives, in one walk over f instead of one walk per variable.
// Under d binders of f, the k-th of n variables becomes the index d + n - 1 - k.
LNFormula closeUniversally(const std::vector<LVar>& qs, const LNFormula& f) {
  if (qs.empty()) return f;
  const auto n = static_cast<std::int64_t>(qs.size());
  auto leaf = [&](const utils::Integer& depth, const BLit& l) -> BLit {
    if (const auto* v = l.varIf())
      if (const auto* fr = std::get_if<term::Free<LVar>>(v)) {
        const auto it = std::lower_bound(qs.begin(), qs.end(), fr->var);
        if (it == qs.end() || *it != fr->var) return l;
        return BLit::var(BV(term::Bound{depth + utils::Integer(n - 1 - (it - qs.begin()))}));
      }
    return l;
  };
  LNFormula closed = mapAtoms(
      [&](const utils::Integer& depth, const LNAtom& a) {
        return mapAtomTermsSame(
            [&](const BLTerm& t) {
              if (!t.hasVars()) return t;
              return term::mapLits<BLit>(t, [&](const BLit& l) { return leaf(depth, l); });
            },
            a);
      },
      f);
  for (auto it = qs.rbegin(); it != qs.rend(); ++it)
    closed = LNFormula::qua(Quantifier::All, hint(*it), std::move(closed));
  return closed;
}

}  // namespace

std::pair<Restriction, LNFact> fromRuleRestriction(const std::string& name, const LNFormula& f) {
  const std::string n = "Restr_" + name;
  Abstraction abs;
  auto abstracted = traverseFormulaAtom<LNFormula>(
      [&](const LNAtom& a) -> std::optional<LNFormula> {
        return LNFormula::ato(mapAtomTermsSame([&](const BLTerm& t) { return abs.step(t); }, a));
      },
      f);
  const LNFormula body = std::move(*abstracted);

  // The arguments: the fresh variables in the order they occur, NOW left out wherever it occurs
  // (the rule's fact must not carry a node variable the rule does not have).
  std::vector<LVar> vs;
  for (const LVar& v : toList(body))
    if (v != varNow()) vs.push_back(v);

  std::vector<term::LNTerm> ruleTerms;
  std::vector<BLTerm> actionTerms;
  for (const LVar& v : vs) {
    auto it = abs.bindings.find(v);
    ruleTerms.push_back(it != abs.bindings.end() ? it->second : term::varTerm(v));
    actionTerms.push_back(freeTermOf(v));
  }
  const FactTag tag = ProtoFact{Linear, n, static_cast<std::int64_t>(vs.size())};
  LNFact ruleFact{tag, {}, std::move(ruleTerms)};
  Fact<BLTerm> action{tag, {}, std::move(actionTerms)};

  // The free variables of the closed formula: NOW (the action's time point) and the fresh ones.
  std::vector<LVar> qs = vs;
  qs.push_back(varNow());
  std::sort(qs.begin(), qs.end());
  qs.erase(std::unique(qs.begin(), qs.end()), qs.end());
  LNFormula closed =
      closeUniversally(qs, fImp(LNFormula::ato(Action<BLTerm>{freeTermOf(varNow()), std::move(action)}), body));
  return {Restriction{n, std::move(closed), std::nullopt}, std::move(ruleFact)};
}

}  // namespace diduro
