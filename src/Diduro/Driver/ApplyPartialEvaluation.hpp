// Partial evaluation of a closed theory: its protocol rules (each side's, in a diff theory) are
// replaced by the rules refined from the abstract state they reach, a report of that state is
// stored in front of them as a formal comment, and the rewritten theory is closed again with the
// same Maude.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Diduro/Theory/DiduroObject.hpp"
#include "Diduro/Tools/PartialEvaluation.hpp"

namespace diduro {

// The report and the refined rules take the place of the first rule item; every other rule item
// goes. A theory without rule items keeps its items. A state that has not settled after
// `maxSteps` transitions is the PartialEvaluationError of `partialEvaluation`, unchanged. The
// style only changes what goes to standard error.
ClosedDiduro applyPartialEvaluation(EvaluationStyle style, bool autoSources,
                                    const ClosedDiduro& thy, std::size_t maxSteps = 1000);
// The same per side: the report covers both sides, the left refined rules come before the right
// ones, and the diff rules stay (closing derives their side rules again where the refined rules
// do not hold them).
ClosedDiffDiduro applyPartialEvaluationDiff(EvaluationStyle style, bool autoSources,
                                            const ClosedDiffDiduro& thy,
                                            std::size_t maxSteps = 1000);

// The report's text for a state, the refined rules' count and the input rules' count; `which` is
// "" for a trace theory, "left " or "right " for a side of a diff theory.
std::string partialEvaluationReport(const AbstractState& state, std::size_t refined,
                                    std::size_t input, const std::string& which);

}  // namespace diduro
