/*
 * Exports whole systems to compact and indented JSON text and checks that the texts parse, keep
 * their key order, decode back to the same records and reach files byte for byte. The systems come
 * from shapes, which the tests share and partly address by position. ShapeCheck walks a parsed
 * document and tests members and key order, while other tests compare the direct writers with the
 * serialised value form. Parsing for order checks uses ordered_json, because the plain json type
 * sorts its keys and would hide the order in the text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Diduro/Render/JSON.hpp"
#include "tests/diduro/Render/Graph/GraphSystemBuilder.hpp"
#include "utils/Show.hpp"

namespace json_export_test {

using namespace diduro;
using namespace diduro::graphtest;
using namespace diduro::json;
using nlohmann::json;
using nlohmann::ordered_json;
using Keys = std::vector<std::string>;

// Compression would fold the fresh-value rule and its edge to a missing node away.
const graph::GraphOptions kOpts{graph::SimplificationLevel::SL2, false, false, true, false};

// Terms built from the same name are equal, so big("a") used in several facts repeats one term,
// while big("c") is a different one.
LNTerm big(const std::string& a) {
  return fn("senc", {fn("pair", {msg(a), msg("b")}), fn("pk", {fr("k")})});
}

// Systems of every shape the export meets, labelled.
LabelledSystems shapes() {
  const std::string odd = "q\"b\\s<t>\x01\x1f\xc3\xbc\\u003c";
  const System flat = SystemBuilder()
                          .proto("a", "Init", 0, 1)
                          .proto("b", "Resp", 1, 1)
                          .intr("v", IRecvRule{}, 1, 1)
                          .edge("a", 0, "b", 0)
                          .edge("b", 0, "v", 0)
                          .less("a", "v", Reason::Fresh)
                          .build();
  // No call adds the nodes zz and yy, so the edge to zz lacks its premise end and the edge from yy
  // its conclusion end; the test of both texts looks for missing nodes of either kind. The rules
  // with the roles Alice and Bob are there for the clusters, and the repeated big("a") for the
  // abbreviations.
  const System roles =
      SystemBuilder()
          .node("a",
                protoRule("Init", {}, {st("Msg", {big("a")})}, {st("Sent", {big("a")})}, "Alice"))
          .node("b", protoRule("Resp", {st("Msg", {big("a")})}, {outFact(big("a"))}, {}, "Bob"))
          .node("c", protoRule("Init", {}, {st("Msg", {big("c")})}, {}, "Alice"))
          .node("f", protoRule("Fresh", {}, {freshFact(fr("k"))}))
          .edge("a", 0, "b", 0)
          .edge("c", 0, "b", 0)
          .edge("f", 0, "zz", 2)
          .edge("yy", 3, "c", 0)
          .action("d", kuFact(big("a")))
          .chain("b", 0, "d", 0)
          .last("d")
          .build();
  // Puts the odd string wherever a name can stand: rule, role, fact, function and variable. Node b
  // adds a list term, which has no tree form.
  const System names =
      SystemBuilder()
          .node("a",
                protoRule(odd, {},
                          {protoFact(Persistent, odd, std::vector<LNTerm>{fn(odd, {msg(odd)})})},
                          {}, odd))
          .node("b", protoRule("R", {st("L", {term::fAppList({msg("x")})})}, {}))
          .edge("a", 0, "b", 0)
          .action("c", st(odd, {term::fAppAC(term::Xor, {msg("x"), msg(odd)})}))
          .build();
  // Positions matter here: the tests read index 1 as the system with roles and index 2 as the one
  // with the odd label.
  return {{"flat", flat}, {"roles", roles}, {odd, names}, {"empty", SystemBuilder().build()}};
}

// Returns the keys in the order of the text, which holds only because the argument is an
// ordered_json.
Keys keysOf(const ordered_json& o) {
  Keys ks;
  for (const auto& [k, v] : o.items()) ks.push_back(k);
  return ks;
}
Keys sorted(Keys ks) {
  std::sort(ks.begin(), ks.end());
  return ks;
}

// Walks a parsed document: kinds of every member, metadata exactly where the node type asks for
// it, and the key order of the compact text (declaration order outside nodes) or of the
// indented text (ascending everywhere).
class ShapeCheck {
 public:
  explicit ShapeCheck(bool compact) : compact_(compact) {}

  void document(const ordered_json& d) {
    // Comparing the full key list also rejects additional members, which the decoders would let
    // pass silently.
    EXPECT_EQ(keysOf(d), Keys{"graphs"});
    ASSERT_TRUE(d["graphs"].is_array());
    for (const auto& g : d["graphs"]) graph(g);
  }

 private:
  // Takes the keys in declaration order and sorts them itself for the indented text, so a caller
  // writes one list for both forms. ASSERT needs a function that returns void, and it leaves this
  // helper only, not the walk that called it.
  void order(const ordered_json& o, const Keys& declared) {
    ASSERT_TRUE(o.is_object());
    EXPECT_EQ(keysOf(o), compact_ ? declared : sorted(declared));
  }
  void graph(const ordered_json& g) {
    order(g, {"jgDirected", "jgType", "jgLabel", "jgNodes", "jgEdges", "jgClusters", "jgAbbrevs"});
    EXPECT_EQ(g["jgDirected"], true);
    EXPECT_EQ(g["jgType"], "Orvel prover constraint system");
    EXPECT_TRUE(g["jgLabel"].is_string());
    for (const auto& n : g["jgNodes"]) node(n);
    for (const auto& e : g["jgEdges"]) edge(e);
    // Nodes and edges inside a cluster have to meet the same rules as those at the top level.
    for (const auto& c : g["jgClusters"]) {
      order(c, {"jgcName", "jgcNodes", "jgcEdges"});
      EXPECT_TRUE(c["jgcName"].is_string());
      for (const auto& n : c["jgcNodes"]) node(n);
      for (const auto& e : c["jgcEdges"]) edge(e);
    }
    for (const auto& a : g["jgAbbrevs"]) {
      order(a, {"jgaTerm", "jgaAbbrev", "jgaExpansion"});
      for (const char* k : {"jgaTerm", "jgaAbbrev", "jgaExpansion"}) term(a[k]);
    }
  }
  void edge(const ordered_json& e) {
    order(e, {"jgeSource", "jgeRelation", "jgeTarget"});
    for (const auto& [k, v] : e.items()) EXPECT_TRUE(v.is_string()) << k;
  }
  // Inside a node every object lists its keys in ascending order, in both texts.
  void node(const ordered_json& n) {
    // A last atom must lack the metadata key altogether; a null in its place would fail the
    // comparison of keys.
    const bool bare = n["jgnType"] == "lastAtom";
    const Keys expected = bare ? Keys{"jgnId", "jgnLabel", "jgnType"}
                               : Keys{"jgnId", "jgnLabel", "jgnMetadata", "jgnType"};
    EXPECT_EQ(keysOf(n), expected);
    if (bare) return;
    const auto& md = n["jgnMetadata"];
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(keysOf(md), (Keys{"jgnActs", "jgnConcs", "jgnPrems"}));
    for (const char* k : {"jgnActs", "jgnConcs", "jgnPrems"})
      for (const auto& f : md[k]) {
        EXPECT_EQ(keysOf(f), (Keys{"jgnFactId", "jgnFactMult", "jgnFactName", "jgnFactShow",
                                   "jgnFactTag", "jgnFactTerms"}));
        for (const auto& t : f["jgnFactTerms"]) term(t);
      }
  }
  void term(const ordered_json& t) {
    // A term is either a constant with this single key or a function with three keys, so finding
    // jgnConst settles the form and nothing else may stand beside it.
    if (t.contains("jgnConst")) {
      EXPECT_EQ(keysOf(t), Keys{"jgnConst"});
      EXPECT_TRUE(t["jgnConst"].is_string());
      return;
    }
    EXPECT_EQ(keysOf(t), (Keys{"jgnFunct", "jgnParams", "jgnShow"}));
    // Parameters are terms themselves, so the check descends to any depth the document has.
    for (const auto& p : t["jgnParams"]) term(p);
  }

  // Read only by order; the checks of nodes and terms expect ascending keys whatever its value.
  bool compact_;
};

TEST(JSONExport, BothTextsParseWithTheirShape) {
  const LabelledSystems systems = shapes();
  LabelledGraphs graphs;
  // Built with the same options that the export functions receive, so the records made from these
  // graphs can be compared with the decoded texts further down.
  for (const auto& [l, s] : systems) graphs.emplace_back(l, graph::systemToGraph(s, kOpts));

  const std::string compact = sequentsToJSON(kOpts, systems);
  const std::string pretty = sequentsToJSONPretty(kOpts, systems);
  const ordered_json c = ordered_json::parse(compact);
  const ordered_json p = ordered_json::parse(pretty);
  ShapeCheck(true).document(c);
  ShapeCheck(false).document(p);
  // No blank outside strings, nothing after the closing brace.
  EXPECT_EQ(compact, c.dump(-1, ' ', false, json::error_handler_t::strict));
  // Parsing and dumping again with an indent of four must give back the same bytes, which fixes
  // the blanks, the escapes and the line breaks together.
  EXPECT_EQ(pretty, p.dump(4));
  EXPECT_NE(pretty.back(), '\n');

  // The second system has clusters, abbreviations, missing nodes, an unsolved chain and a last
  // atom.
  const ordered_json& roles = c["graphs"][1];
  EXPECT_FALSE(roles["jgClusters"].empty());
  EXPECT_FALSE(roles["jgAbbrevs"].empty());
  // Collected from the top-level list and from the clusters, so a node type is found wherever the
  // grouping has put its node.
  std::set<std::string> types, relations;
  for (const auto& n : roles["jgNodes"]) types.insert(n["jgnType"]);
  for (const auto& e : roles["jgEdges"]) relations.insert(e["jgeRelation"]);
  for (const auto& cl : roles["jgClusters"])
    for (const auto& n : cl["jgcNodes"]) types.insert(n["jgnType"]);
  for (const char* t :
       {"missingNodeConc", "missingNodePrem", "lastAtom", "unsolvedActionAtom", "isFreshRule"})
    EXPECT_TRUE(types.count(t)) << t;
  EXPECT_TRUE(relations.count("unsolvedChain"));

  // The label and names reach the document unchanged; the literal "\u003c" stays text.
  EXPECT_EQ(c["graphs"][2]["jgLabel"], systems[2].first);
  EXPECT_EQ(p["graphs"][2]["jgLabel"], systems[2].first);
  EXPECT_NE(pretty.find(R"(\\u003c)"), std::string::npos);

  // The texts decode into the documents they were written from.
  const auto fromCompact = decodeJSONGraphs(json::parse(compact));
  // Key order plays no part in decoding, so the plain json type is enough here. The assertion must
  // come before value() is read.
  ASSERT_TRUE(fromCompact) << fromCompact.failure().text();
  EXPECT_EQ(utils::show(fromCompact.value()), utils::show(sequentsToJSONGraphs(false, graphs)));
  const auto fromPretty = decodeJSONGraphs(json::parse(pretty));
  ASSERT_TRUE(fromPretty) << fromPretty.failure().text();
  EXPECT_EQ(utils::show(fromPretty.value()), utils::show(sequentsToJSONGraphs(true, graphs)));

  // Only the indented text holds printed texts.
  EXPECT_EQ(compact.find("\"jgnShow\":\"senc"), std::string::npos);
  // Terms print without a blank after the comma, unlike facts, whose printed text has <a, b>.
  EXPECT_NE(pretty.find("\"jgnShow\": \"senc(<a,b>,pk(~k))\""), std::string::npos) << pretty;
  EXPECT_EQ(sequentsToJSON(kOpts, {}), R"({"graphs":[]})");
  EXPECT_EQ(sequentsToJSONPretty(kOpts, {}), "{\n    \"graphs\": []\n}");
}

// The indented text, and the compact nodes and terms, are written straight from the records; they
// must stay the serialisation of the value form byte for byte, on every shape of document, with
// and without printed texts.
TEST(JSONExport, PrettyWriterEqualsTheSerialisedValueForm) {
  const LabelledSystems systems = shapes();
  LabelledGraphs graphs;
  for (const auto& [l, s] : systems) graphs.emplace_back(l, graph::systemToGraph(s, kOpts));
  // Ends up with 12 documents: for each of the two flags one with all four graphs and four with a
  // single graph, then an empty one and the one built by hand.
  std::vector<JSONGraphs> docs;
  for (bool texts : {false, true}) {
    docs.push_back(sequentsToJSONGraphs(texts, graphs));
    for (const auto& g : graphs) docs.push_back(sequentsToJSONGraphs(texts, {g}));
  }
  docs.push_back(JSONGraphs({}));
  // Hand-built: empty and nested lists, a node without metadata, bytes that are no UTF-8.
  const JSONGraphNodeTerm nested =
      Funct("f", {Const("a\xff"), Funct("g", {}, ""), Funct("h", {Const("")}, "h()")}, "\x80");
  // The same fact is used as a premise and twice as a conclusion, so the comma between list
  // elements is exercised as well as lists of one and of none.
  const JSONGraphNodeFact fact("i:p0", "ProtoFact", "F\xc3", "!", {nested, Const("c")}, "");
  docs.push_back(JSONGraphs(
      {JSONGraph(false, "t", "\xe2\x82",
                 {JSONGraphNode("i", "x", "", JSONGraphNodeMetadata({fact}, {}, {fact, fact})),
                  JSONGraphNode("j", "lastAtom", "j", std::nullopt)},
                 {JSONGraphEdge("a", "b", "c")},
                 {JSONGraphCluster("k", {}, {}),
                  JSONGraphCluster("l", {JSONGraphNode("m", "", "", std::nullopt)},
                                   {JSONGraphEdge("", "", "")})},
                 {JSONGraphAbbrev(nested, Const("AB1"), Funct("f", {}, ""))})}));
  for (const JSONGraphs& d : docs) {
    // utils::dumpJson stands on the other side because a plain dump() throws on bytes that are no
    // UTF-8; writer and serialiser have to treat such bytes alike.
    EXPECT_EQ(encodePretty(d), utils::dumpJson(toJSON(d), 4)) << utils::show(d);
    // Nodes and terms of the compact text are written by the same writer, unindented.
    for (const JSONGraph& g : d.graphs()) {
      // A copy, since the nodes of the clusters are appended and the record itself is const.
      std::vector<JSONGraphNode> nodes = g.jgNodes();
      for (const JSONGraphCluster& c : g.jgClusters())
        nodes.insert(nodes.end(), c.jgcNodes().begin(), c.jgcNodes().end());
      for (const JSONGraphNode& n : nodes)
        EXPECT_EQ(encodeCompact(n), utils::dumpJson(toJSON(n))) << utils::show(n);
      for (const JSONGraphAbbrev& a : g.jgAbbrevs())
        for (const JSONGraphNodeTerm* t : {&a.jgaTerm(), &a.jgaAbbrev(), &a.jgaExpansion()})
          EXPECT_EQ(encodeCompact(*t), utils::dumpJson(toJSON(*t))) << utils::show(*t);
    }
  }
}

TEST(JSONExport, PrettyTextTurnsEscapedAnglesBack) {
  // The serialiser writes "<" plainly, so the filter only ever meets escapes a caller wrote.
  const std::string t = utils::dumpJson(json("a<b"), 4);
  EXPECT_EQ(removePseudoUnicode(t), t);
  EXPECT_EQ(json::parse(removePseudoUnicode(utils::dumpJson(json("\\u003c"), 4))), json("\\u003c"));
}

// Binary mode keeps line ends as they are on disk, which a comparison of bytes needs.
std::string readBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(JSONExport, FilesHoldTheBytesOfTheText) {
  // The name mixes the test seed with the address of this local to keep runs apart. Taking the
  // address inside its own initialiser is allowed, as the value is not read.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("orvel-json-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
       std::to_string(reinterpret_cast<std::uintptr_t>(&dir)));
  std::filesystem::create_directories(dir);
  // Copies the system out of the temporary list, which is gone at the end of this statement.
  const System s = shapes()[1].second;
  const std::string label = "Schl\xc3\xbcssel";

  const auto compactPath = dir / "compact.json";
  const auto prettyPath = dir / "pretty.json";
  {
    // The inner block closes the stream, so the old content is on disk before the export opens the
    // same path.
    std::ofstream old(compactPath);
    old << std::string(100000, 'x');  // truncated, not overwritten in place
  }
  writeSequentAsJSONToFile(compactPath, kOpts, label, s);
  writeSequentAsJSONPrettyToFile(prettyPath, kOpts, label, s);
  const std::string compact = readBytes(compactPath);
  const std::string pretty = readBytes(prettyPath);
  // The file has to equal the text for a list of this one system, so a line end added at the close
  // of the file would fail here.
  EXPECT_EQ(compact, sequentsToJSON(kOpts, {{label, s}}));
  EXPECT_EQ(pretty, sequentsToJSONPretty(kOpts, {{label, s}}));
  for (const std::string& bytes : {compact, pretty}) {
    const json d = json::parse(bytes);
    ASSERT_EQ(d["graphs"].size(), 1u);
    EXPECT_EQ(d["graphs"][0]["jgLabel"], label);
    EXPECT_NE(bytes.find(label), std::string::npos);
    EXPECT_EQ(bytes.find("\xc3\x83\xc2\xbc"), std::string::npos);  // "ü" encoded twice
  }

  const auto missing = dir / "no-such-dir" / "out.json";
  // Both writers have the same signature, so their pointers fit in one braced list and share the
  // check.
  for (auto write : {writeSequentAsJSONToFile, writeSequentAsJSONPrettyToFile}) {
    try {
      write(missing, kOpts, label, s);
      // Reached only when the write returned normally. It records the failure without leaving the
      // loop, so the other writer is still tried.
      ADD_FAILURE() << "no error for " << missing;
    } catch (const std::runtime_error& e) {
      // The message has to name the path, so that a caller can see which file could not be
      // written.
      EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace json_export_test
