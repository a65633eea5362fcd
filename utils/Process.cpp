// Child processes over pipes with posix_spawn. Pipe ends are close-on-exec from birth so that a
// child started by another thread never holds our ends open (its reader would never see EOF).
#include "utils/Process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "utils/Stop.hpp"

extern char** environ;

namespace utils {

namespace {

using Clock = std::chrono::steady_clock;

// Every child started here and not yet reaped, for killChildren.
struct LiveChildren {
  std::mutex mutex;
  std::set<pid_t> pids;
  std::set<pid_t> groups;  // those of them that lead a process group
};

LiveChildren& liveChildren() {
  static LiveChildren* live = new LiveChildren;  // never destroyed: killChildren may run at exit
  return *live;
}

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.release();
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::string errnoText(int err) {
  return std::strerror(err);
}

// Keeps a pipe end away from 0, 1 and 2: dup2 onto the same number would leave close-on-exec set.
int aboveStdio(int fd) {
  if (fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int err = errno;
  ::close(fd);
  if (moved < 0) throw std::system_error(err, std::generic_category(), "fcntl");
  return moved;
}

struct Pipe {
  Fd read;
  Fd write;
};

Pipe makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe2");
  int r = fds[0];
  int w = fds[1];
  try {
    r = aboveStdio(r);
  } catch (...) {
    ::close(w);
    throw;
  }
  try {
    w = aboveStdio(w);
  } catch (...) {
    ::close(r);
    throw;
  }
  return Pipe{Fd(r), Fd(w)};
}

void setNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
    throw std::system_error(errno, std::generic_category(), "fcntl");
}

// Starts the program with the given pipe ends as its standard input and output. The child gets
// an empty signal mask and the default SIGPIPE action whatever this thread has set.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, int childIn,
            int childOut, bool mergeStderr, bool newProcessGroup = false) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, childIn, 0);
  posix_spawn_file_actions_adddup2(&actions, childOut, 1);
  if (mergeStderr) posix_spawn_file_actions_adddup2(&actions, childOut, 2);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (newProcessGroup) {
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int err;
  {
    // Registered under the same lock killChildren takes, so that no child escapes it.
    std::lock_guard lock(liveChildren().mutex);
    err = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    if (err == 0) liveChildren().pids.insert(pid);
    if (err == 0 && newProcessGroup) liveChildren().groups.insert(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err != 0) throw ProcessError(program, args, "could not be started: " + errnoText(err));
  return pid;
}

// Reaps a child that has ended (waitid found it with WNOWAIT), taking it off the record in the
// same step: until it is reaped its pid cannot be reused, so killChildren never hits a stranger.
// The child's wait status, or -1 when it was reaped elsewhere; signals do not cut the wait short.
int waitpidRetrying(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// -1 when the child was reaped elsewhere (killChildren, at the end of the program).
int reapEnded(pid_t pid) {
  std::lock_guard lock(liveChildren().mutex);
  liveChildren().pids.erase(pid);
  liveChildren().groups.erase(pid);
  return waitpidRetrying(pid);
}

int waitBlocking(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) return reapEnded(pid);
  }
  return reapEnded(pid);
}

std::optional<int> waitFor(pid_t pid, std::chrono::milliseconds grace) {
  auto deadline = Clock::now() + grace;
  for (;;) {
    siginfo_t info{};
    int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r == 0 && info.si_pid == pid) return reapEnded(pid);
    if (r < 0 && errno != EINTR) return reapEnded(pid);
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Kills and reaps a child that is no longer wanted (used when a run is abandoned midway).
int killAndReap(pid_t pid) {
  {
    std::lock_guard lock(liveChildren().mutex);
    if (liveChildren().groups.contains(pid)) ::kill(-pid, SIGKILL);
  }
  ::kill(pid, SIGKILL);
  return waitBlocking(pid);
}

// The file a program name stands for: itself when it holds a slash, else the first executable
// file of that name in PATH (as the shell looks; itself when there is none, which then fails to
// start with "No such file or directory").
std::string lookUp(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* env = std::getenv("PATH");
  const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t from = 0; from <= path.size();) {
    std::size_t to = path.find(':', from);
    if (to == std::string::npos) to = path.size();
    const std::string dir = to == from ? "." : path.substr(from, to - from);
    const std::string file = dir + "/" + program;
    struct stat st;
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0)
      return file;
    from = to + 1;
  }
  return program;
}

// Starts the program as `spawn` does, in a process group of its own, and tied to the calling
// thread: the kernel kills it (SIGKILL) when that thread ends, and so when this process ends,
// SIGKILL included. posix_spawn cannot ask for that, so this is vfork and exec: between them the
// child makes system calls only, with every signal blocked until its exec.
pid_t spawnTied(const std::string& program, const std::vector<std::string>& args, int childIn,
                int childOut) {
  const std::string file = lookUp(program);
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The exec's failure comes back over a pipe that the exec itself closes.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe2");
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t parent = ::getpid();
  pid_t pid;
  {
    std::lock_guard lock(liveChildren().mutex);
    pid = ::vfork();
    if (pid == 0) {
      ::setpgid(0, 0);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The parent may have ended before the request above: then nobody is left to wait for.
      if (::getppid() != parent) ::_exit(127);
      if (::dup2(childIn, 0) < 0 || ::dup2(childOut, 1) < 0) {
        const int err = errno;
        [[maybe_unused]] auto n = ::write(report[1], &err, sizeof err);
        ::_exit(127);
      }
      ::signal(SIGPIPE, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execve(file.c_str(), argv.data(), environ);
      const int err = errno;
      [[maybe_unused]] auto n = ::write(report[1], &err, sizeof err);
      ::_exit(127);
    }
    if (pid > 0) {
      liveChildren().pids.insert(pid);
      liveChildren().groups.insert(pid);
    }
  }
  const int forkErr = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    throw ProcessError(program, args, "could not be started: " + errnoText(forkErr));
  }
  int err = 0;
  ssize_t n;
  while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n > 0) {
    reapEnded(pid);
    throw ProcessError(program, args, "could not be started: " + errnoText(err));
  }
  return pid;
}

std::string statusText(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
  return "ended with wait status " + std::to_string(status);
}

bool succeeded(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Blocks SIGPIPE in this thread while writing to a child, so that a child that closed its input
// makes write() fail with EPIPE instead of killing us. A SIGPIPE our own write raised is taken
// off the pending set before the old mask comes back.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &block, &old_);
  }
  void sawEpipe() { sawEpipe_ = true; }
  ~SigpipeBlock() {
    int savedErrno = errno;
    if (sawEpipe_ && !wasPending_) {
      sigset_t s;
      sigemptyset(&s);
      sigaddset(&s, SIGPIPE);
      timespec zero{0, 0};
      while (::sigtimedwait(&s, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    errno = savedErrno;
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t old_;
  bool wasPending_ = false;
  bool sawEpipe_ = false;
};

enum class IoResult { Progress, Again, Closed };

// How long a wait for a one-shot program lasts before its deadline and a wanted stop are looked
// at again.
constexpr int kWaitSliceMs = 100;

// One read into `out`; Closed at end of file (or on a read error, which ends the stream too).
IoResult readSome(int fd, std::string& out) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      return IoResult::Progress;
    }
    if (n == 0) return IoResult::Closed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return IoResult::Again;
    return IoResult::Closed;
  }
}

// One non-blocking write of the rest of `text` from `written`; Closed when the reader is gone.
IoResult writeSome(int fd, std::string_view text, size_t& written, SigpipeBlock& guard) {
  for (;;) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n >= 0) {
      written += static_cast<size_t>(n);
      return IoResult::Progress;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return IoResult::Again;
    if (errno == EPIPE) guard.sawEpipe();
    return IoResult::Closed;
  }
}

int pollOnce(pollfd* fds, nfds_t n, int timeoutMs) {
  int r = ::poll(fds, n, timeoutMs);
  if (r < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
  return r < 0 ? -1 : r;
}

std::string quoteArg(const std::string& a) {
  std::string out = "\"";
  for (char c : a) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

ProcessError::ProcessError(std::string program, std::vector<std::string> args,
                           const std::string& what)
    : std::runtime_error(describeCommand(program, args) + ": " + what),
      program_(std::move(program)),
      args_(std::move(args)) {}

std::string describeCommand(const std::string& program, const std::vector<std::string>& args) {
  std::string out = program;
  for (const auto& a : args) out += " " + quoteArg(a);
  return out;
}

std::string runProcess(const std::string& program, const std::vector<std::string>& args,
                       std::string_view input, std::optional<std::chrono::milliseconds> deadline) {
  const std::optional<Clock::time_point> until =
      deadline ? std::optional(Clock::now() + *deadline) : std::nullopt;
  Pipe in = makePipe();
  Pipe out = makePipe();
  pid_t pid = spawnTied(program, args, in.read.get(), out.write.get());
  in.read.reset();
  out.write.reset();

  // Looked at between slices of the waiting: a program given up on is killed below.
  const auto giveUpWhenDue = [&] {
    stopPoint();
    if (until && Clock::now() >= *until) {
      char limit[32];
      std::snprintf(limit, sizeof limit, "%g", std::chrono::duration<double>(*deadline).count());
      throw ProcessTimeout(program, args, std::string("gave no answer within ") + limit + " s");
    }
  };
  std::string output;
  std::optional<int> status;
  try {
    setNonBlocking(in.write.get());
    if (input.empty()) in.write.reset();
    SigpipeBlock guard;
    size_t written = 0;
    while (out.read.open() || in.write.open()) {
      giveUpWhenDue();
      pollfd fds[2];
      nfds_t n = 0;
      int outIx = -1;
      int inIx = -1;
      if (out.read.open()) {
        outIx = static_cast<int>(n);
        fds[n++] = pollfd{out.read.get(), POLLIN, 0};
      }
      if (in.write.open()) {
        inIx = static_cast<int>(n);
        fds[n++] = pollfd{in.write.get(), POLLOUT, 0};
      }
      if (pollOnce(fds, n, kWaitSliceMs) <= 0) continue;
      if (outIx >= 0 && fds[outIx].revents != 0) {
        if (readSome(out.read.get(), output) == IoResult::Closed) out.read.reset();
      }
      if (inIx >= 0 && fds[inIx].revents != 0) {
        // A child that stops reading early is no error; the rest of the input is dropped.
        if (writeSome(in.write.get(), input, written, guard) == IoResult::Closed ||
            written == input.size())
          in.write.reset();
      }
    }
    // A program may close its output and go on.
    while (!(status = waitFor(pid, std::chrono::milliseconds(kWaitSliceMs)))) giveUpWhenDue();
  } catch (...) {
    in.write.reset();
    out.read.reset();
    if (!status) killAndReap(pid);
    throw;
  }
  if (!succeeded(*status)) throw ProcessError(program, args, statusText(*status));
  return output;
}

ChildProcess::ChildProcess(std::string program, std::vector<std::string> args)
    : ChildProcess(std::move(program), std::move(args), Options{}) {}

ChildProcess::ChildProcess(std::string program, std::vector<std::string> args, Options options)
    : program_(std::move(program)), args_(std::move(args)), options_(options) {
  Pipe in = makePipe();
  Pipe out = makePipe();
  pid_ = spawn(program_, args_, in.read.get(), out.write.get(), options_.mergeStderr,
               options_.newProcessGroup);
  in.read.reset();
  out.write.reset();
  try {
    setNonBlocking(in.write.get());
    setNonBlocking(out.read.get());
  } catch (...) {
    in.write.reset();
    out.read.reset();
    killAndReap(pid_);
    throw;
  }
  toChild_ = in.write.release();
  fromChild_ = out.read.release();
}

ChildProcess::~ChildProcess() {
  // Closing both pipes first: a child blocked writing to us gets EPIPE instead of hanging.
  closeInput();
  if (fromChild_ >= 0) ::close(fromChild_);
  fromChild_ = -1;
  if (status_) return;
  if (waitFor(pid_, options_.exitGrace)) return;
  killAndReap(pid_);
}

void ChildProcess::closeInput() {
  if (toChild_ >= 0) ::close(toChild_);
  toChild_ = -1;
}

void ChildProcess::kill() {
  if (!status_) ::kill(pid_, SIGKILL);
}

int ChildProcess::reap() {
  if (!status_) status_ = waitBlocking(pid_);
  return *status_;
}

void ChildProcess::failGone(const std::string& what) {
  std::string text = what;
  if (!status_) {
    // The child usually has just exited; a short wait lets the message carry its status.
    if (auto s = waitFor(pid_, std::chrono::milliseconds(200))) status_ = *s;
  }
  if (status_) text += " (it " + statusText(*status_) + ")";
  throw ProcessError(program_, args_, text);
}

std::string ChildProcess::exchange(std::string_view text,
                                   std::optional<std::string_view> terminator,
                                   std::optional<std::chrono::milliseconds> timeout) {
  std::optional<Clock::time_point> deadline;
  if (timeout) deadline = Clock::now() + *timeout;
  if (!text.empty() && toChild_ < 0) failGone("its input is closed");
  SigpipeBlock guard;
  size_t written = 0;
  size_t scanFrom = 0;  // the terminator cannot start before this offset of pending_
  for (;;) {
    if (written == text.size()) {
      if (!terminator) return {};
      size_t at = pending_.find(*terminator, scanFrom);
      if (at != std::string::npos) {
        std::string answer = pending_.substr(0, at);
        pending_.erase(0, at + terminator->size());
        return answer;
      }
      size_t keep = terminator->size() > 0 ? terminator->size() - 1 : 0;
      scanFrom = pending_.size() > keep ? pending_.size() - keep : 0;
      if (fromChild_ < 0) failGone("closed its output before answering");
    }
    int waitMs = -1;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) throw ProcessTimeout(program_, args_, "gave no answer in time");
      waitMs = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
    }
    pollfd fds[2];
    nfds_t n = 0;
    int outIx = -1;
    int inIx = -1;
    if (fromChild_ >= 0) {
      outIx = static_cast<int>(n);
      fds[n++] = pollfd{fromChild_, POLLIN, 0};
    }
    if (written < text.size()) {
      inIx = static_cast<int>(n);
      fds[n++] = pollfd{toChild_, POLLOUT, 0};
    }
    if (pollOnce(fds, n, waitMs) <= 0) continue;
    if (outIx >= 0 && fds[outIx].revents != 0) {
      if (readSome(fromChild_, pending_) == IoResult::Closed) {
        ::close(fromChild_);
        fromChild_ = -1;
      }
      // Read on, the output would fill the memory: the child is past saving.
      if (pending_.size() > options_.maxPending)
        failGone("wrote " + std::to_string(pending_.size()) + " bytes without ending its answer");
    }
    if (inIx >= 0 && fds[inIx].revents != 0) {
      if (writeSome(toChild_, text, written, guard) == IoResult::Closed) {
        closeInput();
        failGone("closed its input");
      }
    }
  }
}

std::string ChildProcess::request(std::string_view text, std::string_view terminator,
                                  std::optional<std::chrono::milliseconds> timeout) {
  return exchange(text, terminator, timeout);
}

std::string ChildProcess::readUntil(std::string_view terminator,
                                    std::optional<std::chrono::milliseconds> timeout) {
  return exchange({}, terminator, timeout);
}

void ChildProcess::write(std::string_view text) {
  exchange(text, std::nullopt, std::nullopt);
}

std::string ChildProcess::finish() {
  closeInput();
  while (fromChild_ >= 0) {
    pollfd fd{fromChild_, POLLIN, 0};
    if (pollOnce(&fd, 1, -1) <= 0) continue;
    if (readSome(fromChild_, pending_) == IoResult::Closed) {
      ::close(fromChild_);
      fromChild_ = -1;
    }
  }
  int status = reap();
  if (!succeeded(status)) throw ProcessError(program_, args_, statusText(status));
  return std::exchange(pending_, std::string());
}

void killChildren() {
  auto& live = liveChildren();
  std::lock_guard lock(live.mutex);
  for (pid_t pid : live.groups) ::kill(-pid, SIGKILL);
  for (pid_t pid : live.pids) ::kill(pid, SIGKILL);
  for (pid_t pid : live.pids) waitpidRetrying(pid);
  live.pids.clear();
  live.groups.clear();
}

std::size_t liveChildCount() {
  auto& live = liveChildren();
  std::lock_guard lock(live.mutex);
  return live.pids.size();
}

}  // namespace utils
