// The entry point of the graph model: a constraint system and the graph options give a `Graph`,
// whose representation and abbreviation table are computed when first read. The system is
// compressed and its ordering atoms reduced for display only; the graph keeps it as given.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Render/Graph/Abbreviation.hpp"
#include "Diduro/Render/Graph/GraphRepr.hpp"
#include "utils/Accessor.hpp"
#include "utils/Lazy.hpp"
#include "utils/Reflect.hpp"

namespace diduro::graph {

// How far ordering atoms are reduced: SL0 and SL1 not at all, SL2 sparing atoms of reason
// formula or adversary, SL3 fully. The text is the name at every precedence.
enum class SimplificationLevel : std::uint8_t { SL0, SL1, SL2, SL3 };
ORVEL_ENUM(SimplificationLevel, SL0, SL1, SL2, SL3)

std::int64_t levelNum(SimplificationLevel l);

// One level name as a whole word, inside any number of parentheses, white space around every
// token; upper case only. Anything else reads as nothing.
std::optional<SimplificationLevel> readSimplificationLevel(std::string_view text);
// The bracketed, comma-separated list form, each element as above.
std::optional<std::vector<SimplificationLevel>> readSimplificationLevels(std::string_view text);

struct GraphOptions {
  SimplificationLevel _goSimplificationLevel = SimplificationLevel::SL2;
  // For the renderers only.
  bool _goShowAutoSource = false;
  // False: clusters by role; true: by similar rule names.
  bool _goClustering = false;
  // For the renderers only: the table is computed either way.
  bool _goAbbreviate = true;
  bool _goCompress = true;

  friend bool operator==(const GraphOptions&, const GraphOptions&) = default;
  friend std::strong_ordering operator<=>(const GraphOptions&, const GraphOptions&) = default;
};

inline constexpr GraphOptions defaultGraphOptions{SimplificationLevel::SL2, false, false, true,
                                                  true};

inline constexpr auto goSimplificationLevel = utils::field(&GraphOptions::_goSimplificationLevel);
inline constexpr auto goShowAutoSource = utils::field(&GraphOptions::_goShowAutoSource);
inline constexpr auto goClustering = utils::field(&GraphOptions::_goClustering);
inline constexpr auto goAbbreviate = utils::field(&GraphOptions::_goAbbreviate);
inline constexpr auto goCompress = utils::field(&GraphOptions::_goCompress);

// The graph of one system. `_gRepr` and `_gAbbreviations` are computed on first read, once, and
// every reader (from any thread) sees that one value; copies share it.
struct Graph {
  System _gSystem;
  GraphOptions _gOptions;
  utils::Lazy<GraphRepr> _gRepr;
  utils::Lazy<Abbreviations> _gAbbreviations;

  friend bool operator==(const Graph& a, const Graph& b);
  friend std::weak_ordering operator<=>(const Graph& a, const Graph& b);
};

// Get, set and modify a field whose value is computed on first read; a set value is ready.
template <class T>
struct LazyFieldAccessor {
  using Whole = Graph;
  using Part = T;
  utils::Lazy<T> Graph::*member;

  const T& get(const Graph& g) const { return (g.*member).get(); }
  Graph set(Graph g, T value) const {
    g.*member = utils::Lazy<T>::ready(std::move(value));
    return g;
  }
  template <class Fn>
  Graph modify(Graph g, Fn&& fn) const {
    return set(g, std::invoke(std::forward<Fn>(fn), get(g)));
  }
};

inline constexpr auto gOptions = utils::field(&Graph::_gOptions);
inline constexpr LazyFieldAccessor<GraphRepr> gRepr{&Graph::_gRepr};
inline constexpr LazyFieldAccessor<Abbreviations> gAbbreviations{&Graph::_gAbbreviations};

// Compresses (when asked), reduces the ordering atoms by level, builds and clusters the nodes
// and edges, and computes the abbreviations with the default options; all but the assembly of
// the record happens on first read.
Graph systemToGraph(const System& s, const GraphOptions& opts);

// The nodes of the representation with no outgoing edge, in adjacency-list order.
std::vector<Node> getGraphSinks(const Graph& g);

// The fact at that premise (conclusion) of that node in the graph's own system; nothing when the
// node or the index is absent.
std::optional<LNFact> resolveNodePremFact(const NodePrem& p, const Graph& g);
std::optional<LNFact> resolveNodeConcFact(const NodeConc& c, const Graph& g);

}  // namespace diduro::graph
