// Flag conditions, the skipping of branches that are not read, and the paths of included files.
#include "Diduro/Reader/Preprocessor.hpp"

#include <algorithm>

namespace diduro::reader::preprocessor {

// ---- flag conditions --------------------------------------------------------------------------

Parser<FlagFormula> flagCondition() {
  static const Parser<FlagFormula> p = [] {
    // The negated form is tried first, and its operator is dropped once it has set the flag in the
    // literal.
    Parser<FlagLiteral> literal = ps::alt(ps::fmap(
                                              [](std::string&& n) {
                                                return FlagLiteral{true, std::move(n)};
                                              },
                                              ps::then(opLNot(), identifier())),
                                          ps::fmap(
                                              [](std::string&& n) {
                                                return FlagLiteral{false, std::move(n)};
                                              },
                                              identifier()));
    // The inner list takes "&" and the outer one "|", which gives "&" the tighter binding: a & b |
    // c becomes {{a, b}, {c}}. Both lists have at least one element, and the grammar has no
    // parentheses.
    return ps::sepBy1(ps::sepBy1(literal, opLAnd()), opLOr());
  }();
  return p;
}

bool holdsFlagCondition(const std::set<std::string>& flags, const FlagFormula& f) {
  return std::ranges::any_of(f, [&](const std::vector<FlagLiteral>& conjunction) {
    // A literal holds when the flag's presence differs from its negation. With only a set, "a"
    // gives true != false and a negated b gives false != true, so both hold.
    return std::ranges::all_of(
        conjunction, [&](const FlagLiteral& l) { return flags.contains(l.name) != l.negated; });
  });
}

// ---- paths ------------------------------------------------------------------------------------

std::string directoryOf(const std::string& path) {
  const std::size_t lead = path.find_first_not_of('/');
  // Nothing but slashes is its own directory; the empty path gives ".".
  if (lead == std::string::npos) return path.empty() ? "." : path;
  const std::size_t last = path.rfind('/');
  // If the last slash lies in the leading run, only that run is kept: "/f" gives "/" and "f" gives
  // the empty string, which becomes "." below. "a/b/f" gives "a/b/".
  std::string dir =
      last == std::string::npos || last < lead ? path.substr(0, lead) : path.substr(0, last + 1);
  if (dir.empty()) return ".";
  // Trailing slashes go, so "a//" becomes "a", but a directory made only of slashes keeps them
  // all, since "/" must not turn into an empty path.
  while (dir.size() > 1 && dir.back() == '/' && dir.find_first_not_of('/') != std::string::npos)
    dir.pop_back();
  return dir;
}

std::string resolveIncludePath(const std::optional<std::string>& source,
                               const std::string& written) {
  if (!source) return written;
  if (!written.empty() && written.front() == '/') return written;
  const std::string dir = directoryOf(*source);
  // An empty name yields the directory itself, which readRegularFile then refuses.
  if (written.empty()) return dir;
  // directoryOf never returns an empty string, so back() is valid; it ends in "/" only for a root,
  // where a second slash would be added otherwise.
  if (dir.back() == '/') return dir + written;
  return dir + "/" + written;
}

// Both alternatives have the same type, so they must be told apart by index: 0 is the error, 1 the
// bytes.
std::variant<std::string, std::string> readRegularFile(const std::string& path) {
  using R = std::variant<std::string, std::string>;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) return R(std::in_place_index<0>, path + ": " + ec.message());
  // A device or a pipe might never end, and a directory has no text.
  if (!std::filesystem::is_regular_file(status))
    return R(std::in_place_index<0>, path + ": not a regular file");
  // Turns the exception into a message, so that include can refuse at its directive while
  // readTopLevelFile throws.
  try {
    return R(std::in_place_index<1>, readFileBytes(path));
  } catch (const ps::InputError& e) {
    return R(std::in_place_index<0>, e.what());
  }
}

// ---- skipping -----------------------------------------------------------------------------------

namespace preprocessor_detail {

// Moves to the next "#"; false at the end of the text.
bool toNextSharp(St& s) {
  const char32_t* at = std::find(s.text + s.pos, s.text + s.size, U'#');
  s.pos = static_cast<std::size_t>(at - s.text);
  return s.pos < s.size;
}

template <class T>
ps::Reply<T> endOfInput(St& s, std::initializer_list<ps::Text> expected) {
  // The empty SysUnExpect text stands for the end of input. The reply counts as consumed, so no
  // other alternative is tried after it.
  ps::Error e = ps::Error::at(s.pos, ps::MessageKind::SysUnExpect, ps::Text());
  for (const auto& t : expected) e.add(ps::MessageKind::Expect, t);
  return ps::Reply<T>::failure(true, std::move(e));
}

}  // namespace preprocessor_detail

ps::Reply<FalseBranchEnd> skipFalseBranch(St& s) {
  using preprocessor_detail::toNextSharp;
  // "#" and the word after it are separate tokens here, unlike in skipElsePart, which looks for
  // "#endif" in one piece.
  static const Parser<Unit> sharp = symbol_("#");
  static const Parser<Unit> elseW = symbol_("else");
  static const Parser<Unit> endifW = symbol_("endif");
  std::size_t level = 0;
  for (;;) {
    if (!toNextSharp(s))
      return preprocessor_detail::endOfInput<FalseBranchEnd>(
          s, {ps::Text("\"#else\""), ps::Text("\"#endif\"")});
    const ps::Mark atSharp = ps::mark(s);
    if (!sharp(s).value) {
      ps::reset(s, atSharp);
      // Steps over a "#" that was not accepted; without this the search would find the same one
      // forever.
      ++s.pos;
      continue;
    }
    if (startsWith(s, U"ifdef")) {
      ++level;
      s.pos += 5;
      continue;
    }
    // Inside a nested conditional only "endif" matters, and its "else" is passed over. In "#ifdef
    // B #else #endif #else" the level goes 0, 1, 1, 0, and the last "#else" ends the branch.
    if (level > 0) {
      if (startsWith(s, U"endif")) {
        --level;
        s.pos += 5;
      }
      continue;
    }
    const ps::Mark marker = ps::mark(s);
    if (elseW(s).value)
      return ps::Reply<FalseBranchEnd>::success(FalseBranchEnd::Else, true,
                                                ps::Error::unknown(s.pos));
    // A failed attempt may have moved the state, so "endif" has to start from the same mark.
    ps::reset(s, marker);
    if (endifW(s).value)
      return ps::Reply<FalseBranchEnd>::success(FalseBranchEnd::Endif, true,
                                                ps::Error::unknown(s.pos));
    ps::reset(s, marker);
  }
}

ps::Reply<Unit> skipElsePart(St& s) {
  using preprocessor_detail::toNextSharp;
  static const Parser<Unit> endif = symbol_("#endif");
  std::size_t level = 0;
  for (;;) {
    if (!toNextSharp(s)) return preprocessor_detail::endOfInput<Unit>(s, {ps::Text("\"#endif\"")});
    if (startsWith(s, U"#ifdef")) {
      ++level;
      s.pos += 6;
    } else if (startsWith(s, U"#endif")) {
      if (level == 0) {
        // The closing marker goes through the token parser, not a plain jump of 6, so that reading
        // resumes as after any other token. If it is refused, the scan goes on one character
        // further.
        const ps::Mark m = ps::mark(s);
        ps::Reply<Unit> r = endif(s);
        if (r.value) return ps::Reply<Unit>::success(Unit{}, true, std::move(r.err));
        ps::reset(s, m);
        ++s.pos;
      } else {
        --level;
        s.pos += 6;
      }
    } else {
      // Any other "#", including that of an "#else", is ordinary skipped text.
      ++s.pos;
    }
  }
}

// A top-level file has no directive at which an error could stand, so the message is thrown
// instead.
std::string readTopLevelFile(const std::string& path) {
  auto bytes = readRegularFile(path);
  if (bytes.index() == 0) throw ps::InputError(std::get<0>(bytes));
  return std::move(std::get<1>(bytes));
}

// The order is the one in which the item loop tries the directives, and thus the order in which
// their expectations are merged into an error.
const std::vector<Parser<Unit>>& directiveProbes() {
  static const std::vector<Parser<Unit>> probes = {symbol_("#ifdef"), symbol_("#define"),
                                                   symbol_("#include")};
  return probes;
}

}  // namespace diduro::reader::preprocessor
