// The road to a drawing: the attack the automatic prover finds on a two-role theory read from a
// file and closed with a live Maude, drawn as dot under every graph option and node style, and
// accepted by Graphviz.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Render/Dot.hpp"
#include "tests/diduro/Render/Graph/RoadSystem.hpp"
#include "utils/Dot.hpp"
#include "utils/Process.hpp"
#include "utils/Show.hpp"

namespace dot_road_live_test {

using namespace diduro;
using namespace diduro::graphtest;
using graph::GraphOptions;
using graph::SimplificationLevel;

std::string drawn(const System& s, const GraphOptions& go, const dot::DotOptions& dopts) {
  utils::DotGen gen;
  dot::dotSystemCompact(go, dopts, s, gen);
  return gen.render();
}

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(DotRoad, EveryOptionDrawsTheAttackAndGraphvizAcceptsIt) {
  const System& s = roadSystem().system;
  ASSERT_FALSE(s._sNodes.empty());
  const dot::DotOptions full{dot::FullBoringNodes, utils::DotColour::rgb(0, 0, 0)};
  struct Case {
    GraphOptions go;
    dot::DotOptions dopts;
  };
  const std::vector<Case> cases{
      {graph::defaultGraphOptions, dot::defaultDotOptions},
      {GraphOptions{SimplificationLevel::SL0, true, false, true, false}, full},
      {GraphOptions{SimplificationLevel::SL3, false, true, false, true}, dot::defaultDotOptions},
      {GraphOptions{SimplificationLevel::SL1, false, false, true, false}, dot::defaultDotOptions}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    const std::string text = drawn(s, c.go, c.dopts);
    EXPECT_NO_THROW(utils::runProcess("dot", {"-Tsvg"}, text)) << text;
    // Each protocol step is drawn as a record naming its rule; the roles' clusters only when
    // clustering by role.
    for (const char* rule : {"Init_send", "Resp_echo", "Register_pk"})
      EXPECT_TRUE(holds(text, rule)) << rule;
    EXPECT_EQ(holds(text, "subgraph \"cluster_Initiator_Session_1\""), !c.go._goClustering) << text;
    EXPECT_EQ(holds(text, "subgraph \"cluster_Responder_Session_1\""), !c.go._goClustering) << text;
    // The recurring message is abbreviated in the facts and explained in the legend, or written
    // out.
    EXPECT_EQ(holds(text, "Out(AE1)"), c.go._goAbbreviate) << text;
    EXPECT_EQ(holds(text, ">AE1<"), c.go._goAbbreviate) << text;
    EXPECT_EQ(holds(text, "Out(aenc("), !c.go._goAbbreviate) << text;
  }
}

TEST(DotRoad, UncompressedFullDrawingShowsEveryNodeOfTheSystem) {
  const System& s = roadSystem().system;
  ASSERT_FALSE(s._sNodes.empty());
  const std::string text =
      drawn(s, GraphOptions{SimplificationLevel::SL0, false, false, true, false},
            dot::DotOptions{dot::FullBoringNodes, utils::DotColour::rgb(0, 0, 0)});
  for (const auto& [id, r] : s._sNodes) {
    const std::string shown = utils::show(id);
    EXPECT_TRUE(holds(text, shown + "\\ :\\ ") || holds(text, shown + " : ")) << shown << "\n"
                                                                              << text;
  }
  std::size_t arrows = 0;
  for (std::size_t at = 0; (at = text.find(" -> ", at)) != std::string::npos; ++at) ++arrows;
  EXPECT_GE(arrows, s._sEdges.size()) << text;
}

}  // namespace dot_road_live_test
