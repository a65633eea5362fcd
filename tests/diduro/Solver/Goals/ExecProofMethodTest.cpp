// Naming the cases of one proof step: what a solver's names become, and how names that user
// rules make clash with generated ones are moved aside while clash-free steps keep their names.
// A case system shares what it has unchanged with the system above it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Solver/Goals/ExecProofMethod.hpp"
#include "term/Rename.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"

namespace diduro {
namespace exec_proof_method_test {

using Names = std::vector<std::string>;

Names repeated(const std::string& x, int n) {
  return Names(static_cast<std::size_t>(n), x);
}
Names numbered(const std::string& prefix, int from, int to, int width) {
  Names out;
  for (int k = from; k <= to; ++k) {
    std::string d = std::to_string(k);
    out.push_back(prefix + std::string(static_cast<std::size_t>(width) - d.size(), '0') + d);
  }
  return out;
}

TEST(UniqueCaseNames, Table) {
  struct Case {
    const char* what;
    Names in, want;
  };
  const std::vector<Case> cases{
      {"distinct names stay", {"b", "a", "coerce"}, {"b", "a", "coerce"}},
      {"a group is numbered in case order", {"a", "a", "b"}, {"a_case_1", "a_case_2", "b"}},
      {"groups interleave", {"b", "a", "b"}, {"b_case_1", "a", "b_case_2"}},
      {"nine need one digit", repeated("c", 9), numbered("c_case_", 1, 9, 1)},
      {"ten are zero-padded", repeated("c", 10), numbered("c_case_", 1, 10, 2)},
      {"empty names count from 1", {"", "x", "", ""}, {"1", "x", "2", "3"}},
      {"a lone empty name stays empty", {"", "x"}, {"", "x"}},
      {"a user name clashes with a generated one",
       {"R", "R", "R_case_1"},
       {"R_case_1", "R_case_2", "R_case_1_1"}},
      {"a rule named 1 clashes with empty names", {"", "", "1"}, {"1", "2", "1_1"}},
      // The first candidate suffix is itself a name of the step.
      {"the suffix skips names of the step",
       {"R", "R", "R_case_1", "R_case_1_1"},
       {"R_case_1", "R_case_2", "R_case_1_2", "R_case_1_1"}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(uniqueCaseNames(c.in), c.want) << c.what;
}

using namespace systest;

const NodeId i = node("i", 1), j = node("j", 2), k = node("k", 3), l = node("l", 4);
RuleACInst rule(const char* name, int x) {
  return protoInst(name, {}, {fct("F", {msg("x", x)})});
}

TEST(SharingWith, EqualToItsOwnSystemSharingWhatIsUnchanged) {
  System above = emptySystem(SourceKind::RawSource, false);
  for (const auto& [n, r] : {std::pair{i, rule("A", 1)}, {j, rule("B", 2)}, {k, rule("C", 3)}})
    above = addNode(above, n, r);
  above._sLessAtoms.insert(LessAtom{i, k, Reason::Formula});
  above._sEdges.insert(Edge{conc(i, 0), prem(k, 0)});
  // Built apart: equal entries, none of them shared yet. j changed, l new, the atom's reason
  // changed.
  System own = emptySystem(SourceKind::RawSource, false);
  for (const auto& [n, r] :
       {std::pair{i, rule("A", 1)}, {j, rule("B", 7)}, {k, rule("C", 3)}, {l, rule("D", 4)}})
    own = addNode(own, n, r);
  own._sLessAtoms.insert(LessAtom{i, k, Reason::Fresh});
  own._sEdges.insert(Edge{conc(i, 0), prem(k, 0)});

  const System out = sharingWith(above, own);
  EXPECT_EQ(out, own);
  EXPECT_EQ(out._sNodes.lookup(i), above._sNodes.lookup(i));
  EXPECT_EQ(out._sNodes.lookup(k), above._sNodes.lookup(k));
  EXPECT_EQ(*out._sNodes.lookup(j), rule("B", 7));
  ASSERT_EQ(out._sLessAtoms.size(), 1u);
  EXPECT_EQ(out._sLessAtoms.begin()->_laReason, Reason::Fresh);

  // Entries only the system above holds go; a system that keeps less than half of them is
  // returned as it is.
  const System fewer = addNode(emptySystem(SourceKind::RawSource, false), l, rule("D", 4));
  EXPECT_EQ(sharingWith(above, fewer), fewer);
  System dropped = above;
  dropped._sNodes.erase(j);
  const System shared = sharingWith(above, dropped);
  EXPECT_EQ(shared, dropped);
  EXPECT_EQ(shared._sNodes.lookup(i), above._sNodes.lookup(i));
}

// What cleaning renames part by part must be the renaming of the whole system, and a part whose
// variables keep their names must stay the part it was.
System wholeCleaned(const System& s) {
  utils::PreciseFreshState supply;
  return sSubst.set(term::renamePrecise(s, supply), term::LNSubst{});
}

TEST(CleanedSystem, RenamesWhatMovesAsTheWholeRenamingDoes) {
  const NodeId i0 = node("i", 0), i1 = node("i", 1), i2 = node("i", 2);
  auto with = [](System s, const NodeId& n, RuleACInst r) { return addNode(std::move(s), n, r); };
  System parent = emptySystem(SourceKind::RawSource, false);
  parent = with(parent, i0, rule("A", 4));
  parent = with(parent, i1, rule("B", 9));
  parent = with(parent, i2, rule("C", 9));
  parent._sEdges.insert(Edge{conc(i1, 0), prem(i2, 0)});
  parent = insertGoal(parent, ActionG{i2, fct("G", {msg("x", 9), msg("y", 3)})});
  parent = wholeCleaned(parent);
  ASSERT_EQ(cleanedSystem(parent), parent);

  struct Case {
    const char* what;
    System s;
  };
  System dropped = parent;
  dropped._sNodes.erase(i0);
  System bound = parent;
  bound._sEqStore = utils::Shared<EqStore>(
      eqsSubst.set(*bound._sEqStore, term::substFromList<term::Name, term::LVar>(
                                         {{term::LVar("y", term::LSortMsg, 7), msg("x", 0)}})));
  // z.8 is the image of z.7 and a goal's as well: the name it takes depends on whether the
  // dropped binding's variable or its image is met first.
  System imaged = parent;
  imaged._sEqStore = utils::Shared<EqStore>(
      eqsSubst.set(*imaged._sEqStore, term::substFromList<term::Name, term::LVar>(
                                          {{term::LVar("z", term::LSortMsg, 7), msg("z", 8)}})));
  imaged = insertGoal(imaged, ActionG{i0, fct("H", {msg("z", 8)})});
  const std::vector<Case> cases{
      {"a node added after the others", with(parent, node("k", 5), rule("D", 8))},
      // Nodes are ordered by index first: h.0 comes first, and every variable after it moves.
      {"a node met before the others", with(parent, node("h", 0), rule("D", 8))},
      // Names count apart from sorts: the message i.7 takes i.0, and each node moves onto the key
      // of the next. Every moved entry leaves before any comes back.
      {"a message named like the nodes met first",
       with(parent, node("h", 0), protoInst("D", {}, {fct("F", {msg("i", 7)})}))},
      {"the first of three nodes dropped", dropped},
      // y.7 is met in the substitution first and takes y's first index from the goal's y.
      {"a variable of the dropped substitution", bound},
      {"an image of the dropped substitution met again", imaged},
      {"a renamed last node",
       [&] {
         System s = parent;
         s._sLastAtom = node("i", 8);
         return s;
       }()},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanedSystem(c.s), wholeCleaned(c.s)) << c.what;
  // Added last, a node moves alone: the parent's rule instances are the parent's own.
  const System added = cleanedSystem(with(parent, node("k", 5), rule("D", 8)));
  EXPECT_EQ(added._sNodes.lookup(i1), parent._sNodes.lookup(i1));
  EXPECT_TRUE(added._sGoals.sameAs(parent._sGoals));
  EXPECT_TRUE(added._sEqStore.sameAs(parent._sEqStore));
}

}  // namespace exec_proof_method_test
}  // namespace diduro
