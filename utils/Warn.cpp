// Standard-error output shared by warnings and trace channels.
#include "utils/Warn.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace utils {

namespace {

std::mutex& stderrLock() {
  static std::mutex m;
  return m;
}

// Straight to the descriptor: no stream buffer to flush, and a failing stderr is ignored.
void writeAll(std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(2, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    s.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void debugOutput(std::string_view text) {
  std::string message;
  message.reserve(text.size() + 1);
  message.append(text);
  message += '\n';
  std::lock_guard lock(stderrLock());
  writeAll(message);
}

namespace {
std::atomic<bool> gDebugTexts{false};
}  // namespace

void setDebugTexts(bool on) {
  gDebugTexts.store(on, std::memory_order_relaxed);
}

bool debugTexts() {
  return gDebugTexts.load(std::memory_order_relaxed);
}

bool WarnOnce::warn(std::string_view text) {
  if (fired_.exchange(true, std::memory_order_relaxed)) return false;
  debugOutput(text);
  return true;
}

bool WriteOnceEach::write(std::string_view text) {
  // Written under the lock: the texts come out in the order they were first met.
  std::lock_guard lock(mutex_);
  if (!written_.emplace(text).second) return false;
  debugOutput(text);
  return true;
}

void TraceChannels::disable(std::string_view name) {
  auto it = enabled_.find(name);
  if (it != enabled_.end()) enabled_.erase(it);
}

void TraceChannels::trace(std::string_view channel, std::string_view text) const {
  if (!enabled(channel)) return;
  std::string line = "[";
  line.append(channel);
  line += "] ";
  line.append(text);
  debugOutput(line);
}

void TraceChannels::trace(std::string_view channel,
                          const std::function<std::string()>& makeText) const {
  if (enabled(channel)) trace(channel, makeText());
}

}  // namespace utils
