// Facts in the term machinery: variables, substitution, and unification and matching, where a
// tag mismatch must never reach the equational-theory solver.
#include <gtest/gtest.h>

#include <set>

#include "Diduro/Model/Fact.hpp"
#include "term/MaudeSig.hpp"
#include "tests/diduro/Model/FactTestUtil.hpp"

namespace diduro {
namespace fact_terms_test {

using namespace diduro::testing;
using term::Equal;
using term::LNTerm;
using term::LVar;

// Stands in for Maude: records what it is asked and answers with a fixed list.
class RecordingSolver : public term::EqTheorySolver {
 public:
  // Reports the signature with exclusive or, so equations between Xor terms are ones the free
  // unifier has to hand over.
  const term::MaudeSig& solverSig() const override { return term::xorMaudeSig(); }
  std::vector<term::LNSubstVFresh> unifyModuloTheory(
      const std::vector<Equal<LNTerm>>& eqs) const override {
    asked.push_back(eqs);
    return answer;
  }
  std::vector<term::LNSubst> matchModuloTheory(
      const std::vector<std::pair<LNTerm, LNTerm>>&) const override {
    // Matching is only counted and finds nothing; the canned answer serves unification alone.
    ++matches;
    return {};
  }
  // The solver interface is const, so the records must be mutable for the overrides to write to
  // them.
  mutable std::vector<std::vector<Equal<LNTerm>>> asked;
  mutable int matches = 0;
  std::vector<term::LNSubstVFresh> answer;
};

// Applies the bindings to a term, so that tests can compare the image of a variable instead of the
// substitution itself.
LNTerm applied(const term::LNSubstVFresh& s, const LNTerm& t) {
  return term::applyMapTerm<term::Name, LVar>(s.svMap, t);
}

LNFact P(Multiplicity m, std::vector<LNTerm> ts) {
  return protoFact(m, "P", std::move(ts));
}

TEST(FactUnify, TagMismatchGivesNoUnifierWithoutTheSolver) {
  auto x = var("x"), y = var("y");
  auto xy = term::fAppAC(term::Xor, {x, y});
  RecordingSolver solver;
  // The solver would answer with one unifier. If a mismatched list reached it, the result would
  // not be empty and the test would notice.
  solver.answer = {term::LNSubstVFresh{}};
  // Beyond the first list, the tags differ in one part at a time: multiplicity, name, then arity.
  // The arity counts even though both facts hold the same single term.
  const std::vector<Equal<LNFact>> lists[] = {
      // The first equation would need the solver; the second's tags differ.
      {{kuFact(xy), kuFact(term::fAppAC(term::Xor, {var("a"), var("b")}))},
       {outFact(x), inFact(x)}},
      {{P(Linear, {xy}), P(Persistent, {xy})}},
      {{protoFact(Linear, "P", std::vector<LNTerm>{x}),
        protoFact(Linear, "Q", std::vector<LNTerm>{x})}},
      {{LNFact{proto(Linear, "P", 1), {}, {x}}, LNFact{proto(Linear, "P", 2), {}, {x}}}},
  };
  for (const auto& eqs : lists) EXPECT_TRUE(unifyLNFactEqs(eqs, &solver).empty());
  EXPECT_FALSE(unifiableLNFacts(P(Linear, {xy}), P(Persistent, {xy}), &solver));
  EXPECT_FALSE(unifiableLNFacts(kuFact(xy), kdFact(xy), &solver));
  // The empty results above could also come from a solver that was asked and then ignored; this
  // shows that it wasn't asked at all, not even for the solvable first equation.
  EXPECT_TRUE(solver.asked.empty());
}

TEST(FactUnify, FreeTermsUnifyNatively) {
  auto x = var("x"), y = var("y"), a = term::pubTerm("a");
  // No solver at all: the native path must not need one.
  auto us = unifyLNFactEqs(
      {{inFact(fAppPair(x, a)), inFact(fAppPair(y, y))}, {P(Linear, {x, y}), P(Linear, {a, a})}},
      nullptr);
  ASSERT_EQ(us.size(), 1u);
  EXPECT_EQ(applied(us[0], x), a);
  EXPECT_EQ(applied(us[0], y), a);

  // Facts unify as the list of their terms: the result is that of the term equations.
  auto direct = term::unifyLNTerm(
      {{term::fAppList<LNTerm>({x, y}), term::fAppList<LNTerm>({a, x})}}, nullptr);
  EXPECT_EQ(unifyLNFactEqs({{P(Linear, {x, y}), P(Linear, {a, x})}}, nullptr), direct);
  // No equations at all still have a unifier, so the result must equal that of the empty term
  // problem and not "no unifier".
  EXPECT_EQ(unifyLNFactEqs({}, nullptr), term::unifyLNTerm({}, nullptr));

  // Different lengths under one tag are the term layer's business: no unifier.
  EXPECT_TRUE(unifyLNFactEqs({{LNFact{proto(Linear, "P", 1), {}, {x}},
                               LNFact{proto(Linear, "P", 1), {}, {x, y}}}},
                             nullptr)
                  .empty());
  // x would have to equal h(x), which no finite term satisfies; the same clash makes the KU pair
  // fail further down.
  EXPECT_TRUE(unifyLNFactEqs({{outFact(app("h", {x})), outFact(x)}}, nullptr).empty());

  EXPECT_TRUE(unifiableLNFacts(kuFact(x), kuFact(app("h", {y})), nullptr));
  EXPECT_FALSE(unifiableLNFacts(kuFact(x), kuFact(app("h", {x})), nullptr));
  // Annotations never decide.
  EXPECT_TRUE(unifiableLNFacts(kuFactAnn({SolveFirst}, x), kuFact(a), nullptr));
  // Two different public constants can't be made equal, with or without annotations.
  EXPECT_FALSE(unifiableLNFacts(inFactAnn({SolveFirst}, a), inFact(term::pubTerm("b")), nullptr));
}

TEST(FactUnify, XorTermsGoToTheSolverAsWrappedTermLists) {
  auto x = var("x"), y = var("y"), a = term::freshTerm("a"), b = term::freshTerm("b");
  RecordingSolver solver;
  term::LNSubstVFresh sigma;
  // The bindings are a ready-made answer: x to a and y to b turn x xor y into a xor b, so the
  // result can be checked by applying it.
  sigma.svMap.emplace(LVar("x", term::LSortMsg, 0), a);
  sigma.svMap.emplace(LVar("y", term::LSortMsg, 0), b);
  solver.answer = {sigma};
  auto xy = term::fAppAC(term::Xor, {x, y});
  auto ab = term::fAppAC(term::Xor, {a, b});
  auto us = unifyLNFactEqs({{kuFact(xy), kuFact(ab)}}, &solver);
  ASSERT_EQ(solver.asked.size(), 1u);
  // One equation between the bare Xor terms arrives: the list wrapped around the terms of a fact
  // has been taken apart before the solver is asked.
  ASSERT_EQ(solver.asked[0].size(), 1u);
  EXPECT_EQ(solver.asked[0][0].eqLHS, xy);
  EXPECT_EQ(solver.asked[0][0].eqRHS, ab);
  ASSERT_EQ(us.size(), 1u);
  EXPECT_EQ(applied(us[0], xy), ab);

  EXPECT_TRUE(unifiableLNFacts(kuFact(xy), kuFact(ab), &solver));
  // An empty answer from the solver means no unifier, and both the yes-or-no question and the full
  // one must pass that on.
  solver.answer = {};
  EXPECT_FALSE(unifiableLNFacts(kuFact(xy), kuFact(ab), &solver));
  EXPECT_TRUE(unifyLNFactEqs({{kuFact(xy), kuFact(ab)}}, &solver).empty());
}

// Live: Maude solves what the free unifier leaves; started once for the whole suite.
const term::MaudeHandle& xorMaude() {
  // The static handle starts the process at the first call and shares it with the later ones. The
  // tests that use it need an executable named maude.
  static const term::MaudeHandle h =
      term::startMaude("maude", term::mappend(term::pairMaudeSig(), term::xorMaudeSig()));
  return h;
}

TEST(FactUnifyLive, XorFactsUnifyThroughMaude) {
  auto x = var("x"), y = var("y"), a = term::freshTerm("a"), b = term::freshTerm("b");
  auto xy = term::fAppAC(term::Xor, {x, y});
  auto ab = term::fAppAC(term::Xor, {a, b});
  auto us = unifyLNFactEqs({{kuFactAnn({SolveFirst}, xy), kuFact(ab)}}, &xorMaude());
  // Modulo AC: x, y take a, b in either order.
  ASSERT_EQ(us.size(), 2u);
  // A set, because the order in which the unifiers arrive doesn't matter, only that both
  // assignments are there.
  std::set<std::pair<LNTerm, LNTerm>> images;
  for (const auto& u : us) {
    EXPECT_EQ(applied(u, xy), ab);
    images.emplace(applied(u, x), applied(u, y));
  }
  EXPECT_EQ(images, (std::set<std::pair<LNTerm, LNTerm>>{{a, b}, {b, a}}));
  EXPECT_TRUE(unifiableLNFacts(kuFact(xy), kuFact(ab), &xorMaude()));
  // Unification works modulo AC without cancellation. The constant a would have to occur in b xor
  // c, and it doesn't, so no choice of x helps.
  EXPECT_FALSE(unifiableLNFacts(kuFact(term::fAppAC(term::Xor, {a, x})),
                                kuFact(term::fAppAC(term::Xor, {b, term::freshTerm("c")})),
                                &xorMaude()));
  EXPECT_FALSE(unifiableLNFacts(kuFact(xy), kdFact(ab), &xorMaude()));
}

TEST(FactUnifyLive, NormFactKeepsTagAndAnnotations) {
  auto x = var("x"), y = var("y");
  LNFact f = protoFactAnn(Persistent, "P", {NoSources},
                          std::vector<LNTerm>{term::fAppAC(term::Xor, {x, x, y}), x});
  LNFact n = normFact(f, xorMaude());
  EXPECT_EQ(n.factTerms, (std::vector<LNTerm>{y, x}));
  EXPECT_EQ(n.factTag, f.factTag);
  EXPECT_EQ(n.factAnnotations, FactAnnotations{NoSources});
}

TEST(FactMatch, PairsTermsInOrder) {
  auto x = var("x"), y = var("y"), a = term::pubTerm("a");
  using M = term::Match<LNTerm>;
  EXPECT_EQ(matchFact(freshFact(x), freshFact(y)), M(term::DelayedMatches<LNTerm>{{{x, y}}}));
  // Matching only pairs the terms, with the first fact on the left. That y would have to be both x
  // and a isn't noticed here, because solving is delayed.
  EXPECT_EQ(matchFact(P(Linear, {x, a}), P(Linear, {y, y})),
            M(term::DelayedMatches<LNTerm>{{{x, y}, {a, y}}}));
  // Two facts without terms match trivially. That empty problem must stay distinct from noMatch,
  // which can't be solved.
  EXPECT_EQ(matchFact(P(Linear, {}), P(Linear, {})), term::emptyMatch<LNTerm>());
  EXPECT_EQ(matchFact(outFact(x), inFact(x)), term::noMatch<LNTerm>());
  EXPECT_EQ(matchFact(P(Linear, {x}), P(Persistent, {x})), term::noMatch<LNTerm>());
  EXPECT_EQ(
      matchFact(LNFact{proto(Linear, "P", 1), {}, {x}}, LNFact{proto(Linear, "P", 1), {}, {x, y}}),
      term::noMatch<LNTerm>());
  // Annotations are ignored.
  EXPECT_EQ(matchFact(kuFactAnn({NoSources}, x), kuFact(y)),
            M(term::DelayedMatches<LNTerm>{{{x, y}}}));
}

TEST(FactTerms, VariablesAreDistinctAndAscending) {
  auto x = var("x"), y = var("y"), n = var("n", term::LSortFresh, 1);
  // y comes first and occurs twice, so a result in order of appearance or with repeats would fail.
  // The fresh n with index 1 comes last although its name sorts before x, so the name alone
  // doesn't decide the order.
  LNFact f = P(Linear, {y, app("h", {x, y}), x, n, term::pubTerm("a")});
  EXPECT_EQ(getFactVariables(f),
            (std::vector<LVar>{LVar("x", term::LSortMsg, 0), LVar("y", term::LSortMsg, 0),
                               LVar("n", term::LSortFresh, 1)}));
  EXPECT_TRUE(getFactVariables(P(Linear, {term::pubTerm("a")})).empty());
}

TEST(FactTerms, SubstitutionAndSize) {
  auto x = var("x"), y = var("y"), a = term::pubTerm("a");
  auto s = term::substFromList<term::Name, LVar>({{LVar("x", term::LSortMsg, 0), app("h", {a})}});
  LNFact f = protoFactAnn(Persistent, "P", {SolveLast}, std::vector<LNTerm>{x, y, x});
  LNFact g = term::apply(s, f);
  EXPECT_EQ(g.factTerms, (std::vector<LNTerm>{app("h", {a}), y, app("h", {a})}));
  EXPECT_EQ(g.factTag, f.factTag);
  EXPECT_EQ(g.factAnnotations, f.factAnnotations);
  EXPECT_EQ(factSize(f), 3u);
  // The size counts symbols and variables: h(a) is 2 and y is 1, so replacing both x gives 2 + 1 +
  // 2 = 5.
  EXPECT_EQ(factSize(g), 5u);
  EXPECT_EQ(factSize(P(Linear, {})), 0u);
}

TEST(FactTerms, FreeVariableTraversals) {
  auto x = var("x"), y = var("y");
  LNFact ku = kuFactAnn({SolveFirst}, fAppPair(y, x));
  std::vector<std::pair<term::Occurrence, LVar>> seen;
  term::foldFreesOcc([&](const term::Occurrence& c, const LVar& v) { seen.emplace_back(c, v); },
                     term::Occurrence{"outer"}, ku);
  ASSERT_EQ(seen.size(), 2u);
  // The tag is put in front of the context passed in, so the innermost place comes first.
  EXPECT_EQ(seen[0].first, (term::Occurrence{"KUFact", "outer"}));
  EXPECT_EQ(seen[0].second, LVar("y", term::LSortMsg, 0));
  EXPECT_EQ(seen[1].second, LVar("x", term::LSortMsg, 0));
  std::vector<term::Occurrence> protoCtx;
  term::foldFreesOcc([&](const term::Occurrence& c, const LVar&) { protoCtx.push_back(c); },
                     term::Occurrence{}, P(Persistent, {x}));
  // A protocol fact adds a single entry that holds multiplicity, name and arity together.
  EXPECT_EQ(protoCtx, (std::vector<term::Occurrence>{{"ProtoFact Persistent \"P\" 1"}}));

  std::vector<LVar> order;
  term::foldFrees([&](const LVar& v) { order.push_back(v); }, P(Linear, {y, x, y}));
  // Every occurrence is reported, repeats included, in the order of the terms: y, x, y.
  // getFactVariables is the one that removes duplicates.
  EXPECT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], LVar("y", term::LSortMsg, 0));
  EXPECT_TRUE(term::frees(P(Linear, {term::pubTerm("a")})).empty());

  LNFact renamed =
      term::mapFrees([](const LVar& v) { return LVar(v.name, v.sort, v.idx + 5); }, ku);
  EXPECT_EQ(renamed, kuFact(fAppPair(var("y", term::LSortMsg, 5), var("x", term::LSortMsg, 5))));
  // The comparison above succeeds against a fact without annotations because equality ignores
  // them, so they need a check of their own.
  EXPECT_EQ(renamed.factAnnotations, FactAnnotations{SolveFirst});
}

TEST(FactTerms, MacrosExpandInEveryTerm) {
  auto x = var("x"), a = term::pubTerm("a");
  // The macro doubles its parameter: twice(x) becomes the pair of x with x, while the constant
  // beside it stays as it is.
  term::LNMacro m{"twice", {LVar("p", term::LSortMsg, 0)}, fAppPair(var("p"), var("p"))};
  LNFact f = protoFactAnn(Linear, "P", {NoSources}, std::vector<LNTerm>{app("twice", {x}), a});
  LNFact g = applyMacroInFact({m}, f);
  EXPECT_EQ(g.factTerms, (std::vector<LNTerm>{fAppPair(x, x), a}));
  EXPECT_EQ(g.factAnnotations, FactAnnotations{NoSources});
  // With no macros, twice is an ordinary function symbol and must be left alone.
  EXPECT_EQ(applyMacroInFact({}, f).factTerms, f.factTerms);
}

TEST(FactTerms, LNFactTextsAndBytes) {
  auto x = var("x"), k = var("k", term::LSortFresh);
  LNFact f = protoFactAnn(Persistent, "St", {SolveLast}, std::vector<LNTerm>{x, k});
  EXPECT_EQ(utils::show(f),
            "Fact {factTag = ProtoFact Persistent \"St\" 2, factAnnotations = fromList "
            "[SolveLast], factTerms = [x,~k]}");
  auto bytes = utils::toBytes(f);
  LNFact back = utils::fromBytes<LNFact>(bytes);
  EXPECT_EQ(back, f);
  // Equality of facts doesn't look at annotations, so losing them on the way through the bytes
  // would go unnoticed without this line.
  EXPECT_EQ(back.factAnnotations, f.factAnnotations);
  // A vector is an eight-byte length followed by the encodings of its elements, with nothing in
  // between.
  EXPECT_EQ(utils::toBytes(std::vector<LNFact>{f, kuFact(x)}).size(),
            8 + bytes.size() + utils::toBytes(kuFact(x)).size());
  try {
    // A KU fact carries one term, so two terms under this tag make it malformed, and the view
    // raises a fatal error.
    kFactView(LNFact{KUFact{}, {}, {x, k}});
    // Reached only if no error was raised; without it the test would then pass silently.
    ADD_FAILURE() << "no error";
  } catch (const utils::FatalError& e) {
    EXPECT_EQ(std::string(e.what()),
              "kFactView\": malformed fact: \"Fact {factTag = KUFact, factAnnotations = fromList "
              "[], factTerms = [x,~k]}");
  }
}

}  // namespace fact_terms_test
}  // namespace diduro
