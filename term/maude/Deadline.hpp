// Maude queries that fail as Maude's failures, and the task a thread's queries serve.
//
// A deadline counts the child's CPU time, not the wall clock: on a loaded machine a query waits
// for the processor without using its share, and an honest query must not fail because others
// were running. The text of a failure (`what()`) quotes the raw query, for debugging; a front end
// tells its user `task()` instead.
#pragma once

#include <chrono>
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
