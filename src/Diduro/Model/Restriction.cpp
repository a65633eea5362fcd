// Macros in restrictions and the translation of restrictions embedded in rules.
#include "Diduro/Model/Restriction.hpp"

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

  LNFormula closed = fImp(LNFormula::ato(Action<BLTerm>{freeTermOf(varNow()), std::move(action)}), body);
  const std::vector<LVar> qs = freesSorted(closed);
  for (auto it = qs.rbegin(); it != qs.rend(); ++it) closed = forAll(hint(*it), *it, closed);

  return {Restriction{n, std::move(closed), std::nullopt}, std::move(ruleFact)};
}

}  // namespace diduro
