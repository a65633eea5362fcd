// The memo and the lock around one Maude session; a failed answer never stays in the memo.
#include "term/maude/Bridge.hpp"

namespace term::maude {

namespace {

// The memo is dropped whole when it grows past this; proof search keeps asking the same few
// hundred questions, so a simple bound serves better than an eviction order.
constexpr std::size_t kMemoBytes = std::size_t{64} << 20;

}  // namespace

MaudeProcess::MaudeProcess(std::string path, const ModuleDesc& desc, bool memo)
    : path_(std::move(path)),
      syms_(desc),
      reducible_(desc.reducible),
      session_(path_, syms_.moduleText()),
      useMemo_(memo) {}

std::string MaudeProcess::call(const std::string& command, CallKind kind, const Limits& limits) {
  std::lock_guard lock(mutex_);
  if (auto it = memo_.find(command); it != memo_.end()) {
    ++stats_.hits;
    return it->second;
  }
  ++stats_.misses;
  std::string reply =
      session_.call(command, kind == CallKind::Variants ? limits.variants : limits.query);
  if (!useMemo_) return reply;
  std::size_t bytes = command.size() + reply.size();
  if (memoBytes_ + bytes > kMemoBytes) {
    memo_.clear();
    memoBytes_ = 0;
  }
  memo_.emplace(command, reply);
  memoBytes_ += bytes;
  return reply;
}

void MaudeProcess::failed(const std::string& command) {
  std::lock_guard lock(mutex_);
  if (auto it = memo_.find(command); it != memo_.end()) {
    memoBytes_ -= it->first.size() + it->second.size();
    memo_.erase(it);
  }
  session_.reset();
}

MemoStats MaudeProcess::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

std::optional<pid_t> MaudeProcess::pid() const {
  std::lock_guard lock(mutex_);
  return session_.pid();
}

std::size_t MaudeProcess::starts() const {
  std::lock_guard lock(mutex_);
  return session_.starts();
}

}  // namespace term::maude
