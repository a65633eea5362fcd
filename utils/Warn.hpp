// Diagnostics on standard error: whole messages written in one piece, warnings given once per
// run, and named trace channels that the caller enables. Nothing here changes a result.
#pragma once

#include <atomic>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace utils {

// Writes `text` followed by one line break to standard error, not interleaved with other
// messages written through here from other threads.
void debugOutput(std::string_view text);

// Whether the texts meant for debugging (an oracle's dialogue) are written: off until a front end
// switches them on.
void setDebugTexts(bool on);
bool debugTexts();

// A warning given at most once per run, however many threads reach it. Declare it static where
// the warning arises.
class WarnOnce {
 public:
  constexpr WarnOnce() = default;
  WarnOnce(const WarnOnce&) = delete;
  WarnOnce& operator=(const WarnOnce&) = delete;

  // Writes `text` (by debugOutput) on the first call only; true when it wrote.
  bool warn(std::string_view text);
  bool fired() const { return fired_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> fired_{false};
};

// Texts each written at most once per run, however often and from however many threads they
// arise: the same progress line of every cache a theory builds is said once. Declare it static.
class WriteOnceEach {
 public:
  WriteOnceEach() = default;
  WriteOnceEach(const WriteOnceEach&) = delete;
  WriteOnceEach& operator=(const WriteOnceEach&) = delete;

  // Writes `text` (by debugOutput) unless it was written before; true when it wrote.
  bool write(std::string_view text);

 private:
  std::mutex mutex_;
  std::set<std::string, std::less<>> written_;
};

// The trace channels a caller has switched on. It travels with the caller's settings; tracing
// to a channel that is off costs a set lookup and never builds the text.
class TraceChannels {
 public:
  TraceChannels() = default;
  TraceChannels(std::initializer_list<std::string> names) : enabled_(names.begin(), names.end()) {}

  void enable(std::string name) { enabled_.insert(std::move(name)); }
  void disable(std::string_view name);
  bool enabled(std::string_view name) const { return enabled_.find(name) != enabled_.end(); }

  // Writes "[channel] text" when the channel is on.
  void trace(std::string_view channel, std::string_view text) const;
  // As above, building the text only when the channel is on.
  void trace(std::string_view channel, const std::function<std::string()>& makeText) const;

 private:
  std::set<std::string, std::less<>> enabled_;
};

}  // namespace utils
