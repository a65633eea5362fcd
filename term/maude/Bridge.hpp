// The state behind a Maude handle: the symbol table of the module, one Maude session, and a memo
// of answers, all behind one lock so that parallel queries are serialised. Maude's replies depend
// on what the session was asked before (its numbering of new variables, the order of unifiers),
// so every reply is brought into a canonical form first; the canonical answer depends only on the
// command text (tables are per query), so it can be reused for an equal command.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "term/maude/Module.hpp"
#include "term/maude/Session.hpp"

namespace term::maude {

// The limits of one handle's queries. Every query has a deadline, since Maude's time grows fast
// with the terms (a normal form is cubic in the term's depth): by default 60 s for each kind of
// query, after which the query fails and the next one starts a fresh Maude. A zero deadline
// fails every query of its kind that would go to Maude. `maxUnifiers`, when set, caps the
// unifiers, matchers or variants of one answer: a longer answer is an error, never a cut list.
inline constexpr std::chrono::milliseconds kDefaultDeadline{60000};

struct Limits {
  // Unification and matching modulo the axioms.
  std::chrono::milliseconds unify = kDefaultDeadline;
  // Variants and unification modulo the equations (variant-based), which run forever on a user
  // theory without the finite variant property.
  std::chrono::milliseconds variants = kDefaultDeadline;
  // Normal forms.
  std::chrono::milliseconds normalise = kDefaultDeadline;
  std::optional<std::size_t> maxUnifiers;
  // A query whose answer has been awaited this long (wall time) is told to the slow-query
  // reporter, once.
  std::chrono::milliseconds reportAfter = std::chrono::milliseconds::max();

  bool operator==(const Limits&) const = default;
};

// Where slow queries are told (a front end's progress line), with the task they serve: the one
// named by the caller's TaskScope, else the kind of the query. None by default.
using SlowQueryReporter = std::function<void(const std::string& task)>;
void setSlowQueryReporter(SlowQueryReporter reporter);

struct MemoStats {
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
};

enum class CallKind { Unify, Variants, Normalise };

// The deadline of a kind of query.
std::chrono::milliseconds deadlineOf(const Limits& limits, CallKind kind);

// Turns Maude's reply into the canonical text of its answer (the form the memo keeps); throws
// ReplyError for a reply that breaks the grammar.
using Canonicaliser = std::function<std::string(const std::string& reply)>;

class MaudeProcess {
 public:
  // Starts Maude at `path` for the module of `desc`; throws utils::ProcessError naming the path
  // when it cannot be started or rejects the module.
  // `memo` false answers every command from Maude (for measuring the round trip).
  MaudeProcess(std::string path, const ModuleDesc& desc, bool memo = true);

  const SymbolTable& symbols() const { return syms_; }
  const std::string& path() const { return path_; }
  // The symbols that head an equation: a term without them is in normal form.
  const std::set<FunSym>& reducible() const { return reducible_; }

  // One command under the lock, answered from the memo when it was asked before; returns the
  // canonical text of the answer. A process that died during the command is restarted and asked
  // once more (queries are pure); a passed deadline is never retried. Failures are those of
  // Session::call, or a reply the canonicaliser cannot read (which ends the process), and are
  // never memoised.
  std::string call(const std::string& command, CallKind kind, const Limits& limits,
                   const Canonicaliser& canonical);

  // An answer to `command` that could not be read: it leaves the memo and the process is ended,
  // so the next query talks to a fresh Maude.
  void failed(const std::string& command);

  MemoStats stats() const;
  // The running Maude's process id, if one runs (for tests that watch its end).
  std::optional<pid_t> pid() const;
  // How many Maude processes were started so far (restarts after failures included).
  std::size_t starts() const;

 private:
  std::string path_;
  SymbolTable syms_;
  std::set<FunSym> reducible_;
  mutable std::mutex mutex_;
  Session session_;
  bool useMemo_;
  std::unordered_map<std::string, std::string> memo_;
  std::size_t memoBytes_ = 0;
  MemoStats stats_;
};

}  // namespace term::maude
