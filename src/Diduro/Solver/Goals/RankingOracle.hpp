// Leaving the order of the open goals to an outside program, the oracle: the goals go to its
// standard input as numbered lines, its answer names goal numbers best first. The exchange (the
// program, its one argument, the lines both ways and the log on standard error) is an interface
// that oracle writers rely on, so its texts are fixed here byte for byte.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Diduro/Constraint/Oracle.hpp"
#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Constraint/Usefulness.hpp"
#include "Diduro/Solver/Goals/Ranking.hpp"
#include "utils/Process.hpp"

namespace diduro {

// The order the goals have before the oracle sees them; their numbers are positions in it.
using GoalPreorder =
    std::function<std::vector<AnnotatedGoal>(const System&, std::vector<AnnotatedGoal>)>;

// A goal as the oracle and the tactic log show it: the goal's proof-script text in the default
// page layout with the line breaks taken out and nothing put in their place, so a continuation
// line keeps its indentation.
std::string oracleGoalText(const Goal& g);

// The program to run for an oracle: `oraclePath`, with "./" in front when it holds no "/", so
// that the name is never looked up in PATH.
std::string oracleProgram(const Oracle& o);

// The goal numbers an answer names, in the order of its lines: a line counts when, without the
// white space around it (a final carriage return included), it is an optional "-" and decimal
// digits naming a number below `goalCount`. Every other line is skipped, numbers of any length
// included, without overflow.
std::vector<std::size_t> readOracleAnswer(std::string_view output, std::size_t goalCount);
// The first line of an answer, white space around it aside, that is neither blank nor a goal
// number `readOracleAnswer` counts; the ranking refuses such an answer.
std::optional<std::string> badOracleLine(std::string_view output, std::size_t goalCount);

// How long one call of an oracle may take, for the whole process: 60 s unless set (none: no
// limit). A front end sets it before any search.
void setOracleDeadline(std::optional<std::chrono::milliseconds> deadline);
std::optional<std::chrono::milliseconds> oracleDeadline();

// An oracle call that passed its deadline; the oracle has been killed with its process group.
class OracleTimeout : public utils::ProcessError {
 public:
  OracleTimeout(std::string program, std::vector<std::string> args, std::chrono::milliseconds limit,
                std::string lemma);
  std::chrono::milliseconds limit() const { return limit_; }
  const std::string& lemma() const { return lemma_; }

 private:
  std::chrono::milliseconds limit_;
  std::string lemma_;
};

// Runs the oracle once on the pre-ordered goals with the lemma's name as its only argument and
// ranks the goals it names first (a goal named twice comes twice), then the rest in pre-order.
// `ApplySorry` when `quit` is set, there are goals and the oracle named none. A program that
// cannot start or fails throws utils::ProcessError, which is not caught, one that passes its
// deadline OracleTimeout; the exchange is logged on standard error only after a run that
// succeeded.
Ranking rankGoalsWithOracle(const GoalPreorder& preorder, const Oracle& oracle, bool quit,
                            const ProofContext& ctxt, const System& sys,
                            std::vector<AnnotatedGoal> goals);

}  // namespace diduro
