// Debug texts, value form and compact text of the JSON graph records.
#include <string_view>

#include "Diduro/Render/JSON.hpp"
#include "utils/Show.hpp"

namespace diduro::json {

using nlohmann::json;
using utils::field;

// ---- debug texts ---------------------------------------------------------------------------

void showsPrec(std::string& out, int prec, const Const& x) {
  // prec is handed on as it came, here and in the overloads below, so the helpers in utils decide
  // what it does to the text.
  utils::showCon(out, prec, "Const", x.text());
}
void showsPrec(std::string& out, int prec, const Funct& x) {
  utils::showCon(out, prec, "Funct", x.name(), x.params(), x.shown());
}
void showsPrec(std::string& out, int prec, const JSONGraphNodeTerm& x) {
  // The term adds no text of its own: it shows as the alternative it holds, so a constant term
  // reads just like the bare Const.
  std::visit([&](const auto& t) { showsPrec(out, prec, t); }, x.term());
}
void showsPrec(std::string& out, int prec, const JSONGraphNodeFact& x) {
  // The fields appear in the order of these arguments, which is that of the compact text and not
  // the sorted one of the indented text.
  utils::showRecord(out, prec, "JSONGraphNodeFact", field("jgnFactId", x.jgnFactId()),
                    field("jgnFactTag", x.jgnFactTag()), field("jgnFactName", x.jgnFactName()),
                    field("jgnFactMult", x.jgnFactMult()), field("jgnFactTerms", x.jgnFactTerms()),
                    field("jgnFactShow", x.jgnFactShow()));
}
void showsPrec(std::string& out, int prec, const JSONGraphNodeMetadata& x) {
  utils::showRecord(out, prec, "JSONGraphNodeMetadata", field("jgnPrems", x.jgnPrems()),
                    field("jgnActs", x.jgnActs()), field("jgnConcs", x.jgnConcs()));
}
void showsPrec(std::string& out, int prec, const JSONGraphNode& x) {
  // The metadata is passed as the optional itself, so an unset one still has its field here,
  // whereas the JSON forms leave the key out.
  utils::showRecord(out, prec, "JSONGraphNode", field("jgnId", x.jgnId()),
                    field("jgnType", x.jgnType()), field("jgnLabel", x.jgnLabel()),
                    field("jgnMetadata", x.jgnMetadata()));
}
void showsPrec(std::string& out, int prec, const JSONGraphEdge& x) {
  utils::showRecord(out, prec, "JSONGraphEdge", field("jgeSource", x.jgeSource()),
                    field("jgeRelation", x.jgeRelation()), field("jgeTarget", x.jgeTarget()));
}
void showsPrec(std::string& out, int prec, const JSONGraphCluster& x) {
  utils::showRecord(out, prec, "JSONGraphCluster", field("jgcName", x.jgcName()),
                    field("jgcNodes", x.jgcNodes()), field("jgcEdges", x.jgcEdges()));
}
void showsPrec(std::string& out, int prec, const JSONGraphAbbrev& x) {
  utils::showRecord(out, prec, "JSONGraphAbbrev", field("jgaTerm", x.jgaTerm()),
                    field("jgaAbbrev", x.jgaAbbrev()), field("jgaExpansion", x.jgaExpansion()));
}
void showsPrec(std::string& out, int prec, const JSONGraph& x) {
  utils::showRecord(out, prec, "JSONGraph", field("jgDirected", x.jgDirected()),
                    field("jgType", x.jgType()), field("jgLabel", x.jgLabel()),
                    field("jgNodes", x.jgNodes()), field("jgEdges", x.jgEdges()),
                    field("jgClusters", x.jgClusters()), field("jgAbbrevs", x.jgAbbrevs()));
}
void showsPrec(std::string& out, int prec, const JSONGraphs& x) {
  utils::showRecord(out, prec, "JSONGraphs", field("graphs", x.graphs()));
}

// ---- value form ----------------------------------------------------------------------------

json toJSON(const JSONGraphNodeTerm& x) {
  json o = json::object();
  // The keys tell the two forms apart, as there is no tag member. The decoder takes a string under
  // "jgnConst" for a constant, so that key must not appear in the function form.
  if (const auto* c = std::get_if<Const>(&x.term())) {
    o["jgnConst"] = c->text();
  } else {
    const Funct& f = std::get<Funct>(x.term());
    o["jgnFunct"] = f.name();
    o["jgnParams"] = toJSONList(f.params());
    o["jgnShow"] = f.shown();
  }
  return o;
}
json toJSON(const JSONGraphNodeFact& x) {
  // nlohmann::json keeps object members sorted by key, so the order of the assignments, here and
  // in the other records, does not reach the serialised text.
  json o = json::object();
  o["jgnFactId"] = x.jgnFactId();
  o["jgnFactTag"] = x.jgnFactTag();
  o["jgnFactName"] = x.jgnFactName();
  o["jgnFactMult"] = x.jgnFactMult();
  o["jgnFactTerms"] = toJSONList(x.jgnFactTerms());
  o["jgnFactShow"] = x.jgnFactShow();
  return o;
}
json toJSON(const JSONGraphNodeMetadata& x) {
  json o = json::object();
  o["jgnPrems"] = toJSONList(x.jgnPrems());
  o["jgnActs"] = toJSONList(x.jgnActs());
  o["jgnConcs"] = toJSONList(x.jgnConcs());
  return o;
}
json toJSON(const JSONGraphNode& x) {
  json o = json::object();
  o["jgnId"] = x.jgnId();
  o["jgnType"] = x.jgnType();
  o["jgnLabel"] = x.jgnLabel();
  // Unset metadata is left out, not written as null. The decoder reads both as unset, but
  // PrettyWriter has to make the same choice for its text to match this value.
  if (x.jgnMetadata()) o["jgnMetadata"] = toJSON(*x.jgnMetadata());
  return o;
}
json toJSON(const JSONGraphEdge& x) {
  json o = json::object();
  o["jgeSource"] = x.jgeSource();
  o["jgeRelation"] = x.jgeRelation();
  o["jgeTarget"] = x.jgeTarget();
  return o;
}
json toJSON(const JSONGraphCluster& x) {
  json o = json::object();
  o["jgcName"] = x.jgcName();
  o["jgcNodes"] = toJSONList(x.jgcNodes());
  o["jgcEdges"] = toJSONList(x.jgcEdges());
  return o;
}
json toJSON(const JSONGraphAbbrev& x) {
  json o = json::object();
  o["jgaTerm"] = toJSON(x.jgaTerm());
  o["jgaAbbrev"] = toJSON(x.jgaAbbrev());
  o["jgaExpansion"] = toJSON(x.jgaExpansion());
  return o;
}
json toJSON(const JSONGraph& x) {
  json o = json::object();
  // Stored as a JSON boolean, the one kind the decoder accepts for this member.
  o["jgDirected"] = x.jgDirected();
  o["jgType"] = x.jgType();
  o["jgLabel"] = x.jgLabel();
  o["jgNodes"] = toJSONList(x.jgNodes());
  o["jgEdges"] = toJSONList(x.jgEdges());
  o["jgClusters"] = toJSONList(x.jgClusters());
  o["jgAbbrevs"] = toJSONList(x.jgAbbrevs());
  return o;
}
json toJSON(const JSONGraphs& x) {
  json o = json::object();
  o["graphs"] = toJSONList(x.graphs());
  return o;
}

// ---- compact text --------------------------------------------------------------------------
// The directly written records stream their members in declaration order; a key text is the
// quoted key and its colon, a constant.

namespace {

// The comma goes before a member, so none trails the last one. Exactly the first member of an
// object must pass first = true. The key text is appended raw, with its quotes and colon already
// in it.
void key(std::string& out, std::string_view k, bool first = false) {
  if (!first) out += ',';
  out += k;
}

}  // namespace

// Members come out as id, tag, name, mult, terms, show, while the sorted forms give id, mult,
// name, show, tag, terms. The JSON value is the same, the bytes are not, so the two texts cannot
// be compared as strings.
void toEncoding(std::string& out, const JSONGraphNodeFact& x) {
  out += '{';
  key(out, "\"jgnFactId\":", true);
  utils::writeJsonString(out, x.jgnFactId());
  key(out, "\"jgnFactTag\":");
  utils::writeJsonString(out, x.jgnFactTag());
  key(out, "\"jgnFactName\":");
  utils::writeJsonString(out, x.jgnFactName());
  key(out, "\"jgnFactMult\":");
  utils::writeJsonString(out, x.jgnFactMult());
  key(out, "\"jgnFactTerms\":");
  toEncodingList(out, x.jgnFactTerms());
  key(out, "\"jgnFactShow\":");
  utils::writeJsonString(out, x.jgnFactShow());
  out += '}';
}
// Reached for metadata encoded by itself. Metadata inside a node is written by PrettyWriter, which
// starts with "jgnActs" instead of "jgnPrems".
void toEncoding(std::string& out, const JSONGraphNodeMetadata& x) {
  out += '{';
  key(out, "\"jgnPrems\":", true);
  toEncodingList(out, x.jgnPrems());
  key(out, "\"jgnActs\":");
  toEncodingList(out, x.jgnActs());
  key(out, "\"jgnConcs\":");
  toEncodingList(out, x.jgnConcs());
  out += '}';
}
void toEncoding(std::string& out, const JSONGraphEdge& x) {
  out += '{';
  key(out, "\"jgeSource\":", true);
  utils::writeJsonString(out, x.jgeSource());
  key(out, "\"jgeRelation\":");
  utils::writeJsonString(out, x.jgeRelation());
  key(out, "\"jgeTarget\":");
  utils::writeJsonString(out, x.jgeTarget());
  out += '}';
}
void toEncoding(std::string& out, const JSONGraphCluster& x) {
  out += '{';
  key(out, "\"jgcName\":", true);
  utils::writeJsonString(out, x.jgcName());
  key(out, "\"jgcNodes\":");
  toEncodingList(out, x.jgcNodes());
  key(out, "\"jgcEdges\":");
  toEncodingList(out, x.jgcEdges());
  out += '}';
}
void toEncoding(std::string& out, const JSONGraphAbbrev& x) {
  out += '{';
  key(out, "\"jgaTerm\":", true);
  // Terms go through the unindented PrettyWriter at the end of the file, so this record's own
  // order is fixed here and that of the terms there.
  toEncoding(out, x.jgaTerm());
  key(out, "\"jgaAbbrev\":");
  toEncoding(out, x.jgaAbbrev());
  key(out, "\"jgaExpansion\":");
  toEncoding(out, x.jgaExpansion());
  out += '}';
}
void toEncoding(std::string& out, const JSONGraph& x) {
  out += '{';
  key(out, "\"jgDirected\":", true);
  // The literals are appended without quotes; as strings they would be refused by the decoder.
  out += x.jgDirected() ? "true" : "false";
  key(out, "\"jgType\":");
  utils::writeJsonString(out, x.jgType());
  key(out, "\"jgLabel\":");
  utils::writeJsonString(out, x.jgLabel());
  key(out, "\"jgNodes\":");
  toEncodingList(out, x.jgNodes());
  key(out, "\"jgEdges\":");
  toEncodingList(out, x.jgEdges());
  key(out, "\"jgClusters\":");
  toEncodingList(out, x.jgClusters());
  key(out, "\"jgAbbrevs\":");
  toEncodingList(out, x.jgAbbrevs());
  out += '}';
}
void toEncoding(std::string& out, const JSONGraphs& x) {
  // With a single member there is no comma to place, so brace and key are one constant.
  out += "{\"graphs\":";
  toEncodingList(out, x.graphs());
  out += '}';
}

}  // namespace diduro::json

namespace diduro::json {

// ---- indented text -------------------------------------------------------------------------
// The layout of the serialiser at indent 4: an empty list is "[]"; every other list and object
// opens, puts each element on a line of its own one level deeper (members as key, colon, blank,
// value), separates them by commas and closes on a line at its own level. Without indentation the
// same writer gives the compact serialisation of nodes and terms. Every record has at
// least one member, and each record writes its members in ascending key order, as an object of
// the value form holds them.

namespace records_pretty {

// Appends the text to a string.
struct TextSink {
  // A reference to the caller's string: text already in it stays, and the string has to outlive
  // the sink.
  std::string& out;
  void operator+=(char c) { out += c; }
  void operator+=(std::string_view s) { out += s; }
  void blanks(std::size_t n) { out.append(n, ' '); }
  void string(std::string_view s) { utils::writeJsonString(out, s); }
};

// Counts the bytes of the text, so that it is written into one buffer of the right size: a text
// of megabytes grown by doubling is copied and its fresh pages touched again at every step.
struct SizeSink {
  // The total over the whole run, read by toPrettyEncoding() once the writer is done. The
  // operations mirror those of TextSink, and one added there needs its counterpart here.
  std::size_t size = 0;
  void operator+=(char) { ++size; }
  void operator+=(std::string_view s) { size += s.size(); }
  void blanks(std::size_t n) { size += n; }
  void string(std::string_view s) {
    // Counts bytes that need a backslash. For a"b this gives 3 bytes, 1 escape and 2 quotes, 6 in
    // all, the length of "a\"b".
    std::size_t escapes = 0;
    for (char c : s) {
      const auto b = static_cast<unsigned char>(c);
      // Printable ASCII can be counted in place. The cast to unsigned char makes bytes from 0x80
      // up compare as large values whatever the sign of char is.
      if (b < 0x20 || b >= 0x7f) {
        // Escapes and the handling of other bytes are the string writer's alone.
        std::string text;
        // Measures the whole string from its start, so the escapes counted so far are dropped and
        // nothing is added twice. It costs a temporary string, which plain ASCII text avoids.
        utils::writeJsonString(text, s);
        size += text.size();
        return;
      }
      escapes += c == '"' || c == '\\';
    }
    // This has to follow the string writer's escaping. A difference would make the reserved size
    // wrong, not the text, because the characters themselves come from TextSink.
    size += s.size() + escapes + 2;
  }
};

// One layout for both sinks, so the measured and the written text take the same path. The level
// given to write() is that of the object's members, not of its braces. From write(1) on the root,
// "graphs" gets 4 blanks, each graph's opening brace 8 and its members 12; the closing braces
// stand at 8 and 0.
template <class Sink>
class PrettyWriter {
 public:
  // Not indented: the compact serialisation, no blank anywhere.
  PrettyWriter(Sink& out, bool indented) : out_(out), indented_(indented) {}

  void write(int level, const JSONGraphNodeTerm& x) {
    // Both branches open the object through their first member and share the close() below, so
    // each must start with exactly one first = true.
    if (const auto* c = std::get_if<Const>(&x.term())) {
      member(level, "\"jgnConst\":", true);
      out_.string(c->text());
    } else {
      const Funct& f = std::get<Funct>(x.term());
      member(level, "\"jgnFunct\":", true);
      out_.string(f.name());
      member(level, "\"jgnParams\":");
      // The elements stand one level below the key. list() gives each of them one more level for
      // its own members, so nested parameters move in by two levels a step.
      list(level + 1, f.params());
      member(level, "\"jgnShow\":");
      out_.string(f.shown());
    }
    close(level, '}');
  }
  void write(int level, const JSONGraphNodeFact& x) {
    // The order of the calls is the order of the text. A new member has to go to its sorted place,
    // or the output no longer matches that of the value form.
    member(level, "\"jgnFactId\":", true);
    out_.string(x.jgnFactId());
    member(level, "\"jgnFactMult\":");
    out_.string(x.jgnFactMult());
    member(level, "\"jgnFactName\":");
    out_.string(x.jgnFactName());
    member(level, "\"jgnFactShow\":");
    out_.string(x.jgnFactShow());
    member(level, "\"jgnFactTag\":");
    out_.string(x.jgnFactTag());
    member(level, "\"jgnFactTerms\":");
    list(level + 1, x.jgnFactTerms());
    close(level, '}');
  }
  void write(int level, const JSONGraphNodeMetadata& x) {
    member(level, "\"jgnActs\":", true);
    list(level + 1, x.jgnActs());
    member(level, "\"jgnConcs\":");
    list(level + 1, x.jgnConcs());
    member(level, "\"jgnPrems\":");
    list(level + 1, x.jgnPrems());
    close(level, '}');
  }
  void write(int level, const JSONGraphNode& x) {
    member(level, "\"jgnId\":", true);
    out_.string(x.jgnId());
    member(level, "\"jgnLabel\":");
    out_.string(x.jgnLabel());
    // The optional member stands between two that are always written, so the commas come out right
    // with or without it and the sorted order holds.
    if (x.jgnMetadata()) {
      member(level, "\"jgnMetadata\":");
      write(level + 1, *x.jgnMetadata());
    }
    member(level, "\"jgnType\":");
    out_.string(x.jgnType());
    close(level, '}');
  }
  void write(int level, const JSONGraphEdge& x) {
    member(level, "\"jgeRelation\":", true);
    out_.string(x.jgeRelation());
    member(level, "\"jgeSource\":");
    out_.string(x.jgeSource());
    member(level, "\"jgeTarget\":");
    out_.string(x.jgeTarget());
    close(level, '}');
  }
  void write(int level, const JSONGraphCluster& x) {
    member(level, "\"jgcEdges\":", true);
    list(level + 1, x.jgcEdges());
    // "jgcName" sorts before "jgcNodes" because a comes before o.
    member(level, "\"jgcName\":");
    out_.string(x.jgcName());
    member(level, "\"jgcNodes\":");
    list(level + 1, x.jgcNodes());
    close(level, '}');
  }
  void write(int level, const JSONGraphAbbrev& x) {
    member(level, "\"jgaAbbrev\":", true);
    // The term is written as an object in place: its opening brace follows the key on the same
    // line, and its members go one level deeper.
    write(level + 1, x.jgaAbbrev());
    member(level, "\"jgaExpansion\":");
    write(level + 1, x.jgaExpansion());
    member(level, "\"jgaTerm\":");
    write(level + 1, x.jgaTerm());
    close(level, '}');
  }
  void write(int level, const JSONGraph& x) {
    member(level, "\"jgAbbrevs\":", true);
    list(level + 1, x.jgAbbrevs());
    member(level, "\"jgClusters\":");
    list(level + 1, x.jgClusters());
    member(level, "\"jgDirected\":");
    // Written past the string function, as a boolean has no quotes and nothing to escape.
    out_ += x.jgDirected() ? "true" : "false";
    member(level, "\"jgEdges\":");
    list(level + 1, x.jgEdges());
    member(level, "\"jgLabel\":");
    out_.string(x.jgLabel());
    member(level, "\"jgNodes\":");
    list(level + 1, x.jgNodes());
    member(level, "\"jgType\":");
    out_.string(x.jgType());
    close(level, '}');
  }
  void write(int level, const JSONGraphs& x) {
    member(level, "\"graphs\":", true);
    list(level + 1, x.graphs());
    close(level, '}');
  }

 private:
  // A line break and the blanks of `level` (the level of the value the line holds).
  void line(int level) {
    // Returning here is what makes the compact form: line breaks and leading blanks come from
    // nowhere else.
    if (!indented_) return;
    out_ += '\n';
    // Four blanks a level. The level must not be negative, since the cast would turn it into a
    // huge count; the lowest that occurs is 0, from close(1).
    out_.blanks(static_cast<std::size_t>(level) * 4);
  }
  // A member of an object whose members stand at `level`; the first one opens the object.
  void member(int level, std::string_view quotedKey, bool first = false) {
    // The opening brace is written with the first member and not by write(), so an object without
    // members would lack it. This is why each record needs one member that is always there.
    out_ += first ? '{' : ',';
    line(level);
    out_ += quotedKey;
    // The blank after the colon is the other difference between the two forms; the key constants
    // end at the colon.
    if (indented_) out_ += ' ';
  }
  void close(int level, char c) {
    // Closing characters stand one level above the contents, so callers pass the same level they
    // used for the members or elements.
    line(level - 1);
    out_ += c;
  }
  // The elements stand at `level`.
  template <class T>
  void list(int level, const std::vector<T>& xs) {
    // Handled apart because the general path would put a line break between the brackets of an
    // empty list in the indented form.
    if (xs.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    for (std::size_t i = 0; i < xs.size(); ++i) {
      // The comma ends the previous element's line, before the break, and the last element gets
      // none.
      if (i > 0) out_ += ',';
      line(level);
      write(level + 1, xs[i]);
    }
    close(level, ']');
  }

  // Held by reference so that the totals in SizeSink remain after the temporary writer is gone.
  Sink& out_;
  bool indented_;
};

}  // namespace records_pretty

void toPrettyEncoding(std::string& out, const JSONGraphs& x) {
  records_pretty::SizeSink size;
  // First pass: the whole document is walked just to count its bytes. Both passes need the same
  // flag and starting level, or the size would belong to another layout.
  records_pretty::PrettyWriter<records_pretty::SizeSink>(size, true).write(1, x);
  // The text is appended, so the room for what the string already holds is added to the measured
  // size.
  out.reserve(out.size() + size.size);
  records_pretty::TextSink text{out};
  records_pretty::PrettyWriter<records_pretty::TextSink>(text, true).write(1, x);
}

std::string encodePretty(const JSONGraphs& x) {
  std::string out;
  toPrettyEncoding(out, x);
  return out;
}

// The serialisation of the value form of nodes and terms, written without building it.
void toEncoding(std::string& out, const JSONGraphNodeTerm& x) {
  records_pretty::TextSink text{out};
  // The level has no effect without indentation, since line() returns before using it. There is no
  // measuring pass here, so the string grows as the text is appended.
  records_pretty::PrettyWriter<records_pretty::TextSink>(text, false).write(1, x);
}
void toEncoding(std::string& out, const JSONGraphNode& x) {
  records_pretty::TextSink text{out};
  // The metadata, facts and terms of the node are written by the same writer, so their keys are
  // sorted too, unlike in the overloads for single facts and metadata.
  records_pretty::PrettyWriter<records_pretty::TextSink>(text, false).write(1, x);
}

}  // namespace diduro::json
