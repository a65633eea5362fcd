// Maude queries that fail as Maude's failures, and the task a thread's queries serve.
//
// A deadline counts the child's CPU time, not the wall clock: on a loaded machine a query waits
// for the processor without using its share, and an honest query must not fail because others
// were running. The text of a failure (`what()`) quotes the raw query, for debugging; a front end
// tells its user `task()` instead.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>

#include "utils/Fatal.hpp"

namespace term::maude {

// A Maude query that failed in a way the user is told about as Maude's failure rather than an
// internal one (it passed its deadline, or the process died). `task()` says what the query was
// doing, as "computing the variants of rule R": the bridge sets it from the task the caller
// named (see TaskScope) or else from the kind of the query.
class QueryFailure : public utils::FatalError {
 public:
  using utils::FatalError::FatalError;

  const std::string& task() const { return task_; }
  void setTask(std::string task) { task_ = std::move(task); }

 private:
  std::string task_;
};

// An answer that cannot be read: it breaks the grammar of Maude's answers, cannot come from the
// query, or carries a warning. Maude's failure, like a process that died; the process is ended.
// `what()` quotes the command and the answer whole; `report()` is one line for the user.
class BadAnswer : public QueryFailure {
 public:
  BadAnswer(const std::string& text, std::string report)
      : QueryFailure(text), report_(std::move(report)) {}
  const std::string& report() const { return report_; }

 private:
  std::string report_;
};

// The one line a user is told of a bad answer: why it cannot be read (its first line, cut short),
// how long it was, and the command's beginning.
inline std::string badAnswerReport(const std::string& why, const std::string& command,
                                   std::size_t answerBytes) {
  constexpr std::size_t kQuoted = 300;
  std::string reason = why.substr(0, why.find('\n'));
  if (reason.size() > kQuoted) reason = reason.substr(0, kQuoted) + " ...";
  std::string out = "its answer cannot be read (" + reason + "), " + std::to_string(answerBytes) +
                    " bytes; the command: " + command.substr(0, std::min(command.size(), kQuoted));
  if (command.size() > kQuoted) out += " ... (" + std::to_string(command.size()) + " bytes)";
  return out;
}

class DeadlineError : public QueryFailure {
 public:
  DeadlineError(const std::string& text, std::string query, std::chrono::milliseconds limit)
      : QueryFailure(text), query_(std::move(query)), limit_(limit) {}

  const std::string& query() const { return query_; }
  std::chrono::milliseconds limit() const { return limit_; }

 private:
  std::string query_;
  std::chrono::milliseconds limit_;
};

// Names the task of the Maude queries this thread asks while the scope lives ("computing the
// variants of rule R"), for the messages about a query that fails, passes its deadline or is
// slow. Scopes nest; the innermost names the task.
class TaskScope {
 public:
  explicit TaskScope(std::string task) : task_(std::move(task)), outer_(current_) {
    current_ = this;
  }
  ~TaskScope() { current_ = outer_; }
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;

  // The task named on this thread, or null.
  static const std::string* current() { return current_ ? &current_->task_ : nullptr; }

 private:
  std::string task_;
  TaskScope* outer_;
  static inline thread_local TaskScope* current_ = nullptr;
};

}  // namespace term::maude
