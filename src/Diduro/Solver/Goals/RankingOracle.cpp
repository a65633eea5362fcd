/*
 * Ranks open goals by asking an external program. The goals are first put in a pre-order, and each
 * goal's position there is the number used in the text sent out, in checking the answer and in
 * building the result, so that order must not change in between. The program gets the lemma name
 * as its argument and one numbered goal per line as input. Its whole output is checked before it
 * is read: a bad line throws, otherwise the named goals come first and the rest follow in
 * pre-order. The time limit is state shared by the whole process, kept behind a mutex.
 */
#include "Diduro/Solver/Goals/RankingOracle.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "Diduro/Guarded/ConstraintsPretty.hpp"
#include "utils/Doc.hpp"
#include "utils/Process.hpp"
#include "utils/Warn.hpp"

namespace diduro {

namespace {

bool isOracleBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trimOracleLine(std::string_view line) {
  while (!line.empty() && isOracleBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && isOracleBlank(line.back())) line.remove_suffix(1);
  return line;
}

// The goal number a line names, when it names one below `goalCount`. Digits stop counting once
// the value is out of range, so no length of digits can overflow; "-0" is 0.
std::optional<std::size_t> oracleLineIndex(std::string_view line, std::size_t goalCount) {
  // Blanks go first, so the sign must be the first character left and digits must follow it
  // directly: " 3 " can name goal 3, while "- 3", "3." and a lone "-" name nothing.
  line = trimOracleLine(line);
  const bool negative = !line.empty() && line.front() == '-';
  if (negative) line.remove_prefix(1);
  if (line.empty()) return std::nullopt;
  std::size_t value = 0;
  bool outOfRange = false;
  for (char c : line) {
    if (c < '0' || c > '9') return std::nullopt;
    if (outOfRange) continue;
    const auto digit = static_cast<std::size_t>(c - '0');
    // True exactly when value * 10 + digit would exceed SIZE_MAX, tested without doing the
    // multiplication.
    if (value > (SIZE_MAX - digit) / 10) {
      outOfRange = true;
      continue;
    }
    value = value * 10 + digit;
    // With 5 goals, "12" passes at 1 and goes out of range at 12, while "004" stays at 4 and is
    // accepted. With no goals the first digit is already out of range.
    outOfRange = value >= goalCount;
  }
  if (outOfRange || (negative && value != 0)) return std::nullopt;
  return value;
}

constexpr const char* kOracleMarker = ">>>>>>>>>>>>>>>>>>>>>>>> ";

std::mutex gDeadlineMutex;
std::optional<std::chrono::milliseconds> gDeadline = std::chrono::seconds(60);

}  // namespace

void setOracleDeadline(std::optional<std::chrono::milliseconds> deadline) {
  std::lock_guard lock(gDeadlineMutex);
  gDeadline = deadline;
}

std::optional<std::chrono::milliseconds> oracleDeadline() {
  std::lock_guard lock(gDeadlineMutex);
  return gDeadline;
}

OracleTimeout::OracleTimeout(std::string program, std::vector<std::string> args,
                             std::chrono::milliseconds limit, std::string lemma)
    : utils::ProcessError(std::move(program), std::move(args), "gave no answer in time"),
      limit_(limit),
      lemma_(std::move(lemma)) {}

std::string oracleGoalText(const Goal& g) {
  std::string text = utils::render(prettyGoal(g));
  // The input format gives each goal one line, so a goal printed over several lines has to be
  // joined; no space is put in place of a break.
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return text;
}

std::string oracleProgram(const Oracle& o) {
  std::string path = oraclePath(o);
  // A bare `oracle` becomes `./oracle`, a file in the working directory; a name that already has a
  // slash is kept as it is.
  if (path.find('/') == std::string::npos) path.insert(0, "./");
  return path;
}

std::vector<std::size_t> readOracleAnswer(std::string_view output, std::size_t goalCount) {
  std::vector<std::size_t> out;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    // For a last line without a newline, `end` is npos and substr takes all that remains.
    const std::string_view line = output.substr(0, end);
    if (auto k = oracleLineIndex(line, goalCount)) out.push_back(*k);
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return out;
}

// Uses the same line test as readOracleAnswer, so when this returns nothing, every line that isn't
// blank yields a number there. Blank lines are allowed.
std::optional<std::string> badOracleLine(std::string_view output, std::size_t goalCount) {
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    const std::string_view line = trimOracleLine(output.substr(0, end));
    if (!line.empty() && !oracleLineIndex(line, goalCount)) return std::string(line);
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return std::nullopt;
}

Ranking rankGoalsWithOracle(const GoalPreorder& preorder, const Oracle& oracle, bool quit,
                            const ProofContext& ctxt, const System& sys,
                            std::vector<AnnotatedGoal> goals) {
  std::vector<AnnotatedGoal> pre = preorder(sys, std::move(goals));

  std::string input;
  for (std::size_t i = 0; i < pre.size(); ++i)
    input.append(std::to_string(i)).append(": ").append(oracleGoalText(pre[i].first)).append("\n");

  const std::string program = oracleProgram(oracle);
  const std::string lemma = pcLemmaName.get(ctxt);
  // Read once, so the limit reported in OracleTimeout is the one this run was given, even if
  // setOracleDeadline is called meanwhile.
  const std::optional<std::chrono::milliseconds> deadline = oracleDeadline();
  std::string output;
  try {
    output = utils::runProcess(program, {lemma}, input, deadline);
  } catch (const utils::ProcessTimeout&) {
    throw OracleTimeout(program, {lemma}, *deadline, lemma);
  }

  if (utils::debugTexts()) {
    std::string log;
    log.reserve(input.size() + output.size() + 100);
    log.append(kOracleMarker).append("START INPUT\n").append(input);
    log.append("\n").append(kOracleMarker).append("START OUTPUT\n").append(output);
    log.append("\n").append(kOracleMarker).append("END Oracle call\n");
    utils::debugOutput(log);
  }
  // An answer the prover would misread is the oracle's failure, as its exit status would be. With
  // no goals there is nothing to misrank.
  if (const auto bad = pre.empty() ? std::nullopt : badOracleLine(output, pre.size()))
    throw utils::ProcessError(oracleProgram(oracle), {pcLemmaName.get(ctxt)},
                              "the oracle answered `" + *bad +
                                  "', which names no goal (one goal number per line, 0 to " +
                                  std::to_string(pre.size() - 1) + ")");

  const std::vector<std::size_t> named = readOracleAnswer(output, pre.size());
  std::vector<bool> isNamed(pre.size(), false);
  for (std::size_t k : named) isNamed[k] = true;

  Ranking r;
  // Repeated numbers are kept, so `named` can be longer than `pre`: for goals a, b, c the answer
  // 2, 0, 2 ranks c, a, c, b.
  r.ranked.reserve(named.size() + pre.size());
  for (std::size_t k : named) r.ranked.push_back(pre[k]);
  for (std::size_t j = 0; j < pre.size(); ++j) {
    if (isNamed[j]) continue;
    // The open goals are distinct, but a pre-order is free to repeat one: a copy of a named goal
    // is named too.
    const bool copyOfNamed = std::any_of(named.begin(), named.end(), [&](std::size_t k) {
      return pre[k].first == pre[j].first && pre[k] == pre[j];
    });
    if (!copyOfNamed) r.ranked.push_back(pre[j]);
  }
  // Bad lines have thrown by now, so `named` is empty here only when the output was blank. The
  // ranking still holds the goals in pre-order beside the instruction.
  if (quit && !pre.empty() && named.empty()) r.instruction = ProofInstruction::ApplySorry;
  return r;
}

}  // namespace diduro
