/*
 * Turns a constraint system and display options into a drawable graph, and reads level names from
 * text. The system is compressed on request, then simplified; rule instances, open actions, the
 * last atom and dangling edge ends become nodes, and the flat result is clustered. That work sits
 * in a lazy value, and the abbreviation table is a second lazy value that forces the first. Sinks
 * and comparisons read these values, while facts are resolved in the system as given.
 */
#include "Diduro/Render/Graph/Graph.hpp"

#include <cstddef>
#include <utility>

#include "Diduro/Render/Graph/Simplification.hpp"
#include "utils/List.hpp"

namespace diduro::graph {

// ---- levels --------------------------------------------------------------------------------

std::int64_t levelNum(SimplificationLevel l) {
  return static_cast<std::int64_t>(l);
}

namespace {

// A cursor over the text of a level or a list of levels.
struct LevelReader {
  std::string_view text;
  std::size_t pos = 0;

  static bool isIdentChar(char c) {
    // Where char is signed, the cast is what lets bytes from 0x80 up pass the last test. They
    // count as word characters, so SL2 followed directly by a non-ASCII letter is not a level.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' ||
           c == '\'' || u >= 0x80;
  }
  void skipSpace() {
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r')))
      ++pos;
  }
  bool eat(char c) {
    skipSpace();
    if (pos < text.size() && text[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  bool atEnd() {
    skipSpace();
    return pos == text.size();
  }
  // A whole word: the longest run of identifier characters.
  std::optional<SimplificationLevel> level() {
    skipSpace();
    const std::size_t start = pos;
    while (pos < text.size() && isIdentChar(text[pos])) ++pos;
    // SL10 is taken whole and matches nothing, rather than reading as SL1 with a rest; an empty
    // run, as after the comma in [SL1,], fails too.
    const std::string_view word = text.substr(start, pos - start);
    if (word == "SL0") return SimplificationLevel::SL0;
    if (word == "SL1") return SimplificationLevel::SL1;
    if (word == "SL2") return SimplificationLevel::SL2;
    if (word == "SL3") return SimplificationLevel::SL3;
    return std::nullopt;
  }
  // `item` inside any number of balanced parentheses.
  template <class Item>
  auto parenthesised(Item item) -> decltype(item()) {
    // Counts the opening parentheses, then demands as many closing ones: ((SL2)) sets open to 2
    // and passes, while ((SL2) fails on the second closing one.
    std::size_t open = 0;
    while (eat('(')) ++open;
    auto x = item();
    if (!x) return std::nullopt;
    for (; open > 0; --open)
      if (!eat(')')) return std::nullopt;
    return x;
  }
  std::optional<std::vector<SimplificationLevel>> list() {
    if (!eat('[')) return std::nullopt;
    std::vector<SimplificationLevel> out;
    // An empty list is a successful read of no levels, distinct from nullopt.
    if (eat(']')) return out;
    do {
      auto l = parenthesised([&] { return level(); });
      if (!l) return std::nullopt;
      out.push_back(*l);
    } while (eat(','));
    if (!eat(']')) return std::nullopt;
    return out;
  }
};

}  // namespace

std::optional<SimplificationLevel> readSimplificationLevel(std::string_view text) {
  LevelReader r{text};
  auto l = r.parenthesised([&] { return r.level(); });
  if (!l || !r.atEnd()) return std::nullopt;
  return l;
}

std::optional<std::vector<SimplificationLevel>> readSimplificationLevels(std::string_view text) {
  LevelReader r{text};
  auto ls = r.parenthesised([&] { return r.list(); });
  if (!ls || !r.atEnd()) return std::nullopt;
  return ls;
}

// ---- construction --------------------------------------------------------------------------

namespace {

GraphRepr buildRepr(const System& given, const GraphOptions& opts) {
  const System compressed = opts._goCompress ? compressSystem(given) : given;
  const System s = simplifySystem(levelNum(opts._goSimplificationLevel), compressed);

  std::vector<Node> nodes;
  for (const auto& [id, rule] : s._sNodes) nodes.push_back(Node{id, SystemNode{rule}});
  auto byNode = utils::collectBy([](const std::pair<NodeId, LNFact>& a) { return a.first; },
                                 unsolvedActionAtoms(s._sGoals));
  for (auto& [id, atoms] : byNode) {
    std::vector<LNFact> facts;
    facts.reserve(atoms.size());
    for (auto& a : atoms) facts.push_back(std::move(a.second));
    nodes.push_back(Node{id, UnsolvedActionNode{std::move(facts)}});
  }
  if (s._sLastAtom) nodes.push_back(Node{*s._sLastAtom, LastActionAtom{}});
  // Every end of a dependency edge gets a node, which the renderers rely on: an edge between
  // two absent nodes yields both missing nodes, its source's first.
  for (const diduro::Edge& e : s._sEdges) {
    // Only the rule nodes are consulted, so an identifier that already has an open-action or
    // last-atom node still gets a missing node, and an absent end named by two edges gets one for
    // each.
    const bool srcPresent = s._sNodes.contains(e.eSrc.first);
    const bool tgtPresent = s._sNodes.contains(e.eTgt.first);
    if (!srcPresent) nodes.push_back(Node{e.eSrc.first, MissingNode{Left{e.eSrc.second}}});
    if (!tgtPresent) nodes.push_back(Node{e.eTgt.first, MissingNode{Right{e.eTgt.second}}});
  }

  std::vector<Edge> edges;
  for (const diduro::Edge& e : s._sEdges) edges.push_back(SystemEdge{{e.eSrc, e.eTgt}});
  for (const LessAtom& a : s._sLessAtoms) edges.push_back(LessEdge{a});
  for (auto& chain : unsolvedChains(s._sGoals)) edges.push_back(UnsolvedChain{std::move(chain)});

  GraphRepr flat{{}, std::move(nodes), std::move(edges)};
  return opts._goClustering ? addIntelligentClusterUsingSimilarNames(flat) : addClusterByRole(flat);
}

}  // namespace

Graph systemToGraph(const System& s, const GraphOptions& opts) {
  // Both closures may run long after this call returns, so they capture copies, not references.
  // The second holds a copy of the lazy handle, which shares its value, so reading the table first
  // computes the representation once for both. Later changes to the graph's options do not reach
  // them.
  utils::Lazy<GraphRepr> repr([s, opts] { return buildRepr(s, opts); });
  utils::Lazy<Abbreviations> abbreviations(
      [repr] { return computeAbbreviations(repr.get(), defaultAbbreviationOptions); });
  return Graph{s, opts, std::move(repr), std::move(abbreviations)};
}

bool operator==(const Graph& a, const Graph& b) {
  // The lazy values are computed here only when system and options are equal, because && stops at
  // the first difference.
  return a._gSystem == b._gSystem && a._gOptions == b._gOptions &&
         a._gRepr.get() == b._gRepr.get() && a._gAbbreviations.get() == b._gAbbreviations.get();
}

std::weak_ordering operator<=>(const Graph& a, const Graph& b) {
  if (std::weak_ordering c = a._gSystem <=> b._gSystem; c != 0) return c;
  if (std::weak_ordering c = a._gOptions <=> b._gOptions; c != 0) return c;
  if (std::weak_ordering c = a._gRepr.get() <=> b._gRepr.get(); c != 0) return c;
  return a._gAbbreviations.get() <=> b._gAbbreviations.get();
}

std::vector<Node> getGraphSinks(const Graph& g) {
  std::vector<Node> out;
  // The entries are a temporary of this loop, so moving nodes out of them leaves the graph
  // untouched.
  for (auto& [node, id, succ] : toEdgeList(g._gRepr.get()))
    if (succ.empty()) out.push_back(std::move(node));
  return out;
}

std::optional<LNFact> resolveNodePremFact(const NodePrem& p, const Graph& g) {
  // The lookup goes to the stored system, not to the simplified one behind the representation;
  // null means no rule instance has this identifier.
  const RuleACInst* r = g._gSystem._sNodes.lookup(p.first);
  if (!r) return std::nullopt;
  return lookupPrem(p.second, *r);
}

std::optional<LNFact> resolveNodeConcFact(const NodeConc& c, const Graph& g) {
  const RuleACInst* r = g._gSystem._sNodes.lookup(c.first);
  if (!r) return std::nullopt;
  return lookupConc(c.second, *r);
}

}  // namespace diduro::graph
