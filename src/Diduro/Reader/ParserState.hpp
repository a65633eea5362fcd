// The user state of every parser of the theory format (signature under construction, preprocessor
// flags, reserved builtin names) and the entry points that run a parser on a text or a file.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "term/Codec.hpp"
#include "term/MaudeSig.hpp"
#include "utils/Parsec.hpp"
#include "utils/Stack.hpp"

namespace diduro::reader {

// A value that the declarations of a read grow step by step (the signature, the flags, the
// reserved names), shared by the parser states of that read. A run keeps every state it makes (for
// backtracking), and a theory of a hundred thousand declarations makes as many states: a copy must
// cost a few words, and a step must change the shared value in place instead of copying it.
//
// Every copy remembers how many steps it has seen. One that has seen them all reads the shared
// value; one left behind (a state kept for backtracking, read again) rebuilds its own value from
// the first one and the steps it has seen, once. A step taken from a copy left behind, or on a
// thread other than the one that made the history, starts a history of its own, so that the
// value other copies read never changes under them.
template <class V, class Step, void (*Apply)(V&, const Step&)>
class Grown {
 public:
  Grown() : Grown(V{}) {}
  Grown(V v)
      : history_(std::make_shared<History>(std::move(v))) {}  // NOLINT: a plain value converts
  Grown& operator=(V v) {
    history_ = std::make_shared<History>(std::move(v));
    seen_ = 0;
    behind_.reset();
    return *this;
  }

  const V& get() const {
    if (seen_ == history_->steps.size()) return history_->now;
    if (!behind_) {
      V v = history_->first;
      for (std::size_t i = 0; i < seen_; ++i) Apply(v, history_->steps[i]);
      behind_ = std::make_shared<const V>(std::move(v));
    }
    return *behind_;
  }
  operator const V&() const { return get(); }  // NOLINT: reads as the value it holds
  const V& operator*() const { return get(); }
  const V* operator->() const { return &get(); }

  void add(Step step) {
    if (seen_ != history_->steps.size() || history_->owner != std::this_thread::get_id()) {
      history_ = std::make_shared<History>(get());
      seen_ = 0;
      behind_.reset();
    }
    Apply(history_->now, step);
    history_->steps.push_back(std::move(step));
    history_->derived.reset();
    ++seen_;
  }

  // Room for something worked out from the value, shared by every copy that reads the newest value
  // on the thread that made the history, and emptied by the next step; null for other copies. So
  // a read that takes a step per declaration keeps one such thing, not one per state.
  std::shared_ptr<void>* newestDerived() const {
    if (seen_ != history_->steps.size() || history_->owner != std::this_thread::get_id())
      return nullptr;
    return &history_->derived;
  }

  friend bool operator==(const Grown& a, const Grown& b) { return a.get() == b.get(); }
  friend bool operator==(const Grown& a, const V& b) { return a.get() == b; }
  friend std::strong_ordering operator<=>(const Grown& a, const Grown& b) {
    return a.get() <=> b.get();
  }
  friend void showsPrec(std::string& out, int prec, const Grown& x) {
    utils::showsPrec(out, prec, x.get());
  }

 private:
  struct History {
    explicit History(V v) : first(v), now(std::move(v)) {}
    V first;
    std::vector<Step> steps;
    V now;  // first with every step applied
    std::thread::id owner = std::this_thread::get_id();
    std::shared_ptr<void> derived;
  };
  std::shared_ptr<History> history_;
  std::size_t seen_ = 0;
  mutable std::shared_ptr<const V> behind_;
};

// One change of a state's signature: a declared symbol, a macro symbol, a signature that outlives
// the read united in (a builtin's), or any other function of the signature.
struct SigStep {
  enum class Kind : std::uint8_t { FunSym, MacroSym, Merge, Map } kind;
  term::NoEq sym{};
  const term::MaudeSig* merged = nullptr;
  std::function<term::MaudeSig(const term::MaudeSig&)> map{};

  static SigStep funSym(term::NoEq f) { return SigStep{Kind::FunSym, std::move(f)}; }
  static SigStep macroSym(term::NoEq f) { return SigStep{Kind::MacroSym, std::move(f)}; }
  static SigStep merge(const term::MaudeSig& s) { return SigStep{Kind::Merge, {}, &s}; }
  static SigStep apply(std::function<term::MaudeSig(const term::MaudeSig&)> f) {
    return SigStep{Kind::Map, {}, nullptr, std::move(f)};
  }
};
// In place, with the result term::mappend gives; a symbol or builtin added costs a few set
// insertions, not a rebuild of the signature.
void applySigStep(term::MaudeSig& sig, const SigStep& step);
inline void insertFlag(std::set<std::string>& flags, const std::string& f) {
  flags.insert(f);
}
inline void appendNames(std::vector<std::string>& names,
                        const std::vector<std::string>* const& more) {
  names.insert(names.end(), more->begin(), more->end());
}

using StateSig = Grown<term::MaudeSig, SigStep, &applySigStep>;
using StateFlags = Grown<std::set<std::string>, std::string, &insertFlag>;
// Added a builtin's names at a time; the lists live as long as the program.
using StateNames = Grown<std::vector<std::string>, const std::vector<std::string>*, &appendNames>;

// What the fast readers work out from a parser state once and keep with it: the signature's
// nullary function symbols, the symbols of application heads and the literal leaves by the
// characters they were read from, and message terms converted to formula terms. Built on first
// use by the thread that runs the parse (a run's states are its own). States that read the newest
// signature of a read share one set of tables, which the next change of the signature drops (a
// read of many declarations would otherwise keep a set per state); other states build their own.
// A copied or moved state starts without tables of its own, since its signature may change
// before it is read; they take no part in comparisons.
class ReadCache {
 public:
  // A nullary free symbol with its name decoded, as a word to match in the text.
  struct Nullary {
    std::u32string name;
    term::NoEq sym;
  };
  // A literal's leaf with the characters it was read from.
  struct Leaf {
    static constexpr std::size_t kMaxChars = 12;
    std::uint8_t size = 0;
    std::array<char32_t, kMaxChars> chars{};
    std::optional<term::LNTerm> term;
  };
  // The symbol an application's head names, by the head's characters: null where there is none
  // (or one that is built otherwise); its arity.
  struct Head {
    std::uint8_t size = 0;  // 0: an empty place
    std::array<char32_t, Leaf::kMaxChars> chars{};
    const term::detail::SymRec* rec = nullptr;
    std::int64_t arity = 0;
  };
  // A message term converted to a formula term, every variable free; the term converted is held, so
  // that its node stays the one looked for.
  struct Converted {
    std::optional<term::LNTerm> from;
    std::optional<term::BLTerm> to;
  };
  struct Tables {
    // In the signature's (ascending) order, so that the first match is the one the grammar takes.
    std::vector<Nullary> nullaries;
    std::uint64_t nullaryFirsts = 0;      // bit c & 63 of every first character c
    std::array<Leaf, 64> leaves;          // by a hash of the characters
    std::array<Head, 32> heads;           // by a hash of the characters
    std::array<Converted, 64> converted;  // by the node converted
  };

  ReadCache() = default;
  ReadCache(const ReadCache&) noexcept {}
  ReadCache(ReadCache&&) noexcept {}
  ReadCache& operator=(const ReadCache&) noexcept {
    tables_.reset();
    return *this;
  }
  ReadCache& operator=(ReadCache&&) noexcept {
    tables_.reset();
    return *this;
  }
  friend bool operator==(const ReadCache&, const ReadCache&) { return true; }
  friend std::strong_ordering operator<=>(const ReadCache&, const ReadCache&) {
    return std::strong_ordering::equal;
  }

  // The tables of a state whose signature is `sig`.
  Tables& of(const StateSig& sig) const {
    if (tables_) return *tables_;
    if (std::shared_ptr<void>* shared = sig.newestDerived()) {
      if (!*shared) *shared = std::shared_ptr<Tables>(build(*sig));
      return *static_cast<Tables*>(shared->get());
    }
    tables_ = build(*sig);
    return *tables_;
  }

 private:
  static std::unique_ptr<Tables> build(const term::MaudeSig& sig);
  mutable std::unique_ptr<Tables> tables_;
};

struct ParserState {
  StateSig sig;
  StateFlags flags;
  StateNames reservedBuiltinNames;
  ReadCache cache{};

  friend bool operator==(const ParserState&, const ParserState&) = default;
  // Signature, then the flags as ascending lists, then the reserved names: all lexicographic.
  friend std::strong_ordering operator<=>(const ParserState&, const ParserState&) = default;
};
// "PState {sig = .., flags = fromList [..], reservedBuiltinNames = [..]}".
ORVEL_RECORD_NAMED(ParserState, "PState", sig, flags, reservedBuiltinNames)

template <class T>
using Parser = utils::parsec::Parser<T, ParserState>;
using utils::parsec::ParseError;
using utils::parsec::Unit;
template <class T>
using ParseResult = utils::parsec::Result<T>;  // index 0: the parse error; index 1: the result

inline ParserState PState(term::MaudeSig sig, std::set<std::string> flags,
                          std::vector<std::string> reservedBuiltinNames) {
  return ParserState{std::move(sig), std::move(flags), std::move(reservedBuiltinNames)};
}

// The combination: signatures combined, flags united, reserved names concatenated (a first).
ParserState mappend(const ParserState& a, const ParserState& b);
ParserState memptyParserState();
ParserState mconcat(const std::vector<ParserState>& states);

ParserState mkStateSig(term::MaudeSig sig);

// A macro as the state needs it: its name and the number of its parameters.
struct MacroHead {
  std::string name;
  std::int64_t arity;
};
// The signature with each macro added, in order, as a plain private destructor symbol of its arity
// (so the term parser reads macro names like any function); no flags and no reserved names.
ParserState mkMacroStateSig(const term::MaudeSig& sig, const std::vector<MacroHead>& macros);

// In-parser state updates: they consume nothing and always succeed.
template <class F>
Parser<Unit> modifyStateSig(F f) {
  return utils::parsec::modifyState<ParserState>([f = std::move(f)](const ParserState& s) {
    ParserState n = s;
    n.sig.add(SigStep::apply(f));
    return n;
  });
}
template <class F>
Parser<Unit> modifyStateFlag(F f) {
  return utils::parsec::modifyState<ParserState>([f = std::move(f)](const ParserState& s) {
    ParserState n = s;
    n.flags = f(*s.flags);
    return n;
  });
}

// An exception raised while parsing as a failure here that consumed nothing, its text the message.
template <class T>
Parser<T> throwM(const std::exception& e) {
  return utils::parsec::throwM<T, ParserState>(e);
}

// The initial state of a run from flags: pairing only, the flags as a set, no reserved names.
ParserState initialState(const std::vector<std::string>& flags);

// A parse error of a file read, raised by the file entry points: it carries the error, and
// `what()` is the error as printed. Bugs still raise utils::FatalError.
class ParseFailure : public std::exception {
 public:
  explicit ParseFailure(ParseError e) : error_(std::move(e)), text_(error_.str()) {}
  const ParseError& error() const { return error_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  ParseError error_;
  std::string text_;
};

// Reads the whole file; a file that cannot be opened or read raises InputError naming the path.
std::string readFileBytes(const std::string& path);

// The stack a run of these grammars needs when at most `levels` constructs nest (at most
// utils::parsec::kMaxNesting, past which a run ends with a parse error).
std::size_t parseStack(std::size_t levels);

// Runs p after the leading white space and comments; the text after what p reads is ignored.
// Every run gets the stack its input can nest to: in place when the calling thread has it free,
// else on a thread of its own.
template <class T>
ParseResult<T> parseStringWState(ParserState state, std::string sourceName, const Parser<T>& p,
                                 std::string_view text);
template <class T>
ParseResult<T> parseString(const std::vector<std::string>& flags, std::string sourceName,
                           const Parser<T>& p, std::string_view text) {
  return parseStringWState(initialState(flags), std::move(sourceName), p, text);
}

// As parseStringWState on the file's content with the path as the source name, with the stack for
// kMaxNesting levels. A parse error raises ParseFailure, bytes that are no UTF-8 included (at the
// character where they start); an unreadable file raises InputError.
template <class T>
T parseFileWState(ParserState state, const Parser<T>& p, const std::string& path);
template <class T>
T parseFile(const std::vector<std::string>& flags, const Parser<T>& p, const std::string& path) {
  return parseFileWState(initialState(flags), p, path);
}

}  // namespace diduro::reader

// The white-space skip comes from the lexer, which itself is written over this state.
#include "Diduro/Reader/Token.hpp"

namespace diduro::reader {

template <class T>
ParseResult<T> parseStringWState(ParserState state, std::string sourceName, const Parser<T>& p,
                                 std::string_view text) {
  // Every level reads at least one character (one byte or more) before it opens.
  const std::size_t levels = std::min(utils::parsec::kMaxNesting, text.size());
  return utils::withStack(parseStack(levels), [&] {
    return utils::parsec::runParser(utils::parsec::then(whiteSpace(), p), std::move(state),
                                    std::move(sourceName), text);
  });
}

template <class T>
T parseFileWState(ParserState state, const Parser<T>& p, const std::string& path) {
  const std::string bytes = readFileBytes(path);
  auto r = utils::withStack(parseStack(utils::parsec::kMaxNesting), [&] {
    return utils::parsec::runParser(utils::parsec::then(whiteSpace(), p), std::move(state), path,
                                    bytes);
  });
  if (r.index() == 0) throw ParseFailure(std::move(std::get<0>(r)));
  return std::move(std::get<1>(r));
}

}  // namespace diduro::reader
