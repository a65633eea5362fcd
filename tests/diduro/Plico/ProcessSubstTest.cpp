// Substitution into processes and the let-capture check.
#include <gtest/gtest.h>

#include "Diduro/Plico/ProcessSubst.hpp"
#include "tests/diduro/Plico/PlicoBuild.hpp"

namespace diduro {
namespace process_subst_test {

using namespace plico_test;

// Pairs each variable with its image; a variable without a pair is outside the domain and stays as
// it is.
PlicoSubst subst(std::vector<std::pair<PlicoLVar, PlicoTerm>> ps) {
  return term::substFromList<term::Name, PlicoLVar>(ps);
}

// Runs f and returns the capture it raised, or nothing if it finished. Other exception types pass
// through and fail the calling test, which the last check on annotation locations depends on.
template <class F>
std::optional<CapturedEx> captured(F&& f) {
  try {
    f();
  } catch (const LetExceptions& e) {
    return e.value();
  }
  return std::nullopt;
}

TEST(LetCapture, BindersOfTheDomainRaise) {
  PlicoLVar x = pv("x"), y = pv("y");
  // The domain is x alone, so just the cases that bind exactly this x may raise.
  PlicoSubst s = subst({{x, c("a")}});
  struct Case {
    const char* what;
    PP p;
    std::optional<CapturedEx> expected;
  };
  // "new" has its binder one level below the root. A compound message raises nothing, because the
  // input is not the bare variable. In the last case both branches would raise, and CapturedNew
  // shows that the left one is visited first.
  std::vector<Case> cases = {
      {"new", act(out(c("m")), act(newA(x), nil())), CapturedEx{CapturedNew, x}},
      {"lookup", comb(Lookup<PlicoLVar>{c("k"), x}, nil(), nil()), CapturedEx{CapturedLookup, x}},
      {"input of x", act(in(v(x)), nil()), CapturedEx{CapturedIn, x}},
      {"compound input", act(in(f("pair", {v(x), v(y)})), nil()), std::nullopt},
      {"typed x is another variable", act(newA(pv("x", 0, "T")), nil()), std::nullopt},
      {"right after left", comb(Parallel{}, act(newA(x), nil()), act(in(v(x)), nil())),
       CapturedEx{CapturedNew, x}},
  };
  // The cases differ in process and expectation only; the trace names the one that failed.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(captured([&] { applyM(s, k.p); }), k.expected);
  }
  // "pat_" variables may be bound by an input: the message becomes the image.
  PlicoLVar pat = pv("pat_x");
  // The pattern variable is in the domain and is a bare input message, the shape that raises for a
  // plain x.
  PP p = act(in(v(pat)), nil());
  EXPECT_EQ(applyM(subst({{pat, c("a")}}), p), act(in(c("a")), nil()));
  EXPECT_EQ(applyM(s, act(in(f("pair", {v(x), v(y)})), nil())),
            act(in(f("pair", {c("a"), v(y)})), nil()));
}

TEST(LetCapture, MessagesAndDebugText) {
  PlicoLVar x = pv("x");
  CapturedEx e{CapturedIn, x};
  EXPECT_EQ(prettyLetExceptions(e),
            "Error: The variable x appears in a let-expression that is captured in input. This is "
            "likely unintend. To proceed nonetheless, please rename the variable to pat_x "
            "throughout.");
  // A typed variable appears with its type, and the place reads "lookup" instead of "input".
  EXPECT_NE(prettyLetExceptions(CapturedEx{CapturedLookup, pv("y", 0, "T")})
                .find("variable y:T appears in a let-expression that is captured in lookup."),
            std::string::npos);
  EXPECT_EQ(utils::show(e), "CapturedEx CapturedIn x");
  std::string s;
  // Precedence 11 is that of a constructor argument, so the text gains parentheses that show
  // leaves out.
  utils::showsPrec(s, 11, e);
  EXPECT_EQ(s, "(CapturedEx CapturedIn x)");
  EXPECT_EQ(utils::show(CapturedNew), "CapturedNew");
  EXPECT_STREQ(LetExceptions(e).what(), "CapturedEx CapturedIn x");
}

TEST(ProcessSubst, EmptySubstitutionAndNullNodes) {
  PlicoLVar x = pv("x");
  // Contains binders of x (new and input) and x in match sets and annotations. An empty
  // substitution has no domain, so nothing is captured and the process must come back equal.
  PP p = comb(Let<PlicoLVar>{v(x), c("a"), {x}},
              act(newA(x), act(in(v(x), {x}), nil(ann({"N"}, c("n"))))), nil(), ann({"C"}, v(x)));
  EXPECT_EQ(applyM(PlicoSubst{}, p), p);
  EXPECT_EQ(apply(PlicoSubst{}, p), p);
  EXPECT_EQ(apply(term::LNSubst{}, p), p);
  // Null nodes keep their annotation; other nodes have it substituted.
  PlicoLVar y = pv("y");
  // A renaming, so the image is a variable and x can be replaced inside an annotation location.
  PlicoSubst ren = subst({{x, v(y)}});
  PP n = nil(ann({}, v(x)));
  EXPECT_EQ(applyM(ren, n), n);
  EXPECT_EQ(apply(ren, n), n);
  // Both nodes carry the location x: the action node must change to y while the null node below
  // keeps x.
  PP q = act(out(c("m")), nil(ann({}, v(x))), ann({}, v(x)));
  EXPECT_EQ(processGetAnnotation(applyM(ren, q)), ann({}, v(y)));
  EXPECT_EQ(processGetAnnotation(apply(ren, q)), ann({}, v(y)));
  // The null continuation still mentions x after the substitution.
  EXPECT_EQ(applyM(ren, q).actionIf()->cont, q.actionIf()->cont);
  // The untyped form must treat annotations, including those of null nodes, in the same way.
  term::LNSubst lren =
      term::substFromList<term::Name, term::LVar>({{x.slvar, term::varTerm(y.slvar)}});
  EXPECT_EQ(processGetAnnotation(apply(lren, q)), ann({}, v(y)));
  EXPECT_EQ(apply(lren, n), n);
}

TEST(ProcessSubst, MatchSets) {
  PlicoLVar x = pv("x"), y = pv("y"), z = pv("z"), w = pv("w");
  // The three images differ in kind: a constant, a compound term with two variables, and a single
  // variable.
  PlicoSubst s = subst({{x, c("a")}, {y, f("f", {v(z), v(w)})}, {z, v(w)}});
  // Each member is replaced by the variables of its image: x maps to 'a' and vanishes, y gives z
  // and w, and u is outside the domain and stays. The new z is not substituted again, although z
  // itself maps to w.
  EXPECT_EQ(applyMatchVars(s, {x, y, pv("u")}), (MatchVars{z, w, pv("u")}));
  // The one member maps to a constant, so the set becomes empty; let behaves the same way.
  EXPECT_EQ(inMatch(applyM(s, PA(in(f("g", {v(x)}), {x})))), MatchVars{});
  EXPECT_EQ(letMatch(diduro::apply(s, PC(Let<PlicoLVar>{v(x), v(x), {x}}))), MatchVars{});
  // An embedded rule's match variables are renamed one by one.
  MSR<PlicoLVar> msr{{fact("A", {v(z)})}, {}, {}, {feq(ffree(z), fcon("b"))}, {z}};
  // z becomes w in the premise, the formula and the match set alike, so the rule stays consistent.
  PA r = applyM(s, PA(msr));
  EXPECT_EQ(iMatch(r), MatchVars{w});
  EXPECT_EQ(iPrems(r).at(0), fact("A", {v(w)}));
  EXPECT_EQ(iRest(r).at(0), feq(ffree(w), fcon("b")));
  EXPECT_EQ(diduro::apply(s, PA(msr)), r);
}

TEST(ProcessSubst, EmbeddedRuleMatchVariableMustStayAVariable) {
  PlicoLVar x = pv("x");
  // The image is a compound term, which a rule's match set cannot hold as a variable.
  PlicoSubst s = subst({{x, f("h", {c("a")})}});
  MSR<PlicoLVar> msr{{fact("A", {v(x)})}, {}, {}, {}, {x}};
  try {
    // Must throw; reaching the next line fails the test. The exception carries the variable and
    // its image, so the caller can tell which replacement was impossible.
    applyM(s, act(msr, nil()));
    FAIL() << "no exception";
  } catch (const PlicoApplyException& e) {
    EXPECT_EQ(e.value().var, x);
    EXPECT_EQ(e.value().term, f("h", {c("a")}));
  }
  // The location of an annotation raises the same error, after the node's own action.
  PP p = act(out(v(x)), nil(), ann({}, v(x)));
  // The action out(x) accepts the compound image, so the error comes from the location x.
  EXPECT_THROW(applyM(s, p), PlicoApplyException);
  // Here both the new and the location would raise. captured() catches the let exception alone, so
  // an error from the location coming first would escape and fail the test.
  PP q = act(newA(x), nil(), ann({}, v(x)));
  EXPECT_TRUE(captured([&] { applyM(s, q); }).has_value());
}

TEST(ProcessSubst, FormulasKeepBoundIndices) {
  PlicoLVar x = pv("x"), y = pv("y");
  // The quantified body compares bound index 0 with the free variable x, so both kinds of variable
  // are present.
  PlicoFormula fm =
      PlicoFormula::qua(Quantifier::Ex, Hint("i", term::LSortMsg), feq(fbound(0), ffree(x)));
  PC c0 = Cond<PlicoLVar>{fm};
  // x is replaced below the quantifier by f(y), while bound index 0 must still refer to that
  // quantifier.
  PC c1 = diduro::apply(subst({{x, f("f", {v(y)})}}), c0);
  PlicoFormula expected =
      PlicoFormula::qua(Quantifier::Ex, Hint("i", term::LSortMsg),
                        feq(fbound(0), plico_detail::toFormulaTerm(f("f", {v(y)}))));
  EXPECT_EQ(c1, PC(Cond<PlicoLVar>{expected}));
}

}  // namespace process_subst_test
}  // namespace diduro
