// The road to a JSON document: the attack the automatic prover finds on a two-role theory read
// from a file and closed with a live Maude, in both texts, in a file and through the front end,
// read back by nlohmann's parser and by our decoder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "Diduro/Render/JSON.hpp"
#include "tests/diduro/Render/Graph/RoadSystem.hpp"
#include "utils/Process.hpp"
#include "utils/Show.hpp"

namespace json_road_live_test {

using namespace diduro;
using namespace diduro::graphtest;
using namespace diduro::json;
using nlohmann::json;

// The label the front end gives a step: the lemma, then the named cases.
std::string stepLabel(const RoadSystem& road) {
  std::string label = road.lemma;
  for (const std::string& c : road.path)
    if (!c.empty()) label += "/" + c;
  return label;
}

std::string readBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class ScratchDir {
 public:
  ScratchDir()
      : path_(std::filesystem::temp_directory_path() /
              ("orvel-json-road-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(JSONRoad, BothTextsTellTheGraphAndReadBack) {
  const RoadSystem& road = roadSystem();
  ASSERT_FALSE(road.system._sNodes.empty());
  const std::string label = stepLabel(road);
  const graph::Graph g = graph::systemToGraph(road.system, graph::defaultGraphOptions);
  const graph::GraphRepr& repr = g._gRepr.get();
  const LabelledSystems systems{{label, road.system}};

  const std::string compact = sequentsToJSON(graph::defaultGraphOptions, systems);
  const std::string pretty = sequentsToJSONPretty(graph::defaultGraphOptions, systems);
  EXPECT_EQ(pretty, utils::dumpJson(toJSON(sequentsToJSONGraphs(true, {{label, g}})), 4));
  for (const std::string* text : {&compact, &pretty}) {
    const json d = json::parse(*text);
    ASSERT_EQ(d["graphs"].size(), 1u);
    const json& jg = d["graphs"][0];
    EXPECT_EQ(jg["jgLabel"], label);
    // Nodes and edges where the graph has them: top level and in the roles' clusters.
    std::set<std::string> ids, graphIds;
    for (const auto& n : jg["jgNodes"]) ids.insert(n["jgnId"].get<std::string>());
    for (const graph::Node& n : repr._grNodes) graphIds.insert(utils::show(n._nNodeId));
    EXPECT_EQ(ids, graphIds);
    EXPECT_EQ(jg["jgEdges"].size(), repr._grEdges.size());
    ASSERT_EQ(jg["jgClusters"].size(), repr._grClusters.size());
    for (std::size_t i = 0; i < repr._grClusters.size(); ++i) {
      const json& jc = jg["jgClusters"][i];
      EXPECT_EQ(jc["jgcName"], repr._grClusters[i]._cName);
      ASSERT_EQ(jc["jgcNodes"].size(), repr._grClusters[i]._cNodes.size());
      for (std::size_t k = 0; k < jc["jgcNodes"].size(); ++k) {
        EXPECT_EQ(jc["jgcNodes"][k]["jgnId"], utils::show(repr._grClusters[i]._cNodes[k]._nNodeId));
        EXPECT_EQ(jc["jgcNodes"][k]["jgnType"], "isProtocolRule");
      }
    }
    // The recurring message and its name.
    ASSERT_EQ(jg["jgAbbrevs"].size(), 1u);
    EXPECT_EQ(jg["jgAbbrevs"][0]["jgaAbbrev"], json({{"jgnConst", "AE1"}}));
    EXPECT_EQ(jg["jgAbbrevs"][0]["jgaTerm"]["jgnFunct"], "aenc");
  }
  EXPECT_EQ(json::parse(compact)["graphs"][0]["jgClusters"][1]["jgcName"], "Responder_Session_1");

  const auto fromCompact = decodeJSONGraphs(json::parse(compact));
  ASSERT_TRUE(fromCompact) << fromCompact.failure().text();
  EXPECT_EQ(utils::show(fromCompact.value()),
            utils::show(sequentsToJSONGraphs(false, {{label, g}})));
  const auto fromPretty = decodeJSONGraphs(json::parse(pretty));
  ASSERT_TRUE(fromPretty) << fromPretty.failure().text();
  EXPECT_EQ(utils::show(fromPretty.value()), utils::show(sequentsToJSONGraphs(true, {{label, g}})));

  ScratchDir dir;
  writeSequentAsJSONToFile(dir.path() / "compact.json", graph::defaultGraphOptions, label,
                           road.system);
  writeSequentAsJSONPrettyToFile(dir.path() / "pretty.json", graph::defaultGraphOptions, label,
                                 road.system);
  EXPECT_EQ(readBytes(dir.path() / "compact.json"), compact);
  EXPECT_EQ(readBytes(dir.path() / "pretty.json"), pretty);
}

// The front end beside this test program, when it is built there.
TEST(JSONRoad, FrontEndWritesTheSameDocument) {
  const RoadSystem& road = roadSystem();
  ASSERT_FALSE(road.system._sNodes.empty());
  const std::filesystem::path orvel =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orvel";
  if (!std::filesystem::exists(orvel)) GTEST_SKIP() << "no front end at " << orvel;
  ScratchDir dir;
  const std::string label = stepLabel(road);
  for (const auto& [format, pretty] : {std::pair{"json", true}, std::pair{"json-compact", false}}) {
    const std::filesystem::path out = dir.path() / (std::string(format) + ".json");
    // Progress and the closing report go to standard error; quiet them.
    utils::runProcess("sh",
                      {"-c", "exec \"$0\" \"$@\" 2>/dev/null", orvel.string(), "prove", road.file,
                       "--render", label, "--format", format, "--output", out.string()},
                      "");
    const std::string bytes = readBytes(out);
    const LabelledSystems systems{{label, road.system}};
    EXPECT_EQ(bytes, pretty ? sequentsToJSONPretty(graph::defaultGraphOptions, systems)
                            : sequentsToJSON(graph::defaultGraphOptions, systems));
    const json d = json::parse(bytes);
    EXPECT_EQ(d["graphs"][0]["jgLabel"], label);
  }
}

}  // namespace json_road_live_test
