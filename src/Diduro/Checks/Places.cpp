/*
 * Finds the items that a message names in the theory's text and puts their line and column in
 * front of the message's lines. The constructor blanks the comments in a copy of equal length;
 * searches run on that copy, and placeOf counts in the original at the same offset. placeReport
 * renders each message and passes it to placeMessage, which recognises header forms line by line
 * and looks up the item through itemOffset or, for restrictions embedded in rules,
 * embeddedFormula. A lookup without a result is an empty optional, and the line then stays as it
 * was.
 */
#include "Diduro/Checks/Places.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "utils/Doc.hpp"

namespace diduro {

namespace {

// The cast is needed because the character functions are undefined for negative values, which
// bytes above 127 have where char is signed.
bool isWord(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Line breaks count as blanks, so a keyword and its name may stand on different lines.
bool isSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The text with its comments ("//" to the line's end, "/*" to "*/") turned into blanks; quoted
// texts are kept as they are, since a formula or a public name may hold "//".
std::string blankComments(const std::string& text) {
  // The scan reads text and writes only to out, one blank per character, so both keep the same
  // offsets.
  std::string out = text;
  std::size_t i = 0;
  auto blank = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k)
      if (out[k] != '\n') out[k] = ' ';
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      // There is no escape: the next double quote closes. An unclosed one takes the rest of the
      // text as quoted, and nothing after it is blanked.
      const std::size_t close = text.find('"', i + 1);
      i = close == std::string::npos ? text.size() : close + 1;
    } else if (c == '\'') {
      // A public name when it closes on the same line; else a lone apostrophe.
      const std::size_t close = text.find_first_of("'\n", i + 1);
      // In "x' // note" the line ends before another apostrophe, so the scan moves on by one
      // character and still finds the comment.
      i = close != std::string::npos && text[close] == '\'' ? close + 1 : i + 1;
    } else if (text.compare(i, 2, "//") == 0) {
      // npos is the largest value of its type, so the minimum falls back to the end of the text on
      // a last line without a break.
      const std::size_t eol = std::min(text.find('\n', i), text.size());
      blank(i, eol);
      i = eol;
    } else if (text.compare(i, 2, "/*") == 0) {
      const std::size_t close = text.find("*/", i + 2);
      const std::size_t end = close == std::string::npos ? text.size() : close + 2;
      blank(i, end);
      i = end;
    } else {
      ++i;
    }
  }
  return out;
}

// Returns s.size() when only blanks are left, so a caller must check the bound before it reads a
// character there.
std::size_t skipSpace(const std::string& s, std::size_t at) {
  while (at < s.size() && isSpace(s[at])) ++at;
  return at;
}

// The offset of `word` standing as a word of its own at `at` or after; npos when there is none.
std::size_t findWord(const std::string& s, std::string_view word, std::size_t at,
                     std::size_t limit) {
  // limit bounds where the word starts, not where it ends. A rejected hit moves the search on by
  // one character: "rule" is passed over in "rules" and in "my_rule".
  for (at = s.find(word, at); at != std::string::npos && at < limit; at = s.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !isWord(s[at - 1])) && (end >= s.size() || !isWord(s[end]))) return at;
  }
  return std::string::npos;
}

// The kind of item a report's header word names ("Rule", "lemma", "LHSrestriction", ...).
std::optional<std::string_view> headerKind(std::string_view word) {
  // Only the end of the word is compared, and only its first letter may differ in case:
  // "LHSrestriction" gives "restriction". The result views a literal, so it outlives the word.
  for (std::string_view kind : {"rule", "lemma", "restriction"}) {
    // Without this the subtraction below would wrap around for a short word.
    if (word.size() < kind.size()) continue;
    std::string_view tail = word.substr(word.size() - kind.size());
    if (tail.substr(1) == kind.substr(1) &&
        std::tolower(static_cast<unsigned char>(tail[0])) == kind[0])
      return kind;
  }
  return std::nullopt;
}

// The word that ends right before `end` (which is just past it), or empty.
std::string_view wordBefore(std::string_view line, std::size_t end) {
  std::size_t from = end;
  while (from > 0 && isWord(line[from - 1])) --from;
  return line.substr(from, end - from);
}

}  // namespace

// text_ and code_ are both set or both empty. placeOf relies on it: an offset found in code_
// proves that text_ can be read.
TheoryPlaces::TheoryPlaces(std::string file, const std::optional<std::string>& text)
    : file_(std::move(file)), text_(text) {
  if (text) code_ = blankComments(*text);
}

std::optional<std::size_t> TheoryPlaces::itemOffset(std::string_view keyword,
                                                    std::string_view name) const {
  // An empty name would compare equal at the first keyword followed by a blank.
  if (!code_ || name.empty()) return std::nullopt;
  const std::string& s = *code_;
  // A failed candidate only moves the search on, as the keyword may also occur in a formula or
  // another item's text. The first full match wins.
  for (std::size_t at = findWord(s, keyword, 0, s.size()); at != std::string::npos;
       at = findWord(s, keyword, at + 1, s.size())) {
    std::size_t k = at + keyword.size();
    if (k >= s.size() || !isSpace(s[k])) continue;
    k = skipSpace(s, k);
    // "rule (modulo E) NAME", "lemma (modulo AC) NAME"
    if (s.compare(k, 7, "(modulo") == 0) {
      const std::size_t close = s.find(')', k);
      if (close == std::string::npos) continue;
      k = skipSpace(s, close + 1);
    }
    if (s.compare(k, name.size(), name) != 0) continue;
    // Looking for Init must not stop at Init_2, which begins with the same letters.
    if (k + name.size() < s.size() && isWord(s[k + name.size()])) continue;
    return at;
  }
  return std::nullopt;
}

// Splits Restr_Init_A_2 into the rule Init_A and the count 2, finds that rule and walks to its
// second _restrict.
std::optional<std::size_t> TheoryPlaces::embeddedFormula(std::string_view name) const {
  constexpr std::string_view prefix = "Restr_";
  if (!code_ || !name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  // The last underscore, because the rule's name may hold underscores itself.
  const std::size_t underscore = name.rfind('_');
  if (underscore == std::string_view::npos || underscore + 1 == name.size()) return std::nullopt;
  const std::string_view digits = name.substr(underscore + 1);
  // Six digits at most, so that std::stoul cannot throw for a number out of range.
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      digits.size() > 6)
    return std::nullopt;
  const std::size_t k = std::stoul(std::string(digits));
  const auto rule = itemOffset("rule", name.substr(0, underscore));
  // Zero would skip the loop below and leave the offset on the keyword "rule".
  if (!rule || k == 0) return std::nullopt;
  const std::string& s = *code_;
  // The actions end at the rule's arrow; "-->" has none.
  const std::size_t limit = std::min(s.find("]->", *rule), s.find("-->", *rule));
  std::size_t at = *rule;
  for (std::size_t n = 0; n < k; ++n) {
    // The first search may start at the rule itself; later ones start one past the previous hit,
    // or they would find it again.
    at = findWord(s, "_restrict", n == 0 ? at : at + 1, limit);
    if (at == std::string::npos) return std::nullopt;
  }
  // 9 is the length of "_restrict".
  const std::size_t open = skipSpace(s, at + 9);
  if (open >= s.size() || s[open] != '(') return std::nullopt;
  return skipSpace(s, open + 1);
}

// Lines and columns both start at 1. The offset must come from a search in code_, as text_ is read
// unchecked.
Place TheoryPlaces::placeOf(std::size_t offset) const {
  const std::string& s = *text_;
  offset = std::min(offset, s.size());
  const std::size_t line =
      1 + static_cast<std::size_t>(
              std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
  // At offset 0 the subtraction would wrap around and find the last line break of the whole text.
  const std::size_t nl = offset == 0 ? std::string::npos : s.rfind('\n', offset - 1);
  std::size_t column = 1;
  for (std::size_t i = nl == std::string::npos ? 0 : nl + 1; i < offset; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\t') {
      // A tab at column 3 leads to column 9: 3 + 8 - 2.
      column += 8 - ((column - 1) % 8);
    } else if ((c & 0xC0) != 0x80) {  // a character's first byte
      ++column;
    }
  }
  return Place{line, column};
}

// A restriction written under its own keyword wins over an "axiom" of that name, and both win over
// an embedded one.
std::optional<Place> TheoryPlaces::item(std::string_view keyword, std::string_view name) const {
  if (auto at = itemOffset(keyword, name)) return placeOf(*at);
  if (keyword != "restriction") return std::nullopt;
  if (auto at = itemOffset("axiom", name)) return placeOf(*at);
  if (auto at = embeddedFormula(name)) return placeOf(*at);
  return std::nullopt;
}

// Tries the same spellings in the same order as item(), but an embedded restriction returns at
// once, since its offset already is the formula's start.
std::optional<Place> TheoryPlaces::formula(std::string_view keyword, std::string_view name) const {
  std::optional<std::size_t> at = itemOffset(keyword, name);
  if (!at && keyword == "restriction") at = itemOffset("axiom", name);
  if (!at) {
    if (keyword != "restriction") return std::nullopt;
    const auto embedded = embeddedFormula(name);
    if (!embedded) return std::nullopt;
    return placeOf(*embedded);
  }
  const std::string& s = *code_;
  const std::size_t quote = s.find('"', *at + keyword.size());
  if (quote == std::string::npos) return std::nullopt;
  return placeOf(skipSpace(s, quote + 1));
}

std::optional<Place> TheoryPlaces::namedIn(const std::string& line) const {
  // "KIND `NAME'" or "KIND \"NAME\"", with KIND the last word before the name.
  for (std::size_t open = line.find_first_of("`\""); open != std::string::npos;
       open = line.find_first_of("`\"", open + 1)) {
    const std::size_t close = line.find(line[open] == '`' ? '\'' : '"', open + 1);
    // A usable name is not empty and has a blank before it and a word before that; the bound on
    // open also keeps the subtractions below from wrapping.
    if (close == std::string::npos || close == open + 1 || open < 2 || line[open - 1] != ' ')
      continue;
    const std::string name = line.substr(open + 1, close - open - 1);
    // Leaves out quoted things that are not item names, such as `Used/1'.
    if (!std::all_of(name.begin(), name.end(), isWord)) continue;
    std::string_view word = wordBefore(line, open - 1);
    // "Lemma LHS `NAME'" of diff theories.
    if ((word == "LHS" || word == "RHS") && open - 1 >= word.size() + 1 &&
        line[open - 2 - word.size()] == ' ')
      word = wordBefore(line, open - 2 - word.size());
    // A kind without a place in the text does not end the search: a later name on the line may
    // have one.
    if (const auto kind = headerKind(word))
      if (auto place = item(*kind, name)) return place;
  }
  return std::nullopt;
}

std::optional<Place> TheoryPlaces::printedRule(const std::string& line) const {
  // "rule (modulo E) NAME:" of a rule printed whole, "Rule NAME has no variants."
  const std::size_t from = line.find_first_not_of(' ');
  if (from == std::string::npos) return std::nullopt;
  std::size_t at = from;
  if (line.compare(at, 14, "rule (modulo E") == 0 || line.compare(at, 15, "rule (modulo AC") == 0) {
    at = line.find(')', at);
    // An unclosed parenthesis leads to the end of the line, where the empty name is refused below.
    at = at == std::string::npos ? line.size() : skipSpace(line, at + 1);
  } else if (line.compare(at, 5, "Rule ") == 0) {
    at += 5;
  } else {
    return std::nullopt;
  }
  std::size_t end = at;
  while (end < line.size() && isWord(line[end])) ++end;
  if (end == at) return std::nullopt;
  // Only the capitalised form needs the fixed ending; a printed rule may go on in any way after
  // its name.
  if (line[from] == 'R' && line.compare(end, 17, " has no variants.") != 0) return std::nullopt;
  return item("rule", std::string_view(line).substr(at, end - at));
}

std::optional<Place> TheoryPlaces::headedRule(const std::string& line) const {
  if (line.compare(0, 5, "Rule ") != 0) return std::nullopt;
  std::size_t end = 5;
  while (end < line.size() && isWord(line[end])) ++end;
  // Accepts "Rule Init: " but not "Rule Init: text", and only at the very start of the line.
  if (end == 5 || line.compare(end, 1, ":") != 0 ||
      line.find_first_not_of(' ', end + 1) != std::string::npos)
    return std::nullopt;
  return item("rule", std::string_view(line).substr(5, end - 5));
}

std::string TheoryPlaces::placeMessage(const std::string& message) const {
  if (!code_) return message;
  std::string out;
  bool placed = false;
  std::size_t from = 0;
  // The bound is inclusive so that the empty piece after a final line break is visited too; from
  // then passes the size and the loop ends.
  while (from <= message.size()) {
    std::size_t eol = message.find('\n', from);
    if (eol == std::string::npos) eol = message.size();
    std::string line = message.substr(from, eol - from);
    std::optional<Place> place = namedIn(line);
    if (!place) place = headedRule(line);
    // A message that names its rule only by printing it: that rule's first line.
    if (!place && !placed) place = printedRule(line);
    if (place) {
      placed = true;
      std::size_t at = line.find_first_not_of(' ');
      // A numbered entry: "1. Rule `Start', arity 1".
      std::size_t digits = at;
      while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
      // In "1. Rule `Start'" the place goes in after "1. ", so the list number stays in front.
      if (digits > at && line.compare(digits, 2, ". ") == 0) at = digits + 2;
      line.insert(at, file_ + ":" + std::to_string(place->line) + ":" +
                          std::to_string(place->column) + ": ");
    }
    out += line;
    // A break is written only where the message had one, so without a place the result equals the
    // input, which placeReport tests.
    if (eol < message.size()) out += '\n';
    from = eol + 1;
  }
  return out;
}

std::string TheoryPlaces::at(const std::optional<Place>& place) const {
  return file_ + ":" +
         (place ? std::to_string(place->line) + ":" + std::to_string(place->column) + ":" : "");
}

WfErrorReport placeReport(const TheoryPlaces& places, WfErrorReport report) {
  for (auto& w : report) {
    const std::string message = utils::render(w.message);
    const std::string placed = places.placeMessage(message);
    // Keeps the original document, and with it any layout that rendering to text would lose.
    if (placed == message) continue;
    std::vector<utils::Doc> lines;
    for (std::size_t from = 0; from <= placed.size();) {
      const std::size_t eol = std::min(placed.find('\n', from), placed.size());
      lines.push_back(utils::text(placed.substr(from, eol - from)));
      from = eol + 1;
    }
    w.message = utils::vcat(lines);
  }
  return report;
}

}  // namespace diduro
