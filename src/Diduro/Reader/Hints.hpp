// Messages that say what the writer of a theory most likely meant, for texts that fail to read
// anyway: a misspelt keyword ("rul", "all-trace"), a theory without its "end", a preprocessor
// directive in the middle of an item. They only ever replace the message of a read that fails;
// what reads, and how, stays the same.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace diduro::reader::hints {

// The keyword `word` most likely stands for: one with the same first letter that differs from it
// in case only, or by at most one edit (a letter added, dropped, changed, or two neighbours
// swapped) for keywords of up to four letters, two for longer ones; the nearest first, then the
// first in `keywords`. Nothing when `word` is one of the keywords or near none.
std::optional<std::string_view> likelyKeyword(std::u32string_view word,
                                              const std::vector<std::string_view>& keywords);

// The end of the word that starts at `at`: letters, digits and "_" (with `hyphens`, also "-").
std::size_t wordEnd(std::u32string_view text, std::size_t at, bool hyphens = false);

// A message with its place in the text.
struct Hint {
  std::size_t offset;
  std::string message;
};

// Where the items of a theory stop at `at` and a word stands there that is near an item keyword:
// that word is no item, so the read fails there whatever comes next.
std::optional<Hint> misspeltItem(std::u32string_view text, std::size_t at,
                                 const std::vector<std::string_view>& itemKeywords);

// Where the items stop at a lemma ("lemma NAME [ATTRIBUTES]: ..."): a word near a trace quantifier
// after the colon, or an attribute near a known one.
std::optional<Hint> misspeltLemmaHeader(std::u32string_view text, std::size_t at);

// A failure at `at` of the item that starts at `start`: a builtin near a known one
// ("symmetric-encyption"), a quantifier written in the wrong case or spelt out ("all", "exists"),
// a lemma whose colon no formula follows.
std::optional<Hint> inItem(std::u32string_view text, std::size_t start, std::size_t at,
                           const std::vector<std::string_view>& itemKeywords);

// A failure of an item at `at`, where a directive ("#ifdef", "#else", "#endif", "#define",
// "#include") stands: directives stand between items.
std::optional<Hint> directiveInItem(std::u32string_view text, std::size_t at);

}  // namespace diduro::reader::hints
