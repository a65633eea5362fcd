// The item loop that the trace and the diff theory readers share, with the preprocessor directives
// it offers after the items of each: "#ifdef" (with "#else" and "#endif"), "#define" and
// "#include". The loop is written over the input state directly, as a loop: a theory of a hundred
// thousand items is read without a frame per item. Conditionals and included files read their
// branches and files with the same loop one nesting level deeper, so that they count towards the
// run's nesting limit like every other construct.
//
// Skipped text (a branch not taken, the "#else" part of a taken branch) is never parsed: it is
// scanned for its markers character by character, comments and quoted texts not recognised, but
// conditionals inside it are counted, so that a skipped "#ifdef" pairs with its own "#endif".
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Reader/Hints.hpp"
#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Reader/Token.hpp"
#include "utils/Stack.hpp"

namespace diduro::reader::preprocessor {

namespace ps = utils::parsec;
using St = ps::State<ParserState>;

// What one read shares across its files and branches.
struct ReadShared {
  // The files being read, outermost first: as resolved (for messages) and canonical (to compare).
  std::vector<std::string> shown, canonical;
  // An included file's error: it ends the whole read as it stands, never merged with the
  // includer's errors.
  std::optional<ParseError> abort;
};

// ---- flag conditions ----------------------------------------------------------------------------

// A condition as written: conjunctions of literals joined by disjunctions ("&" binds tighter
// than "|"), each literal a flag name, negated or not. Kept as lists: a chain of a hundred
// thousand names is as flat as its text.
struct FlagLiteral {
  bool negated = false;
  std::string name;
};
using FlagFormula = std::vector<std::vector<FlagLiteral>>;

Parser<FlagFormula> flagCondition();
// Left to right, each operand only when the ones before leave the result open.
bool holdsFlagCondition(const std::set<std::string>& flags, const FlagFormula& f);

// ---- paths --------------------------------------------------------------------------------------

// The directory of a path: its leading run of "/" and everything of the rest up to its last "/",
// "." when that is empty, without trailing "/" unless it is all "/".
std::string directoryOf(const std::string& path);
// A written path against the directory of the including file; from a text (no source path),
// against the working directory.
std::string resolveIncludePath(const std::optional<std::string>& source,
                               const std::string& written);

// The file's bytes when it is a regular file that opens; otherwise why not, naming the path.
std::variant<std::string, std::string> readRegularFile(const std::string& path);  // error first

// ---- sequencing of direct-style steps -----------------------------------------------------------

// Folds replies in as a chain of binds does: a step that consumed keeps its own error, one that
// did not merges with what came before.
struct Seq {
  bool consumed = false;
  ps::Error err;
  explicit Seq(std::size_t pos) : err(ps::Error::unknown(pos)) {}
  template <class T>
  bool step(ps::Reply<T>& r) {
    ps::sequenceInto(consumed, std::move(err), r.consumed, r.err);
    consumed = r.consumed;
    err = std::move(r.err);
    return r.value.has_value();
  }
  // A failure here, after what was read, with one plain message.
  void message(St& s, std::string text) {
    ps::Reply<Unit> r = ps::Reply<Unit>::failure(
        false, ps::Error::at(s.pos, ps::MessageKind::Message, s.run->text(std::move(text))));
    step(r);
  }
  template <class T>
  ps::Reply<T> fail() {
    return ps::Reply<T>::failure(consumed, std::move(err));
  }
  template <class T>
  ps::Reply<T> ok(T v) {
    return ps::Reply<T>::success(std::move(v), consumed, std::move(err));
  }
};

using fast::startsWith;

// ---- skipping -----------------------------------------------------------------------------------

enum class FalseBranchEnd { Else, Endif };
// After a condition that does not hold: up to and including the "#" and "else" or "endif" that
// end the branch at its own level.
ps::Reply<FalseBranchEnd> skipFalseBranch(St& s);
// After the "#else" of a taken branch: up to and including the contiguous "#endif" at its level.
ps::Reply<Unit> skipElsePart(St& s);

// ---- the loop -----------------------------------------------------------------------------------

// The directive keywords as parsers, for the loop's probes.
const std::vector<Parser<Unit>>& directiveProbes();

// A failure with one plain message, which stands alone: nothing read after it merges with it.
template <class T>
ps::Reply<T> failWith(St& s, std::size_t offset, std::string message) {
  return ps::Reply<T>::failure(
      true, ps::Error::at(offset, ps::MessageKind::Message, s.run->text(std::move(message))));
}

// Where the item being read starts, for a refusal to stand at: "duplicate lemma: a" belongs to the
// second lemma a, not to whatever follows it. Set for the time of one item's read (items do not
// nest, but an include's items are read within the include's).
inline thread_local std::size_t tItemStart = 0;
struct ItemStart {
  explicit ItemStart(std::size_t at) : before(tItemStart) { tItemStart = at; }
  ~ItemStart() { tItemStart = before; }
  ItemStart(const ItemStart&) = delete;
  ItemStart& operator=(const ItemStart&) = delete;
  std::size_t before;
};

// K is one kind of theory: its item alternatives (`item`, which reads one item where one starts,
// else fails without consuming), the error of all of them at a place (`itemsError`), the words an
// item starts with (`itemKeywords`), and how a theory takes over the signature of a parser state
// (`adopt`).
template <class K>
class ItemLoop {
 public:
  using Thy = typename K::Thy;
  ItemLoop(K& kind, ReadShared& shared) : k_(kind), shared_(shared) {}

  // Items and directives as long as one starts; succeeds at the first place where none does.
  ps::Reply<Thy> items(St& s, const std::optional<std::string>& path, Thy thy) {
    Seq q(s.pos);
    for (;;) {
      const ps::Mark m = ps::mark(s);
      ps::Reply<Thy> r = pass(s, path, thy);
      if (r.value) {
        q.step(r);
        thy = std::move(*r.value);
        continue;
      }
      if (r.consumed) {
        q.step(r);
        return q.fail<Thy>();
      }
      ps::reset(s, m);
      // What may follow the items ("end", the end of a file, "#else", "#endif") never starts with
      // a word other than "end": a word that is near a keyword was meant as one.
      const std::u32string_view text(s.text, s.size);
      std::optional<hints::Hint> hint = hints::misspeltItem(text, s.pos, K::itemKeywords());
      if (!hint) hint = hints::misspeltLemmaHeader(text, s.pos);
      if (!hint && r.err.offset > s.pos)
        hint = hints::inItem(text, s.pos, r.err.offset, K::itemKeywords());
      if (hint) {
        ps::Reply<Thy> f = failWith<Thy>(s, hint->offset, std::move(hint->message));
        q.step(f);
        return q.fail<Thy>();
      }
      q.step(r);
      return q.ok(std::move(thy));
    }
  }

  // A whole included file: its items, then the end of its text.
  ps::Reply<Thy> file(St& s, const std::string& path, Thy thy) {
    Seq q(s.pos);
    ps::Reply<Unit> w = whiteSpace()(s);
    if (!q.step(w)) return q.fail<Thy>();
    ps::Reply<Thy> r = items(s, path, std::move(thy));
    if (!q.step(r)) return q.fail<Thy>();
    ps::Reply<Unit> e = ps::eof<ParserState>()(s);
    if (!q.step(e)) return q.fail<Thy>();
    return q.ok(std::move(*r.value));
  }

 private:
  // Every return gives r: the reply, and the theory in it, is built in the caller's place.
  ps::Reply<Thy> pass(St& s, const std::optional<std::string>& path, Thy& thy) {
    const ps::Mark m = ps::mark(s);
    const ItemStart start(s.pos);
    ps::Reply<Thy> r = k_.item(s, path, thy);
    if (!r.value && r.consumed) {
      const std::u32string_view text(s.text, s.size);
      std::optional<hints::Hint> hint = hints::directiveInItem(text, r.err.offset);
      if (!hint) hint = hints::inItem(text, m.pos, r.err.offset, K::itemKeywords());
      if (hint) return failWith<Thy>(s, hint->offset, std::move(hint->message));
    }
    if (r.consumed || r.value) return r;
    ps::reset(s, m);
    if (!s.atEnd() && s.peek() == U'#') {
      if (startsWith(s, U"#ifdef"))
        r = conditional(s, path, thy);
      else if (startsWith(s, U"#define"))
        r = define(s, thy);
      else if (startsWith(s, U"#include"))
        r = include(s, path, thy);
      // Without a directive here r is still the item's refusal, which neither read nor gave.
      if (r.consumed || r.value) return r;
      ps::reset(s, m);
    }
    r = ps::Reply<Thy>::failure(false, nothingStarts(s, m));
    return r;
  }

  // Nothing starts here: what every alternative expected, in the order they are tried.
  ps::Error nothingStartsHere(St& s, const ps::Mark& m) const {
    ps::Error e = k_.itemsError(s);
    for (const auto& p : directiveProbes()) {
      ps::reset(s, m);
      e = ps::merge(std::move(e), p(s).err);
    }
    ps::reset(s, m);
    return e;
  }

  // As nothingStartsHere. A successful read comes here at every "#else" and "#endif", and drops
  // the error unread. Where a "#" stands no item can begin (each starts with a word), so every
  // alternative fails on that character and the error depends on the text there only: it is worked
  // out once per text and line and moved to each place that line recurs.
  ps::Error nothingStarts(St& s, const ps::Mark& m) {
    if (s.atEnd() || s.peek() != U'#') return nothingStartsHere(s, m);
    constexpr std::size_t kLongest = 80;
    std::size_t end = s.pos;
    while (end < s.size && s.text[end] != U'\n' && end - s.pos < kLongest) ++end;
    if (end - s.pos >= kLongest) return nothingStartsHere(s, m);
    if (seenText_ != s.text || seenSize_ != s.size) {
      seen_.clear();
      seenText_ = s.text;
      seenSize_ = s.size;
    }
    std::u32string line(s.text + s.pos, end - s.pos);
    auto it = seen_.find(line);
    if (it == seen_.end()) {
      ps::Error e = nothingStartsHere(s, m);
      it = seen_.emplace(std::move(line), Seen{e, e.offset - s.pos}).first;
    }
    ps::Error e = it->second.error;
    e.offset = s.pos + it->second.ahead;
    return e;
  }

  ps::Reply<Thy> conditional(St& s, const std::optional<std::string>& path, Thy& thy) {
    const std::size_t start = s.pos;
    Seq q(s.pos);
    static const Parser<Unit> ifdef = symbol_("#ifdef");
    static const Parser<Unit> elseP = symbol_("#else");
    static const Parser<Unit> endif = symbol_("#endif");
    ps::Reply<Unit> kw = ifdef(s);
    if (!q.step(kw)) return q.fail<Thy>();
    // The text ends inside the conditional: said at its "#ifdef", which the end does not show.
    auto unclosed = [&] { return failWith<Thy>(s, start, "\"#ifdef\" without its \"#endif\""); };
    ps::Reply<FlagFormula> c = flagCondition()(s);
    if (!q.step(c)) return q.fail<Thy>();
    if (holdsFlagCondition(*s.user->flags, *c.value)) {
      ps::Reply<Thy> body = branch(s, start, path, std::move(thy));
      if (!q.step(body)) return q.fail<Thy>();
      const ps::Mark m = ps::mark(s);
      ps::Reply<Unit> el = elseP(s);
      if (el.value || el.consumed) {
        if (!q.step(el)) return q.fail<Thy>();
        ps::Reply<Unit> skipped = skipElsePart(s);
        if (!skipped.value && s.atEnd()) return unclosed();
        if (!q.step(skipped)) return q.fail<Thy>();
        return q.ok(std::move(*body.value));
      }
      ps::reset(s, m);
      if (s.atEnd()) return unclosed();
      ps::Reply<Unit> en = endif(s);
      if (!en.consumed) en.err = ps::merge(std::move(el.err), std::move(en.err));
      if (!q.step(en)) return q.fail<Thy>();
      return q.ok(std::move(*body.value));
    }
    ps::Reply<FalseBranchEnd> skipped = skipFalseBranch(s);
    if (!skipped.value && s.atEnd()) return unclosed();
    if (!q.step(skipped)) return q.fail<Thy>();
    if (*skipped.value == FalseBranchEnd::Endif) return q.ok(std::move(thy));
    ps::Reply<Thy> body = branch(s, start, path, std::move(thy));
    if (!q.step(body)) return q.fail<Thy>();
    if (s.atEnd()) return unclosed();
    ps::Reply<Unit> en = endif(s);
    if (!q.step(en)) return q.fail<Thy>();
    return q.ok(std::move(*body.value));
  }

  // A branch that is read: the loop again, one level deeper.
  ps::Reply<Thy> branch(St& s, std::size_t start, const std::optional<std::string>& path, Thy thy) {
    const ps::Nesting level(s, start);
    if (!level)
      return ps::Reply<Thy>::failure(
          true, ps::Error::at(s.pos, ps::MessageKind::Message, ps::kNestingMessage));
    return items(s, path, std::move(thy));
  }

  ps::Reply<Thy> define(St& s, Thy& thy) {
    static const Parser<Unit> kw = symbol_("#define");
    Seq q(s.pos);
    ps::Reply<Unit> k = kw(s);
    if (!q.step(k)) return q.fail<Thy>();
    ps::Reply<std::string> name = identifier()(s);
    if (!q.step(name)) return q.fail<Thy>();
    ParserState next = *s.user;
    next.flags.add(std::move(*name.value));
    s.user = s.run->keep(std::move(next));
    return q.ok(std::move(thy));
  }

  ps::Reply<Thy> include(St& s, const std::optional<std::string>& path, Thy& thy) {
    static const Parser<std::string> head =
        ps::then(symbol_("#include"), ps::between(symbol_("\""), symbol_("\""), filePath()));
    const std::size_t start = s.pos;
    Seq q(s.pos);
    ps::Reply<std::string> written = head(s);
    if (!q.step(written)) return q.fail<Thy>();
    // Committed from here: every failure stands at the directive.
    auto refuse = [&](std::string text) {
      return ps::Reply<Thy>::failure(
          true, ps::Error::at(start, ps::MessageKind::Message, s.run->text(std::move(text))));
    };
    const std::string resolved = resolveIncludePath(path, *written.value);
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(resolved, ec);
    const std::string key = ec ? resolved : canonical.string();
    for (std::size_t i = 0; i < shared_.canonical.size(); ++i) {
      if (shared_.canonical[i] != key) continue;
      std::string chain = "include cycle: ";
      for (std::size_t j = i; j < shared_.shown.size(); ++j) chain += shared_.shown[j] + " -> ";
      return refuse(chain + resolved);
    }
    auto bytes = readRegularFile(resolved);
    if (bytes.index() == 0) return refuse(std::get<0>(bytes));
    const ps::Nesting level(s, start);
    if (!level)
      return ps::Reply<Thy>::failure(
          true, ps::Error::at(s.pos, ps::MessageKind::Message, ps::kNestingMessage));
    const std::string& text = std::get<1>(bytes);
    std::optional<ps::Input> input;
    try {
      input.emplace(resolved, text);
    } catch (const ps::InputError& e) {
      shared_.abort = ps::utf8Error(resolved, text, e);
      return ps::Reply<Thy>::failure(true, ps::Error::unknown(s.pos));
    }
    ps::Run<ParserState> run(&*input);
    run.depth = s.run->depth;
    St inner{input->text().data(), input->text().size(), 0, run.keep(*s.user), &run};
    shared_.shown.push_back(resolved);
    shared_.canonical.push_back(key);
    ps::Reply<Thy> r = file(inner, resolved, std::move(thy));
    shared_.shown.pop_back();
    shared_.canonical.pop_back();
    if (shared_.abort) return ps::Reply<Thy>::failure(true, ps::Error::unknown(s.pos));
    if (run.tooDeep) {
      shared_.abort = ps::nestingError(*input, *run.tooDeep);
      return ps::Reply<Thy>::failure(true, ps::Error::unknown(s.pos));
    }
    if (!r.value) {
      shared_.abort = ParseError(*input, r.err);
      return ps::Reply<Thy>::failure(true, ps::Error::unknown(s.pos));
    }
    s.user = s.run->keep(*inner.user);
    Thy after = std::move(*r.value);
    k_.adopt(after, *s.user);
    return q.ok(std::move(after));
  }

  K& k_;
  ReadShared& shared_;
  // nothingStarts' errors of the text being read, by line.
  struct Seen {
    ps::Error error;
    std::size_t ahead;  // how far past the line's start the error stands
  };
  std::unordered_map<std::u32string, Seen> seen_;
  const char32_t* seenText_ = nullptr;
  std::size_t seenSize_ = 0;
};

// ---- the steps of item alternatives -------------------------------------------------------------

inline std::string refusalText(const std::string& s) {
  return s;
}
inline std::string refusalText(const std::exception& e) {
  return e.what();
}

// How an alternative ends once its parser has run: failed as the parser did, accepted with the
// new theory, or refused by an adder, which reads nothing and fails at the start of the item (the
// item was read, so the whole read ends there).
template <class Thy>
struct Steps {
  template <class T>
  static ps::Reply<Thy> fail(ps::Reply<T>& r) {
    return ps::Reply<Thy>::failure(r.consumed, std::move(r.err));
  }
  // By reference: a theory is moved field by field, a few hundred instructions, and every item
  // passes here.
  template <class T>
  static ps::Reply<Thy> accept(ps::Reply<T>& r, Thy&& thy) {
    return ps::Reply<Thy>::success(std::move(thy), r.consumed, std::move(r.err));
  }
  template <class T>
  static ps::Reply<Thy> refuse(St& s, ps::Reply<T>&, std::string text) {
    return failWith<Thy>(s, tItemStart, std::move(text));
  }
  // An adder that worked in place: refused, or accepted with the theory it added to.
  template <class T, class E>
  static ps::Reply<Thy> added(St& s, ps::Reply<T>& r, std::optional<E> refusal, Thy& thy) {
    if (refusal) return refuse(s, r, refusalText(*refusal));
    return accept(r, std::move(thy));
  }
  template <class T, class E>
  static ps::Reply<Thy> lifted(St& s, ps::Reply<T>& r, std::variant<E, Thy> added) {
    if (added.index() == 0) return refuse(s, r, refusalText(std::get<0>(added)));
    return accept(r, std::move(std::get<1>(added)));
  }
};

// The merged error of parsers that all fail here without consuming, in order.
inline ps::Error probeError(St& s, const std::vector<Parser<Unit>>& probes) {
  const ps::Mark m = ps::mark(s);
  ps::Error err = ps::Error::unknown(s.pos);
  bool first = true;
  for (const auto& p : probes) {
    ps::reset(s, m);
    ps::Reply<Unit> r = p(s);
    err = first ? std::move(r.err) : ps::merge(std::move(err), std::move(r.err));
    first = false;
  }
  ps::reset(s, m);
  return err;
}

// "diduro", the name, "configuration" ":" and a quoted text or just "begin", the items, "end".
// `make` builds the initial theory from the name and the configuration text.
template <class K, class Make>
ps::Reply<typename K::Thy> wholeTheory(St& s, ItemLoop<K>& loop,
                                       const std::optional<std::string>& path, Make make) {
  using Thy = typename K::Thy;
  static const Parser<Unit> diduroKw = symbol_("diduro");
  static const Parser<std::string> header =
      ps::label(ps::alt(ps::try_(ps::skipAfter(symbol("configuration"), colon())), symbol("begin")),
                "configuration or begin");
  static const Parser<Unit> begin = symbol_("begin");
  static const Parser<Unit> end = symbol_("end");
  Seq q(s.pos);
  ps::Reply<Unit> kw = diduroKw(s);
  if (!q.step(kw)) return q.fail<Thy>();
  ps::Reply<std::string> name = identifier()(s);
  if (!q.step(name)) return q.fail<Thy>();
  ps::Reply<std::string> h = header(s);
  if (!q.step(h)) return q.fail<Thy>();
  std::optional<std::string> config;
  if (*h.value == "configuration") {
    ps::Reply<std::string> text = stringLiteral()(s);
    if (!q.step(text)) return q.fail<Thy>();
    ps::Reply<Unit> b = begin(s);
    if (!q.step(b)) return q.fail<Thy>();
    config = std::move(*text.value);
  }
  ps::Reply<Thy> items = loop.items(s, path, make(std::move(*name.value), std::move(config)));
  if (!q.step(items)) return q.fail<Thy>();
  // Past the last item the text ends: what every item could have started with is beside the point.
  if (s.atEnd()) return failWith<Thy>(s, s.pos, "missing \"end\": the theory's text ends here");
  ps::Reply<Unit> e = end(s);
  if (!q.step(e)) return q.fail<Thy>();
  return q.ok(std::move(*items.value));
}

// The top-level file: an InputError when it is no regular file or cannot be read.
std::string readTopLevelFile(const std::string& path);

// One whole read of a file's or a text's bytes, on a stack for the deepest nesting; `read` runs
// after the leading white space and comments. An included file's error wins over everything.
template <class Thy, class Read>
ParseResult<Thy> runRead(ParserState state, const std::optional<std::string>& path,
                         const std::string& sourceName, std::string_view bytes, Read read) {
  return utils::withStack(parseStack(ps::kMaxNesting), [&]() -> ParseResult<Thy> {
    std::optional<ps::Input> input;
    try {
      input.emplace(sourceName, bytes);
    } catch (const ps::InputError& e) {
      return ParseResult<Thy>(std::in_place_index<0>, ps::utf8Error(sourceName, bytes, e));
    }
    ps::Run<ParserState> run(&*input);
    St s{input->text().data(), input->text().size(), 0, run.keep(std::move(state)), &run};
    ReadShared shared;
    if (path) {
      std::error_code ec;
      const std::filesystem::path canonical = std::filesystem::weakly_canonical(*path, ec);
      shared.shown.push_back(*path);
      shared.canonical.push_back(ec ? *path : canonical.string());
    }
    Seq q(s.pos);
    ps::Reply<Unit> w = whiteSpace()(s);
    std::optional<Thy> result;
    if (q.step(w)) {
      ps::Reply<Thy> r = read(s, shared);
      if (q.step(r)) result = std::move(*r.value);
    }
    if (shared.abort) return ParseResult<Thy>(std::in_place_index<0>, std::move(*shared.abort));
    if (run.tooDeep)
      return ParseResult<Thy>(std::in_place_index<0>, ps::nestingError(*input, *run.tooDeep));
    if (!result) return ParseResult<Thy>(std::in_place_index<0>, ParseError(*input, q.err));
    return ParseResult<Thy>(std::in_place_index<1>, std::move(*result));
  });
}

}  // namespace diduro::reader::preprocessor
