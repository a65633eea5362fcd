// JSON graph documents: the constraint systems of proof steps as JSON for viewers and scripts.
// Records of a document, their value form (objects hold their members in ascending key order),
// their compact text, the conversion from graphs, the export entry points and the decoders.
//
// The compact text writes graphs, clusters, edges, abbreviations, metadata and facts member by
// member in declaration order; nodes and terms are the serialisation of their value form. Only
// the indented text fills the printed texts of terms, facts and unsolved-action labels.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Render/Graph/Graph.hpp"
#include "utils/Json.hpp"

namespace diduro::json {

// ---- records -------------------------------------------------------------------------------

class JSONGraphNodeTerm;

// A term given by its text alone: a name, a variable, or a term of a symbol the tree form
// cannot show.
class Const {
 public:
  explicit Const(std::string text) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A function symbol applied to arguments, with the printed form of the whole term.
class Funct {
 public:
  Funct(std::string name, std::vector<JSONGraphNodeTerm> params, std::string shown);
  const std::string& name() const { return name_; }
  const std::vector<JSONGraphNodeTerm>& params() const { return params_; }
  const std::string& shown() const { return shown_; }

 private:
  std::string name_;
  std::vector<JSONGraphNodeTerm> params_;
  std::string shown_;
};

class JSONGraphNodeTerm {
 public:
  JSONGraphNodeTerm(Const c) : v_(std::move(c)) {}
  JSONGraphNodeTerm(Funct f) : v_(std::move(f)) {}
  const std::variant<Const, Funct>& term() const { return v_; }

 private:
  std::variant<Const, Funct> v_;
};

inline Funct::Funct(std::string name, std::vector<JSONGraphNodeTerm> params, std::string shown)
    : name_(std::move(name)), params_(std::move(params)), shown_(std::move(shown)) {}

class JSONGraphNodeFact {
 public:
  JSONGraphNodeFact(std::string jgnFactId, std::string jgnFactTag, std::string jgnFactName,
                    std::string jgnFactMult, std::vector<JSONGraphNodeTerm> jgnFactTerms,
                    std::string jgnFactShow)
      : id_(std::move(jgnFactId)),
        tag_(std::move(jgnFactTag)),
        name_(std::move(jgnFactName)),
        mult_(std::move(jgnFactMult)),
        terms_(std::move(jgnFactTerms)),
        show_(std::move(jgnFactShow)) {}
  const std::string& jgnFactId() const { return id_; }
  const std::string& jgnFactTag() const { return tag_; }
  const std::string& jgnFactName() const { return name_; }
  const std::string& jgnFactMult() const { return mult_; }
  const std::vector<JSONGraphNodeTerm>& jgnFactTerms() const { return terms_; }
  const std::string& jgnFactShow() const { return show_; }

 private:
  std::string id_, tag_, name_, mult_;
  std::vector<JSONGraphNodeTerm> terms_;
  std::string show_;
};

class JSONGraphNodeMetadata {
 public:
  JSONGraphNodeMetadata(std::vector<JSONGraphNodeFact> jgnPrems,
                        std::vector<JSONGraphNodeFact> jgnActs,
                        std::vector<JSONGraphNodeFact> jgnConcs)
      : prems_(std::move(jgnPrems)), acts_(std::move(jgnActs)), concs_(std::move(jgnConcs)) {}
  const std::vector<JSONGraphNodeFact>& jgnPrems() const { return prems_; }
  const std::vector<JSONGraphNodeFact>& jgnActs() const { return acts_; }
  const std::vector<JSONGraphNodeFact>& jgnConcs() const { return concs_; }

 private:
  std::vector<JSONGraphNodeFact> prems_, acts_, concs_;
};

class JSONGraphNode {
 public:
  JSONGraphNode(std::string jgnId, std::string jgnType, std::string jgnLabel,
                std::optional<JSONGraphNodeMetadata> jgnMetadata)
      : id_(std::move(jgnId)),
        type_(std::move(jgnType)),
        label_(std::move(jgnLabel)),
        metadata_(std::move(jgnMetadata)) {}
  const std::string& jgnId() const { return id_; }
  const std::string& jgnType() const { return type_; }
  const std::string& jgnLabel() const { return label_; }
  const std::optional<JSONGraphNodeMetadata>& jgnMetadata() const { return metadata_; }

 private:
  std::string id_, type_, label_;
  std::optional<JSONGraphNodeMetadata> metadata_;
};

class JSONGraphEdge {
 public:
  JSONGraphEdge(std::string jgeSource, std::string jgeRelation, std::string jgeTarget)
      : source_(std::move(jgeSource)),
        relation_(std::move(jgeRelation)),
        target_(std::move(jgeTarget)) {}
  const std::string& jgeSource() const { return source_; }
  const std::string& jgeRelation() const { return relation_; }
  const std::string& jgeTarget() const { return target_; }

 private:
  std::string source_, relation_, target_;
};

class JSONGraphCluster {
 public:
  JSONGraphCluster(std::string jgcName, std::vector<JSONGraphNode> jgcNodes,
                   std::vector<JSONGraphEdge> jgcEdges)
      : name_(std::move(jgcName)), nodes_(std::move(jgcNodes)), edges_(std::move(jgcEdges)) {}
  const std::string& jgcName() const { return name_; }
  const std::vector<JSONGraphNode>& jgcNodes() const { return nodes_; }
  const std::vector<JSONGraphEdge>& jgcEdges() const { return edges_; }

 private:
  std::string name_;
  std::vector<JSONGraphNode> nodes_;
  std::vector<JSONGraphEdge> edges_;
};

class JSONGraphAbbrev {
 public:
  JSONGraphAbbrev(JSONGraphNodeTerm jgaTerm, JSONGraphNodeTerm jgaAbbrev,
                  JSONGraphNodeTerm jgaExpansion)
      : term_(std::move(jgaTerm)),
        abbrev_(std::move(jgaAbbrev)),
        expansion_(std::move(jgaExpansion)) {}
  const JSONGraphNodeTerm& jgaTerm() const { return term_; }
  const JSONGraphNodeTerm& jgaAbbrev() const { return abbrev_; }
  const JSONGraphNodeTerm& jgaExpansion() const { return expansion_; }

 private:
  JSONGraphNodeTerm term_, abbrev_, expansion_;
};

class JSONGraph {
 public:
  JSONGraph(bool jgDirected, std::string jgType, std::string jgLabel,
            std::vector<JSONGraphNode> jgNodes, std::vector<JSONGraphEdge> jgEdges,
            std::vector<JSONGraphCluster> jgClusters, std::vector<JSONGraphAbbrev> jgAbbrevs)
      : directed_(jgDirected),
        type_(std::move(jgType)),
        label_(std::move(jgLabel)),
        nodes_(std::move(jgNodes)),
        edges_(std::move(jgEdges)),
        clusters_(std::move(jgClusters)),
        abbrevs_(std::move(jgAbbrevs)) {}
  bool jgDirected() const { return directed_; }
  const std::string& jgType() const { return type_; }
  const std::string& jgLabel() const { return label_; }
  const std::vector<JSONGraphNode>& jgNodes() const { return nodes_; }
  const std::vector<JSONGraphEdge>& jgEdges() const { return edges_; }
  const std::vector<JSONGraphCluster>& jgClusters() const { return clusters_; }
  const std::vector<JSONGraphAbbrev>& jgAbbrevs() const { return abbrevs_; }

 private:
  bool directed_;
  std::string type_, label_;
  std::vector<JSONGraphNode> nodes_;
  std::vector<JSONGraphEdge> edges_;
  std::vector<JSONGraphCluster> clusters_;
  std::vector<JSONGraphAbbrev> abbrevs_;
};

class JSONGraphs {
 public:
  explicit JSONGraphs(std::vector<JSONGraph> graphs) : graphs_(std::move(graphs)) {}
  const std::vector<JSONGraph>& graphs() const { return graphs_; }

 private:
  std::vector<JSONGraph> graphs_;
};

// ---- debug texts ---------------------------------------------------------------------------
// Record syntax with fields in declaration order; terms as "Const "x"" and
// "Funct "f" [..] "f(x)"". Parenthesised from precedence 11 on.

void showsPrec(std::string& out, int prec, const Const& x);
void showsPrec(std::string& out, int prec, const Funct& x);
void showsPrec(std::string& out, int prec, const JSONGraphNodeTerm& x);
void showsPrec(std::string& out, int prec, const JSONGraphNodeFact& x);
void showsPrec(std::string& out, int prec, const JSONGraphNodeMetadata& x);
void showsPrec(std::string& out, int prec, const JSONGraphNode& x);
void showsPrec(std::string& out, int prec, const JSONGraphEdge& x);
void showsPrec(std::string& out, int prec, const JSONGraphCluster& x);
void showsPrec(std::string& out, int prec, const JSONGraphAbbrev& x);
void showsPrec(std::string& out, int prec, const JSONGraph& x);
void showsPrec(std::string& out, int prec, const JSONGraphs& x);

// ---- value form ----------------------------------------------------------------------------
// Objects keyed by the field names. A node without metadata has no "jgnMetadata" member.

nlohmann::json toJSON(const JSONGraphNodeTerm& x);
nlohmann::json toJSON(const JSONGraphNodeFact& x);
nlohmann::json toJSON(const JSONGraphNodeMetadata& x);
nlohmann::json toJSON(const JSONGraphNode& x);
nlohmann::json toJSON(const JSONGraphEdge& x);
nlohmann::json toJSON(const JSONGraphCluster& x);
nlohmann::json toJSON(const JSONGraphAbbrev& x);
nlohmann::json toJSON(const JSONGraph& x);
nlohmann::json toJSON(const JSONGraphs& x);

template <class T>
nlohmann::json toJSONList(const std::vector<T>& xs) {
  nlohmann::json a = nlohmann::json::array();
  for (const T& x : xs) a.push_back(toJSON(x));
  return a;
}

// ---- compact text --------------------------------------------------------------------------
// Appends the compact text; never throws.

void toEncoding(std::string& out, const JSONGraphNodeTerm& x);
void toEncoding(std::string& out, const JSONGraphNodeFact& x);
void toEncoding(std::string& out, const JSONGraphNodeMetadata& x);
void toEncoding(std::string& out, const JSONGraphNode& x);
void toEncoding(std::string& out, const JSONGraphEdge& x);
void toEncoding(std::string& out, const JSONGraphCluster& x);
void toEncoding(std::string& out, const JSONGraphAbbrev& x);
void toEncoding(std::string& out, const JSONGraph& x);
void toEncoding(std::string& out, const JSONGraphs& x);

template <class T>
void toEncodingList(std::string& out, const std::vector<T>& xs) {
  out += '[';
  bool first = true;
  for (const T& x : xs) {
    if (!first) out += ',';
    first = false;
    toEncoding(out, x);
  }
  out += ']';
}

// Whether the encoder may leave out a member holding the value: never for these records, whose
// empty lists and texts are written as such. A node leaves out its absent metadata on its own.
template <class T>
requires(std::is_same_v<T, JSONGraphs> || std::is_same_v<T, JSONGraph> ||
         std::is_same_v<T, JSONGraphCluster> || std::is_same_v<T, JSONGraphEdge> ||
         std::is_same_v<T, JSONGraphAbbrev> || std::is_same_v<T, JSONGraphNode> ||
         std::is_same_v<T, JSONGraphNodeMetadata> || std::is_same_v<T, JSONGraphNodeFact> ||
         std::is_same_v<T, JSONGraphNodeTerm>) constexpr bool omitField(const T&) {
  return false;
}

// The compact text of one value.
template <class T>
std::string encodeCompact(const T& x) {
  std::string out;
  toEncoding(out, x);
  return out;
}

// ---- indented text -------------------------------------------------------------------------
// The bytes of `utils::dumpJson(toJSON(x), 4)` (four blanks, members in ascending key order, no
// final newline), written straight from the records: a document of hundreds of nodes never
// exists as a value tree. Never throws.

void toPrettyEncoding(std::string& out, const JSONGraphs& x);
std::string encodePretty(const JSONGraphs& x);

// ---- conversion from graphs ----------------------------------------------------------------

using LabelledGraphs = std::vector<std::pair<std::string, graph::Graph>>;
using LabelledSystems = std::vector<std::pair<std::string, System>>;

// One graph per pair, in order. With `showTexts` false the printed texts of terms and facts and
// the labels of unsolved-action nodes are empty, and nothing is printed.
JSONGraphs sequentsToJSONGraphs(bool showTexts, const LabelledGraphs& graphs);

// The parts of the conversion, each read in the context of one graph.
JSONGraphNode nodeToJSONGraphNode(bool showTexts, const graph::Graph& g, const graph::Node& n);
JSONGraphEdge edgeToJSONGraphEdge(const graph::Graph& g, const graph::Edge& e);
JSONGraphNodeFact factToJSONGraphNodeFact(bool showTexts, const std::string& id, const LNFact& f);
JSONGraphNodeTerm termToJSONGraphNodeTerm(bool showTexts, const term::LNTerm& t);

// A rendered document with its line breaks removed: a break followed by indentation leaves one
// blank, a bare break nothing, and runs of blanks shrink to one.
std::string cleanRenderedText(std::string_view s);
// Strips enclosing double quotes, alternately from the front and the back; a text that does not
// start with one is returned unchanged.
std::string unquoteShown(std::string_view s);
// Turns the escapes \u003c and \u003e back into "<" and ">"; an escaped backslash is copied
// whole, so the text "\\u003c" (a literal backslash, then u003c) stays as it is.
std::string removePseudoUnicode(std::string_view s);

// ---- entry points --------------------------------------------------------------------------

// The compact document of the systems, one graph each, labelled as given.
std::string sequentsToJSON(const graph::GraphOptions& opts, const LabelledSystems& systems);
// The indented document (four blanks, members in ascending key order, no final newline), with
// the printed texts filled in.
std::string sequentsToJSONPretty(const graph::GraphOptions& opts, const LabelledSystems& systems);

// Write the document of the one system to `path` as exactly the bytes of the text (UTF-8, no
// final newline); an existing file is truncated. Throws std::runtime_error naming the path when
// the file cannot be opened or written.
void writeSequentAsJSONToFile(const std::filesystem::path& path, const graph::GraphOptions& opts,
                              const std::string& label, const System& system);
void writeSequentAsJSONPrettyToFile(const std::filesystem::path& path,
                                    const graph::GraphOptions& opts, const std::string& label,
                                    const System& system);

// ---- decoding ------------------------------------------------------------------------------
// Reads a value into a record; the first fault ends the decoding with a failure at its path.
// Members not named by the record are ignored; "jgnMetadata" may be absent or null.

utils::JsonResult<JSONGraphs> decodeJSONGraphs(const nlohmann::json& v);
utils::JsonResult<JSONGraph> decodeJSONGraph(const nlohmann::json& v);
utils::JsonResult<JSONGraphNode> decodeJSONGraphNode(const nlohmann::json& v);
utils::JsonResult<JSONGraphNodeMetadata> decodeJSONGraphNodeMetadata(const nlohmann::json& v);
utils::JsonResult<JSONGraphNodeFact> decodeJSONGraphNodeFact(const nlohmann::json& v);
utils::JsonResult<JSONGraphNodeTerm> decodeJSONGraphNodeTerm(const nlohmann::json& v);
utils::JsonResult<JSONGraphEdge> decodeJSONGraphEdge(const nlohmann::json& v);
utils::JsonResult<JSONGraphCluster> decodeJSONGraphCluster(const nlohmann::json& v);
utils::JsonResult<JSONGraphAbbrev> decodeJSONGraphAbbrev(const nlohmann::json& v);

// A JSON array into a list, element by element.
utils::JsonResult<std::vector<JSONGraphs>> decodeJSONGraphsList(const nlohmann::json& v);
utils::JsonResult<std::vector<JSONGraph>> decodeJSONGraphList(const nlohmann::json& v);
utils::JsonResult<std::vector<JSONGraphNode>> decodeJSONGraphNodeList(const nlohmann::json& v);
utils::JsonResult<std::vector<JSONGraphNodeMetadata>> decodeJSONGraphNodeMetadataList(
    const nlohmann::json& v);
utils::JsonResult<std::vector<JSONGraphNodeFact>> decodeJSONGraphNodeFactList(
    const nlohmann::json& v);
utils::JsonResult<std::vector<JSONGraphNodeTerm>> decodeJSONGraphNodeTermList(
    const nlohmann::json& v);
utils::JsonResult<std::vector<JSONGraphEdge>> decodeJSONGraphEdgeList(const nlohmann::json& v);
utils::JsonResult<std::vector<JSONGraphCluster>> decodeJSONGraphClusterList(
    const nlohmann::json& v);
utils::JsonResult<std::vector<JSONGraphAbbrev>> decodeJSONGraphAbbrevList(const nlohmann::json& v);

}  // namespace diduro::json
