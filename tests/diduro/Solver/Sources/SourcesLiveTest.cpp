// Sources against a running Maude: removing cases that are equal up to new variables.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Solver/Sources/Sources.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"

namespace diduro::soltest {
namespace sources_live_test {

using ctest::node;
using systest::fct;
using systest::msg;
using term::LNTerm;
using term::LVar;

const ProofContext& contextWith(const term::MaudeSig& extra) {
  // One Maude per switch for the whole program.
  static std::map<term::MaudeSig, ProofContext> byExtra;
  auto it = byExtra.find(extra);
  if (it == byExtra.end()) {
    const auto h = term::startMaude("maude", term::mappend(term::pairMaudeSig(), extra));
    it = byExtra.emplace(extra, pcMaudeHandle.set(context(), h)).first;
  }
  return it->second;
}
const ProofContext& msetContext() {
  return contextWith(term::msetMaudeSig());
}
const ProofContext& bpContext() {
  return contextWith(term::bpMaudeSig());
}

using NamedCase = std::pair<std::vector<std::string>, System>;

// One node `R` with premise A(x) and conclusion B(x, y); the store as given.
System caseSystem(const NodeId& n, const LNTerm& x, const LNTerm& y, EqStore store = {}) {
  System s = empty();
  s = systest::addNode(s, n, systest::protoInst("R", {fct("A", {x})}, {fct("B", {x, y})}));
  return sEqStore.set(s, std::move(store));
}
// A store whose one disjunction binds x to h(bound) for a bound variable with that hint.
EqStore storeBinding(const LVar& x, const char* boundHint) {
  EqStore st;
  term::LNSubstVFresh alt;
  alt.svMap.emplace(x, testing::app("h", {msg(boundHint, 40)}));
  st._eqsConj.getConj.push_back({SplitId{utils::Integer(0)}, {alt, term::LNSubstVFresh{}}});
  st._eqsNextSplitId = SplitId{utils::Integer(1)};
  return st;
}

std::vector<std::string> namesOf(const std::vector<NamedCase>& cs) {
  std::vector<std::string> out;
  for (const auto& c : cs) out.push_back(c.first.at(0));
  return out;
}

TEST(SourcesLive, RedundantCasesAreRemovedOnlyUnderBilinearPairingOrMultisets) {
  const NodeId n0 = node("n", 0), m3 = node("vr", 3);
  const LNTerm x1 = msg("x", 1), y2 = msg("y", 2);
  const System a = caseSystem(n0, x1, y2);
  // New hints and indices, the indices in the same order as in `a`.
  const System aRenamed = caseSystem(m3, msg("t", 5), msg("vk", 9));
  // The stable x replaced by a new variable.
  const System aNewX = caseSystem(n0, msg("z", 7), y2);
  const System b = caseSystem(n0, x1, x1);
  const LVar xv("x", term::LSortMsg, 1);
  const System withA = caseSystem(n0, x1, y2, storeBinding(xv, "a"));
  const System withB =
      caseSystem(m3, msg("u", 3), y2, storeBinding(LVar("u", term::LSortMsg, 3), "b"));
  struct Row {
    const char* what;
    const ProofContext* pc;
    std::vector<LVar> stable;
    std::vector<NamedCase> cases;
    std::vector<std::string> kept;
  };
  const std::vector<Row> rows = {
      {"no switch: identical cases both stay",
       &context(),
       {},
       {{{"A"}, a}, {{"B"}, a}},
       {"A", "B"}},
      {"no cases", &msetContext(), {}, {}, {}},
      {"one case", &msetContext(), {}, {{{"A"}, a}}, {"A"}},
      {"renamed copy merges", &msetContext(), {}, {{{"A"}, a}, {{"B"}, aRenamed}}, {"A"}},
      {"bilinear pairing alone suffices", &bpContext(), {}, {{{"A"}, a}, {{"B"}, aRenamed}}, {"A"}},
      {"a stable variable is never renamed",
       &msetContext(),
       {xv},
       {{{"A"}, a}, {{"B"}, aNewX}},
       {"A", "B"}},
      {"without stable variables they merge",
       &msetContext(),
       {},
       {{{"A"}, a}, {{"B"}, aNewX}},
       {"A"}},
      {"bound hints in the store do not count",
       &msetContext(),
       {},
       {{{"A"}, withA}, {{"B"}, withB}},
       {"A"}},
      {"survivors keep input order",
       &msetContext(),
       {},
       {{{"A"}, a}, {{"B"}, b}, {{"C"}, aRenamed}},
       {"A", "B"}},
      {"the first of a group survives",
       &msetContext(),
       {},
       {{{"C"}, aRenamed}, {{"B"}, b}, {{"A"}, a}},
       {"C", "B"}},
  };
  for (const Row& r : rows) {
    const auto second = [](const NamedCase& c) { return c.second; };
    const auto out = removeRedundantCases(*r.pc, r.stable, second, r.cases);
    EXPECT_EQ(namesOf(out), r.kept) << r.what;
    // The case values come back as they were given, and the same ones on a second run.
    for (const NamedCase& c : out) {
      bool found = false;
      for (const NamedCase& in : r.cases) found = found || in == c;
      EXPECT_TRUE(found) << r.what;
    }
    EXPECT_EQ(removeRedundantCases(*r.pc, r.stable, second, r.cases), out) << r.what;
  }
}

TEST(SourcesLive, CanonicalFormNumbersVariablesAboveTheStableOnes) {
  const LVar x("x", term::LSortMsg, 4);
  const System s = caseSystem(node("n", 0), term::varTerm(x), msg("y", 1));
  const System c = canonicalCaseSystem({x}, s);
  const auto vs = term::frees(c);
  EXPECT_TRUE(vs.count(x));
  for (const LVar& v : vs) {
    if (v == x) continue;
    EXPECT_EQ(v.name, "");
    EXPECT_GT(v.idx, x.idx);
  }
}

}  // namespace sources_live_test
}  // namespace diduro::soltest
