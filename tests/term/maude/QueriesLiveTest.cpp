// Unification, matching, variants and normal forms against the installed Maude, for every
// builtin theory, compared order-insensitively with hand-checked answers.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <thread>

#include "Fixtures.hpp"
#include "term/maude/Queries.hpp"

namespace term::maude {
namespace queries_live_test {

using namespace testing;
using namespace std::chrono_literals;
using Set = std::multiset<std::string>;

// One process per signature for the whole suite.
MaudeProcess& maude(const std::string& module) {
  static std::map<std::string, std::unique_ptr<MaudeProcess>> ps;
  auto& p = ps[module];
  if (!p) p = std::make_unique<MaudeProcess>("maude", goldenDesc(module));
  return *p;
}

const Limits kLimits{};

Set unify(const std::string& m, TermPairs<Name> eqs) {
  return showAll(unifyModuloAxioms(maude(m), kLimits, eqs));
}
Set unifyE(const std::string& m, TermPairs<Name> eqs) {
  return showAll(unifyModuloEquations(maude(m), kLimits, eqs));
}
Set variants(const std::string& m, const LNTerm& t) {
  return showAll(variantsOf(maude(m), kLimits, t));
}

const LNTerm x = msgVar("x"), y = msgVar("y", 1), z = msgVar("z", 2);
const LNTerm a = pubTerm("a"), b = pubTerm("b"), c = pubTerm("c"), g = pubTerm("g");
const LNTerm k = freshTerm("k");

TEST(MaudeQueriesLive, FreeSymbolsWithUserEquations) {
  // Unification works modulo the axioms only: the user's equation is not used.
  EXPECT_EQ(unify("free", {{sdec(senc(x, a), a), k}}), Set{});
  EXPECT_EQ(unify("free", {{pair(x, y), pair(a, z)}}),
            (Set{"{x.0:Msg -> 'a', y.1:Msg -> y.3:Msg, z.2:Msg -> y.3:Msg}"}));
  EXPECT_EQ(unify("free", {{x, h(x)}}), Set{});  // occurs check
  // Full equational unification uses it.
  EXPECT_EQ(unifyE("free", {{sdec(x, a), k}}), (Set{"{x.0:Msg -> senc(~'k','a')}"}));
  EXPECT_EQ(variants("free", sdec(x, y)),
            (Set{"{x.0:Msg -> x.2:Msg, y.1:Msg -> y.3:Msg}",
                 "{x.0:Msg -> senc(x.2:Msg,y.3:Msg), y.1:Msg -> y.3:Msg}"}));
  // Pairing's destructors are equations like any other.
  EXPECT_EQ(variants("free", fAppFst(x)).size(), 2u);
}

TEST(MaudeQueriesLive, DiffieHellman) {
  LNTerm e = fAppExp(g, mult({y, z}));
  EXPECT_EQ(unify("dh", {{fAppExp(g, x), e}}),
            (Set{"{x.0:Msg -> mult(y.3:Msg,z.4:Msg), y.1:Msg -> y.3:Msg, z.2:Msg -> z.4:Msg}"}));
  // Modulo the equations exp(exp(g, x), y) = exp(g, ~k*~l) has 16 unifiers; modulo AC none.
  LNTerm l = freshTerm("l");
  TermPairs<Name> p{{fAppExp(fAppExp(g, x), y), fAppExp(g, mult({k, l}))}};
  EXPECT_EQ(unify("dh", p), Set{});
  EXPECT_EQ(unifyE("dh", p).size(), 16u);
  EXPECT_EQ(variants("dh", list({x, fAppInv(x)})).size(), 4u);
  EXPECT_EQ(variants("dh", fAppExp(x, freshVar("y", 1))).size(), 7u);
  // The exponentiation destructor template.
  EXPECT_EQ(variants("dh", list({x, y, fAppExp(x, y)})).size(), 48u);
  Normalised n =
      normalForms(maude("dh"), kLimits,
                  {fAppExp(fAppExp(g, k), fAppInv(k)), mult({k, fAppInv(k)}), fAppExp(g, x)});
  EXPECT_FALSE(n.wereNormal);
  EXPECT_EQ(n.terms, (std::vector<LNTerm>{g, fAppOne<LNTerm>(), fAppExp(g, x)}));
}

TEST(MaudeQueriesLive, BilinearPairing) {
  LNTerm l = freshTerm("l");
  Normalised n = normalForms(maude("bp"), kLimits, {fAppEMap(fAppPMult(k, a), fAppPMult(l, b))});
  EXPECT_EQ(n.terms[0], fAppExp(fAppEMap(a, b), mult({k, l})));
  EXPECT_EQ(variants("bp", list({x, y, fAppPMult(y, x)})).size(), 47u);
  // em is commutative: em(x, 'a') = em('b', y) binds x to 'b' and y to 'a'.
  EXPECT_EQ(unify("bp", {{fAppEMap(x, a), fAppEMap(b, y)}}),
            (Set{"{x.0:Msg -> 'b', y.1:Msg -> 'a'}"}));
}

TEST(MaudeQueriesLive, ExclusiveOr) {
  EXPECT_EQ(unify("xor", {{xor_({x, y}), a}}), Set{});
  EXPECT_EQ(unifyE("xor", {{xor_({x, y}), a}}),
            (Set{"{x.0:Msg -> 'a', y.1:Msg -> zero()}", "{x.0:Msg -> zero(), y.1:Msg -> 'a'}",
                 "{x.0:Msg -> xor('a',y.2:Msg), y.1:Msg -> y.2:Msg}",
                 "{x.0:Msg -> x.2:Msg, y.1:Msg -> xor('a',x.2:Msg)}"}));
  // The identity and the cancellations.
  EXPECT_EQ(
      variants("xor", xor_({x, y})),
      (Set{"{x.0:Msg -> x.2:Msg, y.1:Msg -> y.3:Msg}", "{x.0:Msg -> zero(), y.1:Msg -> y.2:Msg}",
           "{x.0:Msg -> x.2:Msg, y.1:Msg -> zero()}", "{x.0:Msg -> x.2:Msg, y.1:Msg -> x.2:Msg}",
           "{x.0:Msg -> xor(x.2:Msg,x.3:Msg), y.1:Msg -> xor(x.2:Msg,x.4:Msg)}",
           "{x.0:Msg -> xor(y.2:Msg,x.3:Msg), y.1:Msg -> y.2:Msg}",
           "{x.0:Msg -> x.2:Msg, y.1:Msg -> xor(x.2:Msg,x.3:Msg)}"}));
  Normalised n = normalForms(maude("xor"), kLimits, {xor_({x, k, x, fAppZero<LNTerm>()})});
  EXPECT_EQ(n.terms[0], k);
}

TEST(MaudeQueriesLive, MultisetAndNaturalNumbers) {
  EXPECT_EQ(unify("multiset", {{mun({x, y}), mun({a, b, c})}}),
            (Set{"{x.0:Msg -> 'a', y.1:Msg -> union('b','c')}",
                 "{x.0:Msg -> 'b', y.1:Msg -> union('a','c')}",
                 "{x.0:Msg -> 'c', y.1:Msg -> union('a','b')}",
                 "{x.0:Msg -> union('a','b'), y.1:Msg -> 'c'}",
                 "{x.0:Msg -> union('a','c'), y.1:Msg -> 'b'}",
                 "{x.0:Msg -> union('b','c'), y.1:Msg -> 'a'}"}));
  EXPECT_EQ(showAll(matchModuloAxioms(maude("multiset"), kLimits, {{mun({a, b, c}), mun({x, y})}}))
                .size(),
            6u);
  // Maude narrows a message variable under the natural-number sum to the natural-number sort.
  LNTerm one = fAppNatOne<LNTerm>();
  EXPECT_EQ(unify("nat", {{fAppAC(NatPlus, std::vector<LNTerm>{x, one}), y}}),
            (Set{"{x.0:Msg -> x.2:TNat, y.1:Msg -> tplus(x.2:TNat,tone())}"}));
  LNTerm n = natTerm("n"), i = natVar("i"), j = natVar("j", 1);
  EXPECT_EQ(unify("nat", {{fAppAC(NatPlus, std::vector<LNTerm>{i, j}),
                           fAppAC(NatPlus, std::vector<LNTerm>{one, one, n})}})
                .size(),
            4u);
}

TEST(MaudeQueriesLive, MatchingBindsOnlyPatternVariables) {
  MaudeProcess& p = maude("free");
  // A variable of both sides: one-way matching keeps the subject's variable as a constant.
  EXPECT_EQ(showAll(matchModuloAxioms(p, kLimits, {{pair(a, x), pair(x, y)}})),
            (Set{"{x.0:Msg -> 'a', y.1:Msg -> x.0:Msg}"}));
  EXPECT_EQ(showAll(matchModuloAxioms(p, kLimits, {{pair(a, y), pair(x, freshVar("n"))}})), Set{});
  EXPECT_EQ(showAll(matchModuloAxioms(p, kLimits, {{a, x}, {h(k), h(y)}})),
            (Set{"{x.0:Msg -> 'a', y.1:Msg -> ~'k'}"}));
  // The equations are not used.
  EXPECT_EQ(showAll(matchModuloAxioms(p, kLimits, {{sdec(senc(a, k), k), a}})), Set{});
}

TEST(MaudeQueriesLive, PlainProblemsAreAnsweredWithoutMaude) {
  MaudeProcess& p = maude("dh");
  MemoStats before = p.stats();
  EXPECT_EQ(unify("dh", {}), Set{"{}"});
  EXPECT_EQ(unify("dh", {{a, a}, {h(k), h(k)}}), Set{"{}"});
  EXPECT_EQ(unify("dh", {{pair(x, a), fAppExp(x, y)}}), Set{});
  EXPECT_EQ(unify("dh", {{list({x}), list({x, y})}}), Set{});
  // Ground sides under full equational unification: compared by their normal forms, since
  // Maude's variant unification can crash on them.
  EXPECT_EQ(unifyE("dh", {{fAppExp(fAppExp(g, k), fAppInv(k)), g}}), Set{"{}"});
  EXPECT_EQ(variants("dh", fAppExp(g, k)), Set{"{}"});
  EXPECT_TRUE(normalForms(p, kLimits, {pair(x, h(k))}).wereNormal);
  MemoStats after = p.stats();
  // Only the ground normal-form comparison went to Maude.
  EXPECT_EQ(after.hits + after.misses, before.hits + before.misses + 1);
}

TEST(MaudeQueriesLive, FailuresAreErrorsNeverEmptyAnswers) {
  MaudeProcess& p = maude("free");
  // A symbol the signature does not have.
  EXPECT_THROW(unifyModuloAxioms(p, kLimits, {{fAppExp(x, y), a}}), utils::FatalError);
  // A runaway variant computation ends at the deadline, and the next query works.
  MaudeProcess q("maude", goldenDesc("dh"));
  Limits tight;
  tight.variants = 300ms;
  EXPECT_THROW(variantsOf(q, tight, fAppExp(x, mult({y, z}))), utils::FatalError);
  EXPECT_EQ(variantsOf(q, tight, list({x, fAppInv(x)})).size(), 4u);
  EXPECT_EQ(q.starts(), 2u);
}

TEST(MaudeQueriesLive, ParallelQueriesGetSingleThreadAnswers) {
  MaudeProcess& p = maude("dh");
  std::vector<TermPairs<Name>> problems = {
      {{fAppExp(g, x), fAppExp(g, mult({y, z}))}},
      {{mult({x, y}), mult({k, a, b})}},
      {{pair(x, fAppInv(y)), pair(a, fAppInv(k))}},
      {{fAppExp(x, k), fAppExp(a, y)}},
  };
  std::vector<Set> expected;
  for (const auto& pr : problems) expected.push_back(showAll(unifyModuloAxioms(p, kLimits, pr)));
  std::vector<std::thread> threads;
  std::atomic<int> wrong = 0;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // A fresh process per thread would hide races; all threads share the one process, and
      // distinct texts keep the memo from answering for Maude.
      for (int i = 0; i < 50; ++i) {
        std::size_t j = static_cast<std::size_t>(t + i) % problems.size();
        TermPairs<Name> pr = problems[j];
        std::string w = "w" + std::to_string(t) + "_" + std::to_string(i);
        pr.push_back({varTerm(LVar(w, LSortMsg, 0)), a});
        auto got = unifyModuloAxioms(p, kLimits, pr);
        for (auto& s : got) std::erase_if(s, [&](const auto& b) { return b.first.name == w; });
        if (showAll(got) != expected[j]) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace queries_live_test
}  // namespace term::maude

namespace term::maude {
namespace queries_live_test {

using namespace testing;

TEST(MaudeQueriesLive, LocalAnswersAreMaudesAnswers) {
  MaudeProcess& p = maude("dh");
  const LNTerm x = msgVar("x"), y = msgVar("y", 1);
  const LNTerm a = pubTerm("a"), b = pubTerm("b"), k = freshTerm("k"), l = freshTerm("l");
  const std::vector<TermPairs<Name>> problems = {
      {{a, a}},
      {{a, b}},
      {{mult({k, l}), mult({l, k})}},
      {{fAppExp(a, k), fAppExp(a, l)}},
      {{pair(x, a), fAppExp(x, y)}},
      {{list({x}), list({x, y})}},
      {{fAppInv(x), mult({x, y})}},
      {{pair(a, k), pair(a, k)}, {x, a}},
  };
  for (const auto& pr : problems) {
    for (bool variantForm : {false, true}) {
      auto local = detail::unify(p, Limits{}, NameSortOf{}, pr, variantForm, true);
      auto asked = detail::unify(p, Limits{}, NameSortOf{}, pr, variantForm, false);
      EXPECT_EQ(showAll(local), showAll(asked)) << show(pr[0].first) << " = " << show(pr[0].second);
    }
  }
  // A ground term has one variant, the empty substitution, as Maude says too.
  Encoder<Name, NameSortOf> enc(p.symbols(), {});
  std::string cmd = "get variants in THY : " + enc.term(fAppExp(fAppExp(a, k), fAppInv(k))) + " .";
  auto vs = parseVariants(
      p.call(cmd, CallKind::Variants, Limits{}, [](const std::string& r) { return r; }));
  ASSERT_EQ(vs.size(), 1u);
  EXPECT_TRUE(vs[0].subst.empty());
  EXPECT_EQ(variantsOf(p, Limits{}, fAppExp(fAppExp(a, k), fAppInv(k))).size(), 1u);
}

TEST(MaudeQueriesLive, FrozenAndNodeConstantsKeepTheirSorts) {
  MaudeProcess& p = maude("free");
  LNTerm frozenMsg = nameTerm(Name{FrozenName, "LSortMsg:x:3"});
  LNTerm frozenFresh = nameTerm(Name{FrozenName, "LSortFresh:n:1"});
  LNTerm node = nameTerm(Name{NodeName, "i"});
  auto ask = [&](LNTerm l, LNTerm r) { return showAll(unifyModuloAxioms(p, Limits{}, {{l, r}})); };
  // A frozen message variable is a message constant: a message variable takes it, a fresh
  // variable does not; a frozen fresh variable is a fresh constant.
  EXPECT_EQ(ask(h(msgVar("x")), h(frozenMsg)), (Set{"{x.0:Msg -> 'LSortMsg:x:3'}"}));
  EXPECT_EQ(ask(h(freshVar("n")), h(frozenMsg)), Set{});
  EXPECT_EQ(ask(h(freshVar("n")), h(frozenFresh)).size(), 1u);
  EXPECT_EQ(ask(list({nodeVar("j")}), list({node})), (Set{"{j.0:Node -> #'i'}"}));
  EXPECT_EQ(ask(list({msgVar("x")}), list({node})), Set{});
}

TEST(MaudeQueriesLive, BilinearMapTemplateHasFortyEightVariants) {
  const LNTerm x = msgVar("x"), y = msgVar("y", 1);
  EXPECT_EQ(variantsOf(maude("bp"), Limits{}, list({x, y, fAppEMap(x, y)})).size(), 48u);
}

}  // namespace queries_live_test
}  // namespace term::maude

namespace term::maude {
namespace queries_live_test {

using namespace testing;

TEST(MaudeQueriesLive, LargeAnswersArriveWhole) {
  // Three against four multiset elements: 2161 unifiers, about half a megabyte of answer.
  std::vector<LNTerm> l, r;
  for (int i = 0; i < 3; ++i) l.push_back(msgVar("x", i));
  for (int i = 0; i < 4; ++i) r.push_back(msgVar("y", 10 + i));
  auto us = unifyModuloAxioms(maude("multiset"), Limits{}, {{mun(l), mun(r)}});
  EXPECT_EQ(us.size(), 2161u);
  for (const auto& u : us) EXPECT_EQ(u.size(), 7u);
}

}  // namespace queries_live_test
}  // namespace term::maude

namespace term::maude {
namespace queries_live_test {

using namespace testing;

// Random ground group terms over four fresh names.
LNTerm randomGroupTerm(std::mt19937& rng, int depth) {
  int pick = static_cast<int>(rng() % (depth > 0 ? 5 : 2));
  switch (pick) {
    case 0:
      return freshTerm("k" + std::to_string(rng() % 4));
    case 1:
      return rng() % 3 == 0 ? fAppOne<LNTerm>() : freshTerm("k" + std::to_string(rng() % 4));
    case 2:
      return fAppInv(randomGroupTerm(rng, depth - 1));
    default:
      return mult({randomGroupTerm(rng, depth - 1), randomGroupTerm(rng, depth - 1)});
  }
}

// The group laws hold of the normal forms, and normal forms are normal: checked on random terms
// in a few batched queries.
TEST(MaudeQueriesLive, GroupAndXorLawsHoldOfNormalForms) {
  std::mt19937 rng(3);
  MaudeProcess& p = maude("dh");
  LNTerm one = fAppOne<LNTerm>(), g = pubTerm("g");
  std::vector<LNTerm> lhs, rhs;
  for (int i = 0; i < 150; ++i) {
    LNTerm t = randomGroupTerm(rng, 3), u = randomGroupTerm(rng, 3);
    lhs.insert(lhs.end(), {mult({t, fAppInv(t)}), fAppInv(fAppInv(t)), mult({t, one}),
                           mult({fAppInv(t), fAppInv(u)}), fAppExp(fAppExp(g, t), u)});
    rhs.insert(rhs.end(), {one, t, t, fAppInv(mult({t, u})), fAppExp(g, mult({t, u}))});
  }
  auto l = normalForms(p, Limits{}, lhs).terms, r = normalForms(p, Limits{}, rhs).terms;
  for (std::size_t i = 0; i < l.size(); ++i)
    EXPECT_EQ(l[i], r[i]) << show(lhs[i]) << " vs " << show(rhs[i]);
  EXPECT_TRUE(normalForms(p, Limits{}, l).wereNormal);

  MaudeProcess& q = maude("xor");
  LNTerm zero = fAppZero<LNTerm>();
  std::vector<LNTerm> xl, xr;
  for (int i = 0; i < 100; ++i) {
    LNTerm t = freshTerm("k" + std::to_string(rng() % 5)),
           u = freshTerm("k" + std::to_string(rng() % 5));
    LNTerm s = xor_({t, u, freshTerm("k" + std::to_string(rng() % 5))});
    xl.insert(xl.end(), {xor_({s, s}), xor_({s, u, u}), xor_({s, zero})});
    xr.insert(xr.end(), {zero, s, s});
  }
  auto a = normalForms(q, Limits{}, xl).terms, b = normalForms(q, Limits{}, xr).terms;
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << show(xl[i]);
  // Without the extension equations narrowing would miss x = k xor l here.
  auto k = freshTerm("k"), l2 = freshTerm("l");
  EXPECT_EQ(showAll(unifyModuloEquations(q, Limits{}, {{xor_({msgVar("x"), k}), l2}})),
            (Set{"{x.0:Msg -> xor(~'k',~'l')}"}));
}

}  // namespace queries_live_test
}  // namespace term::maude
