// Terms are rebuilt through the term factory, which re-sorts commutative and AC arguments under
// the order of the new literal type; nothing here has to sort by hand.
#include "Diduro/Guarded/GuardedSkolem.hpp"

#include "term/Classes.hpp"
#include "term/Codec.hpp"
#include "term/UnifyImpl.hpp"
#include "utils/Generic.hpp"

namespace diduro {

// Freezes variables into constants, sets up matching against the frozen values, and turns the
// results back into ordinary formulas. Skolemised terms, facts and formulas feed the matching
// problems, which run only when called with a solver and then yield substitutions. Those are
// applied to terms, actions or formulas that still have variables, and the last step back demands
// that no free variable remains.
static_assert(term::IsConst<SkConst>);

namespace {

using BSkLit = SkGuarded::Lit;
using BSkTerm = SkGuarded::TermT;
using SkLit = term::Lit<SkConst, term::LVar>;

}  // namespace

const utils::DataTypeDesc& genericDataType(utils::Tag<SkConst>) {
  // The constructors are listed in the order of the variant's alternatives, which `genericSum`
  // exposes directly.
  static const utils::DataTypeDesc& d = utils::internDataType(
      "Diduro.Constraint.System.Guarded.SkConst", {{"SkName", {}}, {"SkConst", {}}});
  return d;
}

void showsPrec(std::string& out, int prec, const SkConst& c) {
  if (const auto* n = c.ifSkName()) {
    utils::showCon(out, prec, "SkName", *n);
  } else {
    utils::showCon(out, prec, "SkConst", *c.ifSkConst());
  }
}

std::uint64_t hashValue(const SkConst& c) {
  // The two alternatives mix in different numbers, so a name and a variable whose own hashes
  // coincide still start from different inputs.
  if (const auto* n = c.ifSkName()) return term::hashMix(21, term::hashValue(*n));
  return term::hashMix(22, term::hashValue(*c.ifSkConst()));
}

term::LSort sortOfSkConst(const SkConst& c) {
  if (const auto* n = c.ifSkName()) return term::sortOfName(*n);
  // A frozen variable keeps its sort, which lets matching respect sorts as if it were still a
  // variable.
  return c.ifSkConst()->sort;
}

SkTerm skolemizeTerm(const term::LNTerm& t) {
  return term::mapLits<SkLit>(t, [](const term::Lit<term::Name, term::LVar>& l) {
    if (l.isCon()) return SkLit::con(SkConst::skName(l.getCon()));
    return SkLit::con(SkConst::skConst(l.getVar()));
  });
}

namespace {

template <class T2, class T, class Fn>
Fact<T2> factWithTerms(const Fact<T>& f, Fn&& fn) {
  std::vector<T2> ts;
  ts.reserve(f.factTerms.size());
  for (const auto& t : f.factTerms) ts.push_back(fn(t));
  return Fact<T2>{f.factTag, f.factAnnotations, std::move(ts)};
}

// A skolemised term as a term of a skolemised formula: its variables free.
BSkTerm formulaTerm(const SkTerm& u) {
  // A matcher's image may itself contain variables, and formulas distinguish free from bound ones,
  // so each is wrapped as `Free`. No index is ever produced here.
  return term::mapLits<BSkLit>(u, [](const SkLit& l) {
    if (l.isCon()) return BSkLit::con(l.getCon());
    return BSkLit::var(term::BVar<term::LVar>(term::Free<term::LVar>{l.getVar()}));
  });
}

}  // namespace

SkFact skolemizeFact(const LNFact& f) {
  return factWithTerms<SkTerm>(f, [](const term::LNTerm& t) { return skolemizeTerm(t); });
}

SkGuarded skolemizeGuarded(const LNGuarded& g) {
  using BLit = LNGuarded::Lit;
  auto onTerm = [](const term::BLTerm& t) {
    return term::mapLits<BSkLit>(t, [](const BLit& l) {
      if (l.isCon()) return BSkLit::con(SkConst::skName(l.getCon()));
      const auto& bv = l.getVar();
      if (const auto* f = std::get_if<term::Free<term::LVar>>(&bv))
        return BSkLit::con(SkConst::skConst(f->var));
      // Bound variables stay as they are, since they belong to their quantifier. In an atom
      // equating a free x with index 0, x becomes a constant and index 0 is kept.
      return BSkLit::var(bv);
    });
  };
  return mapGuardedAtoms(
      [&](const utils::Integer&, const BLAtom& a) { return mapAtomTerms<BSkTerm>(onTerm, a); }, g);
}

SkTerm applySkTerm(const SkMatcher& m, const SkTerm& t) {
  // Nothing can change in either case, so the term is returned without a rebuild.
  if (m.sMap.empty() || !t.hasVars()) return t;
  return term::applyVTermProj(
      [](const SkMatcher& s, const SkLit& l) -> SkTerm {
        if (l.isVar()) {
          auto it = s.sMap.find(l.getVar());
          if (it != s.sMap.end()) return it->second;
        }
        return SkTerm::lit(l);
      },
      m, t);
}

SkAction applySkAction(const SkMatcher& m, const SkAction& a) {
  return {applySkTerm(m, a.first),
          factWithTerms<SkTerm>(a.second, [&](const SkTerm& t) { return applySkTerm(m, t); })};
}

SkGuarded applySkGuarded(const SkMatcher& m, const SkGuarded& g) {
  if (m.sMap.empty() || !g.hasFrees()) return g;
  auto onTerm = [&](const BSkTerm& t) -> BSkTerm {
    if (!t.hasVars()) return t;
    // A literal may be replaced by a whole term here, so this binds literals to terms where the
    // skolemising functions map literal to literal.
    return term::bindLits<BSkLit>(t, [&](const BSkLit& l) -> BSkTerm {
      if (const auto* bv = l.varIf())
        if (const auto* f = std::get_if<term::Free<term::LVar>>(bv)) {
          auto it = m.sMap.find(f->var);
          if (it != m.sMap.end()) return formulaTerm(it->second);
        }
      return BSkTerm::lit(l);
    });
  };
  // The quantifier depth is ignored because the inserted terms hold no bound indices, so nothing
  // needs shifting under a binder.
  return mapGuardedAtoms(
      [&](const utils::Integer&, const SkGuarded::Atom& a) { return mapAtomTermsSame(onTerm, a); },
      g);
}

LNGuarded unskolemizeLNGuarded(const SkGuarded& g) {
  using BLit = LNGuarded::Lit;
  auto onTerm = [](const BSkTerm& whole) {
    return term::mapLits<BLit>(whole, [&](const BSkLit& l) {
      if (l.isCon()) {
        const SkConst& c = l.getCon();
        if (const auto* n = c.ifSkName()) return BLit::con(*n);
        return BLit::var(term::BVar<term::LVar>(term::Free<term::LVar>{*c.ifSkConst()}));
      }
      const auto& bv = l.getVar();
      // Frozen variables become free ones just above, so a free variable already present would
      // merge with them: the constant for x and a free x would both come out as x.
      if (const auto* f = std::get_if<term::Free<term::LVar>>(&bv))
        utils::fatal("unskolemizeBTerm: free variable " + utils::show(f->var) + " found in " +
                     utils::show(whole));
      return BLit::var(bv);
    });
  };
  return mapGuardedAtoms(
      [&](const utils::Integer&, const SkGuarded::Atom& a) {
        return mapAtomTerms<term::BLTerm>(onTerm, a);
      },
      g);
}

std::vector<SkMatcher> SkMatching::operator()(const term::EqTheorySolver* solver) const {
  // Built once and shared by all calls; it depends on no matching problem.
  static const term::SortOfConst<SkConst> sorts = [](const SkConst& c) { return sortOfSkConst(c); };
  return term::solveMatchLTerm<SkConst>(sorts, problem, solver);
}

SkMatching matchAction(const SkAction& action, const SkAction& pattern) {
  const SkFact& f1 = action.second;
  const SkFact& f2 = pattern.second;
  // Equal arity is checked along with the tag because the loop below indexes both term lists by
  // the first one's size. Annotations are not compared, so facts differing only there can still
  // match.
  if (!(f1.factTag == f2.factTag) || f1.factTerms.size() != f2.factTerms.size())
    return SkMatching{term::NoMatch{}};
  term::DelayedMatches<SkTerm> d;
  // One extra slot for the time point: an action with a two-term fact gives three pairs.
  d.pairs.reserve(f1.factTerms.size() + 1);
  // The frozen side comes first and the pattern second in every pair; swapping them would bind the
  // wrong side's variables. All pairs form one problem, so a variable shared by the time point and
  // the fact must get a single value.
  d.pairs.emplace_back(action.first, pattern.first);
  for (std::size_t i = 0; i < f1.factTerms.size(); ++i)
    d.pairs.emplace_back(f1.factTerms[i], f2.factTerms[i]);
  return SkMatching{std::move(d)};
}

SkMatching matchTerm(const SkTerm& t, const SkTerm& pattern) {
  term::DelayedMatches<SkTerm> d;
  d.pairs.emplace_back(t, pattern);
  return SkMatching{std::move(d)};
}

}  // namespace diduro
