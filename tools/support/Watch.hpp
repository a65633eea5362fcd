// A run of prove under watch: the progress lines of closing and of each lemma's search, the
// memory limits that stop a search, the stop signals, and each lemma's result line.
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Proof/Roveru.hpp"
#include "term/maude/Deadline.hpp"
#include "tools/support/Memory.hpp"
#include "tools/support/Output.hpp"
#include "utils/Stop.hpp"

namespace orvel {

// "0.41" (seconds, two decimals).
std::string seconds(std::chrono::steady_clock::duration d);

// "12,400".
std::string grouped(std::uint64_t n);

// "1.9 GB", "212 MB".
std::string megabytes(std::size_t bytes);

// Freed pages handed back to the system where the allocator can (jemalloc).
void releaseFreedMemory();

// The proof search of the lemma being proved, watched from a thread of its own: a progress line
// on standard error (rewritten in place every 2 s on a terminal, elsewhere a new line after 5 s
// and then every 30 s), and the memory limits, which stop the search. Where no thread can start,
// the searches go unwatched.
class SearchWatch {
 public:
  explicit SearchWatch(std::optional<std::size_t> maxMemory)
      : limits_(orvel::memoryLimits(maxMemory)),
        tty_(::isatty(STDERR_FILENO) == 1),
        every_(tty_ ? std::chrono::seconds(2) : std::chrono::seconds(30)) {
    try {
      thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error&) {
      std::cerr << "orvel: warning: no thread could be started to watch the proof searches: no "
                   "progress lines, no memory limit"
                << std::endl;
    }
  }
  ~SearchWatch() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  const std::shared_ptr<diduro::SearchMonitor>& monitor() const { return monitor_; }

  void begin(std::string label) {
    std::lock_guard lock(mutex_);
    monitor_->steps = 0;
    monitor_->depth = 0;
    monitor_->open = 0;
    monitor_->rerun = 0;
    monitor_->resetUnfolded();
    monitor_->stop = interrupted_;
    utils::wantStop(interrupted_);
    memoryHit_ = false;
    label_ = std::move(label);
    start_ = last_ = std::chrono::steady_clock::now();
    active_ = true;
  }
  // A stop signal: the search stops, and no other one starts.
  void interrupt() {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    monitor_->stop = true;
    utils::wantStop(true);
  }
  bool interrupted() {
    std::lock_guard lock(mutex_);
    return interrupted_;
  }

  // Whether the memory limit stopped the search. A progress line in place is cleared.
  bool end() {
    std::lock_guard lock(mutex_);
    active_ = false;
    // What runs between the searches is not theirs to stop.
    utils::wantStop(interrupted_);
    if (shown_ && tty_) std::cerr << "\r\x1b[K" << std::flush;
    shown_ = false;
    return memoryHit_;
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
      wake_.wait_for(lock, std::chrono::milliseconds(100));
      if (quit_ || !active_) continue;
      const std::size_t rss = orvel::residentBytes();
      if (!memoryHit_ && overLimit(rss)) {
        memoryHit_ = true;
        monitor_->stop = true;
        utils::wantStop(true);
      }
      const auto now = std::chrono::steady_clock::now();
      // The first line of a lemma comes soon, so that no search goes long unnamed.
      if (now - last_ < (shown_ ? every_ : std::min(every_, kFirstLine))) continue;
      last_ = now;
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now - start_).count();
      const std::string line =
          label_ + ": " + grouped(monitor_->steps.load()) + " steps, depth " +
          std::to_string(monitor_->depth.load()) + ", " +
          grouped(static_cast<std::uint64_t>(std::max<std::int64_t>(0, monitor_->open.load()))) +
          " open, " + std::to_string(secs) + " s, " + megabytes(rss) +
          unfoldedNote(monitor_->unfolded());
      if (tty_) {
        std::cerr << "\r" << line << "\x1b[K" << std::flush;
      } else {
        std::cerr << line << std::endl;
      }
      shown_ = true;
    }
  }

  // A state unfolded this often in one case is what a search caught in a state loop shows;
  // fewer instances are an ordinary protocol run. A check on an xor-computed value is named as
  // soon as one is met: each instance is a unification modulo xor of its own.
  static std::string unfoldedNote(const diduro::SearchMonitor::Unfolded& u) {
    std::string out;
    if (u.times >= 4) out = ", state " + u.fact + " unfolded " + std::to_string(u.times) + " times";
    if (u.checks > 0)
      out += ", xor-computed check " + u.checkFact + " of " + u.checkRule + " met " +
             std::to_string(u.checks) + (u.checks == 1 ? " time" : " times");
    return out;
  }

  bool overLimit(std::size_t rss) const {
    if (limits_.resident && rss >= *limits_.resident) return true;
    if (limits_.mapped && orvel::mappedBytes() >= *limits_.mapped) return true;
    if (limits_.availableFloor) {
      const std::size_t left = orvel::availableBytes();
      if (left > 0 && left < *limits_.availableFloor) return true;
    }
    return false;
  }

  static constexpr std::chrono::steady_clock::duration kFirstLine = std::chrono::seconds(5);

  orvel::MemoryLimits limits_;
  bool tty_;
  std::chrono::steady_clock::duration every_;
  std::shared_ptr<diduro::SearchMonitor> monitor_ = std::make_shared<diduro::SearchMonitor>();
  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  bool active_ = false;
  bool memoryHit_ = false;
  bool interrupted_ = false;
  bool shown_ = false;
  std::string label_;
  std::chrono::steady_clock::time_point start_, last_;
  std::thread thread_;
};

// Closing, the source precomputation included, under a watch: past five seconds a line says that
// it is still at work, and then one every thirty seconds (in place on a terminal), so that a long
// precomputation is not taken for a hang.
class ClosingWatch {
 public:
  ClosingWatch()
      : tty_(::isatty(STDERR_FILENO) == 1),
        start_(std::chrono::steady_clock::now()),
        thread_([this] { loop(); }) {}
  ~ClosingWatch() { stop(); }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (quit_) return;
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (shown_ && tty_) std::cerr << "\r\x1b[K" << std::flush;
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    auto next = start_ + std::chrono::seconds(5);
    while (!quit_) {
      if (wake_.wait_until(lock, next, [this] { return quit_; })) break;
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(next - start_).count();
      const std::string line = "closing: precomputing the sources, " + std::to_string(secs) + " s";
      if (tty_) {
        std::cerr << "\r" << line << "\x1b[K" << std::flush;
      } else {
        std::cerr << line << std::endl;
      }
      shown_ = true;
      next += std::chrono::seconds(30);
    }
  }

  bool tty_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  bool shown_ = false;
  std::thread thread_;
};

// The work of the search that just ended, beside the count of what it found: "search 2,636 steps".
std::string searched(const SearchWatch& watch);

// With ORVEL_STATS in the environment, a line after a search's verdict: the methods run since
// `runsBefore` (a count of `diduro::methodRuns`) and how many ran again for cases let go.
void statsLine(const SearchWatch& watch, const std::string& label, std::uint64_t runsBefore);

// A Maude query during a proof search that passed its deadline: the message names the lemma.
[[noreturn]] void rethrowNamingLemma(term::maude::QueryFailure& e, const std::string& lemma);

// A lemma's search under the watch, which the caller then ends (its answer: whether the memory
// limit stopped the search); a search that throws ends the watch itself.
template <class Search>
auto watchedSearch(SearchWatch& watch, const std::string& label, const std::string& lemma,
                   Search&& search) {
  watch.begin(label);
  try {
    return search();
  } catch (term::maude::QueryFailure& e) {
    watch.end();
    rethrowNamingLemma(e, lemma);
  } catch (...) {
    watch.end();
    throw;
  }
}

// The lemmas a run left without a verdict of its own: stopped at the memory limit, stopped by a
// stop signal, or not started after one.
struct Unfinished {
  std::set<std::string> memory;
  std::set<std::string> interrupted;
  std::set<std::string> notStarted;
};

// The lemmas a run left unfinished, as the summary says them.
diduro::SearchStops searchStops(const Unfinished& unfinished);
// The notes of the printed theory after a stop signal: the lemma being proved "interrupted", those
// not started "not done (interrupted)".
diduro::VerdictNotes withStops(diduro::VerdictNotes notes, const Unfinished& unfinished);

// What a stop signal prints at each moment of the proving, kept where the signal thread prints it
// without waiting for the search: the theory as proved so far, the lemma being proved
// "interrupted", the selected lemmas after it not done. Told as each search starts and ends (the
// caller has put the lemma's proof in place first: at the start, the one a stop leaves it).
class Found {
 public:
  // `keys`: the selected lemmas in order, named as `unfinished` names them; `render`: the text of
  // the theory as it now stands with the stops said.
  using Render = std::function<std::string(const Unfinished&)>;
  Found(const Unfinished& unfinished, std::vector<std::string> keys, Render render)
      : unfinished_(unfinished), keys_(std::move(keys)), render_(std::move(render)) {
    keep();
  }
  void starting(const std::string& key) {
    running_ = key;
    keep();
  }
  void done(const std::string& key) {
    running_.reset();
    done_.insert(key);
    keep();
  }

 private:
  void keep();

  const Unfinished& unfinished_;
  std::vector<std::string> keys_;
  Render render_;
  std::set<std::string> done_;
  std::optional<std::string> running_;
};

// Where a search's proof goes in the theory that `Found` renders.
using PlaceProof =
    std::function<void(const diduro::ProofContext&, const diduro::IncrementalProof&)>;

// Wraps the automatic prover: each proved lemma's result line, with its time, as soon as it is
// done, and the watch over its search. A search stopped at the memory limit, or by a lack of
// memory, leaves the lemma a sorry step at its root, its verdict "analysis incomplete (memory
// limit)"; one stopped by a stop signal a sorry step "interrupted", and the lemmas after it keep
// the proofs they came with. With `prefix`, the lines and the names kept in `unfinished` start
// with what it says of the lemma's context (a diff theory's side: "LHS: "). With `found`, each
// search's start and end are told to it, the proof put in place by `place` first.
diduro::Roveru reportingRoveru(diduro::Roveru inner, SearchWatch& watch, Unfinished& unfinished,
                               std::function<std::string(const diduro::ProofContext&)> prefix = {},
                               Found* found = nullptr, PlaceProof place = {});

// Stop signals while the lemmas are proved: a signal stops the search under the watch.
class DeferredStops {
 public:
  explicit DeferredStops(SearchWatch& watch) {
    orvel::onStop([&watch](int) { watch.interrupt(); });
  }
  ~DeferredStops() { orvel::onStop({}); }
  DeferredStops(const DeferredStops&) = delete;
  DeferredStops& operator=(const DeferredStops&) = delete;
};

}  // namespace orvel
