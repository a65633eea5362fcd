// The conversion runs with a flag saying whether the negation of the subformula is wanted, so
// negations are pushed to the atoms in the same pass that finds the guards of each quantifier.
#include "Diduro/Constraint/System/GuardedConvert.hpp"

#include <deque>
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

// The operands of a chain of conjunctions, in order. Chains are as long as the lemma's author
// made them, so the walk keeps its pending right operands on the heap.
void conjuncts(const F& f, std::vector<F>& out) {
  std::vector<const F*> todo{&f};
  while (!todo.empty()) {
    const F* g = todo.back();
    todo.pop_back();
    if (const auto* c = g->ifConn(); c && c->conn == Connective::And) {
      todo.push_back(&c->right);
      todo.push_back(&c->left);
    } else {
      out.push_back(*g);
    }
  }
}

class Converter {
 public:
  Converter(const LNFormulaPrinter& pretty, utils::PreciseFreshState supply)
      : pretty_(pretty), supply_(std::move(supply)) {}

  G convert(bool neg, const F& g0) {
    const F* g = &g0;
    while (const auto* n = g->ifNot()) {
      neg = !neg;
      g = &n->operand;
    }
    switch (g->index()) {
      case 0: {
        const auto& a = *g->ifAto();
        return neg ? gnotAtom(a) : G::gAto(a);
      }
      case 1:
        return g->ifTF()->value != neg ? G::gtrue() : G::gfalse();
      case 3:
        return junction(neg, *g);
      default:
        return quantified(neg, *g);
    }
  }

 private:
  // Whether a connective, with the negation wanted or not, gives a conjunction (else a disjunction).
  static bool givesConj(bool neg, Connective c) {
    return (c == Connective::And || c == Connective::Iff) != neg;
  }

  // A connective with every operand below it that gives the same kind of junction (through
  // negations too) converted left to right into one list, built once. Converting operand by
  // operand would recurse once per connective and flatten the growing list again at every level;
  // the normalising constructor splices nested junctions, so the result is the same.
  G junction(bool neg, const F& top) {
    const bool conj = givesConj(neg, top.ifConn()->conn);
    struct Item {
      bool neg;
      const F* f;
    };
    std::vector<G> parts;
    std::deque<F> implications;  // the two directions of each equivalence (stable addresses)
    std::vector<Item> todo{{neg, &top}};
    while (!todo.empty()) {
      Item it = todo.back();
      todo.pop_back();
      while (const auto* n = it.f->ifNot()) {
        it.neg = !it.neg;
        it.f = &n->operand;
      }
      const auto* c = it.f->ifConn();
      if (!c || givesConj(it.neg, c->conn) != conj) {
        // The left operand first: the fresh-name supply is threaded left to right.
        parts.push_back(convert(it.neg, *it.f));
        continue;
      }
      switch (c->conn) {
        case Connective::And:
        case Connective::Or:
          todo.push_back({it.neg, &c->right});
          todo.push_back({it.neg, &c->left});
          break;
        case Connective::Imp:
          todo.push_back({it.neg, &c->right});
          todo.push_back({!it.neg, &c->left});
          break;
        case Connective::Iff: {
          implications.push_back(fImp(c->right, c->left));
          todo.push_back({it.neg, &implications.back()});
          implications.push_back(fImp(c->left, c->right));
          todo.push_back({it.neg, &implications.back()});
          break;
        }
      }
    }
    return conj ? gconj(std::move(parts)) : gdisj(std::move(parts));
  }

 private:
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
