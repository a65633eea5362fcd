// Graphviz dot text of a constraint system: rule instances as coloured records with a port per
// premise and conclusion, dependency edges styled by the facts they carry, ordering atoms merged
// per pair of nodes and coloured by reason, role clusters and a legend of abbreviations.
//
// Everything draws through `utils::DotGen`, which owns the escaping: any name a theory holds
// yields valid dot text. No system the solver produces stops the rendering: an edge end that no
// node drew gets a placeholder node where the edge needs it.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Render/Graph/Graph.hpp"
#include "utils/Doc.hpp"
#include "utils/Dot.hpp"
#include "utils/Palette.hpp"
#include "utils/Reflect.hpp"

namespace diduro::dot {

using graph::Graph;
using graph::GraphOptions;
using utils::DotNodeId;

// ---- rendering state ------------------------------------------------------------------------

// What a field of a rule-instance record stands for: the whole node, a premise or a conclusion.
using PortTag = std::variant<std::monostate, PremIdx, ConcIdx>;
using PortList = std::vector<std::pair<PortTag, DotNodeId>>;

// The dot nodes drawn so far for nodes, premises and conclusions. A key registered again maps to
// the later dot node. `_dsSingles` is kept for symmetry with the other maps and stays empty.
struct DotState {
  std::map<NodeId, DotNodeId> _dsNodes;
  std::map<NodePrem, DotNodeId> _dsPrems;
  std::map<NodeConc, DotNodeId> _dsConcs;
  std::map<std::pair<NodeConc, NodePrem>, DotNodeId> _dsSingles;
};

DotState emptyDotState();
DotState registerDotNode(DotState s, const NodeId& v, const DotNodeId& id);
DotState registerDotPrem(DotState s, const NodePrem& p, const DotNodeId& id);
DotState registerDotConc(DotState s, const NodeConc& c, const DotNodeId& id);
// The first untagged entry stands for the node; fatal when there is none.
DotState registerRuleRecord(DotState s, const NodeId& v, const PortList& ports);
// Fatal with `error` when the key is absent.
DotNodeId requireDotNode(const DotState& s, const NodeId& v, std::string_view error);
DotNodeId requireDotPrem(const DotState& s, const NodePrem& p, std::string_view error);
DotNodeId requireDotConc(const DotState& s, const NodeConc& c, std::string_view error);
std::optional<DotNodeId> lookupDotNode(const DotState& s, const NodeId& v);

// ---- options ------------------------------------------------------------------------------

// How intruder-rule and fresh-rule instances are drawn: as full records or as small ellipses.
enum class BoringNodeStyle : std::uint8_t { FullBoringNodes, CompactBoringNodes };
using enum BoringNodeStyle;
ORVEL_ENUM(BoringNodeStyle, FullBoringNodes, CompactBoringNodes)

struct DotOptions {
  BoringNodeStyle _doNodeStyle = CompactBoringNodes;
  // The font colour of the abbreviations in the legend.
  utils::DotColour _doAbbrevColor = utils::DotColour::rgb(0, 0, 0);

  friend bool operator==(const DotOptions&, const DotOptions&) = default;
  friend auto operator<=>(const DotOptions&, const DotOptions&) = default;
};
ORVEL_RECORD(DotOptions, _doNodeStyle, _doAbbrevColor)

inline const DotOptions defaultDotOptions{CompactBoringNodes, utils::DotColour::rgb(0, 0, 0)};
inline constexpr auto doNodeStyle = utils::field(&DotOptions::_doNodeStyle);

// ---- colours ------------------------------------------------------------------------------

using NodeColorMap = std::map<RuleACInstInfo, utils::RGB>;

// 0: deconstruction and equality; 1: named protocol rules and receive; 2: construction, coerce
// and the other constructions; 3: the fresh-value rule and send.
int ruleColorClass(const RuleACInst& r);
// A rule's own colour, else a light palette colour by class and position among the instances.
NodeColorMap nodeColorMap(const System& s);
// "#RRGGBB4C" hashed from the base part of the cluster's name.
std::string clusterColor(std::string_view name);

// ---- labels -------------------------------------------------------------------------------

// The fact as a node shows it, long terms replaced by their abbreviations when the graph asks.
utils::Doc factLabelDoc(const Graph& g, const LNFact& f);
std::vector<utils::Doc> factLabelDocs(const Graph& g, const std::vector<LNFact>& fs);
// Page mode, 100 columns, 1.5 ribbons per line.
std::string renderLabelDoc(const utils::Doc& d);
// Gives the fields of one record row about 130 columns in proportion to their one-line lengths,
// at least 30 each; leading blanks are widened by half so that indentation survives the font.
std::vector<std::pair<PortTag, std::string>> balanceRow(
    const std::vector<std::pair<PortTag, utils::Doc>>& row);

// ---- edges (pure parts) -------------------------------------------------------------------

std::string reasonColor(Reason r);
// The colours of the reasons, most important first, each weighted 1/n when there are n > 1.
std::string lessEdgeColor(const std::vector<LessAtom>& atoms);
utils::DotAttrs systemEdgeAttributes(const Graph& g, const NodeConc& src, const NodePrem& tgt);

// ---- legend (pure parts) ------------------------------------------------------------------

// (abbreviation, expansion) pairs: descending by abbreviation text, then an abbreviation before
// every entry whose expansion holds it.
std::vector<std::pair<term::LNTerm, term::LNTerm>> legendRows(const graph::Abbreviations& a);
utils::HtmlTable legendTable(const std::vector<std::pair<term::LNTerm, term::LNTerm>>& rows,
                             const utils::DotColour& colour);

// ---- the renderer -------------------------------------------------------------------------

// One rendering: the environment (graph, colour map, options), the state and the writer.
class DotRenderer {
 public:
  DotRenderer(const Graph& g, NodeColorMap colours, DotOptions options, utils::DotGen& gen)
      : graph_(g), colours_(std::move(colours)), options_(std::move(options)), gen_(gen) {}

  const Graph& graph() const { return graph_; }
  const NodeColorMap& colours() const { return colours_; }
  const DotOptions& options() const { return options_; }
  const DotState& state() const { return state_; }
  utils::DotGen& gen() { return gen_; }

  DotNodeId dotEllipseNode(std::string_view label, const utils::DotAttrs& extras);
  DotNodeId dotShapedNode(std::string_view shape, const utils::Doc& label);
  PortList dotRuleNode(const NodeId& v, const RuleACInst& r,
                       const std::optional<std::string>& fill);
  void dotNode(const graph::Node& n, const std::optional<std::string>& fill);
  void dotCluster(const graph::Cluster& c);
  void dotEdges(const std::vector<graph::Edge>& edges);
  void dotEdge(const graph::Edge& e);
  void dotConcPremEdge(const utils::DotAttrs& attrs, const NodeConc& src, const NodePrem& tgt);
  void dotLessEdge(const NodeId& smaller, const NodeId& larger, const std::string& colour);
  void dotLegend();

 private:
  // The rule field's document: id, rule name and the shown actions.
  utils::Doc ruleRowDoc(const NodeId& v, const RuleACInst& r) const;

  const Graph& graph_;
  NodeColorMap colours_;
  DotOptions options_;
  DotState state_ = emptyDotState();
  utils::DotGen& gen_;
};

// The whole system as statements appended to `gen`.
void dotSystemCompact(const GraphOptions& go, const DotOptions& dopts, const System& s,
                      utils::DotGen& gen);

}  // namespace diduro::dot
