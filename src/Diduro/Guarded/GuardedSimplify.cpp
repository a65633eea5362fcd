// Existentials and universals with variables are never entered: their atoms hold bound variables
// that no valuation of plain atoms can decide.
#include "Diduro/Guarded/GuardedSimplify.hpp"

#include <vector>

#include "utils/Warn.hpp"

namespace diduro {

namespace {

using G = LNGuarded;

// Replaces the atoms a valuation can decide by truth values and rebuilds the formula around them,
// leaves first. Each atom passes through one gate that withholds those with bound variables, so an
// atom ends up true, false or undecided. The recursive walk combines the results, and the public
// wrappers compare its outcome with the input to report a change and, on request, trace it.
std::optional<bool> decide(const AtomValuation& valuation, const BLAtom& a) {
  bool bound = false;
  forEachAtomTerm(
      [&](const term::BLTerm& t) {
        if (bound || !t.hasVars()) return;
        term::foldLits(t, [&](const G::Lit& l) {
          if (const auto* v = l.varIf()) bound = bound || std::holds_alternative<term::Bound>(*v);
        });
      },
      a);
  // Has to come before the conversion below: the valuation takes atoms over plain variables, and
  // an index has no such variable to become.
  if (bound) return std::nullopt;
  return valuation(bvarToLVar<term::Name>(a));
}

}  // namespace

LNGuarded simplifyGuardedOrReturn(const AtomValuation& valuation, const LNGuarded& f) {
  switch (f.index()) {
    case 0: {
      auto d = decide(valuation, *f.ifGAto());
      if (!d) return f;
      return *d ? G::gtrue() : G::gfalse();
    }
    case 1:
    case 2: {
      const bool conj = f.index() == 2;
      const auto& xs = conj ? *f.ifGConj() : *f.ifGDisj();
      std::vector<G> ys;
      ys.reserve(xs.size());
      for (const auto& x : xs) ys.push_back(simplifyGuardedOrReturn(valuation, x));
      return conj ? gconj(std::move(ys)) : gdisj(std::move(ys));
    }
    default: {
      const auto& q = *f.ifGGuarded();
      if (q.qua == Quantifier::Ex || !q.hints.empty()) return f;
      std::vector<BLAtom> undecided;
      for (const auto& a : q.guards) {
        auto d = decide(valuation, a);
        // One false guard makes the implication hold whatever its body says, so the body is not
        // even visited. With guards a, b, c valued true, unknown, false, b is collected first and
        // then c ends the loop with ⊤.
        if (d && !*d) return G::gtrue();
        if (!d) undecided.push_back(a);
      }
      G body = simplifyGuardedOrReturn(valuation, q.body);
      // True guards were dropped, so an empty list means the premise holds and the formula is just
      // its body.
      if (undecided.empty()) return body;
      if (body.isTrue()) return G::gtrue();
      return G::gGuarded(Quantifier::All, {}, std::move(undecided), std::move(body));
    }
  }
}

std::string simplifiedFormulaTrace(const GuardedAtomPrinter& atomDoc, const LNGuarded& before,
                                   const LNGuarded& after) {
  auto quoted = [&](const G& g) {
    return utils::nest(2, utils::doubleQuotes(prettyGuardedWith(atomDoc, g)));
  };
  utils::Doc d = utils::nest(
      2, utils::aboveNoOverlap(
             utils::text("simplified formula:"),
             utils::nest(2, utils::vcat({quoted(before), utils::text("to"), quoted(after)}))));
  return utils::render(d);
}

std::optional<LNGuarded> simplifyGuardedWith(const GuardedAtomPrinter& atomDoc,
                                             const AtomValuation& valuation, const LNGuarded& f,
                                             bool trace) {
  G g = simplifyGuardedOrReturn(valuation, f);
  if (g == f) return std::nullopt;
  if (trace) utils::debugOutput(simplifiedFormulaTrace(atomDoc, f, g));
  return g;
}

std::optional<LNGuarded> simplifyGuarded(const AtomValuation& valuation, const LNGuarded& f,
                                         bool trace) {
  return simplifyGuardedWith(prettyGuardedAtom, valuation, f, trace);
}

}  // namespace diduro
