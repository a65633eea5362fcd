// Printing of constraint systems and sources.
#include "Diduro/Constraint/SystemPretty.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Diduro/Guarded/ConstraintsPretty.hpp"
#include "Diduro/Guarded/GuardedPretty.hpp"
#include "Diduro/Model/AtomText.hpp"
#include "Diduro/Notation/Pretty.hpp"
#include "term/Pretty.hpp"
#include "utils/Graph.hpp"
#include "utils/Lazy.hpp"

namespace diduro {

namespace {

using utils::Doc;

// A section is printed, header included, even when its body is empty.
Doc section(std::string_view title, const Doc& body) {
  // The body may share the header's line if it fits; otherwise it moves below, indented by two.
  return utils::fsep({utils::beside(utils::keyword_(title), utils::colon()), utils::nest(2, body)});
}

Doc formulas(const FormulaSet& fs) {
  std::vector<Doc> ds;
  for (const auto& f : fs) ds.push_back(prettyGuarded(f));
  return utils::vsep(ds);
}

// The term and, through pairs and inverses, the terms it directly holds.
void topLevelTerms(const term::LNTerm& t, std::vector<term::LNTerm>& out) {
  // The term itself comes first, then its parts from left to right: a pair of a and the inverse of
  // b yields the pair, a, the inverse, b. Other function applications are not entered.
  out.push_back(t);
  if (term::isPair(t)) {
    topLevelTerms(t.args()[0], out);
    topLevelTerms(t.args()[1], out);
  } else if (term::isInverse(t)) {
    topLevelTerms(t.args()[0], out);
  }
}

// Applies p to the sort of each variable or name until one satisfies it; the fold still runs to
// the end, but later literals are skipped. A term without literals gives false.
bool anyLiteral(const term::LNTerm& m, auto&& p) {
  bool found = false;
  term::foldLits(m, [&](const auto& l) {
    if (found) return;
    if (const auto* v = l.varIf())
      found = p(v->sort);
    else
      found = p(term::sortOfName(*l.conIf()));
  });
  return found;
}

// What every goal line of one listing shares: whether some formula has a KU guard, and the
// ordering relation for the reachability test. Each is computed at most once per listing.
struct ListingContext {
  const System& s;
  utils::Lazy<bool> kuGuard;
  utils::Lazy<std::vector<NodePair>> lessRel;

  // Neither lambda runs here; each runs when its value is first dereferenced. The second one and
  // the member s refer to the caller's system, which must therefore outlive this context.
  explicit ListingContext(const System& sys)
      : s(sys),
        kuGuard([f = sys._sFormulas] {
          for (const auto& g : *f)
            for (const auto& tag : guardFactTags(g))
              if (tagKind(tag) == TagKind::KU) return true;
          return false;
        }),
        lessRel([&sys] { return rawLessRel(sys); }) {}

  // Tells whether m could be had before node i: either it is built from public parts alone, or a
  // node not ordered after i already offers it in an Out or DnK conclusion. The match is by term
  // equality, with no unification.
  bool currentlyDeducible(const NodeId& i, const term::LNTerm& m) const {
    auto nonPublic = [](term::LSort srt) { return srt != term::LSortPub && srt != term::LSortNat; };
    // Public and natural-number literals need no supplier, so such a term is accepted without
    // looking at the graph, unless it contains something private.
    if (!anyLiteral(m, nonPublic) && !term::containsPrivate(m)) return true;
    std::optional<std::set<NodeId>> after;  // the nodes reachable from i, once needed
    for (const auto& [j, ru] : s._sNodes) {
      if (isLast(s, j)) continue;
      bool supplies = false;
      auto offers = [&](const term::LNTerm& t) {
        std::vector<term::LNTerm> tops;
        topLevelTerms(t, tops);
        return std::find(tops.begin(), tops.end(), m) != tops.end();
      };
      for (const auto& c : ru._rConcs)
        if (tagKind(c.factTag) == TagKind::Out && c.factTerms.size() == 1 &&
            offers(c.factTerms[0])) {
          supplies = true;
          break;
        }
      // The DnK conclusions are searched only when no Out conclusion of this node offered the
      // term.
      if (!supplies)
        for (const auto& c : ru._rConcs)
          if (auto k = kFactView(c); k && k->first == DnK && offers(k->second)) {
            supplies = true;
            break;
          }
      if (!supplies) continue;
      // Computed for the first supplier found and kept for later ones, so a call that finds no
      // supplier does not force the ordering relation.
      if (!after) after = utils::reachableSet(std::vector<NodeId>{i}, *lessRel);
      // A supplier reachable from i comes later than i and cannot help it; one that is not
      // reachable settles the answer.
      if (!after->contains(j)) return true;
    }
    return false;
  }

  // Weaker than currentlyDeducible, as it ignores the graph: message variables are allowed, while
  // a fresh name or fresh variable rules the term out.
  bool constructible(const term::LNTerm& m) const {
    return !anyLiteral(m, [](term::LSort srt) { return srt == term::LSortFresh; }) &&
           !term::containsPrivate(m);
  }

  // The order of the tests is the order of precedence. A loop breaker is reported as such whatever
  // its kind, and with a KU guard among the formulas an UpK action goal is "useful1" before its
  // term is examined. An UpK goal that fails the later tests ends as "useful2", like the goals of
  // other kinds.
  std::string usefulness(const Goal& g, const GoalStatus& st) const {
    if (st._gsLoopBreaker) return " (loop breaker)";
    if (const auto* a = std::get_if<ActionG>(&g))
      if (auto k = kFactView(a->action); k && k->first == UpK) {
        if (*kuGuard) return " (useful1)";
        if (currentlyDeducible(a->node, k->second)) return " (currently deducible)";
        if (constructible(k->second)) return " (probably constructible)";
      }
    return " (useful2)";
  }

  // The usefulness stands in quotes with its leading blank inside, directly after the rest. Goal 3
  // at a node of rule Send, not a loop breaker and rated useful2, gives: nr: 3 (from rule Send)"
  // (useful2)". A loop breaker is named twice, outside the quotes and inside.
  Doc goalLine(const Goal& g, const GoalStatus& st) const {
    std::string c = "nr: " + st._gsNr.toString();
    const NodeId* at = nullptr;
    if (const auto* a = std::get_if<ActionG>(&g)) at = &a->node;
    if (const auto* p = std::get_if<PremiseG>(&g)) at = &p->prem.first;
    // Only action and premise goals have a node here; the rule part is left out for other goals
    // and when the lookup finds no rule.
    if (at)
      if (const RuleACInst* r = nodeRuleSafe(*at, s)) c += " (from rule " + getRuleName(*r) + ")";
    if (st._gsLoopBreaker) c += " (loop breaker)";
    c += '"';
    c += usefulness(g, st);
    c += '"';
    return utils::besideSp(prettyGoal(g), lineComment_(c));
  }
};

Doc goalListing(const System& s, bool solved) {
  // One context serves the whole listing, so its lazy values are shared by the lines but not
  // between the solved and unsolved listings.
  ListingContext ctx(s);
  std::vector<Doc> ds;
  for (const auto& [g, st] : s._sGoals)
    if (st._gsSolved == solved) ds.push_back(ctx.goalLine(g, st));
  return utils::vsep(ds);
}

}  // namespace

Doc prettyNonGraphSystem(const System& s) {
  return utils::vsep({
      section("last", s._sLastAtom ? term::prettyNodeId(*s._sLastAtom) : utils::text("none")),
      section("formulas", formulas(*s._sFormulas)),
      section("subterms", prettySubtermStore(*s._sSubtermStore)),
      section("equations", prettyEqStore(*s._sEqStore)),
      section("lemmas", formulas(*s._sLemmas)),
      section("allowed cases",
              utils::text(s._sSourceKind == SourceKind::RawSource ? "raw" : "refined")),
      section("solved formulas", formulas(*s._sSolvedFormulas)),
      section("unsolved constraints", goalListing(s, false)),
      section("solved constraints", goalListing(s, true)),
  });
}

Doc prettySystem(const System& s) {
  std::vector<Doc> nodes;
  for (const auto& n : s._sNodes) nodes.push_back(prettyNode(n));
  std::vector<Doc> actions;
  // The node variable becomes the atom's time term, so that an unsolved action prints in the same
  // form as an action atom in a formula.
  for (const auto& [i, f] : unsolvedActionAtoms(s))
    actions.push_back(prettyNAtom(LNTermAtom(Action<term::LNTerm>{term::varTerm(i), f})));
  std::vector<Doc> edges;
  for (const Edge& e : s._sEdges) edges.push_back(prettyEdge(e));
  std::vector<Doc> less;
  for (const LessAtom& a : s._sLessAtoms) less.push_back(prettyLess(a));
  // The unsolved constraints are listed beside the graph and once more within the non-graph part.
  return utils::vcat({
      section("nodes", utils::vcat(nodes)),
      section("actions", utils::fsep(utils::punctuate(utils::comma(), actions))),
      section("edges", utils::fsep(utils::punctuate(utils::comma(), edges))),
      section("less", utils::fsep(utils::punctuate(utils::comma(), less))),
      section("unsolved constraints", goalListing(s, false)),
      prettyNonGraphSystem(s),
  });
}

Doc prettySource(const Source& src) {
  std::vector<Doc> ds{prettyGoal(src._cdGoal)};
  // Cases are numbered from 1 in their stored order; the first component of each case is not
  // printed.
  std::size_t k = 1;
  for (const auto& c : src._cdCases)
    ds.push_back(
        utils::fsep({utils::beside(utils::keyword_("Case " + std::to_string(k++)), utils::colon()),
                     utils::nest(2, prettySystem(c.second))}));
  return utils::vcat(ds);
}

}  // namespace diduro
