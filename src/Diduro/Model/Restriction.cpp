// Macros in restrictions and the translation of restrictions embedded in rules.
#include "Diduro/Model/Restriction.hpp"

#include <algorithm>
#include <vector>

namespace diduro {

using term::BLTerm;
using term::LVar;
using BLit = LNFormula::Lit;
using BV = LNFormula::BV;

const LVar& varNow() {
  static const LVar now("NOW", term::LSortNode, 0);
  return now;
}

Restriction applyMacroInRestriction(const std::vector<term::LNMacro>& macros,
                                    const Restriction& r) {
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

// Calls fn on every atom of f.
template <class Fn>
void forEachAtom(Fn&& fn, const LNFormula& f) {
  std::vector<const LNFormula*> work{&f};
  while (!work.empty()) {
    const LNFormula* g = work.back();
    work.pop_back();
    if (const auto* a = g->ifAto()) {
      fn(*a);
    } else if (const auto* no = g->ifNot()) {
      work.push_back(&no->operand);
    } else if (const auto* c = g->ifConn()) {
      work.push_back(&c->right);
      work.push_back(&c->left);
    } else if (const auto* q = g->ifQua()) {
      work.push_back(&q->body);
    }
  }
}

// How many terms the abstraction below replaces in t: a free variable other than NOW, an
// application whose leaves are all such variables or constants (whole), or else inside the
// arguments of an application that also holds a bound index or NOW.
std::size_t abstractions(const BLTerm& t) {
  if (t.isLit()) {
    const BLit& l = t.getLit();
    return l.isVar() && !isNow(l) && !std::holds_alternative<term::Bound>(l.getVar()) ? 1 : 0;
  }
  const LeafKinds k = leafKinds(t);
  if (!k.ruleVar) return 0;
  if (!k.boundOrNow) return 1;
  std::size_t n = 0;
  for (const auto& a : t.args()) n += abstractions(a);
  return n;
}

// The restriction formula closed in one walk. Every abstracted term becomes a fresh message
// variable x.k (k counting in formula order) and NOW is one more; the closed formula binds them all
// with ∀s, the smallest variable outermost, so under d binders of the body the variable of rank r
// among the n of them is the index d + n - 1 - r. Counting the abstractions first gives n, so the
// indices are written at once instead of free variables that a second walk then binds.
struct Closing {
  std::vector<LVar> qs;                // the fresh variables and NOW, ascending
  std::vector<term::LNTerm> replaced;  // the abstracted terms, in formula order
  std::int64_t n = 0;

  explicit Closing(std::size_t fresh) {
    qs.reserve(fresh + 1);
    for (std::size_t k = 0; k < fresh; ++k)
      qs.emplace_back("x", term::LSortMsg, utils::Integer(static_cast<std::int64_t>(k)));
    qs.push_back(varNow());
    std::sort(qs.begin(), qs.end());
    n = static_cast<std::int64_t>(qs.size());
    replaced.reserve(fresh);
  }

  BLTerm bound(const utils::Integer& depth, const LVar& v) const {
    const auto rank = std::lower_bound(qs.begin(), qs.end(), v) - qs.begin();
    return BLTerm::lit(BLit::var(BV(term::Bound{depth + utils::Integer(n - 1 - rank)})));
  }
  BLTerm fresh(const utils::Integer& depth, const BLTerm& t) {
    const LVar v("x", term::LSortMsg, utils::Integer(static_cast<std::int64_t>(replaced.size())));
    replaced.push_back(withoutFreeMarkers(t));
    return bound(depth, v);
  }
  // NOW bound wherever it stands; nothing else changes.
  BLTerm bindNow(const utils::Integer& depth, const BLTerm& t) const {
    if (!t.hasVars()) return t;
    const BLit now = bound(depth, varNow()).getLit();
    return term::mapLits<BLit>(t, [&](const BLit& l) { return isNow(l) ? now : l; });
  }

  BLTerm step(const utils::Integer& depth, const BLTerm& t) {
    if (t.isLit()) {
      const BLit& l = t.getLit();
      if (!l.isVar() || std::holds_alternative<term::Bound>(l.getVar())) return t;
      if (isNow(l)) return bound(depth, varNow());
      return fresh(depth, t);
    }
    const LeafKinds k = leafKinds(t);
    if (!k.ruleVar) return k.boundOrNow ? bindNow(depth, t) : t;
    if (!k.boundOrNow) return fresh(depth, t);
    std::vector<BLTerm> args;
    args.reserve(t.arity());
    for (const auto& a : t.args()) args.push_back(step(depth, a));
    return BLTerm::fAppRec(t.symRec(), std::move(args));
  }
};

}  // namespace

std::pair<Restriction, LNFact> fromRuleRestriction(const std::string& name, const LNFormula& f) {
  const std::string n = "Restr_" + name;
  std::size_t count = 0;
  forEachAtom(
      [&](const LNAtom& a) {
        forEachAtomTerm([&](const BLTerm& t) { count += abstractions(t); }, a);
      },
      f);
  Closing c(count);
  const LNFormula body = mapAtoms(
      [&](const utils::Integer& depth, const LNAtom& a) {
        return mapAtomTermsSame([&](const BLTerm& t) { return c.step(depth, t); }, a);
      },
      f);

  // The rule's fact carries the abstracted terms in the order they were met (NOW, which the rule
  // does not have, never among them); the action the fresh variables, bound by the outer ∀s.
  const FactTag tag = ProtoFact{Linear, n, static_cast<std::int64_t>(count)};
  std::vector<BLTerm> actionTerms;
  actionTerms.reserve(count);
  for (std::size_t k = 0; k < count; ++k)
    actionTerms.push_back(
        c.bound(0, LVar("x", term::LSortMsg, utils::Integer(static_cast<std::int64_t>(k)))));
  LNFact ruleFact{tag, {}, std::move(c.replaced)};
  Fact<BLTerm> action{tag, {}, std::move(actionTerms)};
  LNFormula closed =
      fImp(LNFormula::ato(Action<BLTerm>{c.bound(0, varNow()), std::move(action)}), body);
  for (auto it = c.qs.rbegin(); it != c.qs.rend(); ++it)
    closed = LNFormula::qua(Quantifier::All, hint(*it), std::move(closed));
  return {Restriction{n, std::move(closed), std::nullopt}, std::move(ruleFact)};
}

}  // namespace diduro
