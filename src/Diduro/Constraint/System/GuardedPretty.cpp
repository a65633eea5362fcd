// The fresh-name state is threaded left to right through junctions and restored after each
// quantified formula, so sibling quantifiers may reuse names while nested ones never share one.
#include "Diduro/Constraint/System/GuardedPretty.hpp"

#include <string>
#include <vector>

#include "Diduro/Model/AtomText.hpp"
#include "term/Rename.hpp"

namespace diduro {

namespace {

using G = LNGuarded;

// Lays out a guarded formula by recursion: print picks the form from the alternative held, and
// quantified opens a binder and comes back to print for its body. How an atom looks is left to the
// callback, so one layout serves different atom printers.
class Printer {
 public:
  explicit Printer(const GuardedAtomPrinter& atomDoc) : atomDoc_(atomDoc) {}

  utils::Doc print(const G& g, utils::PreciseFreshState& s) {
    switch (g.index()) {
      case 0:
        return atomDoc_(bvarToLVar<term::Name>(*g.ifGAto()));
      case 1:
      case 2: {
        const bool conj = g.index() == 2;
        const auto& xs = conj ? *g.ifGConj() : *g.ifGDisj();
        std::vector<utils::Doc> docs;
        docs.reserve(xs.size());
        for (const auto& x : xs) docs.push_back(print(x, s));
        return junction(conj, std::move(docs));
      }
      default:
        return quantified(g, s);
    }
  }

 private:
  utils::Doc quantified(const G& g, utils::PreciseFreshState& s) {
    // Taken before openGuarded advances the supply; the body below must be printed with the
    // advanced state, and the caller gets this one back.
    const utils::PreciseFreshState s0 = s;
    auto o = openGuarded(s, g);
    // The guards print as the conjunction of their atoms would.
    std::vector<utils::Doc> guardDocs;
    guardDocs.reserve(o->guards.size());
    for (const auto& a : o->guards) guardDocs.push_back(atomDoc_(a));
    // Without guards this is "⊤", since junction prints an empty conjunction that way.
    utils::Doc guards = utils::nest(1, junction(true, std::move(guardDocs)));
    const bool isAll = o->qua == Quantifier::All;
    utils::Doc result;
    // A universal with no variables and a false body is a plain negation: a single guard A prints
    // as "¬(A)", with no binder, arrow or "⊥".
    if (isAll && o->vars.empty() && o->body.isFalse()) {
      result = utils::beside(utils::operator_("¬"), guards);
    } else {
      std::vector<utils::Doc> vars;
      vars.reserve(o->vars.size());
      for (const auto& v : o->vars) vars.push_back(utils::text(utils::show(v)));
      utils::Doc line = utils::besideSp(utils::operator_(isAll ? "∀" : "∃"),
                                        utils::beside(utils::fsep(vars), utils::operator_(".")));
      // A true body would add only "∧ ⊤" to an existential, so the text stops after the guards.
      if (!isAll && o->body.isTrue()) {
        result = utils::sep({line, guards});
      } else {
        utils::Doc body = utils::nest(1, print(o->body, s));
        result =
            utils::sep({line, utils::sep({guards, utils::operator_(isAll ? "⇒" : "∧"), body})});
      }
    }
    s = s0;
    return result;
  }

  // The operands, each parenthesised, joined by the connective; "⊤" or "⊥" when there are none.
  static utils::Doc junction(bool conj, std::vector<utils::Doc> docs) {
    if (docs.empty()) return utils::operator_(conj ? "⊤" : "⊥");
    for (utils::Doc& d : docs) d = utils::opParens(d);
    // The connective goes directly behind each operand but the last, hence the blank inside its
    // text. Operands a and b give "(a) ∧ (b)" or "((a) ∨ (b))"; a disjunction gets the outer
    // parentheses even with one operand.
    utils::Doc d = utils::sep(utils::punctuate(utils::operator_(conj ? " ∧" : " ∨"), docs));
    return conj ? d : utils::parens(d);
  }

  const GuardedAtomPrinter& atomDoc_;
};

}  // namespace

utils::Doc prettyGuardedWith(const GuardedAtomPrinter& atomDoc, const LNGuarded& f) {
  // Seeded from the free variables, so that names chosen for opened binders stay apart from them.
  utils::PreciseFreshState s = term::avoidPrecise(freesSorted(f));
  return Printer(atomDoc).print(f, s);
}

utils::Doc prettyGuardedAtom(const LNTermAtom& a) {
  return prettyNAtom(a);
}

utils::Doc prettyGuarded(const LNGuarded& f) {
  return prettyGuardedWith(prettyGuardedAtom, f);
}

}  // namespace diduro
