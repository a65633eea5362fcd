// The memo and the lock around one Maude session; a failed answer never stays in the memo.
#include "term/maude/Bridge.hpp"

#include "term/maude/Deadline.hpp"
#include "term/maude/Reply.hpp"
#include "utils/Fatal.hpp"

namespace term::maude {

namespace {

// The memo is dropped whole when it grows past this; proof search keeps asking the same few
// hundred questions, so a simple bound serves better than an eviction order.
constexpr std::size_t kMemoBytes = std::size_t{64} << 20;

// What a query of the kind computes, for the user's message when it passes its deadline.
std::string taskOf(CallKind kind) {
  switch (kind) {
    case CallKind::Unify:
      return "a unification";
    case CallKind::Variants:
      return "a variant computation";
    case CallKind::Normalise:
      return "a normal form";
  }
  utils::unreachable("taskOf");
}

// The task of a query: the caller's, else its kind's.
std::string taskOfQuery(CallKind kind) {
  const std::string* named = TaskScope::current();
  return named ? *named : taskOf(kind);
}

std::mutex reporterMutex;
SlowQueryReporter reporter;

void reportSlow(const std::string& task) {
  SlowQueryReporter r;
  {
    std::lock_guard lock(reporterMutex);
    r = reporter;
  }
  if (r) r(task);
}

}  // namespace

void setSlowQueryReporter(SlowQueryReporter r) {
  std::lock_guard lock(reporterMutex);
  reporter = std::move(r);
}

MaudeProcess::MaudeProcess(std::string path, const ModuleDesc& desc, bool memo)
    : path_(std::move(path)),
      syms_(desc),
      reducible_(desc.reducible),
      session_(path_, syms_.moduleText()),
      useMemo_(memo) {}

std::chrono::milliseconds deadlineOf(const Limits& limits, CallKind kind) {
  switch (kind) {
    case CallKind::Unify:
      return limits.unify;
    case CallKind::Variants:
      return limits.variants;
    case CallKind::Normalise:
      return limits.normalise;
  }
  utils::unreachable("deadlineOf");
}

std::string MaudeProcess::call(const std::string& command, CallKind kind, const Limits& limits,
                               const Canonicaliser& canonical) {
  const std::chrono::milliseconds deadline = deadlineOf(limits, kind);
  if (deadline <= std::chrono::milliseconds::zero()) {
    utils::fatal("Maude: no answer within the deadline to `" + command + "'");
  }
  std::lock_guard lock(mutex_);
  if (auto it = memo_.find(command); it != memo_.end()) {
    ++stats_.hits;
    return it->second;
  }
  ++stats_.misses;
  // The largest deadline is none: a closing's variants may take what they take.
  const std::optional<std::chrono::milliseconds> limit =
      deadline == std::chrono::milliseconds::max() ? std::nullopt : std::optional(deadline);
  std::string reply;
  const auto slow = [&] { reportSlow(taskOfQuery(kind)); };
  try {
    try {
      reply = session_.call(command, limit, limits.reportAfter, slow);
    } catch (const ProcessGone&) {
      reply = session_.call(command, limit, limits.reportAfter, slow);
    }
  } catch (QueryFailure& e) {
    e.setTask(taskOfQuery(kind));
    throw;
  }
  std::string answer;
  try {
    answer = canonical(reply);
  } catch (const ReplyError& e) {
    session_.reset();
    BadAnswer bad("Maude: unexpected answer to `" + command + "' (" + e.what() + "): " + reply,
                  badAnswerReport(e.what(), command, reply.size()));
    bad.setTask(taskOfQuery(kind));
    throw bad;
  }
  if (!useMemo_) return answer;
  std::size_t bytes = command.size() + answer.size();
  if (memoBytes_ + bytes > kMemoBytes) {
    memo_.clear();
    memoBytes_ = 0;
  }
  memo_.emplace(command, answer);
  memoBytes_ += bytes;
  return answer;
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
