// Lemma queries and the lemma printers: texts written by hand from the theory format (head with
// attributes, statement, guarded-form comment, proof), the attribute forms, the diff-lemma head
// with its attributes, and a lemma printed and read back through the landed readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Proof/Pretty.hpp"
#include "Diduro/Reader/ProofScript.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "tests/diduro/Model/FactTestUtil.hpp"
#include "tests/diduro/Model/FormulaTestUtil.hpp"
#include "tests/diduro/Proof/ProofTestUtil.hpp"
#include "tests/diduro/Theory/TheoryTestUtil.hpp"
#include "utils/Doc.hpp"

namespace diduro {
namespace lemma_test {

using prooftest::skel;
using theorytest::plain;
using SL = ProtoLemma<LNFormula, ProofSkeleton>;

// Renders with keywords wrapped in <k> and </k>. Other styles return an empty marker, so the rest
// of the text stays as in a plain render.
std::string marked(const utils::Doc& d) {
  return utils::renderHighlighted(utils::RenderStyle{}, d, [](utils::Style s, bool open) {
    return s == utils::Style::Keyword ? (open ? "<k>" : "</k>") : "";
  });
}

// The lemma printers take the proof printer as their first argument, since the proof type is a
// parameter of the lemma.
auto scriptOf = [](const ProofSkeleton& p) { return prettyProof(p); };

// Name and formula are fixed, so the heads in the attribute table differ only in the brackets.
SL withAttributes(std::vector<LemmaAttribute> as) {
  return unprovenLemma(std::string("x"), std::move(as), AllTraces,
                       plain("All #i. A() @ #i ==> B() @ #i"));
}
std::string head(const SL& l) {
  const std::string s = utils::render(prettyLemma(scriptOf, l));
  // Without a newline find returns npos, and substr then yields the whole text.
  return s.substr(0, s.find('\n'));
}

TEST(LemmaPrint, SecrecyBlock) {
  const SL l = unprovenLemma(std::string("secrecy"), {SourceLemma{}}, AllTraces,
                             plain("All x #i. Secret(x) @ #i ==> not (Ex #j. K(x) @ #j)"));
  // For all-traces the comment shows the negated formula, because a counter-example is what the
  // prover searches for: ∀ turns into ∃, ⇒ into ∧, and the inner ¬∃ into a plain ∃.
  EXPECT_EQ(utils::render(prettyLemma(scriptOf, l)),
            "lemma secrecy [sources]:\n"
            "  all-traces \"∀ x #i. (Secret(x) @ #i) ⇒ (¬(∃ #j. K(x) @ #j))\"\n"
            "/*\n"
            "guarded formula characterizing all counter-examples:\n"
            "\"∃ x #i. (Secret(x) @ #i) ∧ ∃ #j. (K(x) @ #j)\"\n"
            "*/\n"
            "by sorry");
  // The prefix is exactly 30 characters long and ends with the closing bracket. It shows that the
  // word lemma is a keyword, while the name and the attributes are not.
  EXPECT_EQ(marked(prettyLemma(scriptOf, l)).substr(0, 30), "<k>lemma</k> secrecy [sources]");

  const SL e = lTraceQuantifier.set(lAttributes.set(l, {}), ExistsTrace);
  // For exists-trace the formula is converted without negation. The inner ¬∃ #j becomes ∀ #j with
  // ⊥ as its conclusion, and the sentence above it speaks of satisfying traces.
  EXPECT_EQ(utils::render(prettyLemma(scriptOf, e)),
            "lemma secrecy:\n"
            "  exists-trace \"∀ x #i. (Secret(x) @ #i) ⇒ (¬(∃ #j. K(x) @ #j))\"\n"
            "/*\n"
            "guarded formula characterizing all satisfying traces:\n"
            "\"∀ x #i. (Secret(x) @ #i) ⇒ ∀ #j. (K(x) @ #j) ⇒ ⊥\"\n"
            "*/\n"
            "by sorry");
  // A side lemma prints as the lemma itself.
  EXPECT_EQ(utils::render(prettyEitherLemma(scriptOf, std::pair{Side::RHS, l})),
            utils::render(prettyLemma(scriptOf, l)));
}

TEST(LemmaPrint, AttributeForms) {
  struct Case {
    std::vector<LemmaAttribute> attributes;
    std::string head;
  };
  // Empty payloads keep their key: an empty heuristic prints "heuristic=" and an empty module list
  // "output=[]". Rankings are separated by a space, modules by a comma without one.
  const Case cases[] = {
      {{}, "lemma x:"},
      {{HideLemma{"L1"}}, "lemma x [hide_lemma=L1]:"},
      {{LemmaHeuristic{}}, "lemma x [heuristic=]:"},
      {{LemmaHeuristic{{SmartRanking{false}, GoalNrRanking{}}}}, "lemma x [heuristic=s C]:"},
      {{LemmaModule{}}, "lemma x [output=[]]:"},
      {{LemmaModule{{ModuleLorx, ModuleMsr}}}, "lemma x [output=[lorx,msr]]:"},
      {{SourceLemma{}, ReuseLemma{}, ReuseDiffLemma{}, InvariantLemma{}, RHSLemma{}},
       "lemma x [sources, reuse, diff_reuse, use_induction, right]:"},
      // A tactic prints nothing and leaves no empty element behind.
      {{LemmaTactic{"t"}}, "lemma x:"},
      {{LemmaTactic{"t"}, SourceLemma{}}, "lemma x [sources]:"},
      {{SourceLemma{}, LemmaTactic{"t"}, ReuseLemma{}}, "lemma x [sources, reuse]:"},
  };
  for (const auto& c : cases) EXPECT_EQ(head(withAttributes(c.attributes)), c.head);
  // Adding a side does not check for one already there, so adding it twice prints it twice.
  EXPECT_EQ(head(addLeftLemma(addLeftLemma(withAttributes({})))), "lemma x [left, left]:");
  // The empty document is what the list printer has to drop before it places commas. Otherwise the
  // tactic between two attributes would give "sources, , reuse".
  EXPECT_EQ(utils::render(prettyLemmaAttribute(LemmaTactic{"t"})), "");
  // The name printer includes the attributes but neither the keyword nor the colon.
  EXPECT_EQ(utils::render(prettyLemmaName(withAttributes({LHSLemma{}}))), "x [left]");
}

TEST(LemmaPrint, NotGuardedStillPrintsInFull) {
  // The only premise is an equation between x and y. No fact binds either variable, so neither is
  // guarded and the conversion fails.
  const SL l = unprovenLemma(std::string("bad"), {}, AllTraces, plain("All x y. x = y ==> x = x"));
  // The failure text takes the place of the guarded formula inside the comment. The statement
  // before it and the proof after it must still be printed.
  EXPECT_EQ(utils::render(prettyLemma(scriptOf, l)),
            "lemma bad:\n"
            "  all-traces \"∀ x y. (x = y) ⇒ (x = x)\"\n"
            "/*\n"
            "conversion to guarded formula failed:\n"
            "  unguarded variable(s) 'x', 'y' in the subformula\n"
            "    \"∀ x y. (x = y) ⇒ (x = x)\"\n"
            "  in the formula\n"
            "    \"∀ x y. (x = y) ⇒ (x = x)\"\n"
            "*/\n"
            "by sorry");
}

TEST(LemmaPrint, DiffLemmaKeepsItsAttributes) {
  auto diffScript = [](const DiffProofSkeleton& p) { return prettyDiffProof(p); };
  const auto d = unprovenDiffLemma(
      "eq", {HideLemma{"L"}, LemmaHeuristic{{GoalNrRanking{}}}, LemmaModule{{ModuleDeepSec}}});
  // A diff lemma has no statement and no guarded-formula comment, so the proof follows the head
  // directly.
  EXPECT_EQ(utils::render(prettyDiffLemma(diffScript, d)),
            "diffLemma eq [hide_lemma=L, heuristic=C, output=[deepsec]]:\nby sorry");
  EXPECT_EQ(marked(prettyDiffLemma(diffScript, d)).substr(0, 20), "<k>diffLemma</k> eq ");
  EXPECT_EQ(utils::render(prettyDiffLemma(diffScript, unprovenDiffLemma("eq", {}))),
            "diffLemma eq:\nby sorry");
  // Unlike prettyLemmaName, the diff version gives the bare name, even though d has three
  // attributes.
  EXPECT_EQ(utils::render(prettyDiffLemmaName(d)), "eq");
}

TEST(LemmaPrint, MacrosAppliedShowTheWrittenFormula) {
  using namespace diduro::testing;
  // Ex #i. A(m(x)) @ #i with the macro m(y) = h(y, y).
  const LNFormula written = F::qua(Quantifier::Ex, h("i", term::LSortNode),
                                   action(bv(0), fact("A", {fn("m", {fv("x")})})));
  const term::LNMacro m{"m", {msgV("y")}, app("h", {var("y"), var("y")})};
  const SL l = unprovenLemma(std::string("mac"), {}, ExistsTrace, written);
  const SL once = applyMacroInLemma({m}, l);
  // Expansion keeps the formula as written in _lOriginalFormula and puts the expanded one in
  // _lFormula.
  EXPECT_EQ(once._lOriginalFormula, std::optional(written));
  EXPECT_NE(once._lFormula, written);
  const std::string s = utils::render(prettyLemma(scriptOf, once));
  // The statement is printed from the original formula and still shows m(x). The guarded form
  // checked next comes from the expanded one and shows h(x, x).
  EXPECT_NE(s.find("exists-trace \"∃ #i. A(m(x)) @ #i\""), std::string::npos) << s;
  EXPECT_NE(s.find("\"∃ #i. (A(h(x, x)) @ #i)\""), std::string::npos) << s;
  // Twice: the once-expanded formula becomes the written one.
  EXPECT_EQ(applyMacroInLemma({m}, once)._lOriginalFormula, std::optional(once._lFormula));
}

TEST(LemmaQueries, SourcesSidesAndSkeletons) {
  const LNFormula f = plain("All #i. A() @ #i ==> B() @ #i");
  const SL src = unprovenLemma(std::string("s"), {SourceLemma{}}, AllTraces, f);
  const SL existsSrc = lTraceQuantifier.set(src, ExistsTrace);
  EXPECT_TRUE(isSourceLemma(src));
  // The attribute alone is not enough: a source lemma must also be an all-traces lemma.
  EXPECT_FALSE(isSourceLemma(existsSrc));
  // The source kind looks at the attribute only, so the exists-trace lemma just rejected by
  // isSourceLemma still gets RawSource.
  EXPECT_EQ(lemmaSourceKind(existsSrc), SourceKind::RawSource);
  EXPECT_EQ(lemmaSourceKind(lAttributes.set(src, {})), SourceKind::RefinedSource);
  EXPECT_EQ(toSystemTraceQuantifier(ExistsTrace), SystemTraceQuantifier::ExistsSomeTrace);
  // A lemma about all traces holds when no trace satisfies its negation, hence ExistsNoTrace. This
  // agrees with the negated formula that the printer shows for all-traces.
  EXPECT_EQ(toSystemTraceQuantifier(AllTraces), SystemTraceQuantifier::ExistsNoTrace);
  const SL both = addRightLemma(addLeftLemma(src));
  // New sides go to the front of the list, so adding left and then right gives right, left,
  // sources.
  EXPECT_EQ(both._lAttributes,
            (std::vector<LemmaAttribute>{RHSLemma{}, LHSLemma{}, SourceLemma{}}));
  EXPECT_TRUE(isLeftLemma(both) && isRightLemma(both));
  EXPECT_FALSE(isLeftLemma(src) || isRightLemma(src));

  EXPECT_EQ(src._lPlaintext, "Unpr_inSkeleton");
  EXPECT_FALSE(src._lModified);
  // The formula is stored twice at creation, which lets a later macro expansion change one copy
  // and leave the written one.
  EXPECT_EQ(src._lOriginalFormula, std::optional(f));
  EXPECT_EQ(src._lProof, skel(Sorry{}));
  // The argument order differs from that of Lemma: attributes come before the quantifier, and the
  // formula is passed once but fills both formula fields.
  const SL k = skeletonLemma(std::string("k"), std::string("text"), true, {ReuseLemma{}},
                             ExistsTrace, f, skel(Simplify{}));
  EXPECT_EQ(k, Lemma(std::string("k"), std::string("text"), true, ExistsTrace, f, std::optional(f),
                     std::vector<LemmaAttribute>{ReuseLemma{}}, skel(Simplify{})));
  EXPECT_EQ(unprovenDiffLemma("d", {LHSLemma{}})._lDiffProof.root().dpsMethod,
            DiffProofMethod(DiffSorry{}));
  // The proof type is free here too; the number is stored as given.
  EXPECT_EQ(skeletonDiffLemma("d", {}, 7)._lDiffProof, 7);
}

TEST(LemmaDocHelpers, SidesFormalCommentsAndTheEmptyDocument) {
  EXPECT_EQ(utils::render(prettySide(Side::LHS)), "[left]");
  EXPECT_EQ(utils::render(prettySide(Side::RHS)), "[right]");
  // An empty header gives an ordinary block comment. Otherwise the header stands in front of the
  // braces.
  EXPECT_EQ(utils::render(prettyFormalComment("", "a note")), "/* a note */");
  EXPECT_EQ(utils::render(prettyFormalComment("section", "Intro")), "section{*Intro*}");
  EXPECT_TRUE(emptyString().isEmpty());
  // The empty document is neutral for joining: besideSp adds no space next to it. The printers can
  // join optional parts without testing for them.
  EXPECT_EQ(utils::render(utils::besideSp(emptyString(), utils::text("a"))), "a");
}

// A lemma read from its parts with the landed readers, printed, and its printed formula and
// proof script read back.
TEST(LemmaPrint, PrintedLemmaReadsBack) {
  const std::string formulaText = "All x #i. Secret(x) @ #i ==> not (Ex #j. K(x) @ #j)";
  const std::string scriptText =
      "induction case empty_trace by contradiction next case non_empty_trace simplify by sorry qed";
  const LNFormula f = plain(formulaText);
  const ProofSkeleton p = theorytest::readWith(reader::startProofSkeleton(), scriptText);
  const SL l = skeletonLemma(std::string("secrecy"), std::string("lemma secrecy: …"), false,
                             {SourceLemma{}}, AllTraces, f, p);
  const std::string printed = utils::render(prettyLemma(scriptOf, l));
  // Stops here if the head is wrong, since the search for quotes below relies on the statement
  // being the first quoted text.
  ASSERT_TRUE(printed.starts_with("lemma secrecy [sources]:\n  all-traces \"")) << printed;

  const std::size_t open = printed.find('"');
  const std::size_t close = printed.find('"', open + 1);
  // The printed statement uses symbols such as ∀ and ⇒ where the input had All and ==>. Both
  // spellings must read as the same formula.
  EXPECT_EQ(plain(printed.substr(open + 1, close - open - 1)), f);
  const std::size_t script = printed.find("*/\n");
  // The search result must be valid before 3 is added: npos + 3 wraps around to 2, and the reader
  // would get nearly the whole lemma instead of the script.
  ASSERT_NE(script, std::string::npos);
  EXPECT_EQ(theorytest::readWith(reader::startProofSkeleton(), printed.substr(script + 3)), p);
}

}  // namespace lemma_test
}  // namespace diduro
