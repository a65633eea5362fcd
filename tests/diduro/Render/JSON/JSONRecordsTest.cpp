/*
 * Checks three renderings of the graph records: compact JSON text from encodeCompact, a JSON value
 * from toJSON, and debug text from utils::show. Small hand-built records go in and exact strings
 * or key lists are expected back, so a changed member order, separator or escape fails a test.
 * Member order differs between the forms: the value form is sorted by key, while the compact text
 * of several records keeps the order of the constructor arguments. The string writer is held
 * against the output of the JSON library.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Render/JSON.hpp"
#include "utils/Show.hpp"

namespace json_records_test {

using namespace diduro::json;
using nlohmann::json;

// The arguments are id, tag, name, multiplicity, terms and shown text. Distinct letters make two
// swapped fields visible in the expected strings.
JSONGraphNodeFact sampleFact() {
  return JSONGraphNodeFact("F", "T", "N", "M", {Const("x")}, "S");
}
// The fact goes into the middle list, the actions, so premises and conclusions stay empty and the
// three lists cannot be confused.
JSONGraphNodeMetadata sampleMetadata() {
  return JSONGraphNodeMetadata({}, {sampleFact()}, {});
}

// nlohmann's default object type keeps its members sorted by key, so this returns sorted names
// whatever the order of insertion.
std::vector<std::string> keysOf(const json& o) {
  std::vector<std::string> ks;
  for (const auto& [k, v] : o.items()) ks.push_back(k);
  return ks;
}

TEST(JSONRecords, CompactTextExamples) {
  EXPECT_EQ(encodeCompact(JSONGraphEdge("A", "default", "B")),
            R"({"jgeSource":"A","jgeRelation":"default","jgeTarget":"B"})");
  EXPECT_EQ(encodeCompact(JSONGraphs({})), R"({"graphs":[]})");
  // The constructor takes id, type, label, but the text of a node is sorted by key at each level:
  // label "C" comes before type "B", and the metadata starts with jgnActs.
  EXPECT_EQ(
      encodeCompact(JSONGraphNode("A", "B", "C", sampleMetadata())),
      R"({"jgnId":"A","jgnLabel":"C","jgnMetadata":{"jgnActs":[{"jgnFactId":"F","jgnFactMult":"M",)"
      R"("jgnFactName":"N","jgnFactShow":"S","jgnFactTag":"T","jgnFactTerms":[{"jgnConst":"x"}]}],)"
      R"("jgnConcs":[],"jgnPrems":[]},"jgnType":"B"})");
  // The same metadata encoded on its own keeps the constructor order, jgnPrems first, unlike its
  // sorted form inside a node.
  EXPECT_EQ(
      encodeCompact(sampleMetadata()),
      R"({"jgnPrems":[],"jgnActs":[{"jgnFactId":"F","jgnFactTag":"T","jgnFactName":"N","jgnFactMult":"M",)"
      R"("jgnFactTerms":[{"jgnConst":"x"}],"jgnFactShow":"S"}],"jgnConcs":[]})");
}

TEST(JSONRecords, CompactTextOfGraphsClustersAbbreviationsAndLists) {
  const JSONGraphNodeTerm f = Funct("f", {Const("x"), Funct("g", {}, "")}, "f(x,g)");
  EXPECT_EQ(
      encodeCompact(JSONGraph(false, "t", "l", {}, {}, {}, {})),
      R"({"jgDirected":false,"jgType":"t","jgLabel":"l","jgNodes":[],"jgEdges":[],"jgClusters":[],"jgAbbrevs":[]})");
  // A node without metadata has no jgnMetadata member at all, rather than a null one.
  EXPECT_EQ(
      encodeCompact(JSONGraphCluster("c", {JSONGraphNode("n", "lastAtom", "n", std::nullopt)},
                                     {JSONGraphEdge("a", "r", "b"), JSONGraphEdge("c", "s", "d")})),
      R"({"jgcName":"c","jgcNodes":[{"jgnId":"n","jgnLabel":"n","jgnType":"lastAtom"}],)"
      R"("jgcEdges":[{"jgeSource":"a","jgeRelation":"r","jgeTarget":"b"},)"
      R"({"jgeSource":"c","jgeRelation":"s","jgeTarget":"d"}]})");
  // The second raw string needs the delimiter j, because the shown text f(x,g) is followed by a
  // quote, which would end a plain raw literal early. The empty constant is still written, as
  // "jgnConst":"".
  EXPECT_EQ(
      encodeCompact(JSONGraphAbbrev(f, Const(""), Const("e"))),
      R"({"jgaTerm":{"jgnFunct":"f","jgnParams":[{"jgnConst":"x"},{"jgnFunct":"g","jgnParams":[],"jgnShow":""}],)"
      R"j("jgnShow":"f(x,g)"},"jgaAbbrev":{"jgnConst":""},"jgaExpansion":{"jgnConst":"e"}})j");
  // Metadata that is present but empty keeps its member, with three empty lists.
  EXPECT_EQ(
      encodeCompact(JSONGraphNode("a", "t", "l", JSONGraphNodeMetadata({}, {}, {}))),
      R"({"jgnId":"a","jgnLabel":"l","jgnMetadata":{"jgnActs":[],"jgnConcs":[],"jgnPrems":[]},"jgnType":"t"})");
  // Escapes in strings, whether streamed or serialised, and no whitespace outside them.
  const std::string odd = "q\"b\\c\n\x01<ü";
  const std::string esc = R"("q\"b\\c\n\u0001<ü")";
  EXPECT_EQ(encodeCompact(JSONGraphEdge(odd, "r", "t")),
            "{\"jgeSource\":" + esc + R"(,"jgeRelation":"r","jgeTarget":"t"})");
  EXPECT_EQ(encodeCompact(JSONGraphNodeTerm(Const(odd))), "{\"jgnConst\":" + esc + "}");
}

TEST(JSONRecords, StringWriterEscapesAsTheSerialiser) {
  // Covers DEL, UTF-8 sequences of two, three and four bytes, bytes that are invalid in UTF-8, and
  // a sequence cut off after its lead byte.
  std::vector<std::string> texts = {"",     "plain", "\"",       "\\",    "a/b",
                                    "\x7f", "ü€𝄞",   "\xff\xfe", "ab\xc3"};
  // The count-and-character constructor keeps the NUL of the first round as a one-byte string; a C
  // string would end there and be empty.
  for (int c = 0; c < 0x20; ++c) texts.push_back(std::string(1, static_cast<char>(c)));
  for (const std::string& t : texts) {
    std::string mine;
    utils::writeJsonString(mine, t);
    EXPECT_EQ(mine, utils::dumpJson(json(t))) << utils::show(t);
    EXPECT_NO_THROW((void)json::parse(mine)) << utils::show(t);
  }
  std::string bad;
  utils::writeJsonString(bad, "a\xff");
  // The invalid byte 0xff turns into U+FFFD, whose UTF-8 bytes are EF BF BD; the valid "a" before
  // it is kept.
  EXPECT_EQ(bad, "\"a\xEF\xBF\xBD\"");
}

TEST(JSONRecords, ValueFormMemberOrderAndAbsentMetadata) {
  const JSONGraphNode bare("A", "B", "C", std::nullopt);
  const JSONGraphNode empty("A", "B", "C", JSONGraphNodeMetadata({}, {}, {}));
  // Absent metadata means a missing key, so readers must test for the key and not for null.
  EXPECT_EQ(keysOf(toJSON(bare)), (std::vector<std::string>{"jgnId", "jgnLabel", "jgnType"}));
  EXPECT_EQ(keysOf(toJSON(empty)),
            (std::vector<std::string>{"jgnId", "jgnLabel", "jgnMetadata", "jgnType"}));
  EXPECT_EQ(toJSON(empty)["jgnMetadata"],
            json::parse(R"({"jgnActs":[],"jgnConcs":[],"jgnPrems":[]})"));

  // One element in each list lets the checks below index position 0 at every nesting level.
  const JSONGraph g(true, "t", "l", {bare}, {JSONGraphEdge("a", "r", "b")},
                    {JSONGraphCluster("c", {}, {})},
                    {JSONGraphAbbrev(Const("a"), Const("b"), Const("c"))});
  const json v = toJSON(JSONGraphs({g}));
  EXPECT_EQ(keysOf(v), std::vector<std::string>{"graphs"});
  EXPECT_EQ(keysOf(v["graphs"][0]),
            (std::vector<std::string>{"jgAbbrevs", "jgClusters", "jgDirected", "jgEdges", "jgLabel",
                                      "jgNodes", "jgType"}));
  EXPECT_EQ(keysOf(v["graphs"][0]["jgEdges"][0]),
            (std::vector<std::string>{"jgeRelation", "jgeSource", "jgeTarget"}));
  EXPECT_EQ(keysOf(v["graphs"][0]["jgClusters"][0]),
            (std::vector<std::string>{"jgcEdges", "jgcName", "jgcNodes"}));
  EXPECT_EQ(keysOf(v["graphs"][0]["jgAbbrevs"][0]),
            (std::vector<std::string>{"jgaAbbrev", "jgaExpansion", "jgaTerm"}));
  EXPECT_EQ(keysOf(toJSON(sampleFact())),
            (std::vector<std::string>{"jgnFactId", "jgnFactMult", "jgnFactName", "jgnFactShow",
                                      "jgnFactTag", "jgnFactTerms"}));
  EXPECT_EQ(keysOf(toJSON(Funct("f", {}, ""))),
            (std::vector<std::string>{"jgnFunct", "jgnParams", "jgnShow"}));
  EXPECT_EQ(v["graphs"][0]["jgDirected"], json(true));
  // Terms nest as objects of their own form at every level.
  const JSONGraphNodeTerm deep =
      Funct("f", {Funct("g", {Funct("h", {Const("x")}, "h(x)")}, "")}, "");
  // Three steps through jgnParams lead from f to g, from g to h, and from h to the constant x.
  EXPECT_EQ(toJSON(deep)["jgnParams"][0]["jgnParams"][0]["jgnParams"][0],
            json::parse(R"({"jgnConst":"x"})"));
}

TEST(JSONRecords, DebugTexts) {
  EXPECT_EQ(utils::show(JSONGraphEdge("A", "r", "B")),
            R"(JSONGraphEdge {jgeSource = "A", jgeRelation = "r", jgeTarget = "B"})");
  // Debug text follows the constructor order and writes missing metadata as Nothing, where JSON
  // leaves the member out.
  EXPECT_EQ(utils::show(JSONGraphNode("A", "B", "C", std::nullopt)),
            R"(JSONGraphNode {jgnId = "A", jgnType = "B", jgnLabel = "C", jgnMetadata = Nothing})");
  EXPECT_EQ(
      utils::show(JSONGraphNode("A", "B", "C", sampleMetadata())),
      R"(JSONGraphNode {jgnId = "A", jgnType = "B", jgnLabel = "C", jgnMetadata = Just )"
      R"((JSONGraphNodeMetadata {jgnPrems = [], jgnActs = [JSONGraphNodeFact {jgnFactId = "F", jgnFactTag = "T", )"
      R"(jgnFactName = "N", jgnFactMult = "M", jgnFactTerms = [Const "x"], jgnFactShow = "S"}], jgnConcs = []})})");
  EXPECT_EQ(utils::show(JSONGraphNodeTerm(Funct("f", {Const("x"), Funct("g", {}, "g")}, "f(x,g)"))),
            R"j(Funct "f" [Const "x",Funct "g" [] "g"] "f(x,g)")j");
  std::string atApp;
  // Precedence 11 is that of a function argument, so the term gets parentheses; as a record field
  // in the next check it has none.
  utils::showsPrec(atApp, 11, JSONGraphNodeTerm(Const("a\"")));
  EXPECT_EQ(atApp, R"j((Const "a\""))j");
  EXPECT_EQ(
      utils::show(JSONGraphAbbrev(Const("a"), Const("b"), Const("c"))),
      R"(JSONGraphAbbrev {jgaTerm = Const "a", jgaAbbrev = Const "b", jgaExpansion = Const "c"})");
  EXPECT_EQ(
      utils::show(
          JSONGraphs({JSONGraph(true, "t", "l", {}, {}, {JSONGraphCluster("c", {}, {})}, {})})),
      R"(JSONGraphs {graphs = [JSONGraph {jgDirected = True, jgType = "t", jgLabel = "l", jgNodes = [], )"
      R"(jgEdges = [], jgClusters = [JSONGraphCluster {jgcName = "c", jgcNodes = [], jgcEdges = []}], )"
      R"(jgAbbrevs = []}]})");
  // List elements are separated by a bare comma, record fields by a comma and a space.
  EXPECT_EQ(utils::show(std::vector<JSONGraphEdge>{JSONGraphEdge("a", "b", "c"),
                                                   JSONGraphEdge("d", "e", "f")}),
            R"([JSONGraphEdge {jgeSource = "a", jgeRelation = "b", jgeTarget = "c"},)"
            R"(JSONGraphEdge {jgeSource = "d", jgeRelation = "e", jgeTarget = "f"}])");
}

}  // namespace json_records_test
