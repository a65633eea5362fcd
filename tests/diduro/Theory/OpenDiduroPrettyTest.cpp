// Printing open rules and open theories, and merging the side rules of a diff theory back into its
// diff rules. The two golden theories are written by hand in tests/fixtures/print/.
#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Diduro/Reader/Lemma.hpp"
#include "Diduro/Reader/Macro.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Reader/Rule.hpp"
#include "Diduro/Reader/Signature.hpp"
#include "Diduro/Rule/RuleText.hpp"
#include "Diduro/Theory/DiduroPretty.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "tests/diduro/GoldenTestUtil.hpp"
#include "tests/diduro/Plico/PlicoBuild.hpp"
#include "tests/diduro/Proof/ProofTestUtil.hpp"
#include "tests/diduro/Reader/DeclParserTestUtil.hpp"
#include "tests/diduro/Theory/TheoryTestUtil.hpp"

namespace diduro {
namespace open_diduro_pretty_test {

using decl_parser_test_util::readOk;
using theorytest::plain;
using utils::render;
namespace tp = reader;

OpenProtoRule rule(const std::string& text) {
  return readOk(tp::protoRule(), text);
}
DiffProtoRule diffRule(const std::string& text) {
  return readOk(tp::diffRule(), text);
}
// Every line that holds something indented by n.
std::string indent(const std::string& s, int n) {
  std::string out, pad(static_cast<std::size_t>(n), ' ');
  bool start = true;
  for (char c : s) {
    // An empty line gets no padding, because its first character is the newline itself. With n =
    // 2, "a\n\nb" becomes "  a\n\n  b", which avoids trailing spaces in the expected text.
    if (start && c != '\n') out += pad;
    out += c;
    start = c == '\n';
  }
  return out;
}

TEST(OpenRulePrint, VariantLayouts) {
  const OpenProtoRule none = rule("rule R: [F(x)] --> [G(x)]");
  // The input names no theory, yet the printed rule says modulo E.
  EXPECT_EQ(render(prettyOpenProtoRule(none)), "rule (modulo E) R:\n   [ F(x) ] --> [ G(x) ]");
  // One hand-given variant keeps the E-rule and its name.
  const OpenProtoRule one =
      rule("rule R: [F(x)] --> [G(x)] variants rule (modulo AC) R1: [F(x)] --> [G(x)]");
  EXPECT_EQ(render(prettyOpenProtoRule(one)),
            "rule (modulo E) R:\n   [ F(x) ] --> [ G(x) ]\n variants\n  rule (modulo AC) R1:\n     "
            "[ F(x) ] --> [ G(x) ]");
  const OpenProtoRule two = rule(
      "rule R: [F(x)] --> [G(x)] variants rule (modulo AC) R1: [F(x)] --> [G(x)], "
      "rule (modulo AC) R2: [F(x)] --> [G(x), H(x)]");
  // The comma between two variants stands on a line of its own, indented like the variants.
  EXPECT_EQ(render(prettyOpenProtoRule(two)),
            "rule (modulo E) R:\n   [ F(x) ] --> [ G(x) ]\n variants\n  rule (modulo AC) R1:\n     "
            "[ F(x) ] --> [ G(x) ]\n"
            "  ,\n  rule (modulo AC) R2:\n     [ F(x) ] --> [ G(x), H(x) ]");
  // A rule belonging to one side prints without its variants, even when it has two of them.
  EXPECT_EQ(render(prettyEitherRule({Side::LHS, two})),
            "rule (modulo E) R:\n   [ F(x) ] --> [ G(x) ]");
  // The side is not printed either, so the right rule with variants and the left rule without them
  // give the same text.
  EXPECT_EQ(render(prettyEitherRule({Side::RHS, two})),
            render(prettyEitherRule({Side::LHS, none})));

  // The closed layout (a display).
  const std::string trivial = "\n\n  /* has exactly the trivial AC variant */";
  EXPECT_EQ(render(prettyOpenProtoRuleAsClosedRule(none)),
            "rule (modulo E) R:\n   [ F(x) ] --> [ G(x) ]" + trivial);
  // In the closed layout a single variant takes the place of the rule: the head carries its name
  // R1, where the open layout above keeps R and lists R1 below.
  EXPECT_EQ(render(prettyOpenProtoRuleAsClosedRule(one)),
            "rule (modulo E) R1:\n   [ F(x) ] --> [ G(x) ]" + trivial);
  // With several variants there is no single rule to show, and the closed layout falls back to the
  // open one.
  EXPECT_EQ(render(prettyOpenProtoRuleAsClosedRule(two)), render(prettyOpenProtoRule(two)));
  OpenProtoRule substs = one;
  // A reference into the copy, so the edits below change substs and leave one as it was for the
  // comparisons above.
  auto& info = substs._oprRuleAC[0]._rInfo;
  const term::LVar x("x", term::LSortMsg, 0), y("y", term::LSortMsg, 0);
  // Two substitutions, one mapping x to y and one empty. The variants are then no longer trivial,
  // and the AC rule must be printed in place of the note.
  info._pracVariants.getDisj = {term::LNSubstVFresh{{{x, term::varTerm(y)}}},
                                term::LNSubstVFresh{}};
  info._pracLoopBreakers = {PremIdx{0}};
  // The loop breaker, premise 0, gets its own line comment before the block. The AC rule inside is
  // taken from its own printer, so this check fixes only the frame around it and the indentation
  // by two.
  EXPECT_EQ(render(prettyOpenProtoRuleAsClosedRule(substs)),
            "rule (modulo E) R1:\n   [ F(x) ] --> [ G(x) ]\n\n  // loop breaker: [0]\n  /*\n" +
                indent(render(prettyProtoRuleAC(substs._oprRuleAC[0])), 2) + "\n  */");
}

TEST(OpenRulePrint, DiffRules) {
  const DiffProtoRule bare = diffRule("rule R: [F(x)] --> [G(diff(x, y))]");
  // Without side rules a diff rule prints exactly like its E-rule.
  EXPECT_EQ(render(prettyDiffRule(bare)), render(prettyProtoRuleE(bare._dprRule)));
  const DiffProtoRule sides = diffRule(
      "rule R: [F(x)] --> [G(diff(x, y))] left rule R: [F(x)] --> [G(x)] "
      "right rule R: [F(x)] --> [G(y)] variants rule (modulo AC) R1: [F(x)] --> [G(y)]");
  // Each side is nested two columns deeper than the diff rule, and the variant of the right side
  // two deeper again. The left side has no variants, so no such heading appears there.
  EXPECT_EQ(render(prettyDiffRule(sides)),
            render(prettyProtoRuleE(bare._dprRule)) +
                "\n left\n  rule (modulo E) R:\n     [ F(x) ] --> [ G(x) ]\n right\n"
                "  rule (modulo E) R:\n     [ F(x) ] --> [ G(y) ]\n   variants\n    rule (modulo "
                "AC) R1:\n"
                "       [ F(x) ] --> [ G(y) ]");
}

// ---- merging ------------------------------------------------------------------------------------

using DItem = OpenDiffDiduro::Item;

// The three item builders keep the rows of the merge table short enough to compare input and
// output by eye.
DItem dItem(const DiffProtoRule& r) {
  return DiffRuleItem<DiffProtoRule>{r};
}
DItem sItem(Side s, const OpenProtoRule& r) {
  return EitherRuleItem<OpenProtoRule>{{s, r}};
}
// The first string, the header, is empty, so only the body tells two text items apart.
DItem textItem(const std::string& s) {
  return DiffTextItem{{"", s}};
}

TEST(MergeLeftRightRules, Table) {
  // No new variables: the projections of the diff rule are then equal to the side rules.
  const DiffProtoRule d = diffRule("rule R: [F(x, y)] --> [G(diff(x, y))]");
  // The two projections of d: diff(x, y) replaced by x on the left and by y on the right.
  const OpenProtoRule l = rule("rule R: [F(x, y)] --> [G(x)]"),
                      r = rule("rule R: [F(x, y)] --> [G(y)]");
  // It has the name R but a different conclusion, so it falls into the same group as the rules
  // above and equals neither projection.
  const OpenProtoRule other = rule("rule R: [F(x, y)] --> [H(x)]");
  // The same diff rule with its projections stored explicitly. The merge has to treat the stored
  // pair as redundant when it only repeats them.
  const DiffProtoRule withSides{d._dprRule, std::pair{l, r}};
  const DiffProtoRule s = diffRule("rule S: [F(x)] --> [G(x)]");
  const DiffProtoRule fresh{ProtoRuleE{ProtoRuleEInfo{FreshRule{}, {}, {}}, {}, {}, {}, {}},
                            std::nullopt};
  struct Row {
    // Printed when the row fails, as the loop itself gives no other hint.
    const char* what;
    std::vector<DItem> in, out;
  };
  // In the row where a side rule replaces a projection, the input is d with the pair (l, r) and a
  // left rule other. The stored left part becomes other and r stays; l is not lost but comes out
  // as a side item in front. Dropping it would silently remove a rule from the theory.
  const Row rows[] = {
      {"the diff rule and its projections collapse",
       {dItem(d), sItem(Side::LHS, l), sItem(Side::RHS, r)},
       {dItem(d)}},
      {"side rules first", {sItem(Side::RHS, r), sItem(Side::LHS, l), dItem(d)}, {dItem(d)}},
      {"a stored pair that the side rules repeat",
       {dItem(withSides), sItem(Side::LHS, l), sItem(Side::RHS, r)},
       {dItem(d)}},
      {"a lone left rule", {sItem(Side::LHS, l)}, {sItem(Side::LHS, l)}},
      {"two left rules of one name",
       {sItem(Side::LHS, l), sItem(Side::LHS, other)},
       {sItem(Side::LHS, l), sItem(Side::LHS, other)}},
      // The replaced projection stays as a side rule in front of the merged diff rule.
      {"a side rule replaces a projection",
       {dItem(withSides), sItem(Side::LHS, other)},
       {sItem(Side::LHS, l), dItem(DiffProtoRule{d._dprRule, std::pair{other, r}})}},
      {"two equal diff rules", {dItem(d), dItem(d)}, {dItem(d), dItem(d)}},
      // Both stay; the first loses the projections that only repeat it.
      {"diff rules whose projections differ",
       {dItem(withSides), dItem(DiffProtoRule{d._dprRule, std::pair{other, r}})},
       {dItem(d), dItem(DiffProtoRule{d._dprRule, std::pair{other, r}})}},
      {"no rule items", {textItem("a"), textItem("b")}, {textItem("a"), textItem("b")}},
      {"rules first, by name, the fresh rule first; other items in their order",
       {textItem("a"), dItem(s), textItem("b"), dItem(d), dItem(fresh)},
       {dItem(fresh), dItem(d), dItem(s), textItem("a"), textItem("b")}},
  };
  // Vectors compare element by element, so the order of the merged items is tested as well as
  // their content.
  for (const auto& row : rows) EXPECT_EQ(mergeLeftRightRulesDiff(row.in), row.out) << row.what;
}

// ---- golden theories ----------------------------------------------------------------------------

std::string readFixture(const std::string& relative) {
  // Binary mode keeps line ends as stored, since the goldens are compared byte for byte.
  std::ifstream in(goldentest::fixturePath(relative), std::ios::binary);
  // This check does not stop the test. With an unreadable file the function goes on and returns an
  // empty string, and the golden comparison fails as well.
  EXPECT_TRUE(in) << relative;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Tactic tactic(std::string name, GoalRanking presort, std::vector<Prio> prios,
              std::vector<Deprio> deprios) {
  return Tactic{std::move(name), std::move(presort), std::move(prios), std::move(deprios)};
}

term::MaudeSig traceSig() {
  // Pairing and hashing plus a free symbol f of arity 2, which agrees with the two argument types
  // that f gets in the functions declaration below.
  return term::mappend(term::mappend(term::pairMaudeSig(), term::hashMaudeSig()),
                       term::funSymMaudeSig(term::NoEq{"f", 2}));
}

// Every item kind, built with the adders from pieces read by the parsers.
OpenDiduro traceTheory() {
  // The theory is moved through each adder and replaced by the result. Results are dereferenced at
  // once, so the pieces must be ones the adders accept; a new piece should not clash with an
  // earlier one.
  OpenDiduro thy = defaultOpenDiduro(false);
  thy._thyName = "PrintTrace";
  thy._thyInFile = "";
  thy._thySignature = SignaturePure{traceSig()};
  thy = *addTactic(tactic("t1", SmartRanking{false}, {Prio{std::nullopt, "", {}, {}}},
                          {Deprio{std::nullopt, "smallest", {}, {}}}),
                   std::move(thy));
  // The selectors are kept as raw text with their inner quotes, including a negated one and one
  // joined by &.
  thy = *addTactic(
      tactic("t2", GoalNrRanking{},
             {Prio{std::nullopt, "", {}, {"regex \"foo bar\"", "not regex \"a\" & isLast"}}},
             {Deprio{std::nullopt, "", {}, {}}}),
      std::move(thy));
  thy = *addHeuristic({SmartRanking{false}, GoalNrRanking{}, InjRanking{false}}, std::move(thy));
  // Appended to the items directly, without an adder, as is the configuration block at the end.
  thy._thyItems.push_back(TranslationItem<TranslationElement>{SignatureBuiltin{"hashing"}});
  // One declaration can hold several functions, and they are added one at a time in the order
  // written.
  for (const auto& t : readOk(tp::functions(), "functions: f(msg, Any): msg, g(): Any [private]"))
    thy = addFunctionTypingInfo(t, std::move(thy));
  // Covers one, two and no parameters; the last must still keep its empty parentheses when read.
  thy = *addMacros(readOk(tp::macros(), "macros: m1(x) = h(x), m2(x, y) = <x, y>, m3() = 'c'"),
                   std::move(thy));
  // This parser takes the theory as its starting state and returns it extended, so no separate
  // adder is called.
  thy = readOk(tp::preddeclaration(std::move(thy)), "predicate: P(x) <=> Ex #i. Q(x) @ #i");
  // The two formulas differ only in the direction of the last equation, so the golden text can
  // tell which of them is printed.
  thy =
      *addRestriction(Restriction{"unique", plain("All x #i #j. U(x) @ #i & U(x) @ #j ==> #i = #j"),
                                  plain("All x #i #j. U(x) @ #i & U(x) @ #j ==> #j = #i")},
                      std::move(thy));
  thy = *addRestriction(Restriction{"exists_init", plain("Ex #i. Init() @ #i"), std::nullopt},
                        std::move(thy));
  thy = *addOpenProtoRule(rule("rule Init: [ Fr(~k) ] --[ Init() ]-> [ St(~k), Out(h(~k)) ]"),
                          std::move(thy));
  // One variant here and two in the next rule, so both variant layouts also occur inside a whole
  // theory.
  thy = *addOpenProtoRule(
      rule("rule One: [St(x)] --> [G(x)] variants rule (modulo AC) One1: [St(x)] --> [G(x)]"),
      std::move(thy));
  thy = *addOpenProtoRule(
      rule("rule Two: [St(x)] --> [G(x)] variants rule (modulo AC) Two1: [St(x)] --> [G(x)], "
           "rule (modulo AC) Two2: [St(x)] --> [G(h(x))]"),
      std::move(thy));
  // No parameter list at all, against an empty one for Q in the next call. The two are distinct
  // values and both have to be printed.
  thy = *addProcessDef(ProcessDef{"P", plico_test::nil(), std::nullopt}, std::move(thy));
  thy =
      *addProcessDef(ProcessDef{"Q", plico_test::nil(), std::vector<PlicoLVar>{}}, std::move(thy));
  thy = addProcess(plico_test::nil(), std::move(thy));
  // Quotes and a backslash inside the text pin down how the printer writes these characters.
  thy = addExportInfo(ExportInfo{"smt", "say \"hi\" \\ bye"}, std::move(thy));
  thy = addFormalComment({"section", "Lemmas"}, std::move(thy));
  auto secrecy =
      readOk(tp::plainLemma(std::nullopt),
             "lemma secrecy [reuse]: \"All x #i. Secret(x) @ #i ==> not (Ex #j. K(x) @ #j)\"");
  // Replaces the parsed proof by a simplify step with one open child under the empty case name, so
  // that a proof of more than one step is printed.
  secrecy._lProof = prooftest::skel(Simplify{}, {{"", prooftest::skel(Sorry{})}});
  thy = *addLemma(secrecy, std::move(thy));
  thy._thyItems.push_back(ConfigBlockItem{"--auto-sources"});
  return thy;
}

OpenDiffDiduro diffTheory() {
  OpenDiffDiduro thy = defaultOpenDiffDiduro(true);
  thy._diffThyName = "PrintDiff";
  // The rule below uses diff, so the signature has to have it enabled on top of pairing and
  // hashing.
  thy._diffThySignature = SignaturePure{
      term::enableDiffMaudeSig(term::mappend(term::pairMaudeSig(), term::hashMaudeSig()))};
  thy = *addOpenProtoDiffRule(
      diffRule("rule R: [Fr(~k)] --> [Out(diff(~k, h(~k)))] left rule R: [Fr(~k)] --> [Out(~k)] "
               "right rule R: [Fr(~k)] --> [Out(h(~k))]"),
      std::move(thy));
  thy = *addDiffMacros(readOk(tp::macros(), "macros: m(x) = h(x)"), std::move(thy));
  auto side =
      readOk(tp::plainLemma(std::nullopt),
             "lemma secrecy [left]: \"All x #i. Secret(x) @ #i ==> not (Ex #j. K(x) @ #j)\"");
  // The side is passed separately, although the lemma text already carries the left attribute.
  thy = *addLemmaDiff(Side::LHS, side, std::move(thy));
  thy = *addRestrictionDiff(Side::RHS,
                            Restriction{"exists_init", plain("Ex #i. Init() @ #i"), std::nullopt},
                            std::move(thy));
  thy._diffThyItems.push_back(DiffConfigBlockItem{"--diff"});
  thy = addDefaultDiffLemma(std::move(thy));
  return thy;
}

TEST(OpenTheoryPrint, Goldens) {
  const OpenDiduro trace = traceTheory();
  // The rendered document has no newline at its end, while the fixture file does, hence the added
  // one.
  EXPECT_EQ(render(prettyOpenDiduro(trace)) + "\n", readFixture("print/open_trace.lorx"));
  const OpenDiffDiduro diff = diffTheory();
  EXPECT_EQ(render(prettyOpenDiffDiduro(diff)) + "\n", readFixture("print/open_diff.lorx"));
  // The parallel text, with one thread and with all.
  for (int threads : {1, 0}) {
    // An optional lets the limit exist only in the first pass. It is destroyed at the end of that
    // iteration, so the second pass, marked by 0, runs without it.
    std::optional<tbb::global_control> limit;
    if (threads == 1) limit.emplace(tbb::global_control::max_allowed_parallelism, 1);
    // The parallel version must give the sequential text whatever the thread count, so the pieces
    // have to be joined in item order and not as they finish.
    EXPECT_EQ(prettyOpenDiduroText(trace), render(prettyOpenDiduro(trace)));
    EXPECT_EQ(prettyOpenDiffDiduroText(diff), render(prettyOpenDiffDiduro(diff)));
  }
}

TEST(OpenTheoryPrint, DiffLayout) {
  OpenDiffDiduro thy = defaultOpenDiffDiduro(true);
  thy._diffThyName = "D";
  const std::string sig = render(prettySignaturePure(thy._diffThySignature));
  // The expected head takes the signature text from its own printer, so this test fixes only the
  // layout. An empty signature adds no blank lines.
  const std::string head =
      "diduro D\n\nbegin\n\n// Function signature and definition of the equational theory E\n\n" +
      (sig.empty() ? std::string() : sig + "\n\n");
  EXPECT_EQ(render(prettyOpenDiffDiduro(thy)), head + "end");
  // An intruder rule written in the theory goes to all four caches and prints once, as it is read.
  const IntrRuleAC c =
      readOk(tp::intrRule(), "rule (modulo AC) dfst: [ KD(<x, y>) ] --> [ KD(x) ]");
  // From here on the name rule means this text and hides the helper function above.
  const std::string rule = render(prettyIntrRuleAC(c));
  thy = addIntrRuleACsDiffAll({c}, std::move(thy));
  EXPECT_EQ(render(prettyOpenDiffDiduro(thy)), head + rule + "\n\nend");
  // Caches that differ print one after the other.
  thy._diffThyCacheRight.clear();
  // With the right cache cleared the four are no longer equal, so they cannot be printed as one.
  // The three that still hold the rule print it once each, and the empty one adds nothing, not
  // even a blank line.
  EXPECT_EQ(render(prettyOpenDiffDiduro(thy)),
            head + rule + "\n\n" + rule + "\n\n" + rule + "\n\nend");
}

}  // namespace open_diduro_pretty_test
}  // namespace diduro
