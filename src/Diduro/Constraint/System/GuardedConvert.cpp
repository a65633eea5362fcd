// The conversion runs with a flag saying whether the negation of the subformula is wanted, so
// negations are pushed to the atoms in the same pass that finds the guards of each quantifier.
#include "Diduro/Constraint/System/GuardedConvert.hpp"

#include <string>
#include <utility>
#include <vector>

#include "Diduro/Model/FormulaText.hpp"
#include "term/Rename.hpp"

namespace diduro {

namespace {

using F = LNFormula;
using G = LNGuarded;

// Ends a conversion with its error document.
struct ConversionFailure {
  utils::Doc doc;
};

bool hasVar(const std::vector<term::LVar>& vs, const term::LVar& v) {
  return std::find(vs.begin(), vs.end(), v) != vs.end();
}

bool anyVarIn(const term::LNTerm& t, const std::vector<term::LVar>& rem) {
  bool found = false;
  if (!t.hasVars()) return false;
  term::foldLits(t, [&](const term::Lit<term::Name, term::LVar>& l) {
    if (!found && l.isVar() && hasVar(rem, l.getVar())) found = true;
  });
  return found;
}

void removeVars(const term::LNTerm& t, std::vector<term::LVar>& rem) {
  if (!t.hasVars()) return;
  term::foldLits(t, [&](const term::Lit<term::Name, term::LVar>& l) {
    if (l.isVar()) std::erase(rem, l.getVar());
  });
}

// One pass over the candidates, actions first: what stays in the result is unguarded.
std::vector<term::LVar> unguarded(const std::vector<term::LVar>& xs,
                                  const std::vector<LNTermAtom>& candidates) {
  std::vector<GAtom<term::LNTerm>> gas;
  gas.reserve(candidates.size());
  for (const auto& c : candidates) gas.push_back(atomToGAtom(c));
  gas = sortGAtoms(std::move(gas));
  std::vector<term::LVar> rem = xs;
  for (const auto& ga : gas) {
    if (rem.empty()) break;
    if (const auto* a = std::get_if<GAction<term::LNTerm>>(&ga)) {
      removeVars(a->time, rem);
      for (const auto& t : a->fact.factTerms) removeVars(t, rem);
    } else {
      const auto& e = std::get<GEqE<term::LNTerm>>(ga);
      if (!anyVarIn(e.left, rem)) {
        removeVars(e.right, rem);
      } else if (!anyVarIn(e.right, rem)) {
        removeVars(e.left, rem);
      }
    }
  }
  return rem;
}

void conjuncts(const F& f, std::vector<F>& out) {
  if (const auto* c = f.ifConn(); c && c->conn == Connective::And) {
    conjuncts(c->left, out);
    conjuncts(c->right, out);
    return;
  }
  out.push_back(f);
}

class Converter {
 public:
  Converter(const LNFormulaPrinter& pretty, utils::PreciseFreshState supply)
      : pretty_(pretty), supply_(std::move(supply)) {}

  G convert(bool neg, const F& g) {
    switch (g.index()) {
      case 0: {
        const auto& a = *g.ifAto();
        return neg ? gnotAtom(a) : G::gAto(a);
      }
      case 1:
        return g.ifTF()->value != neg ? G::gtrue() : G::gfalse();
      case 2:
        return convert(!neg, g.ifNot()->operand);
      case 3: {
        // The left operand first: the fresh-name supply is threaded left to right.
        const auto& c = *g.ifConn();
        switch (c.conn) {
          case Connective::And: {
            G l = convert(neg, c.left);
            return junction(!neg, std::move(l), convert(neg, c.right));
          }
          case Connective::Or: {
            G l = convert(neg, c.left);
            return junction(neg, std::move(l), convert(neg, c.right));
          }
          case Connective::Imp: {
            G l = convert(!neg, c.left);
            return junction(neg, std::move(l), convert(neg, c.right));
          }
          case Connective::Iff: {
            G l = convert(neg, fImp(c.left, c.right));
            G r = convert(neg, fImp(c.right, c.left));
            return junction(!neg, std::move(l), std::move(r));
          }
        }
        utils::unreachable("convert: connective");
      }
      default:
        return quantified(neg, g);
    }
  }

 private:
  static G junction(bool conj, G a, G b) {
    std::vector<G> xs;
    xs.reserve(2);
    xs.push_back(std::move(a));
    xs.push_back(std::move(b));
    return conj ? gconj(std::move(xs)) : gdisj(std::move(xs));
  }

  utils::Doc quoted(const F& phi) const {
    return utils::nest(2, utils::doubleQuotes(pretty_(phi)));
  }

  G quantified(bool neg, const F& phi) {
    const Quantifier q = phi.ifQua()->qua;
    const bool isEx = q == Quantifier::Ex;
    const Quantifier q2 = isEx != neg ? Quantifier::Ex : Quantifier::All;
    auto [xs, q0, body] = openFormulaPrefix(supply_, phi);
    (void)q0;
    std::vector<F> parts;
    std::optional<F> consequent;
    if (!isEx) {
      const auto* c = body.ifConn();
      if (!c || c->conn != Connective::Imp)
        throw ConversionFailure{utils::aboveNoOverlap(
            utils::text("universal quantifier without toplevel implication"), quoted(phi))};
      conjuncts(c->left, parts);
      consequent = c->right;
    } else {
      conjuncts(body, parts);
    }
    std::vector<LNTermAtom> guards;
    std::vector<F> rest;
    for (auto& p : parts) {
      const auto* a = p.ifAto();
      if (a && (isActionAtom(*a) || isEqAtom(*a))) {
        guards.push_back(bvarToLVar<term::Name>(*a));
      } else {
        rest.push_back(std::move(p));
      }
    }
    if (auto rem = unguarded(xs, guards); !rem.empty()) {
      std::vector<utils::Doc> names;
      names.reserve(rem.size());
      for (const auto& v : rem) names.push_back(utils::text("'" + utils::show(v) + "'"));
      std::vector<utils::Doc> words{utils::text("unguarded variable(s)")};
      for (auto& d : utils::punctuate(utils::char_(','), names)) words.push_back(std::move(d));
      words.push_back(utils::text("in"));
      words.push_back(utils::text("the"));
      words.push_back(utils::text("subformula"));
      throw ConversionFailure{utils::vcat({utils::fsep(words), quoted(phi)})};
    }
    // ∃: guards ∧ rest; ∀: guards ⇒ ¬rest ∨ consequent; and the negations of both.
    const bool restNeg = isEx ? neg : !neg;
    std::vector<G> conv;
    conv.reserve(rest.size() + 1);
    for (const auto& r : rest) conv.push_back(convert(restNeg, r));
    if (consequent) conv.push_back(convert(neg, *consequent));
    G body2 = q2 == Quantifier::Ex ? gconj(std::move(conv)) : gdisj(std::move(conv));
    return closeGuarded(q2, xs, guards, body2);
  }

  const LNFormulaPrinter& pretty_;
  utils::PreciseFreshState supply_;
};

}  // namespace

std::variant<utils::Doc, LNGuarded> formulaToGuardedWith(const LNFormulaPrinter& pretty,
                                                         const LNFormula& f) {
  Converter c(pretty, term::avoidPrecise(freesSorted(f)));
  try {
    return c.convert(false, f);
  } catch (ConversionFailure& e) {
    return utils::aboveNoOverlap(utils::aboveNoOverlap(e.doc, utils::text("in the formula")),
                                 utils::nest(2, utils::doubleQuotes(pretty(f))));
  }
}

LNGuarded formulaToGuardedWith_(const LNFormulaPrinter& pretty, const LNFormula& f) {
  auto r = formulaToGuardedWith(pretty, f);
  if (r.index() == 0) utils::fatal(utils::render(std::get<0>(r)));
  return std::get<1>(std::move(r));
}

std::variant<utils::Doc, LNGuarded> formulaToGuarded(const LNFormula& f) {
  return formulaToGuardedWith(prettyLNFormula, f);
}

LNGuarded formulaToGuarded_(const LNFormula& f) {
  return formulaToGuardedWith_(prettyLNFormula, f);
}

}  // namespace diduro
