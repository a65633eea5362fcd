// Fact builders, views, knowledge switches and predicates.
#include <gtest/gtest.h>

#include "Diduro/Model/Fact.hpp"
#include "tests/diduro/Model/FactTestUtil.hpp"

namespace diduro {
namespace fact_view_test {

using namespace diduro::testing;
using term::LNTerm;
using term::LVar;
using SFact = Fact<std::string>;
using Terms = std::vector<std::string>;

TEST(FactBuild, BuildersSetTagAnnotationsAndTerms) {
  const std::string t = "t";
  struct Row {
    SFact built;
    FactTag tag;
  } rows[] = {
      {freshFact(t), FreshFact{}}, {outFact(t), OutFact{}},
      {inFact(t), InFact{}},       {kuFact(t), KUFact{}},
      {kdFact(t), KDFact{}},       {dedLogFact(t), DedFact{}},
      {termFact(t), TermFact{}},   {kLogFact(t), proto(Linear, "K", 1)},
  };
  // The built-in builders and kLogFact all give one term, no annotations and a fact that passes
  // the arity check. kLogFact has no tag of its own: it makes a linear protocol fact K/1.
  for (const auto& r : rows) {
    EXPECT_EQ(r.built.factTag, r.tag);
    EXPECT_TRUE(r.built.factAnnotations.empty());
    EXPECT_EQ(r.built.factTerms, Terms{t});
    EXPECT_EQ(factArity(r.built), 1);
  }
  EXPECT_EQ(inFactAnn({NoSources}, t).factAnnotations, FactAnnotations{NoSources});
  EXPECT_EQ(kuFactAnn({SolveFirst}, t).factTag, FactTag(KUFact{}));
  EXPECT_EQ(kdFactAnn({SolveLast}, t).factAnnotations, FactAnnotations{SolveLast});
  // The arity of a protocol tag comes from the length of the term list, so an empty list gives P/0
  // and the two terms below give Q/2.
  auto p = protoFact(Persistent, "P", Terms{});
  EXPECT_EQ(p.factTag, FactTag(proto(Persistent, "P", 0)));
  auto q = protoFactAnn(Linear, "Q", {SolveLast, NoSources}, Terms{"a", "b"});
  EXPECT_EQ(q.factTag, FactTag(proto(Linear, "Q", 2)));
  // The extra parentheses are needed because the macro would otherwise split its arguments at the
  // comma inside the braces.
  EXPECT_EQ(q.factAnnotations, (FactAnnotations{NoSources, SolveLast}));
}

TEST(FactBuild, Modifiers) {
  SFact f = protoFactAnn(Linear, "A", {NoSources}, Terms{"x"});
  SFact g = annotateFact({SolveFirst}, f);
  // annotateFact adds to the annotations already there and does not replace them, so an empty set
  // or one already present changes nothing.
  EXPECT_EQ(g.factAnnotations, (FactAnnotations{SolveFirst, NoSources}));
  EXPECT_EQ(annotateFact({}, f).factAnnotations, f.factAnnotations);
  EXPECT_EQ(annotateFact({NoSources}, f).factAnnotations, f.factAnnotations);

  // Switching between KU and KD changes the tag and keeps the annotations, here SolveLast.
  SFact ku = kuFactAnn({SolveLast}, std::string("m"));
  SFact kd = convertKUtoKD(ku);
  EXPECT_EQ(kd.factTag, FactTag(KDFact{}));
  EXPECT_EQ(kd.factAnnotations, FactAnnotations{SolveLast});
  EXPECT_EQ(convertKDtoKU(kd).factTag, FactTag(KUFact{}));
  // A fact without the expected source tag comes back with its tag unchanged, and that includes a
  // KD fact given to convertKUtoKD. No error is raised.
  for (const SFact& other : {kd, outFact(std::string("m")), f}) {
    EXPECT_EQ(convertKUtoKD(other).factTag, other.factTag);
  }
  EXPECT_EQ(convertKDtoKU(ku).factTag, FactTag(KUFact{}));
  EXPECT_EQ(convertKDtoKU(f).factTag, f.factTag);
}

// What each view gives for each kind of fact: "-" absent, "!" the malformed-fact error, else
// the payload's terms joined by commas (and the direction for kFactView).
std::string viewResult(const char* view, const SFact& f) {
  // An empty list gives "[]", which keeps a view of no terms apart from "-" for no view. The comma
  // depends on the text so far being non-empty, so terms in the table must not be empty strings.
  auto join = [](const Terms& ts) {
    std::string s;
    for (const auto& t : ts) s += (s.empty() ? "" : ",") + t;
    return "[" + s + "]";
  };
  try {
    std::string v(view);
    if (v == "proto") {
      auto r = protoFactView(f);
      return r ? join(*r) : "-";
    }
    if (v == "out" || v == "in" || v == "ded") {
      // A name other than out or in ends at dedFactView, which is correct only because of the
      // condition above.
      auto r = v == "out" ? outFactView(f) : v == "in" ? inFactView(f) : dedFactView(f);
      return r ? *r : "-";
    }
    if (v == "k") {
      auto r = kFactView(f);
      return r ? utils::show(r->first) + " " + r->second : "-";
    }
    // Any view name not handled so far lands here, and all but protoOrIn select
    // protoOrOutFactView, so a misspelt name in the table would test that view.
    auto r = v == "protoOrIn" ? protoOrInFactView(f) : protoOrOutFactView(f);
    return r ? join(*r) : "-";
  } catch (const utils::FatalError&) {
    return "!";
  }
}

TEST(FactView, ViewTable) {
  const std::string m = "m";
  // The position of a fact is its column in the results below, so a fact added, removed or moved
  // here needs the same change in every row and in the array size 15.
  const SFact facts[] = {
      protoFact(Linear, "P", Terms{"a", "b"}),  // 0
      protoFact(Linear, "KU", Terms{"a"}),      // 1: only the tag counts, not the name
      SFact{proto(Linear, "E", 3), {}, {}},     // 2: arity in the tag is not looked at
      outFact(m),
      inFact(m),
      dedLogFact(m),
      kuFact(m),
      kdFact(m),
      freshFact(m),
      termFact(m),
      SFact{OutFact{}, {}, {}},
      SFact{InFact{}, {}, {"a", "b"}},
      SFact{DedFact{}, {}, {}},
      SFact{KUFact{}, {}, {"a", "b"}},
      SFact{KDFact{}, {}, {}},
  };
  // A view reports a wrong term count only for a tag it handles itself. Out() gives "!" under out
  // and protoOrOut but "-" under in. Protocol facts are never malformed here: E has arity 3 and no
  // terms, yet gives "[]".
  struct Row {
    const char* view;
    const char* results[15];
  } rows[] = {
      // facts: P(a,b) KU(a) E() Out In Ded KU KD Fr Term Out() In(a,b) Ded() KU(a,b) KD()
      {"proto", {"[a,b]", "[a]", "[]", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
      {"out", {"-", "-", "-", "m", "-", "-", "-", "-", "-", "-", "!", "-", "-", "-", "-"}},
      {"in", {"-", "-", "-", "-", "m", "-", "-", "-", "-", "-", "-", "!", "-", "-", "-"}},
      {"ded", {"-", "-", "-", "-", "-", "m", "-", "-", "-", "-", "-", "-", "!", "-", "-"}},
      {"k", {"-", "-", "-", "-", "-", "-", "UpK m", "DnK m", "-", "-", "-", "-", "-", "!", "!"}},
      {"protoOrIn",
       {"[a,b]", "[a]", "[]", "-", "[m]", "-", "-", "-", "-", "-", "-", "!", "-", "-", "-"}},
      {"protoOrOut",
       {"[a,b]", "[a]", "[]", "[m]", "-", "-", "-", "-", "-", "-", "!", "-", "-", "-", "-"}},
  };
  // Seven views over fifteen facts make 105 checks, and the message names the view and the column
  // of a failing one.
  for (const auto& r : rows)
    for (std::size_t i = 0; i < std::size(facts); ++i)
      EXPECT_EQ(viewResult(r.view, facts[i]), r.results[i]) << r.view << " of fact " << i;
}

TEST(FactView, MalformedFactErrorText) {
  struct Row {
    // The call is wrapped so that it runs inside the try block below and not while the table is
    // built.
    std::function<void()> run;
    const char* text;
  } rows[] = {
      {[] {
         kFactView(SFact{KUFact{}, {SolveFirst}, {"a", "b"}});
       },
       "kFactView\": malformed fact: \"Fact {factTag = KUFact, factAnnotations = fromList "
       "[SolveFirst], factTerms = [\"a\",\"b\"]}"},
      {[] {
         // The error names kFactView although isKFact was called, so the predicate gets its answer
         // through that view and throws on a malformed K fact instead of returning false.
         isKFact(SFact{KDFact{}, {}, {}});
       },
       "kFactView\": malformed fact: \"Fact {factTag = KDFact, factAnnotations = fromList [], "
       "factTerms = []}"},
      {[] {
         outFactView(SFact{OutFact{}, {}, {}});
       },
       "outFactView\": malformed fact: \"Fact {factTag = OutFact, factAnnotations = fromList [], "
       "factTerms = []}"},
      {[] {
         // The combined view reports its own name, not that of inFactView.
         protoOrInFactView(SFact{InFact{}, {}, {}});
       },
       "protoOrInFactView\": malformed fact: \"Fact {factTag = InFact, factAnnotations = "
       "fromList [], factTerms = []}"},
  };
  for (const auto& r : rows) {
    try {
      r.run();
      ADD_FAILURE() << "no error: " << r.text;
    } catch (const utils::FatalError& e) {
      EXPECT_EQ(std::string(e.what()), r.text);
    }
  }
}

// A fact is solved first or last through its annotation or through a protocol name that starts
// with F_ or L_. The prefix needs the capital letter and the underscore, so FKey and f_key do not
// count. The three answers are independent: one fact can be both first and last, and NoSources
// does not cancel the prefix.
TEST(FactView, SolveFirstLastNoSources) {
  struct Row {
    SFact fact;
    bool first, last, noSources;
  } rows[] = {
      {protoFact(Linear, "F_Key", Terms{}), true, false, false},
      {protoFact(Persistent, "F_Key", Terms{}), true, false, false},
      {protoFactAnn(Linear, "Key", {SolveFirst}, Terms{}), true, false, false},
      {protoFact(Linear, "L_Key", Terms{}), false, true, false},
      {protoFactAnn(Linear, "Key", {SolveFirst, SolveLast}, Terms{}), true, true, false},
      {protoFact(Linear, "FKey", Terms{}), false, false, false},
      {protoFact(Linear, "LKey", Terms{}), false, false, false},
      {protoFact(Linear, "f_key", Terms{}), false, false, false},
      {protoFactAnn(Linear, "F_Key", {NoSources}, Terms{}), true, false, true},
      {kuFactAnn({SolveLast, NoSources}, std::string("m")), false, true, true},
      {inFact(std::string("m")), false, false, false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(isSolveFirstFact(r.fact), r.first) << utils::show(r.fact);
    EXPECT_EQ(isSolveLastFact(r.fact), r.last) << utils::show(r.fact);
    EXPECT_EQ(isNoSourcesFact(r.fact), r.noSources) << utils::show(r.fact);
  }
}

TEST(FactView, TrivialFacts) {
  auto x = var("x"), y = var("y");
  // These must agree with var() above in name, sort and index, since the result holds the bare
  // variables and not terms.
  LVar vx("x", term::LSortMsg, 0), vy("y", term::LSortMsg, 0);
  auto tf = [](std::vector<LNTerm> ts) { return isTrivialFact(protoFact(Linear, "A", ts)); };
  // A fact without terms is trivial and gives an empty list, which differs from the absent result
  // of the failing cases.
  EXPECT_EQ(tf({}), std::optional<std::vector<LVar>>(std::vector<LVar>{}));
  // The variables come back in term order, not sorted, as the swapped pair below shows.
  EXPECT_EQ(tf({x, y}), (std::optional<std::vector<LVar>>({vx, vy})));
  EXPECT_EQ(tf({y, x}), (std::optional<std::vector<LVar>>({vy, vx})));
  // One offending term is enough: a repeated variable, a sort other than LSortMsg, a constant or a
  // function application. In the last list the two x are not adjacent, so comparing neighbours
  // alone would miss them.
  const std::vector<LNTerm> failing[] = {
      {x, x},
      {x, var("k", term::LSortFresh)},
      {var("p", term::LSortPub)},
      {var("i", term::LSortNode)},
      {var("n", term::LSortNat)},
      {term::pubTerm("a")},
      {x, app("h", {y})},
      {x, var("x", term::LSortMsg, 1), x},
  };
  for (const auto& ts : failing) EXPECT_FALSE(tf(ts).has_value());
  // Same name, other index: two distinct variables.
  EXPECT_TRUE(tf({x, var("x", term::LSortMsg, 1)}).has_value());
}

TEST(FactView, NewVariables) {
  // The indices differ on purpose, 0 for x and y, 1 for i and k, 2 for z, so that the index
  // decides before the name in the order expected below.
  auto x = var("x"), y = var("y"), z = var("z", term::LSortMsg, 2);
  auto i = var("i", term::LSortNode, 1), k = var("k", term::LSortFresh, 1);
  auto P = [](std::vector<LNTerm> ts) { return protoFact(Linear, "P", std::move(ts)); };
  EXPECT_TRUE(newVariables({P({x})}, {}).empty());
  // x occurs in a premise; y twice in conclusions; order by index, then sort, then name.
  auto nv = newVariables({P({x})}, {P({z, app("h", {x, y})}), outFact(y), P({i, k})});
  // x is dropped although it also occurs inside h(x, y), and y, found there and in the Out fact,
  // is listed once. Index 0 puts y first, then k and i share index 1 and the sort places fresh
  // before node, and z with index 2 comes last.
  EXPECT_EQ(nv, (std::vector<LNTerm>{y, k, i, z}));
}

}  // namespace fact_view_test
}  // namespace diduro
