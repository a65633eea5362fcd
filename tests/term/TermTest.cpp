// Hash-consed terms: sharing, order, normal forms, cached facts and views.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <thread>

#include "Print.hpp"
#include "term/LTerm.hpp"

namespace term_test {

using namespace term;

LVar msgV(const char* n, int i = 0) {
  return LVar(n, LSortMsg, i);
}
LNTerm mv(const char* n, int i = 0) {
  return varTerm(msgV(n, i));
}
NoEq fSym(const char* n, int k) {
  return NoEq{n, k, Public, Constructor};
}
LNTerm f(const char* n, std::vector<LNTerm> args) {
  NoEq sym = fSym(n, static_cast<int>(args.size()));
  return fAppNoEq(sym, std::move(args));
}

// A term built by another unit's static initialiser, before the symbol table's own unit is
// initialised: its symbol must still be found afterwards (the table is constant-initialised).
const LNTerm kBuiltBeforeMain = f("builtBeforeMain", {mv("x")});

TEST(Term, SymbolsInternedDuringStaticInitialisationAreKept) {
  ASSERT_NE(kBuiltBeforeMain.symRec(), nullptr);
  EXPECT_EQ(kBuiltBeforeMain.symRec()->sym, FunSym(fSym("builtBeforeMain", 1)));
  EXPECT_EQ(f("builtBeforeMain", {mv("x")}), kBuiltBeforeMain);
}

TEST(Term, EqualTermsAreOneNode) {
  LNTerm a = fAppPair(mv("x"), pubTerm("g"));
  LNTerm b = fAppPair(mv("x"), pubTerm("g"));
  EXPECT_EQ(a.identity(), b.identity());
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_NE(a, fAppPair(pubTerm("g"), mv("x")));
  EXPECT_EQ(a.size(), 3u);
  EXPECT_TRUE(a.hasVars());
  EXPECT_FALSE(pubTerm("g").hasVars());
}

TEST(Term, LVarOrderIsIndexThenSortThenName) {
  struct Case {
    LVar lo, hi;
  } cases[] = {
      {LVar("z", LSortNat, 0), LVar("a", LSortPub, 1)},    // index decides first
      {LVar("z", LSortPub, 3), LVar("a", LSortFresh, 3)},  // then sort
      {LVar("z", LSortMsg, 3), LVar("a", LSortNode, 3)},
      {LVar("a", LSortMsg, 3), LVar("ab", LSortMsg, 3)},  // a proper prefix first
      {LVar("B", LSortMsg, 0), LVar("a", LSortMsg, 0)},   // character codes
      {LVar("x", LSortMsg, 9),
       LVar("x", LSortMsg, utils::Integer::fromString("100000000000000000000").value())},
  };
  for (const auto& c : cases) {
    EXPECT_LT(c.lo, c.hi);
    EXPECT_LT(varTerm(c.lo), varTerm(c.hi));
    EXPECT_GT(varTerm(c.hi), varTerm(c.lo));
  }
}

// Leaves keep their literal packed (text ids, kind bytes, an int64 index or the id of a larger
// one): every literal comes back whole, and the order of leaves is the order of the literals.
TEST(Term, PackedLeavesRoundTripAndKeepTheLiteralOrder) {
  using L = Lit<Name, LVar>;
  using BL = Lit<Name, BVar<LVar>>;
  const utils::Integer huge = utils::Integer::fromString("123456789012345678901234567890").value();
  const utils::Integer negHuge = utils::Integer::fromString("-98765432109876543210").value();
  const std::string longName(40, 'q');
  std::vector<L> lits{L::con(Name{FreshName, "k"}),
                      L::con(Name{PubName, ""}),
                      L::con(Name{PubName, longName}),
                      L::con(Name{NodeName, "n"}),
                      L::con(Name{NatName, "1"}),
                      L::con(Name{FrozenName, "LSortMsg:x:3"}),
                      L::var(LVar("x", LSortMsg, 0)),
                      L::var(LVar("", LSortNode, 7)),
                      L::var(LVar(longName, LSortFresh, -5)),
                      L::var(LVar("x", LSortNat, huge)),
                      L::var(LVar("x", LSortMsg, negHuge)),
                      L::var(LVar("x", LSortMsg, std::numeric_limits<std::int64_t>::min())),
                      L::var(LVar("x", LSortPub, std::numeric_limits<std::int64_t>::max()))};
  for (const L& a : lits) {
    EXPECT_EQ(LNTerm::lit(a).getLit(), a);
    for (const L& b : lits) EXPECT_EQ(LNTerm::lit(a) <=> LNTerm::lit(b), a <=> b);
  }
  std::vector<BL> blits{BL::con(Name{PubName, "a"}), BL::var(BVar<LVar>(Bound{0})),
                        BL::var(BVar<LVar>(Bound{huge})),
                        BL::var(BVar<LVar>(Free<LVar>{LVar("y", LSortMsg, 2)})),
                        BL::var(BVar<LVar>(Free<LVar>{LVar("y", LSortMsg, huge)}))};
  for (const BL& a : blits) {
    EXPECT_EQ(BLTerm::lit(a).getLit(), a);
    for (const BL& b : blits) EXPECT_EQ(BLTerm::lit(a) <=> BLTerm::lit(b), a <=> b);
  }
  // Views and accessors hand out values that outlive the term they came from.
  std::optional<LVar> v;
  {
    LNTerm t = varTerm(LVar(longName, LSortMsg, huge));
    v = getVar(t);
    EXPECT_FALSE(getCon(t));
  }
  EXPECT_EQ(v->name, longName);
  EXPECT_EQ(v->idx, huge);
}

TEST(Term, StructuralOrder) {
  // Literals before applications; names before variables; name tags in declaration order;
  // applications by symbol, then arguments with a proper prefix first.
  std::vector<LNTerm> ascending{freshTerm("z"),
                                pubTerm("a"),
                                nameTerm(Name{NodeName, "a"}),
                                natTerm("a"),
                                mv("a"),
                                f("a", {mv("x")}),
                                f("a", {mv("x"), mv("x")}),
                                f("b", {}),
                                fAppAC(Union, {mv("x"), mv("y")}),
                                fAppAC(Mult, {mv("x"), mv("y")}),
                                fAppEMap(mv("x"), mv("y")),
                                fAppList<LNTerm>({mv("x")})};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(ascending[i], ascending[i + 1]) << i;
  }
  // The order is independent of construction order and addresses.
  EXPECT_LT(f("c", {mv("x", 1)}), f("c", {mv("x", 2)}));
}

TEST(Term, ACFlattenedAndSorted) {
  LNTerm x = mv("x"), y = mv("y"), z = mv("z");
  LNTerm a = fAppAC(Mult, {z, fAppAC(Mult, {y, x})});
  LNTerm b = fAppAC(Mult, {fAppAC(Mult, {x, z}), y});
  EXPECT_EQ(a, b);
  ASSERT_EQ(a.arity(), 3u);
  EXPECT_EQ(a.args()[0], x);
  EXPECT_EQ(a.args()[2], z);
  // Other AC symbols are not flattened into it; repetitions stay.
  LNTerm c = fAppAC(Mult, {fAppAC(Xor, {x, y}), x, x});
  EXPECT_EQ(c.arity(), 3u);
  EXPECT_EQ(flattenedACTerms(Mult, c).size(), 3u);
  EXPECT_EQ(flattenedACTerms(Xor, c), std::vector<LNTerm>{c});
  // One argument gives the argument itself; none is kept as an empty application.
  EXPECT_EQ(fAppAC(Xor, {y}), y);
  EXPECT_EQ(fAppAC<LNTerm>(Xor, {}).arity(), 0u);
}

TEST(Term, CArgumentsSorted) {
  LNTerm x = mv("x"), y = mv("y");
  EXPECT_EQ(fAppEMap(y, x), fAppEMap(x, y));
  EXPECT_EQ(fAppEMap(y, x).args()[0], x);
}

TEST(Term, RebuildRenormalisesUnderNewOrder) {
  LNTerm x = mv("x", 1), y = mv("y", 2);
  LNTerm t = fAppAC(Xor, {x, y});
  ASSERT_EQ(t.args()[0], x);
  // Swap the indices: now y sorts first, and a rebuilt term must agree with a fresh build.
  LNTerm u = mapLits<Lit<Name, LVar>>(t, [](const Lit<Name, LVar>& l) {
    LVar v = l.getVar();
    v.idx = v.idx == 1 ? 2 : 1;
    return Lit<Name, LVar>::var(v);
  });
  EXPECT_EQ(u, fAppAC(Xor, {mv("x", 2), mv("y", 1)}));
  EXPECT_EQ(u.args()[0], mv("y", 1));
  // Mapping a variable to a product flattens it into an enclosing product.
  LNTerm p = fAppAC(Mult, {x, pubTerm("g")});
  LNTerm q = bindLits<Lit<Name, LVar>>(p, [&](const Lit<Name, LVar>& l) {
    return l.isVar() ? fAppAC(Mult, {mv("a"), mv("b")}) : LNTerm::lit(l);
  });
  EXPECT_EQ(q.arity(), 3u);
}

TEST(Term, CachedFacts) {
  LNTerm t = f("h", {fAppPair(mv("x", 7), pubTerm("c")), mv("y", 3)});
  EXPECT_EQ(t.size(), 5u);
  EXPECT_EQ(t.maxVarIndexSmall(), std::optional<std::int64_t>(7));
  EXPECT_FALSE(f("h", {pubTerm("c")}).maxVarIndexSmall().has_value());
  LNTerm big =
      varTerm(LVar("x", LSortMsg, utils::Integer::fromString("99999999999999999999").value()));
  EXPECT_TRUE(f("h", {big}).hasBigIndex());
}

TEST(Term, ParallelBuildersShareNodes) {
  // Half of the threads drop their terms at once, so that releases race with builds of equal terms.
  // The variables are immortal leaves (small indices) or counted ones, which place the
  // applications above them differently in the table.
  for (int base : {0, 1'000'000}) {
    SCOPED_TRACE(base);
    auto build = [&] {
      LNTerm acc = pubTerm("a");
      for (int i = 0; i < 200; ++i) acc = f("h", {acc, mv("x", base + i % 5)});
      return acc;
    };
    std::vector<std::optional<LNTerm>> kept(8);
    std::vector<std::thread> ts;
    for (int k = 0; k < 8; ++k) {
      ts.emplace_back([&, k] {
        for (int round = 0; round < 20; ++round) {
          LNTerm acc = build();
          if (k % 2 == 0) kept[k] = acc;
        }
      });
    }
    for (auto& t : ts) t.join();
    for (int k = 2; k < 8; k += 2) EXPECT_EQ(kept[k]->identity(), kept[0]->identity());
    EXPECT_EQ(build().identity(), kept[0]->identity());
  }
}

// Every counted node leaves the table when its last holder drops it, wherever its arguments placed
// it; only constants, small-index variables and small applications over them stay.
TEST(Term, DroppedNodesLeaveTheTable) {
  auto& factory = TermFactory<Lit<Name, LVar>>::instance();
  auto chain = [](int levels, const std::function<LNTerm(int)>& arg, bool argFirst) {
    LNTerm acc = pubTerm("a");
    for (int i = 0; i < levels; ++i) acc = argFirst ? f("h", {arg(i), acc}) : f("h", {acc, arg(i)});
    return acc;
  };
  auto counted = [](int i) { return mv("y", 2'000'000 + i % 7); };
  auto constant = [](int i) { return pubTerm(i % 2 ? "b" : "c"); };
  struct Case {
    const char* name;
    std::function<LNTerm()> build;
  } cases[] = {
      {"counted variable second", [&] { return chain(500, counted, false); }},
      {"counted variable first", [&] { return chain(500, counted, true); }},
      {"closed", [&] { return chain(500, constant, false); }},
      {"one counted variable deep below constants",
       [&] {
         LNTerm acc = f("h", {pubTerm("b"), mv("z", 3'000'000)});
         for (int i = 0; i < 500; ++i) acc = f("h", {constant(i), acc});
         return acc;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves and small closed applications built once stay; build once first so that only what
    // this case adds and drops is counted.
    c.build();
    const std::size_t before = factory.liveNodes();
    {
      LNTerm t = c.build();
      EXPECT_GT(factory.liveNodes(), before);
      LNTerm same = c.build();
      EXPECT_EQ(same.identity(), t.identity());
    }
    EXPECT_EQ(factory.liveNodes(), before);
  }
}

// Dropping a term frees its nodes without recursion: a chain far deeper than any stack allows is
// built and dropped (less deep under the sanitizers, whose frames are larger and slower).
TEST(Term, DroppedTermsAreFreedIteratively) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr std::size_t kDepth = 100'000;
#else
  constexpr std::size_t kDepth = 1'000'000;
#endif
  auto& factory = TermFactory<Lit<Name, LVar>>::instance();
  std::size_t before = factory.liveNodes();
  {
    // Indices this large keep the leaves mortal, so that they are freed too.
    LNTerm acc = mv("unique", 1'000'000);
    for (std::size_t i = 0; i < kDepth; ++i)
      acc = f("chain", {acc, mv("unique", 1'000'001 + static_cast<int>(i % 3))});
    EXPECT_EQ(factory.liveNodes(), before + kDepth + 4);
    EXPECT_EQ(acc.size(), 2 * kDepth + 1);
  }
  EXPECT_EQ(factory.liveNodes(), before);
}

TEST(Term, ViewTerm2Numbering) {
  LNTerm x = mv("x"), y = mv("y");
  struct Case {
    LNTerm t;
    std::size_t alt;
  } cases[] = {
      {fAppExp(x, y), 0},
      {fAppInv(x), 1},
      {fAppAC(Mult, {x, y}), 2},
      {fAppOne<LNTerm>(), 3},
      {fAppDHNeutral<LNTerm>(), 4},
      {fAppPMult(x, y), 5},
      {fAppEMap(x, y), 6},
      {fAppAC(Xor, {x, y}), 7},
      {fAppZero<LNTerm>(), 8},
      {fAppAC(Union, {x, y}), 9},
      {fAppAC(NatPlus, {x, y}), 10},
      {fAppNatOne<LNTerm>(), 11},
      {fAppPair(x, y), 12},
      {fAppDiff(x, y), 13},
      {f("h", {x}), 14},
      {fAppList<LNTerm>({x}), 16},
      {x, 17},
  };
  for (const auto& c : cases) EXPECT_EQ(viewTerm2(c.t).index(), c.alt) << c.alt;
}

TEST(Term, SortsOfTerms) {
  EXPECT_EQ(sortOfLNTerm(freshTerm("n")), LSortFresh);
  EXPECT_EQ(sortOfLNTerm(natTerm("n")), LSortNat);
  EXPECT_EQ(sortOfLNTerm(fAppAC(NatPlus, {varTerm(LVar("n", LSortNat, 0)), fAppNatOne<LNTerm>()})),
            LSortNat);
  EXPECT_EQ(sortOfLNTerm(fAppNatOne<LNTerm>()), LSortNat);
  EXPECT_EQ(sortOfLNTerm(fAppPair(natTerm("n"), natTerm("m"))), LSortMsg);
  EXPECT_EQ(sortOfLNTerm(varTerm(LVar("t", LSortNode, 2))), LSortNode);
  EXPECT_EQ(sortOfName(frozenName(LVar("x", LSortFresh, 3))), LSortFresh);
  EXPECT_EQ(sortCompare(LSortMsg, LSortNat), std::optional(std::strong_ordering::greater));
  EXPECT_EQ(sortCompare(LSortMsg, LSortNode), std::nullopt);
  EXPECT_EQ(sortCompare(LSortPub, LSortFresh), std::nullopt);
}

TEST(Term, Predicates) {
  NoEq priv{"k", 1, Private, Constructor};
  LNTerm t = fAppPair(fAppNoEq(priv, {mv("x")}), pubTerm("a"));
  EXPECT_TRUE(containsPrivate(t));
  EXPECT_TRUE(containsNoPrivateExcept({"k"}, t));
  EXPECT_FALSE(containsNoPrivateExcept({"j"}, t));
  EXPECT_FALSE(neverContainsFreshPriv(fAppPair(pubTerm("a"), mv("x"))));
  EXPECT_TRUE(neverContainsFreshPriv(fAppPair(pubTerm("a"), varTerm(LVar("p", LSortPub, 0)))));
  EXPECT_EQ(niFactors(fAppAC(Mult, {mv("x"), fAppInv(mv("y"))})), std::vector<LNTerm>{mv("x")});
  EXPECT_FALSE(isSimpleTerm(fAppPair(pubTerm("a"), fAppExp(mv("x"), mv("y")))));
  EXPECT_EQ(getLeftTerm(fAppPair(fAppDiff(mv("a"), mv("b")), mv("c"))), fAppPair(mv("a"), mv("c")));
  EXPECT_EQ(getRightTerm(fAppPair(fAppDiff(mv("a"), mv("b")), mv("c"))),
            fAppPair(mv("b"), mv("c")));
  FunSig red{FunSym(fSym("sdec", 2))};
  LNTerm s = f("sdec", {mv("x"), mv("k")});
  EXPECT_TRUE(elemNotBelowReducible(red, s, s));
  EXPECT_FALSE(elemNotBelowReducible(red, mv("x"), s));
  EXPECT_TRUE(elemNotBelowReducible(red, mv("x"), fAppPair(mv("x"), s)));
  EXPECT_EQ(varsVTerm(fAppPair(mv("y"), fAppPair(mv("x"), mv("y")))),
            (std::vector<LVar>{msgV("y"), msgV("x")}));
  EXPECT_THROW(ltermNodeId_(mv("x")), utils::FatalError);
  EXPECT_EQ(ltermNodeId_(varTerm(LVar("i", LSortNode, 1))), LVar("i", LSortNode, 1));
}

}  // namespace term_test
