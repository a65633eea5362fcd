// Proof methods: their proof-script text (also nested in a backward-search step, where no line
// comment may swallow the closing parenthesis), order, debug text, encoding and the free-variable
// traversal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Diduro/Solver/Goals/ProofMethod.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "utils/Binary.hpp"
#include "utils/Show.hpp"

namespace diduro {
namespace proof_method_test {

using systest::fct;
using systest::msg;
using systest::node;

// Shared sample goal with two free variables, the node i.1 and the message x.2. Their distinct
// names and indices let the traversal tests see which one is visited first.
const Goal kGoal = ActionG{node("i", 1), fct("A", {msg("x", 2)})};

// The reason is present here even when r is "", which is a different value from Sorry{} without a
// reason: the order test puts Sorry{} strictly below sorry("").
ProofMethod sorry(const char* r) {
  return Sorry{std::string(r)};
}
// A contradiction verdict that names no cause. It prints as the bare keyword and its debug text
// holds "Nothing" where the cause would be.
ProofMethod contradictory() {
  return Finished{Contradictory{}};
}
ProofMethod contradictory(Contradiction c) {
  return Finished{Contradictory{std::move(c)}};
}

// Uses the default layout, so the text stays on one line only while it fits;
// LongCommentsBreakTheLine calls the same helper and looks for the line breaks.
std::string oneLine(const utils::Doc& d) {
  return utils::render(d);
}

TEST(ProofMethod, PrintingTable) {
  const std::string inv = std::string(kInvalidatedComment);
  const std::vector<std::pair<ProofMethod, std::string>> rows = {
      {Sorry{}, "sorry"},
      {sorry("not yet"), "sorry /* not yet */"},
      {Simplify{}, "simplify"},
      {SolveGoal{kGoal}, "solve( A(x.2) @ #i.1 )"},
      {Induction{}, "induction"},
      {Finished{Solved{}}, "SOLVED // trace found"},
      {contradictory(), "contradiction"},
      {contradictory(Cyclic{}), "contradiction /* cyclic */"},
      {Finished{Unfinishable{}}, "UNFINISHABLE // reducible operator in subterm"},
      // The keyword lets the proof-script reader see the step; the comment keeps its blank.
      {Invalidated{}, "INVALIDATED // " + inv},
  };
  for (const auto& [m, want] : rows) EXPECT_EQ(oneLine(prettyProofMethod(m)), want) << want;
  // The row above builds its expected text from this same constant and would still match if the
  // final blank were lost, so the blank is checked by itself.
  EXPECT_EQ(inv.back(), ' ');
}

// A top-level DiffSorry gives its reason as a line comment, while a Sorry nested in a step has a
// block comment; the rows for "why" and "r" pin the two forms.
TEST(ProofMethod, DiffPrintingTable) {
  const std::string inv = std::string(kInvalidatedComment);
  const std::vector<std::pair<DiffProofMethod, std::string>> rows = {
      {DiffSorry{}, "sorry"},
      {DiffSorry{std::string("why")}, "sorry // why"},
      {DiffMirrored{}, "MIRRORED"},
      {DiffAttack{}, "ATTACK // trace found"},
      {DiffUnfinishable{}, "UNFINISHABLEdiff // reducible operator in subterm"},
      {DiffRuleEquivalence{}, "rule-equivalence"},
      {DiffBackwardSearch{}, "backward-search"},
      {DiffBackwardSearchStep{Simplify{}}, "step( simplify )"},
      {DiffBackwardSearchStep{SolveGoal{kGoal}}, "step( solve( A(x.2) @ #i.1 ) )"},
      {DiffBackwardSearchStep{contradictory()}, "step( contradiction )"},
      // Nested line comments become block comments so that ")" stays outside them.
      {DiffBackwardSearchStep{Finished{Solved{}}}, "step( SOLVED /* trace found */ )"},
      {DiffBackwardSearchStep{Finished{Unfinishable{}}},
       "step( UNFINISHABLE /* reducible operator in subterm */ )"},
      {DiffBackwardSearchStep{Invalidated{}}, "step( INVALIDATED /* " + inv + " */ )"},
      {DiffBackwardSearchStep{sorry("r")}, "step( sorry /* r */ )"},
  };
  // Read on one line: the long comment of a nested INVALIDATED is filled over several.
  for (const auto& [m, want] : rows)
    EXPECT_EQ(utils::renderOneLine(prettyDiffProofMethod(m)), want) << want;
}

TEST(ProofMethod, LongCommentsBreakTheLine) {
  const std::string longReason(120, 'r');
  const std::string s = oneLine(prettyProofMethod(sorry(longReason.c_str())));
  EXPECT_NE(s.find('\n'), std::string::npos);
  // A backward search from position 0 can match only at 0, so this is a starts-with check: the
  // line may break after the keyword but not before it.
  EXPECT_EQ(s.rfind("sorry", 0), 0U);
  // A contradiction that does not fit goes below the keyword.
  const NodeId l = node("l", 1), j = node(std::string(100, 'j'), 2);
  // The hundred-letter name of j is what makes this contradiction too wide. The newline in the
  // searched prefix shows that the break comes directly after the keyword.
  const std::string c = oneLine(prettyProofMethod(contradictory(NodeAfterLast{{l, j}})));
  EXPECT_EQ(c.rfind("contradiction\n", 0), 0U) << c;
}

// The kind of method decides first, then its content. No reason sorts before any reason, and
// reasons compare as strings, so "a" < "ab" < "b"; a contradiction without a cause likewise sorts
// before one that has a cause.
TEST(ProofMethod, Order) {
  // Ascending, each strictly below the next.
  const std::vector<ProofMethod> ms = {Sorry{},
                                       sorry(""),
                                       sorry("a"),
                                       sorry("ab"),
                                       sorry("b"),
                                       Simplify{},
                                       SolveGoal{kGoal},
                                       Induction{},
                                       Finished{Solved{}},
                                       contradictory(),
                                       contradictory(Cyclic{}),
                                       Finished{Unfinishable{}},
                                       Invalidated{}};
  // Only neighbours are compared; the other pairs follow from transitivity. Writing i + 1 < size()
  // rather than i < size() - 1 avoids unsigned wrap-around should the list be empty.
  for (std::size_t i = 0; i + 1 < ms.size(); ++i) {
    EXPECT_LT(ms[i], ms[i + 1]) << i;
    // Checks that equality agrees with the order: two neighbours must not compare equal.
    EXPECT_NE(ms[i], ms[i + 1]) << i;
  }
  // The last three entries share their outer kind, so the method inside the step decides, in the
  // same order as in the list above.
  const std::vector<DiffProofMethod> ds = {DiffSorry{},
                                           DiffSorry{std::string("a")},
                                           DiffMirrored{},
                                           DiffAttack{},
                                           DiffUnfinishable{},
                                           DiffRuleEquivalence{},
                                           DiffBackwardSearch{},
                                           DiffBackwardSearchStep{Sorry{}},
                                           DiffBackwardSearchStep{Simplify{}},
                                           DiffBackwardSearchStep{Invalidated{}}};
  for (std::size_t i = 0; i + 1 < ds.size(); ++i) EXPECT_LT(ds[i], ds[i + 1]) << i;
}

// A constructor that carries an argument is parenthesised when it is itself an argument: "Finished
// Solved" needs no parentheses, "Finished (Contradictory Nothing)" does.
TEST(ProofMethod, DebugText) {
  EXPECT_EQ(utils::show(ProofMethod{Simplify{}}), "Simplify");
  EXPECT_EQ(utils::show(ProofMethod{Finished{Solved{}}}), "Finished Solved");
  EXPECT_EQ(utils::show(ProofMethod{contradictory()}), "Finished (Contradictory Nothing)");
  EXPECT_EQ(utils::show(ProofMethod{sorry("x")}), "Sorry (Just \"x\")");
  EXPECT_EQ(utils::show(DiffProofMethod{DiffBackwardSearchStep{Simplify{}}}),
            "DiffBackwardSearchStep Simplify");
}

TEST(ProofMethod, Encoding) {
  using Bytes = std::vector<std::uint8_t>;
  // The first byte is the tag of the method and its fields follow. Invalidated is a lone 5;
  // Finished is 4 and then the tag of its result, so Solved gives 4 0 and Unfinishable 4 2.
  EXPECT_EQ(utils::toBytes(ProofMethod{Invalidated{}}), Bytes{5});
  EXPECT_EQ(utils::toBytes(ProofMethod{Finished{Solved{}}}), (Bytes{4, 0}));
  // The step has tag 6 in the numbering of the diff methods; the 1 after it is the complete
  // encoding of the nested Simplify.
  EXPECT_EQ(utils::toBytes(DiffProofMethod{DiffBackwardSearchStep{Simplify{}}}), (Bytes{6, 1}));
  EXPECT_EQ(utils::toBytes(ProofMethod{Finished{Unfinishable{}}}), (Bytes{4, 2}));

  // These methods mostly carry content, whose bytes are not pinned here; only the round trip
  // through the encoding must give back an equal value.
  const std::vector<ProofMethod> ms = {sorry("why"), SolveGoal{kGoal},
                                       contradictory(NodeAfterLast{{node("l", 1), node("j", 2)}}),
                                       Induction{}};
  for (const auto& m : ms) EXPECT_EQ(utils::fromBytes<ProofMethod>(utils::toBytes(m)), m);
  const DiffProofMethod d = DiffBackwardSearchStep{SolveGoal{kGoal}};
  EXPECT_EQ(utils::fromBytes<DiffProofMethod>(utils::toBytes(d)), d);

  // Each bad tag is one past the last valid one: methods end at 5 and results at 2. A wrong result
  // tag must be rejected both behind a Finished tag and when a Result is decoded alone.
  const Bytes badMethod{6}, badVerdict{4, 3};
  EXPECT_THROW(utils::fromBytes<ProofMethod>(badMethod), utils::DecodeError);
  EXPECT_THROW(utils::fromBytes<ProofMethod>(badVerdict), utils::DecodeError);
  EXPECT_THROW(utils::fromBytes<Result>(Bytes{3}), utils::DecodeError);
}

// Collects the variables in the order of the visit and keeps repeated ones, so the comparisons
// below pin the order as well as the set.
std::vector<term::LVar> frees(const ProofMethod& m) {
  std::vector<term::LVar> vs;
  term::foldFrees([&](const term::LVar& v) { vs.push_back(v); }, m);
  return vs;
}

TEST(ProofMethod, FreeVariables) {
  const NodeId l = node("l", 1), j = node("j", 2);
  const ProofMethod withC = contradictory(NodeAfterLast{{l, j}});
  // A method without a goal or a contradiction has nothing to visit; a reason is plain text, and a
  // contradiction verdict without a cause is empty too.
  for (const ProofMethod& m :
       {ProofMethod{Sorry{}}, sorry("x"), ProofMethod{Simplify{}}, ProofMethod{Induction{}},
        ProofMethod{Invalidated{}}, ProofMethod{Finished{Solved{}}},
        ProofMethod{Finished{Unfinishable{}}}, contradictory()})
    EXPECT_TRUE(frees(m).empty()) << utils::show(m);
  // The node of the action comes before the arguments of its fact.
  EXPECT_EQ(frees(SolveGoal{kGoal}),
            (std::vector<term::LVar>{node("i", 1), term::LVar("x", term::LSortMsg, 2)}));
  EXPECT_EQ(frees(withC), (std::vector<term::LVar>{l, j}));

  // The traversal with occurrences reports nothing for a method, although the plain fold finds i.1
  // and x.2 in this very goal.
  int occ = 0;
  term::foldFreesOcc([&](const term::Occurrence&, const term::LVar&) { ++occ; }, {},
                     ProofMethod{SolveGoal{kGoal}});
  EXPECT_EQ(occ, 0);

  // Shifts an index by ten, taking 1 to 11 and 2 to 12. No test variable has such an index
  // already, so one that the mapping missed would show up in the comparison.
  auto bump = [](const term::LVar& v) {
    term::LVar w = v;
    w.idx = w.idx + 10;
    return w;
  };
  EXPECT_EQ(term::mapFrees(bump, contradictory()), contradictory());
  EXPECT_EQ(term::mapFrees(bump, withC),
            contradictory(NodeAfterLast{{node("l", 11), node("j", 12)}}));
  EXPECT_EQ(term::mapFrees(bump, ProofMethod{SolveGoal{kGoal}}),
            (ProofMethod{SolveGoal{ActionG{node("i", 11), fct("A", {msg("x", 12)})}}}));
  // Mapping and folding must both pass through the step to the method inside it, giving the same
  // variables as for the bare contradiction.
  EXPECT_EQ(term::mapFrees(bump, DiffProofMethod{DiffBackwardSearchStep{withC}}),
            (DiffProofMethod{DiffBackwardSearchStep{
                contradictory(NodeAfterLast{{node("l", 11), node("j", 12)}})}}));
  std::vector<term::LVar> dv;
  term::foldFrees([&](const term::LVar& v) { dv.push_back(v); },
                  DiffProofMethod{DiffBackwardSearchStep{withC}});
  EXPECT_EQ(dv, (std::vector<term::LVar>{l, j}));
}

}  // namespace proof_method_test
}  // namespace diduro
