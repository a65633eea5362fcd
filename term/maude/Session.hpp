// One Maude child process in its line-oriented dialogue: the module loaded once, then one command
// per line, each answer ending at the prompt. A failed command kills the process; the next
// command starts a fresh one, so one runaway query never poisons the ones after it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/maude/Deadline.hpp"
#include "utils/Fatal.hpp"
#include "utils/Process.hpp"

namespace term::maude {

// The process ended or broke its pipes during a call (killed, crashed or gone). Queries are pure,
// so a caller may send the command again to the fresh process the next call starts. `what()`
// quotes the whole command; `report()` is one line for the user: how the process ended, how far
// the command and its answer had gone, and the command's beginning.
class ProcessGone : public QueryFailure {
 public:
  ProcessGone(const std::string& text, std::string report)
      : QueryFailure(text), report_(std::move(report)) {}
  const std::string& report() const { return report_; }

 private:
  std::string report_;
};

// How much of a command a user's message quotes.
inline constexpr std::size_t kQuotedCommand = 300;

// The longest answer read: a Maude that writes more without its prompt has failed.
inline constexpr std::size_t kMaxAnswer = std::size_t{256} << 20;

// Maude's arguments: a prompt that marks the end of every answer, no line wrapping, no banner
// and no advisories, and no terminal handling.
const std::vector<std::string>& maudeArgs();

class Session {
 public:
  // Starts Maude at `path` and loads `moduleText`. Throws utils::ProcessError naming the path when
  // the program cannot be started or rejects the module.
  Session(std::string path, std::string moduleText);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sends one command (a single line, ending with " .") and returns Maude's answer before the
  // prompt. Any warning, a dead process or a passed deadline throws utils::FatalError quoting the
  // command and what Maude said (ProcessGone for a dead process), and ends the process; the next
  // call starts a new one.
  // `slow` is called once if the answer has not come within `slowAfter` (wall time).
  std::string call(std::string_view command,
                   std::optional<std::chrono::milliseconds> deadline = std::nullopt,
                   std::chrono::milliseconds slowAfter = std::chrono::milliseconds::max(),
                   const std::function<void()>& slow = {});

  // Ends the running process; the next call starts a new one.
  void reset() { stop(); }

  // The process currently running, if any (tests use it to kill it from outside).
  std::optional<pid_t> pid() const;
  // How many processes this session has started.
  std::size_t starts() const { return starts_; }

 private:
  void start();
  void stop();

  std::string path_;
  std::string moduleText_;
  std::unique_ptr<utils::ChildProcess> child_;
  std::size_t starts_ = 0;
};

}  // namespace term::maude
