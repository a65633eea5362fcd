// Any text gives a theory or a parse error inside it: seeded mutations of the example theories
// (flipped bytes, texts cut at every token boundary, inserted keywords and directives, deleted and
// repeated ranges) read by both theory readers with and without a flag, and nesting to the limit
// through every recursive construct of a theory. A failure prints the seed and the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Theory/DiduroPretty.hpp"
#include "tests/diduro/GoldenTestUtil.hpp"
#include "tests/diduro/Reader/ReadBackUtil.hpp"
#include "tests/diduro/Reader/ReaderTestUtil.hpp"
#include "utils/Stack.hpp"

namespace reader_robustness_test {

using namespace diduro;
using namespace diduro::reader;
using namespace reader_test_util;
using read_back_util::withoutLemmaTexts;
namespace ps = utils::parsec;

#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr int kMutationsPerFixture = 150;
#else
constexpr int kMutationsPerFixture = 600;
#endif

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Thousands of reads, and reads of what nests as deep as the reader accepts: they run in place on
// one large stack instead of a thread each.
template <class F>
void onLargeStack(F f) {
  utils::withStack(parseStack(ps::kMaxNesting), std::move(f));
}

const std::vector<std::string>& fixtureNames() {
  static const std::vector<std::string> names{"key_exchange.lorx", "diff_vote.lorx",
                                              "processes.lorx", "includes/main.lorx"};
  return names;
}

// Whether the error stands inside the text read (or in one of the included files).
bool insideText(const ParseError& e, const std::string& text) {
  if (e.pos().name != "<unknown source>") return e.pos().name.starts_with("parts/");
  std::vector<std::size_t> lineLengths{0};
  for (char c : text) {
    if (c == '\n')
      lineLengths.push_back(0);
    else
      ++lineLengths.back();
  }
  const long line = e.pos().line;
  return line >= 1 && static_cast<std::size_t>(line) <= lineLengths.size() && e.pos().column >= 1 &&
         static_cast<std::size_t>(e.pos().column) <= lineLengths[line - 1] + 1;
}

// Reads the text four ways; true when each gave a theory or an error inside the text.
bool readsCleanly(const std::string& text, std::string& why) {
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{}, std::vector<std::string>{"A"}}) {
    try {
      auto trace = parseOpenDiduroString(flags, text);
      if (trace.index() == 0 && !insideText(std::get<0>(trace), text)) {
        why = "trace reader, error outside the text: " + std::get<0>(trace).str();
        return false;
      }
      auto diff = parseOpenDiffDiduroString(flags, text);
      if (diff.index() == 0 && !insideText(std::get<0>(diff), text)) {
        why = "diff reader, error outside the text: " + std::get<0>(diff).str();
        return false;
      }
    } catch (const std::exception& e) {
      why = std::string("exception: ") + e.what();
      return false;
    } catch (...) {
      why = "an exception that is no std::exception";
      return false;
    }
  }
  return true;
}

// The places where one token ends and white space or another token begins.
std::vector<std::size_t> tokenBoundaries(const std::string& text) {
  std::vector<std::size_t> out;
  auto kind = [](char c) {
    return std::isspace(static_cast<unsigned char>(c))   ? 0
           : std::isalnum(static_cast<unsigned char>(c)) ? 1
                                                         : 2;
  };
  for (std::size_t i = 1; i < text.size(); ++i)
    if (kind(text[i]) != kind(text[i - 1]) || kind(text[i]) == 2) out.push_back(i);
  return out;
}

std::string mutate(std::string text, std::mt19937_64& rng) {
  static const std::vector<std::string> inserts{
      "rule ", "lemma ", "#ifdef A ", "#else ",     "#endif ", "#include ", "{*",
      "/*",    "\"",     "end ",      "#define A ", "(",       "process: ", "let "};
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  if (text.empty()) return text;
  switch (pick(4)) {
    case 0: {  // flipped bytes: NUL, bytes that are no UTF-8, anything
      const std::size_t flips = 1 + pick(3);
      for (std::size_t i = 0; i < flips; ++i) {
        static const char special[] = {'\0', '\xff', '\xc3', '\x80', '#', '"'};
        text[pick(text.size())] =
            pick(2) ? special[pick(sizeof special)] : static_cast<char>(pick(256));
      }
      return text;
    }
    case 1:
      return text.insert(pick(text.size() + 1), inserts[pick(inserts.size())]);
    case 2: {
      const std::size_t from = pick(text.size());
      return text.erase(from, 1 + pick(std::min<std::size_t>(200, text.size() - from)));
    }
    default: {
      const std::size_t from = pick(text.size());
      const std::string range =
          text.substr(from, 1 + pick(std::min<std::size_t>(200, text.size() - from)));
      return text.insert(pick(text.size() + 1), range);
    }
  }
}

class ReaderRobustness : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto parts =
        std::filesystem::absolute(goldentest::fixturePath("theories/includes/parts"));
    for (const std::string& name : fixtureNames())
      texts_.push_back(
          slurp(std::filesystem::absolute(goldentest::fixturePath("theories/" + name)).string()));
    std::filesystem::copy(parts, dir_.path("parts"), std::filesystem::copy_options::recursive);
    in_.emplace(dir_.path());
  }

  void expectClean(const std::string& what, std::uint64_t seed, const std::string& text) {
    if (failures_ >= 3) return;
    std::string why;
    if (readsCleanly(text, why)) return;
    ++failures_;
    ADD_FAILURE() << what << ", seed " << seed << ": " << why << "\ninput:\n" << text;
  }

  void mutations();

  ScratchDir dir_;
  std::optional<InDir> in_;
  std::vector<std::string> texts_;
  int failures_ = 0;
};

// A theory read prints to a text that reads back to the same theory (up to the lemmas' texts as
// written), which prints the same text again.
template <class Thy, class Read, class Print>
void expectPrintedReadsBack(const Thy& thy, Read read, Print print) {
  const std::string printed = print(thy);
  auto back = read(printed);
  ASSERT_EQ(back.index(), 1u) << std::get<0>(back).str() << "\nprinted:\n" << printed;
  const Thy& again = std::get<1>(back);
  EXPECT_EQ(print(again), printed);
  EXPECT_TRUE(withoutLemmaTexts(again) == withoutLemmaTexts(thy))
      << "the printed theory reads back to another theory:\n"
      << printed;
}

// The theory texts of the given folders (relative to tests/fixtures/), their subfolders too when
// asked.
std::vector<std::filesystem::path> theoriesIn(const std::vector<std::string>& dirs,
                                              bool below = false) {
  std::vector<std::filesystem::path> out;
  for (const std::string& dir : dirs) {
    const auto root = std::filesystem::absolute(goldentest::fixturePath(dir));
    auto take = [&](const std::filesystem::directory_entry& e) {
      if (e.is_regular_file() && e.path().extension() == ".lorx") out.push_back(e.path());
    };
    if (below)
      for (const auto& e : std::filesystem::recursive_directory_iterator(root)) take(e);
    else
      for (const auto& e : std::filesystem::directory_iterator(root)) take(e);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Each theory is read by whichever readers accept it, with and without a flag, in its own folder
// (its includes are relative to it); what each read gives must print to a text that reads back.
// Theories that no reader reads fail the test unless `onlyReadable` passes them by.
void expectEveryPrintedReadsBack(const std::vector<std::filesystem::path>& paths,
                                 bool onlyReadable = false) {
  onLargeStack([&] {
    for (const auto& path : paths) {
      SCOPED_TRACE(path.string());
      const std::string text = slurp(path.string());
      InDir in(path.parent_path().string());
      bool someReader = false;
      for (const std::vector<std::string>& flags :
           {std::vector<std::string>{}, std::vector<std::string>{"A"}}) {
        auto trace = parseOpenDiduroString(flags, text);
        if (trace.index() == 1) {
          someReader = true;
          expectPrintedReadsBack(
              std::get<1>(trace),
              [&](const std::string& t) { return parseOpenDiduroString(flags, t); },
              [](const OpenDiduro& t) { return prettyOpenDiduroText(t); });
        }
        auto diff = parseOpenDiffDiduroString(flags, text);
        if (diff.index() == 1) {
          someReader = true;
          expectPrintedReadsBack(
              std::get<1>(diff),
              [&](const std::string& t) { return parseOpenDiffDiduroString(flags, t); },
              [](const OpenDiffDiduro& t) { return prettyOpenDiffDiduroText(t); });
        }
      }
      EXPECT_TRUE(someReader || onlyReadable) << "no reader reads it";
    }
  });
}

// Theories whose printed form once failed to read back.
TEST(PrintedTheories, ReadBack) {
  expectEveryPrintedReadsBack(theoriesIn({"theories/read-back"}));
}

// Every theory of the examples and the fixtures that a reader reads (the fixtures of modelling
// mistakes and broken texts are passed by).
TEST(PrintedTheories, EveryExampleAndFixtureReadsBack) {
  expectEveryPrintedReadsBack(theoriesIn({"../../examples", "."}, true), true);
}

// What reading fills in (generated restrictions, unescaped texts, default oracle names) prints so
// that reading again finds it as it was.
TEST(PrintedTheories, KeepWhatTheReaderFilledIn) {
  onLargeStack([] {
    const auto rules =
        readOk(slurp(goldentest::fixturePath("theories/read-back/rule_restrict.lorx")));
    const std::string printed = prettyOpenDiduroText(rules);
    EXPECT_EQ(printed.find("restriction Restr_"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Restr_Once_1("), std::string::npos) << printed;
    EXPECT_NE(printed.find("_restrict("), std::string::npos) << printed;

    const auto config =
        readOk(slurp(goldentest::fixturePath("theories/read-back/configuration_escapes.lorx")));
    const auto* block = std::get_if<ConfigBlockItem>(&config._thyItems.front());
    ASSERT_TRUE(block);
    EXPECT_EQ(block->config, std::string("--a\nb\t\"quoted\" back\\slash \\b \x01") + "23");

    // A bare oracle gets the name the trace reader gives it, and prints with it.
    const auto diff =
        readDiffOk(slurp(goldentest::fixturePath("theories/read-back/diff_bare_oracle.lorx")));
    const auto trace = readOk("diduro t\nbegin\nheuristic: O\nend\n");
    EXPECT_EQ(diff._diffThyHeuristic, trace._thyHeuristic);
    EXPECT_EQ(prettyOpenDiffDiduroText(diff).find("O \"\""), std::string::npos);
  });
}

// A restriction inside a rule may leave only #NOW free: the rule has no other time point to give.
TEST(PrintedTheories, RuleRestrictionWithAFreeTimePointIsAPositionedError) {
  const ParseError e =
      readErr(theory("rule R:\n  [ In(x) ] --[ _restrict(All y. R(y) @ #i ==> F) ]-> [ ]\n"));
  EXPECT_EQ(e.pos().line, 3);  // at the rule that holds it
  EXPECT_EQ(messages(e),
            std::vector<std::string>{
                "restriction inside rule R: unbound time point #i (only #NOW may stand free)"});
  readOk(theory("rule R:\n  [ In(x) ] --[ _restrict(All y #i. R(y) @ #i ==> #i < #NOW) ]-> [ ]\n"));
}

TEST_F(ReaderRobustness, TextsCutAtEveryTokenBoundary) {
  onLargeStack([&] {
    for (std::size_t i = 0; i < texts_.size(); ++i)
      for (std::size_t at : tokenBoundaries(texts_[i]))
        expectClean("cut of " + fixtureNames()[i], at, texts_[i].substr(0, at));
  });
}

TEST_F(ReaderRobustness, SeededMutations) {
  onLargeStack([&] { mutations(); });
}

void ReaderRobustness::mutations() {
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    for (int k = 0; k < kMutationsPerFixture; ++k) {
      const std::uint64_t seed = i * 100000 + static_cast<std::uint64_t>(k);
      std::mt19937_64 rng(seed);
      std::string text = texts_[i];
      const int rounds = 1 + static_cast<int>(rng() % 3);
      for (int r = 0; r < rounds; ++r) text = mutate(std::move(text), rng);
      expectClean("mutation of " + fixtureNames()[i], seed, text);
    }
  }
}

TEST(ReaderNesting, EveryConstructOfATheoryNestsToTheLimit) {
  struct Construct {
    std::string what, before, open, mid, close, after;
    std::size_t levels = 1;
    bool diff = false;
  };
  auto times = [](const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string lemma = "lemma deep: \"All x #i. ";
  for (const Construct& c : std::vector<Construct>{
           {"parentheses", lemma, "(", "A(x) @ #i", ")", " ==> F\""},
           {"applications", "builtins: hashing\n" + lemma + "A(", "h(", "x", ")", ") @ #i ==> F\""},
           {"pairs", lemma + "A(", "<", "x", ", x>", ") @ #i ==> F\""},
           {"negations", lemma + "A(x) @ #i ==> ", "not(", "F", ")", "\"", 2},
           {"replications", "process: ", "!", "0", "", ""},
           {"process parentheses", "process: ", "(", "0", ")", ""},
           {"conditionals", "", "#ifdef A\n", "lemma x: \"F\"\n", "#endif\n", ""},
           {"diff conditionals", "", "#ifdef A\n", "lemma x: \"F\"\n", "#endif\n", "", 1, true},
       }) {
    SCOPED_TRACE(c.what);
    auto text = [&](std::size_t n) {
      return theory(c.before + times(c.open, n) + c.mid + times(c.close, n) + c.after);
    };
    const std::size_t fits = 9999 / c.levels, passes = 10001 / c.levels;
    // Deep values are dropped on a stack as large as the read's.
    auto read = [&](const std::string& t) {
      return utils::withStack(parseStack(ps::kMaxNesting), [&]() -> std::optional<ParseError> {
        if (c.diff) {
          auto r = parseOpenDiffDiduroString({"A"}, t);
          if (r.index() == 0) return std::get<0>(r);
          return std::nullopt;
        }
        auto r = parseOpenDiduroString({"A"}, t);
        if (r.index() == 0) return std::get<0>(r);
        return std::nullopt;
      });
    };
    const auto ok = read(text(fits));
    EXPECT_FALSE(ok) << ok->str().substr(0, 400);
    const auto deep = read(text(passes));
    ASSERT_TRUE(deep);
    EXPECT_EQ(messages(*deep), std::vector<std::string>{"nesting deeper than 10000 levels"});
  }
}

}  // namespace reader_robustness_test
