// The preprocessor of the theory reader: flag conditions, branches read and skipped, "#define",
// included files and their paths, cycles and errors, and nesting through branches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Reader/Preprocessor.hpp"
#include "tests/diduro/Reader/ReaderTestUtil.hpp"

namespace preprocessor_test {

using namespace diduro;
using namespace diduro::reader;
using namespace reader_test_util;
namespace ps = utils::parsec;

std::vector<std::string> lemmaNames(const OpenDiduro& thy) {
  std::vector<std::string> out;
  for (const auto& l : diduroLemmas(thy)) out.push_back(l._lName);
  return out;
}
using Names = std::vector<std::string>;

TEST(Preprocessor, ConditionsAndBranches) {
  struct Case {
    std::string items;
    std::vector<std::string> flags;
    Names lemmas;
  };
  const std::string broken = "lemma broken: \"All #i #j. ((\"\n";
  for (const Case& c : std::vector<Case>{
           {"#ifdef A lemma x: \"F\" #endif", {"A"}, {"x"}},
           {"#ifdef A\n" + broken + "lemma y: \"#i\"\n#endif", {}, {}},
           {"#ifdef A lemma x: \"F\" #else lemma y: \"F\" #endif", {}, {"y"}},
           {"#ifdef A lemma x: \"F\" #else " + broken + "#endif", {"A"}, {"x"}},
           {"#ifdef A | B & C lemma x: \"F\" #endif", {"A"}, {"x"}},
           {"#ifdef A | B & C lemma x: \"F\" #endif", {"B", "C"}, {"x"}},
           {"#ifdef A | B & C lemma x: \"F\" #endif", {"B"}, {}},
           {"#ifdef not A & B lemma x: \"F\" #endif", {"B"}, {"x"}},
           {"#ifdef not A & B lemma x: \"F\" #endif", {"A", "B"}, {}},
           {"#ifdef A\n& B lemma x: \"F\" #endif", {"A", "B"}, {"x"}},
           {"#ifdef lemma\nlemma x: \"F\" #endif", {"lemma"}, {"x"}},
           {"#define B\n#ifdef B lemma x: \"F\" #endif", {}, {"x"}},
           {"#ifdef A #define B #endif\n#ifdef B lemma x: \"F\" #endif", {}, {}},
           {"#ifdef A #define B #endif\n#ifdef B lemma x: \"F\" #endif", {"A"}, {"x"}},
           {"#ifdef A #ifdef B lemma x: \"F\" #endif #endif", {"A", "B"}, {"x"}},
           {"#ifdef A #ifdef B lemma x: \"F\" #endif #endif", {"A"}, {}},
           // skipped text is raw: a marker in a comment counts
           {"#ifdef A lemma y: \"F\" // #endif\nlemma x: \"F\"", {}, {"x"}},
           // a "#" with a space before "endif" closes a false branch
           {"#ifdef A lemma x: \"F\" # endif lemma y: \"F\"", {}, {"y"}},
           // a conditional in skipped text pairs with its own "#endif"
           {"#ifdef A #ifdef B lemma x: \"F\" #endif lemma y: \"F\" #endif lemma z: \"F\"",
            {},
            {"z"}},
           {"#ifdef A #ifdef B #else lemma x: \"F\" #endif #else lemma y: \"F\" #endif", {}, {"y"}},
           {"#ifdef A lemma x: \"F\" #else #ifdef B lemma y: \"F\" #endif lemma z: \"F\" #endif "
            "lemma w: \"F\"",
            {"A"},
            {"x", "w"}},
       }) {
    EXPECT_EQ(lemmaNames(readOk(theory(c.items), c.flags)), c.lemmas) << c.items;
  }
}

TEST(Preprocessor, Errors) {
  struct Case {
    std::string what, items;
    std::vector<std::string> flags;
    long line, column;
    std::vector<std::string> expected;  // checked when not empty
  };
  for (const Case& c : std::vector<Case>{
           // the text ends inside the conditional: said at its "#ifdef"
           {"no #endif after a false branch", "#ifdef A lemma x: \"F\"", {}, 3, 1, {}},
           {"no #endif after #else", "#ifdef A #else lemma x: \"F\"", {"A"}, 3, 1, {}},
           {"\"# endif\" does not close the #else part", "#ifdef A #else # endif", {"A"}, 3, 1, {}},
           {"no name after #ifdef", "#ifdef ( #endif", {}, 3, 8, {}},
           {"a reserved word after #define", "#define rule", {}, 3, 13, {}},
           {"a taken branch ends at no marker", "#ifdef A lemma x: \"F\" 1", {"A"}, 3, 23, {}},
       }) {
    const ParseError e = readErr(theory(c.items), c.flags);
    EXPECT_EQ(ps::showSourcePos(e.pos()), ps::showSourcePos({"<unknown source>", c.line, c.column}))
        << c.what << "\n"
        << e.str();
    if (!c.expected.empty()) {
      EXPECT_EQ(e.expected(), c.expected) << c.what << "\n" << e.str();
    }
  }
  // The error where nothing starts at a "#" is worked out once per line of a text: a stray
  // "#endif" whose line ended taken branches before reports what one whose line is new does (a
  // blank after the earlier markers makes their lines differ).
  const std::string again = "#ifdef A\n#endif\n#ifdef A\n#endif\n#endif\n";
  const std::string fresh = "#ifdef A\n#endif \n#ifdef A\n#endif \n#endif\n";
  const ParseError strayAgain = readErr(theory(again), {"A"});
  EXPECT_EQ(strayAgain.str(), readErr(theory(fresh), {"A"}).str());
  EXPECT_EQ(ps::showSourcePos(strayAgain.pos()), ps::showSourcePos({"<unknown source>", 7, 1}));
  // after a taken branch, "#else" and "#endif" are expected beside the items
  const auto expected = readErr(theory("#ifdef A lemma x: \"F\" 1"), {"A"}).expected();
  EXPECT_NE(std::find(expected.begin(), expected.end(), "\"#else\""), expected.end());
  EXPECT_NE(std::find(expected.begin(), expected.end(), "\"#endif\""), expected.end());
}

TEST(Preprocessor, IncludePathsResolveAgainstTheIncludingFile) {
  using preprocessor::resolveIncludePath;
  EXPECT_EQ(resolveIncludePath("dir/main", "a"), "dir/a");
  EXPECT_EQ(resolveIncludePath("main", "a"), "./a");
  EXPECT_EQ(resolveIncludePath("/main", "a"), "/a");
  EXPECT_EQ(resolveIncludePath("/x/main", "/y/a"), "/y/a");
  EXPECT_EQ(resolveIncludePath("d/main", "a/b"), "d/a/b");
  EXPECT_EQ(resolveIncludePath("d//e//main", "a"), "d//e/a");
  EXPECT_EQ(resolveIncludePath(std::nullopt, "a/b"), "a/b");
}

TEST(Preprocessor, IncludedFilesContinueTheTheory) {
  ScratchDir dir;
  dir.write("sub/decl.lorx",
            "functions: f/1\n#define FROM_INCLUDE\n#include \"more.lorx\"\nlemma inner: \"All x "
            "#i. A(f(x)) @ #i ==> F\"");
  dir.write("sub/more.lorx", "heuristic: o\nlemma more: \"F\"");
  dir.write("sub/more.oracle", "");
  const std::string main =
      dir.write("main.lorx",
                theory("lemma first: \"F\"\n#include \"sub/decl.lorx\"\n"
                       "#ifdef FROM_INCLUDE lemma after: \"All x #i. A(f(x)) @ #i ==> F\" #endif"));
  InDir in(dir.path("sub"));  // where the included file's oracle is found
  const OpenDiduro thy = parseOpenDiduro({}, main);
  EXPECT_EQ(lemmaNames(thy), (Names{"first", "more", "inner", "after"}));
  EXPECT_EQ(thy._thyInFile, main);
  // the heuristic was read in the included file, whose path names the oracle
  EXPECT_EQ(std::get<OracleRanking>(thy._thyHeuristic.at(0)).oracle.oracleRelPath, "more.oracle");
  // the signature after the directive is the state's, with f
  EXPECT_EQ(thy._thySignature, readOk(theory("functions: f/1"))._thySignature);
}

TEST(Preprocessor, IncludeErrors) {
  ScratchDir dir;
  dir.write("dup.lorx", "lemma first: \"F\"");
  dir.write("stray.lorx", "lemma s: \"F\"\nend\n");
  dir.write("self.lorx", "#include \"self.lorx\"");
  dir.write("a.lorx", "lemma a: \"F\"\n#include \"b.lorx\"");
  dir.write("b.lorx", "#include \"a.lorx\"");
  dir.write("bad.lorx", "lemma \xff");
  struct Case {
    std::string what, items;
    std::string file;  // where the error stands, relative to the folder
    long line, column;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"duplicate", "lemma first: \"F\"\n#include \"dup.lorx\"", "dup.lorx", 1, 1,
            "duplicate lemma: first"},
           // the formal comment reader has read the word, as after any misspelt keyword
           {"stray end", "#include \"stray.lorx\"", "stray.lorx", 2, 4, ""},
           {"one-file cycle", "#include \"self.lorx\"", "self.lorx", 1, 1,
            "include cycle: " + dir.path("self.lorx") + " -> " + dir.path("self.lorx")},
           {"two-file cycle", "#include \"a.lorx\"", "b.lorx", 1, 1,
            "include cycle: " + dir.path("a.lorx") + " -> " + dir.path("b.lorx") + " -> " +
                dir.path("a.lorx")},
           {"main in a cycle", "#include \"main.lorx\"", "main.lorx", 3, 1,
            "include cycle: " + dir.path("main.lorx") + " -> " + dir.path("main.lorx")},
           {"missing file", "\n#include \"none.lorx\"", "main.lorx", 4, 1,
            dir.path("none.lorx") + ": No such file or directory"},
           {"a device", "#include \"/dev/zero\"", "main.lorx", 3, 1,
            "/dev/zero: not a regular file"},
           {"not UTF-8", "#include \"bad.lorx\"", "bad.lorx", 1, 7, ""},
       }) {
    const std::string main = dir.write("main.lorx", theory(c.items));
    try {
      parseOpenDiduro({}, main);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const ParseFailure& f) {
      const ParseError& e = f.error();
      EXPECT_EQ(e.pos(), (ps::SourcePos{dir.path(c.file), c.line, c.column})) << c.what << "\n"
                                                                              << e.str();
      if (!c.message.empty()) {
        EXPECT_EQ(messages(e), std::vector<std::string>{c.message}) << c.what << "\n" << e.str();
      }
    }
    // the text entry point gives its error as a value
    InDir in(dir.path());
    readErr(theory(c.items));
  }
}

TEST(Preprocessor, TextsIncludeFromTheWorkingDirectory) {
  ScratchDir dir;
  dir.write("inc/x.lorx", "lemma x: \"F\"");
  InDir in(dir.path());
  EXPECT_EQ(lemmaNames(readOk(theory("#include \"inc/x.lorx\""))), Names{"x"});
  const ParseError e = readErr(theory("#include \"\""));
  EXPECT_EQ(e.pos(), (ps::SourcePos{"<unknown source>", 3, 1}));
}

TEST(Preprocessor, BranchesNestToTheLimit) {
  auto nested = [](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "#ifdef A\n";
    s += "lemma x: \"F\"\n";
    for (std::size_t i = 0; i < n; ++i) s += "#endif\n";
    return theory(s);
  };
  EXPECT_EQ(lemmaNames(readOk(nested(9999), {"A"})), Names{"x"});
  const ParseError e = readErr(nested(10001), {"A"});
  EXPECT_EQ(messages(e), std::vector<std::string>{"nesting deeper than 10000 levels"});
  EXPECT_EQ(e.pos(), (ps::SourcePos{"<unknown source>", 3 + 10000, 1}));
}

}  // namespace preprocessor_test
