// Strict reader of Maude's replies: one small function per line form and per term production.
#include "term/maude/Reply.hpp"

#include <charconv>
#include <optional>

#include "utils/Stop.hpp"

namespace term::maude {

RArgs::~RArgs() {
  // The arguments' own arguments are moved out first, one level at a time, so the destructors
  // that run below never meet more than one level.
  std::vector<RArgs> pending;
  // Moving an argument vector out leaves the application with an empty one, so destroying that
  // application later finds nothing nested below it.
  auto take = [&](RArgs& args) {
    for (RTerm& t : args)
      if (auto* a = std::get_if<RApp>(&t.node); a && !a->args.empty())
        pending.push_back(std::move(a->args));
  };
  take(*this);
  while (!pending.empty()) {
    // The level is moved out and popped before take runs, because take pushes onto pending and
    // could reallocate it. For f(g(h(c))), the list holding h(c) is taken first, then the list
    // holding c, and each dies with its children already emptied.
    RArgs level = std::move(pending.back());
    pending.pop_back();
    take(level);
  }
}

// Equality is purely syntactic: f(a, b) and f(b, a) differ even when f is an AC symbol. Pairs
// still to compare wait on a stack, so the depth of the trees costs no call depth.
bool RApp::operator==(const RApp& o) const {
  std::vector<std::pair<const RApp*, const RApp*>> todo{{this, &o}};
  while (!todo.empty()) {
    auto [a, b] = todo.back();
    todo.pop_back();
    if (a->op != b->op || a->args.size() != b->args.size()) return false;
    for (std::size_t i = 0; i < a->args.size(); ++i) {
      const auto& x = a->args[i].node;
      const auto& y = b->args[i].node;
      // Equal indices mean both nodes hold the same alternative, which is what lets the std::get
      // calls on y below succeed.
      if (x.index() != y.index()) return false;
      if (const auto* v = std::get_if<RVar>(&x)) {
        if (!(*v == std::get<RVar>(y))) return false;
      } else {
        // Comparing x and y with == here would call this operator again for each nested level, so
        // the pair is queued instead.
        todo.push_back({&std::get<RApp>(x), &std::get<RApp>(y)});
      }
    }
  }
  return true;
}

namespace {

constexpr std::string_view kArrow = " --> ";

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isAlnum(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The whole of digits must be one decimal number that fits 64 bits: "", "12a", "-1" and an
// overflowing value all throw. The context serves the error text alone.
std::uint64_t parseNumber(std::string_view digits, std::string_view context) {
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    throw ReplyError("bad number in: " + std::string(context));
  }
  return v;
}

class TermReader {
 public:
  explicit TermReader(std::string_view s) : s_(s) {}

  // The applications whose arguments are being read wait on an explicit stack, so no reply is
  // too deep to read.
  RTerm term() {
    // For f(x1:Msg, g(c)), f is opened, x1 becomes its first argument and ", " leads back to the
    // outer loop. Then g is opened and receives c, the first ")" closes g into f, and the second
    // closes f, which is returned because nothing is open any more.
    std::vector<RApp> open;
    for (;;) {
      RTerm t;
      if (atVar()) {
        t = RTerm{var()};
      } else {
        std::size_t start = pos_;
        while (pos_ < s_.size() && isAlnum(s_[pos_])) ++pos_;
        if (pos_ == start) fail("operator or variable expected");
        // Digits count as operator characters, so a decimal number such as 42 becomes an
        // application with no arguments.
        RApp app{std::string(s_.substr(start, pos_ - start)), {}};
        if (pos_ < s_.size() && s_[pos_] == '(') {
          ++pos_;
          // After an opening parenthesis a term must follow, so "f()" fails at the ")" in the next
          // turn instead of giving an application without arguments.
          open.push_back(std::move(app));
          continue;
        }
        t = RTerm{std::move(app)};
      }
      // The finished term is the next argument of the innermost open application, which is
      // itself finished at its closing parenthesis.
      for (;;) {
        // Text after the finished term is left unread here; the caller has to call end() to reject
        // it.
        if (open.empty()) return t;
        open.back().args.push_back(std::move(t));
        if (pos_ < s_.size() && s_[pos_] == ',') {
          // The space is part of the separator, so "f(a,b)" is an error.
          expect(", ");
          break;
        }
        expect(")");
        t = RTerm{std::move(open.back())};
        open.pop_back();
      }
    }
  }

  // Reads "#12:Fresh" as family '#', index 12, sort Fresh. The check for a variable is repeated
  // because binding() calls this directly on the left side of an arrow.
  RVar var() {
    if (!atVar()) fail("variable expected");
    char family = s_[pos_++];
    std::size_t start = pos_;
    while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    // atVar() has already seen one digit, so the remaining way for this to fail is an index too
    // large for 64 bits.
    std::uint64_t index = parseNumber(s_.substr(start, pos_ - start), s_);
    expect(":");
    start = pos_;
    while (pos_ < s_.size() && isAlnum(s_[pos_])) ++pos_;
    std::string sort(s_.substr(start, pos_ - start));
    // A kind such as [Top] ends up here too: '[' is not alphanumeric, so the sort read is empty
    // and is refused.
    if (!isVarSort(sort)) fail("unexpected variable sort");
    return RVar{family, index, std::move(sort)};
  }

  void expect(std::string_view lit) {
    // pos_ stays at or below the size of the text, so substr does not throw; at the end it yields
    // an empty view, which fails the comparison.
    if (s_.substr(pos_, lit.size()) != lit) fail("expected \"" + std::string(lit) + "\"");
    pos_ += lit.size();
  }

  void end() {
    if (pos_ != s_.size()) fail("unexpected text after a term");
  }

 private:
  // A variable starts with its family and a digit; `xor(` is an operator.
  bool atVar() const {
    return pos_ + 1 < s_.size() && (s_[pos_] == 'x' || s_[pos_] == '#' || s_[pos_] == '%') &&
           isDigit(s_[pos_ + 1]);
  }

  [[noreturn]] void fail(const std::string& what) const {
    // The column counts from 1 within the text given to this reader, which may be just one part of
    // a reply line, such as the term after an arrow.
    throw ReplyError(what + " at column " + std::to_string(pos_ + 1) + " of: " + std::string(s_));
  }

  // The reader does not own its text, so the reply must outlive it.
  std::string_view s_;
  std::size_t pos_ = 0;
};

std::vector<std::string_view> splitLines(std::string_view reply) {
  std::vector<std::string_view> lines;
  while (!reply.empty()) {
    std::size_t nl = reply.find('\n');
    // The last line needs its newline as well, so a reply cut in the middle of a line is refused.
    // An empty reply gives no lines, and the callers reject that.
    if (nl == std::string_view::npos) throw ReplyError("reply does not end with a newline");
    lines.push_back(reply.substr(0, nl));
    reply.remove_prefix(nl + 1);
  }
  return lines;
}

bool startsWith(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

// A header line `<word> <k>`; returns k, or nothing when the line is not such a header.
std::optional<std::uint64_t> header(std::string_view line, std::string_view word) {
  // "Unifier 3" gives 3 and "Unifiers" gives nothing, but "Unifier x" throws: once the word and
  // the space match, a bad number is an error and the line is not tried as another form.
  if (!startsWith(line, word) || line.size() <= word.size() || line[word.size()] != ' ') {
    return std::nullopt;
  }
  return parseNumber(line.substr(word.size() + 1), line);
}

bool isRewrites(std::string_view line) {
  if (!startsWith(line, "rewrites: ")) return false;
  parseNumber(line.substr(10), line);
  return true;
}

RBinding binding(std::string_view line) {
  std::size_t arrow = line.find(kArrow);
  if (arrow == std::string_view::npos) throw ReplyError("unexpected line: " + std::string(line));
  TermReader v(line.substr(0, arrow));
  RVar var = v.var();
  v.end();
  TermReader t(line.substr(arrow + kArrow.size()));
  RTerm term = t.term();
  t.end();
  return RBinding{std::move(var), std::move(term)};
}

// `<sort>: <term>` as in variant and reduce results.
std::pair<std::string, RTerm> sortedTerm(std::string_view line) {
  // The first colon followed by a space ends the sort. The colon inside a variable has no space
  // after it, so "Msg: x1:Msg" splits into Msg and x1:Msg.
  std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos) throw ReplyError("unexpected line: " + std::string(line));
  std::string sort(line.substr(0, colon));
  if (!isResultSort(sort)) throw ReplyError("ill-sorted result: " + std::string(line));
  TermReader t(line.substr(colon + 2));
  RTerm term = t.term();
  t.end();
  return {std::move(sort), std::move(term)};
}

// Shared reader of the substitution-block replies. `word` heads a block; `none` is the text of an
// empty answer, `done` the closing line that a complete answer must carry ("" when the command
// prints none).
std::vector<RSubst> substBlocks(std::string_view reply, std::string_view word,
                                std::string_view none, std::string_view done,
                                std::optional<std::size_t> bound = std::nullopt) {
  std::vector<RSubst> blocks;
  bool sawNone = false, sawDone = false, sawEmpty = false;
  for (std::string_view line : splitLines(reply)) {
    // Blank lines and rewrite counts are skipped before the check below, so they may also follow
    // the closing line.
    if (line.empty() || isRewrites(line)) continue;
    if (sawNone || sawDone) throw ReplyError("text after the last result: " + std::string(line));
    if (auto k = header(line, word)) {
      utils::stopPoint();
      // Blocks must be numbered 1, 2, 3 without a gap, so a lost or repeated block is noticed.
      if (*k != blocks.size() + 1) throw ReplyError("results out of order: " + std::string(line));
      blocks.emplace_back();
      // The flag belongs to the current block, so each header clears it.
      sawEmpty = false;
    } else if (line == none) {
      if (!blocks.empty()) throw ReplyError("\"" + std::string(none) + "\" after results");
      sawNone = true;
    } else if (!done.empty() && line == done) {
      if (blocks.empty()) throw ReplyError("\"" + std::string(done) + "\" without results");
      sawDone = true;
    } else if (blocks.empty()) {
      throw ReplyError("unexpected line before the first result: " + std::string(line));
    } else if (line == "empty substitution") {
      // The line "empty substitution" has to stand alone in its block, neither after a binding nor
      // twice.
      if (!blocks.back().empty() || sawEmpty) throw ReplyError("misplaced empty substitution");
      sawEmpty = true;
    } else {
      if (sawEmpty) throw ReplyError("binding after \"empty substitution\"");
      blocks.back().push_back(binding(line));
    }
  }
  // An empty result is thus returned only when the reply said so with the text in none.
  if (!sawNone && blocks.empty()) throw ReplyError("empty reply");
  // A missing closing line is accepted only when the count equals the bound. With bound 5, five
  // blocks may end without it but three may not; with no bound the comparison is true and the line
  // is required.
  if (!done.empty() && !blocks.empty() && !sawDone && blocks.size() != bound) {
    throw ReplyError("reply ends without \"" + std::string(done) + "\"");
  }
  return blocks;
}

}  // namespace

bool isResultSort(std::string_view sort) {
  return isVarSort(sort) || sort == "MList";
}

bool isVarSort(std::string_view sort) {
  return sort == "Msg" || sort == "Fresh" || sort == "Pub" || sort == "TNat" || sort == "Node";
}

RTerm parseTerm(std::string_view text) {
  TermReader r(text);
  RTerm t = r.term();
  r.end();
  return t;
}

std::vector<RSubst> parseUnifiers(std::string_view reply, bool variantForm,
                                  std::optional<std::size_t> bound) {
  // Plain unify has no closing line to check, so the bound is not passed on there.
  return variantForm ? substBlocks(reply, "Unifier", "No unifiers.", "No more unifiers.", bound)
                     : substBlocks(reply, "Unifier", "No unifier.", "");
}

std::vector<RSubst> parseMatchers(std::string_view reply) {
  return substBlocks(reply, "Matcher", "No match.", "");
}

std::vector<RVariant> parseVariants(std::string_view reply, std::optional<std::size_t> bound) {
  std::vector<RVariant> out;
  bool open = false, done = false;  // open: a header was read and its term line is due
  for (std::string_view line : splitLines(reply)) {
    if (line.empty() || isRewrites(line)) continue;
    if (done) throw ReplyError("text after the last variant: " + std::string(line));
    if (auto k = header(line, "Variant")) {
      utils::stopPoint();
      if (open) throw ReplyError("variant without a term");
      if (*k != out.size() + 1) throw ReplyError("variants out of order: " + std::string(line));
      open = true;
    } else if (line == "No more variants.") {
      // The closing line is refused right after a header, whose term is still due, and before the
      // first variant.
      if (open || out.empty()) throw ReplyError("misplaced \"No more variants.\"");
      done = true;
    } else if (open) {
      auto [sort, term] = sortedTerm(line);
      out.push_back(RVariant{std::move(sort), std::move(term), {}});
      open = false;
    } else if (!out.empty()) {
      // Once its term line has been read, every other line of a block must be a binding of the
      // latest variant.
      out.back().subst.push_back(binding(line));
    } else {
      throw ReplyError("unexpected line before the first variant: " + std::string(line));
    }
  }
  if (open) throw ReplyError("variant without a term");
  // As for unifiers, the closing line may be missing only if exactly bound variants were read.
  if (!done && out.size() != bound) throw ReplyError("reply ends without \"No more variants.\"");
  return out;
}

RReduced parseReduced(std::string_view reply) {
  std::vector<std::string_view> lines = splitLines(reply);
  // Unlike the block readers, this one takes exactly two lines and tolerates no blank one:
  // "rewrites: 3" and "result Msg: c" give 3, Msg and c.
  if (lines.size() != 2 || !isRewrites(lines[0]) || !startsWith(lines[1], "result ")) {
    throw ReplyError("unexpected reduce reply: " + std::string(reply));
  }
  auto [sort, term] = sortedTerm(lines[1].substr(7));
  return RReduced{parseNumber(lines[0].substr(10), lines[0]), std::move(sort), std::move(term)};
}

std::string showRTerm(const RTerm& t) {
  struct Item {
    const RTerm* t;
    const char* text;
  };
  // An item with a null t is plain text. Pieces are pushed in reverse, so f(a, b) pushes ")", b,
  // ", " and a, and they pop in reading order.
  std::vector<Item> todo{{&t, nullptr}};
  std::string s;
  while (!todo.empty()) {
    Item it = todo.back();
    todo.pop_back();
    if (!it.t) {
      s += it.text;
      continue;
    }
    if (const auto* v = std::get_if<RVar>(&it.t->node)) {
      s += v->family + std::to_string(v->index) + ":" + v->sort;
      continue;
    }
    const auto& a = std::get<RApp>(it.t->node);
    s += a.op;
    if (a.args.empty()) continue;
    s += '(';
    todo.push_back({nullptr, ")"});
    for (std::size_t i = a.args.size(); i-- > 0;) {
      todo.push_back({&a.args[i], nullptr});
      if (i > 0) todo.push_back({nullptr, ", "});
    }
  }
  return s;
}

}  // namespace term::maude
