/*
 * Guesses what was meant at a spot where reading a theory failed, and words the guess as a message
 * with its offset. The entry points scan from an offset the caller gives, forward through a word
 * or header or back to the start of a word or line, and return nothing as soon as the text lacks
 * the shape they look for. Spelling guesses go through likelyKeyword, which picks the nearest
 * keyword by distance; quantifiers inside a formula and directives are matched against fixed words
 * instead. The only state kept between calls is constant keyword lists, so no order of calls is
 * needed. Offsets count char32_t elements, not bytes.
 */
#include "Diduro/Reader/Hints.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "utils/Parsec.hpp"

namespace diduro::reader::hints {

namespace {

// Folds A to Z only; other characters, accented letters included, come back unchanged and so match
// only themselves.
char32_t lower(char32_t c) {
  return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}

// ASCII only, so an accented letter ends a word. The hyphen is left to the caller: "all-traces" is
// one word with it and stops after "all" without it.
bool isWordChar(char32_t c, bool hyphens) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
         c == U'_' || (hyphens && c == U'-');
}

// Edits that turn a into b (letters added, dropped, changed, or two neighbours swapped), case
// aside; anything past `limit` counts as limit + 1.
std::size_t distance(std::u32string_view a, std::string_view b, std::size_t limit) {
  const std::size_t n = a.size(), m = b.size();
  // One edit changes the length by at most one, so a larger gap in length already exceeds the
  // limit and the table need not be built. The larger size comes first because the subtraction is
  // unsigned.
  if ((n > m ? n - m : m - n) > limit) return limit + 1;
  auto same = [&](std::size_t i, std::size_t j) {
    // Going through unsigned char keeps a byte above 127 from turning into a huge char32_t where
    // char is signed.
    return lower(a[i]) == lower(static_cast<char32_t>(static_cast<unsigned char>(b[j])));
  };
  // d[i][j] is the number of edits between the first i letters of a and the first j of b; the
  // extra row and column stand for the empty prefix, reached by dropping or adding every letter.
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= m; ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(i - 1, j - 1) ? 0 : 1)});
      // The last two letters of both prefixes are crossed, so one swap replaces two changes:
      // "rlue" against "rule" gets d[1][1] + 1 = 1 at i = j = 3, and the final "e" adds nothing.
      if (i > 1 && j > 1 && same(i - 1, j - 2) && same(i - 2, j - 1))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return std::min(d[n][m], limit + 1);
}

// Case matters here, unlike in distance: "Rule" does not equal "rule", yet lies at distance 0 from
// it and so can still be given a hint. The sizes are compared first because std::equal takes its
// length from a alone.
bool equals(std::u32string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char32_t x, char y) {
           return x == static_cast<char32_t>(y);
         });
}

std::size_t skipBlanks(std::u32string_view text, std::size_t at) {
  while (at < text.size() && utils::parsec::isSpace(text[at])) ++at;
  return at;
}

std::string quoted(std::u32string_view word) {
  return "\"" + utils::parsec::encodeUtf8(word) + "\"";
}

std::string didYouMean(const std::string& what, std::u32string_view word, std::string_view kw) {
  return "unknown " + what + " " + quoted(word) + ": did you mean \"" + std::string(kw) + "\"?";
}

}  // namespace

// The result views the characters behind the matching entry of `keywords`, so those must outlive
// it. Entries must not be empty, since their first letter is read.
std::optional<std::string_view> likelyKeyword(std::u32string_view word,
                                              const std::vector<std::string_view>& keywords) {
  if (word.empty()) return std::nullopt;
  std::optional<std::string_view> best;
  // Means something only once best is set.
  std::size_t bestDistance = 0;
  for (std::string_view kw : keywords) {
    // An exact match anywhere in the list drops a near one found earlier, so a correctly spelt
    // word is never corrected to its neighbour.
    if (equals(word, kw)) return std::nullopt;
    // A typo rarely hits the first letter, and a word that differs there is more often a name
    // than a keyword ("Send" is no "end").
    if (lower(word[0]) != lower(static_cast<char32_t>(static_cast<unsigned char>(kw[0])))) continue;
    // "rul" is one edit from "rule" and passes under limit 1; a second edit in so short a keyword
    // would let quite different words through.
    const std::size_t limit = kw.size() <= 4 ? 1 : 2;
    const std::size_t d = distance(word, kw, limit);
    // On a tie the earlier keyword stays, so the order of the list decides.
    if (d > limit || (best && d >= bestDistance)) continue;
    best = kw;
    bestDistance = d;
  }
  return best;
}

std::size_t wordEnd(std::u32string_view text, std::size_t at, bool hyphens) {
  while (at < text.size() && isWordChar(text[at], hyphens)) ++at;
  return at;
}

std::optional<Hint> misspeltItem(std::u32string_view text, std::size_t at,
                                 const std::vector<std::string_view>& itemKeywords) {
  // `at` may equal the size of the text, which gives an empty word and no hint, but must not
  // exceed it, or substr throws.
  const std::u32string_view word = text.substr(at, wordEnd(text, at) - at);
  // The theory's "end" is read as a prefix: a word that starts with it ends the theory.
  if (word.substr(0, 3) == U"end") return std::nullopt;
  const auto kw = likelyKeyword(word, itemKeywords);
  if (!kw) return std::nullopt;
  return Hint{at, didYouMean("keyword", word, *kw)};
}

std::optional<Hint> misspeltLemmaHeader(std::u32string_view text, std::size_t at) {
  // Built on the first call and kept; the views point at string literals, so the keyword
  // likelyKeyword returns stays valid.
  static const std::vector<std::string_view> quantifiers = {"all-traces", "exists-trace"};
  static const std::vector<std::string_view> attributes = {
      "sources",   "reuse",  "diff_reuse", "use_induction", "hide_lemma",
      "heuristic", "output", "left",       "right"};
  // The blank after "lemma" is required so that a longer word such as "lemmas" is not taken for a
  // header.
  if (text.substr(at, 5) != U"lemma" || at + 5 >= text.size() ||
      !utils::parsec::isSpace(text[at + 5]))
    return std::nullopt;
  std::size_t k = skipBlanks(text, at + 5);
  const std::size_t nameEnd = wordEnd(text, k);
  if (nameEnd == k) return std::nullopt;
  k = skipBlanks(text, nameEnd);
  if (k < text.size() && text[k] == U'[') {
    // "[a, b=c, ...]": each attribute's first word.
    for (k = skipBlanks(text, k + 1); k < text.size() && text[k] != U']';) {
      // At the top of each pass k should stand on an attribute's first letter. Anything else, such
      // as the line break at which the skip below stops, gives an empty word and ends the search,
      // which also keeps the loop from running on the spot.
      const std::size_t end = wordEnd(text, k);
      if (end == k) return std::nullopt;
      const std::u32string_view word = text.substr(k, end - k);
      if (const auto kw = likelyKeyword(word, attributes))
        return Hint{k, didYouMean("lemma attribute", word, *kw)};
      // On to the next attribute: past the value of this one.
      while (k < text.size() && text[k] != U',' && text[k] != U']' && text[k] != U'\n') ++k;
      if (k < text.size() && text[k] == U',') k = skipBlanks(text, k + 1);
    }
    // The text ended before the closing bracket; otherwise k stands on it and the next line steps
    // past it.
    if (k >= text.size()) return std::nullopt;
    k = skipBlanks(text, k + 1);
  }
  if (k >= text.size() || text[k] != U':') return std::nullopt;
  k = skipBlanks(text, k + 1);
  // Read with hyphens, so "all-trace" arrives whole and is one edit from "all-traces". A correct
  // quantifier matches exactly and gives no hint.
  const std::u32string_view word = text.substr(k, wordEnd(text, k, true) - k);
  // A word without a hyphen may name an accountability lemma's case: only one that reads as
  // neither is a misspelt quantifier.
  if (word.find(U'-') == std::u32string_view::npos) return std::nullopt;
  if (const auto kw = likelyKeyword(word, quantifiers))
    return Hint{k, didYouMean("trace quantifier", word, *kw)};
  return std::nullopt;
}

namespace {

// The builtins list ends at a word it does not know, which the items after it then fail on: the
// line of the failure is what tells.
std::optional<Hint> misspeltBuiltin(std::u32string_view text, std::size_t at) {
  static const std::vector<std::string_view> builtins = {"diffie-hellman",
                                                         "bilinear-pairing",
                                                         "multiset",
                                                         "xor",
                                                         "symmetric-encryption",
                                                         "asymmetric-encryption",
                                                         "signing",
                                                         "revealing-signing",
                                                         "hashing",
                                                         "natural-numbers",
                                                         "dest-pairing",
                                                         "dest-symmetric-encryption",
                                                         "dest-asymmetric-encryption",
                                                         "dest-signing",
                                                         "locations-report",
                                                         "reliable-channel"};
  // Back to the start of the line that holds `at`, then over its indentation. If only blanks
  // precede `at`, the skip reaches or passes it and there is no hint. Only a line that itself
  // starts with "builtins" counts.
  std::size_t line = at;
  while (line > 0 && text[line - 1] != U'\n') --line;
  line = skipBlanks(text, line);
  if (line >= at || text.substr(line, 8) != U"builtins") return std::nullopt;
  // The read may stop inside the word, at a hyphen.
  while (at > line && isWordChar(text[at - 1], true)) --at;
  // In "builtins: hashin" with `at` on the "h", the word is "hashin", one edit from "hashing".
  const std::u32string_view word = text.substr(at, wordEnd(text, at, true) - at);
  const auto kw = likelyKeyword(word, builtins);
  if (!kw) return std::nullopt;
  return Hint{at, didYouMean("builtin", word, *kw)};
}

// The word before `at` (past the blanks), where a quantifier would stand: `all m #i.` fails at m.
std::optional<Hint> misspeltQuantifier(std::u32string_view text, std::size_t at) {
  std::size_t end = at;
  while (end > 0 && utils::parsec::isSpace(text[end - 1])) --end;
  // At least one blank must separate the word from `at`; otherwise the read stopped inside or
  // right after a word, not at what follows a quantifier.
  if (end == at) return std::nullopt;
  std::size_t begin = end;
  while (begin > 0 && isWordChar(text[begin - 1], false)) --begin;
  // A quantifier can follow only a quote, an opening parenthesis or a blank here, so a word glued
  // to another sign, like "#all", is passed over.
  if (begin == end || (begin > 0 && text[begin - 1] != U'"' && text[begin - 1] != U'(' &&
                       !utils::parsec::isSpace(text[begin - 1])))
    return std::nullopt;
  std::string word;
  // The cast loses nothing, as isWordChar lets only ASCII through.
  for (std::size_t k = begin; k < end; ++k) word += static_cast<char>(lower(text[k]));
  // A fixed table, because likelyKeyword could not find these: "forall" and "All" differ in their
  // first letter, and "exists" is four letters longer than "Ex".
  const char* meant = word == "all" || word == "forall"  ? "All"
                      : word == "ex" || word == "exists" ? "Ex"
                                                         : nullptr;
  if (!meant) return std::nullopt;
  return Hint{begin, didYouMean("quantifier", text.substr(begin, end - begin), meant)};
}

// "lemma NAME [ATTRIBUTES]: [QUANTIFIER]" and then no formula: the end of the text, or the next
// item.
std::optional<Hint> lemmaWithoutFormula(std::u32string_view text, std::size_t start,
                                        const std::vector<std::string_view>& itemKeywords) {
  if (text.substr(start, 5) != U"lemma" || start + 5 >= text.size() ||
      !utils::parsec::isSpace(text[start + 5]))
    return std::nullopt;
  std::size_t k = skipBlanks(text, start + 5);
  const std::size_t nameEnd = wordEnd(text, k);
  if (nameEnd == k) return std::nullopt;
  const std::u32string_view name = text.substr(k, nameEnd - k);
  k = skipBlanks(text, nameEnd);
  if (k < text.size() && text[k] == U'[') {
    while (k < text.size() && text[k] != U']' && text[k] != U'"') ++k;
    if (k >= text.size() || text[k] != U']') return std::nullopt;
    k = skipBlanks(text, k + 1);
  }
  if (k >= text.size() || text[k] != U':') return std::nullopt;
  k = skipBlanks(text, k + 1);
  const std::u32string_view quantifier = text.substr(k, wordEnd(text, k, true) - k);
  // Only an exact quantifier is stepped over; a misspelt one stays as the next word and, not being
  // an item keyword, yields no hint below.
  if (quantifier == U"all-traces" || quantifier == U"exists-trace")
    k = skipBlanks(text, k + quantifier.size());
  const std::u32string_view next = text.substr(k, wordEnd(text, k) - k);
  const bool item = std::any_of(itemKeywords.begin(), itemKeywords.end(),
                                [&](std::string_view kw) { return equals(next, kw); });
  // Something other than an item follows the colon. An opening quote lands here too, since it
  // makes `next` empty.
  if (k < text.size() && !item) return std::nullopt;
  // Placed at the start of the lemma rather than where the read failed, which may be in the next
  // item.
  return Hint{start,
              "lemma " + utils::parsec::encodeUtf8(name) +
                  " has no formula: write it in double quotes after the colon, as in lemma " +
                  utils::parsec::encodeUtf8(name) + ": \"All x #i. A(x) @ #i ==> ...\""};
}

}  // namespace

std::optional<Hint> inItem(std::u32string_view text, std::size_t start, std::size_t at,
                           const std::vector<std::string_view>& itemKeywords) {
  // The first check that answers wins. The builtins check looks at the line around `at`, the lemma
  // check reads forward from `start`, and the quantifier check sees just the word before `at`.
  if (auto h = misspeltBuiltin(text, at)) return h;
  if (auto h = lemmaWithoutFormula(text, start, itemKeywords)) return h;
  return misspeltQuantifier(text, at);
}

std::optional<Hint> directiveInItem(std::u32string_view text, std::size_t at) {
  if (at >= text.size() || text[at] != U'#') return std::nullopt;
  // The word begins after the "#", hence the extra 1 taken off its length. It must match a
  // directive in full, so a variable such as "#i" gives no hint.
  const std::u32string_view word = text.substr(at + 1, wordEnd(text, at + 1) - at - 1);
  for (std::u32string_view d : {U"ifdef", U"else", U"endif", U"define", U"include"})
    if (word == d)
      return Hint{at, "preprocessor directive \"#" + utils::parsec::encodeUtf8(word) +
                          "\" inside an item: directives stand between items, and #ifdef ... "
                          "#endif wraps whole items (write the item once in each branch)"};
  return std::nullopt;
}

}  // namespace diduro::reader::hints
