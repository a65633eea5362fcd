#include "tools/support/Output.hpp"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

#include "utils/Process.hpp"

namespace orvel {

namespace {

// The temporary file while it exists, for the signal thread to remove: a buffer of its own, so
// that the thread never reads a string the main thread is freeing.
char gTempPath[PATH_MAX];
std::atomic<bool> gTempLive{false};

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

// The file a path names once its symbolic links are followed (the last one may point nowhere: that
// is the file to create). Empty, with errno set, on a loop.
std::string followLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    if (n < 0) return path;  // the open below reports it
    const std::string link(buf, static_cast<std::size_t>(n));
    path = link.starts_with('/') ? link : folderOf(path) + "/" + link;
  }
  errno = ELOOP;
  return {};
}

}  // namespace

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) {
    gTempLive.store(false);
    ::unlink(temp_.c_str());
  }
}

bool OutputFile::fail(int err) {
  std::cerr << "orvel: cannot write " << target_ << ": " << std::strerror(err) << "\n";
  return false;
}

bool OutputFile::open(const std::string& target) {
  target_ = target;
  if (target.ends_with('/')) return fail(EISDIR);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    // A FIFO, a device, /dev/stdout: written in place. A FIFO's open waits for its reader.
    fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) return fail(errno);
    return true;
  }
  path_ = followLinks(target);
  if (path_.empty()) return fail(errno);
  const bool exists = ::lstat(path_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return fail(errno);
  if (exists && !S_ISREG(st.st_mode))
    return fail(S_ISDIR(st.st_mode) ? EISDIR : EEXIST);  // appeared since
  // Renaming over a file needs only its folder's permission: a file its user may not write would
  // be replaced all the same.
  if (exists && ::access(path_.c_str(), W_OK) != 0) return fail(errno);
  const std::string folder = folderOf(path_);
  const std::string base =
      path_.substr(path_.rfind('/') == std::string::npos ? 0 : path_.rfind('/') + 1);
  temp_ = folder + "/." + base + ".orvel-XXXXXX";
  if (temp_.size() >= sizeof gTempPath) {
    temp_.clear();
    return fail(ENAMETOOLONG);
  }
  fd_ = ::mkstemp(temp_.data());
  if (fd_ < 0) {
    const int err = errno;
    temp_.clear();
    return fail(err);
  }
  std::memcpy(gTempPath, temp_.c_str(), temp_.size() + 1);
  gTempLive.store(true);
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_, mode) != 0) return fail(errno);
  return true;
}

bool OutputFile::write(const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    done += static_cast<std::size_t>(n);
  }
  if (!temp_.empty() && ::fsync(fd_) != 0) return fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail(errno);
  if (temp_.empty()) return true;
  int err = 0;
  if (!placeUnlessStopped([&] { err = ::rename(temp_.c_str(), path_.c_str()) == 0 ? 0 : errno; }))
    awaitEnd();
  if (err != 0) return fail(err);
  gTempLive.store(false);
  temp_.clear();
  return true;
}

namespace {

// Where a run that was told of a stop stands with its output, as the signal thread sees it: the
// found text is printed unless the run's own output has begun on standard output (then that is
// awaited) or is done.
enum class Phase { Working, Printing, Printed };

std::mutex gStopMutex;
std::condition_variable gPrinted;
Phase gPhase = Phase::Working;
std::string gFound;
std::function<void(int)> gOnStop;
int gStopSignal = 0;
// The signal thread's handle, for the SIGPIPE another thread raises.
pthread_t gStopThread;
// The first stop signal, for the thread that ends the run should the signal thread not.
std::atomic<int> gEndingWith{0};

// However the printing goes (a standard output nobody reads blocks it), the run ends this soon
// after the first stop signal.
constexpr time_t kStopGraceSeconds = 2;

[[noreturn]] void endNow(int sig) {
  utils::killChildren();
  if (gTempLive.load()) ::unlink(gTempPath);
  ::_exit(128 + sig);
}

void writeAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the reader is gone: nothing more to show
    done += static_cast<std::size_t>(n);
  }
}

// A SIGPIPE is raised in the thread whose write failed, which the signal thread's sigwait cannot
// see: hand it on, and wait there for the end. Not for ever: should this thread hold a lock the
// signal thread needs, going on releases it.
void forwardPipe(int) {
  ::pthread_kill(gStopThread, SIGPIPE);
  for (int i = 0; i < 50; ++i) {
    timespec pause{0, 100'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

// The signal thread's work at the first stop signal. It never waits for the search: what was found
// is kept here as it is found, and printed from here. Later signals stay blocked and pending.
[[noreturn]] void stopRun(int sig) {
  if (sig == SIGPIPE) endNow(sig);  // the reader is gone; nobody to tell
  static constexpr char kText[] = "orvel: interrupted\n";
  [[maybe_unused]] auto n = ::write(STDERR_FILENO, kText, sizeof kText - 1);
  gEndingWith.store(sig);
  gEndingWith.notify_all();
  std::unique_lock lock(gStopMutex);
  gStopSignal = sig;
  if (gOnStop) gOnStop(sig);
  // The run's own output to standard output has begun: it is what was found, whole.
  gPrinted.wait(lock, [] { return gPhase != Phase::Printing; });
  if (gPhase == Phase::Working) writeAll(STDOUT_FILENO, gFound);
  endNow(sig);
}

}  // namespace

// The stop signals are blocked in every thread (so this runs before any thread starts) and taken
// by one thread of their own: a signal then never lands in the middle of a dialogue with Maude, and
// the children end with us instead of outliving us.
void takeStopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  for (const int s : {SIGINT, SIGTERM, SIGPIPE}) sigaddset(&stops, s);
  // A run started under nohup keeps going when its terminal closes.
  struct sigaction hup {};
  if (::sigaction(SIGHUP, nullptr, &hup) == 0 && hup.sa_handler != SIG_IGN)
    sigaddset(&stops, SIGHUP);
  ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  std::thread taker([stops] {
    int sig = 0;
    while (::sigwait(&stops, &sig) != 0) {
    }
    stopRun(sig);
  });
  gStopThread = taker.native_handle();
  taker.detach();
  // Started now, while a thread surely can start: the end past the grace time.
  std::thread([] {
    gEndingWith.wait(0);
    timespec grace{kStopGraceSeconds, 0};
    while (::nanosleep(&grace, &grace) != 0 && errno == EINTR) {
    }
    if (gTempLive.load()) ::unlink(gTempPath);
    ::_exit(128 + gEndingWith.load());
  }).detach();
  // The other threads take SIGPIPE when their write fails, and hand it on.
  struct sigaction onPipe {};
  onPipe.sa_handler = forwardPipe;
  sigemptyset(&onPipe.sa_mask);
  ::sigaction(SIGPIPE, &onPipe, nullptr);
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  ::pthread_sigmask(SIG_UNBLOCK, &pipeOnly, nullptr);
}

void onStop(std::function<void(int)> tell) {
  std::lock_guard lock(gStopMutex);
  gOnStop = std::move(tell);
}

void keepFound(std::string text) {
  std::lock_guard lock(gStopMutex);
  gFound = std::move(text);
}

bool stopped() {
  std::lock_guard lock(gStopMutex);
  return gStopSignal != 0;
}

void awaitEnd() {
  for (;;) ::pause();
}

bool placeUnlessStopped(const std::function<void()>& place) {
  std::lock_guard lock(gStopMutex);
  if (gStopSignal != 0) return false;
  place();
  gPhase = Phase::Printed;
  return true;
}

void printOutput(const std::string& text) {
  {
    std::unique_lock lock(gStopMutex);
    if (gStopSignal != 0) {
      lock.unlock();
      awaitEnd();
    }
    gPhase = Phase::Printing;
  }
  std::cout << text << std::flush;
  {
    std::lock_guard lock(gStopMutex);
    gPhase = Phase::Printed;
  }
  gPrinted.notify_all();
}

int leaveRun(int status) {
  // A stop being handled ends the run with its own status.
  if (stopped()) awaitEnd();
  return status;
}

}  // namespace orvel
