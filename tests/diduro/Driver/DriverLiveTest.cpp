// Lemma systems and proving whole theories on a hand-made closed theory: which earlier lemmas a
// system reuses, what a prover's result does to a lemma, when a restriction without guarded form
// fails, and changing a single lemma's proof.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "tests/diduro/Driver/DriverTestUtil.hpp"
#include "utils/Fatal.hpp"

namespace diduro {
namespace driver_live_test {

using namespace drivertest;
using prooftest::step;

// Each lemma has a formula of its own, so the lemma set tells which were reused.
std::string textOf(const std::string& name) {
  return "All #i. Act" + name + "() @ #i ==> Ex #j. Done() @ #j";
}
ClosedItem lemmaItem(const std::string& name, TraceQuantifier q, std::vector<LemmaAttribute> as) {
  return LemmaItem<IncrementalProof>{closedLemma(name, q, textOf(name), std::move(as))};
}

// The names of the earlier lemmas in the lemma set of a system built for a lemma with these
// attributes.
std::set<std::string> reusedBy(const std::vector<ClosedItem>& earlier,
                               const std::vector<LemmaAttribute>& attributes) {
  const ClosedDiduro thy = handClosed(earlier);
  const ClosedLemma target = closedLemma("target", AllTraces, textOf("Target"), attributes);
  const System sys = mkSystem(getProofContext(target, thy), {}, earlier, target._lFormula);
  std::set<std::string> out;
  for (const ClosedLemma& l : diduroLemmas(earlier))
    if (sys._sLemmas->contains(formulaToGuarded_(l._lFormula))) out.insert(l._lName);
  return out;
}

TEST(MkSystem, ReuseTable) {
  const std::vector<ClosedItem> earlier{
      lemmaItem("SourcesReuse", AllTraces, {SourceLemma{}, ReuseLemma{}}),
      RestrictionItem{Restriction{"r", formula("All #i. R() @ #i ==> F"), std::nullopt}},
      lemmaItem("ReuseOnly", AllTraces, {ReuseLemma{}}),
      lemmaItem("ExistsReuse", ExistsTrace, {ReuseLemma{}}),
      lemmaItem("Plain", AllTraces, {}),
      lemmaItem("SourcesOnly", AllTraces, {SourceLemma{}}),
  };
  struct Case {
    std::string what;
    std::vector<LemmaAttribute> attributes;
    std::set<std::string> reused;
  };
  const std::vector<Case> cases{
      {"refined sources", {}, {"SourcesReuse", "ReuseOnly"}},
      {"a sources lemma reuses sources lemmas only", {SourceLemma{}}, {"SourcesReuse"}},
      {"ALL hides everything", {HideLemma{"ALL"}}, {}},
      {"one hidden name", {HideLemma{"ReuseOnly"}}, {"SourcesReuse"}},
      {"a hidden name of no lemma", {HideLemma{"Other"}}, {"SourcesReuse", "ReuseOnly"}},
  };
  for (const Case& c : cases) EXPECT_EQ(reusedBy(earlier, c.attributes), c.reused) << c.what;
}

TEST(MkSystem, LemmasThatFailTheTestsAreNeverConverted) {
  // The formula of the exists-trace lemma has no guarded form; reading it would be fatal.
  ClosedLemma unguarded = closedLemma("bad", ExistsTrace, "All x y. x = y ==> F", {ReuseLemma{}});
  const std::vector<ClosedItem> earlier{LemmaItem<IncrementalProof>{unguarded}};
  const ClosedLemma target = closedLemma("target", AllTraces, textOf("Target"));
  const ProofContext pc = getProofContext(target, handClosed(earlier));
  EXPECT_NO_THROW(mkSystem(pc, {}, earlier, target._lFormula));
  unguarded._lTraceQuantifier = AllTraces;
  const std::vector<ClosedItem> reused{LemmaItem<IncrementalProof>{unguarded}};
  EXPECT_THROW(mkSystem(pc, {}, reused, target._lFormula), utils::FatalError);
  // A failed conversion is not kept in the theory's table: it fails again.
  EXPECT_THROW(mkSystem(pc, {}, reused, target._lFormula), utils::FatalError);
}

TEST(MkSystem, TheContextsOfATheoryShareItsGuardedForms) {
  const std::vector<ClosedItem> earlier{
      lemmaItem("First", AllTraces, {ReuseLemma{}}),
      lemmaItem("Second", AllTraces, {ReuseLemma{}}),
  };
  const std::vector<Restriction> restrictions{
      Restriction{"r", formula("All #i. R() @ #i ==> F"), std::nullopt}};
  const ClosedDiduro thy = handClosed(earlier);
  const ClosedLemma target = closedLemma("target", AllTraces, textOf("Target"));
  const ProofContext pc = getProofContext(target, thy);
  const ProofContext other =
      getProofContext(closedLemma("other", ExistsTrace, textOf("Other")), thy);
  ASSERT_NE(pc._pcGuardedForms.table, nullptr);
  EXPECT_EQ(pc._pcGuardedForms.table, other._pcGuardedForms.table);
  EXPECT_EQ(pc._pcGuardedForms.table, ClosedDiduro(thy)._thyCache._crcGuardedForms);

  // A context without a table converts every time; the table changes nothing in the system, on
  // its first use and on a later one.
  ProofContext bare = pc;
  bare._pcGuardedForms = {};
  const System expected = mkSystem(bare, restrictions, earlier, target._lFormula);
  for (const ClosedLemma& l : diduroLemmas(earlier))
    EXPECT_TRUE(expected._sLemmas->contains(formulaToGuarded_(l._lFormula))) << l._lName;
  EXPECT_EQ(mkSystem(pc, restrictions, earlier, target._lFormula), expected);
  EXPECT_EQ(mkSystem(pc, restrictions, earlier, target._lFormula), expected);
  EXPECT_EQ(guardedFormOf(other, restrictions[0]._rstrFormula),
            formulaToGuarded_(restrictions[0]._rstrFormula));
}

// A prover that records, per lemma, the names of the earlier lemmas in its system's lemma set,
// and gives `answer` as the new proof.
struct Recorder {
  std::map<std::string, std::size_t>* lemmaSetSizes;
  std::optional<IncrementalProof> answer;
  Roveru prover() const {
    return Roveru{[*this](const ProofContext& pc, int depth, const System& s,
                          const IncrementalProof&) -> std::optional<IncrementalProof> {
      EXPECT_EQ(depth, 0);
      (*lemmaSetSizes)[pcLemmaName.get(pc)] = s._sLemmas->size();
      return answer;
    }};
  }
};

IncrementalProof done() {
  return step<StepSystem>(prooftest::contradiction(), solvertest::initialSystem());
}

TEST(ProveDiduro, SelectionAndProverResults) {
  const ClosedDiduro thy = handClosed({
      lemmaItem("a", AllTraces, {ReuseLemma{}}),
      LemmaItem<IncrementalProof>{
          closedLemma("complete", AllTraces, textOf("C"), {ReuseLemma{}}, done())},
      lemmaItem("c", AllTraces, {}),
  });
  std::map<std::string, std::size_t> sizes;

  EXPECT_EQ(
      proveDiduro([](const ClosedLemma&) { return false; }, Recorder{&sizes, done()}.prover(), thy),
      thy);
  EXPECT_TRUE(sizes.empty());

  // Nothing from the prover: every proof stays.
  EXPECT_EQ(proveDiduro([](const ClosedLemma&) { return true; },
                        Recorder{&sizes, std::nullopt}.prover(), thy),
            thy);
  // Only earlier lemmas are reused, whatever comes later.
  EXPECT_EQ(sizes, (std::map<std::string, std::size_t>{{"a", 0}, {"complete", 1}, {"c", 2}}));

  // A proof from the prover replaces even a complete one, and only for the selected lemmas.
  const IncrementalProof fresh = step<StepSystem>(Sorry{"new"}, solvertest::initialSystem());
  const ClosedDiduro out = proveDiduro([](const ClosedLemma& l) { return l._lName != "a"; },
                                       Recorder{&sizes, fresh}.prover(), thy);
  EXPECT_EQ(*lookupLemmaProof("a", out), unprovenIncremental());
  EXPECT_TRUE(lookupLemmaProof("complete", out)->sameHandle(fresh));
  EXPECT_TRUE(lookupLemmaProof("c", out)->sameHandle(fresh));
  EXPECT_EQ(out._thyItems.size(), thy._thyItems.size());
}

TEST(ProveDiduro, UnguardedRestrictionFailsOnlyWhenALemmaIsSelected) {
  const ClosedDiduro thy = handClosed({
      RestrictionItem{Restriction{"r", formula("All x y. x = y ==> F"), std::nullopt}},
      lemmaItem("a", AllTraces, {}),
  });
  std::map<std::string, std::size_t> sizes;
  EXPECT_NO_THROW(proveDiduro([](const ClosedLemma&) { return false; },
                              Recorder{&sizes, done()}.prover(), thy));
  EXPECT_THROW(
      proveDiduro([](const ClosedLemma&) { return true; }, Recorder{&sizes, done()}.prover(), thy),
      utils::FatalError);
}

TEST(ModifyLemmaProof, FirstLemmaOfTheNameAndAbsentResults) {
  const ClosedDiduro thy = handClosed({
      lemmaItem("a", AllTraces, {ReuseLemma{}}),
      lemmaItem("b", AllTraces, {}),
      LemmaItem<IncrementalProof>{closedLemma("b", AllTraces, textOf("B2"), {}, done())},
  });
  std::map<std::string, std::size_t> sizes;
  const IncrementalProof fresh = step<StepSystem>(Sorry{"new"}, solvertest::initialSystem());
  const std::optional<ClosedDiduro> out =
      modifyLemmaProof(Recorder{&sizes, fresh}.prover(), "b", thy);
  ASSERT_TRUE(out.has_value());
  // The same system as proving the whole theory builds: the one earlier lemma is reused.
  EXPECT_EQ(sizes["b"], 1u);
  ASSERT_EQ(out->_thyItems.size(), 3u);
  EXPECT_TRUE(lookupLemmaProof("b", *out)->sameHandle(fresh));
  EXPECT_EQ(std::get<LemmaItem<IncrementalProof>>(out->_thyItems[2]),
            std::get<LemmaItem<IncrementalProof>>(thy._thyItems[2]));
  EXPECT_EQ(std::get<LemmaItem<IncrementalProof>>(out->_thyItems[0]),
            std::get<LemmaItem<IncrementalProof>>(thy._thyItems[0]));

  EXPECT_FALSE(modifyLemmaProof(Recorder{&sizes, std::nullopt}.prover(), "b", thy).has_value());
  EXPECT_FALSE(modifyLemmaProof(Recorder{&sizes, fresh}.prover(), "missing", thy).has_value());
  EXPECT_FALSE(lookupLemmaProof("missing", thy).has_value());
  EXPECT_EQ(*lookupLemmaProof("b", thy), unprovenIncremental());
}

}  // namespace driver_live_test
}  // namespace diduro
