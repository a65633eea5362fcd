// Printing processes with embedded rules, and the "process=" attribute of generated rules.
#include <gtest/gtest.h>

#include "Diduro/Rule/PlicoPrint.hpp"
#include "Diduro/Rule/RuleText.hpp"
#include "tests/diduro/Plico/PlicoBuild.hpp"

namespace diduro {
namespace plico_print_test {

using namespace diduro::plico_test;

// Only k is given a type, so it is the variable that can print as k:key.
const PlicoLVar x = pv("x"), k = pv("k", 0, "key"), y = pv("y");

MSR<PlicoLVar> rule(std::vector<PlicoFact> ps, std::vector<PlicoFact> as, std::vector<PlicoFact> cs,
                    std::vector<PlicoFormula> rs, MatchVars m) {
  return MSR<PlicoLVar>{std::move(ps), std::move(as), std::move(cs), std::move(rs), std::move(m)};
}

TEST(PlicoPrint, EmbeddedRules) {
  // With neither actions nor restrictions the rule gets the plain arrow; otherwise they share the
  // brackets inside the long one.
  EXPECT_EQ(rulePrinter({fact("In", {v(x)})}, {}, {fact("Out", {v(x)})}, {}, {}),
            " [ In(x) ] --> [ Out(x) ]");
  // Match variables of premises carry "=", elsewhere not; types show in facts but not in
  // restrictions.
  EXPECT_EQ(rulePrinter({fact("St", {v(x), v(k)})}, {fact("A", {v(x)})}, {fact("B", {v(k)})},
                        {feq(ffree(k), ffree(y))}, {x}),
            " [ St(=x, k:key) ] --[ A(x), _restrict(k = y) ]-> [ B(k:key) ]");
  const PlainAction a = rule({fact("P", {v(x)})}, {}, {}, {}, {x});
  EXPECT_EQ(prettyPlicoAction(a), rulePrinter({fact("P", {v(x)})}, {}, {}, {}, {x}));
  const std::string text = prettyPlicoTopLevel(act(a, nil()));
  // The empty conclusion list prints as [ ], and the null process that follows shows up as just
  // the closing semicolon.
  EXPECT_EQ(text, " [ P(=x) ] --> [ ];");
  // Without an ESC character the text holds no terminal colour sequences.
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  const std::string whole = utils::render(prettyPlico(act(newA(x), act(a, nil()))));
  EXPECT_NE(whole.find("[ P(=x) ] --> [ ]"), std::string::npos) << whole;
}

TEST(PlicoPrint, ProcessAttributeShowsTheHeadWithoutMatchMarks) {
  RuleAttributes at;
  // In the attribute x loses its "=" although it is a match variable, and k loses its type.
  at.ruleProcess = act(rule({fact("P", {v(x)})}, {fact("A", {v(k)})}, {}, {}, {x}), nil());
  at.isPLiCoRule = true;
  EXPECT_EQ(utils::render(prettyRuleAttribute(at)),
            "process=\" [ P(x) ] --[ A(k) ]-> [ ];\", isplicorule");
  // Only the head action appears: the event after the new is left out of the attribute.
  at.ruleProcess = act(newA(x), act(event(fact("E", {v(x)})), nil()));
  EXPECT_EQ(utils::render(prettyRuleAttribute(at)), "process=\"new x;\", isplicorule");
}

}  // namespace plico_print_test
}  // namespace diduro
