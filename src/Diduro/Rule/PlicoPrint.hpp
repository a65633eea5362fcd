// The entry points that print processes: the laid-out process, its head node and one action, with
// embedded rules printed in the rule syntax (match variables of premises marked with "=", typed
// variables with their types, no highlighting).
#pragma once

#include <string>
#include <vector>

#include "Diduro/Plico/ProcessPrint.hpp"
#include "utils/Doc.hpp"

namespace diduro {

// The text of a rule embedded in a process, in the field order of the rule action.
std::string rulePrinter(const std::vector<PlicoFact>& prems, const std::vector<PlicoFact>& acts,
                        const std::vector<PlicoFact>& concs,
                        const std::vector<PlicoFormula>& restrictions, const MatchVars& match);

utils::Doc prettyPlico(const PlainProcess& p);
std::string prettyPlicoTopLevel(const PlainProcess& p);
std::string prettyPlicoAction(const PlainAction& a);

}  // namespace diduro
