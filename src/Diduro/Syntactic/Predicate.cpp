// Predicate lookup and expansion.
#include "Diduro/Syntactic/Predicate.hpp"

#include <map>
#include <utility>

#include "term/Subst.hpp"

namespace diduro {

using term::BLTerm;
using term::LVar;
using BLit = LNFormula::Lit;
using BV = LNFormula::BV;

FactTag smallerTag() {
  return ProtoFact{Linear, "Smaller", 2};
}

namespace {

BLTerm freeVarTerm(const LVar& v) {
  return BLTerm::lit(BLit::var(BV(term::Free<LVar>{v})));
}

Predicate makeSmaller() {
  const LVar x("x", term::LSortMsg, 0), y("y", term::LSortMsg, 0), z("z", term::LSortMsg, 0);
  LNFormula atom = LNFormula::ato(EqE<BLTerm>{
      freeVarTerm(y), term::fAppAC<BLTerm>(term::Union, {freeVarTerm(x), freeVarTerm(z)})});
  return Predicate{smallerFact(x, y),
                   LNFormula::qua(Quantifier::Ex, Hint("z", term::LSortMsg), quantify(z, atom))};
}

// Every index of the term raised by n; the term's shape stays.
BLTerm shiftIndices(const utils::Integer& n, const BLTerm& t) {
  if (n == 0 || !t.hasVars()) return t;
  return term::mapLits<BLit>(t, [&](const BLit& l) {
    if (const auto* v = l.varIf())
      if (const auto* b = std::get_if<term::Bound>(v))
        return BLit::var(BV(term::Bound{b->index + n}));
    return l;
  });
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
// g++ 12, inlining this into `expandFormula` within a large unity batch, takes the move of a bound
// variable through the free alternative of its variant and reports the index it does not hold as
// maybe uninitialized (a false positive of std::variant's move constructor).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
LNFormula instantiate(const Predicate& p, const std::vector<BLTerm>& args) {
  const auto& params = p._pFact.factTerms;
  // Nothing to bind: the definition goes in as it stands, without a walk over it.
  if (params.empty() || args.empty()) return p._pFormula;
  // One substitution per depth met: the atoms of a definition mostly sit at one or two depths.
  using Sub = term::Subst<term::Name, BV>;
  std::vector<std::pair<utils::Integer, Sub>> byDepth;
  auto substAt = [&](const utils::Integer& depth) -> const Sub& {
    for (const auto& [d, s] : byDepth)
      if (d == depth) return s;
    std::vector<std::pair<BV, BLTerm>> pairs;
    for (std::size_t k = 0; k < params.size() && k < args.size(); ++k)
      pairs.emplace_back(BV(term::Free<LVar>{params[k]}), shiftIndices(depth, args[k]));
    byDepth.emplace_back(depth, term::substFromList<term::Name, BV>(pairs));
    return byDepth.back().second;
  };
  return mapAtoms(
      [&](const utils::Integer& depth, const LNAtom& a) {
        const Sub& s = substAt(depth);
        return mapAtomTermsSame(
            [&](const BLTerm& t) {
              if (!t.hasVars()) return t;
              return term::applyVTermProj(
                  [](const auto& sub, const BLit& l) { return term::applyLit(sub, l); }, s, t);
            },
            a);
      },
      p._pFormula);
}

}  // namespace

const std::vector<Predicate>& builtinPredicates() {
  static const std::vector<Predicate> defs{makeSmaller()};
  return defs;
}

const Predicate* findPredicate(const FactTag& tag, const std::vector<Predicate>& defs) {
  for (const auto& d : defs)
    if (d._pFact.factTag == tag) return &d;
  for (const auto& d : builtinPredicates())
    if (d._pFact.factTag == tag) return &d;
  return nullptr;
}

std::optional<Predicate> lookupPredicateByTag(const FactTag& tag,
                                              const std::vector<Predicate>& defs) {
  const Predicate* p = findPredicate(tag, defs);
  if (!p) return std::nullopt;
  return *p;
}

PredicateExpansion expandFormula(const std::vector<Predicate>& defs, const SyntacticLNFormula& f) {
  std::optional<FactTag> failed;
  auto r = traverseFormulaAtom<LNFormula>(
      [&](const SyntacticLNAtom& a) -> std::optional<LNFormula> {
        const auto* syn = std::get_if<Syntactic<SyntacticSugar, BLTerm>>(&a);
        if (!syn) return LNFormula::ato(toAtom(a));
        const Fact<BLTerm>& fa = syn->sugar.fact;
        const Predicate* p = findPredicate(fa.factTag, defs);
        if (!p) {
          failed = fa.factTag;
          return std::nullopt;
        }
        return instantiate(*p, fa.factTerms);
      },
      f);
  if (!r) return PredicateExpansion(std::in_place_index<0>, *failed);
  return PredicateExpansion(std::in_place_index<1>, std::move(*r));
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace diduro
