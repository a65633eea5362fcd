// The proof-script text of constraint atoms and goals.
#include "Diduro/Guarded/ConstraintsPretty.hpp"

#include "Diduro/Rule/RuleText.hpp"
#include "utils/List.hpp"

namespace diduro {

// Turns nodes, edges, ordering atoms and goals into layout documents built from smaller ones.
// prettyGoal picks a printer by the goal's variant index. Chain goals and edges share the
// conclusion and premise printers, which both end in prettyNodeRef, so a node reference reads
// alike in either. Action goals and ordering atoms are first rebuilt as atoms and handed to the
// atom printer.
utils::Doc prettyNodeText(const NodeId& v) {
  return term::prettyNodeId(v);
}

namespace {

utils::Doc prettyNodeRef(const NodeId& v, std::int64_t index) {
  return utils::parens(utils::besideSp(utils::beside(prettyNodeText(v), utils::char_(',')),
                                       utils::text(std::to_string(index))));
}

utils::Doc prettyActionGoal(const ActionG& g) {
  ProtoAtom<Unit2, term::LNTerm> atom = Action<term::LNTerm>{term::varTerm(g.node), g.action};
  return prettyNAtom(atom);
}

utils::Doc prettyChainGoal(const ChainG& g) {
  return utils::besideSp(prettyNodeConc(g.conc),
                         utils::besideSp(utils::operator_("~~>"), prettyNodePrem(g.prem)));
}

utils::Doc prettyPremiseGoal(const PremiseG& g) {
  utils::Doc f = prettyFact([](const term::LNTerm& t) { return term::prettyNTerm(t); }, g.fact);
  return utils::besideSp(f, utils::besideSp(utils::text(premiseMarker(g.prem.second.getPremIdx)),
                                            prettyNodeText(g.prem.first)));
}

utils::Doc prettySplitGoal(const SplitG& g) {
  return utils::beside(utils::text("splitEqs"),
                       utils::parens(utils::text(g.split.unSplitId.toString())));
}

utils::Doc prettyDisjGoal(const DisjG& g) {
  // With no disjuncts the loop below would leave an empty list and no text to name the goal by, so
  // this case prints a fixed form.
  if (g.disj.empty()) return utils::besideSp(utils::text("Disj"), utils::operator_("(⊥)"));
  std::vector<utils::Doc> ds;
  ds.reserve(g.disj.size());
  // The first disjunct opens the text, so only the later ones take the one-column indent it
  // gets when the paragraph breaks: the goal text never starts with a blank.
  for (const auto& f : g.disj) {
    // Parentheses keep a connective at the top of a disjunct apart from the separators between
    // disjuncts.
    utils::Doc d = utils::parens(prettyGuarded(f));
    ds.push_back(ds.empty() ? d : utils::nest(1, d));
  }
  // The separator carries two blanks in front, and punctuate puts it after each disjunct but the
  // last; fsep adds the blank behind it, so disjuncts a and b on one line give "(a)  ∥ (b)".
  return utils::fsep(utils::punctuate(utils::operator_("  ∥"), ds));
}

utils::Doc prettySubtermGoal(const SubtermG& g) {
  return utils::besideSp(term::prettyNTerm(g.subterm.first),
                         utils::besideSp(opSubterm(), term::prettyNTerm(g.subterm.second)));
}

}  // namespace

utils::Doc prettyNodeConc(const NodeConc& c) {
  return prettyNodeRef(c.first, c.second.getConcIdx);
}

utils::Doc prettyNodePrem(const NodePrem& p) {
  return prettyNodeRef(p.first, p.second.getPremIdx);
}

utils::Doc prettyEdge(const Edge& e) {
  return utils::besideSp(prettyNodeConc(e.eSrc),
                         utils::besideSp(utils::operator_(">-->"), prettyNodePrem(e.eTgt)));
}

utils::Doc prettyNode(const std::pair<NodeId, RuleACInst>& n) {
  return utils::besideSp(utils::beside(prettyNodeText(n.first), utils::colon()),
                         prettyRuleACInst(n.second));
}

utils::Doc prettyGoal(const Goal& g) {
  // The case numbers are the positions of the alternatives in Goal, so reordering them there means
  // renumbering here.
  switch (g.index()) {
    case 0:
      return prettyActionGoal(std::get<0>(g));
    case 1:
      return prettyChainGoal(std::get<1>(g));
    case 2:
      return prettyPremiseGoal(std::get<2>(g));
    case 3:
      return prettySplitGoal(std::get<3>(g));
    case 4:
      return prettyDisjGoal(std::get<4>(g));
    // Index 5 lands here; a further alternative would too, and std::get<5> would then throw
    // std::bad_variant_access.
    default:
      return prettySubtermGoal(std::get<5>(g));
  }
}

std::string premiseMarker(std::int64_t index) {
  return "▶" + utils::subscriptText(std::to_string(index));
}

utils::Doc prettyLess(const LessAtom& a) {
  ProtoAtom<Unit2, term::LNTerm> atom =
      Less<term::LNTerm>{term::varTerm(a._laSmaller), term::varTerm(a._laLarger)};
  return utils::besideSp(utils::beside(prettyNAtom(atom), utils::colon()),
                         utils::text("induced by " + std::string(reasonText(a._laReason))));
}

}  // namespace diduro
