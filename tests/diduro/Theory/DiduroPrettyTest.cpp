// The item printers of the theory format (front-end elements, process definitions, macros,
// restrictions, configuration blocks, tactics, goal filters, predicates) and the whole-theory
// layout with its parallel rendering.
#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <string>
#include <vector>

#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Reader/Macro.hpp"
#include "Diduro/Reader/Signature.hpp"
#include "Diduro/Theory/DiduroPretty.hpp"
#include "tests/diduro/Plico/PlicoBuild.hpp"
#include "tests/diduro/Reader/DeclParserTestUtil.hpp"
#include "tests/diduro/Theory/TheoryTestUtil.hpp"

namespace diduro {
namespace diduro_pretty_test {

using theorytest::plain;
using utils::render;

// Makes highlighting visible as text. The callback runs once with open true and once with false
// around a styled part; styles other than keyword and operator are shown as "c".
std::string marked(const utils::Doc& d) {
  return utils::renderHighlighted({}, d, [](utils::Style s, bool open) {
    const char* tag = s == utils::Style::Keyword ? "k" : s == utils::Style::Operator ? "o" : "c";
    return std::string(open ? "<" : "</") + tag + ">";
  });
}

PlainProcess nullProc() {
  return plico_test::nil();
}

TEST(ItemPrint, TranslationElements) {
  const auto typing = [](std::vector<std::optional<std::string>> args,
                         std::optional<std::string> res, term::Privacy p) {
    // The arity is read before args is moved. Computing it inside the call below could read an
    // emptied vector, since the order in which arguments are evaluated is not fixed.
    const auto arity = static_cast<std::int64_t>(args.size());
    return TranslationElement(FunctionTypingInfo{
        functionTyping("f", arity, p, term::Constructor, std::move(args), std::move(res))});
  };
  // One variable without a type and one with, so the parameter list shows both forms: "x" and
  // "y:msg".
  const PlicoLVar x = plico_test::pv("x"), y = plico_test::pv("y", 0, "msg");
  struct Row {
    TranslationElement element;
    std::string text;
  };
  // An absent parameter list prints the bare name and an empty one prints "()", so the two stay
  // apart in the text.
  const Row rows[] = {
      {ProcessItem{nullProc()}, "process:\n  0"},
      {ProcessDefItem{ProcessDef{"P", nullProc(), std::nullopt}}, "let  P = 0"},
      {ProcessDefItem{ProcessDef{"P", nullProc(), std::vector<PlicoLVar>{}}}, "let  P () = 0"},
      {ProcessDefItem{ProcessDef{"P", nullProc(), std::vector<PlicoLVar>{x, y}}},
       "let  P (x,y:msg) = 0"},
      // Declarations as they are written: untyped with the arity, typed with "Any" where no type
      // was given.
      {SignatureBuiltin{"hashing"}, "builtins: hashing"},
      {typing({}, std::nullopt, term::Public), "functions: f/0"},
      {typing({std::nullopt, std::nullopt}, std::nullopt, term::Private),
       "functions: f/2 [private]"},
      {typing({"msg", std::nullopt}, "bool", term::Public), "functions: f(msg, Any): bool"},
      {typing({}, "msg", term::Private), "functions: f(): msg [private]"},
      // The quote and the backslash escaped, the line break kept: the export reader reads it back.
      {ExportInfoItem{ExportInfo{"smt", "say \"hi\"\\n\nnext"}},
       "export smt: \"say \\\"hi\\\"\\\\n\nnext\""},
      {DiffEquivLemma{nullProc()}, "diffEquivLemma:\n  0"},
      {EquivLemma{nullProc(), nullProc()}, "equivLemma:\n  0\n  0"},
  };
  for (const auto& row : rows) EXPECT_EQ(render(prettyTranslationElement(row.element)), row.text);
  // Called directly, this printer gives a different text from the element printer: the parameter x
  // is left out and the equals sign has two spaces on both sides.
  EXPECT_EQ(render(prettyProcessDef(ProcessDef{"P", nullProc(), std::vector<PlicoLVar>{x}})),
            "let  P  =  0");
}

TEST(ItemPrint, Macros) {
  using decl_parser_test_util::readOk;
  // The macros come from the reader, so the printer is given values as they arise from real
  // declarations, including one without parameters.
  const auto ms = readOk(reader::macros(), "macros: m1(x) = h(x), m2(x, y) = <x, y>, m3() = 'c'");
  ASSERT_EQ(ms.size(), 3u);
  // No macros gives an empty document rather than a lone "macros:" keyword, which lets a layout
  // drop it without a gap.
  EXPECT_TRUE(prettyMacros({}).isEmpty());
  EXPECT_EQ(render(prettyMacros({ms[0]})), "macros: m1( x ) =  h(x)");
  // Later macros are indented by eight columns, the width of "macros: ", so they line up under the
  // first. The comma ends the line before, and an empty parameter list prints as "( )".
  EXPECT_EQ(render(prettyMacros(ms)),
            "macros: m1( x ) =  h(x),\n"
            "        m2( x, y ) =  <x, y>,\n"
            "        m3( ) =  'c'");
  // The colon belongs to the highlighted keyword here, unlike in the restriction and predicate
  // output.
  EXPECT_EQ(marked(prettyMacros({ms[2]})), "<k>macros:</k> m3( ) =  'c'");
}

TEST(ItemPrint, Restrictions) {
  // The expected formula text comes from the formula printer itself, so these rows test the layout
  // around it and do not break when formulas are printed differently.
  const auto f = [](const std::string& s) { return render(prettyLNFormula(plain(s))); };
  const std::string unique = "All x #i #j. U(x) @ #i & U(x) @ #j ==> #i = #j";
  // Equivalent to the formula above but with the last equality turned round, so the text shows
  // which of the two was printed where.
  const std::string written = "All x #i #j. U(x) @ #i & U(x) @ #j ==> #j = #i";
  struct Row {
    Restriction r;
    std::string text;
  };
  // The second field is the formula in use and the third, if present, the one originally written.
  // The safety note depends on the formula and stands before the expanded one.
  const Row rows[] = {
      {Restriction{"u", plain(unique), std::nullopt},
       "restriction u:\n  \"" + f(unique) + "\"\n  // safety formula"},
      // The formula as written in the head, the expanded one only in the comment.
      {Restriction{"u", plain(unique), plain(written)},
       "restriction u:\n  \"" + f(written) +
           "\"\n  // safety formula\n\n  /*\n  expanded formula:\n  \"" + f(unique) + "\"\n  */"},
      // Not a safety formula; a free variable; no guarded form: no note.
      {Restriction{"e", plain("Ex #i. Init() @ #i"), std::nullopt},
       "restriction e:\n  \"" + f("Ex #i. Init() @ #i") + "\""},
      {Restriction{"v", plain("All #i. A(x) @ #i ==> F"), std::nullopt},
       "restriction v:\n  \"" + f("All #i. A(x) @ #i ==> F") + "\""},
      {Restriction{"n", plain("All x. x = x"), std::nullopt},
       "restriction n:\n  \"" + f("All x. x = x") + "\""},
  };
  for (const auto& row : rows) EXPECT_EQ(render(prettyRestriction(row.r)), row.text);
  const Restriction e{"e", plain("Ex #i. Init() @ #i"), std::nullopt};
  // The side follows the name in brackets, "left" for LHS and "right" for RHS, and the rest of the
  // layout is that of a plain restriction.
  EXPECT_EQ(render(prettyEitherRestriction({Side::LHS, e})),
            "restriction e [left]:\n  \"" + f("Ex #i. Init() @ #i") + "\"");
  EXPECT_EQ(render(prettyEitherRestriction({Side::RHS, e})).substr(0, 22),
            "restriction e [right]:");
  EXPECT_EQ(marked(prettyRestriction(rows[0].r)).substr(0, 25), "<k>restriction</k> u:\n  \"");
  EXPECT_NE(marked(prettyRestriction(rows[0].r)).find("<c>// safety formula</c>"),
            std::string::npos);
}

TEST(ItemPrint, ConfigBlockAndPredicate) {
  // Quotes inside the text are escaped, as the reader unescapes them.
  EXPECT_EQ(render(prettyConfigBlock("--auto-sources --x \"y\"")),
            "configuration: \"--auto-sources --x \\\"y\\\"\"");
  // The predicate parser takes a theory and returns it with the predicate added, so the predicate
  // has to be fetched from the result.
  const auto thy = decl_parser_test_util::readOk(reader::preddeclaration(defaultOpenDiduro(false)),
                                                 "predicate: P(x, y) <=> Ex #i. Q(x, y) @ #i");
  const auto ps = diduroPredicates(thy);
  ASSERT_EQ(ps.size(), 1u);
  // The arrow stands directly between the parameter list and the formula, with no space on either
  // side.
  EXPECT_EQ(render(prettyPredicate(ps[0])),
            "predicate: P(x, y)<=>" + render(prettyLNFormula(ps[0]._pFormula)));
  EXPECT_EQ(marked(prettyPredicate(ps[0])).substr(0, 23), "<k>predicate</k>: P(x, ");
}

Tactic tactic(std::string name, GoalRanking presort, std::vector<Prio> prios,
              std::vector<Deprio> deprios) {
  return Tactic{std::move(name), std::move(presort), std::move(prios), std::move(deprios)};
}
// Sets just the ranking and the filter texts, the parts these tests vary; the other two fields
// stay empty. The deprio helper does the same.
Prio prio(std::string ranking, std::vector<std::string> filters = {}) {
  return Prio{std::nullopt, std::move(ranking), {}, std::move(filters)};
}
Deprio deprio(std::string ranking, std::vector<std::string> filters = {}) {
  return Deprio{std::nullopt, std::move(ranking), {}, std::move(filters)};
}

TEST(ItemPrint, Tactics) {
  struct Row {
    Tactic t;
    std::string text;
  };
  // Without filters a deprio follows its prio on the same line. With filters, each one gets an
  // indented line of its own and the deprio starts a new line. An empty ranking prints as "{}".
  // The presort letter is upper case when the ranking's flag is true: "s" for false, "S" for true.
  const Row rows[] = {
      {tactic("t", SmartRanking{false}, {}, {}), "tactic: t\npresort: s"},
      {tactic("t", GoalNrRanking{}, {prio("")}, {deprio("smallest")}),
       "tactic: t\npresort: C\nprio: {} deprio: {smallest}"},
      {tactic("t", InjRanking{true}, {prio("", {"regex \"foo bar\"", "not isLast & a | b"})},
              {deprio("")}),
       "tactic: t\npresort: I\nprio: {}\n  regex \"foo bar\"\n  not isLast & a | b\ndeprio: {}"},
      {tactic("t", SmartRanking{true}, {prio("a"), prio("b")}, {}),
       "tactic: t\npresort: S\nprio: {a}\nprio: {b}"},
      // Not in the table of one-character identifiers: the ranking's own text.
      {tactic("t", OracleRanking{false, Oracle{std::nullopt, "o.py"}}, {}, {}),
       "tactic: t\npresort: o \"o.py\""},
  };
  for (const auto& row : rows) EXPECT_EQ(render(prettyTactic(row.t)), row.text);
  // The keywords are highlighted without their colons, and the rankings in braces stay plain.
  EXPECT_EQ(marked(prettyTactic(rows[1].t)),
            "<k>tactic</k>: t\n<k>presort</k>: C\n<k>prio</k>: {} <k>deprio</k>: {smallest}");
}

TEST(ItemPrint, GoalFilters) {
  struct Row {
    std::string filter, plain, marked;
  };
  // The plain text equals the filter in every row, so highlighting adds marks without changing
  // spacing or quotes. For example "a | b" keeps its text and has just the bar marked.
  const Row rows[] = {
      {"a | b", "a | b", "a <o>|</o> b"},
      {"a b", "a b", "a b"},
      {"regex \"foo bar\"", "regex \"foo bar\"", "regex \"foo bar\""},
      // Operator words inside quotes stay plain, also after an escaped quote.
      {"not regex \"x | not \\\" & y\" & z", "not regex \"x | not \\\" & y\" & z",
       "<o>not</o> regex \"x | not \\\" & y\" <o>&</o> z"},
      // Only whole words: "nota" and "a&b" are ordinary.
      {"nota a&b", "nota a&b", "nota a&b"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(render(prettyGoalFilter(row.filter)), row.plain);
    EXPECT_EQ(marked(prettyGoalFilter(row.filter)), row.marked);
  }
}

// ---- whole theories -------------------------------------------------------------------------

OpenDiduro named(OpenDiduro thy) {
  thy._thyName = "T";
  return thy;
}

TEST(TheoryPrint, Layout) {
  // The signature's text may be empty, so it is rendered here first; the expected text adds the
  // blank line after it only when there is something to separate.
  const std::string sig = render(prettySignaturePure(emptySignaturePure(false)));
  const std::string head =
      "diduro T\n\nbegin\n\n// Function signature and definition of the equational theory E\n\n" +
      (sig.empty() ? std::string() : sig + "\n\n");
  const OpenDiduro empty = named(defaultOpenDiduro(false));
  EXPECT_EQ(render(prettyOpenDiduro(empty)), head + "end");

  // The two configuration blocks are placed between other items on purpose: their place in the
  // list must not decide where they are printed, but their order among themselves must hold.
  OpenDiduro thy = empty;
  thy._thyItems.push_back(TextItem{{"section", "One"}});
  thy._thyItems.push_back(ConfigBlockItem{"--a"});
  thy._thyItems.push_back(TranslationItem<TranslationElement>{SignatureBuiltin{"hashing"}});
  thy._thyItems.push_back(ConfigBlockItem{"--b"});
  thy._thyItems.push_back(MacroItem{});
  thy._thyHeuristic = {SmartRanking{false}, GoalNrRanking{}, InjRanking{false}};
  // Tactics print before the heuristic, and with a single line break between them, while the other
  // parts are separated by a blank line.
  thy._thyTactic = {tactic("t1", SmartRanking{false}, {}, {}),
                    tactic("t2", GoalNrRanking{}, {}, {})};
  // Configuration blocks before "begin"; an empty macro block leaves nothing.
  EXPECT_EQ(render(prettyOpenDiduro(thy)),
            "diduro T\n\nconfiguration: \"--a\"\n\nconfiguration: \"--b\"\n\nbegin\n\n"
            "// Function signature and definition of the equational theory E\n\n" +
                (sig.empty() ? std::string() : sig + "\n\n") +
                "tactic: t1\npresort: s\ntactic: t2\npresort: C\n\nheuristic: s C i\n\n"
                "section{*One*}\n\nbuiltins: hashing\n\nend");
  // Translated: the front-end element leaves no empty line.
  const std::string translated = render(prettyOpenTranslatedDiduro(removeTranslationItems(thy)));
  EXPECT_EQ(translated.find("builtin"), std::string::npos);
  EXPECT_NE(translated.find("section{*One*}\n\nend"), std::string::npos) << translated;
}

TEST(TheoryPrint, ParallelTextEqualsRendering) {
  OpenDiduro thy = named(defaultOpenDiduro(false));
  // Forty rounds give 120 items of three kinds and of different heights, so that there is work to
  // divide and a piece put back out of order would change the text.
  for (int i = 0; i < 40; ++i) {
    thy._thyItems.push_back(TextItem{{"", "c" + std::to_string(i)}});
    thy._thyItems.push_back(RestrictionItem{
        Restriction{"r" + std::to_string(i), plain("Ex #i. Init() @ #i"), std::nullopt}});
    thy._thyItems.push_back(TranslationItem<TranslationElement>{SignatureBuiltin{""}});
  }
  // The sequential rendering is the reference: the parallel text must match it character for
  // character, whatever the number of threads.
  const std::string sequential = render(prettyOpenDiduro(thy));
  for (int threads : {1, 0}) {
    // The limit holds as long as the global_control object lives. The optional is destroyed at the
    // end of each round, so the first round runs on one thread and the second, with 0, has no
    // limit set here.
    std::optional<tbb::global_control> limit;
    if (threads == 1) limit.emplace(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_EQ(prettyOpenDiduroText(thy), sequential);
  }
  // Sections that are empty documents, and a non-empty one that renders as nothing.
  const std::vector<utils::Doc> sections{utils::text("a"), utils::Doc(), utils::text(""),
                                         utils::nest(2, utils::text("b"))};
  // The expected text comes from vsep, so the parallel joining must treat both kinds of empty
  // section just as vsep does, and must keep the indentation of a nested one.
  EXPECT_EQ(renderSections(sections), render(utils::vsep(sections)));
  // With no sections at all the result is the empty string, without a stray line break.
  EXPECT_EQ(renderSections({}), "");
}

}  // namespace diduro_pretty_test
}  // namespace diduro
