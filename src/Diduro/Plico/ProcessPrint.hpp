// Process texts in the syntax of theory files: one line per action or combinator, the head of a
// process (the "process=" attribute of generated rules), and the laid-out document of a whole
// process, which reads back to the same process. Embedded rules are printed by a rule printer the
// caller hands in; of the annotations, the laid-out process prints locations only (the reader
// gives nodes no other annotation outside the bodies of calls, which print as calls).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Diduro/Plico/Pattern.hpp"
#include "Diduro/Plico/Process.hpp"
#include "utils/Doc.hpp"

namespace diduro {

// Premises, actions, conclusions, restrictions and match variables of an embedded rule to its
// text.
using PlicoRulePrinter = std::function<std::string(
    const std::vector<PlicoFact>&, const std::vector<PlicoFact>&, const std::vector<PlicoFact>&,
    const std::vector<PlicoFormula>&, const MatchVars&)>;

// The condition of a "if" combinator: the variables lose their types.
utils::Doc prettySyntacticPlicoFormula(const PlicoFormula& f);

// One rendered line each; terms printed with typed variables, patterns with their "=" marks.
std::string renderPlicoTerm(const PlicoTerm& t);
std::string renderPlicoPattern(const MatchVars& m, const PlicoTerm& t);

std::string prettyPlicoAction_(const PlicoRulePrinter& rulePrinter, const PlainAction& a);
std::string prettyPlicoComb(const PlainCombinator& c);
// Only the head node: "0", the combinator's text, "!", or the action's text and ";".
std::string prettyPlicoTopLevel_(const PlicoRulePrinter& rulePrinter, const PlainProcess& p);
// A sequence of actions goes one per line; a combinator after an action goes in parentheses on
// the lines below, indented by one column. Conditionals, lets and lookups print as they are written
// ("if c then P else Q", the else branch left out when it is "0"), each operand or branch that
// could take in what follows it in parentheses, and a located process as "(P)@t".
utils::Doc prettyPlico_(const PlicoRulePrinter& rulePrinter, const PlainProcess& p);

}  // namespace diduro
