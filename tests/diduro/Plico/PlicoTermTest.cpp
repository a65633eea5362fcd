// Typed process variables, patterns, annotations and the renaming-only substitution.
#include <gtest/gtest.h>

#include "Diduro/Model/Fact.hpp"
#include "Diduro/Plico/Pattern.hpp"
#include "Diduro/Plico/Substitution.hpp"
#include "tests/diduro/Plico/PlicoBuild.hpp"

namespace diduro {
namespace plico_term_test {

using namespace plico_test;

// Checks the process language's typed variables and what is built on them: terms, facts, formulas,
// patterns, annotations and substitutions. A type is part of a variable's identity, so x and x:T
// are different here, but it disappears on conversion to the untyped model. Patterns split into
// binders and matched variables and can be rebuilt from a plain term and the matched set.
// Substitution into annotated processes may only rename, and raises an exception when a variable
// would become another term.
TEST(PlicoLVar, OrderIsUntypedVariableFirstThenType) {
  PlicoLVar x0 = pv("x", 0), x0T = pv("x", 0, "T"), a1 = pv("a", 1);
  EXPECT_NE(x0, x0T);
  EXPECT_LT(x0, x0T);  // absent type first
  EXPECT_LT(x0T, a1);  // index decides before the name
  EXPECT_LT(pv("x", 0, "S"), x0T);
  // Dropping the type makes the two variables the same term, so distinct typed variables can
  // coincide after conversion.
  EXPECT_EQ(toLNTerm(v(x0)), toLNTerm(v(x0T)));
  EXPECT_EQ(hint(x0T), hint(x0));
}

// Variables come out from left to right with repeats kept, so f(x, g(y, x)) gives x, y, x. A
// caller that wants a set has to remove duplicates itself.
TEST(PlicoLVar, FreesListEveryOccurrenceInOrder) {
  PlicoLVar x = pv("x"), y = pv("y");
  EXPECT_TRUE(freesPlicoTerm(c("a")).empty());
  EXPECT_EQ(freesPlicoTerm(f("f", {v(x), f("g", {v(y), v(x)})})),
            (std::vector<PlicoLVar>{x, y, x}));
}

TEST(PlicoLVar, FreshCopyKeepsNameSortAndType) {
  // The state starts at 7, so the copy gets that index in place of the old 2, while everything
  // else about the variable stays.
  utils::FreshState st(7);
  PlicoLVar x = pv("x", 2, "T", term::LSortFresh);
  PlicoLVar y = freshPlicoLVarCopy(st, x);
  EXPECT_EQ(y.slvar.name, "x");
  EXPECT_EQ(y.slvar.sort, term::LSortFresh);
  EXPECT_EQ(y.stype, x.stype);
  EXPECT_EQ(y.slvar.idx, utils::Integer(7));
}

TEST(PlicoLVar, FunTypeText) {
  using Ty = std::pair<std::vector<std::optional<std::string>>, std::optional<std::string>>;
  // With no argument types the part before the arrow is empty, which leaves the text starting with
  // a blank.
  EXPECT_EQ(prettyPlicoFunType(Ty{{}, "bool"}), " -> Just \"bool\"");
  EXPECT_EQ(prettyPlicoFunType(Ty{{"T", std::nullopt}, std::nullopt}),
            "Just \"T\" * Nothing -> Nothing");
  // Type names are printed as quoted strings, so a quote inside one is escaped.
  EXPECT_EQ(prettyPlicoFunType(Ty{{"a\"b"}, "c"}), "Just \"a\\\"b\" -> Just \"c\"");
}

TEST(PlicoLVar, RenamingKeepsTypesAndConstants) {
  term::LVar x("x", term::LSortMsg, 0), y("y", term::LSortMsg, 3);
  // The substitution knows only untyped variables. It is applied beneath the type, so x:T becomes
  // y.3:T and a plain x becomes y.3.
  term::LNSubst s = term::substFromList<term::Name, term::LVar>({{x, term::varTerm(y)}});
  PlicoTerm t = f("f", {v(PlicoLVar{x, "T"}), c("a"), v(PlicoLVar{x, std::nullopt})});
  EXPECT_EQ(apply(s, t), f("f", {v(PlicoLVar{y, "T"}), c("a"), v(PlicoLVar{y, std::nullopt})}));
}

TEST(PlicoLVar, TextsAndBytes) {
  EXPECT_EQ(utils::show(pv("x")), "x");
  EXPECT_EQ(utils::show(pv("x", 2, "T")), "x.2:T");
  EXPECT_EQ(utils::show(PlicoLVar{term::LVar("i", term::LSortNode, 0), defaultPlicoNodeType}),
            "#i:node");
  std::string out;
  utils::showsPrec(out, 11, pv("x", 0, "T"));
  // Precedence 11 would put parentheses around a record, but a variable prints as a bare name.
  EXPECT_EQ(out, "x:T");  // never parenthesised
  EXPECT_EQ(utils::show(std::vector<PlicoLVar>{pv("x"), pv("y", 0, "T")}), "[x,y:T]");
  EXPECT_FALSE(defaultPlicoType.has_value());
  // No constructor index: the untyped variable, then the optional type.
  PlicoLVar x = pv("x", 1, "T");
  // The expected bytes are assembled by hand: the untyped variable, a 1 that says a type is
  // present, and then the type's text.
  std::vector<std::uint8_t> bytes = utils::toBytes(x.slvar);
  bytes.push_back(1);
  auto typeBytes = utils::toBytes(std::string("T"));
  bytes.insert(bytes.end(), typeBytes.begin(), typeBytes.end());
  EXPECT_EQ(utils::toBytes(x), bytes);
  EXPECT_EQ(utils::fromBytes<PlicoLVar>(bytes), x);
}

TEST(PlicoLVar, FactsAndFormulasLoseTheirTypes) {
  PlicoLVar xT = pv("x", 0, "T");
  term::LVar x("x", term::LSortMsg, 0);
  // The annotation is there to show that conversion strips types from the terms but keeps what is
  // attached to the fact.
  PlicoFact fa = annotateFact(FactAnnotations{SolveFirst}, fact("St", {v(xT), c("a")}));
  LNFact lf = toLNFact(fa);
  EXPECT_EQ(lf.factTerms, (std::vector<term::LNTerm>{term::varTerm(x), toLNTerm(c("a"))}));
  EXPECT_EQ(lf.factAnnotations, fa.factAnnotations);
  EXPECT_TRUE(freesPlicoFact(fact("A", {})).empty());
  EXPECT_EQ(freesPlicoFact(fact("A", {v(xT), v(xT)})), (std::vector<PlicoLVar>{xT, xT}));
  EXPECT_EQ(utils::render(prettyPlicoFact(fact("St", {v(xT), c("a")}))), "St(x:T, 'a')");
  // Only free variables change; bound indices, hints and constants stay.
  PlicoFormula fm =
      PlicoFormula::qua(Quantifier::All, Hint("i", term::LSortNode), feq(fbound(0), ffree(xT)));
  using BL = SyntacticLNFormula::Lit;
  using BT = SyntacticLNFormula::TermT;
  // Written out in full in the untyped formula type, with the bound index 0 and the hint unchanged
  // and only the free x:T turned into x.
  SyntacticLNFormula expected = SyntacticLNFormula::qua(
      Quantifier::All, Hint("i", term::LSortNode),
      SyntacticLNFormula::ato(SyntacticLNFormula::Atom(
          EqE<BT>{BT::lit(BL::var(term::BVar<term::LVar>(term::Bound{0}))),
                  BT::lit(BL::var(term::BVar<term::LVar>(term::Free<term::LVar>{x})))})));
  EXPECT_EQ(toLFormula(fm), expected);
}

TEST(Pattern, TextsAndBytes) {
  PatternPlicoLVar b = PatternBind{pv("x")}, m = PatternMatch{pv("x", 0, "T")};
  EXPECT_EQ(utils::show(b), "x");
  EXPECT_EQ(utils::show(m), "=x:T");
  EXPECT_EQ(utils::show(std::vector<PatternPlicoLVar>{b, m}), "[x,=x:T]");
  // The value prints without parentheses even as an argument of Just, as plain variables do.
  EXPECT_EQ(utils::show(std::optional<PatternPlicoLVar>(m)), "Just =x:T");
  EXPECT_EQ(utils::show(pf("f", {bt(pv("x")), mt(pv("y"))})), "f(x,=y)");
  // The first byte tells the two kinds apart, and 1 stands for a matched variable.
  EXPECT_EQ(utils::toBytes(m)[0], 1);
  EXPECT_EQ(utils::fromBytes<PatternPlicoLVar>(utils::toBytes(m)), m);
}

TEST(Pattern, SplitRebuildAndValidity) {
  PlicoLVar x = pv("x"), y = pv("y"), xT = pv("x", 0, "T");
  struct Case {
    const char* what;
    PatternTerm p;
    std::vector<PlicoLVar> binders, matchers;
    // Judged with nothing bound beforehand. A variable may be bound once, and may not be both
    // bound and matched in one pattern; matching it twice is allowed because that only compares.
    bool valid;
  };
  std::vector<Case> cases = {
      {"constant", pc("a"), {}, {}, true},
      {"x, =y, x", pf("f", {bt(x), mt(y), bt(x)}), {x, x}, {y}, false},
      {"binds and matches x", pf("f", {bt(x), mt(x)}), {x}, {x}, false},
      {"matches x twice", pf("f", {mt(x), mt(x)}), {}, {x, x}, true},
      {"x and x:T are different", pf("f", {bt(x), bt(xT)}), {x, xT}, {}, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto [b, m] = freesPatternPlicoLVar(k.p);
    EXPECT_EQ(b, k.binders);
    EXPECT_EQ(m, k.matchers);
    EXPECT_EQ(validPattern({}, k.p), k.valid);
    MatchVars ms = extractMatchingVariables(k.p);
    // The matched variables are stored as a set, so the two occurrences in f(=x, =x) leave one
    // entry.
    EXPECT_EQ(ms, MatchVars(k.matchers.begin(), k.matchers.end()));
  }
  // Rebuilding from the stored pair restores the marks; a variable both bound and matched
  // comes back matched at both places.
  PatternTerm p = pf("f", {bt(x), mt(y), pc("a")});
  // A pattern is stored as a plain term plus its matched variables. Here f(x, =y, 'a') gives f(x,
  // y, 'a') and {y}, which is enough to put the mark back on y.
  EXPECT_EQ(unextractMatchingVariables(extractMatchingVariables(p), unpattern(p)), p);
  PatternTerm q = pf("f", {bt(x), mt(x)});
  // The set records variables and not positions, so f(x, =x) comes back as f(=x, =x). The round
  // trip is exact only when no variable is both bound and matched.
  EXPECT_EQ(unextractMatchingVariables(extractMatchingVariables(q), unpattern(q)),
            pf("f", {mt(x), mt(x)}));
  EXPECT_EQ(unextractMatchingVariables({}, unpattern(p)), pf("f", {bt(x), bt(y), pc("a")}));
  // A variable in the set that doesn't occur in the term has no effect.
  EXPECT_EQ(unextractMatchingVariables({pv("z")}, unpattern(p)), pf("f", {bt(x), bt(y), pc("a")}));
  EXPECT_EQ(unpattern(pc("a")), c("a"));
}

TEST(Pattern, BoundSetAndOrder) {
  PlicoLVar x = pv("x");
  // A variable that is already bound may not be bound again, but matching against it is allowed.
  EXPECT_FALSE(validPattern({x}, bt(x)));
  EXPECT_TRUE(validPattern({x}, mt(x)));
  // The kind decides before the variable: a bound z.9 comes before a matched a.0, although the
  // index alone would put them the other way round.
  EXPECT_LT(PatternPlicoLVar(PatternBind{pv("z", 9)}), PatternPlicoLVar(PatternMatch{pv("a", 0)}));
}

TEST(Pattern, EmbeddedRuleValidity) {
  PlicoLVar x = pv("x");
  // This local name hides the builder for process facts, because the validity check here needs
  // facts whose terms are patterns.
  auto fact = [](std::vector<PatternTerm> ts) { return TestFact<PatternTerm>{std::move(ts)}; };
  using Fs = std::vector<TestFact<PatternTerm>>;
  // The order is premises, actions, conclusions, and the calls below rely on it.
  auto msr = [](Fs p, Fs a, Fs c2) { return std::tuple<Fs, Fs, Fs>{p, a, c2}; };
  EXPECT_TRUE(validMSR({}, msr({}, {}, {})));
  // Two premises may both bind x, whereas a single pattern f(x, x) is rejected above.
  EXPECT_TRUE(validMSR({}, msr({fact({bt(x)}), fact({bt(x)})}, {}, {})));
  // Binding and matching the same variable is refused across facts too, and the next two lines
  // show the same for a match in an action or a conclusion.
  EXPECT_FALSE(validMSR({}, msr({fact({bt(x)}), fact({mt(x)})}, {}, {})));
  EXPECT_FALSE(validMSR({}, msr({fact({bt(x)})}, {fact({mt(x)})}, {})));
  EXPECT_FALSE(validMSR({}, msr({fact({bt(x)})}, {}, {fact({mt(x)})})));
  // x is bound before the rule is reached, so a premise may not bind it again.
  EXPECT_FALSE(validMSR({x}, msr({fact({bt(x)})}, {}, {})));
}

TEST(Annotation, CombinationLaws) {
  ProcessParsedAnnotation e = emptyAnnotation();
  ProcessParsedAnnotation a = ann({"P"}, c("L")), b = ann({"Q", "P"}, std::nullopt);
  ProcessParsedAnnotation m = ann({}, c("M"));
  EXPECT_EQ(combine(e, a), a);
  EXPECT_EQ(combine(a, e), a);
  // The right-hand location wins if there is one. b has none, so L from a remains, while combining
  // a with m gives M.
  EXPECT_EQ(combine(a, b).location, std::optional<PlicoTerm>(c("L")));
  EXPECT_EQ(combine(b, m).location, std::optional<PlicoTerm>(c("M")));
  EXPECT_EQ(combine(a, m).location, std::optional<PlicoTerm>(c("M")));
  // Names are concatenated in order and repeats are kept, so P appears twice.
  EXPECT_EQ(combine(a, b).processnames, (std::vector<std::string>{"P", "Q", "P"}));
  EXPECT_EQ(mconcatAnnotations({}), e);
  EXPECT_EQ(mconcatAnnotations({a, b, m}), combine(a, combine(b, m)));
  EXPECT_EQ(sconcatAnnotations({a}), a);
  EXPECT_EQ(stimesAnnotation(3, b).processnames,
            (std::vector<std::string>{"Q", "P", "Q", "P", "Q", "P"}));
  // Only names: appended, location and substitution kept.
  for (const auto& x : {a, b, m, e}) {
    // The new name comes from the first argument but ends up after the names of the second, which
    // is the reverse of what the call order suggests.
    ProcessParsedAnnotation y = mappendProcessParsedAnnotation(ann({"R"}, std::nullopt), x);
    std::vector<std::string> names = x.processnames;
    names.push_back("R");
    EXPECT_EQ(y, ann(names, x.location));
  }
  // The first argument replaces the second entirely; nothing is merged.
  EXPECT_EQ(setProcessParsedAnnotation(b, a), b);
}

TEST(Annotation, DebugTextAndBytes) {
  EXPECT_EQ(utils::show(emptyAnnotation()),
            "ProcessParsedAnnotation {processnames = [], location = Nothing, backSubstitution = " +
                utils::show(term::LNSubst{}) + "}");
  std::string out;
  // Unlike a variable, an annotation prints as a record, so precedence 11 adds parentheses. The
  // location inside it still shows its type.
  utils::showsPrec(out, 11, ann({"P"}, v(pv("x", 0, "T"))));
  EXPECT_EQ(out,
            "(ProcessParsedAnnotation {processnames = [\"P\"], location = Just x:T, "
            "backSubstitution = " +
                utils::show(term::LNSubst{}) + "})");
  term::LVar x("x", term::LSortMsg, 0), y("y", term::LSortMsg, 0);
  ProcessParsedAnnotation a = ann({"P", "Q"}, f("f", {v(pv("x")), c("a")}));
  a.backSubstitution = term::substFromList<term::Name, term::LVar>({{x, term::varTerm(y)}});
  auto bytes = utils::toBytes(a);
  auto names = utils::toBytes(a.processnames);
  // The encoding starts directly with the names.
  EXPECT_TRUE(std::equal(names.begin(), names.end(), bytes.begin()));  // no constructor index
  EXPECT_EQ(utils::fromBytes<ProcessParsedAnnotation>(bytes), a);
}

TEST(Annotation, OrderAndSubstitution) {
  ProcessParsedAnnotation noLoc = ann({"P"}, std::nullopt), loc = ann({"P"}, c("a"));
  // An absent location sorts before a present one, as an absent type does for variables.
  EXPECT_LT(noLoc, loc);
  term::LVar x("x", term::LSortMsg, 0), y("y", term::LSortMsg, 0);
  // Differs from noLoc only in the back substitution, so the checks below show that this field
  // takes part in equality and order.
  ProcessParsedAnnotation withBack = noLoc;
  withBack.backSubstitution = term::substFromList<term::Name, term::LVar>({{x, term::varTerm(y)}});
  EXPECT_NE(withBack, noLoc);
  EXPECT_LT(noLoc, withBack);
  term::LNSubst s = term::substFromList<term::Name, term::LVar>({{x, term::varTerm(y)}});
  EXPECT_EQ(apply(s, noLoc), noLoc);
  // The function ignores its input and returns 'b', so an unchanged result shows that it isn't
  // applied where there is no location.
  EXPECT_EQ(applyAnn([](int, const PlicoTerm&) { return c("b"); }, 0, noLoc), noLoc);
  EXPECT_EQ(applyAnn([](int, const PlicoTerm&) { return c("b"); }, 0, loc).location,
            std::optional<PlicoTerm>(c("b")));
  ProcessParsedAnnotation typed = ann({}, v(PlicoLVar{x, "T"}));
  // Renaming inside a location keeps the type of the variable it replaces.
  EXPECT_EQ(apply(s, typed).location, std::optional<PlicoTerm>(v(PlicoLVar{y, "T"})));
}

TEST(ApplyM, RenamesOrRaisesOnFirstNonVariable) {
  PlicoLVar x = pv("x"), y = pv("y"), z = pv("z"), xT = pv("x", 0, "T");
  PlicoSubst ren = term::substFromList<term::Name, PlicoLVar>({{x, v(y)}});
  // Neither replacement is a variable, so reaching x or z with this substitution must raise.
  PlicoSubst bad = term::substFromList<term::Name, PlicoLVar>({{x, f("h", {c("a")})}, {z, c("n")}});
  EXPECT_EQ(applyM(PlicoSubst{}, f("f", {v(x), c("a")})), f("f", {v(x), c("a")}));
  EXPECT_EQ(applyM(ren, f("f", {v(x), c("a"), v(z)})), f("f", {v(y), c("a"), v(z)}));
  EXPECT_EQ(applyM(ren, v(xT)), v(xT));  // a typed x is another variable
  // No location: nothing can raise.
  EXPECT_EQ(applyM(bad, ann({"P"}, std::nullopt)), ann({"P"}, std::nullopt));
  // y is not in the substitution, so a substitution with unsuitable entries does no harm until one
  // of them is reached.
  EXPECT_EQ(applyM(bad, ann({}, v(y))), ann({}, v(y)));
  term::BVar<PlicoLVar> b0 = term::Bound{0};
  // A bound index names no variable, so there is nothing to look up.
  EXPECT_EQ(applyM(bad, b0), b0);
  try {
    // z comes first in the term, although x is listed first in the substitution. The exception
    // must name z, so the term is searched from left to right.
    applyM(bad, ann({}, f("f", {v(z), v(x)})));
    // Reached only if nothing was thrown, which would otherwise let the test pass without checking
    // the exception.
    FAIL() << "no exception";
  } catch (const PlicoApplyException& e) {
    EXPECT_EQ(e.value().var, z);
    EXPECT_EQ(e.value().term, c("n"));
    EXPECT_EQ(std::string(e.what()), "apply (LVar): variable '" + utils::show(z) +
                                         "' substituted with term '" + utils::show(c("n")) + "'");
  }
  // The key is x:T itself, so the typed variable is found this time, and the message must show the
  // type along with the name.
  PlicoSubst typedKey = term::substFromList<term::Name, PlicoLVar>({{xT, f("h", {c("a")})}});
  try {
    applyM(typedKey, v(xT));
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find(utils::show(x.slvar) + ":T'"), std::string::npos);
  }
}

}  // namespace plico_term_test
}  // namespace diduro
