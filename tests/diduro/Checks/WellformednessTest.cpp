// The wellformedness checks that need no Maude: the report printer, the lemma arguments, and each
// check on small theories read from text, with the exact texts users read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Checks/Wellformedness/Checks.hpp"
#include "Diduro/Checks/Wellformedness/Wellformedness.hpp"
#include "Diduro/Guarded/GuardedConvert.hpp"
#include "term/Codec.hpp"
#include "tests/diduro/Checks/WellformednessTestUtil.hpp"
#include "utils/Doc.hpp"
#include "utils/Show.hpp"

namespace wellformedness_test {

using namespace diduro;
using namespace diduro::wf;
using namespace wf_test_util;
using Strings = std::vector<std::string>;

// ---- the report -------------------------------------------------------------------------------

TEST(WfReport, UnderlineTopic) {
  EXPECT_EQ(underlineTopic(""), "\n\n");
  // The underline has one `=` for each character of the title: nine for the nine of "Nat Sorts",
  // the blank between the words included.
  EXPECT_EQ(underlineTopic("Nat Sorts"), "Nat Sorts\n=========\n");
  // Blanks at the ends count too. The leading one makes this title 20 characters long, and the
  // trailing one in the next title is its 65th.
  EXPECT_EQ(topicFormulaGuardedness(), " Formula guardedness\n" + std::string(20, '=') + "\n");
  EXPECT_EQ(topicLhsOnlyFacts(),
            "Facts occur in the left-hand-side but not in any right-hand-side \n" +
                std::string(65, '=') + "\n");
}

TEST(WfReport, GroupsNeighbouringTopicsOnly) {
  const std::string a = underlineTopic("A"), b = underlineTopic("B");
  auto rendered = [](const WfErrorReport& r) { return utils::render(prettyWfErrorReport(r)); };
  EXPECT_EQ(rendered({}), "");
  // A topic is compared with its neighbour and nothing is sorted, so the second A opens a group of
  // its own because B stands between. The order of a report therefore decides how often a heading
  // is printed.
  EXPECT_EQ(rendered({{a, utils::text("m1")}, {b, utils::text("m2")}, {a, utils::text("m3")}}),
            "A\n=\n\n  m1\n\nB\n=\n\n  m2\n\nA\n=\n\n  m3");
  // Messages of a group are indented by two blanks, and the line that separates them carries the
  // same indentation, so it is not quite empty.
  EXPECT_EQ(rendered({{a, utils::text("m1")}, {a, utils::text("m2")}}), "A\n=\n\n  m1\n  \n  m2");
  // A message that starts with its own indentation continues its separator line.
  EXPECT_EQ(rendered({{a, utils::text("m1")}, {a, utils::nest(3, utils::text("m2"))}}),
            "A\n=\n\n  m1\n     m2");
  // The two guardedness topics are different texts, so they stay separate groups even as
  // neighbours.
  EXPECT_EQ(rendered({{topicFormulaGuardedness(), utils::text("x")},
                      {topicFormulaGuardednessDiff(), utils::text("y")}}),
            topicFormulaGuardedness() + "\n  x\n\n" + topicFormulaGuardednessDiff() + "\n  y");
  // A hint that does not end in a newline is followed by the messages directly.
  EXPECT_EQ(
      rendered({{topicFactArity(), utils::text("m")}}),
      "Fact arity issues\n=================\n\nSame fact is used with different arities, i.e., "
      "Fact('A','B') is different from Fact('A'). \nCheck the arguments of your facts.\n  m");
}

TEST(WfReport, FactPieces) {
  const auto rules = rulesOf("rule R: [ Out(x) ] --> [ !A('a', x), Out(x) ]");
  const LNFact& a = rules[0]._rConcs[0];
  // Arity and multiplicity appear twice: first inside the tag, then as the signature's own fields.
  EXPECT_EQ(showFactSignature(factSignature(a)), "(ProtoFact Persistent \"A\" 2,2,Persistent)");
  // The built-in Out and a protocol fact named Out give the same lower-cased name, so names can be
  // compared whatever kind of tag carries them.
  EXPECT_EQ(lowerFactTagName(rules[0]._rPrems[0].factTag), "out");
  EXPECT_EQ(lowerFactTagName(ProtoFact{Linear, "Out", 1}), "out");
  // Letters outside ASCII are lower-cased as well, so a bytewise conversion would not do here.
  EXPECT_EQ(lowerFactTagName(ProtoFact{Linear, "ÄÖx", 1}), "äöx");
}

// ---- lemma arguments --------------------------------------------------------------------------

TEST(WfLemmaArguments, UnmatchedArgumentsLastFirst) {
  struct Case {
    Strings args, lemmas, unmatched;
  };
  // A star at the end asks for a prefix: auth* matches authentication, while plain auth needs a
  // lemma of exactly that name. A lone star still needs some lemma to match. A star elsewhere is
  // an ordinary character, so a*b matches a*b but not axb. Unmatched arguments come back in
  // reverse order with repetitions kept: b, c gives c, b.
  for (const Case& c : std::vector<Case>{
           {{""}, {}, {}},
           {{}, {"a"}, {}},
           {{"auth*"}, {"authentication"}, {}},
           {{"auth"}, {"authentication"}, {"auth"}},
           {{"b", "c"}, {"a"}, {"c", "b"}},
           {{"*"}, {}, {"*"}},
           {{"*"}, {"x"}, {}},
           {{"a*b"}, {"axb"}, {"a*b"}},
           {{"a*b"}, {"a*b"}, {}},
           {{"x", "x"}, {"A"}, {"x", "x"}},
           {{"", "x"}, {"x"}, {""}},
       })
    EXPECT_EQ(checkLemmaArguments(c.args, c.lemmas), c.unmatched)
        << ::testing::PrintToString(c.args);
}

// ---- rule facts -------------------------------------------------------------------------------

TEST(WfRuleFacts, ReservedFactsByPlace) {
  // The name alone decides: !K(x, x) is reported although its arity and persistence differ from
  // K(x). Longer names such as Kx, KU2 and Kk pass. There is one message for each rule and place,
  // and it repeats a fact that occurs twice.
  const auto rules = rulesOf(
      "rule R1: [ !KU(x) ] --[ K(x), K(x) ]-> [ !K(x, x) ]\n"
      "rule R2: [ In(x), Kx(x), KU2(x) ] --[ K(x) ]-> [ Kk(x) ]");
  EXPECT_EQ(
      messages(checkReservedFactsInRules(rules)),
      (Strings{"Rule `R1' contains facts with reserved names on left-hand-side:\n  !KU(x)",
               "Rule `R1' contains facts with reserved names on the middle:\n  K(x), K(x)",
               "Rule `R1' contains facts with reserved names on the right-hand-side:\n  !K(x, x)",
               "Rule `R2' contains facts with reserved names on the middle:\n  K(x)"}));
  EXPECT_EQ(topics(checkReservedFactsInRules(rules))[0], topicReservedNames());
  EXPECT_TRUE(checkReservedFactsInRules({}).empty());
}

TEST(WfRuleFacts, SpecialFactsOnTheWrongSide) {
  // S puts all three facts in every place. Out is refused among the premises, In and Fr among the
  // conclusions, and the actions are not checked. T uses them on their proper sides and gives no
  // message.
  const auto rules = rulesOf(
      "rule S: [ Out(x), In(x), Fr(~n) ] --[ Out(x), In(x), Fr(~n) ]-> [ Out(x), In(x), Fr(~n) ]\n"
      "rule T: [ In(x), Fr(~n) ] --> [ Out(<x, ~n>) ]");
  EXPECT_EQ(messages(checkSpecialFacts(rules)),
            (Strings{"rule `S' uses disallowed facts on left-hand-side:\n  Out(x)",
                     "rule `S' uses disallowed facts on right-hand-side:\n  In(x), Fr(~n)"}));
}

// ---- rule terms -------------------------------------------------------------------------------

TEST(WfRuleTerms, PublicConstantCapitalization) {
  // The check looks for constants that differ in letter case, within a rule ('a' and 'A' in R) or
  // across rules ('b' in Q, 'B' in P). 'c' and 'd' occur in two rules with one spelling and are
  // fine.
  auto rules = rulesOf(
      "rule R: [ ] --> [ A('a', 'A', 'c') ]\n"
      "rule Q: [ ] --> [ B('b'), C(~'x', 'd') ]\n"
      "rule P: [ ] --> [ B('B'), B('c'), D('d') ]");
  const auto report = checkPublicConstantCapitalization(rules);
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].topic, topicPublicConstantCapitalization());
  // One warning numbers the clashes. Its order is not that of the text: 'A' comes before 'a', and
  // P before Q although Q is read first.
  EXPECT_EQ(utils::render(report[0].message),
            "1. rule \"R\":  name 'A', 'a'\n2. rule \"P\":  name 'B', rule \"Q\":  name 'b'");
  // A rule name holding a quote and a backslash is written as a string literal.
  rules[0]._rInfo._preName = StandRule{"r\"\\"};
  // The name has three characters, r, a quote and a backslash; the last two are escaped in the
  // output.
  EXPECT_EQ(utils::render(checkPublicConstantCapitalization({rules[0]})[0].message),
            "1. rule \"r\\\"\\\\\":  name 'A', 'a'");
  // P alone holds 'B', 'c' and 'd', so there is no second spelling to clash with.
  EXPECT_TRUE(checkPublicConstantCapitalization({rules[2]}).empty());
}

TEST(WfRuleTerms, NatSums) {
  // A, whose sums have nat operands throughout, and lemma `ok' are the passing cases. The premise
  // <%n, x> passes too, because x is not an operand of a sum there.
  const auto thy = theory(
      "builtins: natural-numbers\nfunctions: f/1\n"
      "rule N: [ In(<%n, x>) ] --> [ A(%n %+ %1 %+ (%n %+ %n)), B(<'c', %n %+ x>), C(%n %+ f(%n %+ "
      "x)) ]\n"
      "lemma ok: \"All %n #i. A(%n) @ #i ==> (All %m #j. B(%m) @ #j ==> C(%n %+ %m) @ #j)\"\n"
      "lemma bad: \"All n #i. A(n) @ #i ==> (All %m #j. B(%m) @ #j ==> C(n %+ %m) @ #j)\"");
  const Strings found = messages(checkNatSorts(natCheckTerms(thy._thyItems, expandedRules(thy))));
  // C gives one message, for f(...) as an operand of the outer sum; the x inside f gets no entry
  // of its own. With one from B and one from lemma `bad' that makes three. The ASSERT also guards
  // the indexing below.
  ASSERT_EQ(found.size(), 3u) << ::testing::PrintToString(found);
  EXPECT_EQ(found[0], "x in term <'c', x%+%n> must be of sort nat");
  EXPECT_EQ(found[1], "f(x%+%n) in term %n%+f(x%+%n) must be of sort nat");
  // The outer variable of nested quantifiers is opened to its own binder: n, never "boundVar".
  EXPECT_EQ(found[2].rfind("n in term ", 0), 0u) << found[2];
  EXPECT_EQ(found[2].find("boundVar"), std::string::npos) << found[2];
  EXPECT_TRUE(found[2].ends_with(" must be of sort nat"));
}

TEST(WfRuleTerms, OpenedAtomTermsNumberBindersFromTheLast) {
  const auto thy = theory(
      "builtins: natural-numbers\n"
      "lemma l: \"All %a %b #i. A(%a, %b) @ #i ==> (All %c #j. B(%c) @ #j ==> C(%a, %b, %c) @ "
      "#j)\"");
  const Strings found =
      messages(checkNatSorts(natCheckTerms(thy._thyItems, {})));  // no sums: nothing to report
  EXPECT_TRUE(found.empty());
  // formulaToGuarded returns a variant. Should the conversion not yield a guarded formula, the
  // std::get below throws and the test fails there.
  auto g = formulaToGuarded(diduroLemmas(thy)[0]._lFormula);
  Strings opened;
  for (const auto& t : openedAtomTerms(std::get<LNGuarded>(g)))
    opened.push_back(utils::show(replaceBoundVars(t)));
  // The time point comes first, then the fact's arguments. These are the terms of C(%a, %b, %c) @
  // #j; #i stands in the guard A alone and is not among them.
  EXPECT_EQ(opened, (Strings{"#j", "%a", "%b", "%c"})) << ::testing::PrintToString(opened);
}

// ---- rule variables ---------------------------------------------------------------------------

TEST(WfRuleVariables, LhsOnlyFactsWithSuggestions) {
  // P2 consumes near misses of what P1 produces: St with another arity, Stt with a longer name, Pk
  // with another multiplicity. !Pk(k) is matched exactly, and In and Out get no entry either.
  const auto rules = rulesOf(
      "rule P1: [ Fr(~k) ] --> [ St(~k), !Pk(~k), Out(~k) ]\n"
      "rule P2: [ St(k, k), Stt(k), !Pk(k), Pk(k), In(k), Abcdefg(k), Sxyz(k), Out(k) ] --> [ ]");
  const auto report = checkLhsOnlyFacts(rules);
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].topic, topicLhsOnlyFacts());
  const std::string st =
      "Perhaps you want to use the fact in rule \"P1\":  factName `St' arity: 1 multiplicity: "
      "Linear";
  // The hint names a produced fact that is close to the missing one. Sxyz, of four letters, still
  // gets St suggested, while Abcdefg resembles neither St nor Pk and gets no hint.
  EXPECT_EQ(utils::render(report[0].message),
            "1. in rule \"P2\":  factName `St' arity: 2 multiplicity: Linear. " + st + "\n" +
                "2. in rule \"P2\":  factName `Stt' arity: 1 multiplicity: Linear. " + st + "\n" +
                "3. in rule \"P2\":  factName `Pk' arity: 1 multiplicity: Linear. Perhaps you want "
                "to use "
                "the fact in rule \"P1\":  factName `Pk' arity: 1 multiplicity: Persistent\n" +
                "4. in rule \"P2\":  factName `Abcdefg' arity: 1 multiplicity: Linear\n" +
                "5. in rule \"P2\":  factName `Sxyz' arity: 1 multiplicity: Linear. " + st);
  // A fact counts as produced even when the rule that consumes it is its sole producer.
  EXPECT_TRUE(checkLhsOnlyFacts(rulesOf("rule A: [ A(x) ] --> [ A(x) ]")).empty());
}

// A premise no conclusion of its fact can take, judged by sorts, constants and constructors; a
// term under a symbol with equations may become anything.
TEST(WfRuleVariables, UnmatchablePremises) {
  struct Row {
    // The single premise of rule U.
    const char* premise;
    // Conclusions offered to it, each in a producing rule of its own.
    std::vector<const char*> produced;
    bool neverFires;
  };
  // Fresh and public variables cannot meet, nor can 'a' and 'b', a public variable and a pair, or
  // a pair and a hash. The comparison goes into pairs, so <~a, x> fails against <$A, y> on its
  // first component. One fitting producer is enough to clear the premise, as St(~n) does in the
  // second row, and a message variable such as x takes a fresh value.
  const std::vector<Row> rows{
      {"St(~a)", {"St($A)"}, true},
      {"St(~a)", {"St($A)", "St(~n)"}, false},
      {"St('a')", {"St('b')"}, true},
      {"St('a')", {"St('a')"}, false},
      {"St($A)", {"St(<x, y>)"}, true},
      {"St(<x, y>)", {"St(h(z))"}, true},
      {"St(<~a, x>)", {"St(<$A, y>)"}, true},
      {"St(x)", {"St(~k)"}, false},
      {"St(sdec(x, k))", {"St(~n)"}, false},
      {"St(x, y)", {"St(x)"}, false},  // another arity: no producer, the facts check says so
  };
  for (const Row& row : rows) {
    std::string items = "builtins: hashing, symmetric-encryption\n";
    // The producers are named P0, P1 and so on. Their shared premises bind the variables that the
    // conclusions in the table use.
    for (std::size_t i = 0; i < row.produced.size(); ++i)
      items += "rule P" + std::to_string(i) +
               ": [ In(x), In(y), In(z), Fr(~k), Fr(~n), In($A) ] --> [ " + row.produced[i] +
               " ]\n";
    items += "rule U: [ " + std::string(row.premise) + " ] --> [ ]";
    const OpenDiduro thy = theory(items);
    // The irreducible symbols tell the check which function symbols it may compare as
    // constructors. sdec has an equation, so sdec(x, k) may still become ~n and its row expects no
    // warning.
    const auto report = checkUnmatchablePremises(thy._thySignature._sigMaudeInfo.irreducibleFunSyms,
                                                 expandedRules(thy));
    EXPECT_EQ(report.size(), row.neverFires ? 1u : 0u) << row.premise;
  }
  // A single clashing argument is enough: ~a cannot be $A, although n could take ~n. The message
  // then shows the conclusion that came into question and its rule.
  const OpenDiduro thy =
      theory("rule P: [ Fr(~n), In($A) ] --> [ St($A, ~n) ]\nrule U: [ St(~a, n) ] --> [ Out(n) ]");
  const auto report = checkUnmatchablePremises(thy._thySignature._sigMaudeInfo.irreducibleFunSyms,
                                               expandedRules(thy));
  EXPECT_EQ(topics(report), (Strings{topicUnmatchablePremises()}));
  EXPECT_EQ(
      messages(report),
      (Strings{"1. in rule \"U\": the premise St(~a, n) matches no conclusion of any rule, so "
               "the rule can never fire; the conclusion is St($A, ~n) in rule \"P\""}));
}

TEST(WfRuleVariables, UnboundVariablesClashesAndFreshFacts) {
  const auto rules = rulesOf(
      "rule U: [ In(x) ] --[ A(y), B($p) ]-> [ Out(<x, z, ~n>) ]\n"
      "rule V: [ In(x), In(X), Fr(~x) ] --> [ Out(<x, X, ~x>), Out(y.1), Out(y.2) ]\n"
      "rule F: [ Fr(~n), Fr(m), Fr($p), Fr('c'), Fr(<m, m>), Fr(%t) ] --> [ ]\n"
      "rule C: [ ] --> [ A(~'n', 'p'), B(~'n') ]\n"
      "rule W: [ In(x) ] --[ A(~'a'), _restrict(#NOW = #NOW & ~'r' = x) ]-> [ Out(~'c'), Out(v) ]");
  // The caller supplies the header, so the helper builds the same text for any rule and the cases
  // below differ in their variable lists.
  auto unbound = [&](const ProtoRuleE& r) {
    return messages(checkUnboundVariables("rule `" + wfRuleName(r) + "' has unbound variables: ",
                                          r._rInfo, r._rPrems, r._rConcs, r._rActs));
  };
  // y stands in an action, z and ~n in the conclusion, and none of them in a premise. $p is not
  // reported, since public variables need no binding.
  EXPECT_EQ(unbound(rules[0]), (Strings{"rule `U' has unbound variables: \n  ~n, y, z"}));
  // Variables with the same name and different indices are listed separately.
  EXPECT_EQ(unbound(rules[1]), (Strings{"rule `V' has unbound variables: \n  y.1, y.2"}));
  // Names clash when they agree apart from letter case and sort, so ~x, X and x form one entry.
  // y.1 and y.2 differ in their index and are not listed.
  EXPECT_EQ(messages(checkVariableClashes("rule `V': ", rules[1])),
            (Strings{"rule `V': \n  1. ~x, X, x"}));
  EXPECT_TRUE(checkVariableClashes("rule `U': ", rules[0]).empty());
  // Fr accepts a fresh variable such as ~n and a message variable such as m. A public variable, a
  // constant, a pair and a nat variable are reported, with one message for each fact.
  EXPECT_EQ(messages(checkFreshFactArguments(rules)),
            (Strings{"rule `F' fact: Fr($p)", "rule `F' fact: Fr('c')", "rule `F' fact: Fr(<m, m>)",
                     "rule `F' fact: Fr(%t)"}));
  // Names in field order: the embedded restrictions, then premises, conclusions and actions.
  EXPECT_EQ(messages(checkFreshPublicConstants(rules)),
            (Strings{"rule `C': fresh public constants are not allowed: ~'n', ~'n'",
                     "rule `W': fresh public constants are not allowed: ~'r', ~'c', ~'a'"}));
  // A node variable named NOW is exempt (any other time point free in an embedded restriction is a
  // parse error); so is the variable a lookup at the root of the rule's process binds, and only
  // that one.
  ProtoRuleE w = rules[4];
  EXPECT_EQ(unbound(w), (Strings{"rule `W' has unbound variables: \n  v"}));
  // Name, sort and index must equal those of the v in W's conclusion, or the lookup below would
  // bind a different variable.
  const term::LVar v("v", term::LSortMsg, 0);
  const PlicoTerm key = PlicoTerm::lit(PlicoLit::con(term::Name{term::PubName, "k"}));
  const PlainProcess null = ProcessNull<ProcessParsedAnnotation, PlicoLVar>{emptyAnnotation()};
  // The process is now the lookup itself, which binds v, so the conclusion Out(v) is no longer
  // unbound.
  w._rInfo._preAttributes.ruleProcess =
      PlainProcess(ProcessComb<ProcessParsedAnnotation, PlicoLVar>{
          Lookup<PlicoLVar>{key, PlicoLVar{v, std::nullopt}}, emptyAnnotation(), null, null});
  EXPECT_TRUE(unbound(w).empty());
  // The lookup moves below a parallel composition and no longer stands at the root, so v is
  // unbound again. The new process is built in full before the assignment, so the old one can be
  // read on the right-hand side.
  w._rInfo._preAttributes.ruleProcess =
      PlainProcess(ProcessComb<ProcessParsedAnnotation, PlicoLVar>{
          Parallel{}, emptyAnnotation(), *w._rInfo._preAttributes.ruleProcess, null});
  EXPECT_EQ(unbound(w), (Strings{"rule `W' has unbound variables: \n  v"}));
  // The names of a process attribute come first of all, annotations included.
  EXPECT_EQ(ruleNames(w).front(), (term::Name{term::PubName, "k"}));
}

// ---- multiplication restriction -------------------------------------------------------------

TEST(WfMultiplication, ReducibleLhsAndProducts) {
  // d heads the left side of an equation and is therefore reducible, while e is not. That is why
  // d(m, k) gets replaced in M1 and e(m, k) stays in M3.
  const auto thy = theory(
      "builtins: diffie-hellman\nfunctions: d/2, e/2\nequations: d(e(m, k), k) = m\n"
      "rule M1: [ In(d(m, k)), In(<d(m, k), k>) ] --> [ Out(<m, d(m, k)>) ]\n"
      "rule M2: [ In(a), In(b) ] --> [ Out('g'^(a*b)), Out(a*b) ]\n"
      "rule M3: [ In(e(m, k)) ] --> [ Out(m), Out(z) ]");
  const auto rules = expandedRules(thy);
  // This refers into thy, which must outlive its uses below.
  const auto& irreducible = thy._thySignature._sigMaudeInfo.irreducibleFunSyms;
  const ProtoRuleE m1 = replaceReducibleLhsTerms(irreducible, rules[0]);
  // Both occurrences of d(m, k) in the premises and the one in the conclusion become the same x.1,
  // so their equality survives the replacement. k stays bound through the pair, but m is now left
  // in the conclusion alone.
  EXPECT_EQ(utils::show(m1._rPrems[0].factTerms[0]), "x.1");
  EXPECT_EQ(utils::show(m1._rPrems[1].factTerms[0]), "<x.1,k>");
  EXPECT_EQ(utils::show(m1._rConcs[0].factTerms[0]), "<m,x.1>");
  const auto report = checkMultiplicationRestriction(irreducible, rules);
  const Strings found = messages(report);
  // M3 is not reported: e(m, k) is kept and binds m. Its z is missing from the premises from the
  // start, not through a replacement, and this check leaves it aside.
  ASSERT_EQ(found.size(), 2u) << ::testing::PrintToString(found);
  EXPECT_EQ(found[0].rfind(
                "The following rule is not multiplication restricted:\n  rule (modulo E) M1:", 0),
            0u);
  EXPECT_NE(found[0].find("\n\nAfter replacing reducible function symbols in lhs with variables:\n "
                          " rule (modulo E) M1:"),
            std::string::npos);
  EXPECT_TRUE(found[0].ends_with("\n\n  Variables that occur only in rhs:  m")) << found[0];
  // M2 holds the product twice, once inside the exponent and once as an argument of its own, and
  // both are listed.
  EXPECT_TRUE(found[1].ends_with("\n\n  Terms with multiplication:  a*b, a*b")) << found[1];
}

// ---- fact usage -------------------------------------------------------------------------------

TEST(WfFactUsage, FamiliesByLowerCasedName) {
  const auto thy = theory(
      "rule A: [ ] --> [ Key(x), Out(x) ]\n"
      "rule B: [ KEY(x, y), In(x) ] --> [ !Foo(x) ]\n"
      "rule C: [ Foo(x) ] --> [ ]");
  auto rules = expandedRules(thy);
  // The reader reads IN(x) as the built-in In fact; a protocol fact of that name is built here.
  rules[0]._rConcs[1].factTag = ProtoFact{Linear, "IN", 1};
  // The three checks below work on the same groups, and each compares another property of the
  // facts in them: spelling, arity or persistence.
  const auto groups = factGroups(factOccurrences({}, thy._thyItems, rules));
  ASSERT_EQ(groups.size(), 3u);  // foo, in, key
  // foo is absent because both rules spell it Foo.
  EXPECT_EQ(messages(checkFactCapitalization(groups)),
            (Strings{"\n\nFact `in':\n\n  1. Rule `A', capitalization \"IN\"\n       IN(x)\n"
                     "  2. Rule `B', capitalization \"In\"\n       In(x)\n\n"
                     "Fact `key':\n\n  1. Rule `A', capitalization \"Key\"\n       Key(x)\n"
                     "  2. Rule `B', capitalization \"KEY\"\n       KEY(x, y)\n"}));
  // Both facts of `in' take one argument, as do both of `foo', so key remains: Key(x) against
  // KEY(x, y).
  EXPECT_EQ(
      messages(checkFactArity(groups)),
      (Strings{"\n\nFact `key':\n\n  1. Rule `A', arity 1\n       Key(x)\n  2. Rule `B', arity 2\n"
               "       KEY(x, y)\n"}));
  // The rules agree on the name and arity of Foo, but B produces it as persistent and C consumes
  // it as linear.
  EXPECT_EQ(
      messages(checkFactMultiplicity(groups)),
      (Strings{
          "\n\nFact `foo':\n\n  1. Rule `B', multiplicity (persistence) Persistent\n"
          "       !Foo(x)\n  2. Rule `C', multiplicity (persistence) Linear\n       Foo(x)\n"}));
  EXPECT_EQ(checkFactArity(groups)[0].topic, topicFactArity());
}

// ---- formulas ---------------------------------------------------------------------------------

TEST(WfFormulas, FactsAndTermsInFormulaOrder) {
  const auto thy = theory("lemma l: \"All x y #i #j. A(x) @ #i & B(y) @ #j ==> #i < #j\"");
  const LNFormula f = diduroLemmas(thy)[0]._lFormula;
  Strings facts, terms;
  for (const auto& a : formulaFacts(f)) facts.push_back(factTagName(a.factTag));
  for (const auto& t : formulaTerms(f)) terms.push_back(utils::show(t));
  EXPECT_EQ(facts, (Strings{"A", "B"}));
  // A gives #i and x, B gives #j and y, and the less atom gives #i and #j. Index 4 is therefore
  // the first term of the less atom.
  ASSERT_EQ(terms.size(), 6u);
  EXPECT_EQ(terms[0], utils::show(formulaTerms(f)[4]));  // #i first, and again in the less atom
}

TEST(WfFormulas, QuantifierSortsTermsAndGuardedness) {
  // h has no equation of its own and may stand in a formula; d has one and may not. `free' also
  // uses an x that no quantifier binds, and its y occurs in no guarding atom.
  const auto thy = theory(
      "functions: h/1, d/1\nequations: d(h(x)) = x\n"
      "lemma pub: \"All $p #i. A($p) @ #i ==> B($p) @ #i\"\n"
      "lemma free: \"All y #i. A(x) @ #i ==> B(h(y), d('c')) @ #i\"\n"
      "lemma ok: \"All x #i. A(h(<x, 'c'>)) @ #i ==> Ex #j. B(x) @ #j\"");
  const auto& sig = thy._thySignature._sigMaudeInfo;
  const auto lemmas = diduroLemmas(thy);
  const auto pub = checkFormula("Lemma `pub'", sig, lemmas[0]._lFormula, topicFormulaGuardedness());
  // The test pins the first warning alone and leaves room for others after it.
  ASSERT_GE(pub.size(), 1u);
  EXPECT_EQ(pub[0].topic, topicQuantifierSorts());
  EXPECT_EQ(utils::render(pub[0].message),
            "Lemma `pub' uses quantifiers with wrong sort: (\"p\",LSortPub)");
  const auto free =
      checkFormula("Lemma `free'", sig, lemmas[1]._lFormula, topicFormulaGuardedness());
  // The warning about terms does not stop the check: the guardedness test still runs, and its
  // warning comes second.
  ASSERT_EQ(topics(free), (Strings{topicFormulaTerms(), topicFormulaGuardedness()}));
  const std::string terms = utils::render(free[0].message);
  EXPECT_EQ(terms.rfind("Lemma `free' uses terms of the wrong form: `", 0), 0u) << terms;
  EXPECT_NE(terms.find("\n\nThe only allowed terms are public constants"), std::string::npos)
      << terms;
  EXPECT_EQ(utils::render(free[1].message)
                .rfind("Lemma `free' cannot be converted to a guarded formula:\n  ", 0),
            0u);
  // Bound variables, public constants and irreducible functions over them are allowed, also nested
  // as in h(<x, 'c'>).
  EXPECT_TRUE(
      checkFormula("Lemma `ok'", sig, lemmas[2]._lFormula, topicFormulaGuardedness()).empty());
}

// ---- lemmas -----------------------------------------------------------------------------------

TEST(WfLemmas, ActionsAnnotationsAndReservedNames) {
  // K, KU and Ded with one argument are accepted in a lemma although no rule has them as actions.
  // V is known through S's given variant S1, since S itself has no actions.
  const auto thy = theory(
      "rule R: [ ] --[ A('1'), B('2') ]-> [ ]\n"
      "rule S: [ ] --> [ ] variants rule (modulo AC) S1: [ ] --[ V('1') ]-> [ ]\n"
      "lemma l: \"All x y #i #j. K(x) @ #i & KU(x) @ #j & Ded(x) @ #j ==> Foo(x) @ #i | Foo(y) @ "
      "#i | A(x) @ #i | V(x) @ #i | K(x, y) @ #i\"\n"
      "lemma e [reuse]: exists-trace \"Ex #i. A('1') @ #i\"\n"
      "lemma a [reuse]: \"All #i. A('1') @ #i ==> F\"\n"
      "restriction r: \"All #i. Bar('1') @ #i ==> F\"");
  auto rules = expandedRules(thy);
  // The known actions are collected from the rules as read; the renaming below serves the check of
  // reserved names at the end.
  const auto known = knownActions(thy._thyItems, rules);
  // Protocol facts with the names of built-in facts, which the reader never makes.
  rules[0]._rActs[1].factTag = ProtoFact{Linear, "fR", 1};
  const Strings lemma = messages(checkLemmaActions(thy._thyItems, known));
  // Foo(x) and Foo(y) are distinct facts and get a warning each, though the text names just the
  // signature and so reads the same.
  ASSERT_EQ(lemma.size(), 3u) << ::testing::PrintToString(lemma);
  EXPECT_EQ(lemma[0], lemma[1]);
  EXPECT_EQ(lemma[0],
            "Lemma `l' references action \n  fact \"Foo\" (arity 1, Linear) \nbut no rule has such "
            "an action.");
  // K is accepted with one argument; with two it counts as an ordinary fact that no rule produces.
  EXPECT_EQ(lemma[2],
            "Lemma `l' references action \n  fact \"K\" (arity 2, Linear) \nbut no rule has such "
            "an action.");
  EXPECT_EQ(messages(checkRestrictionActions(thy._thyItems, known)),
            (Strings{"Restriction `r' references action \n  fact \"Bar\" (arity 1, Linear) \nbut "
                     "no rule has such an action."}));
  EXPECT_EQ(messages(checkLemmaAnnotations(thy._thyItems)),
            (Strings{"Lemma `e': cannot reuse 'exists-trace' lemmas"}));
  // fR is caught because reserved names are compared without regard to letter case.
  EXPECT_EQ(messages(checkReservedFactNames(factOccurrences({}, thy._thyItems, rules))),
            (Strings{"The Rule `R' contains facts with reserved names:\n\n  fR('2')\n  "
                     "show:(ProtoFact Linear \"fR\" 1,1,Linear)"}));
}

TEST(WfLemmas, SubtermConvergence) {
  // The right side f(c) is not a subterm of f(g(x)), so the first equation is reported. In the
  // second, x is a subterm of g(h(x)), and it is left out of the list.
  const auto thy = theory("functions: f/1, g/1, h/1, c/0\nequations: f(g(x)) = f(c), g(h(x)) = x");
  const Strings found = messages(checkSubtermConvergence(thy._thySignature));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0],
            "User-defined equations must be convergent and have the finite variant property. The "
            "following equations are not subterm convergent. If you are sure that the set of "
            "equations is nevertheless convergent and has the finite variant property, you can "
            "ignore this warning and continue \n\nf(g(x)) = f(c)\n \n For more information, please "
            "refer to the manual : docs/modelling-issues.md ");
  // The same equation as above, now declared convergent, gives no warning.
  const auto convergent =
      theory("functions: f/1, g/1, c/0\nequations [convergent]: f(g(x)) = f(c)");
  EXPECT_TRUE(checkSubtermConvergence(convergent._thySignature).empty());
  // Unblinding lies outside the subterm class too; declared convergent, it is the user's word.
  const auto blind = theory(
      "functions: blind/2, unblind/2, sign/2\n"
      "equations [convergent]: unblind(sign(blind(m, r), sk), r) = sign(m, sk)");
  EXPECT_TRUE(checkSubtermConvergence(blind._thySignature).empty());
}

}  // namespace wellformedness_test
