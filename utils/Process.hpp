// Running external programs directly (never through a shell): a one-shot run that feeds a text
// and collects the output, and a long-lived child with pipes for a request/answer dialogue.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

// A program that could not be started, failed, stopped answering or went away. The text names
// the program, its arguments and, where there is one, the exit status or the signal.
class ProcessError : public std::runtime_error {
 public:
  ProcessError(std::string program, std::vector<std::string> args, const std::string& what);

  const std::string& program() const { return program_; }
  const std::vector<std::string>& args() const { return args_; }

 private:
  std::string program_;
  std::vector<std::string> args_;
};

// A dialogue answer that did not arrive within the caller's timeout. The child is still running.
class ProcessTimeout : public ProcessError {
 public:
  using ProcessError::ProcessError;
};

// How a program is named in error texts: `program "arg1" "arg2"` with the arguments quoted.
std::string describeCommand(const std::string& program, const std::vector<std::string>& args);

// Starts `program` (looked up in PATH when it holds no slash) with `args`, writes `input` to its
// standard input and closes it (nothing is written for an empty input), reads its standard output
// to the end while writing, and waits for it. Its standard error is ours. Returns the output.
// Throws ProcessError when the program cannot be started, exits with a non-zero status or is
// killed by a signal. A program that exits without reading all its input is no error.
//
// The program runs in a process group of its own (a terminal's Ctrl-C reaches only us) and is
// killed (SIGKILL) when the thread that runs it ends, the whole process included, however it
// ends: a program that never answers never outlives us. With a `deadline`, a program that has not
// ended by then is killed with its group and ProcessTimeout thrown; a stop wanted meanwhile
// (utils/Stop.hpp) kills it the same way and throws Stopped.
std::string runProcess(const std::string& program, const std::vector<std::string>& args,
                       std::string_view input,
                       std::optional<std::chrono::milliseconds> deadline = std::nullopt);

// A child kept alive for a dialogue over two pipes. Not thread-safe: callers serialise requests.
// The destructor closes the pipes, gives the child a short grace time to exit, then kills it;
// the child is always reaped.
class ChildProcess {
 public:
  struct Options {
    // Send the child's standard error into the same pipe as its standard output.
    bool mergeStderr = false;
    // How long the destructor waits for the child to exit on its own before killing it.
    std::chrono::milliseconds exitGrace{500};
    // Start the child in a process group of its own, so that a terminal's Ctrl-C (sent to the
    // foreground group) reaches only us and we decide when and how the child ends.
    bool newProcessGroup = false;
    // The most output kept waiting for a terminator: a child that writes more without one has
    // lost its way (it floods), and the request fails as if it had gone.
    std::size_t maxPending = std::numeric_limits<std::size_t>::max();
  };

  ChildProcess(std::string program, std::vector<std::string> args);
  ChildProcess(std::string program, std::vector<std::string> args, Options options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Writes `text`, reading output meanwhile so that neither side blocks on a full pipe, then
  // reads until `terminator` appears. Returns the output before the terminator; the terminator
  // is consumed and anything after it stays for the next read. Throws ProcessTimeout when the
  // terminator has not appeared within `timeout`, ProcessError when the child closes its output
  // or its input first. After a timeout that struck while `text` was still being written the
  // dialogue is out of step; the caller should drop the child.
  std::string request(std::string_view text, std::string_view terminator,
                      std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  // `request` without anything to write (for example to read a start-up banner).
  std::string readUntil(std::string_view terminator,
                        std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  // Writes `text` completely (reading output meanwhile into the buffer of the next read).
  void write(std::string_view text);

  // Closes the child's standard input (it sees end of file).
  void closeInput();

  // Reads the rest of the output up to end of file, then waits for the child and returns the
  // output; throws ProcessError when it exits with a non-zero status or by a signal.
  std::string finish();

  // Kills the child at once (SIGKILL) unless it has been reaped already. Use this rather than
  // kill(pid()): once the child is reaped its pid may belong to another process.
  void kill();

  pid_t pid() const { return pid_; }
  // Output read but not handed out yet: how far an answer that never ended had come.
  std::size_t pendingBytes() const { return pending_.size(); }
  const std::string& program() const { return program_; }
  const std::vector<std::string>& args() const { return args_; }

 private:
  // Writes `text` (if any) while reading; then, with a terminator, reads until it appears.
  std::string exchange(std::string_view text, std::optional<std::string_view> terminator,
                       std::optional<std::chrono::milliseconds> timeout);
  [[noreturn]] void failGone(const std::string& what);
  int reap();

  std::string program_;
  std::vector<std::string> args_;
  Options options_;
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string pending_;        // output read but not yet handed out
  std::optional<int> status_;  // the raw wait status once reaped
};

// Kills (SIGKILL) and reaps every child that this process started here and has not reaped yet,
// with the process groups of those that lead one.
// For a front end that was asked to stop: call it from an ordinary thread (it takes a lock, so not
// from a signal handler), then end the process; children being waited for elsewhere are gone.
void killChildren();

// How many children are started and not yet reaped.
std::size_t liveChildCount();

}  // namespace utils
