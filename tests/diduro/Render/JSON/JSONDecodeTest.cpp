/*
 * Pins down what the JSON decoders return and, for faulty input, which fault they report and at
 * which path. Decoders of different result types are wrapped by runner into one function type from
 * text to text, so a single table can drive them. A success is compared by its debug text, a
 * failure as path and message. The second test opens one failure and checks its separate parts,
 * then the way a path is written out.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Diduro/Render/JSON.hpp"
#include "utils/Show.hpp"

namespace json_decode_test {

using namespace diduro::json;
using nlohmann::json;

// A decoding as a function from JSON text to the debug text of the value, or to the failure
// written as "<path>|<message>".
using Decoding = std::function<std::string(const std::string&)>;

// T is deduced from the decoder's function pointer and then hidden behind Decoding, which lets
// decoders of edges, nodes, terms and graphs stand in one table.
template <class T>
Decoding runner(utils::JsonResult<T> (*decode)(const json&)) {
  return [decode](const std::string& text) {
    // The parser throws on malformed text, so a table input has to be valid JSON; the faults
    // tested are those of shape, not of syntax.
    const utils::JsonResult<T> r = decode(json::parse(text));
    if (r) return utils::show(r.value());
    return r.failure().pathText() + "|" + r.failure().messageText();
  };
}

// The qualified name as the messages spell it. It differs from the C++ namespace of the type, so
// it cannot be derived from there.
const std::string kEdgeQ = "Diduro.Constraint.System.JSON.JSONGraphEdge";

TEST(JSONDecode, FaultsAndWhereTheyAreReported) {
  // The table below stores pointers to these objects, so they have to be named locals that live
  // until the loop has finished.
  const Decoding edge = runner(decodeJSONGraphEdge), node = runner(decodeJSONGraphNode),
                 term = runner(decodeJSONGraphNodeTerm), abbrev = runner(decodeJSONGraphAbbrev),
                 fact = runner(decodeJSONGraphNodeFact), graph = runner(decodeJSONGraph),
                 graphs = runner(decodeJSONGraphs), edges = runner(decodeJSONGraphEdgeList);
  const std::string g =
      R"({"jgDirected":true,"jgType":"t","jgLabel":"l","jgNodes":[],"jgEdges":[],)"
      R"("jgClusters":[],"jgAbbrevs":[]})";
  // The same graph as g without jgLabel. Placed second in a list, it shows that the index of the
  // faulty element enters the path.
  const std::string gNoLabel = R"({"jgDirected":true,"jgType":"t","jgNodes":[],"jgEdges":[],)"
                               R"("jgClusters":[],"jgAbbrevs":[]})";
  struct Case {
    const Decoding* run;
    std::string input, expected;
  };
  // Members are decoded in declaration order and the first fault ends the work: a number in
  // jgeSource is reported although jgeTarget is absent too, and "yes" in jgDirected hides the six
  // missing keys. Null counts as absent for the optional metadata but is a type fault for a
  // required string. A term tries its constant form, then its function form, and forgets why each
  // failed; the bad parameter inside jgaTerm therefore yields a bare "empty" at $.jgaTerm, while a
  // non-object in a list of fact terms is located at its own index.
  const std::vector<Case> cases = {
      // Extra members are ignored.
      {&edge, R"({"jgeSource":"a","jgeRelation":"r","jgeTarget":"b","x":[1]})",
       R"(JSONGraphEdge {jgeSource = "a", jgeRelation = "r", jgeTarget = "b"})"},
      // The first absent key in member order is the one reported, at the object's path.
      {&edge, R"({"jgeSource":"a","jgeTarget":"b"})",
       "$|" + kEdgeQ + ": the record JSONGraphEdge lacks the key \"jgeRelation\""},
      {&edge, R"({"jgeTarget":"b"})",
       "$|" + kEdgeQ + ": the record JSONGraphEdge lacks the key \"jgeSource\""},
      {&edge, R"({"jgeSource":1,"jgeRelation":"r"})",
       "$.jgeSource|expected String, but encountered Number"},
      {&edge, R"({"jgeSource":null,"jgeRelation":"r","jgeTarget":"b"})",
       "$.jgeSource|expected String, but encountered Null"},
      {&edge, R"([1])",
       "$|cannot read JSONGraphEdge (" + kEdgeQ + "): expected Object, but encountered Array"},
      // Nodes: metadata optional, null as absent; plain missing keys.
      {&node, R"({"jgnId":"i","jgnType":"t","jgnLabel":"l"})",
       R"(JSONGraphNode {jgnId = "i", jgnType = "t", jgnLabel = "l", jgnMetadata = Nothing})"},
      {&node, R"({"jgnId":"i","jgnType":"t","jgnLabel":"l","jgnMetadata":null})",
       R"(JSONGraphNode {jgnId = "i", jgnType = "t", jgnLabel = "l", jgnMetadata = Nothing})"},
      {&node, R"({"jgnId":"i","jgnType":"t","jgnLabel":"l","jgnMetadata":{}})",
       "$.jgnMetadata|Diduro.Constraint.System.JSON.JSONGraphNodeMetadata: the record "
       "JSONGraphNodeMetadata lacks the "
       "key \"jgnPrems\""},
      {&node, R"({"jgnId":"i","jgnType":"t"})", "$|key \"jgnLabel\" not found"},
      {&node, R"("n")", "$|JSONGraphNode: expected Object, but encountered String"},
      // Terms: the constant form wins; otherwise the function form or "empty" at the term.
      {&term, R"({"jgnConst":"c","jgnFunct":"f","jgnParams":[],"jgnShow":"f"})", R"(Const "c")"},
      {&term, R"({"jgnConst":1,"jgnFunct":"f","jgnParams":[],"jgnShow":"f"})",
       R"(Funct "f" [] "f")"},
      {&term, R"({"jgnFunct":"f","jgnParams":[]})", "$|empty"},
      {&term, R"({})", "$|empty"},
      {&term, R"({"jgnFunct":"f","jgnParams":3,"jgnShow":""})", "$|empty"},
      {&term, R"(true)", "$|JSONGraphNodeTerm: expected Object, but encountered Boolean"},
      {&abbrev,
       R"({"jgaTerm":{"jgnFunct":"f","jgnParams":[{"jgnConst":"x"},{"jgnParams":[],"jgnShow":""}],"jgnShow":""},)"
       R"("jgaAbbrev":{"jgnConst":"a"},"jgaExpansion":{"jgnConst":"e"}})",
       "$.jgaTerm|empty"},
      {&fact,
       R"({"jgnFactId":"i","jgnFactTag":"t","jgnFactName":"n","jgnFactMult":"","jgnFactTerms":[{"jgnConst":"x"},2],"jgnFactShow":""})",
       "$.jgnFactTerms[1]|JSONGraphNodeTerm: expected Object, but encountered Number"},
      // Graphs: arrays, the Boolean, and a fault in a later graph.
      {&graph, g,
       R"(JSONGraph {jgDirected = True, jgType = "t", jgLabel = "l", jgNodes = [], jgEdges = [], )"
       R"(jgClusters = [], jgAbbrevs = []})"},
      {&graph, R"({"jgDirected":true,"jgType":"t","jgLabel":"l","jgNodes":{}})",
       "$.jgNodes|[]: expected Array, but encountered Object"},
      {&graph, R"({"jgDirected":"yes"})", "$.jgDirected|expected Bool, but encountered String"},
      {&graphs, R"({"graphs":[)" + g + "," + gNoLabel + "]}",
       "$.graphs[1]|Diduro.Constraint.System.JSON.JSONGraph: the record JSONGraph lacks the key "
       "\"jgLabel\""},
      {&edges, R"([{"jgeSource":"a","jgeRelation":"r","jgeTarget":"b"},{}])",
       "$[1]|" + kEdgeQ + ": the record JSONGraphEdge lacks the key \"jgeSource\""},
      {&edges, R"({})", "$|[]: expected Array, but encountered Object"},
      {&edges, R"([])", "[]"},
  };
  for (const Case& c : cases) EXPECT_EQ((*c.run)(c.input), c.expected) << c.input;
}

TEST(JSONDecode, FailureCarriesItsParts) {
  // The graph lacks jgClusters and jgAbbrevs as well, but edges are decoded before them, so the
  // edge without jgeRelation is the fault that surfaces.
  const auto r = decodeJSONGraphs(
      json::parse(R"({"graphs":[{"jgDirected":true,"jgType":"t","jgLabel":"l",)"
                  R"("jgNodes":[],"jgEdges":[{"jgeSource":"a","jgeTarget":"b"}]}]})"));
  // Has to stop the test on an unexpected success, since the next line reads the failure.
  ASSERT_FALSE(r);
  const utils::JsonFailure& f = r.failure();
  EXPECT_EQ(f.kind, utils::JsonFailure::Kind::MissingMember);
  EXPECT_EQ(f.constructor, "JSONGraphEdge");
  EXPECT_EQ(f.typeName, kEdgeQ);
  EXPECT_EQ(f.key, "jgeRelation");
  // Steps are either member names or array indices. The indices are written as std::size_t so that
  // they are stored as positions and not as keys.
  EXPECT_EQ(f.path, (std::vector<utils::JsonPathStep>{"graphs", std::size_t{0}, "jgEdges",
                                                      std::size_t{0}}));
  // The full text puts "Error in " and the written path before the message, here with the steps
  // graphs, 0, jgEdges, 0 shown as $.graphs[0].jgEdges[0].
  EXPECT_EQ(f.text(), "Error in $.graphs[0].jgEdges[0]: " + kEdgeQ +
                          ": the record JSONGraphEdge lacks the key \"jgeRelation\"");

  // A name that reads as an identifier follows a dot, leading underscore included. One with a
  // blank is quoted in brackets, which keeps it apart from an index such as [2].
  utils::JsonFailure odd;
  odd.path = {"a b", std::size_t{2}, "_x1"};
  EXPECT_EQ(odd.pathText(), R"($["a b"][2]._x1)");
}

}  // namespace json_decode_test
