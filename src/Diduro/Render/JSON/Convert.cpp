// Constraint-system graphs to JSON graph records, and the text filters of the export.
#include <array>

#include "Diduro/Model/FactText.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Render/JSON.hpp"
#include "term/Codec.hpp"
#include "term/Pretty.hpp"
#include "utils/Doc.hpp"
#include "utils/Show.hpp"

namespace diduro::json {

namespace {

// The id joins the shown node and the premise index: a node shown as #i gives #i:p0 for its first
// premise. Facts and edge targets both take their ids from here, so a change in the format keeps
// them matched.
std::string premId(const NodeId& v, std::int64_t i) {
  return utils::show(v) + ":p" + std::to_string(i);
}
// The counterpart for conclusions, used for the fact ids of a node and for the sources of system
// and chain edges.
std::string concId(const NodeId& v, std::int64_t i) {
  return utils::show(v) + ":c" + std::to_string(i);
}

// Rendering may break long documents over several lines; the filter joins them again so that
// labels stay on one line.
std::string renderClean(const utils::Doc& d) {
  return cleanRenderedText(utils::render(d));
}

JSONGraphNodeFact emptyFact(std::string id) {
  return JSONGraphNodeFact(std::move(id), "", "", "", {}, "");
}

std::vector<JSONGraphNodeFact> factsWithId(bool showTexts, const std::vector<LNFact>& fs,
                                           const NodeId* v, bool prems) {
  std::vector<JSONGraphNodeFact> out;
  out.reserve(fs.size());
  for (std::size_t i = 0; i < fs.size(); ++i) {
    const auto k = static_cast<std::int64_t>(i);
    // A null v marks a list of actions, and prems is then ignored. Actions share the one id
    // "action", which suffices because edges refer to premises, conclusions or whole nodes, not to
    // actions.
    const std::string id = !v ? std::string("action") : prems ? premId(*v, k) : concId(*v, k);
    out.push_back(factToJSONGraphNodeFact(showTexts, id, fs[i]));
  }
  return out;
}

// The first of: a K fact at either end, a persistent fact at either end, a protocol fact at
// either end; premise before conclusion at each step.
std::string systemEdgeRelation(const graph::Graph& g, const NodeConc& c, const NodePrem& p) {
  // Either end may fail to resolve. The tests below count an empty result as no match, so an edge
  // with both ends unresolved ends up as "default".
  const std::optional<LNFact> prem = graph::resolveNodePremFact(p, g);
  const std::optional<LNFact> conc = graph::resolveNodeConcFact(c, g);
  auto k = [](const std::optional<LNFact>& f) { return f && kFactView(*f).has_value(); };
  auto persistent = [](const std::optional<LNFact>& f) { return f && isPersistentFact(*f); };
  auto proto = [](const std::optional<LNFact>& f) { return f && isProtoFact(*f); };
  // The order of the tests decides when several hold: an edge with a persistent protocol fact is
  // reported as "PersistentFact", not "ProtoFact", and a K fact at either end wins over both.
  if (k(prem) || k(conc)) return "KFact";
  if (persistent(prem) || persistent(conc)) return "PersistentFact";
  if (proto(prem) || proto(conc)) return "ProtoFact";
  return "default";
}

std::vector<JSONGraphNode> nodes(bool showTexts, const graph::Graph& g,
                                 const std::vector<graph::Node>& ns) {
  std::vector<JSONGraphNode> out;
  out.reserve(ns.size());
  for (const graph::Node& n : ns) out.push_back(nodeToJSONGraphNode(showTexts, g, n));
  return out;
}
std::vector<JSONGraphEdge> edges(const graph::Graph& g, const std::vector<graph::Edge>& es) {
  std::vector<JSONGraphEdge> out;
  out.reserve(es.size());
  for (const graph::Edge& e : es) out.push_back(edgeToJSONGraphEdge(g, e));
  return out;
}

}  // namespace

JSONGraphs sequentsToJSONGraphs(bool showTexts, const LabelledGraphs& graphs) {
  std::vector<JSONGraph> out;
  out.reserve(graphs.size());
  for (const auto& [label, g] : graphs) {
    const graph::GraphRepr& repr = g._gRepr.get();
    std::vector<JSONGraphCluster> clusters;
    clusters.reserve(repr._grClusters.size());
    // Cluster members go through the same helpers as the top-level ones and with the whole graph
    // g, because an edge's relation is found by resolving facts in the graph, not in the cluster.
    for (const graph::Cluster& c : repr._grClusters)
      clusters.emplace_back(c._cName, nodes(showTexts, g, c._cNodes), edges(g, c._cEdges));
    std::vector<JSONGraphAbbrev> abbrevs;
    // The map's key is the term being abbreviated; its value pairs the abbreviation with the
    // expansion, in that order.
    for (const auto& [t, ae] : g._gAbbreviations.get())
      abbrevs.emplace_back(termToJSONGraphNodeTerm(showTexts, t),
                           termToJSONGraphNodeTerm(showTexts, ae.first),
                           termToJSONGraphNodeTerm(showTexts, ae.second));
    out.emplace_back(true, "Orvel prover constraint system", label,
                     nodes(showTexts, g, repr._grNodes), edges(g, repr._grEdges),
                     std::move(clusters), std::move(abbrevs));
  }
  return JSONGraphs(std::move(out));
}

JSONGraphNode nodeToJSONGraphNode(bool showTexts, const graph::Graph& /*g*/, const graph::Node& n) {
  const NodeId& v = n._nNodeId;
  std::string id = utils::show(v);
  return std::visit(
      [&](const auto& t) -> JSONGraphNode {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, graph::SystemNode>) {
          const RuleACInst& r = t.rule;
          std::string type;
          // The intruder test must come first, because std::get<0> in the next branch throws
          // std::bad_variant_access when the intruder alternative is held.
          if (std::holds_alternative<IntrInfo<IntrRuleACInfo>>(r._rInfo)) {
            type = "isIntruderRule";
          } else if (std::holds_alternative<FreshRule>(std::get<0>(r._rInfo).info._praciName)) {
            type = "isFreshRule";
          } else {
            type = "isProtocolRule";
          }
          JSONGraphNodeMetadata md(factsWithId(showTexts, r._rPrems, &v, true),
                                   factsWithId(showTexts, r._rActs, nullptr, false),
                                   factsWithId(showTexts, r._rConcs, &v, false));
          return JSONGraphNode(std::move(id), std::move(type), getRuleName(r), std::move(md));
        } else if constexpr (std::is_same_v<T, graph::UnsolvedActionNode>) {
          std::string label;
          // Building and rendering the documents is skipped when no texts are wanted; the label
          // then stays empty, while the facts themselves still go into the metadata below.
          if (showTexts && !t.facts.empty()) {
            std::vector<utils::Doc> ds;
            ds.reserve(t.facts.size());
            for (const LNFact& f : t.facts) ds.push_back(prettyLNFact(f));
            label = renderClean(utils::fsep(utils::punctuate(utils::comma(), ds)));
          }
          // The unsolved facts are stored as actions, leaving premises and conclusions empty.
          JSONGraphNodeMetadata md({}, factsWithId(showTexts, t.facts, nullptr, false), {});
          return JSONGraphNode(std::move(id), "unsolvedActionAtom", std::move(label),
                               std::move(md));
        } else if constexpr (std::is_same_v<T, graph::LastActionAtom>) {
          // The label is copied before id is moved into the record.
          std::string label = id;
          return JSONGraphNode(std::move(id), "lastAtom", std::move(label), std::nullopt);
        } else {
          // The fact of a missing end always carries index 0, whichever index the edge names.
          if (std::holds_alternative<graph::Left>(t.end))
            return JSONGraphNode(std::move(id), "missingNodeConc", "",
                                 JSONGraphNodeMetadata({}, {}, {emptyFact(concId(v, 0))}));
          return JSONGraphNode(std::move(id), "missingNodePrem", "",
                               JSONGraphNodeMetadata({emptyFact(premId(v, 0))}, {}, {}));
        }
      },
      n._nNodeType);
}

JSONGraphEdge edgeToJSONGraphEdge(const graph::Graph& g, const graph::Edge& e) {
  return std::visit(
      [&](const auto& x) -> JSONGraphEdge {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, graph::LessEdge>) {
          // An ordering joins whole nodes, so its ends are plain node ids without the :c or :p
          // suffix that the other edges carry.
          return JSONGraphEdge(utils::show(x.atom._laSmaller), "LessAtoms",
                               utils::show(x.atom._laLarger));
        } else {
          // The compile-time branch is needed because the two edge types keep their pair under
          // different member names; returning a reference avoids copying the pair.
          const auto& [c, p] = [&]() -> const std::pair<NodeConc, NodePrem>& {
            if constexpr (std::is_same_v<T, graph::SystemEdge>) {
              return x.edge;
            } else {
              return x.chain;
            }
          }();
          // Chains skip the fact lookup, as their relation name is fixed.
          std::string rel =
              std::is_same_v<T, graph::SystemEdge> ? systemEdgeRelation(g, c, p) : "unsolvedChain";
          return JSONGraphEdge(concId(c.first, c.second.getConcIdx), std::move(rel),
                               premId(p.first, p.second.getPremIdx));
        }
      },
      e);
}

JSONGraphNodeFact factToJSONGraphNodeFact(bool showTexts, const std::string& id, const LNFact& f) {
  // Indexed by the position of the fact tag's alternative, so index 4 gives "KUFact". The entries
  // must stay in the order and number of those alternatives.
  static constexpr std::array<const char*, 8> kTags = {
      "ProtoFact", "FreshFact", "OutFact", "InFact", "KUFact", "KDFact", "DedFact", "TermFact"};
  std::vector<JSONGraphNodeTerm> terms;
  terms.reserve(f.factTerms.size());
  for (const term::LNTerm& t : f.factTerms) terms.push_back(termToJSONGraphNodeTerm(showTexts, t));
  return JSONGraphNodeFact(id, kTags[f.factTag.index()], showFactTag(f.factTag),
                           isPersistentFact(f) ? "!" : "", std::move(terms),
                           showTexts ? renderClean(prettyLNFact(f)) : std::string());
}

JSONGraphNodeTerm termToJSONGraphNodeTerm(bool showTexts, const term::LNTerm& t) {
  // Literals end the recursion and keep their text even when showTexts is false, since that text
  // is their whole content.
  if (t.isLit()) return Const(utils::show(t.getLit()));
  const term::FunSym& f = t.sym();
  std::string name;
  if (const auto* n = std::get_if<term::NoEq>(&f)) {
    std::string quoted;
    // The name is first written in its shown form and then stripped of the enclosing quotes, so
    // any escapes that showBytes adds remain in the result.
    utils::showBytes(quoted, n->name);
    name = unquoteShown(quoted);
  } else if (const auto* ac = std::get_if<term::AC>(&f)) {
    name = utils::show(ac->sym);
  } else {
    // Symbols of other kinds lose their tree form: the whole term, arguments included, becomes one
    // text.
    return Const("unknown term type: " + utils::show(t));
  }
  std::vector<JSONGraphNodeTerm> params;
  params.reserve(t.arity());
  // Nested applications get their own printed form too: for f(g(x)) the outer record holds the
  // text of the whole term and the inner one that of g(x).
  for (const term::LNTerm& a : t.args()) params.push_back(termToJSONGraphNodeTerm(showTexts, a));
  return Funct(std::move(name), std::move(params), showTexts ? utils::show(t) : std::string());
}

std::string cleanRenderedText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  // Works on characters alone, so blanks inside quoted names shrink as well. For "a,", a break and
  // three blanks before "b", the break and two blanks are dropped, leaving "a, b".
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\n') {
      ++i;
    } else if (c == ' ' && i + 1 < s.size() && s[i + 1] == ' ') {
      // Skips a blank while another follows, so the last one of a run is the one that gets copied.
      ++i;
    } else if (c == ' ' && i + 2 < s.size() && s[i + 1] == '\n' && s[i + 2] == ' ') {
      // Jumps over a blank and the break to the blank after it. Copying the first blank would
      // leave two in a row once the break is gone.
      i += 2;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string unquoteShown(std::string_view s) {
  if (s.empty() || s.front() != '"') return std::string(s);
  bool front = true;
  // The side switches after each removal, and the loop stops at the first side without a quote. So
  // "abc" in quotes becomes abc, an opening quote without a closing one is still removed, and a
  // lone quote gives an empty text.
  while (!s.empty()) {
    if (front ? s.front() != '"' : s.back() != '"') break;
    if (front) {
      s.remove_prefix(1);
    } else {
      s.remove_suffix(1);
    }
    front = !front;
  }
  return std::string(s);
}

std::string removePseudoUnicode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    // Copy up to the next backslash whole: most of a document holds none.
    const std::size_t b = s.find('\\', i);
    if (b == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, b - i));
    i = b;
    if (i + 1 < s.size() && s[i + 1] == '\\') {
      // An escaped backslash: what follows it is text, not an escape.
      out.append(s.substr(i, 2));
      i += 2;
    } else if (s.substr(i, 6) == "\\u003c") {
      out += '<';
      i += 6;
    } else if (s.substr(i, 6) == "\\u003e") {
      out += '>';
      i += 6;
    } else {
      out += s[i++];
    }
  }
  return out;
}

}  // namespace diduro::json
