// The state behind a Maude handle: the symbol table of the module, one Maude session, and a memo
// of answers, all behind one lock so that parallel queries are serialised. Maude's answers depend
// only on the command text (tables are per query, Maude keeps no history), so an answer can be
// reused for an equal command.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "term/maude/Module.hpp"
#include "term/maude/Session.hpp"

namespace term::maude {

// Per-call deadlines; variant computations get their own, since a user theory without the finite
// variant property makes them run forever. No deadline means waiting as long as Maude works.
struct Limits {
  std::optional<std::chrono::milliseconds> query;
  std::optional<std::chrono::milliseconds> variants;

  bool operator==(const Limits&) const = default;
};

struct MemoStats {
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
};

enum class CallKind { Query, Variants };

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

  // One command under the lock, answered from the memo when it was asked before. Failures are
  // those of Session::call and are never memoised.
  std::string call(const std::string& command, CallKind kind, const Limits& limits);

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
