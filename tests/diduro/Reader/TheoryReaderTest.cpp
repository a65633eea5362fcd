// The trace theory reader: header, item loop, adders and their refusals, oracle names, both failure
// channels, the single lemma readers, and the example theories of tests/fixtures/theories.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "tests/diduro/GoldenTestUtil.hpp"
#include "tests/diduro/Reader/ReaderTestUtil.hpp"

namespace theory_reader_test {

using namespace diduro;
using namespace diduro::reader;
using namespace reader_test_util;
namespace ps = utils::parsec;

// Adds up the bool from holds_alternative as 0 or 1, so the result is the number of items stored
// as kind A. A must be exactly one alternative of the item variant, or the call does not compile.
template <class A>
std::size_t count(const OpenDiduro& thy) {
  std::size_t n = 0;
  for (const auto& item : thy._thyItems) n += std::holds_alternative<A>(item);
  return n;
}

// Keeps the order in which the theory yields its restrictions, so a comparison with a list of
// names checks the order as well as the names.
std::vector<std::string> restrictionNames(const OpenDiduro& thy) {
  std::vector<std::string> out;
  for (const auto& r : diduroRestrictions(thy)) out.push_back(r._rstrName);
  return out;
}

// ---- header -------------------------------------------------------------------------------------

TEST(TheoryReader, HeaderGivesTheInitialTheory) {
  // The comment before the header is skipped and the words after "end" are not read as items. The
  // expected theory starts from the default and sets just the name and the file, so a header that
  // changed any other compared field would fail here.
  const OpenDiduro empty = readOk("// lead\n diduro Empty begin end and then anything ;;");
  OpenDiduro expected = defaultOpenDiduro(false);
  expected._thyName = "Empty";
  expected._thyInFile = "";
  EXPECT_EQ(empty, expected);

  // The reader sees a backslash and an "n" inside the quotes and decodes them as a string escape,
  // so the stored configuration ends in a real line feed. The block is kept as the theory's first
  // item.
  const OpenDiduro configured = readOk("diduro C configuration: \"--auto-sources\\n\" begin end");
  ASSERT_EQ(configured._thyItems.size(), 1u);
  EXPECT_EQ(std::get<ConfigBlockItem>(configured._thyItems[0]).config, "--auto-sources\n");

  // The flag list names "diff" twice: the repetition is accepted, and the signature is the one
  // built for diff mode although the text itself says nothing of it.
  const OpenDiduro diff = readOk("diduro D begin end", {"diff", "diff"});
  EXPECT_EQ(diff._thySignature, emptySignaturePure(true));
}

TEST(TheoryReader, HeaderErrors) {
  struct Case {
    std::string text;
    long line, column;
    std::vector<std::string> expected;
  };
  // Columns count from 1. In the first text "configuration" fills columns 10 to 22, so the error
  // stands at 24, on the "begin" found where the block should go on. In the third, "in" is a
  // reserved word at columns 8 and 9; it is refused just behind its last letter, at 10, where one
  // more letter would have made it a valid name.
  for (const Case& c : std::vector<Case>{
           {"diduro T configuration begin end", 1, 24, {"configuration or begin"}},
           {"diduro T then", 1, 10, {"configuration or begin"}},
           {"diduro in begin end", 1, 10, {"letter or digit", "\"_\""}},
       }) {
    const ParseError e = readErr(c.text);
    EXPECT_EQ(ps::showSourcePos(e.pos()), ps::showSourcePos({"<unknown source>", c.line, c.column}))
        << c.text;
    EXPECT_EQ(e.expected(), c.expected) << c.text;
  }
}

// ---- the item loop ------------------------------------------------------------------------------

TEST(TheoryReader, NoItemStartsThenEndListsEveryAlternativeInOrder) {
  const ParseError e = readErr(theory("1"));
  EXPECT_EQ(e.pos(), (ps::SourcePos{"<unknown source>", 3, 1}));
  const std::vector<std::string> expected = e.expected();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected.front(), "\"heuristic\"");
  // The preprocessor directives and "end" close the list, behind the item keywords. An item kind
  // added after them changes this tail.
  const std::vector<std::string> tail(expected.end() - 4, expected.end());
  EXPECT_EQ(tail,
            (std::vector<std::string>{"\"#ifdef\"", "\"#define\"", "\"#include\"", "\"end\""}));
  EXPECT_EQ(e.str(), readErr(theory("1")).str());  // also the same on a second read
}

// Syntax errors stand at the token that broke the reading, while refusals of a complete item, such
// as a duplicate or an undefined predicate, stand at the start of that item.
TEST(TheoryReader, ErrorsStandWhereTheyArise) {
  struct Case {
    std::string what, items;
    long line, column;
    std::string message;  // a plain message, or empty when only the position matters
  };
  for (const Case& c : std::vector<Case>{
           {"misspelt keyword", "lema x: \"F\"", 3, 1,
            "unknown keyword \"lema\": did you mean \"lemma\"?"},
           // the lemma's own error, deep inside it, wins over "end" at its start
           {"lemma formula", "lemma x: \"All #i. \"", 3, 19, ""},
           {"second heuristic", "heuristic: s\nheuristic: p\nrule A: [] --> []", 4, 1,
            "default heuristic already defined"},
           {"duplicate lemma", "lemma a: \"F\"\nlemma a: \"T\"", 4, 1, "duplicate lemma: a"},
           {"duplicate restriction", "restriction a: \"F\"\naxiom a: \"T\"", 4, 1,
            "duplicate restriction: a"},
           {"undefined predicate", "lemma a: \"All x. P(x) ==> F\"", 3, 1,
            "undefined predicate P/1"},
           {"duplicate case test", "test c: \"F\"\ntest c: \"T\"", 4, 1,
            "duplicate case test item"},
           {"duplicate accountability lemma",
            "test c: \"F\"\nlemma a: c accounts for \"F\"\nlemma a: c accounts for \"T\"", 5, 1,
            "duplicate accountability lemma item"},
           {"duplicate process", "let P = 0\nlet P = 0", 4, 1, "duplicate process: P"},
           // predicates refused after their block: by the block itself, an earlier block, a
           // built-in
           {"duplicate predicate in a block", "predicates: P(x) <=> T, P(y) <=> F", 3, 1,
            "duplicate predicate: P(y)"},
           {"duplicate predicate across blocks",
            "predicate: P(x) <=> T\npredicate: Q(x) <=> T, P(y) <=> F", 4, 1,
            "duplicate predicate: P(y)"},
           {"built-in predicate", "predicates: Smaller(x, y) <=> T", 3, 1,
            "duplicate predicate: Smaller(x, y)"},
           {"process defined later", "process: P\nlet P = 0", 4, 1, "process not defined: P"},
       }) {
    const ParseError e = readErr(theory(c.items));
    EXPECT_EQ(ps::showSourcePos(e.pos()), ps::showSourcePos({"<unknown source>", c.line, c.column}))
        << c.what << "\n"
        << e.str();
    // Asks only that the message is among those of the error, so a row does not depend on what
    // else was merged in at the same position. An empty message leaves just the position checked.
    if (!c.message.empty()) {
      const auto ms = messages(e);
      EXPECT_NE(std::find(ms.begin(), ms.end(), c.message), ms.end()) << c.what << "\n" << e.str();
    }
  }
}

// Texts that fail to read anyway get a message that names what was meant, at the place of the
// mistake; texts that read stay as they were.
TEST(TheoryReader, MessagesSayWhatWasMeant) {
  struct Case {
    std::string text;
    long line, column;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {theory("rule A: [] --> []\nrul B: [] --> []"), 4, 1,
            "unknown keyword \"rul\": did you mean \"rule\"?"},
           {theory("Lemma x: \"F\""), 3, 1, "unknown keyword \"Lemma\": did you mean \"lemma\"?"},
           {theory("restrictoin r: \"F\""), 3, 1,
            "unknown keyword \"restrictoin\": did you mean \"restriction\"?"},
           {theory("#ifdef A\n#else\nlemm x: \"F\"\n#endif"), 5, 1,
            "unknown keyword \"lemm\": did you mean \"lemma\"?"},
           {theory("lemma x: all-trace \"F\""), 3, 10,
            "unknown trace quantifier \"all-trace\": did you mean \"all-traces\"?"},
           {theory("lemma x [reuse, source]:\n  exists-traces \"F\""), 3, 17,
            "unknown lemma attribute \"source\": did you mean \"sources\"?"},
           {theory("lemma x [hide_lemma=y]: exist-trace \"F\""), 3, 25,
            "unknown trace quantifier \"exist-trace\": did you mean \"exists-trace\"?"},
           {"diduro t\nbegin\nrule A: [] --> []\n// no end\n", 5, 1,
            "missing \"end\": the theory's text ends here"},
           {theory("rule A: [] --> []\n/* open /* inner */\nrule B: [] --> []"), 4, 1,
            "comment not closed: no \"*/\" ends the \"/*\" here (comments nest: a \"/*\" inside "
            "it needs a \"*/\" of its own)"},
           {theory("rule A:\n  [ ]\n#ifdef X\n  --[ A() ]->\n#else\n  -->\n#endif\n  [ ]"), 5, 1,
            "preprocessor directive \"#ifdef\" inside an item: directives stand between items, "
            "and #ifdef ... #endif wraps whole items (write the item once in each branch)"},
           {theory("#ifdef A\nrule A: [] --> []"), 3, 1, "\"#ifdef\" without its \"#endif\""},
           {theory("builtins: hashing, Signing\nrule A: [] --> []"), 3, 20,
            "unknown builtin \"Signing\": did you mean \"signing\"?"},
           {theory("builtins: symmetric-encyption"), 3, 11,
            "unknown builtin \"symmetric-encyption\": did you mean \"symmetric-encryption\"?"},
           {theory("lemma x: \"all k #i. A(k) @ #i ==> F\""), 3, 11,
            "unknown quantifier \"all\": did you mean \"All\"?"},
           {theory("lemma x: exists-trace \"not (exists k #i. A(k) @ #i)\""), 3, 29,
            "unknown quantifier \"exists\": did you mean \"Ex\"?"},
           {theory("lemma x: all-traces\nlemma y: \"F\""), 3, 1,
            "lemma x has no formula: write it in double quotes after the colon, as in lemma x: "
            "\"All x #i. A(x) @ #i ==> ...\""},
           {theory("lemma x [reuse]:"), 3, 1,
            "lemma x has no formula: write it in double quotes after the colon, as in lemma x: "
            "\"All x #i. A(x) @ #i ==> ...\""},
           {theory("functions: h/1\nequations: h(x) =\nrule A: [] --> []"), 4, 18,
            "the equation has no right side: a term follows its \"=\""},
       }) {
    const ParseError e = readErr(c.text);
    // Compares the whole rendered error, so the message must stand alone on one line: a leftover
    // "unexpected" or "expecting" part would fail the row.
    EXPECT_EQ(e.str(), "<unknown source>:" + std::to_string(c.line) + ":" +
                           std::to_string(c.column) + ": " + c.message)
        << c.text;
  }
  // Near a keyword, but read as what it is: a formal comment's header, an accountability lemma's
  // case, a word that starts with the theory's "end", a branch that is skipped.
  readOk(theory("text{* near test *}"));
  // No flag defines A here, so the misspelt keyword lies in a branch that is passed over without
  // being read as an item. The same word in the live branch is an error in the rows above.
  readOk(theory("#ifdef A\nlemm x: \"F\"\n#endif"));
  readOk(theory("test alltrace: \"F\"\nlemma a: alltrace accounts for \"F\""));
  // The "end" is matched without asking for a word boundary, and the "s" falls into the text after
  // the theory, which is ignored.
  readOk("diduro t begin rule A: [] --> [] ends");
}

TEST(TheoryReader, SignatureRefreshFollowsOnlyTheSignatureDeclarations) {
  // Macros and options leave the theory's signature as it was at the start; the macro is still
  // kept as an item.
  const OpenDiduro macrosOnly =
      readOk(theory("macros: m(x) = <x, x>\noptions: translation-progress"));
  EXPECT_EQ(macrosOnly._thySignature, emptySignaturePure(false));
  EXPECT_EQ(count<MacroItem>(macrosOnly), 1u);

  const OpenDiduro declared = readOk(theory("functions: f/1\nmacros: m(x) = f(x)"));
  const auto& sig = declared._thySignature._sigMaudeInfo;
  // Shows that declaring f did refresh the signature. Without this check the equality below would
  // also hold for two signatures that were both left empty.
  EXPECT_NE(sig, emptySignaturePure(false)._sigMaudeInfo);
  // the macro came after the refresh: the theory's signature does not know it
  const OpenDiduro functionsOnly = readOk(theory("functions: f/1"));
  EXPECT_EQ(sig, functionsOnly._thySignature._sigMaudeInfo);
}

TEST(TheoryReader, ItemsKeepReadingOrderAndTacticsRepeat) {
  const OpenDiduro thy = readOk(
      theory("tactic: t\nprio: {smallest} regex \"a\"\ntactic: t\nprio: {smallest} regex \"b\"\n"
             "text{* one *}\nrule A: [] --> []\nlemma l: \"F\"\nrestriction r: \"F\"\nprocess: "
             "0\nprocess: 0\n"
             "text{* one *}\nexport e: \"x\"\nequivLemma: 0 0"));
  // Both tactics go into a list of their own, even under one name, and take no place among the
  // items counted below.
  EXPECT_EQ(thy._thyTactic.size(), 2u);
  // The numbers are positions in the item variant: 0 rule, 1 lemma, 2 restriction, 3 formal
  // comment, and 7 shared by processes, the export and the equivalence lemma. Reordering the
  // variant's alternatives breaks this list even if reading is unchanged.
  std::vector<std::size_t> kinds;
  for (const auto& item : thy._thyItems) kinds.push_back(item.index());
  EXPECT_EQ(kinds, (std::vector<std::size_t>{3, 0, 1, 2, 7, 7, 3, 7, 7}));
  EXPECT_FALSE(thy._thyIsPlico);
}

// One process grammar serves the whole read: built at the first process item, it learns every
// definition added after, and never one before it is added.
TEST(TheoryReader, ProcessCallsSeeEveryEarlierDefinition) {
  const OpenDiduro thy = readOk(
      theory("let A = 0\nprocess: A\nlet B = A\nlet C = B | A\nequivLemma: C B\nprocess: C"));
  // The three definitions are items too: with two processes and one equivalence lemma they make
  // six. B and C are defined after the first process item and must still be found by the later
  // ones.
  EXPECT_EQ(diduroProcessDefs(thy).size(), 3u);
  EXPECT_EQ(thy._thyItems.size(), 6u);
  // In the first text B calls itself: a definition is added only after its body has been read, so
  // its own name is still unknown there. In the second, the call comes before the definition.
  for (const std::string& items :
       {"let A = 0\nlet B = B", "let A = 0\nprocess: A | B\nlet B = 0"}) {
    const auto ms = messages(readErr(theory(items)));
    EXPECT_NE(std::find(ms.begin(), ms.end(), "process not defined: B"), ms.end()) << items;
  }
}

TEST(TheoryReader, CaseTestsComeFromEarlierItemsOnly) {
  // The lemma names c1 before c1 is defined, and a comma is allowed after the last name. Both
  // names are kept as identifiers, but the lookup happens when the lemma is read, so only c2 is
  // resolved; the missing c1 is no error.
  const OpenDiduro thy = readOk(theory(
      "test c2: \"F\"\nlemma a: c1, c2, accounts for \"F\"\ntest c1: \"T\"\nlemma a2: \"F\""));
  const auto accs = diduroAccLemmas(thy);
  ASSERT_EQ(accs.size(), 1u);
  EXPECT_EQ(accs[0]._aCaseIdentifiers, (std::vector<std::string>{"c1", "c2"}));
  ASSERT_EQ(accs[0]._aCaseTests.size(), 1u);
  EXPECT_EQ(accs[0]._aCaseTests[0]._cName, "c2");
  EXPECT_EQ(diduroLemmas(thy).size(), 1u);  // an ordinary lemma beside it does not clash
}

// ---- adders -------------------------------------------------------------------------------------

TEST(TheoryReader, RestrictionsInsideRulesBecomeRestrictionsFirst) {
  // Each _restrict action becomes a restriction named after the rule and numbered from 1 in order
  // of appearance, and a fact of that name takes its place among the actions. A(x) therefore stays
  // at index 0 and the two new facts follow at 1 and 2.
  const std::string rule =
      "rule R: [In(x)] --[ A(x), _restrict(x = x), _restrict(All #j. B(x) @ #j ==> F) ]-> []\n";
  const OpenDiduro thy = readOk(theory(rule));
  EXPECT_EQ(restrictionNames(thy), (std::vector<std::string>{"Restr_R_1", "Restr_R_2"}));
  // Two restrictions and then the rule that produced them; index 2 below relies on that order.
  ASSERT_EQ(thy._thyItems.size(), 3u);
  const auto& acts = std::get<RuleItem<OpenProtoRule>>(thy._thyItems[2]).rule._oprRuleE._rActs;
  ASSERT_EQ(acts.size(), 3u);
  EXPECT_EQ(std::get<ProtoFact>(acts[1].factTag).name, "Restr_R_1");
  EXPECT_EQ(std::get<ProtoFact>(acts[2].factTag).name, "Restr_R_2");

  // an identical rule fails on its first restriction; without restrictions it is accepted again
  EXPECT_EQ(messages(readErr(theory(rule + rule))),
            std::vector<std::string>{"duplicate restriction: Restr_R_1"});
  EXPECT_EQ(count<RuleItem<OpenProtoRule>>(readOk(theory("rule S: [] --> []\nrule S: [] --> []"))),
            2u);
  // Two rules may share a name only if they are equal: this second S has an Out(x) on its right
  // side and is refused.
  EXPECT_EQ(messages(readErr(theory("rule S: [] --> []\nrule S: [] --> [Out(x)]"))),
            std::vector<std::string>{"duplicate rule: S"});
  // a user restriction takes the name first; an undefined predicate wins over the clash
  EXPECT_EQ(messages(readErr(theory("restriction Restr_R_1: \"F\"\n" + rule))),
            std::vector<std::string>{"duplicate restriction: Restr_R_1"});
  // The clash concerns the first _restrict and the undefined P stands in the second, yet P is
  // reported. Both formulas are therefore expanded before either restriction is added.
  EXPECT_EQ(messages(readErr(theory("restriction Restr_Q_1: \"F\"\n"
                                    "rule Q: [] --[ _restrict(x = x), _restrict(P(x)) ]-> []"))),
            std::vector<std::string>{"undefined predicate P/1"});
}

TEST(TheoryReader, PredicatesExpandOnlyWhenDeclaredBefore) {
  const std::string use = "lemma l: \"All x #i. A(x) @ #i ==> Q(x)\"\n";
  const std::string decl = "predicate: Q(x) <=> x = x\n";
  // Expansion happens when the lemma is read, so a declaration further down comes too late.
  EXPECT_EQ(messages(readErr(theory(use + decl))),
            std::vector<std::string>{"undefined predicate Q/1"});
  const OpenDiduro thy = readOk(theory(decl + use));
  ASSERT_EQ(diduroLemmas(thy).size(), 1u);
  // another arity is another predicate, "Smaller" of another arity too
  EXPECT_EQ(diduroPredicates(
                readOk(theory(decl + "predicates: Q(x, y) <=> T, Smaller(x) <=> T"))._thyItems)
                .size(),
            3u);
  // No macro is involved, so after expansion the formula and its written form are equal. The macro
  // test for single lemmas shows the case where they differ.
  EXPECT_EQ(diduroLemmas(thy)[0]._lFormula, *diduroLemmas(thy)[0]._lOriginalFormula);
}

// The reader hands a lemma's formula and its written form as one node; a written form of its own
// is expanded, and refused, on its own.
TEST(TheoryReader, AWrittenFormulaOfItsOwnIsExpandedOnItsOwn) {
  const std::string decl = "predicate: Q(x) <=> x = x\n";
  const std::string written = "lemma l: \"All y #i. B(y) @ #i ==> Q(y)\"\n";
  const OpenDiduro thy = readOk(theory(decl));
  // A single lemma is parsed without a theory, so Q(x) is still an unexpanded predicate here and
  // the adder has to expand it.
  auto l = std::get<1>(parseLemma("lemma l: \"All x #i. A(x) @ #i ==> Q(x)\""));
  l._lOriginalFormula = std::get<1>(parseLemma(written))._lFormula;
  // The result is a variant: index 0 holds the refusal, index 1 the theory with the lemma added.
  const Added<OpenDiduro> added = liftedAddLemma(thy, l);
  ASSERT_EQ(added.index(), 1u);
  const auto got = diduroLemmas(std::get<1>(added)).at(0);
  // Reading the written text as an ordinary lemma gives the expansion that the adder should have
  // produced for it.
  const auto alone = diduroLemmas(readOk(theory(decl + written))).at(0);
  EXPECT_EQ(*got._lOriginalFormula, alone._lFormula);
  // The two formulas use different facts, A and B, so equality here would mean that one had been
  // copied over the other.
  EXPECT_NE(got._lFormula, *got._lOriginalFormula);
  l._lOriginalFormula =
      std::get<1>(parseLemma("lemma u: \"All y #i. B(y) @ #i ==> U(y)\""))._lFormula;
  // The lemma's formula still uses the declared Q and only the written form names the unknown U,
  // which is enough for a refusal. The theory passed in is the one from before the first addition,
  // so the name l cannot clash.
  const Added<OpenDiduro> refused = liftedAddLemma(thy, l);
  ASSERT_EQ(refused.index(), 0u);
  EXPECT_STREQ(std::get<0>(refused).what(), "undefined predicate U/1");
}

TEST(TheoryReader, LiftedAddersGiveTheirRefusalsAsValues) {
  OpenDiduro thy = readOk(theory("lemma a: \"F\""));
  const auto l = std::get<1>(parseLemma("lemma a: \"T\""));
  const Added<OpenDiduro> refused = liftedAddLemma(thy, l);
  ASSERT_EQ(refused.index(), 0u);
  EXPECT_STREQ(std::get<0>(refused).what(), "duplicate lemma: a");
  auto renamed = l;
  // The formula is the same as in the refused lemma; only the name decides whether it is a
  // duplicate.
  renamed._lName = "b";
  ASSERT_EQ(liftedAddLemma(thy, renamed).index(), 1u);
  // the rule reader refuses the name, but a rule made in code can still be the fresh rule
  OpenProtoRule fresh = diduroRules(readOk(theory("rule A: [] --> []"))).at(0);
  fresh._oprRuleE._rInfo._preName = FreshRule{};
  const Added<OpenDiduro> noFresh = liftedAddProtoRule(thy, fresh);
  ASSERT_EQ(noFresh.index(), 0u);
  EXPECT_STREQ(
      std::get<0>(noFresh).what(),
      "The fresh rule is implicitely contained in the theory and does not need to be added.");
}

// ---- oracle names -------------------------------------------------------------------------------

TEST(TheoryReader, OracleNamesComeFromTheFilesPath) {
  ScratchDir dir;
  const std::string text =
      theory("heuristic: o\nlemma l [heuristic=o]: \"F\"\nlemma p [heuristic=o \"mine\"]: \"F\"");
  const std::string path = dir.write("thy.lorx", text);
  // Lists the theory's own oracle name first, then one for each heuristic attribute of the lemmas
  // in order. It looks at the first ranking of each and throws if that is not an oracle.
  auto names = [](const OpenDiduro& thy) {
    std::vector<std::optional<std::string>> out;
    out.push_back(std::get<OracleRanking>(thy._thyHeuristic.at(0)).oracle.oracleRelPath);
    for (const auto& l : diduroLemmas(thy))
      for (const auto& a : l._lAttributes)
        if (const auto* h = std::get_if<LemmaHeuristic>(&a))
          out.push_back(std::get<OracleRanking>(h->rankings.at(0)).oracle.oracleRelPath);
    return out;
  };
  using V = std::vector<std::optional<std::string>>;
  // Declared after dir and so destroyed before it: the scratch directory object outlives its use
  // here.
  InDir in(dir.path());
  // No thy.oracle exists yet, so an "o" without a name falls back to "oracle". The explicit "mine"
  // is kept in each of the four reads.
  EXPECT_EQ(names(parseOpenDiduro({}, path)), (V{"oracle", "oracle", "mine"}));
  EXPECT_EQ(names(readOk(text)), (V{"oracle", "oracle", "mine"}));
  // Once this file lies beside thy.lorx, the default name follows the theory file: "thy.lorx"
  // gives "thy.oracle".
  dir.write("thy.oracle", "#!/bin/sh\n");
  EXPECT_EQ(names(parseOpenDiduro({}, path)), (V{"thy.oracle", "thy.oracle", "mine"}));
  // A text has no path to derive a name from, so it stays with "oracle" although the file now
  // exists.
  EXPECT_EQ(names(readOk(text)), (V{"oracle", "oracle", "mine"}));
}

// ---- failure channels ---------------------------------------------------------------------------

TEST(TheoryReader, OneBrokenTextThroughBothChannels) {
  ScratchDir dir;
  // The second text is read from its file in several blocks.
  for (const std::string& before : {std::string(), "/*" + std::string(200000, '\n') + "*/\n"}) {
    const std::string text = theory(before + "rule A: [] --> [\n");
    const std::string path = dir.write("broken.lorx", text);
    const ParseError asValue = readErr(text);
    // The same text gives its error as a value when read from a string and as an exception when
    // read from a file.
    try {
      parseOpenDiduro({}, path);
      ADD_FAILURE() << "no ParseFailure";
    } catch (const ParseFailure& e) {
      // Line, column and messages must agree between the two channels; only the source name
      // differs, as the file's path replaces "<unknown source>".
      EXPECT_EQ(e.error().pos(), (ps::SourcePos{path, asValue.pos().line, asValue.pos().column}));
      EXPECT_EQ(e.error().messages(), asValue.messages());
      EXPECT_EQ(std::string(e.what()), e.error().str());
    }
  }
  // A file that is missing, or a path that is a directory, is an input error and not a parse
  // failure, so a caller can tell unreadable input from a wrong theory.
  EXPECT_THROW(parseOpenDiduro({}, dir.path("missing.lorx")), ps::InputError);
  EXPECT_THROW(parseOpenDiduro({}, dir.path()), ps::InputError);
  // bytes that are no UTF-8 are a parse error where they start, in a file and in a text
  const std::string bad = theory("lemma a: \"F\"\n\xC3(");
  const ParseError e = readErr(bad);
  EXPECT_EQ(e.pos(), (ps::SourcePos{"<unknown source>", 4, 1}));
  EXPECT_THROW(parseOpenDiduro({}, dir.write("bad.lorx", bad)), ParseFailure);
}

TEST(TheoryReader, AxiomWarnsOncePerRun) {
  // The threadsafe style runs the test program anew for the child process. Tests above already
  // read an axiom, and a child that merely forked would inherit the state in which the warning has
  // been given.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Three axioms in two reads must leave exactly one warning: the pattern is anchored at both
  // ends, so a second copy on the error stream fails it. The exit code carries the other half of
  // the check, that both reads succeeded.
  EXPECT_EXIT(
      {
        const auto r = parseOpenDiduroString({}, theory("axiom a: \"F\"\naxiom b: \"F\""));
        const auto s = parseOpenDiduroString({}, theory("axiom c: \"F\""));
        std::exit(r.index() == 1 && s.index() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "^Deprecation Warning: using 'axiom' is retired notation, replace all uses of 'axiom' by "
      "'restriction'\\.\n$");
}

// ---- single lemmas ------------------------------------------------------------------------------

TEST(SingleLemma, ReadsOneLemmaAndNothingAfterIt) {
  const auto ok = parseLemma("  lemma a: \"F\" // done\n");
  ASSERT_EQ(ok.index(), 1u);
  EXPECT_EQ(std::get<1>(ok)._lName, "a");
  // A second lemma is an error at its own start, 2:1, so the single reader wants the end of the
  // text after one lemma.
  const auto trailing = parseLemma("lemma a: \"F\"\nlemma b: \"F\"");
  ASSERT_EQ(trailing.index(), 0u);
  EXPECT_EQ(std::get<0>(trailing).pos(), (ps::SourcePos{"<unknown source>", 2, 1}));
  // The white space and the comment are skipped first, which puts the error at the end of the
  // text: 15 characters, so column 16.
  const auto empty = parseLemma(" /* nothing */ ");
  ASSERT_EQ(empty.index(), 0u);
  EXPECT_EQ(std::get<0>(empty).pos(), (ps::SourcePos{"<unknown source>", 1, 16}));
}

TEST(SingleLemma, WithMacrosExpandsPredicatesThenMacros) {
  const OpenDiduro thy =
      readOk(theory("functions: f/1\nmacros: m(x) = f(x)\npredicate: Q(x) <=> x = x"));
  const auto l = parseLemmaWithMacros(thy, "lemma a: \"All x #i. A(m(x)) @ #i ==> Q(x)\"");
  // The streamed text is evaluated only if the assertion fails; with a lemma in the result, get<0>
  // would throw.
  ASSERT_EQ(l.index(), 1u) << std::get<0>(l).str();
  const auto& lemma = std::get<1>(l);
  ASSERT_TRUE(lemma._lOriginalFormula);
  EXPECT_NE(lemma._lFormula, *lemma._lOriginalFormula);  // the macro applied in one only
  // Two line feeds and two spaces come first, so 3:3 is the start of the lemma and not the place
  // of P. The message names the fact where the theory reader would say "undefined predicate P/1".
  const auto undefined = parseLemmaWithMacros(thy, "\n\n  lemma a: \"All x. P(x) ==> F\"");
  ASSERT_EQ(undefined.index(), 0u);
  EXPECT_EQ(std::get<0>(undefined).pos(), (ps::SourcePos{"<unknown source>", 3, 3}));
  EXPECT_EQ(messages(std::get<0>(undefined)),
            std::vector<std::string>{"Error expanding lemma: ProtoFact Linear \"P\" 1"});
}

// ---- the example theories -----------------------------------------------------------------------

TEST(TheoryReader, KeyExchangeFixtureReads) {
  // The counts mirror the fixture's content: a rule, restriction or lemma added there has to be
  // counted here too.
  const OpenDiduro thy = parseOpenDiduro({}, goldentest::fixturePath("theories/key_exchange.lorx"));
  EXPECT_EQ(thy._thyName, "key_exchange");
  EXPECT_EQ(diduroRules(thy).size(), 4u);
  EXPECT_EQ(diduroRestrictions(thy).size(), 1u);
  EXPECT_EQ(diduroLemmas(thy).size(), 3u);
}

}  // namespace theory_reader_test
