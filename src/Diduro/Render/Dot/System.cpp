// The abbreviation legend and the driver that draws a whole system.
#include <algorithm>
#include <functional>

#include "Diduro/Render/Dot.hpp"
#include "term/Position.hpp"
#include "term/Pretty.hpp"

namespace diduro::dot {

namespace {

// Uses the same layout as node labels, so long terms may contain line breaks, which legendTable
// has to split.
std::string termText(const term::LNTerm& t) {
  return renderLabelDoc(term::prettyNTerm(t));
}

// Used when the graph has no clusters. Graphviz applies default attributes only to nodes and edges
// declared after them, so a preset must run before anything is drawn.
void flatPreset(utils::DotGen& g) {
  g.attribute("nodesep", "0.3");
  g.attribute("ranksep", "0.3");
  g.nodeAttributes(
      {{"fontsize", "8"}, {"fontname", "Helvetica"}, {"width", "0.3"}, {"height", "0.2"}});
  g.edgeAttributes({{"fontsize", "8"}, {"fontname", "Helvetica"}});
}

// The counterpart for graphs with clusters, with wider spacing and thicker edges. Attributes given
// on a single node or edge, such as the colour of a dependency edge, override these defaults.
void clusterPreset(utils::DotGen& g) {
  for (const auto& [k, v] :
       std::vector<std::pair<const char*, const char*>>{{"nodesep", "0.8"},
                                                        {"ranksep", "0.8"},
                                                        {"sep", "4"},
                                                        {"splines", "true"},
                                                        {"overlap", "false"},
                                                        {"pack", "true"},
                                                        {"packmode", "cluster"},
                                                        {"concentrate", "true"},
                                                        {"compound", "true"},
                                                        {"remincross", "true"},
                                                        {"mclimit", "10"},
                                                        {"nslimit", "20"},
                                                        {"nslimit1", "20"},
                                                        {"ordering", "out"},
                                                        {"rankdir", "TB"},
                                                        {"showboxes", "false"},
                                                        {"clusterrank", "local"}})
    g.attribute(k, v);
  g.nodeAttributes({{"fontsize", "8"},
                    {"fontname", "Helvetica"},
                    {"width", "0.3"},
                    {"height", "0.2"},
                    {"margin", "0.05,0.05"},
                    {"shape", "ellipse"}});
  g.edgeAttributes({{"fontsize", "8"},
                    {"fontname", "Helvetica"},
                    {"penwidth", "1.5"},
                    {"arrowsize", "0.5"},
                    {"color", "black"},
                    {"style", "solid"},
                    {"weight", "8"}});
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
// g++ 12 takes the temporary statement's move through every alternative of its variant and
// reports the optional id of the subgraph alternative, which the temporary does not hold, as
// maybe uninitialized (a false positive of std::variant's move constructor).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// These statements go inside the subgraph and affect that cluster alone. Border and filling share
// one colour, so the box appears as a single area.
std::vector<utils::DotStatement> clusterAttributes(const std::string& name,
                                                   const std::string& colour) {
  std::vector<utils::DotStatement> out;
  for (const auto& [k, v] : std::vector<std::pair<const char*, std::string>>{{"nodesep", "0.6"},
                                                                             {"ranksep", "0.6"},
                                                                             {"label", name},
                                                                             {"style", "filled"},
                                                                             {"color", colour},
                                                                             {"penwidth", "2"},
                                                                             {"fillcolor", colour},
                                                                             {"overlap", "false"},
                                                                             {"sep", "4"}})
    out.push_back(utils::DotStatement{utils::DotGraphAttribute{k, v}});
  return out;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

// Orders the legend so that an abbreviation comes before each row whose expansion uses it, and
// otherwise favours ascending names. This is a topological sort: reversed depth-first post-order
// over a "used in" relation.
std::vector<std::pair<term::LNTerm, term::LNTerm>> legendRows(const graph::Abbreviations& a) {
  std::vector<std::pair<std::string, std::pair<term::LNTerm, term::LNTerm>>> entries;
  for (const auto& [t, v] : a) entries.emplace_back(termText(v.first), v);
  // Sorted in descending order because the final reversal turns it round: unrelated A, B and C are
  // visited as C, B, A and come out as A, B, C.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& x, const auto& y) { return x.first > y.first; });
  const std::size_t n = entries.size();
  std::vector<std::vector<std::size_t>> succ(n);
  // An edge i to j means that abbreviation i occurs inside expansion j. If B is used in the
  // expansion of A, then B leads to A; A is finished first, and the reversal puts B ahead. All
  // pairs are tested, so the work grows with the square of the table size.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (term::isProperSubterm(entries[i].second.first, entries[j].second.second))
        succ[i].push_back(j);
  // Depth-first post-order from the roots in ascending order, reversed; iterative, since a long
  // chain of abbreviations must not exhaust the stack.
  std::vector<char> seen(n, 0);
  std::vector<std::size_t> post;
  for (std::size_t root = 0; root < n; ++root) {
    if (seen[root]) continue;
    seen[root] = 1;
    // Each stack entry holds a vertex and the position of its next successor to try, which
    // replaces the call frame of a recursive search.
    std::vector<std::pair<std::size_t, std::size_t>> stack{{root, 0}};
    while (!stack.empty()) {
      // These are references into the stack, and emplace_back may move its storage. That is why
      // next is advanced and w copied out beforehand, and neither reference is used after the
      // push.
      auto& [v, next] = stack.back();
      if (next < succ[v].size()) {
        const std::size_t w = succ[v][next++];
        if (!seen[w]) {
          seen[w] = 1;
          stack.emplace_back(w, 0);
        }
      } else {
        // A vertex is recorded only once its successors are done; v must be read before the pop
        // destroys its entry.
        post.push_back(v);
        stack.pop_back();
      }
    }
  }
  std::vector<std::pair<term::LNTerm, term::LNTerm>> out;
  for (auto it = post.rbegin(); it != post.rend(); ++it) out.push_back(entries[*it].second);
  return out;
}

// Each row has three cells: the coloured abbreviation, an equals sign and the expansion, in the
// order in which legendRows delivers them.
utils::HtmlTable legendTable(const std::vector<std::pair<term::LNTerm, term::LNTerm>>& rows,
                             const utils::DotColour& colour) {
  utils::HtmlTable t{"1", "0", "3", "1", {}};
  for (const auto& [abbrev, expansion] : rows) {
    utils::HtmlCell third;
    const std::string text = termText(expansion);
    std::size_t start = 0;
    // Cuts the expansion at its line breaks: "ab\ncd" becomes text, break, text, with no break
    // after the last piece. When no newline is left, nl is npos and the oversized length makes
    // substr take the rest.
    while (true) {
      const std::size_t nl = text.find('\n', start);
      third.items.emplace_back(utils::HtmlText{text.substr(start, nl - start)});
      if (nl == std::string::npos) break;
      third.items.emplace_back(utils::HtmlBreakLeft{});
      start = nl + 1;
    }
    t.rows.push_back(
        {utils::HtmlCell{{utils::HtmlFont{utils::dotColourText(colour), termText(abbrev)}}},
         utils::HtmlCell{{utils::HtmlText{"="}}}, std::move(third)});
  }
  return t;
}

// Has to run after the nodes are drawn, because it finds the graph's sinks through state_.
void DotRenderer::dotLegend() {
  const utils::HtmlTable table =
      legendTable(legendRows(graph_._gAbbreviations.get()), options_._doAbbrevColor);
  const DotNodeId legend = gen_.scope([&] {
    // The rank applies to the enclosing scope only, so Graphviz puts the legend on the lowest rank
    // without moving other nodes into that group.
    gen_.attribute("rank", "sink");
    return gen_.node({{"shape", "plain"}, utils::htmlLabel(table)});
  });
  for (const graph::Node& sink : graph::getGraphSinks(graph_)) {
    // Invisible edges pull the legend below the sinks. A sink without an entry of its own, such as
    // one drawn just as a missing premise, is skipped instead of causing a fatal error.
    if (auto d = lookupDotNode(state_, sink._nNodeId)) gen_.edge(*d, legend, {{"style", "invis"}});
  }
}

// The cluster's colour is also passed to its nodes as fill, where a rule's own colour still takes
// precedence.
void DotRenderer::dotCluster(const graph::Cluster& c) {
  const std::string colour = clusterColor(c._cName);
  gen_.subgraph(utils::createClusterNodeId(c._cName), clusterAttributes(c._cName, colour), [&] {
    for (const graph::Node& n : c._cNodes) dotNode(n, colour);
  });
}

void dotSystemCompact(const GraphOptions& go, const DotOptions& dopts, const System& s,
                      utils::DotGen& gen) {
  const Graph g = graph::systemToGraph(s, go);
  const graph::GraphRepr& repr = g._gRepr.get();
  // Colours are computed from the whole system, not from the graph, and the renderer later finds
  // them by rule info.
  DotRenderer r(g, nodeColorMap(s), dopts, gen);
  if (repr._grClusters.empty())
    flatPreset(gen);
  else
    clusterPreset(gen);
  // Nodes and clusters come before edges: an edge whose end is not yet registered would draw a
  // substitute node, and the real one would then appear as a second node.
  for (const graph::Node& n : repr._grNodes) r.dotNode(n, std::nullopt);
  for (const graph::Cluster& c : repr._grClusters) r.dotCluster(c);
  r.dotEdges(repr._grEdges);
  // Cluster edges are gathered first and drawn in one call outside the subgraphs. dotEdges merges
  // ordering atoms per call, so atoms from different clusters on the same pair of nodes become one
  // edge, while those among the top-level edges stay separate.
  std::vector<graph::Edge> clusterEdges;
  for (const graph::Cluster& c : repr._grClusters)
    clusterEdges.insert(clusterEdges.end(), c._cEdges.begin(), c._cEdges.end());
  r.dotEdges(clusterEdges);
  if (g._gOptions._goAbbreviate && !g._gAbbreviations.get().empty()) r.dotLegend();
}

}  // namespace diduro::dot
