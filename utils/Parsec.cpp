// Error merging and printing, UTF-8 decoding, quoting and the Unicode character classes of the
// parser combinators.
#include "utils/Parsec.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <atomic>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "utils/Memory.hpp"
#include "utils/Utf8.hpp"

namespace utils::parsec {

// ---------------------------------------------------------------------------------------------
// UTF-8

namespace {

// Decodes bytes, and when `lineStarts` is given also records the offset after every "\n" there.
// Theory files are nearly all ASCII: runs of it are widened a vector at a time.
std::u32string decode(std::string_view source, std::string_view bytes,
                      std::vector<std::size_t>* lineStarts) {
  // At most one code point per byte: write in place and trim at the end.
  std::u32string out;
  out.reserve(bytes.size());
  // A text of megabytes decodes to four bytes a character: the buffer is the largest the reader
  // fills.
  utils::adviseHugePages(out.data(), out.capacity() * sizeof(char32_t));
  out.resize(bytes.size());
  char32_t* o = out.data();
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  auto bad = [&](std::size_t at) -> InputError {
    return InputError(
        std::string(source) + ": invalid UTF-8 byte sequence at byte offset " + std::to_string(at),
        at);
  };
  auto emit = [&](char32_t c) {
    *o++ = c;
    if (c == U'\n' && lineStarts) lineStarts->push_back(static_cast<std::size_t>(o - out.data()));
  };
  while (i < n) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: widened to code points in four stores, with the newlines read off
    // a mask of the bytes equal to "\n".
    const __m128i zero = _mm_setzero_si128();
    const __m128i newline = _mm_set1_epi8('\n');
    while (i + 16 <= n) {
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      if (_mm_movemask_epi8(w) != 0) break;
      const __m128i lo = _mm_unpacklo_epi8(w, zero);
      const __m128i hi = _mm_unpackhi_epi8(w, zero);
      auto* q = reinterpret_cast<__m128i*>(o);
      _mm_storeu_si128(q, _mm_unpacklo_epi16(lo, zero));
      _mm_storeu_si128(q + 1, _mm_unpackhi_epi16(lo, zero));
      _mm_storeu_si128(q + 2, _mm_unpacklo_epi16(hi, zero));
      _mm_storeu_si128(q + 3, _mm_unpackhi_epi16(hi, zero));
      if (lineStarts) {
        const auto base = static_cast<std::size_t>(o - out.data());
        for (auto m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(w, newline))); m != 0;
             m &= m - 1)
          lineStarts->push_back(base + static_cast<std::size_t>(std::countr_zero(m)) + 1);
      }
      o += 16;
      i += 16;
    }
#endif
    if (i >= n) break;
    const unsigned char c = b[i];
    if (c < 0x80) {
      emit(c);
      ++i;
      continue;
    }
    std::size_t len;
    char32_t cp;
    char32_t min;
    if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07, min = 0x10000;
    } else {
      throw bad(i);
    }
    if (i + len > n) throw bad(i);
    for (std::size_t k = 1; k < len; ++k) {
      const unsigned char cc = b[i + k];
      if ((cc & 0xC0) != 0x80) throw bad(i);
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) throw bad(i);
    emit(cp);
    i += len;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

}  // namespace

std::u32string decodeUtf8(std::string_view source, std::string_view bytes) {
  return decode(source, bytes, nullptr);
}

void appendUtf8(std::string& out, char32_t c) {
  char bytes[4];
  out.append(bytes, static_cast<std::size_t>(utils::putUtf8(bytes, c) - bytes));
}

std::string encodeUtf8(std::u32string_view text) {
  // Names and source texts are nearly always ASCII: a byte per code point, written in place up to
  // the first that is not; from there the string is sized once for the rest.
  const std::size_t n = text.size();
  std::string out(n, '\0');
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen code points at a time, narrowed in two packing steps while all are ASCII.
  const __m128i wide = _mm_set1_epi32(~0x7F);
  for (; i + 16 <= n; i += 16) {
    const auto* q = reinterpret_cast<const __m128i*>(text.data() + i);
    const __m128i a = _mm_loadu_si128(q), b = _mm_loadu_si128(q + 1);
    const __m128i c = _mm_loadu_si128(q + 2), d = _mm_loadu_si128(q + 3);
    const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, wide), _mm_setzero_si128())) != 0xFFFF)
      break;
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data() + i), bytes);
  }
#endif
  for (; i < n && text[i] < 0x80; ++i) out[i] = static_cast<char>(text[i]);
  if (i == n) return out;
  std::size_t wider = 0;
  for (std::size_t k = i; k < n; ++k)
    wider += (text[k] >= 0x80) + (text[k] >= 0x800) + (text[k] >= 0x10000);
  out.resize(n + wider);
  char* o = out.data() + i;
  for (; i < n; ++i) o = utils::putUtf8(o, text[i]);
  return out;
}

std::string encodeUtf8(char32_t c) {
  std::string out;
  appendUtf8(out, c);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Quoting

namespace {

constexpr const char* kAsciiNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",
                                         "b",   "t",   "n",   "v",   "f",   "r",   "SO",  "SI",
                                         "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                         "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// Appends the escaped form of c inside a quoted text; `quote` is the quote that needs escaping.
void appendEscaped(std::string& out, char32_t c, char32_t next, char quote) {
  if (c == U'\\') {
    out += "\\\\";
  } else if (c == static_cast<char32_t>(quote)) {
    out.push_back('\\');
    out.push_back(quote);
  } else if (c < 32) {
    out.push_back('\\');
    out += kAsciiNames[c];
    if (c == 14 && next == U'H') out += "\\&";  // "\SO" then "H" must not read as "\SOH"
  } else if (c == 127) {
    out += "\\DEL";
  } else {
    appendUtf8(out, c);
  }
}

}  // namespace

std::string showString(std::u32string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i)
    appendEscaped(out, s[i], i + 1 < s.size() ? s[i + 1] : 0, '"');
  out.push_back('"');
  return out;
}

std::string showString(std::string_view utf8) {
  return showString(std::u32string_view(decodeUtf8("<text>", utf8)));
}

std::string showChar(char32_t c) {
  std::string out = "'";
  appendEscaped(out, c, 0, '\'');
  out.push_back('\'');
  return out;
}

// ---------------------------------------------------------------------------------------------
// Texts, messages and errors

Text::Text(std::string_view s) {
  static std::mutex mutex;
  static std::unordered_set<std::string> interned;
  std::lock_guard<std::mutex> lock(mutex);
  const std::string& kept = *interned.emplace(s).first;
  p_ = kept.data();
  n_ = static_cast<std::uint32_t>(kept.size());
}

std::string Text::str() const {
  if (!p_) {
    const char32_t one[1] = {static_cast<char32_t>(n_)};
    return showString(std::u32string_view(one, 1));
  }
  return std::string(p_, n_);
}

void MessageList::add(MessageKind kind, Text text) {
  for (const auto& m : items)
    if (m.kind == kind && m.text == text) return;
  items.push_back(Message{kind, std::move(text)});
}

void Missing::fill(MessageList& out, std::size_t offset, const char32_t* text,
                   std::size_t size) const {
  const Text found = offset < size ? Text::quoted(text[offset]) : Text();
  out.add(MessageKind::SysUnExpect, found);
  for (const Text& t : expected) out.add(MessageKind::Expect, t);
}

const Missing* Missing::of(std::vector<Text> expected) {
  static std::mutex mutex;
  static std::deque<Missing> kept;
  const std::lock_guard<std::mutex> lock(mutex);
  for (const Missing& m : kept)
    if (m.expected == expected) return &m;
  kept.emplace_back(std::move(expected));
  return &kept.back();
}

namespace detail {

#if !defined(__SANITIZE_ADDRESS__)
namespace {

// Free nodes that threads left when they ended, and every block ever made (kept for the program's
// duration: nodes of one block end up on several threads' lists).
struct SharedErrorNodes {
  std::mutex mutex;
  ErrorNode* free = nullptr;
  std::vector<std::unique_ptr<ErrorNode[]>> blocks;
};

SharedErrorNodes& sharedErrorNodes() {
  static SharedErrorNodes* shared = new SharedErrorNodes;  // outlives every thread's hand-back
  return *shared;
}

// Hands a thread's free list back when the thread ends, so that short-lived parse threads do not
// each make blocks of their own.
struct HandBack {
  ~HandBack() {
    ErrorNode* list = freeErrorNodes;
    if (!list) return;
    freeErrorNodes = nullptr;
    ErrorNode* last = list;
    while (last->a) last = last->a;
    SharedErrorNodes& shared = sharedErrorNodes();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    last->a = shared.free;
    shared.free = list;
  }
};

}  // namespace

ErrorNode* refillErrorNodes() {
  thread_local HandBack handBack;
  (void)handBack;
  SharedErrorNodes& shared = sharedErrorNodes();
  {
    const std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.free) {
      freeErrorNodes = std::exchange(shared.free, nullptr);
      return freeErrorNodes;
    }
  }
  constexpr std::size_t kBlock = 1024;
  auto block = std::make_unique<ErrorNode[]>(kBlock);
  for (std::size_t i = 0; i + 1 < kBlock; ++i) block[i].a = &block[i + 1];
  block[kBlock - 1].a = nullptr;
  ErrorNode* first = block.get();
  {
    const std::lock_guard<std::mutex> lock(shared.mutex);
    shared.blocks.push_back(std::move(block));
  }
  freeErrorNodes = first;
  return first;
}
#endif

void releaseErrorNodes(ErrorNode* n) {
  // Iterative: a long run of merges at one place links nodes deeply. Nearly every release has a
  // few second parts to come back to, kept here without a heap allocation.
  constexpr std::size_t kNear = 16;
  ErrorNode* near[kNear];
  std::size_t nearSize = 0;
  std::vector<ErrorNode*> far;
  for (;;) {
    ErrorNode* a = n->a;
    ErrorNode* b = n->b;
    if (n->tag == ErrorNode::Tag::Lazy) a = b = nullptr;
    freeErrorNode(n);
    if (b && --b->refs == 0) {
      if (nearSize < kNear) {
        near[nearSize++] = b;
      } else {
        far.push_back(b);
      }
    }
    if (a && --a->refs == 0) {
      n = a;
      continue;
    }
    if (!far.empty()) {
      n = far.back();
      far.pop_back();
    } else if (nearSize > 0) {
      n = near[--nearSize];
    } else {
      return;
    }
  }
}

namespace {

// The messages of a node added to one of `lists`, computed without recursion: the steps to do are
// kept on a stack, in reverse order.
std::vector<Message> flatten(const ErrorNode* root, std::size_t offset) {
  enum class Op : std::uint8_t { Eval, AddOne, FinishSet, Append };
  struct Step {
    Op op;
    const ErrorNode* node;
    std::size_t list;  // where the step adds
    std::size_t from;  // Append: the list appended
  };
  std::vector<MessageList> lists(1);
  std::vector<Step> steps;
  if (root) steps.push_back(Step{Op::Eval, root, 0, 0});
  while (!steps.empty()) {
    const Step st = steps.back();
    steps.pop_back();
    MessageList& out = lists[st.list];
    const ErrorNode* n = st.node;
    switch (st.op) {
      case Op::Eval:
        switch (n->tag) {
          case ErrorNode::Tag::Add:
            steps.push_back(Step{Op::AddOne, n, st.list, 0});
            if (n->a) steps.push_back(Step{Op::Eval, n->a, st.list, 0});
            break;
          case ErrorNode::Tag::Join:
            steps.push_back(Step{Op::Eval, n->b, st.list, 0});
            steps.push_back(Step{Op::Eval, n->a, st.list, 0});
            break;
          case ErrorNode::Tag::Lazy:
            n->lazy->fill(out, offset, n->src, n->size);
            break;
          case ErrorNode::Tag::Set:
            if (out.items.empty()) {
              // The replacement works on the messages of its own error only.
              steps.push_back(Step{Op::FinishSet, n, st.list, 0});
              if (n->a) steps.push_back(Step{Op::Eval, n->a, st.list, 0});
            } else {
              const std::size_t fresh = lists.size();
              lists.emplace_back();
              steps.push_back(Step{Op::Append, nullptr, st.list, fresh});
              steps.push_back(Step{Op::Eval, n, fresh, 0});
            }
            break;
        }
        break;
      case Op::AddOne:
        out.add(n->kind, n->text);
        break;
      case Op::FinishSet: {
        const MessageKind kind = n->kind;
        std::erase_if(out.items, [kind](const Message& m) { return m.kind == kind; });
        if (n->hasText) out.add(kind, n->text);
        if (n->b) steps.push_back(Step{Op::Eval, n->b, st.list, 0});
        break;
      }
      case Op::Append: {
        std::vector<Message> items = std::move(lists[st.from].items);
        for (auto& m : items) lists[st.list].add(m.kind, std::move(m.text));
        break;
      }
    }
  }
  return std::move(lists[0].items);
}

}  // namespace

}  // namespace detail

std::vector<Message> Error::messages() const {
  return detail::flatten(node_, offset);
}

void Error::keepOnly(MessageKind kind) {
  std::vector<Message> ms = messages();
  detail::releaseErrorNode(node_);
  node_ = nullptr;
  for (auto& m : ms)
    if (m.kind == kind) add(m.kind, std::move(m.text));
}

// ---------------------------------------------------------------------------------------------
// Input and positions

namespace {
std::vector<std::size_t> lineStartsOf(const std::u32string& text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == U'\n') starts.push_back(i + 1);
  return starts;
}
}  // namespace

Input::Input(std::string name, std::string_view utf8) : name_(std::move(name)), lineStarts_{0} {
  // Room for a line per 24 bytes, more than theory files have: the list is filled without moving.
  // Room that stays unused is never touched.
  lineStarts_.reserve(utf8.size() / 24 + 64);
  utils::adviseHugePages(lineStarts_.data(), lineStarts_.capacity() * sizeof(std::size_t));
  text_ = decode(name_, utf8, &lineStarts_);
}

Input::Input(std::string name, std::u32string text)
    : name_(std::move(name)), text_(std::move(text)), lineStarts_(lineStartsOf(text_)) {}

SourcePos Input::position(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  const auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
  const std::size_t line = static_cast<std::size_t>(it - lineStarts_.begin());
  long column = 1;
  for (std::size_t i = lineStarts_[line - 1]; i < offset; ++i)
    column = text_[i] == U'\t' ? column + 8 - ((column - 1) % 8) : column + 1;
  return SourcePos{name_, static_cast<long>(line), column};
}

std::string showSourcePos(const SourcePos& pos) {
  std::string lc = std::to_string(pos.line) + ":" + std::to_string(pos.column);
  if (pos.name.empty()) return lc;
  return pos.name + ":" + lc;
}

ParseError utf8Error(const std::string& sourceName, std::string_view utf8, const InputError& e) {
  const std::size_t at = std::min(e.byteOffset(), utf8.size());
  // The prefix before the bad bytes is valid, so it decodes.
  const Input prefix(sourceName, utf8.substr(0, at));
  return ParseError(
      prefix.position(prefix.text().size()),
      {{MessageKind::Message, "invalid UTF-8 byte sequence at byte offset " + std::to_string(at)}});
}

// ---------------------------------------------------------------------------------------------
// Parse errors

std::uint64_t newMemoId() {
  static std::atomic<std::uint64_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

ParseError nestingError(const Input& input, std::size_t offset) {
  return ParseError(input.position(offset), {{MessageKind::Message, kNestingMessage}});
}

ParseError::ParseError(const Input& input, const Error& e) : pos_(input.position(e.offset)) {
  const std::vector<Message> ms = e.messages();
  messages_.reserve(ms.size());
  for (const auto& m : ms) messages_.emplace_back(m.kind, m.text.str());
}

std::vector<std::string> ParseError::texts(MessageKind kind) const {
  std::vector<std::string> out;
  for (const auto& [k, t] : messages_)
    if (k == kind && !t.empty() && std::find(out.begin(), out.end(), t) == out.end())
      out.push_back(t);
  return out;
}

std::string ParseError::unexpected() const {
  auto user = texts(MessageKind::UnExpect);
  if (!user.empty()) return user.front();
  for (const auto& [k, t] : messages_)
    if (k == MessageKind::SysUnExpect) return t.empty() ? "end of input" : t;
  return "";
}

namespace {

std::string commasOr(const std::vector<std::string>& ms) {
  if (ms.empty()) return "";
  if (ms.size() == 1) return ms[0];
  std::string out;
  for (std::size_t i = 0; i + 1 < ms.size(); ++i) {
    if (i > 0) out += ", ";
    out += ms[i];
  }
  return out + " or " + ms.back();
}

std::vector<std::string> clean(const std::vector<std::string>& ms) {
  std::vector<std::string> out;
  for (const auto& m : ms)
    if (!m.empty() && std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
  return out;
}

}  // namespace

std::string showErrorMessages(const std::vector<std::pair<MessageKind, std::string>>& messages) {
  if (messages.empty()) return " unknown parse error";
  std::vector<std::string> sys, unexp, expect, plain;
  for (const auto& [k, t] : messages) {
    switch (k) {
      case MessageKind::SysUnExpect:
        sys.push_back(t);
        break;
      case MessageKind::UnExpect:
        unexp.push_back(t);
        break;
      case MessageKind::Expect:
        expect.push_back(t);
        break;
      case MessageKind::Message:
        plain.push_back(t);
        break;
    }
  }
  std::vector<std::string> lines;
  if (unexp.empty() && !sys.empty())
    lines.push_back("unexpected " +
                    (sys.front().empty() ? std::string("end of input") : sys.front()));
  if (auto u = clean(unexp); !u.empty()) lines.push_back("unexpected " + commasOr(u));
  if (auto e = clean(expect); !e.empty()) lines.push_back("expecting " + commasOr(e));
  if (auto m = clean(plain); !m.empty()) lines.push_back(commasOr(m));
  std::string out;
  for (const auto& l : clean(lines)) out += (out.empty() ? " " : "\n  ") + l;
  return out.empty() ? " unknown parse error" : out;
}

std::string ParseError::str() const {
  return showSourcePos(pos_) + ":" + showErrorMessages(messages_);
}

// ---------------------------------------------------------------------------------------------
// Character classes

bool isSpaceNonAscii(char32_t c) {
  if (c <= 0x377) return c == 32 || (c >= 9 && c <= 13) || c == 0xA0;
  return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isAlphaNonAscii(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

bool isAlphaNumNonAscii(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool isUpper(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z';
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_LU_MASK | U_GC_LT_MASK)) != 0;
}

bool isLower(char32_t c) {
  if (c < 0x80) return c >= U'a' && c <= U'z';
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_LL_MASK) != 0;
}

int digitValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
  return -1;
}

char32_t toLower(char32_t c) {
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}
char32_t toUpper(char32_t c) {
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}

}  // namespace utils::parsec
