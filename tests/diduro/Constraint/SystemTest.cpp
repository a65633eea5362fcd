// The constraint-system record: empty systems, accessors, goal numbering, the enumerations' texts,
// debug texts and bytes, comparison up to new variables, substitution and free variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Constraint/System.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/Guarded/GuardedTestUtil.hpp"

namespace diduro::systest {
namespace system_test {

using utils::Integer;

// These tests treat the system as a plain value: they build one, change it through accessors,
// substitution or renaming, and compare the result field by field or as a whole. Most broad checks
// start from fullSystem, which returns a fresh value on each call, so no test can disturb another.
// The encoding tests fix exact bytes for small values and then send whole systems through encoding
// and decoding. Several expectations depend on how fullSystem is put together, such as its three
// goals and its last atom k.
const NodeId i = node("i", 1), j = node("j", 2), k = node("k", 3);

// Writes each byte as two uppercase digits, high half first, with one space between bytes: {0,
// 127} gives "00 7F". The space goes in front of every byte but the first, so none trails, and
// empty input gives an empty string.
std::string hex(const std::vector<std::uint8_t>& bs) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (auto b : bs) {
    if (!out.empty()) out += ' ';
    out += d[b >> 4];
    out += d[b & 15];
  }
  return out;
}

// A system that fills every field.
System fullSystem() {
  System s = emptySystem(SourceKind::RefinedSource, false);
  const LNTerm x = msg("x", 4);
  s = addNode(s, i, protoInst("A", {fct("St", {x})}, {outFact(x)}, {fct("Act", {x})}));
  // This node carries a new variable and a loop-breaking premise index, so the round trip covers
  // those parts of a rule instance too.
  s = addNode(s, j, protoInst("B", {inFact(x)}, {fct("St", {x})}, {}, {msg("n", 5)}, {PremIdx{0}}));
  s._sEdges.insert(Edge{conc(i, 0), prem(j, 0)});
  // k has no node of its own; it occurs only in this atom, in the last atom and in an action goal.
  s._sLessAtoms.insert(LessAtom{i, k, Reason::Fresh});
  s._sLastAtom = k;
  s = sSubtermStore.set(s, addSubterm({x, testing::app("h", {x})}, emptySubtermStore()));
  // The substitution is not a field of the system itself but lies inside the equation store, and
  // this accessor writes through to it.
  s = sSubst.set(s, term::LNSubst{{{term::LVar("y", term::LSortMsg, 6), x}}});
  s = sFormulas.set(s, FormulaSet{gtest::a1()});
  s = sSolvedFormulas.set(s, FormulaSet{gtest::a2()});
  s = sLemmas.set(s, FormulaSet{gtest::a3()});
  s = insertGoal(s, ActionG{k, fct("Act", {x})});
  s = insertGoal(s, PremiseG{prem(j, 0), inFact(x)}, true);
  s = insertGoal(s, ChainG{conc(i, 0), prem(j, 0)});
  // The three insertions took the numbers 0, 1 and 2 and left the counter at 3. Solving the chain
  // keeps its entry, so the map holds one solved and two open goals.
  s = markSolved(s, ChainG{conc(i, 0), prem(j, 0)});
  return s;
}

TEST(System, EmptySystemsDifferOnlyInKindAndDiffFlag) {
  const System a = emptySystem(SourceKind::RawSource, false);
  const System b = emptySystem(SourceKind::RefinedSource, true);
  EXPECT_EQ(a._sNextGoalNr, Integer(0));
  EXPECT_FALSE(a._sLastAtom.has_value());
  EXPECT_EQ(*a._sEqStore, emptyEqStore());
  EXPECT_EQ(*a._sSubtermStore, emptySubtermStore());
  // Once these two fields are set back, b equals a, so the arguments of emptySystem affect nothing
  // else.
  EXPECT_EQ(sDiffSystem.set(sSourceKind.set(b, SourceKind::RawSource), false), a);
  EXPECT_TRUE(a < sDiffSystem.set(a, true));  // ordered by the last field
  EXPECT_NE(a, sDiffSystem.set(a, true));
}

TEST(System, AccessorsTouchOnlyTheirField) {
  const System s = fullSystem();
  // `set` returns a changed copy and leaves s alone, which is why s can serve as the reference
  // below.
  const System t = sNodes.set(s, NodeMap{});
  EXPECT_TRUE(t._sNodes.empty());
  EXPECT_EQ(sNodes.set(t, s._sNodes), s);
  EXPECT_EQ(t._sNextGoalNr, s._sNextGoalNr);
  EXPECT_TRUE(t._sGoals.sameAs(s._sGoals));
  EXPECT_TRUE(t._sEqStore.sameAs(s._sEqStore));
  // Clearing the substitution must leave the rest of the equation store as it was, hence the check
  // on the next split id.
  const System u = sSubst.modify(s, [](term::LNSubst) { return term::LNSubst{}; });
  EXPECT_TRUE(u._sEqStore->_eqsSubst().sMap.empty());
  EXPECT_EQ(u._sEqStore->_eqsNextSplitId, s._sEqStore->_eqsNextSplitId);
  EXPECT_TRUE(u._sFormulas.sameAs(s._sFormulas));
  EXPECT_EQ(sConjDisjEqs.get(s), s._sEqStore->_eqsConj);
  // The solved chain is counted here as well.
  EXPECT_EQ(sGoals.get(s).size(), 3u);
}

TEST(System, GoalNumbersAndStatusCombination) {
  const Goal g = ActionG{i, fct("A", {})};
  // The second insertion meets the first one's entry: statuses {false, 0, false} and {false, 1,
  // true} combine to {false, 0, true}.
  System s = insertGoal(insertGoal(emptySystem(SourceKind::RawSource, false), g), g, true);
  ASSERT_EQ(s._sGoals.size(), 1u);
  EXPECT_EQ(*s._sGoals.lookup(g), (GoalStatus{false, 0, true}));
  // The counter grows on each insertion, even when the goal was already present, so it can exceed
  // the number of goals.
  EXPECT_EQ(s._sNextGoalNr, Integer(2));
  struct Row {
    GoalStatus a, b, combined;
  };
  // The combined status is solved if either one is, takes the smaller number, and is a loop
  // breaker if either one is. Statuses 7 solved and 2 open give 2 solved. Both argument orders are
  // tried, as the result must not depend on them.
  for (const Row& r : std::vector<Row>{
           {{false, 3, false}, {false, 5, false}, {false, 3, false}},
           {{true, 7, false}, {false, 2, false}, {true, 2, false}},
           {{false, 1, true}, {true, 9, false}, {true, 1, true}},
       }) {
    EXPECT_EQ(combineGoalStatus(r.a, r.b), r.combined);
    EXPECT_EQ(combineGoalStatus(r.b, r.a), r.combined);
  }
  s = markSolved(s, g);
  // A solved goal stays in the map; only the listing of open goals drops it.
  EXPECT_TRUE(s._sGoals.contains(g));
  EXPECT_TRUE(unsolvedActionAtoms(s).empty());
  EXPECT_TRUE((GoalStatus{false, 1, false}) < (GoalStatus{false, 1, true}));
}

TEST(System, SourceKindTextsAndReadings) {
  EXPECT_EQ(utils::show(SourceKind::RawSource), "raw");
  EXPECT_EQ(utils::show(SourceKind::RefinedSource), "refined");
  using R = std::vector<std::pair<SourceKind, std::string_view>>;
  struct Row {
    int prec;
    std::string_view in;
    R out;
  };
  // The words read are `typed` and `untyped`, not the shown `refined` and `raw`. Leading spaces
  // are skipped, extra parentheses are accepted, and at precedence 11 at least one pair is
  // required. The word must end where the token ends, so "typedx" gives no reading; the unread
  // text is returned with its leading space.
  for (const Row& r : std::vector<Row>{
           {0, "typed rest", {{SourceKind::RefinedSource, " rest"}}},
           {0, "  untyped", {{SourceKind::RawSource, ""}}},
           {0, "(untyped) x", {{SourceKind::RawSource, " x"}}},
           {11, "(typed)", {{SourceKind::RefinedSource, ""}}},
           {11, "((typed))", {{SourceKind::RefinedSource, ""}}},
           {11, "untyped", {}},
           {0, "raw", {}},
           {0, "refined", {}},
           {0, "typedx", {}},
           {0, "(typed", {}},
       })
    EXPECT_EQ(readsPrecSourceKind(r.prec, r.in), r.out) << r.in;
}

TEST(System, TrivalentHasEqualityOnly) {
  static_assert(std::equality_comparable<Trivalent>);
  // Checked at compile time: giving Trivalent an ordering would stop this test from building.
  static_assert(!std::totally_ordered<Trivalent>);
  EXPECT_EQ(TTrue, TTrue);
  EXPECT_NE(TTrue, TUnknown);
  EXPECT_EQ(utils::show(std::vector<Trivalent>{TTrue, TFalse, TUnknown}),
            "[TTrue,TFalse,TUnknown]");
  EXPECT_EQ(utils::show(DiffProofType::None), "None");
}

TEST(System, DebugTexts) {
  const std::string s = utils::show(emptySystem(SourceKind::RefinedSource, false));
  // rfind with start position 0 can match only at the very beginning, which makes this a prefix
  // test.
  EXPECT_EQ(s.rfind("System {_sNodes = fromList [], _sEdges = fromList [], ", 0), 0u) << s;
  EXPECT_NE(s.find(", _sSourceKind = refined, _sDiffSystem = False}"), std::string::npos) << s;
  std::string out;
  utils::showsPrec(out, 11, GoalStatus{true, 3, false});
  // At precedence 11 a record is wrapped in parentheses, while the bare word of an enumeration,
  // below, is not.
  EXPECT_EQ(out, "(GoalStatus {_gsSolved = True, _gsNr = 3, _gsLoopBreaker = False})");
  out.clear();
  utils::showsPrec(out, 11, SourceKind::RawSource);
  EXPECT_EQ(out, "raw");
  const Source src{ActionG{i, fct("A", {})}, {}};
  EXPECT_EQ(utils::show(src).rfind("Source {_cdGoal = ", 0), 0u);
}

TEST(System, IntegerFormsInGoalStatusBytes) {
  struct Row {
    Integer n;
    std::string bytes;
  };
  // One more than the largest 32-bit signed value, so the first number that needs the long form.
  const Integer two31 = Integer::fromString("2147483648").value();
  // The short form is 00 and four bytes of two's complement, highest first. The long form is 01, a
  // sign byte (01 or FF), an eight-byte length, highest first, and then the magnitude, lowest byte
  // first. So -2147483649, with magnitude 80000001 in hex, ends in 01 00 00 80.
  for (const Row& r : std::vector<Row>{
           {0, "00 00 00 00 00"},
           {2147483647, "00 7F FF FF FF"},
           {-1, "00 FF FF FF FF"},
           {-2147483648LL, "00 80 00 00 00"},
           {two31, "01 01 00 00 00 00 00 00 00 04 00 00 00 80"},
           {-two31 - 1, "01 FF 00 00 00 00 00 00 00 04 01 00 00 80"},
       }) {
    // The leading 00 is the unsolved flag and the closing 01 the loop-breaker flag, with the
    // number between them.
    EXPECT_EQ(hex(utils::toBytes(GoalStatus{false, r.n, true})), "00 " + r.bytes + " 01");
    EXPECT_EQ(utils::fromBytes<GoalStatus>(utils::toBytes(GoalStatus{false, r.n, true}))._gsNr,
              r.n);
  }
  // Any sign byte but 1 is negative; any first byte but 0 is the long form.
  const std::vector<std::uint8_t> odd{0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x05};
  // First byte 02 selects the long form, sign byte 00 reads as negative, the length is 1 and the
  // magnitude 5.
  EXPECT_EQ(utils::fromBytes<Integer>(odd), Integer(-5));
  // The inputs stop before the first byte, inside the four bytes of the short form, and before the
  // sign byte of the long form.
  for (const std::vector<std::uint8_t>& cut :
       {std::vector<std::uint8_t>{}, {0x00, 0x01, 0x02}, {0x01}}) {
    // The exception is caught by hand because its message is checked too; FAIL is reached only if
    // decoding returns normally.
    try {
      utils::fromBytes<Integer>(cut);
      FAIL();
    } catch (const utils::DecodeError& e) {
      EXPECT_EQ(std::string(e.what()), "not enough bytes");
    }
  }
}

TEST(System, VariantIndicesListsAndSets) {
  EXPECT_EQ(hex(utils::toBytes(SourceKind::RefinedSource)), "01");
  EXPECT_EQ(hex(utils::toBytes(DiffProofType::RuleEquivalence)), "00");
  // Each enumeration is one index byte, and 2 lies past the last value of both.
  EXPECT_THROW(utils::fromBytes<SourceKind>(std::vector<std::uint8_t>{2}), utils::DecodeError);
  EXPECT_THROW(utils::fromBytes<DiffProofType>(std::vector<std::uint8_t>{2}), utils::DecodeError);
  const auto two = utils::toBytes(std::vector<GoalStatus>{{}, {true, 1, false}});
  // A list starts with its length in eight bytes, highest first.
  EXPECT_EQ(hex({two.begin(), two.begin() + 8}), "00 00 00 00 00 00 00 02");
  // Edges written out of order are refused.
  const auto bad =
      utils::toBytes(std::vector<Edge>{{conc(j, 0), prem(i, 0)}, {conc(i, 0), prem(j, 0)}});
  // A set is decoded from the same layout as a list, so a vector can supply the wrong order: the
  // edge from j stands before the one from i.
  EXPECT_THROW(utils::fromBytes<EdgeSet>(bad), utils::DecodeError);
  const Source empty{ActionG{i, fct("A", {})}, {}};
  EXPECT_EQ(utils::fromBytes<Source>(utils::toBytes(empty)), empty);
}

TEST(System, FullSystemRoundTrips) {
  const System s = fullSystem();
  const auto bytes = utils::toBytes(s);
  // Decoding by hand, not through fromBytes, lets the test ask whether every written byte was
  // read.
  utils::Decoder d(bytes);
  EXPECT_EQ(d.get<System>(), s);
  EXPECT_TRUE(d.atEnd());
  const Source src{ActionG{i, fct("A", {})},
                   {{{{"c1", "x"}, s}, {{}, emptySystem(SourceKind::RawSource, true)}}}};
  EXPECT_EQ(utils::fromBytes<Source>(utils::toBytes(src)), src);
  // With two systems in a row, the second decodes correctly only if the first stops exactly at its
  // own end.
  EXPECT_EQ(utils::fromBytes<std::vector<System>>(utils::toBytes(std::vector<System>{s, s})),
            (std::vector<System>{s, s}));
}

TEST(System, CompareUpToNewVars) {
  const System base = emptySystem(SourceKind::RawSource, false);
  const RuleACInst r1 = protoInst("R", {}, {fct("F", {msg("x")})}, {}, {msg("n", 1)});
  // Differs from r1 only in the list of new variables, n.1 against m.2.
  const RuleACInst r2 = protoInst("R", {}, {fct("F", {msg("x")})}, {}, {msg("m", 2)});
  const System a = addNode(base, i, r1), b = addNode(base, i, r2);
  EXPECT_EQ(compareSystemsUpToNewVars(a, b), std::weak_ordering::equivalent);
  EXPECT_NE(a, b);
  // With the diff flag set, new variables count again and the result is that of the ordinary
  // comparison.
  EXPECT_EQ(compareSystemsUpToNewVars(sDiffSystem.set(a, true), sDiffSystem.set(b, true)), a <=> b);
  EXPECT_NE(compareSystemsUpToNewVars(addNode(base, i, r1), addNode(base, j, r1)),
            std::weak_ordering::equivalent);
  // A proper prefix is smaller, whatever the later fields hold.
  const System longer = addNode(a, j, r1);
  // The goal counter 9 would make the left side greater if it were reached, but the node maps
  // decide first: one node against two.
  EXPECT_EQ(compareSystemsUpToNewVars(sNextGoalNr.set(a, 9), longer), std::weak_ordering::less);
  // Here the node maps tie up to new variables, so the later fields decide, and counter 9 beats 0.
  EXPECT_EQ(compareSystemsUpToNewVars(sNextGoalNr.set(a, 9), b), std::weak_ordering::greater);
}

TEST(System, SubstitutionLeavesKeysEdgesAndGoals) {
  const System s = fullSystem();
  EXPECT_EQ(term::apply(term::LNSubst{}, s), s);
  // Both ends of the ordering atom and the last atom go to j.
  const term::LNSubst ij{{{i, term::varTerm(j)}, {k, term::varTerm(j)}}};
  const System t = term::apply(ij, s);
  // The key i stays although the substitution replaces i; only the rule instances under the keys
  // are open to change.
  EXPECT_TRUE(t._sNodes.contains(i));
  EXPECT_EQ(t._sEdges, s._sEdges);
  EXPECT_EQ(t._sGoals, s._sGoals);
  EXPECT_EQ(t._sLastAtom, j);
  ASSERT_EQ(t._sLessAtoms.size(), 1u);
  // The atom between i and k now has j at both ends and is still kept.
  EXPECT_EQ(t._sLessAtoms.begin()->_laSmaller, j);
  EXPECT_EQ(t._sNextGoalNr, s._sNextGoalNr);
  // Atoms that meet under the substitution become one, with the later atom's reason.
  System m = emptySystem(SourceKind::RawSource, false);
  m._sLessAtoms.insert(LessAtom{i, k, Reason::Formula});
  m._sLessAtoms.insert(LessAtom{j, k, Reason::Fresh});
  // The atoms from i to k and from j to k both become j to k.
  const System merged = term::apply(term::LNSubst{{{i, term::varTerm(j)}}}, m);
  ASSERT_EQ(merged._sLessAtoms.size(), 1u);
  EXPECT_EQ(merged._sLessAtoms.begin()->_laReason, Reason::Fresh);
  // A replacing insert keeps the later reason too.
  m._sLessAtoms.insert(LessAtom{i, k, Reason::Adversary});
  // The search finds the atom despite the different reason, since reasons are ignored in the
  // comparison, and so shows which reason was stored. A std::set insert would have kept the old
  // one.
  EXPECT_EQ(m._sLessAtoms.find(LessAtom{i, k, Reason::Formula})->_laReason, Reason::Adversary);
}

TEST(System, FreeVariables) {
  System s = emptySystem(SourceKind::RawSource, false);
  EXPECT_TRUE(term::frees(s).empty());
  s._sLastAtom = i;
  EXPECT_EQ(term::frees(s), (std::set<LVar>{i}));
  // The last atom counts as a free variable but is not recorded as an occurrence.
  EXPECT_TRUE(term::varOccurences(s).empty());
  const System full = fullSystem();
  EXPECT_EQ(term::avoid(full), term::avoid(std::vector<System>{full}));  // the fast copy agrees
  const auto occ = term::varOccurences(full);
  ASSERT_TRUE(occ.contains(i));
  EXPECT_EQ(occ.at(i).begin()->front(), "a");
  // Renaming sends i and j to one node: the node map keeps one entry.
  auto toJ = [&](const LVar& v) { return v == i ? j : v; };
  // Unlike a substitution, renaming also rewrites node keys and edges, so it can merge nodes, and
  // one of the two rule instances is lost here.
  const System r = term::mapFrees(toJ, full);
  EXPECT_EQ(r._sNodes.size(), 1u);
  EXPECT_EQ(r._sNextGoalNr, full._sNextGoalNr);
  EXPECT_EQ(r._sSourceKind, full._sSourceKind);
  EXPECT_EQ(r._sEdges.begin()->eSrc.first, j);
  EXPECT_EQ(r._sLessAtoms.begin()->_laSmaller, j);
  // Sources: the goal, then the case systems; names never change; no occurrences.
  const Source src{ActionG{k, fct("A", {})}, {{{{"name"}, full}}}};
  // The goal's variable k already occurs in the full system, so it adds nothing to the set.
  EXPECT_EQ(term::frees(src), term::frees(full));
  EXPECT_TRUE(term::varOccurences(src).empty());
  EXPECT_EQ(term::mapFrees(toJ, src)._cdCases.getDisj[0].first, std::vector<std::string>{"name"});
  // With no cases left, k can only come from the goal, which shows that the goal is searched too.
  const Source none{ActionG{k, fct("A", {})}, {}};
  EXPECT_EQ(term::frees(none), (std::set<LVar>{k}));
}

}  // namespace system_test
}  // namespace diduro::systest
