/*
 * Turns a contradiction into the short reason text of a finished case. prettyContradiction visits
 * the variant, and the printer's overload for the alternative held builds the document: fixed
 * words for the kinds without fields, and node ids or a term worked into the words for the others.
 */
#include "Diduro/Solver/Simplify/Contradiction.hpp"

#include <string>
#include <string_view>

#include "term/Pretty.hpp"
#include "utils/Show.hpp"

namespace diduro {

namespace {

// A node id as the system writes variables everywhere: its debug text.
std::string contraNodeText(const NodeId& v) {
  return utils::show(v);
}

// There is no catch-all overload, so a kind added to the variant does not compile until it is
// given a text here.
struct ContradictionPrinter {
  utils::Doc operator()(const Cyclic&) const { return utils::text("cyclic"); }
  utils::Doc operator()(const SubtermCyclic&) const {
    return utils::text("contradictory subterm store");
  }
  utils::Doc operator()(const NonNormalTerms&) const { return utils::text("non-normal terms"); }
  utils::Doc operator()(const ForbiddenExp&) const {
    return utils::text("non-normal exponentiation rule instance");
  }
  utils::Doc operator()(const ForbiddenBP&) const {
    return utils::text("non-normal bilinear pairing rule instance");
  }
  utils::Doc operator()(const ForbiddenKD&) const { return utils::text("forbidden KD-fact"); }
  utils::Doc operator()(const ImpossibleChain&) const { return utils::text("impossible chain"); }
  utils::Doc operator()(const ForbiddenChain&) const { return utils::text("forbidden chain"); }
  utils::Doc operator()(const NonInjectiveFactInstance& n) const {
    // The ids are joined by bare commas in stored order: ids shown as a, b and c end the text with
    // (a,b,c).
    const auto& [i, j, k] = n.nodes;
    return utils::text("non-injective facts (" + contraNodeText(i) + "," + contraNodeText(j) + "," +
                       contraNodeText(k) + ")");
  }
  utils::Doc operator()(const IncompatibleEqs&) const {
    return utils::text("incompatible equalities");
  }
  utils::Doc operator()(const FormulasFalse&) const { return utils::text("from formulas"); }
  utils::Doc operator()(const SuperfluousLearn& s) const {
    // The term is laid out by the term printer, whereas the node is its plain debug text; both are
    // quoted.
    return utils::besideSp(
        utils::doubleQuotes(term::prettyLNTerm(s.term)),
        utils::besideSp(utils::text("derived before and after"),
                        utils::doubleQuotes(utils::text(contraNodeText(s.node)))));
  }
  utils::Doc operator()(const NodeAfterLast& a) const {
    // The pair stores the last node first but the text names it second, hence the swapped order:
    // (l, j) reads "node j after last node l".
    return utils::text("node " + contraNodeText(a.nodes.second) + " after last node " +
                       contraNodeText(a.nodes.first));
  }
  utils::Doc operator()(const HiddenFresh&) const {
    return utils::text("fresh value sent only inside exponents");
  }
};

}  // namespace

utils::Doc prettyContradiction(const Contradiction& c) {
  return std::visit(ContradictionPrinter{}, c);
}

}  // namespace diduro
