// A writer of Graphviz dot text: statements are collected in emission order and rendered as one
// `digraph`. The writer owns all escaping, so callers pass plain texts (names from a theory may
// hold quotes, backslashes, braces or bars) and the result is always valid dot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace utils {

// A dot node as edges address it: a node ("n4") or one field of a record ("n4:p2").
struct DotNodeId {
  std::string text;
  friend bool operator==(const DotNodeId&, const DotNodeId&) = default;
  friend auto operator<=>(const DotNodeId&, const DotNodeId&) = default;
};

// An attribute value. Plain texts are escaped when written; a prepared text (the result of
// `fixMultiLineLabel` or of a record label) is written inside quotes as it is; an HTML-like label
// is written between angle brackets.
struct DotValue {
  enum class Kind : std::uint8_t { Plain, Prepared, Html };
  Kind kind = Kind::Plain;
  std::string text;

  DotValue() = default;
  DotValue(std::string s) : text(std::move(s)) {}  // NOLINT(google-explicit-constructor)
  DotValue(const char* s) : text(s) {}             // NOLINT(google-explicit-constructor)
  DotValue(std::string_view s) : text(s) {}        // NOLINT(google-explicit-constructor)
  static DotValue prepared(std::string s) { return {Kind::Prepared, std::move(s)}; }
  static DotValue html(std::string s) { return {Kind::Html, std::move(s)}; }

  friend bool operator==(const DotValue&, const DotValue&) = default;

 private:
  DotValue(Kind k, std::string s) : kind(k), text(std::move(s)) {}
};

using DotAttr = std::pair<std::string, DotValue>;
using DotAttrs = std::vector<DotAttr>;

struct DotStatement;
struct DotGraphAttribute {
  std::string name;
  DotValue value;
  friend bool operator==(const DotGraphAttribute&, const DotGraphAttribute&) = default;
};
// With the ids `kDotNodeDefaults` / `kDotEdgeDefaults` it sets the default node / edge attributes.
struct DotGraphNode {
  DotNodeId id;
  DotAttrs attrs;
  friend bool operator==(const DotGraphNode&, const DotGraphNode&) = default;
};
struct DotGraphEdge {
  DotNodeId from;
  DotNodeId to;
  DotAttrs attrs;
  friend bool operator==(const DotGraphEdge&, const DotGraphEdge&) = default;
};
struct DotSubGraph {
  std::optional<std::string> id;  // written as it is: see `createClusterNodeId`
  std::vector<DotStatement> body;
  friend bool operator==(const DotSubGraph&, const DotSubGraph&) = default;
};
struct DotStatement {
  std::variant<DotGraphAttribute, DotGraphNode, DotGraphEdge, DotSubGraph> v;
  friend bool operator==(const DotStatement&, const DotStatement&) = default;
};

inline const DotNodeId kDotNodeDefaults{"node"};
inline const DotNodeId kDotEdgeDefaults{"edge"};

// `"` and `\` escaped, for a quoted dot string.
std::string dotEscape(std::string_view s);
// The label text to write: escaped, every line ended by a left-justified line end ("\l"), a
// trailing line break not doubled.
DotValue fixMultiLineLabel(std::string_view label);
// The id of a subgraph that Graphviz draws as a cluster: quoted, beginning with "cluster".
std::string createClusterNodeId(std::string_view name);

// Records: fields stacked vertically (`VCat`) or side by side (`HCat`).
template <class P>
struct DotField {
  std::optional<P> port;
  std::string label;
};
template <class P>
struct DotRecord;
template <class P>
struct DotRecord {
  bool vertical = false;
  std::vector<std::variant<DotField<P>, DotRecord<P>>> parts;
};
template <class P>
DotRecord<P> dotVCat(std::vector<std::variant<DotField<P>, DotRecord<P>>> parts) {
  return {true, std::move(parts)};
}
template <class P>
DotRecord<P> dotHCat(std::vector<std::variant<DotField<P>, DotRecord<P>>> parts) {
  return {false, std::move(parts)};
}
// A record field's label: escaped for a quoted string and for the record syntax, line breaks as
// left-justified line ends.
std::string escapeRecordField(std::string_view label);

// HTML-like labels: a table of rows of cells, each cell a list of items.
struct HtmlText {
  std::string text;  // XML-escaped when written
};
struct HtmlBreakLeft {};
struct HtmlFont {
  std::string colour;  // a Graphviz colour text
  std::string text;
};
using HtmlItem = std::variant<HtmlText, HtmlBreakLeft, HtmlFont>;
struct HtmlCell {
  std::vector<HtmlItem> items;
  std::string align = "left";
  std::string valign = "top";
};
struct HtmlTable {
  std::string border, cellBorder, cellSpacing, cellPadding;
  std::vector<std::vector<HtmlCell>> rows;
};
std::string xmlEscape(std::string_view s);
DotAttr htmlLabel(const HtmlTable& t);

// The writer's state: the statements so far and the numbering of fresh node ids. Nested blocks
// (`scope`, `subgraph`) share the numbering, so ids stay unique across the whole graph.
class DotGen {
 public:
  // A node with exactly these attributes, in order.
  DotNodeId rawNode(DotAttrs attrs);
  // As `rawNode`, a plain "label" value first passed through `fixMultiLineLabel`.
  DotNodeId node(DotAttrs attrs);
  void edge(const DotNodeId& from, const DotNodeId& to, DotAttrs attrs);
  void attribute(std::string name, DotValue value);
  void nodeAttributes(DotAttrs attrs);
  void edgeAttributes(DotAttrs attrs);

  // One record node of shape "record" and then `attrs`; returns its id and, per field with a
  // port, that port with the id addressing the field, in field order.
  template <class P>
  std::pair<DotNodeId, std::vector<std::pair<P, DotNodeId>>> genRecord(const DotRecord<P>& rec,
                                                                       DotAttrs attrs);

  // Runs `f`; its statements form one unnamed block `{ ... }`. Returns f's result.
  template <class F>
  auto scope(F&& f);
  // Runs `f` in a subgraph with id `id` whose body starts with `first`. Returns f's result.
  template <class F>
  auto subgraph(std::string id, std::vector<DotStatement> first, F&& f);

  const std::vector<DotStatement>& statements() const { return stmts_; }
  // The statements as one `digraph`.
  std::string render() const;

 private:
  std::string freshName();
  template <class P>
  void recordLabel(const DotRecord<P>& rec, const std::string& base, std::string& out,
                   std::vector<std::pair<P, DotNodeId>>& ports, int& field, bool top);
  template <class F>
  auto nested(std::optional<std::string> id, std::vector<DotStatement> first, F&& f);

  std::int64_t next_ = 0;
  std::vector<DotStatement> stmts_;
};

std::string renderDot(const std::vector<DotStatement>& stmts);

// ---- templates ------------------------------------------------------------------------------

template <class P>
void DotGen::recordLabel(const DotRecord<P>& rec, const std::string& base, std::string& out,
                         std::vector<std::pair<P, DotNodeId>>& ports, int& field, bool top) {
  // The record's outer direction is horizontal in a top-to-bottom layout, so a vertical group at
  // the top needs its own braces, as does every nested group.
  const bool braces = !(top && !rec.vertical);
  if (braces) out += '{';
  bool first = true;
  for (const auto& part : rec.parts) {
    if (!first) out += '|';
    first = false;
    if (const auto* f = std::get_if<DotField<P>>(&part)) {
      const std::string port = "p" + std::to_string(field++);
      out += '<' + port + "> ";
      out += escapeRecordField(f->label);
      if (f->port) ports.emplace_back(*f->port, DotNodeId{base + ":" + port});
    } else {
      recordLabel(std::get<DotRecord<P>>(part), base, out, ports, field, false);
    }
  }
  if (braces) out += '}';
}

template <class P>
std::pair<DotNodeId, std::vector<std::pair<P, DotNodeId>>> DotGen::genRecord(
    const DotRecord<P>& rec, DotAttrs attrs) {
  const std::string base = freshName();
  std::string label;
  std::vector<std::pair<P, DotNodeId>> ports;
  int field = 0;
  recordLabel(rec, base, label, ports, field, true);
  DotAttrs all{{"shape", "record"}, {"label", DotValue::prepared(std::move(label))}};
  for (auto& a : attrs) all.push_back(std::move(a));
  stmts_.push_back(DotStatement{DotGraphNode{DotNodeId{base}, std::move(all)}});
  return {DotNodeId{base}, std::move(ports)};
}

template <class F>
auto DotGen::nested(std::optional<std::string> id, std::vector<DotStatement> first, F&& f) {
  std::vector<DotStatement> outer = std::move(stmts_);
  stmts_ = std::move(first);
  auto restore = [&] {
    DotSubGraph sg{std::move(id), std::move(stmts_)};
    stmts_ = std::move(outer);
    stmts_.push_back(DotStatement{std::move(sg)});
  };
  if constexpr (std::is_void_v<decltype(f())>) {
    try {
      f();
    } catch (...) {
      stmts_ = std::move(outer);
      throw;
    }
    restore();
  } else {
    try {
      auto r = f();
      restore();
      return r;
    } catch (...) {
      stmts_ = std::move(outer);
      throw;
    }
  }
}

template <class F>
auto DotGen::scope(F&& f) {
  return nested(std::nullopt, {}, std::forward<F>(f));
}

template <class F>
auto DotGen::subgraph(std::string id, std::vector<DotStatement> first, F&& f) {
  return nested(std::move(id), std::move(first), std::forward<F>(f));
}

}  // namespace utils
