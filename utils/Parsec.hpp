// Parser combinators with the four outcomes of a monadic parser (consumed or empty, ok or error),
// errors that merge by position, and a user state that travels with the position. Input is UTF-8,
// decoded once into code points; positions are counted from 1 in characters.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "utils/Fatal.hpp"

namespace utils::parsec {

// ---------------------------------------------------------------------------------------------
// Input, positions and texts

// A text that cannot be read: an unopenable file, or bytes that are no UTF-8.
class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string& text, std::size_t byteOffset = 0)
      : std::runtime_error(text), byteOffset_(byteOffset) {}
  // Where malformed bytes start; 0 for errors that are not about the bytes.
  std::size_t byteOffset() const { return byteOffset_; }

 private:
  std::size_t byteOffset_;
};

struct SourcePos {
  std::string name;
  long line = 1;
  long column = 1;
  auto operator<=>(const SourcePos&) const = default;
};

// "name:line:column", the form compilers use, so that editors jump to the place; "line:column"
// when the name is empty.
std::string showSourcePos(const SourcePos& pos);

// The decoded input of one run. Line starts are kept so that a position is only turned into a
// line and a column when somebody asks for it.
class Input {
 public:
  // Throws InputError naming the source and the byte offset of a malformed sequence.
  Input(std::string name, std::string_view utf8);
  Input(std::string name, std::u32string text);

  const std::string& name() const { return name_; }
  const std::u32string& text() const { return text_; }
  SourcePos position(std::size_t offset) const;

 private:
  std::string name_;
  std::u32string text_;
  std::vector<std::size_t> lineStarts_;
};

// UTF-8 helpers; `decodeUtf8` throws InputError("<source>: ... byte offset N").
std::u32string decodeUtf8(std::string_view source, std::string_view bytes);
std::string encodeUtf8(std::u32string_view text);
std::string encodeUtf8(char32_t c);
void appendUtf8(std::string& out, char32_t c);

// The quoted forms used in messages: a string between double quotes and a character between single
// quotes, with control characters escaped by their ASCII names; other characters stay as they are.
std::string showString(std::u32string_view s);
std::string showString(std::string_view utf8);
std::string showChar(char32_t c);

// A message text: a view of characters that live at least as long as the run, or a single
// character rendered only when an error is printed. Literals are kept by reference; other texts
// given to the constructor are interned for the program's duration (the fixed texts of parsers:
// labels, symbols); texts made while parsing go to the run instead (RunBase::text).
class Text {
 public:
  Text() = default;
  template <std::size_t N>
  Text(const char (&literal)[N]) : p_(literal), n_(static_cast<std::uint32_t>(N - 1)) {}  // NOLINT
  Text(std::string_view s);                                                               // NOLINT
  Text(const std::string& s) : Text(std::string_view(s)) {}                               // NOLINT
  static Text immortal(std::string_view s) {
    Text t;
    t.p_ = s.data();
    t.n_ = static_cast<std::uint32_t>(s.size());
    return t;
  }
  // A character shown as a one-character string ("x"), as the character primitives report it.
  static Text quoted(char32_t c) {
    Text t;
    t.p_ = nullptr;
    t.n_ = static_cast<std::uint32_t>(c);
    return t;
  }

  std::string str() const;
  bool empty() const { return p_ && n_ == 0; }
  friend bool operator==(const Text& a, const Text& b) {
    if (!a.p_ || !b.p_) return a.p_ == b.p_ && a.n_ == b.n_;
    return a.n_ == b.n_ &&
           (a.p_ == b.p_ || std::string_view(a.p_, a.n_) == std::string_view(b.p_, b.n_));
  }

 private:
  const char* p_ = "";  // null: a quoted character, whose code is n_
  std::uint32_t n_ = 0;
};

// In the order in which a printed error lists them.
enum class MessageKind : std::uint8_t { SysUnExpect, UnExpect, Expect, Message };

struct Message {
  MessageKind kind;
  Text text;
};

// Messages in the order they were added, each kept once.
struct MessageList {
  std::vector<Message> items;
  // Appends unless an equal message is there already (printing drops repeats anyway).
  void add(MessageKind kind, Text text);
};

// Messages computed only when somebody looks at them: the white space skipped after every token
// leaves an error that is nearly always dropped unread. Implementations live for the program's
// duration.
struct LazyMessages {
  virtual ~LazyMessages() = default;
  // Adds the messages of an error at `offset` into the text.
  virtual void fill(MessageList& out, std::size_t offset, const char32_t* text,
                    std::size_t size) const = 0;
};

// What tokens that fail at their first character leave there: the character found (none at the
// end of the input), then the texts they expected, in order. One record stands for the messages of
// a failing symbol, or of a choice of several, until somebody reads them.
struct Missing final : LazyMessages {
  explicit Missing(std::vector<Text> e) : expected(std::move(e)) {}
  std::vector<Text> expected;
  void fill(MessageList& out, std::size_t offset, const char32_t* text,
            std::size_t size) const override;
  // The record for these texts, kept for the program's duration (errors point at it).
  static const Missing* of(std::vector<Text> expected);
};

namespace detail {

// One step of building an error's messages, shared by the errors made from it. Nearly every error
// is dropped unread (a failed alternative, the end of a loop), so building one records what to do
// and does it only when somebody looks; nodes come from a per-thread free list.
struct ErrorNode {
  enum class Tag : std::uint8_t { Add, Join, Set, Lazy };
  std::uint32_t refs;
  Tag tag;
  MessageKind kind;  // Add: the message's kind; Set: the kind whose messages are replaced
  bool hasText;      // Set: whether `text` is the first replacement
  Text text;         // Add: the message; Set: the first replacement
  ErrorNode* a;  // Add: the messages before it; Join: the first part; Set: the error replaced in
  ErrorNode* b;  // Join: the second part; Set: the other replacements (an Add chain) or null
  const LazyMessages* lazy;  // Lazy: what computes the messages, from the text below
  const char32_t* src;
  std::size_t size;
};

#if defined(__SANITIZE_ADDRESS__)
inline ErrorNode* newErrorNode() {
  return new ErrorNode;
}
inline void freeErrorNode(ErrorNode* n) {
  delete n;
}
#else
// The calling thread's free nodes, linked through `a`.
inline thread_local ErrorNode* freeErrorNodes = nullptr;
// Fills the calling thread's free list (from nodes other threads left, else a new block); returns
// its first node.
ErrorNode* refillErrorNodes();
inline ErrorNode* newErrorNode() {
  ErrorNode* n = freeErrorNodes;
  if (!n) n = refillErrorNodes();
  freeErrorNodes = n->a;
  return n;
}
inline void freeErrorNode(ErrorNode* n) {
  n->a = freeErrorNodes;
  freeErrorNodes = n;
}
#endif

inline ErrorNode* makeErrorNode(ErrorNode::Tag tag, MessageKind kind, ErrorNode* a, ErrorNode* b) {
  ErrorNode* n = newErrorNode();
  n->refs = 1;
  n->tag = tag;
  n->kind = kind;
  n->hasText = false;
  n->a = a;
  n->b = b;
  return n;
}

// Drops one reference; the nodes nobody refers to any more go back to the free list.
void releaseErrorNodes(ErrorNode* n);
inline void releaseErrorNode(ErrorNode* n) {
  if (n && --n->refs == 0) releaseErrorNodes(n);
}

}  // namespace detail

// The error carried by every reply: an offset into the input and the messages there. An error
// without messages is "unknown": it yields to any error with messages when two are merged.
// Copies share their messages.
class Error {
 public:
  std::size_t offset = 0;

  Error() = default;
  Error(const Error& o) : offset(o.offset), node_(o.node_) {
    if (node_) ++node_->refs;
  }
  Error(Error&& o) noexcept : offset(o.offset), node_(o.node_) { o.node_ = nullptr; }
  Error& operator=(const Error& o) {
    if (o.node_) ++o.node_->refs;
    detail::releaseErrorNode(node_);
    node_ = o.node_;
    offset = o.offset;
    return *this;
  }
  Error& operator=(Error&& o) noexcept {
    if (this != &o) {
      detail::releaseErrorNode(node_);
      node_ = o.node_;
      o.node_ = nullptr;
      offset = o.offset;
    }
    return *this;
  }
  ~Error() { detail::releaseErrorNode(node_); }

  static Error unknown(std::size_t offset) { return Error(offset, nullptr); }
  static Error at(std::size_t offset, MessageKind kind, Text text) {
    Error e(offset, nullptr);
    e.add(kind, std::move(text));
    return e;
  }
  static Error deferred(std::size_t offset, const LazyMessages* lazy, const char32_t* text,
                        std::size_t size) {
    detail::ErrorNode* n =
        detail::makeErrorNode(detail::ErrorNode::Tag::Lazy, MessageKind::Message, nullptr, nullptr);
    n->lazy = lazy;
    n->src = text;
    n->size = size;
    return Error(offset, n);
  }
  bool isUnknown() const { return !node_; }
  // Appends unless an equal message is there already (printing drops repeats anyway).
  void add(MessageKind kind, Text text) {
    detail::ErrorNode* n = detail::makeErrorNode(detail::ErrorNode::Tag::Add, kind, node_, nullptr);
    n->text = std::move(text);
    node_ = n;
  }
  // Replaces every message of the kind by the given texts (labels replace expected items).
  void set(MessageKind kind, std::initializer_list<Text> texts) {
    replace(kind, texts.begin(), texts.size());
  }
  // As set for the expected items; no texts means one empty text (the parser is hidden).
  void setExpected(const std::vector<Text>& texts) {
    if (texts.empty()) {
      const Text hidden[1] = {Text()};
      replace(MessageKind::Expect, hidden, 1);
    } else {
      replace(MessageKind::Expect, texts.data(), texts.size());
    }
  }
  // The messages, in the order they were added, each once.
  std::vector<Message> messages() const;
  // Drops every message of another kind; an error left without messages is unknown.
  void keepOnly(MessageKind kind);

  friend Error merge(Error a, Error b);

 private:
  Error(std::size_t off, detail::ErrorNode* n) : offset(off), node_(n) {}
  void replace(MessageKind kind, const Text* texts, std::size_t n) {
    detail::ErrorNode* s = detail::makeErrorNode(detail::ErrorNode::Tag::Set, kind, node_, nullptr);
    if (n > 0) {
      s->hasText = true;
      s->text = texts[0];
      for (std::size_t i = 1; i < n; ++i) {
        detail::ErrorNode* t =
            detail::makeErrorNode(detail::ErrorNode::Tag::Add, kind, s->b, nullptr);
        t->text = texts[i];
        s->b = t;
      }
    }
    node_ = s;
  }

  detail::ErrorNode* node_ = nullptr;
};

// Keeps the error with messages over one without; else the one furthest into the input; at the
// same offset the messages of `a` come first, then those of `b`.
inline Error merge(Error a, Error b) {
  if (!b.node_) return a.node_ || a.offset >= b.offset ? std::move(a) : std::move(b);
  if (!a.node_) return b;
  if (a.offset == b.offset) {
    a.node_ =
        detail::makeErrorNode(detail::ErrorNode::Tag::Join, MessageKind::Message, a.node_, b.node_);
    b.node_ = nullptr;
    return a;
  }
  return a.offset > b.offset ? std::move(a) : std::move(b);
}

// The error a run reports: owning, with the offset turned into a source position.
class ParseError {
 public:
  ParseError(SourcePos pos, std::vector<std::pair<MessageKind, std::string>> messages)
      : pos_(std::move(pos)), messages_(std::move(messages)) {}
  ParseError(const Input& input, const Error& e);

  const SourcePos& pos() const { return pos_; }
  const std::vector<std::pair<MessageKind, std::string>>& messages() const { return messages_; }
  // The texts of one kind in the order they were added, repeats and empty texts dropped.
  std::vector<std::string> texts(MessageKind kind) const;
  std::vector<std::string> expected() const { return texts(MessageKind::Expect); }
  // The unexpected item as printed: the first system item unless a user item exists.
  std::string unexpected() const;

  // "NAME:LINE:COLUMN: " and the first line of the messages (unexpected, expecting, plain), the
  // others on lines of their own, indented by two.
  std::string str() const;
  friend bool operator==(const ParseError&, const ParseError&) = default;

 private:
  SourcePos pos_;
  std::vector<std::pair<MessageKind, std::string>> messages_;
};

// The body of a printed error (no position): the lines, the first after a blank, every other one
// on a line of its own indented by two.
std::string showErrorMessages(const std::vector<std::pair<MessageKind, std::string>>& messages);

// ---------------------------------------------------------------------------------------------
// State, replies and parsers

template <class U>
struct Run;

// Where a parser stands: the offset into the decoded text and the current user state. User states
// are kept by the run for its whole duration, so saving and restoring a state is a copy of two
// words.
template <class U>
struct State {
  const char32_t* text;
  std::size_t size;
  std::size_t pos;
  const U* user;
  Run<U>* run;

  bool atEnd() const { return pos >= size; }
  char32_t peek() const { return text[pos]; }
};

// What a run owns besides the input: the texts made while parsing, how many nested constructs are
// open (see `nested`), and the replies kept by `memo`.
struct RunBase {
  explicit RunBase(const Input* in) : input(in) {}
  const Input* input;
  std::deque<std::string> texts;
  std::size_t depth = 0;
  // Where the construct that passed kMaxNesting starts; the run is over once it is set.
  std::optional<std::size_t> tooDeep;

  struct MemoKey {
    std::uint64_t parser;
    std::size_t pos;
    const void* user;
    std::size_t depth;
    friend bool operator==(const MemoKey&, const MemoKey&) = default;
  };
  struct MemoHash {
    std::size_t operator()(const MemoKey& k) const {
      std::size_t h = std::hash<std::uint64_t>()(k.parser);
      for (std::size_t x : {k.pos, reinterpret_cast<std::size_t>(k.user), k.depth})
        h ^= std::hash<std::size_t>()(x) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
      return h;
    }
  };
  std::unordered_map<MemoKey, std::shared_ptr<const void>, MemoHash> memo;
  // Off: every `withFastPath` runs its combinator parser only (tests compare both ways).
  bool fastPaths = true;

  Text text(std::string t) {
    texts.push_back(std::move(t));
    return Text::immortal(texts.back());
  }
};

// Where a fast path's reply came from, so that its error's messages can be worked out by running
// the combinator parser again there (see `withFastPath`). Kept by the run, one per fast reply.
template <class U>
struct FastPathOrigin final : LazyMessages {
  Run<U>* run;
  const void* slow;  // the Parser<T, U> run again, kept by the parser that made the reply
  Error (*again)(const FastPathOrigin& origin);
  std::size_t pos;
  const U* user;
  std::size_t depth;
  FastPathOrigin(Run<U>* r, const void* p, Error (*a)(const FastPathOrigin&), std::size_t at,
                 const U* u, std::size_t d)
      : run(r), slow(p), again(a), pos(at), user(u), depth(d) {}
  void fill(MessageList& out, std::size_t offset, const char32_t* text,
            std::size_t size) const override;
};

template <class U>
struct Run : RunBase {
  explicit Run(const Input* in) : RunBase(in) {}
  std::deque<U> users;  // every user state made during the run; addresses stay valid
  std::deque<FastPathOrigin<U>> fastPathOrigins;  // their errors point at them

  const U* keep(U u) {
    users.push_back(std::move(u));
    return &users.back();
  }
};

struct Mark {
  std::size_t pos;
  const void* user;
};

template <class U>
inline Mark mark(const State<U>& s) {
  return Mark{s.pos, s.user};
}
template <class U>
inline void reset(State<U>& s, Mark m) {
  s.pos = m.pos;
  s.user = static_cast<const U*>(m.user);
}

// The reply of one parse step. On success the state has moved; on failure it is unspecified and
// whoever goes on from there restores its own mark.
template <class T>
struct Reply {
  std::optional<T> value;
  bool consumed = false;
  Error err;

  bool ok() const { return value.has_value(); }
  static Reply failure(bool consumed, Error e) {
    return Reply{std::nullopt, consumed, std::move(e)};
  }
  static Reply success(T v, bool consumed, Error e) {
    return Reply{std::optional<T>(std::move(v)), consumed, std::move(e)};
  }
};

struct Unit {
  friend bool operator==(Unit, Unit) { return true; }
};

namespace detail {

// What every parser's function shares: its reference count. A shared_ptr would add a control
// block class of its own to each lambda a grammar wraps (five functions, a vtable and type
// information per lambda, nearly half the functions of a grammar's unit), all compiled and
// optimised for nothing; one count and the virtual destructor do the same work.
struct ParserImplBase {
  mutable std::atomic<std::size_t> refs{1};
  virtual ~ParserImplBase() = default;
};
inline void holdParserImpl(const ParserImplBase* p) {
  if (p) p->refs.fetch_add(1, std::memory_order_relaxed);
}
inline void dropParserImpl(const ParserImplBase* p) {
  if (p && p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete p;
}

}  // namespace detail

template <class T, class U>
class Parser {
 public:
  using value_type = T;
  using user_type = U;

  Parser() = default;
  template <class F>
  requires std::is_invocable_r_v < Reply<T>,
  const F&, State<U>& > &&(!std::is_same_v<std::decay_t<F>, Parser>)explicit Parser(F f)
      : impl_(new Fn<F>(std::move(f))) {}
  Parser(const Parser& o) noexcept : impl_(o.impl_) { detail::holdParserImpl(impl_); }
  Parser(Parser&& o) noexcept : impl_(o.impl_) { o.impl_ = nullptr; }
  Parser& operator=(const Parser& o) noexcept {
    detail::holdParserImpl(o.impl_);
    detail::dropParserImpl(impl_);
    impl_ = o.impl_;
    return *this;
  }
  Parser& operator=(Parser&& o) noexcept {
    if (this != &o) {
      detail::dropParserImpl(impl_);
      impl_ = o.impl_;
      o.impl_ = nullptr;
    }
    return *this;
  }
  ~Parser() { detail::dropParserImpl(impl_); }

  Reply<T> operator()(State<U>& s) const {
    if (!impl_) fatal("parsec: running a parser that was never defined");
    if (s.run->tooDeep) return Reply<T>::failure(true, Error::unknown(s.pos));  // the run is over
    return impl_->run(s);
  }
  explicit operator bool() const { return impl_ != nullptr; }

 private:
  struct Impl : detail::ParserImplBase {
    virtual Reply<T> run(State<U>& s) const = 0;
  };
  template <class F>
  struct Fn final : Impl {
    explicit Fn(F f) : f(std::move(f)) {}
    Reply<T> run(State<U>& s) const override { return f(s); }
    F f;
  };
  const Impl* impl_ = nullptr;
};

template <class U>
using Unit_ = Parser<Unit, U>;

// After a first part succeeded (consumed c1, error e1), folds in the second part's reply: a
// second part that consumed keeps its own error; one that did not merges with e1.
inline void sequenceInto(bool c1, Error&& e1, bool& c2, Error& e2) {
  if (c2) return;
  if (!e1.isUnknown()) e2 = merge(std::move(e1), std::move(e2));
  c2 = c1;
}

// ---------------------------------------------------------------------------------------------
// Sequencing in direct style: each call runs one parser and folds its reply in as a chain of
// binds would; after a failure every later call returns nothing.
//
//   doP<Pair, U>([&](Do<U>& d) -> std::optional<Pair> {
//     auto a = d(p); if (!a) return {};
//     auto b = d(q); if (!b) return {};
//     return Pair{*a, *b};
//   });
template <class U>
class Do {
 public:
  explicit Do(State<U>& s) : s_(s), err_(Error::unknown(s.pos)) {}

  template <class T>
  std::optional<T> operator()(const Parser<T, U>& p) {
    if (failed_) return std::nullopt;
    Reply<T> r = p(s_);
    absorb(r.consumed, std::move(r.err));
    if (!r.value) failed_ = true;
    return std::move(r.value);
  }
  // Runs p for its effect; true when it succeeded.
  template <class T>
  bool skip(const Parser<T, U>& p) {
    return operator()(p).has_value();
  }

  bool failed() const { return failed_; }
  State<U>& state() { return s_; }
  const U& user() const { return *s_.user; }
  void putUser(U u) { s_.user = s_.run->keep(std::move(u)); }
  std::size_t offset() const { return s_.pos; }
  SourcePos position() const { return s_.run->input->position(s_.pos); }

  // Ends the block with a failure at the current place, without consuming there. Computed texts
  // (std::string) belong to the run.
  void fail(Text message) { failWith(MessageKind::Message, message); }
  template <std::size_t N>
  void fail(const char (&literal)[N]) {
    failWith(MessageKind::Message, Text(literal));
  }
  void fail(std::string message) {
    failWith(MessageKind::Message, s_.run->text(std::move(message)));
  }
  void unexpected(Text item) { failWith(MessageKind::UnExpect, item); }
  template <std::size_t N>
  void unexpected(const char (&literal)[N]) {
    failWith(MessageKind::UnExpect, Text(literal));
  }
  void unexpected(std::string item) {
    failWith(MessageKind::UnExpect, s_.run->text(std::move(item)));
  }

  template <class T>
  Reply<T> finish(std::optional<T> v) {
    if (v && !failed_) return Reply<T>::success(std::move(*v), consumed_, std::move(err_));
    if (!failed_) fatal("parsec: a sequence ended without a value and without a failure");
    return Reply<T>::failure(consumed_, std::move(err_));
  }

 private:
  void absorb(bool consumed, Error&& e) {
    if (consumed) {
      consumed_ = true;
      err_ = std::move(e);
    } else if (err_.isUnknown()) {
      err_ = std::move(e);
    } else {
      err_ = merge(std::move(err_), std::move(e));
    }
  }
  void failWith(MessageKind kind, Text text) {
    if (failed_) return;
    absorb(false, Error::at(s_.pos, kind, std::move(text)));
    failed_ = true;
  }

  State<U>& s_;
  bool consumed_ = false;
  bool failed_ = false;
  Error err_;
};

template <class T, class U, class F>
Parser<T, U> doP(F f) {
  return Parser<T, U>([f = std::move(f)](State<U>& s) -> Reply<T> {
    Do<U> d(s);
    std::optional<T> v = f(d);
    return d.template finish<T>(std::move(v));
  });
}

// ---------------------------------------------------------------------------------------------
// Basic parsers

template <class U, class T>
Parser<T, U> pure(T x) {
  return Parser<T, U>([x = std::move(x)](State<U>& s) {
    return Reply<T>::success(x, false, Error::unknown(s.pos));
  });
}

template <class U>
Parser<Unit, U> unit() {
  return pure<U>(Unit{});
}

// Fails without consuming and without a message.
template <class T, class U>
Parser<T, U> zero() {
  return Parser<T, U>([](State<U>& s) { return Reply<T>::failure(false, Error::unknown(s.pos)); });
}

// Fails without consuming, with one plain message.
template <class T, class U>
Parser<T, U> fail(Text message) {
  return Parser<T, U>([m = std::move(message)](State<U>& s) {
    return Reply<T>::failure(false, Error::at(s.pos, MessageKind::Message, m));
  });
}

// Fails without consuming, naming the unexpected item.
template <class T, class U>
Parser<T, U> unexpected(Text item) {
  return Parser<T, U>([m = std::move(item)](State<U>& s) {
    return Reply<T>::failure(false, Error::at(s.pos, MessageKind::UnExpect, m));
  });
}

// An exception's text as a failure at the current place that consumed nothing.
template <class T, class U>
Parser<T, U> throwM(const std::exception& e) {
  return Parser<T, U>([m = std::string(e.what())](State<U>& s) {
    return Reply<T>::failure(false, Error::at(s.pos, MessageKind::Message, s.run->text(m)));
  });
}

template <class T, class U, class F>
auto fmap(F f, Parser<T, U> p) -> Parser<std::invoke_result_t<F&, T&&>, U> {
  using V = std::invoke_result_t<F&, T&&>;
  return Parser<V, U>([f = std::move(f), p = std::move(p)](State<U>& s) -> Reply<V> {
    Reply<T> r = p(s);
    if (!r.value) return Reply<V>::failure(r.consumed, std::move(r.err));
    return Reply<V>::success(f(std::move(*r.value)), r.consumed, std::move(r.err));
  });
}

// The result replaced by a constant.
template <class V, class T, class U>
Parser<V, U> as(V v, Parser<T, U> p) {
  return fmap([v = std::move(v)](T&&) { return v; }, std::move(p));
}

template <class T, class U>
Parser<Unit, U> void_(Parser<T, U> p) {
  return as(Unit{}, std::move(p));
}

// Monadic bind: the parser chosen by the first result runs next.
template <class T, class U, class K>
auto bind(Parser<T, U> p, K k) -> std::invoke_result_t<K&, T&&> {
  using Q = std::invoke_result_t<K&, T&&>;
  using V = typename Q::value_type;
  return Q([p = std::move(p), k = std::move(k)](State<U>& s) -> Reply<V> {
    Reply<T> r1 = p(s);
    if (!r1.value) return Reply<V>::failure(r1.consumed, std::move(r1.err));
    Q q = k(std::move(*r1.value));
    Reply<V> r2 = q(s);
    sequenceInto(r1.consumed, std::move(r1.err), r2.consumed, r2.err);
    return r2;
  });
}

// p then q, keeping q's result (>>), p's result (<*), or both.
template <class T, class V, class U>
Parser<V, U> then(Parser<T, U> p, Parser<V, U> q) {
  return Parser<V, U>([p = std::move(p), q = std::move(q)](State<U>& s) -> Reply<V> {
    Reply<T> r1 = p(s);
    if (!r1.value) return Reply<V>::failure(r1.consumed, std::move(r1.err));
    Reply<V> r2 = q(s);
    sequenceInto(r1.consumed, std::move(r1.err), r2.consumed, r2.err);
    return r2;
  });
}

template <class T, class V, class U>
Parser<T, U> skipAfter(Parser<T, U> p, Parser<V, U> q) {
  return Parser<T, U>([p = std::move(p), q = std::move(q)](State<U>& s) -> Reply<T> {
    Reply<T> r1 = p(s);
    if (!r1.value) return r1;
    Reply<V> r2 = q(s);
    sequenceInto(r1.consumed, std::move(r1.err), r2.consumed, r2.err);
    if (!r2.value) return Reply<T>::failure(r2.consumed, std::move(r2.err));
    return Reply<T>::success(std::move(*r1.value), r2.consumed, std::move(r2.err));
  });
}

template <class T, class V, class U>
Parser<std::pair<T, V>, U> pairP(Parser<T, U> p, Parser<V, U> q) {
  using R = std::pair<T, V>;
  return Parser<R, U>([p = std::move(p), q = std::move(q)](State<U>& s) -> Reply<R> {
    Reply<T> r1 = p(s);
    if (!r1.value) return Reply<R>::failure(r1.consumed, std::move(r1.err));
    Reply<V> r2 = q(s);
    sequenceInto(r1.consumed, std::move(r1.err), r2.consumed, r2.err);
    if (!r2.value) return Reply<R>::failure(r2.consumed, std::move(r2.err));
    return Reply<R>::success(R{std::move(*r1.value), std::move(*r2.value)}, r2.consumed,
                             std::move(r2.err));
  });
}

// Choice: q runs, from the same place and state, only when p failed without consuming.
template <class T, class U>
Parser<T, U> alt(Parser<T, U> p, Parser<T, U> q) {
  return Parser<T, U>([p = std::move(p), q = std::move(q)](State<U>& s) -> Reply<T> {
    const Mark m = mark(s);
    Reply<T> r1 = p(s);
    if (r1.value || r1.consumed) return r1;
    reset(s, m);
    Reply<T> r2 = q(s);
    if (r2.consumed) return r2;
    r2.err = merge(std::move(r1.err), std::move(r2.err));
    return r2;
  });
}

template <class T, class U>
Parser<T, U> operator|(Parser<T, U> p, Parser<T, U> q) {
  return alt(std::move(p), std::move(q));
}

// The alternatives in order; with none it fails without a message.
template <class T, class U>
Parser<T, U> choice(std::vector<Parser<T, U>> ps) {
  return Parser<T, U>([ps = std::move(ps)](State<U>& s) -> Reply<T> {
    const Mark m = mark(s);
    Error err = Error::unknown(s.pos);
    bool first = true;
    for (const auto& p : ps) {
      reset(s, m);
      Reply<T> r = p(s);
      if (r.consumed) return r;
      err = first ? std::move(r.err) : merge(std::move(err), std::move(r.err));
      first = false;
      if (r.value) {
        r.err = std::move(err);
        return r;
      }
    }
    reset(s, m);
    return Reply<T>::failure(false, merge(std::move(err), Error::unknown(m.pos)));
  });
}

// An alternative of `choiceBy`: a parser and a test of the place where it would start. Where the
// test says no, the parser must fail without consuming; an alternative without a test always runs.
template <class U>
using StartTest = std::function<bool(const State<U>&)>;
template <class T, class U>
struct Alternative {
  Parser<T, U> p;
  StartTest<U> mayStart;
};

// The reply of `whole`, a choice of the given alternatives in the same order, found without
// running the alternatives that cannot start here: once an alternative consumes, the choice gives
// its reply as it is and drops the errors of those that failed before it, so they need not run.
// When none consumes, `whole` runs from the start, for its error (or its success without input).
template <class T, class U>
Parser<T, U> choiceBy(std::vector<Alternative<T, U>> alts, Parser<T, U> whole) {
  return Parser<T, U>([alts = std::move(alts), whole = std::move(whole)](State<U>& s) -> Reply<T> {
    const Mark m = mark(s);
    for (const auto& a : alts) {
      if (a.mayStart && !a.mayStart(s)) continue;
      Reply<T> r = a.p(s);
      if (r.consumed) return r;
      reset(s, m);
      if (r.value) break;
    }
    return whole(s);
  });
}

// A failure after consumed input counts as one without; the place and state go back.
template <class T, class U>
Parser<T, U> try_(Parser<T, U> p) {
  return Parser<T, U>([p = std::move(p)](State<U>& s) -> Reply<T> {
    const Mark m = mark(s);
    Reply<T> r = p(s);
    if (!r.value) {
      reset(s, m);
      r.consumed = false;
    }
    return r;
  });
}

// Replaces the expected items of replies that consumed nothing (successes only when they carry
// messages). An empty label hides the parser from the expected items.
template <class T, class U>
Parser<T, U> labels(Parser<T, U> p, std::vector<Text> names) {
  return Parser<T, U>([p = std::move(p), names = std::move(names)](State<U>& s) -> Reply<T> {
    Reply<T> r = p(s);
    if (!r.consumed && (!r.value || !r.err.isUnknown())) r.err.setExpected(names);
    return r;
  });
}

template <class T, class U>
Parser<T, U> label(Parser<T, U> p, Text name) {
  return Parser<T, U>([p = std::move(p), name = std::move(name)](State<U>& s) -> Reply<T> {
    Reply<T> r = p(s);
    if (!r.consumed && (!r.value || !r.err.isUnknown())) r.err.set(MessageKind::Expect, {name});
    return r;
  });
}

// Runs p and gives its input back when it succeeds; a failure stays as it is.
template <class T, class U>
Parser<T, U> lookAhead(Parser<T, U> p) {
  return Parser<T, U>([p = std::move(p)](State<U>& s) -> Reply<T> {
    const Mark m = mark(s);
    Reply<T> r = p(s);
    if (!r.value) return r;
    reset(s, m);
    return Reply<T>::success(std::move(*r.value), false, Error::unknown(m.pos));
  });
}

// How notFollowedBy names what it found.
inline std::string showValue(char32_t c) {
  return showChar(c);
}
inline std::string showValue(const std::string& s) {
  return showString(std::string_view(s));
}
inline std::string showValue(const std::u32string& s) {
  return showString(std::u32string_view(s));
}
inline std::string showValue(Unit) {
  return "()";
}

// Succeeds, consuming nothing, when p fails; when p succeeds after consuming it fails without
// consuming, naming what p read as unexpected. (A p that succeeds without consuming is no failure.)
template <class T, class U>
Parser<Unit, U> notFollowedBy(Parser<T, U> p) {
  return Parser<Unit, U>([p = std::move(p)](State<U>& s) -> Reply<Unit> {
    const Mark m = mark(s);
    Reply<T> r = p(s);
    if (r.value) {
      Error e = Error::at(s.pos, MessageKind::UnExpect, s.run->text(showValue(*r.value)));
      if (!r.err.isUnknown()) e = merge(std::move(r.err), std::move(e));
      reset(s, m);
      if (r.consumed) return Reply<Unit>::failure(false, std::move(e));
      return Reply<Unit>::success(Unit{}, false, merge(std::move(e), Error::unknown(m.pos)));
    }
    reset(s, m);
    return Reply<Unit>::success(Unit{}, false, merge(std::move(r.err), Error::unknown(m.pos)));
  });
}

// Zero or more p. A p that succeeds without consuming would loop forever: that is a bug.
template <class T, class U>
Parser<std::vector<T>, U> many(Parser<T, U> p) {
  using R = std::vector<T>;
  return Parser<R, U>([p = std::move(p)](State<U>& s) -> Reply<R> {
    R xs;
    bool consumed = false;
    for (;;) {
      const Mark m = mark(s);
      Reply<T> r = p(s);
      if (r.value) {
        if (!r.consumed)
          fatal("combinator 'many' is applied to a parser that accepts an empty string.");
        xs.push_back(std::move(*r.value));
        consumed = true;
        continue;
      }
      if (r.consumed) return Reply<R>::failure(true, std::move(r.err));
      reset(s, m);
      return Reply<R>::success(std::move(xs), consumed, std::move(r.err));
    }
  });
}

template <class T, class U>
Parser<Unit, U> skipMany(Parser<T, U> p) {
  return Parser<Unit, U>([p = std::move(p)](State<U>& s) -> Reply<Unit> {
    bool consumed = false;
    for (;;) {
      const Mark m = mark(s);
      Reply<T> r = p(s);
      if (r.value) {
        if (!r.consumed)
          fatal("combinator 'skipMany' is applied to a parser that accepts an empty string.");
        consumed = true;
        continue;
      }
      if (r.consumed) return Reply<Unit>::failure(true, std::move(r.err));
      reset(s, m);
      return Reply<Unit>::success(Unit{}, consumed, std::move(r.err));
    }
  });
}

template <class T, class U>
Parser<std::vector<T>, U> many1(Parser<T, U> p) {
  using R = std::vector<T>;
  Parser<R, U> rest = many(p);
  return Parser<R, U>([p = std::move(p), rest = std::move(rest)](State<U>& s) -> Reply<R> {
    Reply<T> r1 = p(s);
    if (!r1.value) return Reply<R>::failure(r1.consumed, std::move(r1.err));
    Reply<R> r2 = rest(s);
    sequenceInto(r1.consumed, std::move(r1.err), r2.consumed, r2.err);
    if (r2.value) r2.value->insert(r2.value->begin(), std::move(*r1.value));
    return r2;
  });
}

template <class T, class U>
Parser<Unit, U> skipMany1(Parser<T, U> p) {
  return then(p, skipMany(p));
}

template <class T, class U>
Parser<T, U> option(T x, Parser<T, U> p) {
  return alt(std::move(p), pure<U>(std::move(x)));
}

template <class T, class U>
Parser<std::optional<T>, U> optionMaybe(Parser<T, U> p) {
  return option(std::optional<T>{}, fmap([](T&& x) { return std::optional<T>(std::move(x)); }, p));
}

template <class T, class U>
Parser<Unit, U> optional(Parser<T, U> p) {
  return alt(void_(std::move(p)), unit<U>());
}

template <class O, class C, class T, class U>
Parser<T, U> between(Parser<O, U> open, Parser<C, U> close, Parser<T, U> p) {
  return then(std::move(open), skipAfter(std::move(p), std::move(close)));
}

template <class T, class S, class U>
Parser<std::vector<T>, U> sepBy1(Parser<T, U> p, Parser<S, U> sep) {
  using R = std::vector<T>;
  Parser<R, U> rest = many(then(std::move(sep), p));
  return Parser<R, U>([p = std::move(p), rest = std::move(rest)](State<U>& s) -> Reply<R> {
    Reply<T> r1 = p(s);
    if (!r1.value) return Reply<R>::failure(r1.consumed, std::move(r1.err));
    Reply<R> r2 = rest(s);
    sequenceInto(r1.consumed, std::move(r1.err), r2.consumed, r2.err);
    if (r2.value) r2.value->insert(r2.value->begin(), std::move(*r1.value));
    return r2;
  });
}

template <class T, class S, class U>
Parser<std::vector<T>, U> sepBy(Parser<T, U> p, Parser<S, U> sep) {
  return alt(sepBy1(std::move(p), std::move(sep)), pure<U>(std::vector<T>{}));
}

template <class T, class S, class U>
Parser<std::vector<T>, U> endBy1(Parser<T, U> p, Parser<S, U> sep) {
  return many1(skipAfter(std::move(p), std::move(sep)));
}

template <class T, class S, class U>
Parser<std::vector<T>, U> endBy(Parser<T, U> p, Parser<S, U> sep) {
  return many(skipAfter(std::move(p), std::move(sep)));
}

// p separated and optionally ended by sep: after a sep, a p that fails without consuming ends the
// list (the sep was a trailing one).
template <class T, class S, class U>
Parser<std::vector<T>, U> sepEndBy1(Parser<T, U> p, Parser<S, U> sep) {
  using R = std::vector<T>;
  return Parser<R, U>([p = std::move(p), sep = std::move(sep)](State<U>& s) -> Reply<R> {
    R xs;
    bool consumed = false;
    Error err = Error::unknown(s.pos);
    // The first p, then repeatedly (sep, then p or stop): a right-nested chain of binds and
    // choices, folded iteratively.
    Reply<T> r = p(s);
    if (!r.value) return Reply<R>::failure(r.consumed, std::move(r.err));
    consumed = r.consumed;
    err = std::move(r.err);
    xs.push_back(std::move(*r.value));
    for (;;) {
      // do { sep; sepEndBy p sep } <|> return [x]
      const Mark m = mark(s);
      Reply<S> rs = sep(s);
      if (!rs.value) {
        if (rs.consumed) return Reply<R>::failure(true, std::move(rs.err));
        reset(s, m);
        Error e = merge(std::move(rs.err), Error::unknown(m.pos));
        bool c = false;
        sequenceInto(consumed, std::move(err), c, e);
        return Reply<R>::success(std::move(xs), c, std::move(e));
      }
      // After sep: sepEndBy1 p sep <|> return []
      const Mark m2 = mark(s);
      Reply<T> rp = p(s);
      if (!rp.value && rp.consumed) return Reply<R>::failure(true, std::move(rp.err));
      if (!rp.value) {
        reset(s, m2);
        Error e = merge(std::move(rp.err), Error::unknown(m2.pos));
        bool c = false;
        sequenceInto(rs.consumed, std::move(rs.err), c, e);
        // the whole "sep, rest" step consumed iff c; it cannot fail here
        sequenceInto(consumed, std::move(err), c, e);
        return Reply<R>::success(std::move(xs), c, std::move(e));
      }
      bool c = rp.consumed;
      Error e = std::move(rp.err);
      sequenceInto(rs.consumed, std::move(rs.err), c, e);
      sequenceInto(consumed, std::move(err), c, e);
      consumed = c;
      err = std::move(e);
      xs.push_back(std::move(*rp.value));
    }
  });
}

template <class T, class S, class U>
Parser<std::vector<T>, U> sepEndBy(Parser<T, U> p, Parser<S, U> sep) {
  return alt(sepEndBy1(std::move(p), std::move(sep)), pure<U>(std::vector<T>{}));
}

// p repeatedly until `end` succeeds: (end, return []) <|> (p, then again), folded as a loop.
template <class T, class E, class U>
Parser<std::vector<T>, U> manyTill(Parser<T, U> p, Parser<E, U> end) {
  using R = std::vector<T>;
  return Parser<R, U>([p = std::move(p), end = std::move(end)](State<U>& s) -> Reply<R> {
    R xs;
    bool consumed = false;
    Error err = Error::unknown(s.pos);
    auto fold = [&](bool c, Error e) {
      sequenceInto(consumed, std::move(err), c, e);
      consumed = c;
      err = std::move(e);
    };
    for (;;) {
      const Mark m = mark(s);
      Reply<E> re = end(s);
      if (re.value) {
        fold(re.consumed, std::move(re.err));
        return Reply<R>::success(std::move(xs), consumed, std::move(err));
      }
      if (re.consumed) return Reply<R>::failure(true, std::move(re.err));
      reset(s, m);
      Reply<T> rp = p(s);
      if (!rp.value) {
        if (rp.consumed) return Reply<R>::failure(true, std::move(rp.err));
        fold(false, merge(std::move(re.err), std::move(rp.err)));
        return Reply<R>::failure(consumed, std::move(err));
      }
      fold(rp.consumed,
           rp.consumed ? std::move(rp.err) : merge(std::move(re.err), std::move(rp.err)));
      xs.push_back(std::move(*rp.value));
    }
  });
}

// Left-associative operator chain: p (op p)*.
template <class T, class U>
Parser<T, U> chainl1(Parser<T, U> p, Parser<std::function<T(T, T)>, U> op) {
  using F = std::function<T(T, T)>;
  return Parser<T, U>([p = std::move(p), op = std::move(op)](State<U>& s) -> Reply<T> {
    Reply<T> r = p(s);
    if (!r.value) return r;
    T x = std::move(*r.value);
    bool consumed = r.consumed;
    Error err = std::move(r.err);
    for (;;) {
      const Mark m = mark(s);
      Reply<F> rf = op(s);
      if (!rf.value) {
        if (rf.consumed) return Reply<T>::failure(true, std::move(rf.err));
        reset(s, m);
        Error e = merge(std::move(rf.err), Error::unknown(m.pos));
        bool c = false;
        sequenceInto(consumed, std::move(err), c, e);
        return Reply<T>::success(std::move(x), c, std::move(e));
      }
      Reply<T> ry = p(s);
      bool c = ry.consumed;
      Error e = std::move(ry.err);
      sequenceInto(rf.consumed, std::move(rf.err), c, e);
      if (!ry.value) {
        if (c) return Reply<T>::failure(true, std::move(e));
        // op and p consumed nothing and p failed: the whole "rest" failed empty
        reset(s, m);
        e = merge(std::move(e), Error::unknown(m.pos));
        bool c2 = false;
        sequenceInto(consumed, std::move(err), c2, e);
        if (c2) return Reply<T>::success(std::move(x), true, std::move(e));
        return Reply<T>::success(std::move(x), false, std::move(e));
      }
      sequenceInto(consumed, std::move(err), c, e);
      consumed = c;
      err = std::move(e);
      x = (*rf.value)(std::move(x), std::move(*ry.value));
    }
  });
}

// Right-associative operator chain: p (op p)*, grouped to the right.
template <class T, class U>
Parser<T, U> chainr1(Parser<T, U> p, Parser<std::function<T(T, T)>, U> op) {
  using F = std::function<T(T, T)>;
  return Parser<T, U>([p = std::move(p), op = std::move(op)](State<U>& s) -> Reply<T> {
    std::vector<T> xs;
    std::vector<F> fs;
    Reply<T> r = p(s);
    if (!r.value) return r;
    xs.push_back(std::move(*r.value));
    bool consumed = r.consumed;
    Error err = std::move(r.err);
    for (;;) {
      const Mark m = mark(s);
      Reply<F> rf = op(s);
      bool stop = false;
      if (!rf.value) {
        if (rf.consumed) return Reply<T>::failure(true, std::move(rf.err));
        reset(s, m);
        Error e = merge(std::move(rf.err), Error::unknown(m.pos));
        bool c = false;
        sequenceInto(consumed, std::move(err), c, e);
        consumed = c;
        err = std::move(e);
        stop = true;
      } else {
        Reply<T> ry = p(s);
        bool c = ry.consumed;
        Error e = std::move(ry.err);
        sequenceInto(rf.consumed, std::move(rf.err), c, e);
        if (!ry.value) {
          if (c) return Reply<T>::failure(true, std::move(e));
          reset(s, m);
          e = merge(std::move(e), Error::unknown(m.pos));
          bool c2 = false;
          sequenceInto(consumed, std::move(err), c2, e);
          consumed = c2;
          err = std::move(e);
          stop = true;
        } else {
          sequenceInto(consumed, std::move(err), c, e);
          consumed = c;
          err = std::move(e);
          fs.push_back(std::move(*rf.value));
          xs.push_back(std::move(*ry.value));
        }
      }
      if (stop) break;
    }
    T acc = std::move(xs.back());
    for (std::size_t i = fs.size(); i-- > 0;) acc = fs[i](std::move(xs[i]), std::move(acc));
    return Reply<T>::success(std::move(acc), consumed, std::move(err));
  });
}

// A parser defined later or recursively: the function builds it each time it runs.
template <class T, class U, class F>
Parser<T, U> lazy(F make) {
  return Parser<T, U>([make = std::move(make)](State<U>& s) -> Reply<T> { return make()(s); });
}

// A slot for recursive grammars: parsers taken from it see whatever is assigned later. The
// slot must outlive the parsers taken from it.
template <class T, class U>
class Forward {
 public:
  Forward() : slot_(std::make_shared<Parser<T, U>>()) {}
  void define(Parser<T, U> p) { *slot_ = std::move(p); }
  Parser<T, U> get() const {
    const Parser<T, U>* slot = slot_.get();
    return Parser<T, U>([slot](State<U>& s) -> Reply<T> { return (*slot)(s); });
  }

 private:
  std::shared_ptr<Parser<T, U>> slot_;
};

// ---------------------------------------------------------------------------------------------
// Nesting

// How deep the recursive constructs of a grammar may nest in one run, all kinds counted together.
// Passing the limit ends the run with kNestingMessage at the construct that passes it, so that no
// input can exhaust the stack; entry points give their runs a stack sized for this many levels.
inline constexpr std::size_t kMaxNesting = 10000;
inline constexpr char kNestingMessage[] = "nesting deeper than 10000 levels";

// One more open level of the run while it lives, for parsers written in direct style: create it
// after the construct's opening token was read, before the part that may nest; `start` is where
// the construct starts. Past the limit it opens nothing and is false: the run is over (every parser
// called after that fails at once, and the run reports the nesting error at `start`), and the
// caller fails too. The run ends by returning, not by an exception, so that nothing unwinds
// thousands of frames at once. Every level must consume input before it opens, so a run never has
// more levels open than characters read.
class Nesting {
 public:
  Nesting(RunBase& run, std::size_t start) : run_(run), open_(run.depth < kMaxNesting) {
    if (open_) {
      ++run.depth;
    } else if (!run.tooDeep) {
      run.tooDeep = start;
    }
  }
  template <class U>
  Nesting(State<U>& s, std::size_t start) : Nesting(*s.run, start) {}
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
  ~Nesting() {
    if (open_) --run_.depth;
  }
  explicit operator bool() const { return open_; }

 private:
  RunBase& run_;
  bool open_;
};

// A construct that nests: `open` reads its opening token (a bracket, a keyword, a prefix operator)
// and must consume input; `body` then reads the rest one level deeper, where the construct may
// occur again. Sequenced as `then(open, body)`. Wrap every recursive construct of a grammar so:
// its sequences (operator chains, argument lists) are loops and need no level.
template <class O, class T, class U>
Parser<T, U> nested(Parser<O, U> open, Parser<T, U> body) {
  return Parser<T, U>([open = std::move(open), body = std::move(body)](State<U>& s) -> Reply<T> {
    const std::size_t start = s.pos;
    Reply<O> r1 = open(s);
    if (!r1.value) return Reply<T>::failure(r1.consumed, std::move(r1.err));
    const Nesting level(s, start);
    if (!level)
      return Reply<T>::failure(true, Error::at(s.pos, MessageKind::Message, kNestingMessage));
    Reply<T> r2 = body(s);
    sequenceInto(r1.consumed, std::move(r1.err), r2.consumed, r2.err);
    return r2;
  });
}

// ---------------------------------------------------------------------------------------------
// Fast paths

// Puts a hand-written reader in front of `slow`. `fast(s, errOffset)` reads at s.pos and
// either returns the value, having moved s.pos past what it read (at least one character)
// and set errOffset to the offset of the error `slow` would leave with the same success,
// or returns nullopt to give up (the state is then reset to the start and `slow` runs).
// A success replies consumed, with an error at errOffset whose messages are worked out by
// running `slow` again from the start when somebody reads them.
//
// So a fast path must succeed only where `slow` succeeds, consuming, with the same value and end
// position, and leaving an error with messages (an unknown error merges differently); it must not
// change the user state, and it gives up where it is not sure of the error's offset. It must also
// give up before nesting far: `slow` runs again at the same depth and must not reach kMaxNesting
// (`fastNestingRoom`). Messages are read only while the run lives, as every error's are.
template <class T, class U, class F>
Parser<T, U> withFastPath(F fast, Parser<T, U> slow);

// How many levels a fast path starting at this depth may nest before it must give up.
inline std::size_t fastNestingRoom(const RunBase& run) {
  return run.depth < kMaxNesting ? kMaxNesting - run.depth - 1 : 0;
}

template <class U>
void FastPathOrigin<U>::fill(MessageList& out, std::size_t offset, const char32_t*,
                             std::size_t) const {
  const Error e = again(*this);
  if (e.offset != offset || e.isUnknown())
    fatal("parsec: a fast path replied with an error at " + std::to_string(offset) +
          ", its parser at " + std::to_string(e.offset) +
          (e.isUnknown() ? " without messages" : ""));
  for (Message& m : e.messages()) out.add(m.kind, std::move(m.text));
}

namespace detail {
template <class T, class U>
Error runSlowAgain(const FastPathOrigin<U>& o) {
  const auto& slow = *static_cast<const Parser<T, U>*>(o.slow);
  Run<U>& run = *o.run;
  State<U> s{run.input->text().data(), run.input->text().size(), o.pos, o.user, &run};
  const std::size_t depth = run.depth;
  run.depth = o.depth;
  Reply<T> r = slow(s);
  run.depth = depth;
  if (!r.value || !r.consumed) fatal("parsec: a fast path succeeded where its parser does not");
  return std::move(r.err);
}
}  // namespace detail

template <class T, class U, class F>
Parser<T, U> withFastPath(F fast, Parser<T, U> slow) {
  return Parser<T, U>([fast = std::move(fast), slow = std::move(slow)](State<U>& s) -> Reply<T> {
    if (s.run->fastPaths) {
      const Mark m = mark(s);
      std::size_t errOffset = s.pos;
      std::optional<T> v = fast(s, errOffset);
      if (v) {
        Run<U>& run = *s.run;
        const FastPathOrigin<U>& o = run.fastPathOrigins.emplace_back(
            &run, &slow, &detail::runSlowAgain<T, U>, m.pos, s.user, run.depth);
        return Reply<T>::success(std::move(*v), true,
                                 Error::deferred(errOffset, &o, s.text, s.size));
      }
      reset(s, m);
    }
    return slow(s);
  });
}

// A number no other memo parser of the program has.
std::uint64_t newMemoId();

// p, with its reply at each place (offset, user state and nesting depth) computed once per run and
// replayed afterwards: a reply is a function of that place. For the body of a construct that the
// alternatives of an enclosing grammar read again and again (a bracketed term inside bracketed
// formulas is read as a term at every bracket level), which otherwise takes time quadratic in the
// depth.
template <class T, class U>
Parser<T, U> memo(Parser<T, U> p) {
  struct Entry {
    Reply<T> reply;
    std::size_t pos;
    const U* user;
  };
  return Parser<T, U>([p = std::move(p), id = newMemoId()](State<U>& s) -> Reply<T> {
    const RunBase::MemoKey key{id, s.pos, s.user, s.run->depth};
    auto& table = s.run->memo;
    if (auto it = table.find(key); it != table.end()) {
      const auto& e = *static_cast<const Entry*>(it->second.get());
      s.pos = e.pos;
      s.user = e.user;
      return e.reply;
    }
    Reply<T> r = p(s);
    table.emplace(key, std::make_shared<const Entry>(Entry{r, s.pos, s.user}));
    return r;
  });
}

// ---------------------------------------------------------------------------------------------
// State access

template <class U>
Parser<U, U> getState() {
  return Parser<U, U>(
      [](State<U>& s) { return Reply<U>::success(*s.user, false, Error::unknown(s.pos)); });
}

template <class U>
Parser<Unit, U> putState(U u) {
  return Parser<Unit, U>([u = std::move(u)](State<U>& s) {
    s.user = s.run->keep(u);
    return Reply<Unit>::success(Unit{}, false, Error::unknown(s.pos));
  });
}

template <class U, class F>
Parser<Unit, U> modifyState(F f) {
  return Parser<Unit, U>([f = std::move(f)](State<U>& s) {
    s.user = s.run->keep(f(*s.user));
    return Reply<Unit>::success(Unit{}, false, Error::unknown(s.pos));
  });
}

template <class U>
Parser<SourcePos, U> getPosition() {
  return Parser<SourcePos, U>([](State<U>& s) {
    return Reply<SourcePos>::success(s.run->input->position(s.pos), false, Error::unknown(s.pos));
  });
}

// The offset into the decoded input, in characters.
template <class U>
Parser<std::size_t, U> getOffset() {
  return Parser<std::size_t, U>(
      [](State<U>& s) { return Reply<std::size_t>::success(s.pos, false, Error::unknown(s.pos)); });
}

// ---------------------------------------------------------------------------------------------
// Characters

// Character classes as the parsers use them (Unicode general categories).
bool isSpaceNonAscii(char32_t c);
bool isAlphaNonAscii(char32_t c);
bool isAlphaNumNonAscii(char32_t c);
// tab to carriage return, space, no-break space, and Zs above 887
inline bool isSpace(char32_t c) {
  return c < 0x80 ? (c == 32 || (c >= 9 && c <= 13)) : isSpaceNonAscii(c);
}
// Lu, Ll, Lt, Lm, Lo
inline bool isAlpha(char32_t c) {
  return c < 0x80 ? ((c | 0x20) >= U'a' && (c | 0x20) <= U'z') : isAlphaNonAscii(c);
}
// letters and Nd, Nl, No
inline bool isAlphaNum(char32_t c) {
  return c < 0x80 ? (((c | 0x20) >= U'a' && (c | 0x20) <= U'z') || (c >= U'0' && c <= U'9'))
                  : isAlphaNumNonAscii(c);
}
bool isUpper(char32_t c);  // Lu, Lt
bool isLower(char32_t c);  // Ll
inline bool isDigit(char32_t c) {
  return c >= U'0' && c <= U'9';
}
inline bool isOctDigit(char32_t c) {
  return c >= U'0' && c <= U'7';
}
inline bool isHexDigit(char32_t c) {
  return isDigit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
int digitValue(char32_t c);  // of a hexadecimal digit
char32_t toLower(char32_t c);
char32_t toUpper(char32_t c);

// One character for which the predicate holds; no label.
template <class U, class Pred>
Parser<char32_t, U> satisfy(Pred pred) {
  return Parser<char32_t, U>([pred = std::move(pred)](State<U>& s) -> Reply<char32_t> {
    if (s.atEnd())
      return Reply<char32_t>::failure(false, Error::at(s.pos, MessageKind::SysUnExpect, Text()));
    const char32_t c = s.peek();
    if (!pred(c))
      return Reply<char32_t>::failure(false,
                                      Error::at(s.pos, MessageKind::SysUnExpect, Text::quoted(c)));
    ++s.pos;
    return Reply<char32_t>::success(c, true, Error::unknown(s.pos));
  });
}

// satisfy with a label, in one step.
template <class U, class Pred>
Parser<char32_t, U> satisfyL(Pred pred, Text name) {
  return Parser<char32_t, U>([pred = std::move(pred),
                              name = std::move(name)](State<U>& s) -> Reply<char32_t> {
    if (s.atEnd() || !pred(s.peek())) {
      Error e =
          Error::at(s.pos, MessageKind::SysUnExpect, s.atEnd() ? Text() : Text::quoted(s.peek()));
      e.add(MessageKind::Expect, name);
      return Reply<char32_t>::failure(false, std::move(e));
    }
    const char32_t c = s.peek();
    ++s.pos;
    return Reply<char32_t>::success(c, true, Error::unknown(s.pos));
  });
}

template <class U>
Parser<char32_t, U> char_(char32_t c) {
  return satisfyL<U>([c](char32_t x) { return x == c; }, Text(showString(std::u32string(1, c))));
}

template <class U>
Parser<char32_t, U> anyChar() {
  return satisfy<U>([](char32_t) { return true; });
}

template <class U>
Parser<char32_t, U> oneOf(std::u32string cs) {
  return satisfy<U>(
      [cs = std::move(cs)](char32_t c) { return cs.find(c) != std::u32string::npos; });
}

template <class U>
Parser<char32_t, U> noneOf(std::u32string cs) {
  return satisfy<U>(
      [cs = std::move(cs)](char32_t c) { return cs.find(c) == std::u32string::npos; });
}

template <class U>
Parser<char32_t, U> space() {
  return satisfyL<U>(isSpace, "space");
}
template <class U>
Parser<Unit, U> spaces() {
  return label(skipMany(space<U>()), "white space");
}
template <class U>
Parser<char32_t, U> newline() {
  return satisfyL<U>([](char32_t c) { return c == U'\n'; }, "lf new-line");
}
template <class U>
Parser<char32_t, U> tab() {
  return satisfyL<U>([](char32_t c) { return c == U'\t'; }, "tab");
}
template <class U>
Parser<char32_t, U> letter() {
  return satisfyL<U>(isAlpha, "letter");
}
template <class U>
Parser<char32_t, U> alphaNum() {
  return satisfyL<U>(isAlphaNum, "letter or digit");
}
template <class U>
Parser<char32_t, U> digit() {
  return satisfyL<U>(isDigit, "digit");
}
template <class U>
Parser<char32_t, U> hexDigit() {
  return satisfyL<U>(isHexDigit, "hexadecimal digit");
}
template <class U>
Parser<char32_t, U> octDigit() {
  return satisfyL<U>(isOctDigit, "octal digit");
}
template <class U>
Parser<char32_t, U> upper() {
  return satisfyL<U>(isUpper, "uppercase letter");
}
template <class U>
Parser<char32_t, U> lower() {
  return satisfyL<U>(isLower, "lowercase letter");
}

// The error of a text expected at `start` whose character at `at` differs (or is missing): it
// stands at the start, names the character found and expects the text.
template <class U>
Error textMismatch(const State<U>& s, std::size_t start, std::size_t at, const Text& expect) {
  Error e =
      Error::at(start, MessageKind::SysUnExpect, at >= s.size ? Text() : Text::quoted(s.text[at]));
  e.add(MessageKind::Expect, expect);
  return e;
}

// The characters of s in order. A mismatch after the first character fails after consuming; the
// error stands at the start either way, naming the character found and expecting s.
template <class U>
Parser<std::u32string, U> string(std::u32string str) {
  Text expect(showString(std::u32string_view(str)));
  return Parser<std::u32string, U>(
      [str = std::move(str), expect = std::move(expect)](State<U>& s) -> Reply<std::u32string> {
        const std::size_t start = s.pos;
        if (str.empty()) return Reply<std::u32string>::success(str, false, Error::unknown(start));
        for (std::size_t i = 0; i < str.size(); ++i) {
          const std::size_t at = start + i;
          if (at >= s.size || s.text[at] != str[i])
            return Reply<std::u32string>::failure(i > 0, textMismatch(s, start, at, expect));
        }
        s.pos = start + str.size();
        return Reply<std::u32string>::success(str, true, Error::unknown(s.pos));
      });
}

template <class U>
Parser<std::u32string, U> string(std::string_view utf8) {
  return string<U>(decodeUtf8("<parser>", utf8));
}

// Succeeds only at the end of the input.
template <class U>
Parser<Unit, U> eof() {
  return Parser<Unit, U>([](State<U>& s) -> Reply<Unit> {
    if (s.atEnd()) {
      Error e = Error::at(s.pos, MessageKind::SysUnExpect, Text());
      e.set(MessageKind::Expect, {Text("end of input")});
      return Reply<Unit>::success(Unit{}, false, std::move(e));
    }
    Error e = Error::at(s.pos, MessageKind::UnExpect, s.run->text(showChar(s.peek())));
    e.set(MessageKind::Expect, {Text("end of input")});
    return Reply<Unit>::failure(false, std::move(e));
  });
}

// ---------------------------------------------------------------------------------------------
// Running

// The parse error for bytes that are no UTF-8: at the character where they start.
ParseError utf8Error(const std::string& sourceName, std::string_view utf8, const InputError& e);

template <class T>
using Result = std::variant<ParseError, T>;  // Left: the error; Right: the result

template <class T>
bool isOk(const Result<T>& r) {
  return r.index() == 1;
}

// Runs p on a decoded input from the given user state; the final state goes to `finalUser`
// when asked for.
// The parse error of a run that passed kMaxNesting at the construct starting at `offset`.
ParseError nestingError(const Input& input, std::size_t offset);

template <class T, class U>
Result<T> runParser(const Parser<T, U>& p, U user, const Input& input, U* finalUser = nullptr) {
  Run<U> run(&input);
  State<U> s{input.text().data(), input.text().size(), 0, run.keep(std::move(user)), &run};
  Reply<T> r = p(s);
  if (run.tooDeep) return Result<T>(std::in_place_index<0>, nestingError(input, *run.tooDeep));
  if (!r.value) return Result<T>(std::in_place_index<0>, ParseError(input, r.err));
  if (finalUser) *finalUser = *s.user;
  return Result<T>(std::in_place_index<1>, std::move(*r.value));
}

// As above on UTF-8 text; bytes that are no UTF-8 give a parse error at the place they start.
template <class T, class U>
Result<T> runParser(const Parser<T, U>& p, U user, std::string sourceName, std::string_view utf8) {
  std::optional<Input> input;
  try {
    input.emplace(sourceName, utf8);
  } catch (const InputError& e) {
    return Result<T>(std::in_place_index<0>, utf8Error(sourceName, utf8, e));
  }
  return runParser(p, std::move(user), *input);
}

// Everything a run produced, for callers that look at more than the result (tests, tools): the
// value, whether input was consumed, the offset reached (on success), the reply's error (also on
// success) and the final user state.
template <class T, class U>
struct Outcome {
  std::optional<T> value;
  bool consumed;
  std::size_t offset;
  std::u32string rest;  // the input after the offset reached (success only)
  ParseError error;
  std::optional<U> user;
};

// A run that passes kMaxNesting gives no value, consumed input, and the nesting error.
// `fastPaths` off runs the combinator parsers only (see `withFastPath`).
template <class T, class U>
Outcome<T, U> runOutcome(const Parser<T, U>& p, U user, const Input& input, bool fastPaths = true) {
  Run<U> run(&input);
  run.fastPaths = fastPaths;
  State<U> s{input.text().data(), input.text().size(), 0, run.keep(std::move(user)), &run};
  Reply<T> r = p(s);
  if (run.tooDeep)
    return Outcome<T, U>{std::nullopt, true, 0, std::u32string(), nestingError(input, *run.tooDeep),
                         std::nullopt};
  const bool ok = r.value.has_value();
  return Outcome<T, U>{std::move(r.value),       r.consumed,
                       ok ? s.pos : 0,           ok ? input.text().substr(s.pos) : std::u32string(),
                       ParseError(input, r.err), ok ? std::optional<U>(*s.user) : std::nullopt};
}

}  // namespace utils::parsec
