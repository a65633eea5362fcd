// Maude dialogue over one merged output pipe. Maude prints its warnings before the prompt that
// ends the answer, so a merged stream still delimits every answer; any "Warning:" in it makes the
// call fail, which is the only safe reading of an answer Maude itself doubts.
#include "term/maude/Session.hpp"

#include <signal.h>
#include <time.h>

#include "term/maude/Deadline.hpp"
#include "utils/Fatal.hpp"
#include "utils/Stop.hpp"

namespace term::maude {

namespace {

constexpr std::string_view kPrompt = "Maude> ";

// Start-up and module loading are fast (about 15 ms); this only guards against a program that
// is not Maude and never prompts.
constexpr std::chrono::milliseconds kStartTimeout{20000};

utils::ChildProcess::Options childOptions() {
  utils::ChildProcess::Options o;
  o.mergeStderr = true;
  // A terminal's Ctrl-C must reach only the front end, which then stops Maude itself: Maude
  // interrupted by the same signal could end an answer halfway through.
  o.newProcessGroup = true;
  o.exitGrace = std::chrono::milliseconds(200);
  // Far above any answer a theory has asked for, far below what would exhaust the memory: a Maude
  // that writes on without a prompt fails as Maude, not as a run out of memory.
  o.maxPending = kMaxAnswer;
  return o;
}

// A Maude that has used no CPU time for this long while an answer is due never answers (it stood
// stopped for 10 s in a test, as a loaded machine may leave it, and answered).
constexpr std::chrono::seconds kIdleLimit{120};

// How often a call that waits for its answer looks at the CPU time Maude has used.
constexpr std::chrono::milliseconds kCpuPoll{50};

// The CPU time the process has used so far; nothing when it cannot be read (the process is gone).
std::optional<std::chrono::nanoseconds> cpuTimeOf(pid_t pid) {
  clockid_t clock;
  timespec ts{};
  if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &ts) != 0)
    return std::nullopt;
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace

const std::vector<std::string>& maudeArgs() {
  static const std::vector<std::string> args = {"-no-tecla", "-no-banner",     "-no-advise",
                                                "-no-wrap",  "-no-ansi-color", "-interactive"};
  return args;
}

Session::Session(std::string path, std::string moduleText)
    : path_(std::move(path)), moduleText_(std::move(moduleText)) {
  start();
}

Session::~Session() = default;

void Session::start() {
  child_ = std::make_unique<utils::ChildProcess>(path_, maudeArgs(), childOptions());
  ++starts_;
  try {
    auto step = [&](std::string_view text, std::string_view what) {
      std::string out = text.empty() ? child_->readUntil(kPrompt, kStartTimeout)
                                     : child_->request(text, kPrompt, kStartTimeout);
      if (!out.empty())
        throw utils::ProcessError(path_, maudeArgs(), std::string(what) + ": " + out);
    };
    step("", "unexpected output at start-up");
    step(moduleText_ + "\n", "rejected the module");
    step("set show timing off .\n", "rejected a setting");
    step("set show command off .\n", "rejected a setting");
  } catch (...) {
    stop();
    throw;
  }
}

void Session::stop() {
  if (!child_) return;
  ::kill(child_->pid(), SIGKILL);
  child_.reset();  // reaps
}

std::optional<pid_t> Session::pid() const {
  if (!child_) return std::nullopt;
  return child_->pid();
}

namespace {

// The command as a user's message quotes it: its beginning, and how long it was.
std::string quoted(std::string_view command) {
  if (command.size() <= kQuotedCommand) return std::string(command);
  return std::string(command.substr(0, kQuotedCommand)) + " ... (" +
         std::to_string(command.size()) + " bytes)";
}

// What went wrong, without the program's command line that the error's text starts with.
std::string reasonOf(const utils::ProcessError& e) {
  std::string_view text = e.what();
  const std::string prefix = utils::describeCommand(e.program(), e.args()) + ": ";
  if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return std::string(text);
}

}  // namespace

std::string Session::call(std::string_view command,
                          std::optional<std::chrono::milliseconds> deadline,
                          std::chrono::milliseconds slowAfter, const std::function<void()>& slow) {
  if (command.find('\n') != std::string_view::npos) {
    utils::fatal("Maude: a command must be one line: " + std::string(command));
  }
  if (!child_) start();
  std::string out;
  bool written = false;
  try {
    std::string line(command);
    line += '\n';
    // The command is written whole, then the answer is awaited in short slices: after each, a
    // look at the CPU time Maude has used for it (the deadline) and at the time waited (the
    // report of a slow query). A slice that ends keeps what was read for the next one.
    const auto started = std::chrono::steady_clock::now();
    const std::optional<std::chrono::nanoseconds> from =
        deadline ? cpuTimeOf(child_->pid()) : std::nullopt;
    // Maude at work uses CPU time: one that uses none for long waits for what never comes.
    std::optional<std::chrono::nanoseconds> lastCpu = cpuTimeOf(child_->pid());
    auto lastWork = started;
    bool reported = false;
    child_->write(line);
    written = true;
    for (;;) {
      try {
        out = child_->readUntil(kPrompt, kCpuPoll);
        break;
      } catch (const utils::ProcessTimeout&) {
        // A search stopped meanwhile wants no answer: the dialogue is out of step, Maude goes
        // (the next call starts a new one).
        if (utils::stopWanted()) {
          stop();
          throw utils::Stopped();
        }
        const std::optional<std::chrono::nanoseconds> cpu = cpuTimeOf(child_->pid());
        if (cpu != lastCpu) {
          lastCpu = cpu;
          lastWork = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - lastWork >= kIdleLimit) {
          throw utils::ProcessError(path_, maudeArgs(),
                                    "stopped answering (no CPU time used for " +
                                        std::to_string(kIdleLimit.count()) + " s)");
        }
        if (deadline) {
          const std::optional<std::chrono::nanoseconds> now = cpu;
          // Compared in milliseconds: a deadline of milliseconds::max() ("none") overflows
          // when converted to nanoseconds.
          if (from && now &&
              std::chrono::duration_cast<std::chrono::milliseconds>(*now - *from) >= *deadline)
            throw;
        }
        if (slow && !reported &&
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  started) >= slowAfter) {
          reported = true;
          slow();
        }
      }
    }
  } catch (const utils::ProcessTimeout&) {
    stop();
    throw DeadlineError("Maude: no answer within the deadline to `" + std::string(command) + "'",
                        std::string(command), deadline.value_or(std::chrono::milliseconds::zero()));
  } catch (const utils::ProcessError& e) {
    const std::size_t answered = child_ ? child_->pendingBytes() : 0;
    stop();
    std::string report = reasonOf(e) + ", ";
    if (!written) {
      report += "while the command (" + std::to_string(command.size() + 1) +
                " bytes) was being written to it";
    } else {
      report += "after reading the command (" + std::to_string(command.size() + 1) +
                " bytes) and writing " + std::to_string(answered) + " bytes of its answer";
    }
    report += "; the command: " + quoted(command);
    throw ProcessGone("Maude: the process failed on `" + std::string(command) + "': " + e.what(),
                      std::move(report));
  }
  if (const std::size_t at = out.find("Warning:"); at != std::string::npos) {
    stop();
    throw BadAnswer("Maude: warning on `" + std::string(command) + "': " + out,
                    badAnswerReport(out.substr(at), std::string(command), out.size()));
  }
  return out;
}

}  // namespace term::maude
