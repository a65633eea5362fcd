// The cross-checks of debug builds (ORVEL_DEBUG_CHECKS): a solver memo's answer is compared with
// that of the full pass it saves, and a difference is a fatal error. They repeat the work each memo
// saves, so the program decides where they run: on unless switched off (the library's tests keep
// them), off in the front end's proofs unless it is asked for them. Set before the work starts;
// the checks only read it. Without ORVEL_DEBUG_CHECKS there is nothing to switch.
#pragma once

namespace utils {

bool crossChecks();
void setCrossChecks(bool on);

}  // namespace utils
