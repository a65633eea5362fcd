// Process texts: one-line actions and combinators, heads, and laid-out processes.
#include <gtest/gtest.h>

#include "Diduro/Plico/ProcessPrint.hpp"
#include "tests/diduro/Plico/PlicoBuild.hpp"

namespace diduro {
namespace process_print_test {

using namespace plico_test;

// Shows two counts, premises and match variables, so one argument at each end of the list is
// checked. The MSR row below has one of each and gives "RULE(1,1)".
const PlicoRulePrinter kRules = [](const std::vector<PlicoFact>& ps, const std::vector<PlicoFact>&,
                                   const std::vector<PlicoFact>&, const std::vector<PlicoFormula>&,
                                   const MatchVars& m) {
  return "RULE(" + std::to_string(ps.size()) + "," + std::to_string(m.size()) + ")";
};

// prettyPlico_ yields a document, not text; rendering it here lets the tests compare plain strings
// with their line breaks and indentation.
std::string layout(const PP& p) {
  return utils::render(prettyPlico_(kRules, p));
}

TEST(ProcessPrint, ActionAndCombinatorLines) {
  // xT shares name and index with x and differs in its type, which is printed as "x:T".
  PlicoLVar x = pv("x"), y = pv("y"), xT = pv("x", 0, "T");
  struct Case {
    PA a;
    std::string text;
  };
  std::vector<Case> actions = {
      {Rep{}, "!"},
      {newA(xT), "new x:T"},
      {in(v(x)), "in(x)"},
      {inOn(v(y), f("f", {v(x), v(y)}), {y}), "in(y,f(x, =y))"},
      {out(v(xT)), "out(x:T)"},
      {outOn(c("c"), v(x)), "out('c',x)"},
      {Insert<PlicoLVar>{v(x), c("a")}, "insert x,'a'"},
      {Delete<PlicoLVar>{v(x)}, "delete x"},
      {Lock<PlicoLVar>{v(x)}, "lock x"},
      {Unlock<PlicoLVar>{v(x)}, "unlock x"},
      {event(fact("Ev", {v(xT)})), "event Ev(x:T)"},
      {MSR<PlicoLVar>{{fact("A", {v(x)})}, {}, {}, {}, {x}}, "RULE(1,1)"},
  };
  // Without a channel, in and out show one argument. Match variables get "=" where they occur in
  // the pattern: with match set {y}, f(x, y) becomes "f(x, =y)", while the channel y stays bare.
  for (const auto& k : actions) EXPECT_EQ(prettyPlicoAction_(kRules, k.a), k.text);

  struct CCase {
    PC c;
    std::string text;
  };
  std::vector<CCase> combs = {
      {Parallel{}, "|"},
      {NDC{}, "+"},
      {CondEq<PlicoLVar>{v(xT), c("a")}, "if x:T='a'"},
      {Lookup<PlicoLVar>{c("k"), xT}, "lookup 'k' as x:T"},
      {Let<PlicoLVar>{f("f", {v(x), v(y)}), v(xT), {x}}, "let f(=x, y)=x:T"},
      {ProcessCall<PlicoLVar>{"P", {}}, "P()"},
      {ProcessCall<PlicoLVar>{"P", {v(x), c("a")}}, "P(x, 'a')"},
  };
  // In a let, "=" marks the left side: with match set {x} the result is "let f(=x, y)=x:T". The
  // right side holds the typed variable, which is not the x of the set.
  for (const auto& k : combs) EXPECT_EQ(prettyPlicoComb(k.c), k.text);
  // Conditions drop the variables' types.
  EXPECT_EQ(prettyPlicoComb(Cond<PlicoLVar>{feq(ffree(xT), fcon("a"))}), "if x = 'a'");
}

TEST(ProcessPrint, Heads) {
  PlicoLVar x = pv("x");
  // A head describes the root node alone. Actions end in ";" with the exception of "!", and a
  // combinator shows its symbol without its branches.
  EXPECT_EQ(prettyPlicoTopLevel_(kRules, nil()), "0");
  EXPECT_EQ(prettyPlicoTopLevel_(kRules, act(out(v(x)), nil())), "out(x);");
  EXPECT_EQ(prettyPlicoTopLevel_(kRules, act(Rep{}, act(out(v(x)), nil()))), "!");
  EXPECT_EQ(prettyPlicoTopLevel_(kRules, comb(Parallel{}, act(out(v(x)), nil()), nil())), "|");
}

TEST(ProcessPrint, Layouts) {
  PlicoLVar x = pv("x");
  EXPECT_EQ(layout(nil()), "0");
  // A null process at the end of an action chain is not printed, though on its own, or as a branch
  // of "|" or "+", it appears as "0".
  EXPECT_EQ(layout(act(out(v(x)), nil())), "out(x)");
  EXPECT_EQ(layout(act(newA(x), act(out(v(x)), nil()))), "new x;\nout(x)");
  // Replication wraps what follows in parentheses instead of ending in ";".
  EXPECT_EQ(layout(act(Rep{}, act(out(v(x)), nil()))), "!(out(x))");
  EXPECT_EQ(layout(comb(Parallel{}, act(out(v(x)), nil()), nil())), "out(x) | 0");
  // The branches of a call are left out, even though the left one here is not null.
  EXPECT_EQ(layout(comb(ProcessCall<PlicoLVar>{"P", {}}, act(out(v(x)), nil()), nil())), "P()");
  // A combinator below an action is put in parentheses and indented by one column, so it reads as
  // one continuation.
  EXPECT_EQ(layout(act(newA(x), comb(NDC{}, act(out(v(x)), nil()), nil()))),
            "new x;\n (out(x) + 0)");
  // A null else branch is dropped, and the actions of the then branch are indented further. The
  // layout puts spaces around "=", which the one-line form of the same combinator does not.
  EXPECT_EQ(layout(act(newA(x), comb(CondEq<PlicoLVar>{v(x), c("a")},
                                     act(out(v(x)), act(out(c("b")), nil())), nil()))),
            "new x;\n (if x = 'a' then\n    out(x);\n    out('b'))");
}

}  // namespace process_print_test
}  // namespace diduro
