/*
 * Checks how a constraint system becomes dot text, from single label, colour and state helpers up
 * to whole drawings that Graphviz must accept. Many tests build a small System with SystemBuilder,
 * pass it to render, and read the statements recorded in the DotGen back through nodesOf, edgesOf
 * and attr instead of parsing text. Others call a helper directly or drive a DotRenderer by hand,
 * drawing the nodes before the edges that refer to them. The tests share no mutable state, so they
 * can run in any order. Those that call expectGraphvizAccepts start the dot program, which has to
 * be installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Diduro/Guarded/ConstraintsPretty.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Render/Dot.hpp"
#include "tests/diduro/Render/Graph/GraphSystemBuilder.hpp"
#include "utils/Fatal.hpp"
#include "utils/Process.hpp"

namespace dot_test {

using namespace diduro;
using namespace diduro::dot;
using namespace diduro::graphtest;
using graph::SimplificationLevel;
using utils::DotAttrs;
using utils::DotGen;
using utils::DotGraphEdge;
using utils::DotGraphNode;
using utils::DotStatement;

// No compression, reduction or abbreviation: the graph shows the system as built.
GraphOptions plainOptions() {
  // Options not overridden here keep their defaults, including the clustering setting. Tests that
  // expect a cluster for the role Alice under these options depend on that default.
  GraphOptions o = graph::defaultGraphOptions;
  o._goSimplificationLevel = SimplificationLevel::SL0;
  o._goCompress = false;
  o._goAbbreviate = false;
  return o;
}

// Goes through the production printer, so expected labels follow a change in how node ids are
// shown.
std::string idOf(const std::string& n) {
  return utils::show(nid(n));
}

// Walks in pre-order: a subgraph is pushed before the statements of its body, so the result keeps
// drawing order. The pointers refer into the given statements and are valid only while those stay
// alive and unchanged.
void flatten(const std::vector<DotStatement>& in, std::vector<const DotStatement*>& out) {
  for (const DotStatement& s : in) {
    out.push_back(&s);
    if (const auto* sg = std::get_if<utils::DotSubGraph>(&s.v)) flatten(sg->body, out);
  }
}
// Finds nodes inside clusters as well as at top level. The two pseudo-nodes that carry the node
// and edge defaults are skipped, so a size check counts drawn nodes only. The nodes are copied,
// which lets callers pass a temporary such as the result of render.
std::vector<DotGraphNode> nodesOf(const DotGen& g) {
  std::vector<const DotStatement*> all;
  flatten(g.statements(), all);
  std::vector<DotGraphNode> out;
  for (const auto* s : all)
    if (const auto* n = std::get_if<DotGraphNode>(&s->v);
        n && n->id != utils::kDotNodeDefaults && n->id != utils::kDotEdgeDefaults)
      out.push_back(*n);
  return out;
}
// Looks at top-level statements only, unlike nodesOf. An edge written inside a subgraph body would
// not be found, so the tests that count edges also require cluster edges to be emitted at top
// level.
std::vector<DotGraphEdge> edgesOf(const DotGen& g) {
  std::vector<DotGraphEdge> out;
  for (const DotStatement& s : g.statements())
    if (const auto* e = std::get_if<DotGraphEdge>(&s.v)) out.push_back(*e);
  return out;
}
// Returns the first match. A missing attribute yields a marker text instead of failing, so a test
// can state in a plain comparison that an attribute must be absent.
std::string attr(const DotAttrs& as, const std::string& name) {
  for (const auto& [k, v] : as)
    if (k == name) return v.text;
  return "<none>";
}
// Keeps the written order, so comparing the result pins both the set of attributes and their
// sequence.
std::vector<std::string> attrNames(const DotAttrs& as) {
  std::vector<std::string> out;
  for (const auto& a : as) out.push_back(a.first);
  return out;
}
// (name, value) pairs as written.
std::vector<std::pair<std::string, std::string>> pairs(const DotAttrs& as) {
  // Comparing the whole list also catches an extra, repeated or reordered attribute, which
  // separate attr lookups would miss.
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [k, v] : as) out.emplace_back(k, v.text);
  return out;
}
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Each call draws into a fresh generator, so no statements leak from one drawing into the next.
DotGen render(const System& s, GraphOptions o = plainOptions(), DotOptions d = defaultDotOptions) {
  DotGen g;
  dotSystemCompact(o, d, s, g);
  return g;
}

// Acceptance means that runProcess does not throw; the SVG itself is not inspected. The dot text
// is attached to a failure so the rejected input can be read in the log.
void expectGraphvizAccepts(const DotGen& g) {
  const std::string text = g.render();
  EXPECT_NO_THROW(utils::runProcess("dot", {"-Tsvg"}, text)) << text;
}

// Only utils::FatalError is turned into text; another exception type escapes and fails the test.
// The marker returned when nothing is thrown lets a test ask for some failure with EXPECT_NE or
// for an exact message with EXPECT_EQ.
std::string fatalText(const std::function<void()>& f) {
  try {
    f();
  } catch (const utils::FatalError& e) {
    return e.what();
  }
  return "<no fatal error>";
}

// ---- state ----------------------------------------------------------------------------------

TEST(DotState, RegistrationAndNotFoundTexts) {
  const DotNodeId d1{"n1"}, d2{"n2"}, d3{"n3"};
  // Registration hands back the updated state, so the result must be assigned. Registering node a
  // twice leaves the second id, d2, while an unknown node gives nullopt, not an error.
  DotState s = emptyDotState();
  s = registerDotNode(s, nid("a"), d1);
  s = registerDotNode(s, nid("a"), d2);
  EXPECT_EQ(lookupDotNode(s, nid("a")), d2);
  EXPECT_EQ(lookupDotNode(s, nid("b")), std::nullopt);

  // Duplicate tags are deliberate. Premise 0 appears with d1 and then d3, and the later entry
  // wins. The monostate tag, which stands for the rule field, appears with d2 and then d3, and
  // there the first entry becomes the node's own id.
  PortList ports{{PremIdx{0}, d1},
                 {std::monostate{}, d2},
                 {PremIdx{0}, d3},
                 {ConcIdx{1}, d1},
                 {std::monostate{}, d3}};
  // Starts from a state that already knows premise 5 of b, to show that registering a record adds
  // to the existing entries instead of replacing them.
  DotState r = registerRuleRecord(registerDotPrem(emptyDotState(), {nid("b"), PremIdx{5}}, d1),
                                  nid("b"), ports);
  EXPECT_EQ(requireDotNode(r, nid("b"), "x"), d2);
  EXPECT_EQ(requireDotPrem(r, {nid("b"), PremIdx{0}}, "x"), d3);  // the later entry
  EXPECT_EQ(requireDotPrem(r, {nid("b"), PremIdx{5}}, "x"), d1);  // old entries stay
  EXPECT_EQ(requireDotConc(r, {nid("b"), ConcIdx{1}}, "x"), d1);
  EXPECT_TRUE(r._dsSingles.empty());
  // A port list without a monostate entry is a fatal error, because that entry supplies the id
  // under which the node itself is registered.
  EXPECT_NE(fatalText([&] {
              registerRuleRecord(emptyDotState(), nid("c"), {{PremIdx{0}, d1}});
            }),
            "<no fatal error>");

  const DotState e = emptyDotState();
  const std::string src =
      "Source node of edge not found: " + utils::show(NodeConc{nid("a"), ConcIdx{0}});
  EXPECT_EQ(src, "Source node of edge not found: (" + idOf("a") + ",ConcIdx {getConcIdx = 0})");
  // The require functions report the caller's message unchanged, so each call site decides how the
  // missing end is described. The lookup variant is the one to use where absence is acceptable.
  EXPECT_EQ(fatalText([&] { requireDotConc(e, {nid("a"), ConcIdx{0}}, src); }), src);
  EXPECT_EQ(fatalText([&] {
              requireDotPrem(e, {nid("a"), PremIdx{0}}, "Target node of edge not found: t");
            }),
            "Target node of edge not found: t");
  EXPECT_EQ(
      fatalText([&] { requireDotNode(e, nid("a"), "Source node of less edge not found: a"); }),
      "Source node of less edge not found: a");
  EXPECT_EQ(
      fatalText([&] { requireDotNode(e, nid("a"), "Target node of less edge not found: a"); }),
      "Target node of less edge not found: a");
}

// ---- labels ---------------------------------------------------------------------------------

TEST(DotLabels, BalanceRowWidthsAndLeadingBlanks) {
  using utils::Doc;
  // fsep fills lines with as many words as fit, so the rendered text reveals which width was used.
  auto words = [](std::vector<std::string> ws) {
    std::vector<Doc> ds;
    for (auto& w : ws) ds.push_back(utils::text(w));
    return utils::fsep(ds);
  };
  // Reference layout for a known width. The ribbon ratio 1.5 limits the text on a line further: at
  // width 30 about 20 characters fit, at width 13 fewer than 9.
  auto at = [](int width, const Doc& d) {
    return utils::renderStyle(utils::RenderStyle{utils::Mode::PageMode, width, 1.5}, d);
  };
  // One-line lengths 10 and 90: widths 30 (13 raised) and 117.
  const Doc short10 = words({"aaaa", "bbbbb"});
  // Seventeen words of 4 characters with 16 blanks give 84; one more blank and a word of 5 bring
  // the line to 90. Together with the 10 of short10 this makes 100, so the shares of 130 columns
  // are 13 and 117.
  std::vector<std::string> ws(17, "wwww");
  ws.push_back("wwwww");
  const Doc long90 = words(ws);
  ASSERT_EQ(utils::renderOneLine(long90).size(), 90u);
  auto row = balanceRow({{PremIdx{0}, short10}, {PremIdx{1}, long90}});
  ASSERT_EQ(row.size(), 2u);
  EXPECT_EQ(row[0].second, at(30, short10));
  // Shows that the raised minimum matters: the 10 characters fit on one line at 30 but break at
  // 13. Without this check the comparison above could pass for either width. The wide field keeps
  // its 117, so the row may exceed 130 in total.
  EXPECT_NE(at(30, short10), at(13, short10));
  EXPECT_EQ(row[1].second, at(117, long90));
  EXPECT_NE(at(117, long90), at(130, long90));
  EXPECT_EQ(row[1].first, PortTag{PremIdx{1}});
  // A single field is laid out at 130 columns.
  EXPECT_EQ(balanceRow({{std::monostate{}, long90}})[0].second, at(130, long90));

  // Leading blanks are widened rather than copied: none stays none, while 1, 2 and 3 become 2, 3
  // and 4. One field per row keeps the sharing of columns out of the result.
  for (const auto& [k, m] : std::vector<std::pair<int, int>>{{0, 0}, {1, 2}, {2, 3}, {3, 4}}) {
    auto r = balanceRow({{std::monostate{}, utils::nest(k, utils::text("x"))}});
    EXPECT_EQ(r[0].second, std::string(static_cast<std::size_t>(m), ' ') + "x") << k;
  }
  // With two empty fields the summed one-line length is zero, so there is nothing to divide the
  // columns by. The row must still keep its fields, each with empty text.
  auto empty = balanceRow({{PremIdx{0}, utils::emptyDoc()}, {PremIdx{1}, utils::emptyDoc()}});
  EXPECT_EQ(empty[0].second, "");
  EXPECT_TRUE(balanceRow({}).empty());
}

// ---- options and colours --------------------------------------------------------------------

TEST(DotOptionsTest, DefaultsTextAndOrder) {
  EXPECT_EQ(defaultDotOptions, (DotOptions{CompactBoringNodes, utils::DotColour::rgb(0, 0, 0)}));
  EXPECT_EQ(utils::show(defaultDotOptions),
            "DotOptions {_doNodeStyle = CompactBoringNodes, _doAbbrevColor = " +
                utils::show(utils::DotColour::rgb(0, 0, 0)) + "}");
  // Precedence 11 is that of a constructor argument, where a record value has to be wrapped in
  // parentheses.
  std::string arg;
  utils::showsPrec(arg, 11, defaultDotOptions);
  EXPECT_EQ(arg.front(), '(');
  // The node style is compared first, with full before compact, so even a white colour on the left
  // does not matter. The colour decides only between equal styles, as the next check shows.
  EXPECT_LT((DotOptions{FullBoringNodes, utils::DotColour::rgb(255, 255, 255)}),
            (DotOptions{CompactBoringNodes, utils::DotColour::named("a")}));
  EXPECT_LT((DotOptions{FullBoringNodes, utils::DotColour::rgb(0, 0, 1)}),
            (DotOptions{FullBoringNodes, utils::DotColour::rgb(0, 0, 2)}));
  // The lens returns a changed copy: the style is replaced, the abbreviation colour carried over,
  // and the defaults stay as they were.
  DotOptions full = doNodeStyle.set(defaultDotOptions, FullBoringNodes);
  EXPECT_EQ(doNodeStyle.get(full), FullBoringNodes);
  EXPECT_EQ(full._doAbbrevColor, defaultDotOptions._doAbbrevColor);
}

TEST(DotColours, ClassesAndNodeColourMap) {
  struct Case {
    RuleACInst rule;
    int cls;
  };
  // The class is the index of the palette group a rule draws its colour from. The rule named Fresh
  // is a protocol rule by type but belongs with ISendRule in class 3, so the name has to be
  // examined before the general protocol case applies.
  for (const auto& c : std::vector<Case>{
           {intrRule(DestrRule{}, {}, {}), 0},
           {intrRule(IEqualityRule{}, {}, {}), 0},
           {protoRule("R", {}, {}), 1},
           {intrRule(IRecvRule{}, {}, {}), 1},
           {intrRule(ConstrRule{}, {}, {}), 2},
           {intrRule(CoerceRule{}, {}, {}), 2},
           {intrRule(PubConstrRule{}, {}, {}), 2},
           {intrRule(NatConstrRule{}, {}, {}), 2},
           {intrRule(FreshConstrRule{}, {}, {}), 2},
           {protoRule("Fresh", {}, {}), 3},
           {intrRule(ISendRule{}, {}, {}), 3},
       }) {
    EXPECT_EQ(ruleColorClass(c.rule), c.cls) << utils::show(c.rule._rInfo);
  }

  EXPECT_TRUE(nodeColorMap(SystemBuilder().build()).empty());
  RuleACInst own = protoRule("Own", {}, {});
  std::get<ProtoInfo<ProtoRuleACInstInfo>>(own._rInfo).info._praciAttributes.ruleColor =
      utils::RGB{1, 0, 0};
  // Two instances of R share one info: the map keeps the later one's palette colour.
  System s = SystemBuilder()
                 .node("a", protoRule("R", {}, {}))
                 .node("b", own)
                 .node("c", protoRule("R", {}, {}))
                 .node("d", intrRule(ISendRule{}, {}, {}))
                 .build();
  NodeColorMap m = nodeColorMap(s);
  // Four nodes give three entries because the map is keyed by rule info, which nodes a and c have
  // in common.
  ASSERT_EQ(m.size(), 3u);
  // The group sizes count rules per class: a, b and c in class 1, d in class 3. Slots 0 to 2
  // therefore belong to class 1 and slot 3 to ISendRule. Node b uses up slot 1 although its own
  // colour replaces the palette's, which is why c lands on slot 2.
  auto palette = utils::lightColorGroups(utils::Rational(1, 20), {0, 3, 0, 1});
  EXPECT_EQ(m.at(own._rInfo), (utils::RGB{1, 0, 0}));
  EXPECT_EQ(m.at(protoRule("R", {}, {})._rInfo), utils::hsvToRGB(palette[2].second));
  EXPECT_EQ(m.at(intrRule(ISendRule{}, {}, {})._rInfo), utils::hsvToRGB(palette[3].second));
}

TEST(DotColours, ClusterColours) {
  // The part from the underscore on does not affect the colour, so Init and Init_x match and
  // sessions of one role look alike. The last two hex digits are the alpha channel: 4C is 76 of
  // 255, about 30 percent opacity.
  for (const auto& [name, colour] : std::vector<std::pair<std::string, std::string>>{
           {"Init", "#9FD8364C"},
           {"Init_x", "#9FD8364C"},
           {"Reader_1", "#36D83B4C"},
           {"Server_2", "#3671D84C"},
           {std::string(13, 'x') + "_1", "#74D8364C"},
           {"_1", "#D849364C"},
       }) {
    EXPECT_EQ(clusterColor(name), colour) << name;
  }
}

// The font colour follows the luminance of the rule's colour: black from exactly 1/2 up.
TEST(DotColours, FontColourByLuminance) {
  using utils::Rational;
  // Colours are exact rationals, so the threshold can be hit precisely: 447/625 times 625/894 is
  // 447/894, exactly 1/2, and gives black. With 624/894 the luminance is 0.4992 and the font turns
  // white. Rounding in floating point could blur these two cases.
  struct Case {
    utils::RGB colour;
    std::string font;
  };
  // Y = 1063/5000 R + 447/625 G + 361/5000 B; G = 625/894 alone gives exactly 1/2.
  for (const auto& c : std::vector<Case>{
           {{1, 1, 1}, "black"},
           {{0, 0, 0}, "white"},
           {{1, 0, 0}, "white"},
           {{0, 1, 0}, "black"},
           {{0, Rational(625, 894), 0}, "black"},
           {{0, Rational(624, 894), 0}, "white"},
       }) {
    RuleACInst r = protoRule("R", {}, {});
    std::get<ProtoInfo<ProtoRuleACInstInfo>>(r._rInfo).info._praciAttributes.ruleColor = c.colour;
    auto nodes = nodesOf(render(SystemBuilder().node("a", r).build()));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(attr(nodes[0].attrs, "fontcolor"), c.font) << utils::rgbToHex(c.colour);
    EXPECT_EQ(attr(nodes[0].attrs, "fillcolor"), utils::rgbToHex(c.colour));
  }
}

// ---- nodes ----------------------------------------------------------------------------------

TEST(DotNodes, RuleFieldActionsAndAutoSources) {
  const LNFact a = st("A", {msg("x")}), b = st("B", {msg("y")});
  const LNFact autoFact = st("AUTO_IN_FACT_1", {msg("z")});
  RuleACInst recv = intrRule(IRecvRule{}, {}, {}, {a, b});
  // The second action is aligned under the first, so its line starts with as many blanks as this
  // head has characters, including the opening bracket.
  const std::string head = idOf("v") + " : " + showDotRuleCaseName(recv) + "[";
  const std::string aText = utils::render(prettyLNFact(a)), bText = utils::render(prettyLNFact(b));
  // A compact node without outgoing edge shows the rule field's text.
  auto nodes = nodesOf(render(SystemBuilder().node("v", recv).build()));
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(attr(nodes[0].attrs, "label"),
            head + aText + ",\\l" + std::string(head.size(), ' ') + bText + "]\\l");
  // A compact node carries no fill, font colour or role, unlike a record.
  EXPECT_EQ(attrNames(nodes[0].attrs), (std::vector<std::string>{"label", "shape"}));

  // AUTO_ actions are hidden only when auto sources are shown; the diff label never shows.
  RuleACInst withAuto =
      intrRule(IRecvRule{}, {}, {},
               {autoFact, protoFact<LNTerm>(Linear, "Diff" + getRuleNameDiff(recv), {})});
  // With auto sources shown, both actions of this rule drop out, and the brackets must vanish with
  // them instead of remaining as an empty pair.
  GraphOptions show = plainOptions();
  show._goShowAutoSource = true;
  EXPECT_EQ(
      attr(nodesOf(render(SystemBuilder().node("v", withAuto).build(), show))[0].attrs, "label"),
      idOf("v") + " : " + showDotRuleCaseName(recv));
  EXPECT_NE(attr(nodesOf(render(SystemBuilder().node("v", withAuto).build()))[0].attrs, "label")
                .find("AUTO_IN_FACT_1"),
            std::string::npos);
}

TEST(DotNodes, CompactAndRecordPorts) {
  // The edge from v to w matters for the compact style, where it shortens the label. Two premises,
  // one rule field and one conclusion give the four ports checked below.
  System s = SystemBuilder()
                 .intr("v", IRecvRule{}, 2, 1, {st("A", {msg("x")})})
                 .proto("w", "R", 1, 0)
                 .edge("v", 0, "w", 0)
                 .build();
  const Graph g = graph::systemToGraph(s, plainOptions());
  for (BoringNodeStyle style : {CompactBoringNodes, FullBoringNodes}) {
    // A new generator per style keeps nodesOf(gen).at(0) pointing at the node just drawn.
    DotGen gen;
    DotRenderer r(g, nodeColorMap(s), DotOptions{style, utils::DotColour::rgb(0, 0, 0)}, gen);
    PortList ports = r.dotRuleNode(nid("v"), *s._sNodes.lookup(nid("v")), std::nullopt);
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[0].first, PortTag{PremIdx{0}});
    EXPECT_EQ(ports[1].first, PortTag{PremIdx{1}});
    EXPECT_EQ(ports[2].first, PortTag{std::monostate{}});
    EXPECT_EQ(ports[3].first, PortTag{ConcIdx{0}});
    const DotGraphNode n = nodesOf(gen).at(0);
    if (style == CompactBoringNodes) {
      // A compact node has no separate fields, so premises, rule field and conclusion share the
      // node's id and edges attach to the shape as a whole.
      for (const auto& p : ports) EXPECT_EQ(p.second, n.id);
      // An outgoing top-level edge shortens the label to the id and the rule name.
      EXPECT_EQ(attr(n.attrs, "label"),
                idOf("v") + " : " + showDotRuleCaseName(*s._sNodes.lookup(nid("v"))));
    } else {
      EXPECT_EQ(attr(n.attrs, "shape"), "record");
      // Record ports are numbered straight through the rows, not per kind: p0 and p1 are premises,
      // p2 is the rule field, and so conclusion 0 gets p3.
      EXPECT_EQ(ports[0].second.text, n.id.text + ":p0");
      EXPECT_EQ(ports[3].second.text, n.id.text + ":p3");
      EXPECT_EQ(attrNames(n.attrs), (std::vector<std::string>{"shape", "label", "fillcolor",
                                                              "style", "fontcolor", "role"}));
      EXPECT_EQ(attr(n.attrs, "role"), "Undefined");
    }
  }
}

TEST(DotNodes, OtherKindsAndFills) {
  RuleACInst own = protoRule("Own", {}, {}, {}, "Alice");
  std::get<ProtoInfo<ProtoRuleACInstInfo>>(own._rInfo).info._praciAttributes.ruleColor =
      utils::RGB{0, 0, 1};
  System s = SystemBuilder()
                 .node("a", own)
                 .proto("b", "Plain", 0, 1, {}, "Alice")
                 .proto("c", "Loose", 1, 0)
                 .edge("m", 0, "c", 0)
                 .action("k", kuFact(msg("x")))
                 .action("k", st("St", {msg("y")}))
                 .action("p", st("St", {msg("y")}))
                 .last("z")
                 .build();
  DotGen g = render(s);
  std::map<std::string, DotGraphNode> byLabel;
  for (const auto& n : nodesOf(g)) byLabel.emplace(attr(n.attrs, "label"), n);
  // Node m is not in the system; only the edge into c mentions it. Its conclusion is therefore
  // drawn as a node of its own.
  const std::string conc = utils::render(prettyNodeConc({nid("m"), ConcIdx{0}}));
  ASSERT_TRUE(byLabel.contains(conc));
  EXPECT_EQ(pairs(byLabel.at(conc).attrs), (Pairs{{"label", conc}, {"shape", "trapezium"}}));
  ASSERT_TRUE(byLabel.contains(idOf("z")));
  EXPECT_EQ(pairs(byLabel.at(idOf("z")).attrs),
            (Pairs{{"label", idOf("z")}, {"shape", "ellipse"}}));
  // Node k has a K fact beside a protocol fact, node p a protocol fact alone. One node of each
  // colour means that k's two actions do not add a second darkblue node.
  int gray = 0, blue = 0;
  for (const auto& n : nodesOf(g)) {
    if (attr(n.attrs, "color") == "gray") ++gray;
    if (attr(n.attrs, "color") == "darkblue") ++blue;
  }
  EXPECT_EQ(gray, 1);
  EXPECT_EQ(blue, 1);
  // In the role cluster: the own colour stays, the other rule takes the cluster's fill.
  std::vector<std::string> fills;
  for (const auto& n : nodesOf(g))
    if (attr(n.attrs, "role") == "Alice") fills.push_back(attr(n.attrs, "fillcolor"));
  ASSERT_EQ(fills.size(), 2u);
  std::sort(fills.begin(), fills.end());  // "#0000ff" sorts before the cluster's "#..4C"
  EXPECT_EQ(fills[0], "#0000ff");
  // The cluster fill has a hash sign and eight hex digits, alpha included, which tells it apart
  // from the seven characters of a rule's own opaque colour.
  EXPECT_EQ(fills[1].size(), 9u);
  EXPECT_EQ(fills[1].substr(7), "4C");
  expectGraphvizAccepts(g);
}

// ---- edges ----------------------------------------------------------------------------------

TEST(DotEdges, AttributesByFact) {
  const LNFact lin = st("L", {msg("x")});
  const LNFact pers = protoFact<LNTerm>(Persistent, "P", {msg("x")});
  const LNFact ku = kuFact(msg("x"));
  const LNFact out = outFact(msg("x"));
  struct Case {
    std::optional<LNFact> conc;  // nothing: the source node is absent
    std::optional<LNFact> prem;
    Pairs attrs;
  };
  for (const auto& c : std::vector<Case>{
           {lin, lin, {{"style", "bold"}, {"weight", "10.0"}}},
           {pers, pers, {{"style", "bold"}, {"weight", "10.0"}, {"color", "gray50"}}},
           {ku, ku, {{"color", "orangered2"}}},
           {out, out, {{"color", "gray30"}}},
           {std::nullopt, std::nullopt, {{"color", "gray30"}}},
           {lin, std::nullopt, {{"style", "bold"}, {"weight", "10.0"}}},
           // The premise decides first: a K fact there does not hide the protocol fact.
           {pers, ku, {{"style", "bold"}, {"weight", "10.0"}, {"color", "gray50"}}},
       }) {
    // Leaving out a node while keeping the edge produces an end without a fact. One known end is
    // enough to pick the style; with neither known, the gray30 fallback applies.
    SystemBuilder b;
    if (c.conc) b.node("a", protoRule("A", {}, {*c.conc}));
    if (c.prem) b.node("b", protoRule("B", {*c.prem}, {}));
    System s = b.edge("a", 0, "b", 0).build();
    const Graph g = graph::systemToGraph(s, plainOptions());
    EXPECT_EQ(pairs(systemEdgeAttributes(g, {nid("a"), ConcIdx{0}}, {nid("b"), PremIdx{0}})),
              c.attrs);
  }
}

TEST(DotEdges, LessEdgeColours) {
  auto atoms = [](std::vector<Reason> rs) {
    std::vector<LessAtom> out;
    for (Reason r : rs) out.push_back(LessAtom{nid("a"), nid("b"), r});
    return out;
  };
  EXPECT_EQ(lessEdgeColor(atoms({Reason::Fresh})), "blue3");
  // Several reasons form a Graphviz colour list with equal fractions. The sequence is fixed by the
  // reasons, not by the input: Formula comes first here, yet its black is written after the red of
  // Adversary.
  EXPECT_EQ(lessEdgeColor(atoms({Reason::Formula, Reason::Adversary})), "red;0.5:black;0.5");
  EXPECT_EQ(lessEdgeColor(atoms({Reason::Fresh, Reason::NormalForm, Reason::InjectiveFacts})),
            "darkorange3;0.3333333333333333:blue3;0.3333333333333333:purple;0.3333333333333333");
  // Equal reasons are not merged, so each of the 16 atoms gets 1/16. That is 0.0625, and as a
  // value below 0.1 it is written with an exponent, as 6.25e-2.
  const std::string sixteen = lessEdgeColor(atoms(std::vector<Reason>(16, Reason::Formula)));
  EXPECT_EQ(sixteen.substr(0, 14), "black;6.25e-2:");
  // Without atoms there is no colour to choose and no share to compute, so callers must pass at
  // least one.
  EXPECT_EQ(fatalText([] { lessEdgeColor({}); }), "empty list");
}

TEST(DotEdges, OrderAndMerging) {
  // Own edges before cluster edges; in each list dependency edges and chains before dashed ones.
  System s = SystemBuilder()
                 .proto("a", "A", 0, 1, {}, "Alice")
                 .proto("b", "B", 1, 1, {}, "Alice")
                 .proto("c", "C", 1, 0)
                 .edge("a", 0, "b", 0)
                 .edge("b", 0, "c", 0)
                 .less("c", "a", Reason::Fresh)
                 .less("a", "b", Reason::Adversary)
                 .chain("a", 0, "c", 0)
                 .build();
  const Graph g = graph::systemToGraph(s, plainOptions());
  // Stops the test before the first cluster is read further down.
  ASSERT_FALSE(g._gRepr.get()._grClusters.empty());
  DotGen gen = render(s);
  std::vector<std::string> styles;
  for (const auto& e : edgesOf(gen))
    styles.push_back(attr(e.attrs, "style") + "/" + attr(e.attrs, "color"));
  const auto& top = g._gRepr.get()._grEdges;
  const auto& inner = g._gRepr.get()._grClusters[0]._cEdges;
  // The expectation is derived from the graph's own edge lists, so this test fixes the order of
  // drawing without depending on how edges are divided between top level and cluster.
  std::vector<std::string> expected;
  for (const auto* list : {&top, &inner}) {
    for (const auto& e : *list) {
      if (std::holds_alternative<graph::SystemEdge>(e)) expected.push_back("bold/<none>");
      if (std::holds_alternative<graph::UnsolvedChain>(e)) expected.push_back("dotted/green");
    }
    // A second pass over the same list, because dashed edges follow the bold and dotted ones of
    // their list.
    for (const auto& e : *list)
      if (const auto* l = std::get_if<graph::LessEdge>(&e))
        expected.push_back("dashed/" + reasonColor(l->atom._laReason));
  }
  EXPECT_EQ(styles, expected);
  // Two dependency edges, two less edges and one chain: the sum shows that the split into top and
  // cluster lists lost nothing.
  EXPECT_EQ(expected.size(), 5u);

  // Atoms on the same pair merge; opposite directions stay apart.
  std::vector<graph::Edge> les{graph::LessEdge{{nid("a"), nid("b"), Reason::Formula}},
                               graph::LessEdge{{nid("b"), nid("a"), Reason::Fresh}},
                               graph::LessEdge{{nid("a"), nid("b"), Reason::Adversary}}};
  System two = SystemBuilder().proto("a", "A", 0, 0).proto("b", "B", 0, 0).build();
  const Graph g2 = graph::systemToGraph(two, plainOptions());
  DotGen gen2;
  DotRenderer r(g2, {}, defaultDotOptions, gen2);
  // The nodes go first so that their ids are registered; otherwise dotEdges would add placeholders
  // for a and b.
  for (const auto& n : g2._gRepr.get()._grNodes) r.dotNode(n, std::nullopt);
  r.dotEdges(les);
  auto es = edgesOf(gen2);
  ASSERT_EQ(es.size(), 2u);
  EXPECT_EQ(attr(es[0].attrs, "color"), "red;0.5:black;0.5");
  EXPECT_EQ(attr(es[1].attrs, "color"), "blue3");
  EXPECT_EQ(es[0].from, es[1].to);
  // A less edge cannot be drawn on its own through dotEdge, since atoms on the same pair have to
  // be gathered before the colour list is known. dotEdges is the entry that does this.
  EXPECT_EQ(fatalText([&] { r.dotEdge(les[0]); }), "LessEdges are handled by dotLessEdge");
}

// Ends that no node drew get placeholders instead of stopping the rendering.
TEST(DotEdges, PlaceholdersForUndrawnEnds) {
  struct Case {
    std::string name;
    System system;
    std::vector<std::string> shapes;  // of the placeholder nodes, in order
  };
  // A port placeholder does not stand in for its node. In the first case the conclusion of m is
  // already drawn, yet the less edge still needs an ellipse for m. In the chain case x and y get a
  // trapezium and an inverted one, and then an ellipse each for the less edge.
  for (const auto& c : std::vector<Case>{
           {"less edge at a missing conclusion",
            SystemBuilder().proto("b", "B", 1, 0).edge("m", 0, "b", 0).less("m", "b").build(),
            {"ellipse"}},
           {"less edge at an absent node",
            SystemBuilder().proto("a", "A", 0, 0).less("a", "z", Reason::Fresh).build(),
            {"ellipse"}},
           {"chain between absent nodes",
            SystemBuilder().chain("x", 0, "y", 0).less("x", "y").build(),
            {"trapezium", "invtrapezium", "ellipse", "ellipse"}},
       }) {
    DotGen g;
    ASSERT_NO_THROW(g = render(c.system)) << c.name;
    std::vector<std::string> shapes;
    // A plain trapezium counts only in the chain case, because in the first case it is the regular
    // node for the missing conclusion of m and not a placeholder.
    for (const auto& n : nodesOf(g))
      if (attr(n.attrs, "style") == "dashed" || attr(n.attrs, "shape") == "invtrapezium" ||
          (attr(n.attrs, "shape") == "trapezium" && c.name.starts_with("chain")))
        shapes.push_back(attr(n.attrs, "shape"));
    EXPECT_EQ(shapes, c.shapes) << c.name;
    for (const auto& n : nodesOf(g)) {
      if (attr(n.attrs, "style") == "dashed") {
        EXPECT_EQ(
            pairs(n.attrs),
            (Pairs{{"label", attr(n.attrs, "label")}, {"shape", "ellipse"}, {"style", "dashed"}}));
      }
    }
    expectGraphvizAccepts(g);
  }
}

// ---- legend and driver ----------------------------------------------------------------------

TEST(DotLegend, RowOrderAndTable) {
  auto var = [](const std::string& n) { return msg(n); };
  // Neither in the other: ascending text order (A2 before B1).
  graph::Abbreviations apart{{fn("f", {var("x")}), {var("A2"), fn("f", {var("x")})}},
                             {fn("g", {var("y")}), {var("B1"), fn("g", {var("y")})}}};
  // Each entry maps a term to its abbreviation and the expansion to print. The rows are ordered by
  // the abbreviations, not by the terms used as keys.
  auto rows = legendRows(apart);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].first, var("A2"));
  // A1 inside the expansion of B2 comes first.
  graph::Abbreviations nested{{fn("h", {var("x")}), {var("A1"), fn("h", {var("x")})}},
                              {fn("k", {var("y")}), {var("B2"), fn("k", {var("A1")})}}};
  // An expansion can itself use an abbreviation, so the row for A1 has to precede B2, whose
  // expansion mentions it.
  rows = legendRows(nested);
  EXPECT_EQ(rows[0].first, var("A1"));

  utils::HtmlTable t = legendTable(rows, defaultDotOptions._doAbbrevColor);
  ASSERT_EQ(t.rows.size(), 2u);
  // The three cells are the coloured abbreviation, an equals sign and the expansion.
  ASSERT_EQ(t.rows[0].size(), 3u);
  const auto& font = std::get<utils::HtmlFont>(t.rows[0][0].items.at(0));
  EXPECT_EQ(font.colour, "#000000");
  EXPECT_EQ(font.text, utils::render(term::prettyNTerm(var("A1"))));
  EXPECT_EQ(std::get<utils::HtmlText>(t.rows[0][1].items.at(0)).text, "=");
  // Joins four settings into one comparison: border 1, cell border 0, cell spacing 3 and cell
  // padding 1.
  EXPECT_EQ(t.border + t.cellBorder + t.cellSpacing + t.cellPadding, "1031");
}

TEST(DotSystem, PresetsClustersAndLegend) {
  // Counts the leading graph attributes and stops at the first other statement, so the result is
  // also the index where the node defaults are expected.
  auto graphAttrs = [](const std::vector<DotStatement>& ss) {
    std::size_t n = 0;
    while (n < ss.size() && std::holds_alternative<utils::DotGraphAttribute>(ss[n].v)) ++n;
    return n;
  };
  DotGen flat = render(SystemBuilder().build());
  // Even an empty system writes a preamble: two graph attributes, then the node defaults and the
  // edge defaults.
  ASSERT_EQ(flat.statements().size(), 4u);
  EXPECT_EQ(graphAttrs(flat.statements()), 2u);
  EXPECT_EQ(
      pairs(std::get<DotGraphNode>(flat.statements()[2].v).attrs),
      (Pairs{{"fontsize", "8"}, {"fontname", "Helvetica"}, {"width", "0.3"}, {"height", "0.2"}}));

  System clustered = SystemBuilder().proto("a", "A", 0, 1, {}, "Alice").build();
  DotGen c = render(clustered);
  // A clustered drawing uses a longer preset of 17 graph attributes. That puts the node defaults
  // at index 17, the edge defaults at 18 and the first cluster at 19; adding an attribute shifts
  // all three.
  EXPECT_EQ(graphAttrs(c.statements()), 17u);
  EXPECT_EQ(std::get<DotGraphNode>(c.statements()[17].v).id, utils::kDotNodeDefaults);
  EXPECT_EQ(attr(std::get<DotGraphNode>(c.statements()[18].v).attrs, "weight"), "8");
  const auto& sg = std::get<utils::DotSubGraph>(c.statements().at(19).v);
  const std::string name =
      graph::systemToGraph(clustered, plainOptions())._gRepr.get()._grClusters[0]._cName;
  EXPECT_EQ(sg.id, utils::createClusterNodeId(name));
  std::vector<std::string> names;
  // The cluster's nine attributes must come before its nodes; std::get throws if another kind of
  // statement appears among them.
  for (std::size_t i = 0; i < 9; ++i)
    names.push_back(std::get<utils::DotGraphAttribute>(sg.body.at(i).v).name);
  EXPECT_EQ(names, (std::vector<std::string>{"nodesep", "ranksep", "label", "style", "color",
                                             "penwidth", "fillcolor", "overlap", "sep"}));
  EXPECT_EQ(std::get<utils::DotGraphAttribute>(sg.body[2].v).value.text, name);
  EXPECT_EQ(std::get<utils::DotGraphAttribute>(sg.body[4].v).value.text, clusterColor(name));

  // A cluster without nodes still gets its nine attributes.
  const Graph g = graph::systemToGraph(SystemBuilder().build(), plainOptions());
  DotGen e;
  DotRenderer r(g, {}, defaultDotOptions, e);
  r.dotCluster(graph::Cluster{"Empty_1", {}, {}});
  EXPECT_EQ(std::get<utils::DotSubGraph>(e.statements().at(0).v).body.size(), 9u);

  // Abbreviations: the legend block comes last, with invisible edges from the sinks.
  const LNTerm big = fn("enc", {fn("pair", {msg("na"), msg("nb")}), fn("pk", {msg("kb")})});
  System abbr = SystemBuilder()
                    .node("a", protoRule("A", {}, {st("S", {big})}))
                    .node("b", protoRule("B", {st("S", {big})}, {st("T", {big})}))
                    .edge("a", 0, "b", 0)
                    .build();
  GraphOptions on = plainOptions();
  on._goAbbreviate = true;
  DotGen withLegend = render(abbr, on);
  // If nothing were abbreviated there would be no legend to examine, so the else branch reports a
  // failure instead of letting the test pass without checking anything.
  if (!graph::systemToGraph(abbr, on)._gAbbreviations.get().empty()) {
    const auto& ss = withLegend.statements();
    const auto& last = ss.back();
    ASSERT_TRUE(std::holds_alternative<DotGraphEdge>(last.v));
    EXPECT_EQ(attr(std::get<DotGraphEdge>(last.v).attrs, "style"), "invis");
    EXPECT_NE(withLegend.render().find("\"rank\"=\"sink\""), std::string::npos);
    expectGraphvizAccepts(withLegend);
  } else {
    ADD_FAILURE() << "expected the builder's system to abbreviate a term";
  }
  // The legend is what brings in a rank attribute, so with abbreviation off the word must not
  // occur in the output.
  EXPECT_EQ(render(abbr).render().find("\"rank\""), std::string::npos);
}

// ---- Graphviz acceptance --------------------------------------------------------------------

TEST(DotGraphviz, AcceptsEverySystemShape) {
  // Collects characters with a meaning in dot strings or record labels: quote, backslash, angle
  // brackets, braces and bar, plus a non-ASCII letter. It serves as both rule name and role, so it
  // reaches node labels and cluster names alike.
  const std::string hostile = "R\"o\\l<e>{x}|é";
  RuleACInst weird = protoRule(hostile, {st("In\"x", {pubVar("p\\<é>")})},
                               {st("Out{|}", {msg("ü"), term::pubTerm("c\"o<n|s}t\\ä")})},
                               {st("Act<>", {msg("y")})}, hostile);
  // Mixes regular nodes with ends that exist nowhere else: q, gone, nowhere, x and y appear only
  // in edges, less atoms or the chain. Node k is both an action and the last node.
  System big = SystemBuilder()
                   .proto("a", "Init", 0, 1, {}, "Alice")
                   .proto("b", "Init_2", 1, 1, {}, "Alice")
                   .node("w", weird)
                   .intr("v", IRecvRule{}, 1, 1)
                   .intr("f", FreshConstrRule{}, 0, 1)
                   .proto("r", "Fresh", 0, 1)
                   .edge("a", 0, "b", 0)
                   .edge("b", 0, "v", 0)
                   .edge("v", 0, "w", 0)
                   .edge("q", 0, "w", 1)
                   .edge("w", 0, "gone", 0)
                   .less("a", "w", Reason::Fresh)
                   .less("gone", "nowhere", Reason::NormalForm)
                   .chain("x", 0, "y", 0)
                   .action("k", kuFact(msg("secret")))
                   .last("k")
                   .build();
  // Runs the eight combinations of clustering, abbreviation and node style, since each changes
  // which labels, ports and subgraphs are written and so which text needs escaping.
  for (bool clustering : {false, true})
    for (bool abbreviate : {false, true})
      for (BoringNodeStyle style : {CompactBoringNodes, FullBoringNodes}) {
        GraphOptions o = plainOptions();
        o._goClustering = clustering;
        o._goAbbreviate = abbreviate;
        expectGraphvizAccepts(render(big, o, DotOptions{style, utils::DotColour::rgb(200, 0, 0)}));
      }
  // Covers the default simplification, compression and abbreviation settings, which plainOptions
  // overrides in the loop above.
  expectGraphvizAccepts(render(big, graph::defaultGraphOptions));
  expectGraphvizAccepts(render(SystemBuilder().build()));
}

}  // namespace dot_test
