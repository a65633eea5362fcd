// Action insertion: which actions become plain goals, how KU actions of pairs, unions, products
// and inverses are decomposed (draw order, ordering atoms, annotations), the construction nodes
// of diff systems, and repeated insertions that must leave the system and the supply alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Reduction/Actions.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"

namespace diduro::soltest {
namespace actions_live_test {

using ctest::node;
using systest::fct;
using systest::msg;
using term::LNTerm;
using utils::FreshState;
using utils::Integer;

const LNTerm kA = term::pubTerm("a"), kB = term::pubTerm("b"), kC = term::pubTerm("c");
const NodeId kI = node("i", 1);
// A non-empty annotation set, so that a component inserted without the annotations of its parent
// would be noticed.
const FactAnnotations kAnn{SolveFirst};

LNFact ku(const LNTerm& t) {
  return kuFactAnn(kAnn, t);
}
// The nodes drawn for components are named vk and carry the drawn index, so vk(10) is the first
// draw of a supply that starts at 10.
NodeId vk(int i) {
  return node("vk", i);
}
// j comes before i: the component must be known earlier than the term built from it.
LessAtom before(const NodeId& j, const NodeId& i) {
  return LessAtom{j, i, Reason::Adversary};
}
// The same fact fills both lists after the premises.
RuleACInst constr(const char* name, std::vector<LNFact> prems, const LNFact& f) {
  return RuleACInst{RuleACInstInfo{IntrInfo<IntrRuleACInfo>{ConstrRule{utils::ByteString{name}}}},
                    std::move(prems),
                    {f},
                    {f},
                    {}};
}
// The status a goal gets on insertion: unsolved, with its number, and not a loop breaker.
GoalStatus open(int nr) {
  return GoalStatus{false, Integer(nr), false};
}
GoalStatus solved(int nr) {
  return GoalStatus{true, Integer(nr), false};
}

struct Expect {
  // A goal that is merely added counts as Unchanged; Changed is reported when a term is decomposed
  // or, in a diff system, the goal is solved on the spot.
  ChangeIndicator result;
  int draws;  // fresh indices used
  // Listed in creation order and complete, because the expected goal counter is taken from the
  // length of this list.
  std::vector<std::pair<Goal, GoalStatus>> goals;
  std::vector<LessAtom> less;
  // Nodes already in the start system are left out here; the test adds them itself.
  std::vector<std::pair<NodeId, RuleACInst>> nodes;  // added ones
};

struct Row {
  const char* name;
  System start;
  LNFact fact;
  Expect want;
};

// The flag makes this a diff system, where a KU pair gets a construction node and its goal is
// solved at once instead of staying open.
System diff() {
  return emptySystem(SourceKind::RawSource, true);
}

TEST(ActionsLive, InsertionTable) {
  const LNTerm ab = term::fAppPair(kA, kB);
  const LNTerm nested = term::fAppPair(ab, kC);
  const LNTerm prod = term::fAppAC<LNTerm>(term::Mult, {msg("x", 1), msg("y", 2), msg("z", 3)});
  const LNTerm uni = term::fAppAC<LNTerm>(term::Union, {msg("x", 1), msg("y", 2), msg("z", 3)});
  // Equal components must not be merged: each gets its own node, so two goals for the same name
  // remain.
  const LNTerm aa = term::fAppPair(kA, kA);
  // Node i is already taken by a protocol rule. Inserting a KU pair there must only mark the goal
  // solved: no draws, no components and no new node.
  const System withNode = systest::addNode(diff(), kI, systest::protoInst("R", {}, {}));
  // Numbers and draws run depth first. For the nested pair, index 10 goes to the inner pair, 11
  // and 12 to its names a and b, and only then 13 to c; a and b are ordered before node 10, not
  // directly before i. Products and unions are flat, so three factors give three draws, all before
  // i. The diff rows use the same draws, but the goals of both pairs are solved and only those of
  // the names stay open.
  const std::vector<Row> rows = {
      {"protocol action",
       empty(),
       fct("A", {ab}),
       {Unchanged, 0, {{ActionG{kI, fct("A", {ab})}, open(0)}}, {}, {}}},
      {"KD action",
       empty(),
       kdFact(ab),
       {Unchanged, 0, {{ActionG{kI, kdFact(ab)}, open(0)}}, {}, {}}},
      {"KU of a variable",
       empty(),
       ku(msg("x", 1)),
       {Unchanged, 0, {{ActionG{kI, ku(msg("x", 1))}, open(0)}}, {}, {}}},
      {"KU of a name", empty(), ku(kA), {Unchanged, 0, {{ActionG{kI, ku(kA)}, open(0)}}, {}, {}}},
      {"KU of a pair of names",
       empty(),
       ku(ab),
       {Changed,
        2,
        {{ActionG{kI, ku(ab)}, open(0)},
         {ActionG{vk(10), ku(kA)}, open(1)},
         {ActionG{vk(11), ku(kB)}, open(2)}},
        {before(vk(10), kI), before(vk(11), kI)},
        {}}},
      {"a pair of equal names",
       empty(),
       ku(aa),
       {Changed,
        2,
        {{ActionG{kI, ku(aa)}, open(0)},
         {ActionG{vk(10), ku(kA)}, open(1)},
         {ActionG{vk(11), ku(kA)}, open(2)}},
        {before(vk(10), kI), before(vk(11), kI)},
        {}}},
      {"nested pair, depth first",
       empty(),
       ku(nested),
       {Changed,
        4,
        {{ActionG{kI, ku(nested)}, open(0)},
         {ActionG{vk(10), ku(ab)}, open(1)},
         {ActionG{vk(11), ku(kA)}, open(2)},
         {ActionG{vk(12), ku(kB)}, open(3)},
         {ActionG{vk(13), ku(kC)}, open(4)}},
        {before(vk(10), kI), before(vk(11), vk(10)), before(vk(12), vk(10)), before(vk(13), kI)},
        {}}},
      {"product of three",
       empty(),
       ku(prod),
       {Changed,
        3,
        {{ActionG{kI, ku(prod)}, open(0)},
         {ActionG{vk(10), ku(msg("x", 1))}, open(1)},
         {ActionG{vk(11), ku(msg("y", 2))}, open(2)},
         {ActionG{vk(12), ku(msg("z", 3))}, open(3)}},
        {before(vk(10), kI), before(vk(11), kI), before(vk(12), kI)},
        {}}},
      {"union of three",
       empty(),
       ku(uni),
       {Changed,
        3,
        {{ActionG{kI, ku(uni)}, open(0)},
         {ActionG{vk(10), ku(msg("x", 1))}, open(1)},
         {ActionG{vk(11), ku(msg("y", 2))}, open(2)},
         {ActionG{vk(12), ku(msg("z", 3))}, open(3)}},
        {before(vk(10), kI), before(vk(11), kI), before(vk(12), kI)},
        {}}},
      {"inverse",
       empty(),
       ku(term::fAppInv(msg("x", 1))),
       {Changed,
        1,
        {{ActionG{kI, ku(term::fAppInv(msg("x", 1)))}, open(0)},
         {ActionG{vk(10), ku(msg("x", 1))}, open(1)}},
        {before(vk(10), kI)},
        {}}},
      {"diff: pair nodes, nested pair its own",
       diff(),
       ku(nested),
       {Changed,
        4,
        {{ActionG{kI, ku(nested)}, solved(0)},
         {ActionG{vk(10), ku(ab)}, solved(1)},
         {ActionG{vk(11), ku(kA)}, open(2)},
         {ActionG{vk(12), ku(kB)}, open(3)},
         {ActionG{vk(13), ku(kC)}, open(4)}},
        {before(vk(10), kI), before(vk(11), vk(10)), before(vk(12), vk(10)), before(vk(13), kI)},
        {{kI, constr("_pair", {ku(ab), ku(kC)}, ku(nested))},
         {vk(10), constr("_pair", {ku(kA), ku(kB)}, ku(ab))}}}},
      {"diff: the node exists",
       withNode,
       ku(ab),
       {Changed, 0, {{ActionG{kI, ku(ab)}, solved(0)}}, {}, {}}},
      {"diff: a name is an open goal",
       diff(),
       ku(kA),
       {Unchanged, 0, {{ActionG{kI, ku(kA)}, open(0)}}, {}, {}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Starting the supply at 10 keeps the drawn indices clear of those in the rows, which go up to
    // 3.
    auto [res, fresh] = runOne(insertAction(kI, r.fact), r.start, context(), FreshState(10));
    const auto& [c, s] = res;
    EXPECT_EQ(c, r.want.result);
    EXPECT_EQ(fresh, FreshState(10 + r.want.draws));
    std::vector<std::pair<Goal, GoalStatus>> goals;
    for (const auto& [g, st] : s._sGoals) goals.emplace_back(g, st);
    std::vector<std::pair<Goal, GoalStatus>> want = r.want.goals;
    // The system iterates its goals in goal order, while the rows list them in creation order.
    // Comparing the goals alone is enough because no goal occurs twice in a row.
    std::sort(want.begin(), want.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_EQ(goals, want);
    // The annotations are part of every inserted fact, though not of the goal order.
    for (const auto& [g, _] : s._sGoals)
      EXPECT_EQ(std::get<ActionG>(g).action.factAnnotations, r.fact.factAnnotations);
    std::vector<LessAtom> less = r.want.less;
    std::sort(less.begin(), less.end());
    EXPECT_EQ(s._sLessAtoms.toList(), less);
    std::vector<std::pair<NodeId, RuleACInst>> nodes = r.want.nodes;
    // The start's nodes must survive with their instances, so replacing the rule at i in the row
    // with an existing node would fail the comparison.
    for (const auto& [n, ri] : r.start._sNodes) nodes.emplace_back(n, ri);
    std::sort(nodes.begin(), nodes.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<NodeId, RuleACInst>> got;
    for (const auto& [n, ri] : s._sNodes) got.emplace_back(n, ri);
    EXPECT_EQ(got, nodes);
    // The counter advances once per inserted goal, component goals included, and starts at 0 here.
    EXPECT_EQ(s._sNextGoalNr, Integer(static_cast<int>(r.want.goals.size())));

    // Again: present, whether open or solved, and with other annotations: nothing happens.
    const LNFact bare{r.fact.factTag, {}, r.fact.factTerms};
    // Four repetitions per row: the resulting system as it is and with the goal marked solved,
    // each with the original and the bare fact. The supply continues from the first run, so even a
    // single needless draw would show.
    for (const System& again : {s, systest::markSolved(s, ActionG{kI, r.fact})}) {
      for (const LNFact& f : {r.fact, bare}) {
        auto [res2, fresh2] = runOne(insertAction(kI, f), again, context(), fresh);
        EXPECT_EQ(res2.first, Unchanged);
        EXPECT_EQ(res2.second, again);
        EXPECT_EQ(fresh2, fresh);
      }
    }
  }
}

TEST(ActionsLive, KnowledgeFactWithTwoTermsIsFatal) {
  // A KU or KD fact must have exactly one term; two terms and no term are both refused, even
  // though neither fact could be decomposed meaningfully.
  const LNFact two{KUFact{}, {}, {kA, kB}};
  EXPECT_THROW(runReduction(insertAction(kI, two), context(), empty(), FreshState(0)),
               utils::FatalError);
  const LNFact none{KDFact{}, {}, {}};
  EXPECT_THROW(runReduction(insertAction(kI, none), context(), empty(), FreshState(0)),
               utils::FatalError);
}

TEST(ActionsLive, RequireDeductionBefore) {
  // The pair needs a node of its own, vk.3, placed before i; inserting it there then decomposes it
  // into vk.4 and vk.5. That makes three draws, from 3 to 6.
  auto [res, fresh] = runOne(requireDeductionBefore(kI, kAnn, term::fAppPair(kA, kB)), empty(),
                             context(), FreshState(3));
  const System& s = res.second;
  EXPECT_EQ(fresh, FreshState(6));
  EXPECT_EQ(s._sLessAtoms.toList(),
            (std::vector<LessAtom>{before(node("vk", 3), kI), before(node("vk", 4), node("vk", 3)),
                                   before(node("vk", 5), node("vk", 3))}));
  // The pair and its two names; node i itself gets no goal, only the ordering.
  EXPECT_EQ(s._sGoals.size(), 3u);
}

}  // namespace actions_live_test
}  // namespace diduro::soltest
