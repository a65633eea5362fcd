// The subterm store's record services: printing, comparison, encoding, adding, conjoining,
// substitution, free variables, cycles and reducible operators on top.
#include <gtest/gtest.h>

#include "term/Apply.hpp"
#include "tests/diduro/Tools/SubtermTestUtil.hpp"
#include "utils/Binary.hpp"

namespace subterm_store_test {

using namespace diduro;
using namespace diduro::stest;

// Checks the exact text: when the three shown sets are not all empty, each gets its heading, even
// those with nothing under it. The pair in the processed negatives is passed in to show that it
// leaves no trace in the output.
TEST(SubtermStorePrint, Sections) {
  const LNTerm x = msg("x"), y = msg("y");
  EXPECT_EQ(utils::show(emptySubtermStore()), "");
  // One non-empty set prints all three sections; the processed negatives never print.
  EXPECT_EQ(utils::show(store({}, {{x, fn("f", {x})}}, {}, false, {{y, x}})),
            "Negative Subterms:\nSubterms: 1. x  ⊏ f(x)\nSolved Subterms:");
  // With the three shown sets empty, the flag's line stands alone; a processed negative does not
  // bring the headings back.
  EXPECT_EQ(utils::show(store({}, {}, {}, true, {{y, x}})), "Contradictory: yes");
  // A single pair stays on the heading's line, two go on indented lines of their own. The numbers
  // follow the set's order, so x ⊏ y comes before y ⊏ g(x).
  EXPECT_EQ(utils::show(store({{y, x}}, {{x, y}, {y, fn("g", {x})}}, {}, true)),
            "Contradictory: yes\n"
            "Negative Subterms: 1. y  ⊏ x\n"
            "Subterms:\n"
            "  1. x  ⊏ y\n"
            "  2. y  ⊏ g(x)\n"
            "Solved Subterms:");
  // Highlighting marks the keywords and the operator, nothing else.
  const std::string marked = utils::renderHighlighted(
      {}, prettySubtermStore(store({}, {{x, y}})), [](utils::Style st, bool open) {
        // Called once to open and once to close a style: a keyword comes out as <k…>k and anything
        // else as <o…>o, so the searches below can see exactly where a mark ends.
        return std::string(open ? "<" : ">") + (st == utils::Style::Keyword ? "k" : "o");
      });
  // The colon sits after the closing mark, so it is not part of the keyword.
  EXPECT_NE(marked.find("<kSubterms>k:"), std::string::npos) << marked;
  EXPECT_NE(marked.find("<o⊏>o"), std::string::npos) << marked;
}

TEST(SubtermStoreRecord, EqualityOrderAndEncoding) {
  const LNTerm x = msg("x"), y = msg("y");
  EXPECT_EQ(emptySubtermStore(), store({}, {}));
  EXPECT_FALSE(emptySubtermStore()._isContradictory);
  // Unequal though they print the same.
  const SubtermStore a = store({}, {{x, y}}), b = store({}, {{x, y}}, {}, false, {{x, y}});
  // The processed negatives take part in equality although they never print, so equal texts do not
  // prove equal stores.
  EXPECT_NE(a, b);
  EXPECT_EQ(utils::show(a), utils::show(b));
  // The first four fields agree, so the last decides: the empty set of processed negatives sorts
  // before {x ⊏ y}.
  EXPECT_LT(a, b);
  EXPECT_LT(store({}, {}, {}, false), store({}, {}, {}, true));
  // The first field decides before the others.
  EXPECT_LT(store({}, {{x, y}}, {}, true), store({{x, y}}, {}));

  // Five fields, no constructor index.
  EXPECT_EQ(utils::toBytes(emptySubtermStore()).size(), 8u * 4 + 1);
  // Each field holds something different, so a codec that swapped two sets or dropped the flag
  // would not give back an equal store.
  const SubtermStore full =
      store({{y, x}}, {{x, y}, {y, fn("g", {x})}}, {{x, nat("n")}}, true, {{x, x}});
  const auto bytes = utils::toBytes(full);
  EXPECT_EQ(utils::fromBytes<SubtermStore>(bytes), full);

  // A set written out of order is not something the encoder produced.
  utils::Encoder e;
  // Written by hand in the record's field order: negatives, positives, solved, flag, processed
  // negatives. All but the order of the two negatives is well formed, so the error can come from
  // nothing else.
  e.count(2);
  e.put(SubtermPair{y, x}, SubtermPair{x, y});
  e.count(0);
  e.count(0);
  e.put(false);
  e.count(0);
  EXPECT_THROW(utils::fromBytes<SubtermStore>(e.bytes()), utils::DecodeError);
}

// Each accessor names one field: set and modify return a changed store, get reads the field.
TEST(SubtermStoreRecord, Accessors) {
  const LNTerm x = msg("x"), y = msg("y");
  const SubtermStore s = posSubterms.set(emptySubtermStore(), {{x, y}});
  EXPECT_EQ(rawSubtermRel(s), (std::vector<SubtermPair>{{x, y}}));
  EXPECT_TRUE(isContradictory.modify(s, [](bool) { return true; })._isContradictory);
  EXPECT_EQ(oldNegSubterms.get(s), SubtermSet{});
}

TEST(SubtermSplitRecord, TextOrderEncoding) {
  const LNTerm x = msg("x"), y = msg("y");
  const LVar v = var("newVar", term::LSortMsg, 3);
  const SubtermSplit ac = ACNewVarD{{x, y}, v};
  EXPECT_EQ(utils::show(SubtermSplit(SubtermD{{x, y}})), "SubtermD (x,y)");
  EXPECT_EQ(utils::show(SubtermSplit(TrueD{})), "TrueD");
  EXPECT_EQ(utils::show(ac), "ACNewVarD ((x,y),newVar.3)");
  // Inserted out of order on purpose. The set sorts by constructor first and by content second,
  // which is why the two SubtermD cases end up side by side at the front.
  std::set<SubtermSplit> cases{
      TrueD{}, ac, EqualD{{x, y}}, NatSubtermD{{x, y}}, SubtermD{{y, x}}, SubtermD{{x, y}}};
  std::vector<std::string> names;
  for (const auto& c : cases) names.emplace_back(subtermSplitConstructorName(c));
  EXPECT_EQ(names, (std::vector<std::string>{"SubtermD", "SubtermD", "NatSubtermD", "EqualD",
                                             "ACNewVarD", "TrueD"}));
  // This index counts from one while the encoded tag counts from zero: ACNewVarD, fourth in the
  // order above, has index 4 but first byte 3. The two must not be used for each other.
  EXPECT_EQ(subtermSplitConstructorIndex(ac), 4);
  const auto bytes = utils::toBytes(ac);
  EXPECT_EQ(bytes.front(), 3);
  EXPECT_EQ(utils::fromBytes<SubtermSplit>(bytes), ac);
  EXPECT_EQ(utils::toBytes(SubtermSplit(TrueD{})), (std::vector<std::uint8_t>{4}));
}

// In the shared store, y ⊏ z is negative, x ⊏ z positive, x ⊏ y solved and z ⊏ x a processed
// negative, so each kind of existing entry can be tried against a new pair.
TEST(SubtermStoreAdd, AddingAndConjoining) {
  const LNTerm x = msg("x"), y = msg("y"), z = msg("z");
  const SubtermStore s = store({{y, z}}, {{x, z}}, {{x, y}}, false, {{z, x}});
  // Already solved: the same store.
  EXPECT_EQ(addSubterm({x, y}, s), s);
  // A negative or processed negative does not stop it.
  EXPECT_EQ(addSubterm({y, z}, s)._posSubterms, (SubtermSet{{x, z}, {y, z}}));
  EXPECT_EQ(addSubterm({z, x}, s)._posSubterms, (SubtermSet{{x, z}, {z, x}}));
  EXPECT_EQ(addSubterm({x, z}, s), s);
  EXPECT_EQ(addNegSubterm({y, z}, s), s);
  // The pair is already solved as a positive, yet it is still added to the negatives; adding does
  // not weigh the two against each other.
  EXPECT_EQ(addNegSubterm({x, y}, s)._negSubterms, (SubtermSet{{x, y}, {y, z}}));
  EXPECT_TRUE(elemSubterm(x, y, s._solvedSubterms));
  EXPECT_FALSE(elemSubterm(y, x, s._solvedSubterms));

  // Differs from s in the flag and the processed negatives, and has x ⊏ y as a positive where s
  // has it solved.
  const SubtermStore c = store({}, {{x, y}}, {}, true, {{y, y}});
  EXPECT_TRUE(conjoinSubtermStores(s, c)._isContradictory);
  EXPECT_TRUE(conjoinSubtermStores(c, s)._isContradictory);
  // Conjoining unites the sets field by field and sets the flag if either store has it, so the
  // order of the two stores does not matter.
  EXPECT_EQ(conjoinSubtermStores(s, c), conjoinSubtermStores(c, s));
  EXPECT_FALSE(conjoinSubtermStores(s, s)._isContradictory);
  EXPECT_EQ(conjoinSubtermStores(s, emptySubtermStore()), s);
  // Positive in one, solved in the other: both.
  const SubtermStore j = conjoinSubtermStores(s, c);
  EXPECT_TRUE(j._posSubterms.count({x, y}) && j._solvedSubterms.count({x, y}));
  EXPECT_EQ(j._oldNegSubterms, (SubtermSet{{y, y}, {z, x}}));
}

TEST(SubtermStoreFrees, SubstitutionAndFolds) {
  const LVar xv = var("x"), yv = var("y"), zv = var("z"), ov = var("o");
  const LNTerm x = term::varTerm(xv), y = term::varTerm(yv), z = term::varTerm(zv);
  const LNTerm t = fn("f", {z});
  // The variable o occurs in the processed negatives and nowhere else, so any visit to it would
  // show that a traversal had entered that set.
  const SubtermStore s =
      store({{z, y}}, {{x, t}, {y, t}}, {{y, x}}, false, {{x, term::varTerm(ov)}});
  term::LNSubst sub{{{xv, y}}};
  const SubtermStore r = term::apply(sub, s);
  // Replacing x by y turns x ⊏ f(z) into y ⊏ f(z), which is already there, so two positives merge
  // into one.
  EXPECT_EQ(r._posSubterms, (SubtermSet{{y, t}}));
  // The solved pair y ⊏ x becomes y ⊏ y and stays where it is: substitution neither simplifies the
  // store nor looks for contradictions.
  EXPECT_EQ(r._solvedSubterms, (SubtermSet{{y, y}}));
  // These still mention x: substitution leaves the processed negatives as they were.
  EXPECT_EQ(r._oldNegSubterms, s._oldNegSubterms);

  std::vector<LVar> seen;
  term::foldFrees([&](const LVar& v) { seen.push_back(v); }, s);
  // Repeats are kept. The negative gives z, y; the positives x, z and y, z; the solved pair y, x.
  EXPECT_EQ(seen, (std::vector<LVar>{zv, yv, xv, zv, yv, zv, yv, xv}));
  std::size_t occ = 0;
  term::foldFreesOcc([&](const term::Occurrence&, const LVar&) { ++occ; }, {}, s);
  // A store reports no occurrences at all, although the plain fold above visits eight.
  EXPECT_EQ(occ, 0u);
  // Fresh indices go to the negatives first, then the positives, then the solved.
  int next = 10;
  std::map<LVar, LVar> given;
  const SubtermStore m = term::mapFrees(
      [&](const LVar& v) {
        // Each variable gets its number on the first visit and keeps it afterwards, so the numbers
        // record the order of first visits.
        auto it = given.find(v);
        if (it == given.end()) it = given.emplace(v, LVar(v.name, v.sort, next++)).first;
        return it->second;
      },
      s);
  EXPECT_EQ(given.at(zv).idx, 10);
  EXPECT_EQ(given.at(yv).idx, 11);
  EXPECT_EQ(given.at(xv).idx, 12);
  EXPECT_FALSE(given.count(ov));
  EXPECT_EQ(m._oldNegSubterms, s._oldNegSubterms);
}

// The larger side must be of natural sort, and the smaller must be able to be one: a message
// variable may still become a number, but a fresh or public variable or h(n) cannot.
TEST(SubtermStoreNat, IsNatSubterm) {
  struct Case {
    LNTerm s, t;
    bool want;
  };
  const std::vector<Case> cases{
      {msg("m"), nat("n"), true},   {plus({nat("n"), one()}), nat("k"), true},
      {one(), one(), true},         {fr("f"), nat("n"), false},
      {pubV("p"), nat("n"), false}, {nat("n"), msg("m"), false},
      {msg("m"), msg("k"), false},  {fn("h", {nat("n")}), nat("n"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isNatSubterm({c.s, c.t}), c.want) << utils::show(c.s);
}

TEST(SubtermStoreCycles, CycleTable) {
  const LNTerm x = msg("x"), y = msg("y"), a = msg("a"), b = msg("b");
  const term::NoEq h = sym("h", 1);
  // Whether h is reducible is decided by the signature passed in, not by the symbol, which sym
  // declares as a constructor.
  const term::FunSig hRed{term::FunSym(h)};
  const LNTerm hy = term::fAppNoEq(h, {y});
  struct Case {
    const char* name;
    term::FunSig red;
    SubtermSet pos;
    bool want;
  };
  // A step leads from one pair to the next when the first pair's larger side equals or lies inside
  // the next pair's smaller side, but not below a reducible operator. In the long cycle a ⊏ b ⊏ x,
  // then x inside g(x) ⊏ a returns to a. With h reducible, y inside h(y) does not count, since
  // h(y) may rewrite to a term without y.
  const std::vector<Case> cases{
      {"empty", {}, {}, false},
      {"x in f(x)", {}, {{x, fn("f", {x})}}, false},
      {"self loop", {}, {{x, x}}, true},
      {"two ways", {}, {{a, b}, {b, a}}, true},
      {"below reducible", hRed, {{x, y}, {hy, x}}, false},
      {"not reducible", {}, {{x, y}, {hy, x}}, true},
      {"chain without return", {}, {{a, b}, {b, x}, {x, fn("f", {y})}}, false},
      {"long cycle", {}, {{a, b}, {b, x}, {fn("g", {x}), a}}, true},
      {"long chain, no return", {}, {{a, b}, {b, x}, {fn("g", {x}), fn("f", {a})}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hasSubtermCycle(c.red, c.pos), c.want) << c.name;
    // Only the positives count.
    EXPECT_FALSE(hasSubtermCycle(c.red, store(c.pos, {}, c.pos, true, c.pos))) << c.name;
  }
}

// The result is true when no larger side of a negative, positive or solved pair has a symbol of
// the signature at its head. An empty store therefore gives true.
TEST(SubtermStoreCycles, ReducibleOperatorsOnTop) {
  const LNTerm x = msg("x");
  const term::NoEq h = sym("h", 1), c0 = sym("c", 0);
  const term::FunSig red{term::FunSym(h), term::FunSym(c0)};
  const SubtermPair top{x, term::fAppNoEq(h, {x})};
  const SubtermPair below{x, fn("f", {term::fAppNoEq(h, {x})})};
  EXPECT_TRUE(hasReducibleOperatorsOnTop(red, emptySubtermStore()));
  EXPECT_TRUE(hasReducibleOperatorsOnTop(
      red, store({{term::fAppNoEq(h, {x}), x}}, {below}, {{x, pubN("a")}})));
  // A constant counts as well: c has no arguments, but it is in the signature and stands at the
  // head.
  EXPECT_FALSE(hasReducibleOperatorsOnTop(
      red, store({}, {}, {{x, term::fAppNoEq(c0, std::vector<LNTerm>{})}})));
  // The same pair is ignored among the processed negatives, and the contradiction flag has no
  // influence.
  EXPECT_TRUE(hasReducibleOperatorsOnTop(red, store({}, {}, {}, true, {top})));
  EXPECT_FALSE(hasReducibleOperatorsOnTop(red, store({}, {}, {top})));
  EXPECT_FALSE(hasReducibleOperatorsOnTop(red, store({top}, {})));
  EXPECT_FALSE(hasReducibleOperatorsOnTop(red, store({}, {top}, {}, true)));
}

}  // namespace subterm_store_test
