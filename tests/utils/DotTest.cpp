/*
 * Checks the writer that builds Graphviz dot text and the colour code used beside it. Calls on a
 * DotGen append statements and hand back node ids; the tests inspect those statements, compare the
 * rendered text, or feed it to the real dot program. Escaping differs by destination, as quoted
 * strings, record fields and HTML labels reserve different characters. The colour tests use exact
 * rationals where equality is wanted and a tolerance for doubles.
 */
#include <gtest/gtest.h>

#include <string>

#include "utils/Dot.hpp"
#include "utils/Palette.hpp"
#include "utils/Process.hpp"

namespace dot_test {

using namespace utils;

// Both at and std::get throw on a mismatch, so a missing statement or one of another kind fails
// the test instead of reading garbage.
const DotGraphNode& nodeAt(const DotGen& g, std::size_t i) {
  return std::get<DotGraphNode>(g.statements().at(i).v);
}

TEST(DotWriter, EscapingOfValuesAndLabels) {
  EXPECT_EQ(dotEscape(R"(a"b\c)"), R"(a\"b\\c)");
  // One line stays centred; several lines end each in a left-justified line end.
  EXPECT_EQ(fixMultiLineLabel("x\"y").text, "x\\\"y");
  EXPECT_EQ(fixMultiLineLabel("a\nb").text, "a\\lb\\l");
  // The backslash is doubled before the newline becomes \l, and the final newline ends line b
  // without adding an empty third line.
  EXPECT_EQ(fixMultiLineLabel("a\\\nb\n").text, "a\\\\\\lb\\l");
  // Spaces are escaped too, because Graphviz treats plain spaces in record labels as separators
  // and would lose the leading ones.
  EXPECT_EQ(escapeRecordField("{a|b} <c> \"d\\"), "\\{a\\|b\\}\\ \\<c\\>\\ \\\"d\\\\");
  EXPECT_EQ(escapeRecordField("  x\ny"), "\\ \\ x\\ly\\l");
  EXPECT_EQ(xmlEscape("<a & \"b\">"), "&lt;a &amp; &quot;b&quot;&gt;");
  // The quotes are part of the returned id, so callers must not quote it again.
  EXPECT_EQ(createClusterNodeId("R\"1"), "\"cluster_R\\\"1\"");
}

// One counter names plain nodes, records and nodes inside blocks: the record takes n2, the node in
// the scope n3 and the one in the cluster n4. Blocks take no number themselves.
TEST(DotWriter, NodesRecordsAndBlocksShareNumbering) {
  DotGen g;
  DotNodeId a = g.rawNode({{"label", "a\nb"}, {"shape", "box"}});
  DotNodeId b = g.node({{"label", "a\nb"}});
  EXPECT_NE(a, b);
  EXPECT_EQ(nodeAt(g, 0).attrs.at(0).second.kind, DotValue::Kind::Plain);
  EXPECT_EQ(nodeAt(g, 1).attrs.at(0).second.text, "a\\lb\\l");

  using Rec = DotRecord<int>;
  // Fields get port numbers in reading order, with or without a key, but only keyed fields are
  // returned. The three fields here become p0, p1 and p2, while ports holds just the first two.
  Rec rec = dotVCat<int>({dotHCat<int>({DotField<int>{0, "p0"}, DotField<int>{1, "p|1"}}),
                          dotHCat<int>({DotField<int>{std::nullopt, "rule"}})});
  auto [id, ports] = g.genRecord(rec, {{"style", "filled"}});
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0], (std::pair<int, DotNodeId>{0, DotNodeId{id.text + ":p0"}}));
  EXPECT_EQ(ports[1].second.text, id.text + ":p1");
  const DotGraphNode& r = nodeAt(g, 2);
  EXPECT_EQ(r.attrs.at(0), (DotAttr{"shape", "record"}));
  EXPECT_EQ(r.attrs.at(1).second.text, "{{<p0> p0|<p1> p\\|1}|{<p2> rule}}");
  EXPECT_EQ(r.attrs.at(2), (DotAttr{"style", "filled"}));

  // The callback's statements land in a nested block without an id, and its result is passed
  // through. The block counts as one statement of g, at index 3.
  DotNodeId inner = g.scope([&] {
    g.attribute("rank", "sink");
    return g.rawNode({});
  });
  // The given statements come before those of the callback, so the label is at index 0 of the body
  // and the node at index 1.
  g.subgraph(createClusterNodeId("C"), {DotStatement{DotGraphAttribute{"label", "C"}}},
             [&] { g.rawNode({}); });
  EXPECT_EQ(inner.text, "n3");
  ASSERT_EQ(g.statements().size(), 5u);
  const auto& block = std::get<DotSubGraph>(g.statements()[3].v);
  EXPECT_FALSE(block.id.has_value());
  EXPECT_EQ(block.body.size(), 2u);
  const auto& cl = std::get<DotSubGraph>(g.statements()[4].v);
  EXPECT_EQ(cl.id, "\"cluster_C\"");
  EXPECT_EQ(std::get<DotGraphNode>(cl.body.at(1).v).id.text, "n4");
}

TEST(DotWriter, HtmlLabelAndRendering) {
  HtmlTable t{"1",
              "0",
              "3",
              "1",
              {{HtmlCell{{HtmlFont{"#000000", "A<1>"}}},
                HtmlCell{{HtmlText{"x"}, HtmlBreakLeft{}, HtmlText{"&y"}}}}}};
  // The Html kind makes render put the value between angle brackets instead of quotes, so its text
  // must already be XML-escaped.
  DotAttr l = htmlLabel(t);
  EXPECT_EQ(l.second.kind, DotValue::Kind::Html);
  EXPECT_EQ(l.second.text,
            "<TABLE BORDER=\"1\" CELLBORDER=\"0\" CELLSPACING=\"3\" CELLPADDING=\"1\"><TR>"
            "<TD ALIGN=\"left\" VALIGN=\"top\"><FONT COLOR=\"#000000\">A&lt;1&gt;</FONT></TD>"
            "<TD ALIGN=\"left\" VALIGN=\"top\">x<BR ALIGN=\"LEFT\"/>&amp;y</TD></TR></TABLE>");

  DotGen g;
  g.attribute("nodesep", "0.3");
  g.nodeAttributes({{"fontsize", "8"}});
  DotNodeId a = g.node({{"label", "say \"hi\"\\"}});
  DotNodeId b = g.node({l});
  g.edge(a, b, {{"style", "dashed"}});
  EXPECT_EQ(g.render(),
            "digraph {\n"
            "  \"nodesep\"=\"0.3\";\n"
            "  node [\"fontsize\"=\"8\"];\n"
            "  n0 [\"label\"=\"say \\\"hi\\\"\\\\\"];\n"
            "  n1 [\"label\"=<" +
                l.second.text +
                ">];\n"
                "  n0 -> n1 [\"style\"=\"dashed\"];\n"
                "}\n");
}

// Graphviz itself reads what the writer makes of hostile texts.
TEST(DotWriter, GraphvizAcceptsHostileTexts) {
  // The final backslash matters most: left single, it would escape the closing quote of the
  // attribute and swallow what follows.
  const std::string hostile = "q\"b\\s{c}|<d>é\nline2\\";
  DotGen g;
  DotNodeId a = g.node({{"label", hostile}});
  auto [rec, ports] = g.genRecord(
      dotVCat<int>({dotHCat<int>({DotField<int>{0, hostile}, DotField<int>{1, "  x"}})}), {});
  g.subgraph(createClusterNodeId(hostile), {DotStatement{DotGraphAttribute{"label", hostile}}},
             [&] {
               g.node({{"label", hostile}, {"role", hostile}});
             });
  DotNodeId h = g.node(
      {htmlLabel(HtmlTable{"1", "0", "3", "1", {{HtmlCell{{HtmlFont{"black", hostile}}}}}})});
  // The record end of this edge is an id with a port, such as n1:p0, which dot must read as node
  // and port.
  g.edge(a, ports.at(0).second, {});
  g.edge(ports.at(1).second, h, {{"label", hostile}});
  // Needs the dot program installed; a failure prints the source that was sent.
  EXPECT_NO_THROW(runProcess("dot", {"-Tsvg"}, g.render())) << g.render();
}

// ---- colours ------------------------------------------------------------------------------

TEST(Colour, HsvToRgbExactAndDouble) {
  struct Case {
    HSV<Rational> hsv;
    RGB rgb;
  };
  const Rational half(1, 2);
  // Hue 30 lies halfway through the first 60-degree sector, so green is 1/2. Hue 390 wraps round
  // to the same colour, and zero saturation gives grey whatever the hue.
  for (const auto& c : std::vector<Case>{
           {{0, 1, 1}, {1, 0, 0}},
           {{120, 1, 1}, {0, 1, 0}},
           {{240, 1, half}, {0, 0, half}},
           {{60, half, 1}, {1, 1, half}},
           {{30, 1, 1}, {1, half, 0}},
           {{390, 1, 1}, {1, half, 0}},
           {{300, 0, Rational(1, 3)}, {Rational(1, 3), Rational(1, 3), Rational(1, 3)}},
       }) {
    EXPECT_EQ(hsvToRGB(c.hsv), c.rgb) << show(c.hsv.hue);
  }
  // 81 / 60 = 1.35, so red is falling: 0.85 * (1 - 0.75 * 0.35) = 0.626875. Blue is the floor,
  // 0.85 * 0.25 = 0.2125.
  RGBDouble d = hsvToRGB(HSV<double>{81.0, 0.75, 0.85});
  EXPECT_NEAR(d.channelRed, 0.626875, 1e-12);
  EXPECT_NEAR(d.channelGreen, 0.85, 1e-12);
  EXPECT_NEAR(d.channelBlue, 0.2125, 1e-12);
  EXPECT_EQ(hsvToHex(HSV<Rational>{0, 1, 1}), "#ff0000");
}

// The palette is ours; pin it so that drawings keep their colours.
TEST(Colour, LightColourGroupsPinned) {
  // Four groups split the circle into 90-degree bands, and the empty first group keeps its band
  // but adds no entry. The group of seven takes hues 180 to 252 in steps of 18, then starts again
  // at 180 with saturation raised from 1/4 to 7/20.
  auto p = lightColorGroups(Rational(1, 20), {0, 2, 7, 1});
  ASSERT_EQ(p.size(), 10u);
  EXPECT_EQ(p[0].first, (ColourGroupIndex{1, 0}));
  EXPECT_EQ(p[0].second, (HSV<Rational>{90, Rational(1, 4), 1}));
  EXPECT_EQ(p[1].second, (HSV<Rational>{108, Rational(1, 4), 1}));
  EXPECT_EQ(p[2].first, (ColourGroupIndex{2, 0}));
  EXPECT_EQ(p[2].second, (HSV<Rational>{180, Rational(1, 4), 1}));
  EXPECT_EQ(p[6].second, (HSV<Rational>{252, Rational(1, 4), 1}));
  EXPECT_EQ(p[7].second, (HSV<Rational>{180, Rational(7, 20), 1}));
  EXPECT_EQ(p[9].first, (ColourGroupIndex{3, 0}));
  EXPECT_EQ(p[9].second, (HSV<Rational>{270, Rational(1, 4), 1}));
  // No room for a second hue: one per band.
  auto wide = lightColorGroups(Rational(1, 2), {2});
  EXPECT_EQ(wide[1].second, (HSV<Rational>{0, Rational(7, 20), 1}));
  EXPECT_TRUE(lightColorGroups(Rational(1, 20), {0, 0, 0, 0}).empty());
}

TEST(Colour, DotColourOrderAndText) {
  const DotColour black = DotColour::rgb(0, 0, 0);
  EXPECT_EQ(black, DotColour::rgb(0, 0, 0));
  // Named colours sort before RGB ones whatever the name; RGB colours then compare by channel.
  EXPECT_LT(DotColour::named("zzz"), black);
  EXPECT_LT(black, DotColour::rgb(0, 0, 1));
  EXPECT_EQ(show(black), "RGB 0 0 0");
  std::string arg;
  // Precedence 11 is above function application in Haskell's showsPrec convention, hence the
  // parentheses.
  showsPrec(arg, 11, DotColour::named("red"));
  EXPECT_EQ(arg, "(Named \"red\")");
  EXPECT_EQ(dotColourText(DotColour::rgb(255, 16, 1)), "#ff1001");
  EXPECT_EQ(dotColourText(DotColour::named("blue3")), "blue3");
}

}  // namespace dot_test
