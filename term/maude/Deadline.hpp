// A Maude query that used up its share of Maude's CPU time. Deadlines count the child's CPU time,
// not the wall clock: on a loaded machine a query waits for the processor without using its
// share, and an honest query must not fail because others were running.
//
// The text (`what()`) quotes the raw query, for debugging; a front end tells its user `task()`
// instead, which the bridge sets from the kind of the query and the library refines where it
// knows what the query served (the variants of a rule, say).
#pragma once

#include <chrono>
#include <string>

#include "utils/Fatal.hpp"

namespace term::maude {

class DeadlineError : public utils::FatalError {
 public:
  DeadlineError(const std::string& text, std::string query, std::chrono::milliseconds limit)
      : utils::FatalError(text), query_(std::move(query)), limit_(limit) {}

  const std::string& query() const { return query_; }
  std::chrono::milliseconds limit() const { return limit_; }
  // What the query was doing, as "computing the variants of rule R"; empty until the bridge
  // names the kind.
  const std::string& task() const { return task_; }
  void setTask(std::string task) { task_ = std::move(task); }

 private:
  std::string query_;
  std::chrono::milliseconds limit_;
  std::string task_;
};

}  // namespace term::maude
