// Dot text: escaping, labels and the rendering of statements.
#include "utils/Dot.hpp"

namespace utils {

namespace {

// Each line of `s` passed through `esc`, lines ended by "\l" when there is more than one; a
// trailing line break ends the last line without adding an empty one.
template <class Esc>
std::string leftJustified(std::string_view s, Esc&& esc) {
  // Text without a line break skips the terminator: "ab" stays as it is, while "a\nb" becomes
  // a\lb\l.
  if (s.find('\n') == std::string_view::npos) return esc(s);
  std::string out;
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t nl = s.find('\n', start);
    if (nl == std::string_view::npos) nl = s.size();
    // The line is escaped before its "\l" is added; escaping the joined text would double that
    // backslash and turn the break into visible characters. Empty inner lines survive: "a\n\nb"
    // gives a\l\lb\l.
    out += esc(s.substr(start, nl - start));
    out += "\\l";
    start = nl + 1;
  }
  return out;
}

// Only a plain value is escaped here. Prepared and HTML text is copied verbatim between its
// delimiters, so whoever builds such a value must have escaped it already.
void writeValue(std::string& out, const DotValue& v) {
  switch (v.kind) {
    case DotValue::Kind::Plain:
      out += '"' + dotEscape(v.text) + '"';
      break;
    case DotValue::Kind::Prepared:
      out += '"' + v.text + '"';
      break;
    case DotValue::Kind::Html:
      out += '<' + v.text + '>';
      break;
  }
}

// Without attributes not even the brackets are written, so a bare node comes out as its id and a
// semicolon.
void writeAttrs(std::string& out, const DotAttrs& attrs) {
  if (attrs.empty()) return;
  out += " [";
  bool first = true;
  for (const auto& [name, value] : attrs) {
    if (!first) out += ',';
    first = false;
    out += '"' + dotEscape(name) + "\"=";
    writeValue(out, value);
  }
  out += ']';
}

// Writes the statements in list order, two blanks of indentation per depth, and calls itself one
// level deeper for a subgraph's body.
void writeStatements(std::string& out, const std::vector<DotStatement>& stmts, int depth) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  for (const DotStatement& st : stmts) {
    out += indent;
    if (const auto* a = std::get_if<DotGraphAttribute>(&st.v)) {
      out += '"' + dotEscape(a->name) + "\"=";
      writeValue(out, a->value);
      out += ";\n";
    } else if (const auto* n = std::get_if<DotGraphNode>(&st.v)) {
      // Ids are written without quoting or escaping, here and in edges, so their text must already
      // be a valid Dot id.
      out += n->id.text;
      writeAttrs(out, n->attrs);
      out += ";\n";
    } else if (const auto* e = std::get_if<DotGraphEdge>(&st.v)) {
      out += e->from.text + " -> " + e->to.text;
      writeAttrs(out, e->attrs);
      out += ";\n";
    } else {
      const auto& sg = std::get<DotSubGraph>(st.v);
      // A subgraph without an id becomes a bare brace block. An id is copied as it stands, so it
      // must bring its own quotes.
      if (sg.id) out += "subgraph " + *sg.id + ' ';
      out += "{\n";
      writeStatements(out, sg.body, depth + 1);
      out += indent + "}\n";
    }
  }
}

}  // namespace

// Applying this twice changes the text: a"b becomes a\"b, then a\\\"b. Line breaks pass through
// unchanged.
std::string dotEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The result is marked prepared so that writeValue keeps the "\l" terminators instead of escaping
// their backslashes.
DotValue fixMultiLineLabel(std::string_view label) {
  return DotValue::prepared(leftJustified(label, [](std::string_view l) { return dotEscape(l); }));
}

// The result already holds backslashes (a|b becomes a\|b), so it belongs in a prepared value; a
// plain one would have them doubled.
std::string escapeRecordField(std::string_view label) {
  return leftJustified(label, [](std::string_view l) {
    std::string out;
    out.reserve(l.size());
    for (char c : l) {
      switch (c) {
        case '"':
        case '\\':
        case '{':
        case '}':
        case '|':
        case '<':
        case '>':
        // A blank in a record field separates tokens and leading blanks would be dropped.
        case ' ':
          out += '\\';
          break;
        default:
          break;
      }
      out += c;
    }
    return out;
  });
}

// The quotes are part of the result because writeStatements copies subgraph ids verbatim. Graphviz
// draws a subgraph as a box when its name starts with "cluster".
std::string createClusterNodeId(std::string_view name) {
  return "\"cluster_" + dotEscape(name) + '"';
}

// Works character by character, so the ampersands it inserts are not escaped again: a<b&c becomes
// a&lt;b&amp;c.
std::string xmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Texts and attribute values are escaped while the markup is assembled, since writeValue adds only
// the outer angle brackets.
DotAttr htmlLabel(const HtmlTable& t) {
  std::string out = "<TABLE BORDER=\"" + xmlEscape(t.border) + "\" CELLBORDER=\"" +
                    xmlEscape(t.cellBorder) + "\" CELLSPACING=\"" + xmlEscape(t.cellSpacing) +
                    "\" CELLPADDING=\"" + xmlEscape(t.cellPadding) + "\">";
  for (const auto& row : t.rows) {
    out += "<TR>";
    for (const HtmlCell& c : row) {
      out += "<TD ALIGN=\"" + xmlEscape(c.align) + "\" VALIGN=\"" + xmlEscape(c.valign) + "\">";
      for (const HtmlItem& it : c.items) {
        if (const auto* tx = std::get_if<HtmlText>(&it)) {
          out += xmlEscape(tx->text);
        } else if (std::holds_alternative<HtmlBreakLeft>(it)) {
          out += "<BR ALIGN=\"LEFT\"/>";
        } else {
          const auto& f = std::get<HtmlFont>(it);
          out += "<FONT COLOR=\"" + xmlEscape(f.colour) + "\">" + xmlEscape(f.text) + "</FONT>";
        }
      }
      out += "</TD>";
    }
    out += "</TR>";
  }
  out += "</TABLE>";
  return {"label", DotValue::html(std::move(out))};
}

// Names are unique within one generator only, through its counter: at 3 it gives n3 and moves on
// to 4.
std::string DotGen::freshName() {
  return "n" + std::to_string(next_++);
}

// Stores the attributes untouched and returns the id for use in edges.
DotNodeId DotGen::rawNode(DotAttrs attrs) {
  DotNodeId id{freshName()};
  stmts_.push_back(DotStatement{DotGraphNode{id, std::move(attrs)}});
  return id;
}

DotNodeId DotGen::node(DotAttrs attrs) {
  for (auto& [name, value] : attrs) {
    // Prepared and HTML labels are left alone, as their markup would be escaped a second time.
    if (name == "label" && value.kind == DotValue::Kind::Plain)
      value = fixMultiLineLabel(value.text);
  }
  return rawNode(std::move(attrs));
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
// g++ 12 takes the temporary statement's move through every alternative of its variant and
// reports the optional id of the subgraph alternative, which the temporary does not hold, as
// maybe uninitialized (a false positive of std::variant's move constructor).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
void DotGen::edge(const DotNodeId& from, const DotNodeId& to, DotAttrs attrs) {
  stmts_.push_back(DotStatement{DotGraphEdge{from, to, std::move(attrs)}});
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void DotGen::attribute(std::string name, DotValue value) {
  stmts_.push_back(DotStatement{DotGraphAttribute{std::move(name), std::move(value)}});
}

// Recorded as a node statement with a reserved id. Dot applies defaults to nodes created
// afterwards, so call this before adding the nodes it should affect.
void DotGen::nodeAttributes(DotAttrs attrs) {
  stmts_.push_back(DotStatement{DotGraphNode{kDotNodeDefaults, std::move(attrs)}});
}

void DotGen::edgeAttributes(DotAttrs attrs) {
  stmts_.push_back(DotStatement{DotGraphNode{kDotEdgeDefaults, std::move(attrs)}});
}

// The body starts at depth 1, inside the digraph braces; an empty list still gives a complete,
// empty graph.
std::string renderDot(const std::vector<DotStatement>& stmts) {
  std::string out = "digraph {\n";
  writeStatements(out, stmts, 1);
  out += "}\n";
  return out;
}

std::string DotGen::render() const {
  return renderDot(stmts_);
}

}  // namespace utils
