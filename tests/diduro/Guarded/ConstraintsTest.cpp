// Edges, ordering atoms and goals: the orders that decide set and map membership, substitution,
// the free-variable traversals with their occurrence contexts, debug texts and encodings.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/diduro/Guarded/ConstraintsTestUtil.hpp"
#include "tests/diduro/Guarded/GuardedTestUtil.hpp"

namespace diduro::ctest {
namespace constraints_test {

using term::LNSubst;
using term::LNTerm;
using term::LVar;
using term::Occurrence;
using Bytes = std::vector<std::uint8_t>;

LNTerm x() {
  return gtest::lv(gtest::msgV("x"));
}
LNTerm y() {
  return gtest::lv(gtest::msgV("y"));
}
// Annotations are written after the fact is built, so two calls that differ only in `as` give
// facts with the same tag and terms. The tests on goal equality rely on this.
LNFact fact(const std::string& n, std::vector<LNTerm> ts, FactAnnotations as = {}) {
  LNFact f = gtest::factOf<LNTerm>(n, std::move(ts));
  f.factAnnotations = as;
  return f;
}
LNFact kuFact(LNTerm t) {
  return LNFact{KUFact{}, {}, {std::move(t)}};
}
LNFact kdFact(LNTerm t) {
  return LNFact{KDFact{}, {}, {std::move(t)}};
}

// Every free variable in visiting order, with its context when asked for.
template <class T>
std::vector<LVar> visits(const T& v) {
  std::vector<LVar> out;
  term::foldFrees([&](const LVar& w) { out.push_back(w); }, v);
  return out;
}
template <class T>
std::vector<std::pair<Occurrence, LVar>> occs(const T& v, const Occurrence& ctx = {"top"}) {
  // The context starts as the single label "top". Each level of the structure puts its label in
  // front, so the innermost position is read first in the expected lists.
  std::vector<std::pair<Occurrence, LVar>> out;
  term::foldFreesOcc([&](const Occurrence& c, const LVar& w) { out.emplace_back(c, w); }, ctx, v);
  return out;
}

// A substitution with one entry: `from` becomes the variable `to` and every other variable stays
// as it is.
LNSubst renameTo(const LVar& from, const LVar& to) {
  return term::substFromList<term::Name, LVar>({{from, term::varTerm(to)}});
}

// ---- ordering atoms and edges ----------------------------------------------------------------

TEST(LessAtom, EqualityAndOrderIgnoreTheReason) {
  const LessAtom ijFormula{node("i"), node("j"), Reason::Formula};
  const LessAtom ijFresh{node("i"), node("j"), Reason::Fresh};
  EXPECT_EQ(ijFormula, ijFresh);
  // The set treats two atoms as one when neither is less than the other, so this also shows that <
  // ignores the reason. The atom inserted first is the one kept, with its reason.
  EXPECT_EQ(std::set<LessAtom>({ijFormula, ijFresh}).size(), 1u);

  struct Case {
    LessAtom a, b;
    bool less;
  };
  // Where two rules could disagree, the fields are set against each other. In the first case
  // NormalForm sorts after Formula, yet the atom with j is smaller; in the last, z with index 0
  // precedes a with index 1.
  const Case cases[] = {
      // j (index 0) precedes k (index 1) whatever the reasons.
      {{node("i"), node("j"), Reason::NormalForm},
       {node("i"), node("k", 1), Reason::Formula},
       true},
      {{node("i"), node("k", 1), Reason::Formula},
       {node("i"), node("j"), Reason::NormalForm},
       false},
      // The smaller node decides first.
      {{node("a"), node("z", 9), Reason::Fresh}, {node("b"), node("c"), Reason::Fresh}, true},
      // Index before name.
      {{node("z"), node("j"), Reason::Fresh}, {node("a", 1), node("j"), Reason::Fresh}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.a < c.b, c.less) << utils::show(c.a) << " " << utils::show(c.b);
}

TEST(LessAtom, ConvertsFromAndToEdgesDroppingIndicesAndReason) {
  // The indices 0 and 2 are present on the edge but have no place in the atom, so going back
  // yields only the pair of nodes and not the edge.
  const Edge e{conc(node("i"), 0), prem(node("j"), 2)};
  const LessAtom a = lessAtomFromEdge(Reason::Fresh, e);
  EXPECT_EQ(a._laSmaller, node("i"));
  EXPECT_EQ(a._laLarger, node("j"));
  EXPECT_EQ(a._laReason, Reason::Fresh);
  EXPECT_EQ(lessAtomToEdge(a), std::pair(node("i"), node("j")));

  EXPECT_TRUE(getLessRel({}).empty());
  const LessAtom b{node("i"), node("j"), Reason::Adversary};
  // The atoms a and b differ only in their reason and are equal. The relation still lists the pair
  // twice, so it keeps one entry per atom, in input order, and removes no duplicates.
  EXPECT_EQ(getLessRel({a, b}), (std::vector<std::pair<NodeId, NodeId>>{{node("i"), node("j")},
                                                                        {node("i"), node("j")}}));
}

TEST(LessAtom, AccessorsGetSetAndModify) {
  const LessAtom a{node("i"), node("j"), Reason::Formula};
  EXPECT_EQ(laReason.get(a), Reason::Formula);
  // Both set and modify return a changed copy; `a` is const and keeps its values, as the last
  // check on its smaller node shows.
  EXPECT_EQ(laReason.set(a, Reason::NormalForm)._laReason, Reason::NormalForm);
  EXPECT_EQ(laLarger.modify(a, [](NodeId) { return node("k"); })._laLarger, node("k"));
  EXPECT_EQ(laSmaller.get(a), node("i"));
}

TEST(Reason, TextsOrderAndEncoding) {
  const std::pair<Reason, const char*> table[] = {{Reason::Formula, "formula"},
                                                  {Reason::InjectiveFacts, "injective facts"},
                                                  {Reason::Fresh, "fresh value"},
                                                  {Reason::Adversary, "adversary"},
                                                  {Reason::NormalForm, "normal form condition"}};
  // Tracks the byte expected for each row, so the table must stay in enumerator order: Formula is
  // 0 and NormalForm is 4.
  std::uint8_t index = 0;
  for (const auto& [r, txt] : table) {
    EXPECT_EQ(utils::show(r), txt);
    std::string arg;
    // Precedence 11 is that of a constructor's argument, where compound values get parentheses.
    // Reasons do not, even when their text holds blanks, as "injective facts" does.
    utils::showsPrec(arg, 11, r);
    EXPECT_EQ(arg, txt);
    EXPECT_EQ(utils::toBytes(r), Bytes{index});
    EXPECT_EQ(utils::fromBytes<Reason>(Bytes{index}), r);
    ++index;
  }
  EXPECT_LT(Reason::Formula, Reason::NormalForm);
  EXPECT_EQ(utils::show(std::vector{Reason::Formula, Reason::Adversary}), "[formula,adversary]");
  // The last valid byte is 4, so 5 is the first one that must be rejected.
  EXPECT_THROW(utils::fromBytes<Reason>(Bytes{5}), utils::DecodeError);
  EXPECT_EQ(dataTypeName(utils::Tag<Reason>{}), "Diduro.Constraint.System.Constraints.Reason");
  EXPECT_EQ(dataTypeName(utils::Tag<Edge>{}), "Diduro.Constraint.System.Constraints.Edge");
}

TEST(Edge, OrdersBySourceThenTargetEachByNodeThenIndex) {
  const NodeId i = node("i"), j = node("j", 1);
  struct Case {
    Edge a, b;
  };
  // In the first three pairs every field after the deciding one sorts the other way, so a
  // comparison in the wrong field order fails. In the last, 2 comes before 10, although as text
  // "10" would come first.
  const Case ascending[] = {
      {{conc(i, 5), prem(j, 9)}, {conc(j, 0), prem(i, 0)}},   // source node first
      {{conc(i, 0), prem(j, 9)}, {conc(i, 1), prem(i, 0)}},   // then source index
      {{conc(i, 0), prem(i, 9)}, {conc(i, 0), prem(j, 0)}},   // then target node
      {{conc(i, 0), prem(j, 2)}, {conc(i, 0), prem(j, 10)}},  // then target index as an integer
  };
  for (const auto& c : ascending) {
    EXPECT_LT(c.a, c.b);
    EXPECT_NE(c.a, c.b);
  }
}

TEST(Edge, DebugTextAndEncoding) {
  const Edge e{conc(node("i"), 0), prem(node("j", 3), 2)};
  EXPECT_EQ(utils::show(e),
            "Edge {eSrc = (#i,ConcIdx {getConcIdx = 0}), eTgt = (#j.3,PremIdx {getPremIdx = 2})}");
  std::string arg;
  utils::showsPrec(arg, 11, e);
  // As a constructor's argument the record text is wrapped in parentheses, unlike the plain text
  // above.
  EXPECT_EQ(arg.front(), '(');
  EXPECT_EQ(arg.back(), ')');
  const auto bytes = utils::toBytes(e);
  // The encoding is just the four parts in field order: source node, source index, target node,
  // target index. The indices are written as 64-bit integers, and no tag or length byte precedes
  // them.
  Bytes expected = utils::toBytes(node("i"));
  for (auto b : utils::toBytes(std::int64_t{0})) expected.push_back(b);
  for (auto b : utils::toBytes(node("j", 3))) expected.push_back(b);
  for (auto b : utils::toBytes(std::int64_t{2})) expected.push_back(b);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(utils::fromBytes<Edge>(bytes), e);
}

TEST(LessAtom, DebugTextShowsTheReasonTextAndEncodingKeepsIt) {
  const LessAtom a{node("i"), node("j"), Reason::NormalForm};
  EXPECT_EQ(utils::show(a),
            "LessAtom {_laSmaller = #i, _laLarger = #j, _laReason = normal form condition}");
  const auto bytes = utils::toBytes(a);
  // The reason is encoded last, and NormalForm is byte 4. The decoded reason is then read from the
  // field itself, since comparing whole atoms would not notice a lost reason.
  EXPECT_EQ(bytes.back(), 4);
  EXPECT_EQ(utils::fromBytes<LessAtom>(bytes)._laReason, Reason::NormalForm);
}

TEST(Edge, SubstitutionAndFreeVariablesTouchOnlyTheNodes) {
  const NodeId i = node("i"), j = node("j"), k = node("k", 4);
  const Edge e{conc(i, 1), prem(j, 2)};
  // Only j has an entry, so the source stays, and the target's node changes while its premise
  // index 2 is kept.
  EXPECT_EQ(term::apply(renameTo(j, k), e), (Edge{conc(i, 1), prem(k, 2)}));
  EXPECT_EQ(visits(e), (std::vector<LVar>{i, j}));
  // Read from the right: the edge, then "fst" for its source or "snd" for its target, then "fst"
  // for the node inside the pair of node and index.
  EXPECT_EQ(occs(e), (std::vector<std::pair<Occurrence, LVar>>{
                         {{"fst", "fst", "edge", "top"}, i}, {{"fst", "snd", "edge", "top"}, j}}));
  int n = 0;
  // The counter makes the call order visible in the result: the source is visited first and gets
  // index 1, the target gets index 2. The edge's own indices 1 and 2 are not touched by it.
  const Edge mapped = term::mapFrees([&](const LVar& v) { return node(v.name, ++n); }, e);
  EXPECT_EQ(mapped, (Edge{conc(node("i", 1), 1), prem(node("j", 2), 2)}));

  const LessAtom a{i, j, Reason::Adversary};
  const LessAtom moved = term::apply(renameTo(i, k), a);
  EXPECT_EQ(moved._laSmaller, k);
  EXPECT_EQ(moved._laReason, Reason::Adversary);
  EXPECT_EQ(occs(a), (std::vector<std::pair<Occurrence, LVar>>{{{"fst", "lessAtom", "top"}, i},
                                                               {{"snd", "lessAtom", "top"}, j}}));
  // The field is compared directly because equality of atoms would accept any reason here.
  EXPECT_EQ(term::mapFrees([](const LVar&) { return node("z"); }, a)._laReason, Reason::Adversary);
  EXPECT_TRUE(visits(Reason::Fresh).empty());
}

// ---- goals ---------------------------------------------------------------------------------

// One goal of every variant, in variant order, with fields chosen to sort against the order of
// the variants.
std::vector<Goal> oneOfEach() {
  // The tests below use a goal's position in this list as its variant index, so the entries must
  // stay in variant order and a new variant needs its place here.
  return {ActionG{node("z", 9), fact("Z", {y()})},
          ChainG{conc(node("a"), 0), prem(node("a"), 0)},
          PremiseG{prem(node("a"), 0), fact("A", {})},
          SplitG{SplitId{-1}},
          DisjG{{}},
          SubtermG{{x(), x()}}};
}

TEST(Goal, VariantsOrderBeforeFields) {
  const auto gs = oneOfEach();
  // Covers all 36 ordered pairs, including each goal against itself, where a <=> b is equal.
  for (std::size_t a = 0; a < gs.size(); ++a)
    for (std::size_t b = 0; b < gs.size(); ++b)
      EXPECT_EQ(compare(gs[a], gs[b]), a <=> b) << a << " " << b;
}

TEST(Goal, FieldOrders) {
  using namespace gtest;
  struct Case {
    Goal smaller, larger;
  };
  // Fields after the deciding one are again set to pull the other way where there are such fields:
  // fact Z on node i sorts before fact A on node j, and premise index 1 with Z before index 2 with
  // A.
  const Case cases[] = {
      {SplitG{SplitId{2}}, SplitG{SplitId{10}}},
      // A proper prefix first; the order of the disjuncts matters.
      {DisjG{{{a1()}}}, DisjG{{{a1(), a2()}}}},
      {ActionG{node("i"), fact("F", {x()})}, ActionG{node("i"), fact("F", {y()})}},
      {ActionG{node("i"), fact("Z", {})}, ActionG{node("j", 1), fact("A", {})}},
      {PremiseG{prem(node("i"), 1), fact("Z", {})}, PremiseG{prem(node("i"), 2), fact("A", {})}},
      {ChainG{conc(node("i"), 0), prem(node("j"), 3)},
       ChainG{conc(node("i"), 1), prem(node("j"), 0)}},
      {SubtermG{{x(), y()}}, SubtermG{{y(), x()}}},
  };
  for (const auto& c : cases) {
    EXPECT_LT(c.smaller, c.larger) << utils::show(c.smaller);
    EXPECT_GT(c.larger, c.smaller);
  }
  const Goal ab = DisjG{{{a1(), a2()}}}, ba = DisjG{{{a2(), a1()}}};
  EXPECT_NE(ab, ba);
}

TEST(Goal, FactAnnotationsDoNotDistinguishGoals) {
  const Goal plain = ActionG{node("i"), fact("F", {x()})};
  const Goal hinted = ActionG{node("i"), fact("F", {x()}, {SolveFirst})};
  EXPECT_EQ(plain, hinted);
  std::map<Goal, int> goals{{plain, 1}};
  // The key counts as present already, so emplace inserts nothing and the map keeps the first
  // goal, its annotations and the value 1.
  goals.emplace(hinted, 2);
  EXPECT_EQ(goals.size(), 1u);
  const Goal p1 = PremiseG{prem(node("i"), 0), fact("F", {x()})};
  const Goal p2 = PremiseG{prem(node("i"), 0), fact("F", {x()}, {NoSources})};
  EXPECT_EQ(p1, p2);

  // Of two equal goals, max gives the second and min the first.
  auto annotations = [](const Goal& g) { return std::get<ActionG>(g).action.factAnnotations; };
  // Annotations are compared instead of goals, because the two goals are equal and either would
  // match. Taking the second for max differs from std::max, which returns the first of two equal
  // values.
  EXPECT_EQ(annotations(diduro::max(plain, hinted)), annotations(hinted));
  EXPECT_EQ(annotations(diduro::min(plain, hinted)), annotations(plain));
  const Goal later = SplitG{SplitId{0}};
  EXPECT_EQ(diduro::max(later, plain), later);
  EXPECT_EQ(diduro::min(later, plain), plain);
}

TEST(Goal, KindPredicatesHoldForExactlyTheirVariant) {
  const auto gs = oneOfEach();
  using Pred = bool (*)(const Goal&);
  const Pred preds[] = {isActionGoal, isChainGoal, isPremiseGoal,
                        isSplitGoal,  isDisjGoal,  isSubtermGoal};
  // The predicates are listed in variant order, so predicate p must hold for goal p and fail for
  // the other five.
  for (std::size_t p = 0; p < 6; ++p)
    for (std::size_t g = 0; g < gs.size(); ++g) EXPECT_EQ(preds[p](gs[g]), p == g) << p << " " << g;

  // A KU fact makes an action goal non-standard, while a KD fact or a protocol fact leaves it
  // standard.
  EXPECT_FALSE(isStandardActionGoal(Goal{ActionG{node("i"), kuFact(x())}}));
  EXPECT_TRUE(isStandardActionGoal(Goal{ActionG{node("i"), kdFact(x())}}));
  EXPECT_TRUE(isStandardActionGoal(Goal{ActionG{node("i"), fact("F", {x()})}}));
  // Starts at 1 because the goal at 0 is an action on a protocol fact and so is standard.
  for (std::size_t g = 1; g < gs.size(); ++g) EXPECT_FALSE(isStandardActionGoal(gs[g]));
}

TEST(Goal, SubstitutionKeepsIndicesTagsAnnotationsAndSplitNumbers) {
  const NodeId i = node("i"), j = node("j"), k = node("k", 7);
  const LVar xv = gtest::msgV("x");
  // Replaces one node and one message variable at once: j becomes k with index 7 and x becomes
  // h(y). There is no entry for i or y, so both must come through unchanged.
  LNSubst s =
      term::substFromList<term::Name, LVar>({{j, term::varTerm(k)}, {xv, gtest::lfn("h", {y()})}});

  const Goal chain = ChainG{conc(i, 3), prem(j, 4)};
  EXPECT_EQ(term::apply(s, chain), Goal(ChainG{conc(i, 3), prem(k, 4)}));

  const Goal premise = PremiseG{prem(j, 5), fact("St", {x()}, {SolveLast})};
  const Goal pg = term::apply(s, premise);
  // The result is held in `pg` because p refers into it; taking the reference from a temporary
  // would leave p dangling after this statement.
  const auto& p = std::get<PremiseG>(pg);
  EXPECT_EQ(p.prem, prem(k, 5));
  EXPECT_EQ(p.fact.factTag, fact("St", {x()}).factTag);
  // Checked on its own because equality of goals ignores annotations and would not show that
  // SolveLast was lost.
  EXPECT_EQ(p.fact.factAnnotations, FactAnnotations({SolveLast}));
  EXPECT_EQ(p.fact.factTerms, std::vector<LNTerm>{gtest::lfn("h", {y()})});

  const Goal action = ActionG{j, fact("F", {x()})};
  EXPECT_EQ(term::apply(s, action), Goal(ActionG{k, fact("F", {gtest::lfn("h", {y()})})}));

  const Goal split = SplitG{SplitId{3}};
  EXPECT_EQ(term::apply(s, split), split);
  EXPECT_EQ(term::apply(s, Goal{SubtermG{{x(), y()}}}),
            Goal(SubtermG{{gtest::lfn("h", {y()}), y()}}));

  using namespace gtest;
  const Goal disj = DisjG{{{ato(eqA(fv("x"), fv("b"))), a2()}}};
  const Goal dg = term::apply(s, disj);
  const auto& d = std::get<DisjG>(dg).disj;
  // The size is asserted first so that the indexing below cannot run past the end.
  ASSERT_EQ(d.size(), 2u);
  // The substitution goes inside the atoms of a disjunct: x = b becomes h(y) = b. The second
  // disjunct equals a2() as before, and the order of the two is kept.
  EXPECT_EQ(d.getDisj[0], ato(eqA(fn("h", {fv("y")}), fv("b"))));
  EXPECT_EQ(d.getDisj[1], a2());
}

TEST(Goal, FreeVariableFoldAndMapOrder) {
  const NodeId i = node("i"), j = node("j");
  const LVar xv = gtest::msgV("x"), yv = gtest::msgV("y");
  using gtest::fv;
  struct Case {
    Goal g;
    std::vector<LVar> expected;
  };
  // Variables come in the order of their positions, unsorted and with repeats: the chain from j to
  // i gives j first, and the disjunction of y = x and x = x gives y, x, x, x.
  const Case cases[] = {
      {ActionG{i, fact("F", {x(), y()})}, {i, xv, yv}},
      {ChainG{conc(j, 0), prem(i, 1)}, {j, i}},
      {PremiseG{prem(i, 0), fact("F", {y()})}, {i, yv}},
      {SplitG{SplitId{1}}, {}},
      {DisjG{
           {{gtest::ato(gtest::eqA(fv("y"), fv("x"))), gtest::ato(gtest::eqA(fv("x"), fv("x")))}}},
       {yv, xv, xv, xv}},
      {SubtermG{{y(), x()}}, {yv, xv}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visits(c.g), c.expected) << utils::show(c.g);
    // The mapping runs in the same order and rebuilds every position.
    std::vector<LVar> seen;
    const Goal mapped = term::mapFrees(
        [&](const LVar& v) {
          seen.push_back(v);
          return LVar(v.name, v.sort, v.idx + 100);
        },
        c.g);
    EXPECT_EQ(seen, c.expected);
    std::vector<LVar> shifted;
    // Every index rises by 100, so an x with index 0 comes back with index 100. A position the
    // mapping skipped would still show its old index.
    for (const auto& v : c.expected) shifted.emplace_back(v.name, v.sort, v.idx + 100);
    EXPECT_EQ(visits(mapped), shifted);
  }
  // Indices survive the mapping.
  const Goal chain = ChainG{conc(j, 6), prem(i, 7)};
  // An identity mapping isolates the rebuilding of the goal. The conclusion and premise indices
  // are no variables, so the visits compared above say nothing about them.
  const Goal mg = term::mapFrees([](const LVar& v) { return v; }, chain);
  const auto& mc = std::get<ChainG>(mg);
  EXPECT_EQ(mc.conc.second.getConcIdx, 6);
  EXPECT_EQ(mc.prem.second.getPremIdx, 7);
}

TEST(Goal, OccurrenceFoldCoversActionAndChainGoalsOnly) {
  const NodeId i = node("i"), j = node("j");
  const LVar xv = gtest::msgV("x");
  using Occs = std::vector<std::pair<Occurrence, LVar>>;
  // Variables inside a fact are labelled with the fact's tag where a pair would give "fst" or
  // "snd". The label is taken from show, so the test does not fix the tag's text.
  const std::string tag = utils::show(fact("F", {x()}).factTag);
  EXPECT_EQ(occs(Goal{ActionG{i, fact("F", {x()})}}),
            (Occs{{{"fst", "ActionG", "top"}, i}, {{tag, "snd", "ActionG", "top"}, xv}}));
  EXPECT_EQ(occs(Goal{ChainG{conc(i, 0), prem(j, 1)}}),
            (Occs{{{"fst", "fst", "ChainG", "top"}, i}, {{"fst", "snd", "ChainG", "top"}, j}}));
  // These goals do hold free variables, and the plain fold visits them; only the fold with
  // contexts passes them by.
  EXPECT_TRUE(occs(Goal{PremiseG{prem(i, 0), fact("F", {x()})}}).empty());
  EXPECT_TRUE(occs(Goal{DisjG{{{gtest::a1()}}}}).empty());
  EXPECT_TRUE(occs(Goal{SubtermG{{x(), x()}}}).empty());
}

TEST(Goal, EncodingStartsWithTheVariantIndexAndRoundTrips) {
  std::vector<Goal> gs = oneOfEach();
  gs.push_back(DisjG{{{gtest::a1(), gtest::a3()}}});
  gs.push_back(ActionG{node("i", 2), fact("F", {x()}, {SolveFirst})});
  for (const auto& g : gs) {
    const auto bytes = utils::toBytes(g);
    // The variant index is the first byte, 0 for an action goal up to 5 for a subterm goal,
    // matching g.index().
    EXPECT_EQ(bytes.front(), g.index());
    const Goal back = utils::fromBytes<Goal>(bytes);
    EXPECT_EQ(back, g);
    EXPECT_EQ(utils::show(back), utils::show(g));  // annotations survive too
  }
  const auto split = utils::toBytes(Goal{SplitG{SplitId{7}}});
  // The 3 is the variant index of SplitG, and the split number 7 ends up in the last byte.
  EXPECT_EQ(split, (Bytes{3, 0, 0, 0, 0, 7}));
  EXPECT_EQ(utils::toBytes(Goal{SubtermG{{x(), y()}}}).front(), 5);

  const auto list = utils::toBytes(gs);
  EXPECT_EQ(utils::fromBytes<std::vector<Goal>>(list), gs);
  // Byte 7 holds the element count: six variants plus the two goals added above make 8.
  EXPECT_EQ(list[7], gs.size());

  // Variant indices end at 5, so 6 is rejected although the bytes after it are those of a valid
  // split goal. The next input has a valid index but ends too early.
  EXPECT_THROW(utils::fromBytes<Goal>(Bytes{6, 0, 0, 0, 0, 7}), utils::DecodeError);
  EXPECT_THROW(utils::fromBytes<Goal>(Bytes{3, 0, 0}), utils::DecodeError);
}

TEST(Goal, DebugTexts) {
  const Goal split = SplitG{SplitId{-1}};
  EXPECT_EQ(utils::show(split), "SplitG (SplitId {unSplitId = -1})");
  std::string arg;
  utils::showsPrec(arg, 11, split);
  // In argument position the goal gets its own parentheses, in addition to those already around
  // the split number.
  EXPECT_EQ(arg, "(SplitG (SplitId {unSplitId = -1}))");

  EXPECT_EQ(utils::show(Goal{ChainG{conc(node("i"), 0), prem(node("j"), 1)}}),
            "ChainG (#i,ConcIdx {getConcIdx = 0}) (#j,PremIdx {getPremIdx = 1})");
  const LNFact f = fact("F", {x()});
  std::string factArg;
  // The fact is rendered at argument precedence because it follows a constructor name, so the
  // expected texts hold whatever the layout of a fact is.
  utils::showsPrec(factArg, 11, f);
  EXPECT_EQ(utils::show(Goal{ActionG{node("i"), f}}), "ActionG #i " + factArg);
  EXPECT_EQ(utils::show(Goal{PremiseG{prem(node("i"), 2), f}}),
            "PremiseG (#i,PremIdx {getPremIdx = 2}) " + factArg);
  // The two terms are one pair and share one pair of parentheses, while a chain goal shows its two
  // ends as separate arguments.
  EXPECT_EQ(utils::show(Goal{SubtermG{{x(), y()}}}), "SubtermG (x,y)");
  EXPECT_EQ(utils::show(Goal{DisjG{{}}}), "DisjG (Disj {getDisj = []})");
  EXPECT_EQ(utils::show(std::vector<Goal>{split, split}),
            "[SplitG (SplitId {unSplitId = -1}),SplitG (SplitId {unSplitId = -1})]");
}

}  // namespace constraints_test
}  // namespace diduro::ctest
