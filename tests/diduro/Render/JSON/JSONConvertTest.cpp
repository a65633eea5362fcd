/*
 * Checks how constraint-system graphs become JSON records, from single facts and terms up to whole
 * documents. The tests build a small system or value by hand, convert it and compare accessors or
 * debug texts with literal expectations, mostly row by row from a table. A flag for printed texts
 * is the first argument of the node, fact, term and document conversions; with false, the show
 * fields and the labels made from them stay empty. The document test ties the levels together by
 * blanking those texts in the full document and demanding the compact one. The text filters are
 * tested on plain strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Model/FactText.hpp"
#include "Diduro/Render/JSON.hpp"
#include "tests/diduro/Render/Graph/GraphSystemBuilder.hpp"
#include "utils/Doc.hpp"
#include "utils/Show.hpp"

namespace json_convert_test {

using namespace diduro;
using namespace diduro::graphtest;
using namespace diduro::json;
using nlohmann::json;

// Used through graphOf by the tests that look at single nodes and edges. The document test takes
// the default options instead and asserts that abbreviations come out of them.
const graph::GraphOptions kPlain{graph::SimplificationLevel::SL0, false, false, true, false};

graph::Graph graphOf(const System& s) {
  return graph::systemToGraph(s, kPlain);
}
// The node need not occur in the graph it is converted against, so kinds such as a missing node
// can be tried without a system that leads to them.
graph::Node gnode(const std::string& n, graph::NodeType t) {
  return graph::Node{nid(n), std::move(t)};
}
std::string text(const JSONGraphNodeTerm& t) {
  return utils::show(t);
}

TEST(JSONConvert, NodeIdentifiersTypesAndFacts) {
  // The system has no nodes, so the values expected below can come only from the node handed to
  // the conversion, not from a lookup in g.
  const System s = SystemBuilder().build();
  const graph::Graph g = graphOf(s);
  const RuleACInst init =
      protoRule("Init", {st("P", {msg("x")})},
                {st("C0", {}), protoFact(Persistent, "K", std::vector<LNTerm>{msg("y")})},
                {st("A1", {}), st("A2", {})});
  const JSONGraphNode n = nodeToJSONGraphNode(false, g, gnode("a", graph::SystemNode{init}));
  EXPECT_EQ(n.jgnId(), "#a");
  EXPECT_EQ(n.jgnType(), "isProtocolRule");
  EXPECT_EQ(n.jgnLabel(), "Init");
  ASSERT_TRUE(n.jgnMetadata());
  const JSONGraphNodeMetadata& md = *n.jgnMetadata();
  ASSERT_EQ(md.jgnPrems().size(), 1u);
  ASSERT_EQ(md.jgnActs().size(), 2u);
  ASSERT_EQ(md.jgnConcs().size(), 2u);
  // A premise or conclusion id is the node id, a colon, p or c, and the position, so the second
  // conclusion of #a is #a:c1. Both actions get the same id "action", which therefore cannot tell
  // them apart.
  EXPECT_EQ(md.jgnPrems()[0].jgnFactId(), "#a:p0");
  EXPECT_EQ(md.jgnActs()[0].jgnFactId(), "action");
  EXPECT_EQ(md.jgnActs()[1].jgnFactId(), "action");
  EXPECT_EQ(md.jgnConcs()[1].jgnFactId(), "#a:c1");
  // Persistence shows twice, as the "!" before the name and as the multiplicity. The show field is
  // empty because the conversion ran with the flag false.
  EXPECT_EQ(
      utils::show(md.jgnConcs()[1]),
      R"j(JSONGraphNodeFact {jgnFactId = "#a:c1", jgnFactTag = "ProtoFact", jgnFactName = "!K", )j"
      R"j(jgnFactMult = "!", jgnFactTerms = [Const "y"], jgnFactShow = ""})j");

  struct Case {
    graph::NodeType type;
    std::string jgnType, label, metadata;
  };
  // The index held by a missing node is not carried over: conclusion 2 becomes #a:c0 and premise 3
  // becomes #a:p0, each as one fact with its other fields empty. A last atom is labelled with its
  // own id and has no metadata, whereas an intruder rule without facts has metadata made of three
  // empty lists. The unsolved action has an empty label because that label is printed text and the
  // flag is false.
  const std::vector<Case> cases = {
      {graph::SystemNode{intrRule(IRecvRule{}, {}, {})}, "isIntruderRule", "Recv",
       "Just (JSONGraphNodeMetadata {jgnPrems = [], jgnActs = [], jgnConcs = []})"},
      {graph::SystemNode{protoRule("Fresh", {}, {freshFact(fr("n"))})}, "isFreshRule", "FreshRule",
       R"j(Just (JSONGraphNodeMetadata {jgnPrems = [], jgnActs = [], jgnConcs = [JSONGraphNodeFact {jgnFactId = )j"
       R"j("#a:c0", jgnFactTag = "FreshFact", jgnFactName = "Fr", jgnFactMult = "", jgnFactTerms = [Const "~n"], )j"
       R"j(jgnFactShow = ""}]}))j"},
      {graph::LastActionAtom{}, "lastAtom", "#a", "Nothing"},
      {graph::MissingNode{graph::Left{ConcIdx{2}}}, "missingNodeConc", "",
       R"j(Just (JSONGraphNodeMetadata {jgnPrems = [], jgnActs = [], jgnConcs = [JSONGraphNodeFact {jgnFactId = )j"
       R"j("#a:c0", jgnFactTag = "", jgnFactName = "", jgnFactMult = "", jgnFactTerms = [], jgnFactShow = ""}]}))j"},
      {graph::MissingNode{graph::Right{PremIdx{3}}}, "missingNodePrem", "",
       R"j(Just (JSONGraphNodeMetadata {jgnPrems = [JSONGraphNodeFact {jgnFactId = "#a:p0", jgnFactTag = "", )j"
       R"j(jgnFactName = "", jgnFactMult = "", jgnFactTerms = [], jgnFactShow = ""}], jgnActs = [], jgnConcs = []}))j"},
      {graph::UnsolvedActionNode{{kuFact(msg("x"))}}, "unsolvedActionAtom", "",
       R"j(Just (JSONGraphNodeMetadata {jgnPrems = [], jgnActs = [JSONGraphNodeFact {jgnFactId = "action", )j"
       R"j(jgnFactTag = "KUFact", jgnFactName = "!KU", jgnFactMult = "!", jgnFactTerms = [Const "x"], )j"
       R"j(jgnFactShow = ""}], jgnConcs = []}))j"},
  };
  for (const Case& c : cases) {
    const JSONGraphNode x = nodeToJSONGraphNode(false, g, gnode("a", c.type));
    EXPECT_EQ(x.jgnId(), "#a");
    EXPECT_EQ(x.jgnType(), c.jgnType);
    EXPECT_EQ(x.jgnLabel(), c.label) << c.jgnType;
    EXPECT_EQ(utils::show(x.jgnMetadata()), c.metadata) << c.jgnType;
  }
}

TEST(JSONConvert, FactTagsNamesAndMultiplicities) {
  struct Case {
    LNFact fact;
    std::string tag, name, mult;
  };
  // The tag does not separate linear from persistent protocol facts: St and !Ltk are both
  // ProtoFact and differ only in the "!" of name and multiplicity. KU and KD facts carry the "!"
  // as well, though their builders are given no persistence here.
  const std::vector<Case> cases = {
      {st("St", {}), "ProtoFact", "St", ""},
      {protoFact(Persistent, "Ltk", std::vector<LNTerm>{}), "ProtoFact", "!Ltk", "!"},
      {freshFact(fr("n")), "FreshFact", "Fr", ""},
      {outFact(msg("x")), "OutFact", "Out", ""},
      {inFact(msg("x")), "InFact", "In", ""},
      {kuFact(msg("x")), "KUFact", "!KU", "!"},
      {kdFact(msg("x")), "KDFact", "!KD", "!"},
      {dedLogFact(msg("x")), "DedFact", "Ded", ""},
      {termFact(msg("x")), "TermFact", "Term", ""},
  };
  for (const Case& c : cases) {
    const JSONGraphNodeFact f = factToJSONGraphNodeFact(false, "id", c.fact);
    EXPECT_EQ(f.jgnFactTag(), c.tag);
    EXPECT_EQ(f.jgnFactName(), c.name) << c.tag;
    EXPECT_EQ(f.jgnFactMult(), c.mult) << c.tag;
  }
}

TEST(JSONConvert, TermsAsTrees) {
  const LNTerm x = msg("x");
  struct Case {
    // The two expected texts differ only in the last field of a Funct. A Const has no such field,
    // so constants read the same with either flag.
    LNTerm t;
    std::string withTexts, withoutTexts;
  };
  // The function name a"b is stored already escaped as a\"b, and the debug text escapes it once
  // more into a\\\"b; the printed form beside it is escaped only by the debug text. Lists and the
  // EMap operator have no tree form: they become a constant with the prefix "unknown term type: "
  // and the printed term, even when the flag is false. Inside h that constant takes the place of
  // the argument, and the function around it stays a tree.
  const std::vector<Case> cases = {
      {x, R"j(Const "x")j", R"j(Const "x")j"},
      {fr("n"), R"j(Const "~n")j", R"j(Const "~n")j"},
      {term::pubTerm("A"), R"j(Const "'A'")j", R"j(Const "'A'")j"},
      {fn("c", {}), R"j(Funct "c" [] "c")j", R"j(Funct "c" [] "")j"},
      {fn("f", {x, fn("g", {fr("n")})}),
       R"j(Funct "f" [Const "x",Funct "g" [Const "~n"] "g(~n)"] "f(x,g(~n))")j",
       R"j(Funct "f" [Const "x",Funct "g" [Const "~n"] ""] "")j"},
      {fn("a\"b", {x}), R"j(Funct "a\\\"b" [Const "x"] "a\"b(x)")j",
       R"j(Funct "a\\\"b" [Const "x"] "")j"},
      {term::fAppAC(term::Mult, {x, msg("y")}), R"j(Funct "Mult" [Const "x",Const "y"] "(x*y)")j",
       R"j(Funct "Mult" [Const "x",Const "y"] "")j"},
      {term::fAppList({x}), R"j(Const "unknown term type: [x]")j",
       R"j(Const "unknown term type: [x]")j"},
      {fn("h", {term::fAppC(term::EMap, std::vector<LNTerm>{x, msg("y")})}),
       R"j(Funct "h" [Const "unknown term type: em(x,y)"] "h(em(x,y))")j",
       R"j(Funct "h" [Const "unknown term type: em(x,y)"] "")j"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(termToJSONGraphNodeTerm(true, c.t)), c.withTexts) << utils::show(c.t);
    EXPECT_EQ(text(termToJSONGraphNodeTerm(false, c.t)), c.withoutTexts) << utils::show(c.t);
  }
}

TEST(JSONConvert, EdgesAndRelations) {
  // a: linear premise and persistent conclusion; b: linear facts; k: K facts; ends m, z absent.
  const System s =
      SystemBuilder()
          .node("a", protoRule("R", {st("L", {})},
                               {protoFact(Persistent, "P", std::vector<LNTerm>{}), st("L", {})}))
          .node("b", protoRule("S", {st("L", {}), st("L", {})}, {st("L", {}), outFact(msg("x"))}))
          .node("k", intrRule(IRecvRule{}, {kuFact(msg("x"))}, {kdFact(msg("x"))}))
          .node("o", intrRule(IRecvRule{}, {inFact(msg("x"))}, {outFact(msg("x"))}))
          .build();
  const graph::Graph g = graphOf(s);
  // Leads from conclusion i of u to premise j of w. Neither node nor position has to exist in g,
  // which lets the table name absent ends.
  auto sys = [](const std::string& u, std::int64_t i, const std::string& w, std::int64_t j) {
    return graph::Edge{graph::SystemEdge{{{nid(u), ConcIdx{i}}, {nid(w), PremIdx{j}}}}};
  };
  struct Case {
    graph::Edge e;
    std::string source, relation, target;
  };
  // The kind of edge decides first: the chain into k stays unsolvedChain although k's premise is a
  // K fact. For system edges a K fact at either end wins, even over the persistent conclusion of
  // a. The edge from b to the absent z is still ProtoFact, judged by its conclusion alone. With
  // both ends absent, or with positions 5 and 7 that the rules do not have, the relation is
  // "default", and the ids keep the positions as given. Less edges read LessAtoms for both reasons
  // tried.
  const std::vector<Case> cases = {
      {sys("a", 0, "b", 1), "#a:c0", "PersistentFact", "#b:p1"},  // persistent conclusion first
      {sys("b", 0, "a", 0), "#b:c0", "ProtoFact", "#a:p0"},
      {sys("k", 0, "b", 0), "#k:c0", "KFact", "#b:p0"},
      {sys("a", 0, "k", 0), "#a:c0", "KFact", "#k:p0"},
      {sys("b", 1, "o", 0), "#b:c1", "default", "#o:p0"},
      {sys("m", 2, "z", 0), "#m:c2", "default", "#z:p0"},
      {sys("b", 5, "a", 7), "#b:c5", "default", "#a:p7"},
      {sys("b", 0, "z", 0), "#b:c0", "ProtoFact", "#z:p0"},
      {graph::Edge{graph::UnsolvedChain{{{nid("a"), ConcIdx{1}}, {nid("k"), PremIdx{0}}}}}, "#a:c1",
       "unsolvedChain", "#k:p0"},
      {graph::Edge{graph::LessEdge{LessAtom{nid("a"), nid("b"), Reason::Fresh}}}, "#a", "LessAtoms",
       "#b"},
      {graph::Edge{graph::LessEdge{LessAtom{nid("b"), nid("z"), Reason::Formula}}}, "#b",
       "LessAtoms", "#z"},
  };
  for (const Case& c : cases) {
    const JSONGraphEdge e = edgeToJSONGraphEdge(g, c.e);
    EXPECT_EQ(e.jgeSource(), c.source);
    EXPECT_EQ(e.jgeRelation(), c.relation) << c.source << " -> " << c.target;
    EXPECT_EQ(e.jgeTarget(), c.target);
  }
}

// The indented document with every printed text emptied: what the compact one must hold.
json withoutTexts(json v) {
  // Works on a copy passed by value and rebuilds it from the inside out; strings, numbers and
  // other scalars fall through unchanged.
  if (v.is_object()) {
    for (auto& [k, x] : v.items()) {
      if (k == "jgnShow" || k == "jgnFactShow") x = "";
      x = withoutTexts(x);
    }
    // The label of an unsolved action is itself a row of printed facts, so blanking the show
    // fields alone would leave a difference from the compact document.
    if (v.contains("jgnType") && v["jgnType"] == "unsolvedActionAtom") v["jgnLabel"] = "";
  } else if (v.is_array()) {
    for (auto& x : v) x = withoutTexts(x);
  }
  return v;
}

TEST(JSONConvert, DocumentAndShowTexts) {
  // This term recurs in the facts of both rules and in an action, which gives the graph something
  // to abbreviate; the check for a non-empty abbreviation list rests on that.
  const LNTerm big = fn("senc", {fn("pair", {msg("a"), msg("b")}), fn("pk", {fr("k")})});
  const System s =
      SystemBuilder()
          .node("a", protoRule("Init", {}, {st("Msg", {big})}, {st("Sent", {big})}, "Alice"))
          .node("b", protoRule("Resp", {st("Msg", {big})}, {outFact(big)}, {}, "Bob"))
          .edge("a", 0, "b", 0)
          .edge("b", 0, "zz", 0)
          .action("c", kuFact(big))
          .action("c", kuFact(msg("x")))
          .build();
  const graph::Graph g = graph::systemToGraph(s, graph::defaultGraphOptions);
  EXPECT_EQ(utils::show(sequentsToJSONGraphs(true, {})), "JSONGraphs {graphs = []}");

  // Two labels share one graph, so the entries differ in jgLabel and keep the order in which they
  // were passed.
  const JSONGraphs with = sequentsToJSONGraphs(true, {{"one", g}, {"two", g}});
  const JSONGraphs without = sequentsToJSONGraphs(false, {{"one", g}});
  ASSERT_EQ(with.graphs().size(), 2u);
  const JSONGraph& jg = with.graphs()[0];
  EXPECT_TRUE(jg.jgDirected());
  EXPECT_EQ(jg.jgType(), "Orvel prover constraint system");
  EXPECT_EQ(jg.jgLabel(), "one");
  EXPECT_EQ(with.graphs()[1].jgLabel(), "two");
  EXPECT_EQ(jg.jgClusters().size(), g._gRepr.get()._grClusters.size());
  EXPECT_EQ(jg.jgNodes().size(), g._gRepr.get()._grNodes.size());
  ASSERT_EQ(jg.jgAbbrevs().size(), g._gAbbreviations.get().size());
  ASSERT_FALSE(jg.jgAbbrevs().empty());
  // The records are expected in the iteration order of the abbreviation map, so an iterator walks
  // beside the loop. The size assertion above keeps it from running past the end.
  auto it = g._gAbbreviations.get().begin();
  for (const JSONGraphAbbrev& a : jg.jgAbbrevs()) {
    EXPECT_EQ(text(a.jgaTerm()), text(termToJSONGraphNodeTerm(true, it->first)));
    EXPECT_EQ(text(a.jgaAbbrev()), text(termToJSONGraphNodeTerm(true, it->second.first)));
    ++it;
  }

  // The unsolved actions of c, printed and joined by commas.
  bool sawUnsolved = false;
  for (const JSONGraphNode& n : jg.jgNodes()) {
    if (n.jgnType() != "unsolvedActionAtom") continue;
    sawUnsolved = true;
    // The KU fact of x was added second but is listed first, so the label does not follow the
    // order of the action calls. That is also why the long fact is found at index 1.
    EXPECT_EQ(n.jgnLabel(), "!KU(x), !KU(senc(<a, b>, pk(~k)))");
    EXPECT_EQ(n.jgnMetadata()->jgnActs()[1].jgnFactShow(), "!KU(senc(<a, b>, pk(~k)))");
  }
  // Without this flag the loop would pass without checking anything if the graph held no unsolved
  // action.
  EXPECT_TRUE(sawUnsolved);

  // A fact too long for one line: the rendering breaks it, the cleaning joins it again.
  std::vector<LNTerm> many;
  for (int i = 0; i < 30; ++i) many.push_back(msg("variable_number_" + std::to_string(i)));
  const LNFact longFact = st("Long", many);
  const std::string rendered = utils::render(prettyLNFact(longFact));
  // The comparison after this says something about joining lines only if the plain rendering
  // really breaks, so that is asserted first.
  ASSERT_NE(rendered.find('\n'), std::string::npos);
  EXPECT_EQ(factToJSONGraphNodeFact(true, "i", longFact).jgnFactShow(),
            utils::renderOneLine(prettyLNFact(longFact)));
  EXPECT_EQ(withoutTexts(toJSON(with.graphs()[0])), toJSON(without.graphs()[0]));
  // Guards the line above: if the flag had no effect, both documents would be equal from the start
  // and the blanking would prove nothing.
  EXPECT_NE(toJSON(with.graphs()[0]), toJSON(without.graphs()[0]));
}

TEST(JSONConvert, TextFilters) {
  struct Case {
    std::string in, out;
  };
  // Line breaks vanish and blanks around them merge, but only across a single break: "a \n b" ends
  // with one blank, "a \n\n b" with two. A break with no blank beside it leaves none, as in "a,b",
  // and a blank at the end survives.
  for (const Case& c : std::vector<Case>{
           {"a\n  b", "a b"},
           {"a,\nb", "a,b"},
           {"a  b", "a b"},
           {"a \n\n b", "a  b"},
           {"a \n b", "a b"},
           {"a ", "a "},
           {"", ""},
       })
    EXPECT_EQ(cleanRenderedText(c.in), c.out) << utils::show(c.in);
  // A leading quote is what sets off the stripping. Then the whole run of quotes at both ends
  // goes, so three on each side leave f, while a quote in the middle stays. Without a leading
  // quote the text is kept as it is, closing quote included.
  for (const Case& c : std::vector<Case>{
           {R"j("f")j", "f"},
           {R"j("")j", ""},
           {R"j("a"b")j", "a\"b"},
           {R"j("""f""")j", "f"},
           {"f\"", "f\""},
           {"\"\"\"", ""},
           {"\"f", "f"},
           {"", ""},
       })
    EXPECT_EQ(unquoteShown(c.in), c.out) << c.in;
  for (const Case& c : std::vector<Case>{
           {R"j(a\u003cb\u003e)j", "a<b>"},
           {R"j(\u003c\u003c\u003e)j", "<<>"},
           {R"j(\u003C\u003E)j", R"j(\u003C\u003E)j"},
           {R"j(\n\u0041)j", R"j(\n\u0041)j"},
           {R"j(\\u003c)j", R"j(\\u003c)j"},
           {R"j(\\\u003c)j", R"j(\\<)j"},
           {R"j(x\)j", R"j(x\)j"},
           {R"j(\u003)j", R"j(\u003)j"},
       })
    EXPECT_EQ(removePseudoUnicode(c.in), c.out) << c.in;
}

}  // namespace json_convert_test
