// Pretty-printing documents: immutable layout descriptions with zero-width style marks, rendered to
// text in page mode (line length and ribbons per line) or on one line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

// Highlight styles, in declaration order.
enum class Style : std::uint8_t { Keyword, Operator, Comment };

namespace detail {
struct DocNode;
void releaseChildren(DocNode& node);
}  // namespace detail

// A document. The default value is the empty document, which is neutral for every combinator:
// it adds neither a blank nor a line. `text("")` is not empty: it takes a blank and a line.
// Copies are cheap (shared, immutable) and documents may be shared between threads.
class Doc {
 public:
  Doc() = default;

  bool isEmpty() const { return node_ == nullptr; }

  const detail::DocNode* node() const { return node_.get(); }
  explicit Doc(std::shared_ptr<const detail::DocNode> node) : node_(std::move(node)) {}

 private:
  friend void detail::releaseChildren(detail::DocNode& node);
  std::shared_ptr<const detail::DocNode> node_;
};

// ---- primitive documents ------------------------------------------------------------------

Doc emptyDoc();
// Verbatim text of one line; its width is its number of Unicode code points (UTF-8).
Doc text(std::string_view s);
// One character (a code point).
Doc char_(char32_t c);
inline Doc char_(char c) {
  return char_(static_cast<char32_t>(static_cast<unsigned char>(c)));
}
Doc integer(std::int64_t n);
inline Doc int_(int n) {
  return integer(n);
}

Doc comma();
Doc colon();

// ---- composition --------------------------------------------------------------------------

// Side by side, nothing between (`<>`). Lines of `b` after its first are placed relative to the
// column where `b` starts; a `nest` on `b` has no effect.
Doc beside(const Doc& a, const Doc& b);
// Side by side with one blank between (`<->`, `<+>`); an empty side gives the other alone.
Doc besideSp(const Doc& a, const Doc& b);
// `b` below `a` (`$$`). When the last line of `a` ends before the column where `b`'s first line
// is indented, that first line continues the last line of `a` at its own column.
Doc above(const Doc& a, const Doc& b);
// `b` always begins on the line below `a` (`$-$`, `$+$`).
Doc aboveNoOverlap(const Doc& a, const Doc& b);
// `b` below `a` with one empty line between (`$--$`); an empty side adds nothing.
Doc aboveApart(const Doc& a, const Doc& b);
// Indent by k columns where the document starts a line; no effect after other text on a line.
Doc nest(int k, const Doc& d);
Doc hang(const Doc& d1, int k, const Doc& d2);

// Lists. Empty items are dropped first; an empty list gives the empty document.
Doc hcat(const std::vector<Doc>& ds);
Doc hsep(const std::vector<Doc>& ds);
Doc vcat(const std::vector<Doc>& ds);  // joined as by `above`
// On one line separated by blanks (nothing for `cat`) when it fits, else one below the other.
Doc sep(const std::vector<Doc>& ds);
Doc cat(const std::vector<Doc>& ds);
// Paragraph fill: items side by side, a line break only where the next item does not fit.
Doc fsep(const std::vector<Doc>& ds);
Doc fcat(const std::vector<Doc>& ds);
// Right fold of `aboveApart` ending in the empty document.
Doc vsep(const std::vector<Doc>& ds);

// `p` appended to every element but the last.
std::vector<Doc> punctuate(const Doc& p, const std::vector<Doc>& ds);

Doc parens(const Doc& d);
Doc brackets(const Doc& d);
Doc braces(const Doc& d);
Doc doubleQuotes(const Doc& d);
// Parentheses highlighted as operators.
Doc opParens(const Doc& d);

// Opening text, body, closing text with no blanks between ("St(x, y)"); lines of a broken body
// stay aligned after the opening text.
Doc nestShort_(std::string_view lead, std::string_view finish, const Doc& body);
// One entry per document, in order, below each other: the running number (right-aligned to the
// widest), ".", a blank, then the document.
Doc numbered_(const std::vector<Doc>& ds);

// `yes` when `d` is empty, else `no`.
inline Doc caseEmptyDoc(const Doc& yes, const Doc& no, const Doc& d) {
  return d.isEmpty() ? yes : no;
}
inline bool isEmpty(const Doc& d) {
  return d.isEmpty();
}

// ---- highlighting -------------------------------------------------------------------------

// The same characters, marked with a style; plain rendering shows no trace of the mark.
Doc highlight(Style style, const Doc& d);
inline Doc keyword_(std::string_view s) {
  return highlight(Style::Keyword, text(s));
}
inline Doc operator_(std::string_view s) {
  return highlight(Style::Operator, text(s));
}
inline Doc comment_(std::string_view s) {
  return highlight(Style::Comment, text(s));
}

// ---- rendering ----------------------------------------------------------------------------

enum class Mode : std::uint8_t { PageMode, OneLineMode };

struct RenderStyle {
  Mode mode = Mode::PageMode;
  int lineLength = 100;
  double ribbonsPerLine = 1.5;
};

// Markup written where a styled part starts (`opening`) and ends.
using StyleMarkup = std::function<std::string(Style style, bool opening)>;

// The default rendering: page mode, 100 columns, 1.5 ribbons per line, no styles, no newline at
// the end.
std::string render(const Doc& d);
std::string renderStyle(const RenderStyle& style, const Doc& d);
// The same text pieces without line breaks (a break becomes one blank, indentation is dropped).
std::string renderOneLine(const Doc& d);
// As renderStyle, with the markup of each style around its parts.
std::string renderHighlighted(const RenderStyle& style, const Doc& d, const StyleMarkup& markup);

// Number of code points of a UTF-8 text: the column width the layout gives it.
std::size_t textWidth(std::string_view s);

}  // namespace utils
