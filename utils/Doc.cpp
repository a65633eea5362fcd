// Document construction and the layout engine. Page mode reduces the document lazily, each node a
// memoised suspension, so a choice between a one-line and a broken layout expands only what the
// width test inspects and sep/fsep stay linear; one-line mode needs no choice and walks it
// directly. Deeply nested compositions are regrouped to the right while they are forced, so the
// pieces of the innermost document are not wrapped once per level and forcing takes loops, not
// recursion.
#include "utils/Doc.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

#include "utils/DocChain.hpp"
#include "utils/Fatal.hpp"

namespace utils {
namespace detail {

struct TextNode {
  std::string s;
  int width;
};
struct BesideNode {
  Doc p;
  bool g;  // with a blank
  Doc q;
};
struct AboveNode {
  Doc p;
  bool g;  // no overlap
  Doc q;
};
struct NestNode {
  int k;
  Doc d;
};
enum class ListKind : std::uint8_t { Hcat, Hsep, Vcat, VcatNoOverlap, Sep, Cat, Fsep, Fcat };
// Items are never empty documents; a list has at least two items.
struct ListNode {
  ListKind kind;
  std::vector<Doc> items;
};
struct StyleNode {
  Style style;
  Doc d;
};
// Items of a `sep`: text items as ranges of one buffer, with the style marks inside their lines.
struct ChainMark {
  std::uint32_t at;  // byte in `text`
  Style style;
  bool opening;
};
struct ChainItem {
  std::uint32_t begin = 0, end = 0;  // the line's bytes in `text`
  std::uint32_t width = 0;
  std::uint32_t marks = 0;     // first mark of the line; its last is before the next item's first
  std::uint32_t fields = 0;    // first field, likewise
  std::uint32_t doc = kNoDoc;  // an item given as a document: its place in `docs`
  static constexpr std::uint32_t kNoDoc = UINT32_MAX;
};
struct ChainNode {
  std::string text;
  std::vector<ChainMark> marks;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> fields;  // begin and end in `text`
  std::vector<ChainItem> items;
  std::vector<Doc> docs;
  ChainBuilder::Expand expand;
  std::uint64_t width = 0;  // of all items, without the blanks between them
  std::uint64_t bytes = 0;
  bool flat = true;  // every document item is flat

  // The document of an item given as one; null for a text item.
  const DocNode* docNode(const ChainItem& it) const {
    return it.doc == ChainItem::kNoDoc ? nullptr : docs[it.doc].node();
  }
  std::size_t marksEnd(std::size_t i) const {
    return i + 1 < items.size() ? items[i + 1].marks : marks.size();
  }
  std::size_t fieldsEnd(std::size_t i) const {
    return i + 1 < items.size() ? items[i + 1].fields : fields.size();
  }
};

// A left-nested chain of parenthesised operations (see NestedChainBuilder): link k is
// sep({besideSp(opParens(link k-1), operator k), opParens(operand k)}), before the first link
// `first`. Operands are the items of `operands`.
struct NestChainNode {
  Doc first;
  ChainNode operands;
  std::vector<Doc> opDocs;          // the distinct operators, each a line
  std::vector<std::uint32_t> opOf;  // per link
  std::uint64_t width = 0;          // of what the links add: operators, parentheses and blanks
  std::uint64_t bytes = 0;
  bool flat = true;  // the first operand, the operators and the operands are flat

  std::size_t links() const { return opOf.size(); }
  const DocNode* op(std::size_t k) const { return opDocs[opOf[k]].node(); }
};

// A chain kept out of line: a node is as large as its largest alternative, and most nodes are
// texts and joins, made by the hundred thousand for a long term (and, under an address checker,
// filled and faulted in byte by byte).
template <class T>
struct Boxed {
  std::unique_ptr<T> p;
};
template <class T>
inline constexpr bool kBoxed = std::is_same_v<T, ChainNode> || std::is_same_v<T, NestChainNode>;

struct DocNode {
  std::variant<TextNode, BesideNode, AboveNode, NestNode, ListNode, StyleNode, Boxed<ChainNode>,
               Boxed<NestChainNode>>
      v;
  // A lower bound of the width of any one-line layout: the widths of all texts plus one blank for
  // each join that puts a blank or the overlap of `$$` between its sides (saturating).
  std::uint64_t minWidth = 0;
  // Texts joined side by side only (texts, `<>`, `<+>`, hcat, hsep, highlights): such a document
  // has exactly one layout, its one line, of width `minWidth` and `bytes` bytes. The layout engine
  // takes it as one piece instead of reducing it text by text.
  bool rigid = false;
  // Texts joined side by side and by the choices of sep, cat, fsep and fcat, with no nest or above
  // (rigid documents among them): its one-line layout is the text of `minWidth` columns and
  // `bytes` bytes that puts a blank for each spaced join and list gap. Wherever that line fits,
  // every choice in it takes its one-line branch, so the layout engine may try the text as one
  // piece before it reduces the document.
  bool flat = false;
  std::uint64_t bytes = 0;
  // A list whose items are all rigid (flat) and of a size the layout can take as one piece each.
  bool rigidItems = false;
  bool flatItems = false;
  ~DocNode() { releaseChildren(*this); }
};

// The alternative T of a node's variant, chains unboxed; null when it holds another.
template <class T, class Var>
auto* alt(Var& v) {
  if constexpr (kBoxed<T>) {
    auto* b = std::get_if<Boxed<T>>(&v);
    using R = std::conditional_t<std::is_const_v<Var>, const T, T>;
    return b ? static_cast<R*>(b->p.get()) : static_cast<R*>(nullptr);
  } else {
    return std::get_if<T>(&v);
  }
}

// std::visit over a node's variant with the chains unboxed.
template <class F, class Var>
decltype(auto) visitNode(F&& f, Var& v) {
  return std::visit(
      [&](auto& n) -> decltype(auto) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, Boxed<ChainNode>> ||
                      std::is_same_v<T, Boxed<NestChainNode>>)
          return f(*n.p);
        else
          return f(n);
      },
      v);
}

// A document built by folding thousands of compositions is a deep chain; letting each node
// destroy its children in turn would recurse once per level. Children owned by nobody else are
// handed to a queue that the outermost destruction drains. The queue lives on that outermost
// call's stack, not in thread storage: a static document released at exit is destroyed after the
// thread's storage is gone.
void releaseChildren(DocNode& node) {
  thread_local std::vector<std::shared_ptr<const DocNode>>* pending = nullptr;
  std::vector<std::shared_ptr<const DocNode>> own;
  const bool outermost = pending == nullptr;
  if (outermost) pending = &own;
  auto take = [](Doc& d) {
    if (d.node_ && d.node_.use_count() == 1) pending->push_back(std::move(d.node_));
  };
  visitNode(
      [&](auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, BesideNode> || std::is_same_v<T, AboveNode>) {
          take(n.p);
          take(n.q);
        } else if constexpr (std::is_same_v<T, NestNode> || std::is_same_v<T, StyleNode>) {
          take(n.d);
        } else if constexpr (std::is_same_v<T, ListNode>) {
          for (Doc& d : n.items) take(d);
        } else if constexpr (std::is_same_v<T, ChainNode>) {
          for (Doc& d : n.docs) take(d);
        } else if constexpr (std::is_same_v<T, NestChainNode>) {
          take(n.first);
          for (Doc& d : n.operands.docs) take(d);
          for (Doc& d : n.opDocs) take(d);
        }
      },
      node.v);
  if (!outermost) return;
  while (!own.empty()) {
    std::shared_ptr<const DocNode> last = std::move(own.back());
    own.pop_back();
    last.reset();
  }
  pending = nullptr;
}

}  // namespace detail

using detail::DocNode;
using detail::ListKind;

std::size_t textWidth(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

namespace {

constexpr std::uint64_t kWidthCap = std::uint64_t{1} << 40;
// Widths and byte lengths of a piece stay far from the range of the layout's ints.
constexpr std::uint64_t kRigidLimit = std::uint64_t{1} << 30;

std::uint64_t minWidthOf(const Doc& d) {
  return d.isEmpty() ? 0 : d.node()->minWidth;
}

std::uint64_t addWidth(std::uint64_t a, std::uint64_t b) {
  return std::min(a + b, kWidthCap);
}

std::uint64_t minWidthOfNode(const detail::TextNode& n) {
  return static_cast<std::uint64_t>(n.width);
}
std::uint64_t minWidthOfNode(const detail::BesideNode& n) {
  return addWidth(addWidth(minWidthOf(n.p), minWidthOf(n.q)), n.g ? 1 : 0);
}
std::uint64_t minWidthOfNode(const detail::AboveNode& n) {
  return addWidth(minWidthOf(n.p), minWidthOf(n.q));
}
std::uint64_t minWidthOfNode(const detail::NestNode& n) {
  return minWidthOf(n.d);
}
std::uint64_t minWidthOfNode(const detail::StyleNode& n) {
  return minWidthOf(n.d);
}
std::uint64_t minWidthOfNode(const detail::ChainNode& n) {
  return addWidth(n.width, n.items.size() - 1);
}
std::uint64_t minWidthOfNode(const detail::NestChainNode& n) {
  return addWidth(addWidth(minWidthOf(n.first), n.operands.width), n.width);
}
std::uint64_t minWidthOfNode(const detail::ListNode& n) {
  std::uint64_t w = 0;
  for (const Doc& d : n.items) w = addWidth(w, minWidthOf(d));
  const bool blanks =
      n.kind == ListKind::Hsep || n.kind == ListKind::Sep || n.kind == ListKind::Fsep;
  return addWidth(w, blanks ? n.items.size() - 1 : 0);
}

bool rigidDoc(const Doc& d) {
  return !d.isEmpty() && d.node()->rigid;
}
std::uint64_t bytesOf(const Doc& d) {
  return d.isEmpty() ? 0 : d.node()->bytes;
}
// Byte length of a rigid document's text, or nullopt when it is not rigid.
std::optional<std::uint64_t> rigidBytes(const detail::TextNode& n) {
  return n.s.size();
}
std::optional<std::uint64_t> rigidBytes(const detail::BesideNode& n) {
  if (!rigidDoc(n.p) || !rigidDoc(n.q)) return std::nullopt;
  return addWidth(addWidth(bytesOf(n.p), bytesOf(n.q)), n.g ? 1 : 0);
}
std::optional<std::uint64_t> rigidBytes(const detail::AboveNode&) {
  return std::nullopt;
}
std::optional<std::uint64_t> rigidBytes(const detail::NestNode&) {
  return std::nullopt;  // indents when it starts a line: its place decides
}
std::optional<std::uint64_t> rigidBytes(const detail::StyleNode& n) {
  if (!rigidDoc(n.d)) return std::nullopt;
  return bytesOf(n.d);
}
bool flatDoc(const Doc& d) {
  return !d.isEmpty() && d.node()->flat;
}
// Byte length of a flat document's one line, or nullopt when it is not flat.
std::optional<std::uint64_t> flatBytes(const detail::TextNode& n) {
  return n.s.size();
}
std::optional<std::uint64_t> flatBytes(const detail::BesideNode& n) {
  if (!flatDoc(n.p) || !flatDoc(n.q)) return std::nullopt;
  return addWidth(addWidth(bytesOf(n.p), bytesOf(n.q)), n.g ? 1 : 0);
}
std::optional<std::uint64_t> flatBytes(const detail::AboveNode&) {
  return std::nullopt;
}
std::optional<std::uint64_t> flatBytes(const detail::NestNode&) {
  return std::nullopt;
}
std::optional<std::uint64_t> flatBytes(const detail::StyleNode& n) {
  if (!flatDoc(n.d)) return std::nullopt;
  return bytesOf(n.d);
}
std::optional<std::uint64_t> rigidBytes(const detail::ChainNode&) {
  return std::nullopt;
}
std::optional<std::uint64_t> flatBytes(const detail::ChainNode& n) {
  if (!n.flat) return std::nullopt;
  return addWidth(n.bytes, n.items.size() - 1);
}
std::optional<std::uint64_t> rigidBytes(const detail::NestChainNode&) {
  return std::nullopt;
}
std::optional<std::uint64_t> flatBytes(const detail::NestChainNode& n) {
  if (!n.flat) return std::nullopt;
  return addWidth(addWidth(bytesOf(n.first), n.operands.bytes), n.bytes);
}
std::optional<std::uint64_t> flatBytes(const detail::ListNode& n) {
  if (n.kind == ListKind::Vcat || n.kind == ListKind::VcatNoOverlap) return std::nullopt;
  std::uint64_t b = 0;
  for (const Doc& d : n.items) {
    if (!flatDoc(d)) return std::nullopt;
    b = addWidth(b, bytesOf(d));
  }
  const bool blanks =
      n.kind == ListKind::Hsep || n.kind == ListKind::Sep || n.kind == ListKind::Fsep;
  return addWidth(b, blanks ? n.items.size() - 1 : 0);
}

std::optional<std::uint64_t> rigidBytes(const detail::ListNode& n) {
  if (n.kind != ListKind::Hcat && n.kind != ListKind::Hsep) return std::nullopt;
  std::uint64_t b = 0;
  for (const Doc& d : n.items) {
    if (!rigidDoc(d)) return std::nullopt;
    b = addWidth(b, bytesOf(d));
  }
  return addWidth(b, n.kind == ListKind::Hsep ? n.items.size() - 1 : 0);
}

template <class T>
Doc mkDoc(T node) {
  const std::uint64_t w = minWidthOfNode(node);
  const bool rigid = rigidBytes(node).has_value();
  const std::optional<std::uint64_t> bytes = flatBytes(node);
  // Built in place: a node is not moved (its destructor is user-declared), so a temporary would
  // be copied, texts and a chain's buffers included.
  auto n = std::make_shared<DocNode>();
  if constexpr (detail::kBoxed<T>)
    n->v.template emplace<detail::Boxed<T>>(detail::Boxed<T>{std::make_unique<T>(std::move(node))});
  else
    n->v.template emplace<T>(std::move(node));
  n->minWidth = w;
  n->rigid = rigid;
  if (bytes) {
    n->flat = true;
    n->bytes = *bytes;
  }
  if (auto* l = std::get_if<detail::ListNode>(&n->v)) {
    auto piece = [](const Doc& d) {
      return d.node()->minWidth < kRigidLimit && d.node()->bytes < kRigidLimit;
    };
    n->rigidItems = std::all_of(l->items.begin(), l->items.end(),
                                [&](const Doc& d) { return rigidDoc(d) && piece(d); });
    n->flatItems = std::all_of(l->items.begin(), l->items.end(),
                               [&](const Doc& d) { return flatDoc(d) && piece(d); });
  }
  return Doc(std::shared_ptr<const DocNode>(std::move(n)));
}

Doc mkList(ListKind kind, const std::vector<Doc>& ds) {
  std::vector<Doc> items;
  items.reserve(ds.size());
  for (const Doc& d : ds)
    if (!d.isEmpty()) items.push_back(d);
  if (items.empty()) return Doc();
  if (items.size() == 1) return items.front();
  return mkDoc(detail::ListNode{kind, std::move(items)});
}

Doc mkBeside(const Doc& a, bool g, const Doc& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  return mkDoc(detail::BesideNode{a, g, b});
}

Doc mkAbove(const Doc& a, bool g, const Doc& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  return mkDoc(detail::AboveNode{a, g, b});
}

}  // namespace

// ---- construction -------------------------------------------------------------------------

Doc emptyDoc() {
  return Doc();
}

Doc text(std::string_view s) {
  return mkDoc(detail::TextNode{std::string(s), static_cast<int>(textWidth(s))});
}

Doc char_(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return mkDoc(detail::TextNode{std::move(s), 1});
}

Doc integer(std::int64_t n) {
  return text(std::to_string(n));
}

Doc comma() {
  static const Doc d = char_(',');
  return d;
}
Doc colon() {
  static const Doc d = char_(':');
  return d;
}

Doc beside(const Doc& a, const Doc& b) {
  return mkBeside(a, false, b);
}
Doc besideSp(const Doc& a, const Doc& b) {
  return mkBeside(a, true, b);
}
Doc above(const Doc& a, const Doc& b) {
  return mkAbove(a, false, b);
}
Doc aboveNoOverlap(const Doc& a, const Doc& b) {
  return mkAbove(a, true, b);
}

Doc aboveApart(const Doc& a, const Doc& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  return mkList(ListKind::VcatNoOverlap, {a, text(""), b});
}

Doc nest(int k, const Doc& d) {
  if (d.isEmpty() || k == 0) return d;
  if (auto* n = std::get_if<detail::NestNode>(&d.node()->v)) {
    if (k + n->k == 0) return n->d;
    return mkDoc(detail::NestNode{k + n->k, n->d});
  }
  return mkDoc(detail::NestNode{k, d});
}

Doc hang(const Doc& d1, int k, const Doc& d2) {
  return sep({d1, nest(k, d2)});
}

Doc hcat(const std::vector<Doc>& ds) {
  return mkList(ListKind::Hcat, ds);
}
Doc hsep(const std::vector<Doc>& ds) {
  return mkList(ListKind::Hsep, ds);
}
Doc vcat(const std::vector<Doc>& ds) {
  return mkList(ListKind::Vcat, ds);
}
Doc sep(const std::vector<Doc>& ds) {
  return mkList(ListKind::Sep, ds);
}
Doc cat(const std::vector<Doc>& ds) {
  return mkList(ListKind::Cat, ds);
}
Doc fsep(const std::vector<Doc>& ds) {
  return mkList(ListKind::Fsep, ds);
}
Doc fcat(const std::vector<Doc>& ds) {
  return mkList(ListKind::Fcat, ds);
}

Doc vsep(const std::vector<Doc>& ds) {
  // `aboveApart` folded from the right is one non-overlapping column with a blank line between
  // consecutive non-empty items, since that composition is associative.
  std::vector<Doc> items;
  for (const Doc& d : ds) {
    if (d.isEmpty()) continue;
    if (!items.empty()) items.push_back(text(""));
    items.push_back(d);
  }
  return mkList(ListKind::VcatNoOverlap, items);
}

std::vector<Doc> punctuate(const Doc& p, const std::vector<Doc>& ds) {
  std::vector<Doc> out;
  out.reserve(ds.size());
  for (std::size_t i = 0; i < ds.size(); ++i)
    out.push_back(i + 1 < ds.size() ? beside(ds[i], p) : ds[i]);
  return out;
}

namespace {
Doc enclose(char32_t open, const Doc& d, char32_t close) {
  return hcat({char_(open), d, char_(close)});
}
}  // namespace

Doc parens(const Doc& d) {
  // Shared: documents are immutable, and a long chain parenthesises every operand.
  static const Doc open = char_('(');
  static const Doc close = char_(')');
  return hcat({open, d, close});
}
Doc brackets(const Doc& d) {
  return enclose('[', d, ']');
}
Doc braces(const Doc& d) {
  return enclose('{', d, '}');
}
Doc doubleQuotes(const Doc& d) {
  return enclose('"', d, '"');
}

namespace {
const Doc& opOpen() {
  static const Doc d = highlight(Style::Operator, char_('('));
  return d;
}
const Doc& opClose() {
  static const Doc d = highlight(Style::Operator, char_(')'));
  return d;
}
}  // namespace

Doc opParens(const Doc& d) {
  // Two side-by-side joins rather than a list: long chains parenthesise every operand.
  return beside(opOpen(), beside(d, opClose()));
}

Doc nestShort_(std::string_view lead, std::string_view finish, const Doc& body) {
  return hcat({text(lead), body, text(finish)});
}

Doc numbered_(const std::vector<Doc>& ds) {
  const std::size_t width = std::to_string(ds.size()).size();
  std::vector<Doc> entries;
  entries.reserve(ds.size());
  for (std::size_t i = 0; i < ds.size(); ++i) {
    std::string num = std::to_string(i + 1);
    num.insert(0, width - num.size(), ' ');
    entries.push_back(besideSp(text(num + "."), ds[i]));
  }
  return mkList(ListKind::VcatNoOverlap, entries);
}

Doc highlight(Style style, const Doc& d) {
  if (d.isEmpty()) return d;
  return mkDoc(detail::StyleNode{style, d});
}

// ---- chains -------------------------------------------------------------------------------

ChainBuilder::ChainBuilder(Expand expand) : c_(std::make_unique<detail::ChainNode>()) {
  c_->expand = std::move(expand);
  c_->items.emplace_back();
}

ChainBuilder::~ChainBuilder() = default;

void ChainBuilder::reserve(std::size_t items) {
  c_->items.reserve(items + 1);
  c_->text.reserve(items * 16);
  c_->marks.reserve(items * 4);
  c_->fields.reserve(items * 2);
}

namespace {
std::uint32_t chainOffset(std::size_t n) {
  if (n > UINT32_MAX) fatal("Doc: chain text over 4 GiB");
  return static_cast<std::uint32_t>(n);
}
}  // namespace

// The last entry of `items` is the text item being written: its `begin`, `marks` and `fields`
// are set, its end and width grow with each part.
void ChainBuilder::text(std::string_view s) {
  c_->text += s;
  detail::ChainItem& it = c_->items.back();
  it.width += static_cast<std::uint32_t>(textWidth(s));
}

void ChainBuilder::field(std::string_view s) {
  const std::uint32_t at = chainOffset(c_->text.size());
  text(s);
  c_->fields.emplace_back(at, chainOffset(c_->text.size()));
}

void ChainBuilder::styled(Style style, std::string_view s) {
  c_->marks.push_back({chainOffset(c_->text.size()), style, true});
  text(s);
  c_->marks.push_back({chainOffset(c_->text.size()), style, false});
}

void ChainBuilder::endItem() {
  detail::ChainItem& it = c_->items.back();
  it.end = chainOffset(c_->text.size());
  c_->width = addWidth(c_->width, it.width);
  c_->bytes = addWidth(c_->bytes, it.end - it.begin);
  const std::uint32_t at = it.end;
  c_->items.push_back({at, at, 0, chainOffset(c_->marks.size()), chainOffset(c_->fields.size()),
                       detail::ChainItem::kNoDoc});
}

void ChainBuilder::item(const Doc& d) {
  if (d.isEmpty()) return;
  detail::ChainItem& it = c_->items.back();
  if (it.end != c_->text.size() || c_->marks.size() != it.marks || c_->fields.size() != it.fields)
    fatal("Doc: a chain item given as a document inside a text item");
  it.doc = chainOffset(c_->docs.size());
  c_->docs.push_back(d);
  c_->width = addWidth(c_->width, d.node()->minWidth);
  c_->bytes = addWidth(c_->bytes, d.node()->bytes);
  c_->flat = c_->flat && d.node()->flat;
  const std::uint32_t at = it.end;
  c_->items.push_back({at, at, 0, it.marks, it.fields, detail::ChainItem::kNoDoc});
}

namespace {
// The buffers cut to their size: a chain lives as long as its document, and room reserved for a
// longer chain would stay taken (and, freed last, shrink and regrow the heap at every print).
void shrink(detail::ChainNode& c) {
  c.text.shrink_to_fit();
  c.marks.shrink_to_fit();
  c.fields.shrink_to_fit();
  c.items.shrink_to_fit();
  c.docs.shrink_to_fit();
}
}  // namespace

Doc ChainBuilder::build() {
  if (!c_) fatal("Doc: a chain built twice");
  // The entry after the last item is the unfinished one.
  c_->items.pop_back();
  std::unique_ptr<detail::ChainNode> c = std::move(c_);
  if (c->items.empty()) return Doc();
  if (c->items.size() == 1 && !c->docs.empty()) return c->docs.front();
  shrink(*c);
  return mkDoc(std::move(*c));
}

NestedChainBuilder::NestedChainBuilder(const Doc& first, ChainBuilder::Expand expand)
    : first_(first.isEmpty() ? utils::text("") : first), operands_(std::move(expand)) {}

NestedChainBuilder::~NestedChainBuilder() = default;

void NestedChainBuilder::reserve(std::size_t links) {
  operands_.reserve(links);
  opOf_.reserve(links);
}

void NestedChainBuilder::op(const Doc& op) {
  if (operandsWritten_ != links_)
    fatal("Doc: a nested chain's operator before the last one's operand");
  if (op.isEmpty() || !op.node()->rigid) fatal("Doc: a nested chain's operator that is not a line");
  // Few distinct operators, the same one link after link.
  std::size_t i = opDocs_.size();
  if (!opOf_.empty() && opDocs_[opOf_.back()].node() == op.node()) {
    i = opOf_.back();
  } else {
    for (std::size_t j = 0; j < opDocs_.size() && j < 16; ++j)
      if (opDocs_[j].node() == op.node()) i = j;
  }
  if (i == opDocs_.size()) opDocs_.push_back(op);
  opOf_.push_back(chainOffset(i));
  ++links_;
  // Its parentheses around the chain so far and around the operand, and the blanks around it.
  opWidth_ = addWidth(opWidth_, op.node()->minWidth + 6);
  opBytes_ = addWidth(opBytes_, op.node()->bytes + 6);
}

void NestedChainBuilder::endItem() {
  if (operandsWritten_ + 1 != links_) fatal("Doc: a nested chain's operand without its operator");
  operands_.endItem();
  ++operandsWritten_;
}

void NestedChainBuilder::item(const Doc& d) {
  if (operandsWritten_ + 1 != links_) fatal("Doc: a nested chain's operand without its operator");
  if (d.isEmpty())
    operands_.item(utils::text(""));
  else
    operands_.item(d);
  ++operandsWritten_;
}

namespace {
// The nested documents a chain stands for.
Doc plainNestChain(const detail::NestChainNode& c);
}  // namespace

Doc NestedChainBuilder::build() {
  if (!operands_.c_) fatal("Doc: a chain built twice");
  if (operandsWritten_ != links_) fatal("Doc: a nested chain's operator without its operand");
  std::unique_ptr<detail::ChainNode> operands = std::move(operands_.c_);
  if (links_ == 0) return first_;
  operands->items.pop_back();  // the unfinished entry
  detail::NestChainNode c;
  c.first = first_;
  c.operands = std::move(*operands);
  c.opDocs = std::move(opDocs_);
  c.opOf = std::move(opOf_);
  c.width = opWidth_;
  c.bytes = opBytes_;
  shrink(c.operands);
  c.opOf.shrink_to_fit();
  c.flat = flatDoc(first_) && c.operands.flat;
  for (const Doc& d : c.opDocs) c.flat = c.flat && flatDoc(d);
  // A single link is as cheap as the documents it stands for.
  if (links_ == 1) return plainNestChain(c);
  return mkDoc(std::move(c));
}

// ---- the layout engine --------------------------------------------------------------------

namespace {

// Reduced-document constructors, plus the two unreduced compositions and a suspension.
enum class K : std::uint8_t {
  Empty,
  NilAbove,
  TextBeside,
  Nest,
  Union,
  NoDoc,
  Beside,
  Above,
  Susp
};

enum class Op : std::uint8_t {
  Conv,
  Reduce,
  Beside,
  BesideTB,
  NilBeside,
  Above,
  AboveNest,
  AboveNestTB,
  NilAboveNest,
  MkNest,
  SepX,
  Sep1,
  SepNB,
  Fill,
  Fill1,
  FillNB,
  OneLiner,
  ElideNest,
  Horiz,
  Vert,
  Lines,
  FlatLines,
  Highlight,
  Get,
  Get1,
  ChainLines,
  ChainItem
};

// Rigid: the one line of a whole flat document (see DocNode) as one piece; Newline only in the
// written stream.
// ChainItem: the line of a chain's text item (`node` the chain, `len` the item).
enum class PK : std::uint8_t { Str, Spaces, Open, Close, Rigid, Newline, ChainItem };

struct Piece {
  union {
    const char* data;
    const DocNode* node;  // for Rigid
  };
  std::uint32_t len;  // bytes for Str and Rigid, blanks for Spaces
  PK kind;
  Style style;
};

struct ListRef {
  const Doc* b;
  const Doc* e;
};
static_assert(sizeof(Piece) >= sizeof(ListRef) && sizeof(Piece) >= sizeof(void*));

struct N;
void releaseNode(N* n);

// Counted reference to a node of the current render. Counting (rather than keeping every node
// until the render ends) lets the nodes behind the printed text be reused at once, so memory
// stays proportional to the lookahead, not to the document.
class Ref {
 public:
  Ref() = default;
  explicit Ref(N* n);
  Ref(const Ref& o);
  Ref(Ref&& o) noexcept : n_(o.n_) { o.n_ = nullptr; }
  Ref& operator=(Ref o) noexcept {
    std::swap(n_, o.n_);
    return *this;
  }
  ~Ref();
  N* operator->() const { return n_; }
  N* get() const { return n_; }
  void reset() { Ref().swap(*this); }
  void swap(Ref& o) noexcept { std::swap(n_, o.n_); }
  // Gives up the reference without counting it down.
  N* detach() {
    N* n = n_;
    n_ = nullptr;
    return n;
  }

 private:
  N* n_ = nullptr;
};

// One node: a reduced constructor or a suspended operation with its arguments. Forcing a
// suspension overwrites it with its value, so shared suspensions are computed once.
struct N {
  std::uint32_t rc = 0;
  K kind = K::Empty;
  Op op = Op::Conv;
  bool g = false;
  bool shared = false;  // a constant of all renders and threads: never counted
  int a = 0;            // nest amount, text width, k, or w
  int b = 0;            // sl for Get1
  Ref p;
  Ref q;
  union {
    Piece piece;
    ListRef list;
    const DocNode* user;
    Style style;
    N* nextFree;
  };
  N() : user(nullptr) {}
};

inline Ref::Ref(N* n) : n_(n) {
  if (!n_->shared) ++n_->rc;
}
inline Ref::Ref(const Ref& o) : n_(o.n_) {
  if (n_ && !n_->shared) ++n_->rc;
}
inline Ref::~Ref() {
  if (n_ && !n_->shared && --n_->rc == 0) releaseNode(n_);
}

N& constantNode(K kind) {
  N& n = *new N();  // lives for the program
  n.kind = kind;
  n.shared = true;
  return n;
}
N& kEmptyNode = constantNode(K::Empty);
N& kNoDocNode = constantNode(K::NoDoc);

// Node storage of one render: chunks plus a free list. A render borrows the thread's pool.
class Pool {
 public:
  N* alloc() {
    N* n = free_;
    ++live_;
    if (n) {
      free_ = n->nextFree;
      n->user = nullptr;
      return n;
    }
    if (used_ == kChunk) {
      ++cur_;
      used_ = 0;
      if (cur_ == chunks_.size()) chunks_.push_back(std::make_unique<N[]>(kChunk));
    }
    return &chunks_[cur_][used_++];
  }
  void free(N* n) {
    --live_;
    n->nextFree = free_;
    free_ = n;
  }
  // Every node has been released when a render ends; keep a little memory for the next one.
  void reset() {
    if (chunks_.size() > kKeep) chunks_.resize(kKeep);
    if (chunks_.empty()) chunks_.push_back(std::make_unique<N[]>(kChunk));
    cur_ = 0;
    used_ = 0;
    free_ = nullptr;
    live_ = 0;
  }
  Pool() { reset(); }
  std::size_t live() const { return live_; }

 private:
  static constexpr std::size_t kChunk = 2048;
  static constexpr std::size_t kKeep = 8;
  std::vector<std::unique_ptr<N[]>> chunks_;
  std::size_t cur_ = 0;
  std::size_t used_ = 0;
  N* free_ = nullptr;
  std::size_t live_ = 0;
};

thread_local Pool* tPool = nullptr;

// Releases iteratively: a long chain of nodes must not recurse once per node.
void releaseNode(N* n) {
  N* stack[256];
  int top = 0;
  stack[top++] = n;
  std::vector<N*> overflow;
  for (;;) {
    N* x;
    if (top > 0) {
      x = stack[--top];
    } else if (!overflow.empty()) {
      x = overflow.back();
      overflow.pop_back();
    } else {
      return;
    }
    for (Ref* child : {&x->p, &x->q}) {
      N* c = child->detach();
      if (c && !c->shared && --c->rc == 0) {
        if (top < 256)
          stack[top++] = c;
        else
          overflow.push_back(c);
      }
    }
    tPool->free(x);
  }
}

Ref emptyRef() {
  return Ref(&kEmptyNode);
}
Ref noDocRef() {
  return Ref(&kNoDocNode);
}

Doc expandChainItem(const detail::ChainNode& c, std::size_t i);

class Engine {
 public:
  Engine(Pool& pool, int ribbon) : pool_(pool), ribbon_(ribbon) {}

  Ref convL(const Doc& d) {
    if (d.isEmpty()) return emptyRef();
    const DocNode* u = d.node();
    if (u->flat && u->minWidth < kRigidLimit && u->bytes < kRigidLimit) {
      if (u->rigid) return pieceLeaf(u, emptyRef());
      // Its one line as one piece, else the document reduced as usual. The choice is the one
      // every union inside it would make: each tests the same line, so where the piece fits, all
      // of them take their one-line branch, and where it does not, the first of them does not.
      if (u->minWidth <= static_cast<std::uint64_t>(std::max(ribbon_, 0))) {
        Ref n = susp(Op::Conv);
        n->user = u;
        return unionN(pieceLeaf(u, emptyRef()), std::move(n));
      }
    }
    Ref n = susp(Op::Conv);
    n->user = u;
    return n;
  }
  Ref reduceL(Ref p) {
    const K k = p->kind;
    if (k != K::Susp && k != K::Beside && k != K::Above) return p;
    // Only these suspensions may yield an unreduced composition; a wrapper around any other
    // would only lengthen the chain that forcing walks.
    if (k == K::Susp && p->op != Op::Conv && p->op != Op::Horiz && p->op != Op::Vert &&
        p->op != Op::FlatLines && p->op != Op::ChainLines && p->op != Op::ChainItem)
      return p;
    return susp1(Op::Reduce, std::move(p));
  }
  Ref getL(int w, Ref p) {
    Ref n = susp1(Op::Get, std::move(p));
    n->a = w;
    return n;
  }

  // The node, evaluated to its head constructor; valid while `x` is held.
  N* whnf(const Ref& x) {
    N* n = x.get();
    while (n->kind == K::Susp) {
      reassociate(n);
      Ref r = eval(n);
      // A value that is itself a suspension seen by nobody else becomes this node's suspension,
      // so a chain of such results is followed by the loop, not by recursion.
      N* v = r->kind == K::Susp && r->rc == 1 ? r.get() : whnf(r);
      assign(n, v);
    }
    return n;
  }

 private:
  static void assign(N* n, N* v) {
    n->kind = v->kind;
    n->op = v->op;
    n->g = v->g;
    n->a = v->a;
    n->b = v->b;
    std::memcpy(static_cast<void*>(&n->piece), static_cast<const void*>(&v->piece), sizeof(Piece));
    if (v->rc == 1) {
      // Nobody else sees the value: take its children instead of sharing them.
      n->p = std::move(v->p);
      n->q = std::move(v->q);
    } else {
      n->p = v->p;
      n->q = v->q;
    }
  }

  static bool besideOp(Op o) { return o == Op::Beside || o == Op::BesideTB; }
  // `Above` is `AboveNest` with no indentation (its amount is 0).
  static bool aboveOp(Op o) { return o == Op::Above || o == Op::AboveNest || o == Op::AboveNestTB; }

  // Whether the document a node stands for is certainly not empty (false when unsure). Documents
  // converted from non-empty ones never reduce to the empty one.
  static bool knownNonEmpty(const N* n, int fuel = 4) {
    if (!n) return false;
    switch (n->kind) {
      case K::TextBeside:
      case K::NilAbove:
      case K::Nest:
      case K::Union:
      case K::Beside:
      case K::Above:
        return true;
      case K::Empty:
      case K::NoDoc:
        return false;
      case K::Susp:
        break;
    }
    if (fuel == 0) return false;
    switch (n->op) {
      case Op::Conv:
        return true;
      case Op::Reduce:
        return knownNonEmpty(n->p.get(), fuel - 1);
      case Op::Horiz:
      case Op::Vert:
      case Op::Lines:
      case Op::FlatLines:
        return n->list.b != n->list.e;
      case Op::Beside:
      case Op::Above:
      case Op::AboveNest:
        return knownNonEmpty(n->p.get(), fuel - 1) || knownNonEmpty(n->q.get(), fuel - 1);
      case Op::BesideTB:
      case Op::AboveNestTB:
        return knownNonEmpty(n->q.get(), fuel - 1);
      default:
        return false;
    }
  }

  // Nested compositions wrap every piece of their innermost document once per level, and forcing
  // the first piece recurses through all of them. A composition whose first operand is itself a
  // composition is therefore regrouped to the right by the laws
  //   (p <g> q) <g> r = p <g> (q <g> r)
  //   (p $$ nest k q) <> r = p $$ nest k (q <> r)                      (q not empty)
  //   (p $$ nest k q) $$ nest l r = p $$ nest k (q $$ nest (l - k) r)  (q not empty)
  // (`<>` and `$$` standing for either spacing and either overlap), one level per step, so a chain
  // of any depth is forced by loops. The forms used after a text ("TB") differ from the plain ones
  // only when their first operand is empty, which the conditions exclude; a regrouped composition
  // keeps the form of the inner one.
  struct Comp {
    bool above;
    bool tb;
    Ref p;
    bool g;
    int k;
    Ref q;  // reduced
  };

  // Documents converted as a plain composition, with nothing forced but the conversion itself.
  bool convertsToComposition(const DocNode* u) const {
    using namespace detail;
    if (std::holds_alternative<BesideNode>(u->v) || std::holds_alternative<AboveNode>(u->v))
      return true;
    const auto* l = std::get_if<ListNode>(&u->v);
    if (!l) return false;
    switch (l->kind) {
      case ListKind::Hcat:
      case ListKind::Hsep:
      case ListKind::Vcat:
      case ListKind::VcatNoOverlap:
        return true;
      case ListKind::Sep:
      case ListKind::Cat:
        return oneLineHopeless(u);
      case ListKind::Fsep:
      case ListKind::Fcat:
        return false;
    }
    return false;
  }

  bool oneLineHopeless(const DocNode* u) const {
    return u->minWidth > static_cast<std::uint64_t>(std::max(ribbon_, 0));
  }

  // The node as a composition of two documents, when it is one.
  bool asComposition(const Ref& r, Comp& c) {
    N* n = r.get();
    if (!n) return false;
    if (n->kind == K::Susp && n->op == Op::Conv && convertsToComposition(n->user)) n = whnf(r);
    if (n->kind == K::Susp && n->op == Op::Reduce && n->p.get()) {
      N* m = n->p.get();
      if (m->kind == K::Susp && m->op == Op::Conv && convertsToComposition(m->user)) m = whnf(n->p);
      if (m->kind == K::Beside || m->kind == K::Above) n = m;
    }
    switch (n->kind) {
      case K::Beside:
        c = Comp{false, false, n->p, n->g, 0, reduceL(n->q)};
        return true;
      case K::Above:
        c = Comp{true, false, n->p, n->g, 0, reduceL(n->q)};
        return true;
      case K::Susp:
        break;
      default:
        return false;
    }
    switch (n->op) {
      case Op::Beside:
        c = Comp{false, false, n->p, n->g, 0, n->q};
        return true;
      case Op::BesideTB:
        c = Comp{false, true, n->p, n->g, 0, n->q};
        return true;
      case Op::Above:
      case Op::AboveNest:
        c = Comp{true, false, n->p, n->g, n->a, n->q};
        return true;
      case Op::AboveNestTB:
        c = Comp{true, true, n->p, n->g, n->a, n->q};
        return true;
      default:
        return false;
    }
  }

  // One regrouping step of `c`; false, with `c` unchanged, when none applies.
  bool regroup(Comp& c, bool inner = false) {
    Comp in;
    if (!asComposition(c.p, in)) return false;
    // Below an above, a beside that starts with an above is regrouped first: levels that
    // alternate the two then regroup too.
    if (c.above && !in.above && !inner) {
      Comp in2 = in;
      if (regroup(in2, true) && in2.above) in = std::move(in2);
    }
    if (!in.above) {
      if (c.above || in.g != c.g || (in.tb != c.tb && !knownNonEmpty(in.q.get()))) return false;
      c.q = besideL(std::move(in.q), c.g, std::move(c.q));
    } else {
      if (!knownNonEmpty(in.q.get())) return false;
      c.q = c.above ? aboveNestL(std::move(in.q), c.g, c.k - in.k, std::move(c.q))
                    : besideL(reduceL(std::move(in.q)), c.g, std::move(c.q));
      c.above = true;
      c.g = in.g;
      c.k = in.k;
    }
    c.tb = in.tb;
    c.p = std::move(in.p);
    return true;
  }

  static Op compOp(const Comp& c) {
    if (c.above) return c.tb ? Op::AboveNestTB : Op::AboveNest;
    return c.tb ? Op::BesideTB : Op::Beside;
  }

  Ref compSusp(Comp c) {
    Ref n = suspPGQ(compOp(c), std::move(c.p), c.g, std::move(c.q));
    n->a = c.above ? c.k : 0;
    return n;
  }

  // Regroups a suspended composition in place while it starts with another; its value is unchanged.
  void reassociate(N* x) {
    const Op o = x->op;
    if (!besideOp(o) && !aboveOp(o)) return;
    Comp c{aboveOp(o), o == Op::BesideTB || o == Op::AboveNestTB, x->p, x->g, aboveOp(o) ? x->a : 0,
           x->q};
    bool changed = false;
    while (regroup(c)) changed = true;
    if (!changed) return;
    x->op = compOp(c);
    x->g = c.g;
    x->a = c.above ? c.k : 0;
    x->q = std::move(c.q);
    x->p = std::move(c.p);
  }

  // -- node builders --
  Ref node(K kind) {
    N* n = pool_.alloc();
    n->kind = kind;
    n->op = Op::Conv;
    n->g = false;
    n->a = 0;
    n->b = 0;
    return Ref(n);
  }
  Ref susp(Op op) {
    Ref n = node(K::Susp);
    n->op = op;
    return n;
  }
  Ref susp1(Op op, Ref p) {
    Ref n = susp(op);
    n->p = std::move(p);
    return n;
  }
  Ref suspPGQ(Op op, Ref p, bool g, Ref q) {
    Ref n = susp1(op, std::move(p));
    n->g = g;
    n->q = std::move(q);
    return n;
  }
  Ref suspList(Op op, bool g, Ref p, int k, const Doc* b, const Doc* e) {
    Ref n = susp1(op, std::move(p));
    n->g = g;
    n->a = k;
    n->list = {b, e};
    return n;
  }
  Ref textBeside(const Piece& s, int sl, Ref p) {
    Ref n = node(K::TextBeside);
    n->piece = s;
    n->a = sl;
    n->p = std::move(p);
    return n;
  }
  Ref nilAbove(Ref p) {
    Ref n = node(K::NilAbove);
    n->p = std::move(p);
    return n;
  }
  Ref nestN(int k, Ref p) {
    Ref n = node(K::Nest);
    n->a = k;
    n->p = std::move(p);
    return n;
  }
  Ref unionN(Ref p, Ref q) {
    Ref n = node(K::Union);
    n->p = std::move(p);
    n->q = std::move(q);
    return n;
  }
  Ref composition(K kind, Ref p, bool g, Ref q) {
    Ref n = node(kind);
    n->p = std::move(p);
    n->g = g;
    n->q = std::move(q);
    return n;
  }
  // A flat document's line as one piece (a text as itself) before `rest`.
  Ref pieceLeaf(const DocNode* u, Ref rest) {
    if (auto* t = std::get_if<detail::TextNode>(&u->v)) {
      return textBeside(
          Piece{{t->s.data()}, static_cast<std::uint32_t>(t->s.size()), PK::Str, Style::Keyword},
          t->width, std::move(rest));
    }
    Piece piece{};
    piece.node = u;
    piece.len = static_cast<std::uint32_t>(u->bytes);
    piece.kind = PK::Rigid;
    return textBeside(piece, static_cast<int>(u->minWidth), std::move(rest));
  }
  Ref textLeaf(const detail::TextNode& t) {
    return textBeside(
        Piece{{t.s.data()}, static_cast<std::uint32_t>(t.s.size()), PK::Str, Style::Keyword},
        t.width, emptyRef());
  }
  static Piece spaces(int k) {
    return Piece{{nullptr}, static_cast<std::uint32_t>(k), PK::Spaces, Style::Keyword};
  }
  Ref markNode(PK kind, Style style, Ref rest) {
    return textBeside(Piece{{nullptr}, 0, kind, style}, 0, std::move(rest));
  }

  // -- suspended forms --
  Ref besideL(Ref p, bool g, Ref q) { return suspPGQ(Op::Beside, std::move(p), g, std::move(q)); }
  Ref besideTBL(Ref p, bool g, Ref q) {
    return suspPGQ(Op::BesideTB, std::move(p), g, std::move(q));
  }
  Ref nilBesideL(bool g, Ref q) { return suspPGQ(Op::NilBeside, Ref(), g, std::move(q)); }
  Ref aboveL(Ref p, bool g, Ref q) { return suspPGQ(Op::Above, std::move(p), g, std::move(q)); }
  Ref aboveNestL(Ref p, bool g, int k, Ref q) {
    Ref n = suspPGQ(Op::AboveNest, std::move(p), g, std::move(q));
    n->a = k;
    return n;
  }
  Ref aboveNestTBL(Ref p, bool g, int k, Ref q) {
    Ref n = suspPGQ(Op::AboveNestTB, std::move(p), g, std::move(q));
    n->a = k;
    return n;
  }
  Ref nilAboveNestL(bool g, int k, Ref q) {
    Ref n = suspPGQ(Op::NilAboveNest, Ref(), g, std::move(q));
    n->a = k;
    return n;
  }
  Ref sepXL(bool g, const Doc* b, const Doc* e) { return suspList(Op::SepX, g, Ref(), 0, b, e); }
  Ref sep1L(bool g, Ref p, int k, const Doc* b, const Doc* e) {
    return suspList(Op::Sep1, g, std::move(p), k, b, e);
  }
  Ref sepNBL(bool g, Ref p, int k, const Doc* b, const Doc* e) {
    return suspList(Op::SepNB, g, std::move(p), k, b, e);
  }
  Ref fillL(bool g, const Doc* b, const Doc* e) { return suspList(Op::Fill, g, Ref(), 0, b, e); }
  Ref fill1L(bool g, Ref p, int k, const Doc* b, const Doc* e) {
    return suspList(Op::Fill1, g, std::move(p), k, b, e);
  }
  Ref fillNBL(bool g, Ref p, int k, const Doc* b, const Doc* e) {
    return suspList(Op::FillNB, g, std::move(p), k, b, e);
  }
  Ref horizL(bool g, const Doc* b, const Doc* e) { return suspList(Op::Horiz, g, Ref(), 0, b, e); }
  Ref vertL(bool g, const Doc* b, const Doc* e) { return suspList(Op::Vert, g, Ref(), 0, b, e); }
  Ref oneLinerL(Ref p) { return susp1(Op::OneLiner, std::move(p)); }
  Ref elideNestL(Ref p) { return susp1(Op::ElideNest, std::move(p)); }
  Ref highlightL(Style s, Ref p) {
    Ref n = susp1(Op::Highlight, std::move(p));
    n->style = s;
    return n;
  }
  Ref get1L(int w, int sl, Ref p) {
    Ref n = susp1(Op::Get1, std::move(p));
    n->a = w;
    n->b = sl;
    return n;
  }

  // -- evaluation of one suspension; the result may itself be a suspension --
  Ref eval(N* x) {
    switch (x->op) {
      case Op::Conv:
        return conv(x->user);
      case Op::Reduce:
        return reduce(x->p);
      case Op::Beside:
        return besideE(x->p, x->g, x->q);
      case Op::BesideTB: {
        N* p = whnf(x->p);
        return p->kind == K::Empty ? nilBeside(x->g, x->q) : besideE(x->p, x->g, x->q);
      }
      case Op::NilBeside:
        return nilBeside(x->g, x->q);
      case Op::Above:
        return aboveE(x->p, x->g, x->q);
      case Op::AboveNest:
        return aboveNest(x->p, x->g, x->a, x->q);
      case Op::AboveNestTB: {
        N* p = whnf(x->p);
        return p->kind == K::Empty ? nilAboveNest(x->g, x->a, x->q)
                                   : aboveNest(x->p, x->g, x->a, x->q);
      }
      case Op::NilAboveNest:
        return nilAboveNest(x->g, x->a, x->q);
      case Op::MkNest:
        return mkNest(x->a, x->p);
      case Op::SepX:
        return sepX(x->g, x->list.b, x->list.e);
      case Op::Sep1:
        return sep1(x->g, x->p, x->a, x->list.b, x->list.e);
      case Op::SepNB:
        return sepNB(x->g, x->p, x->a, x->list.b, x->list.e);
      case Op::Fill:
        return fill(x->g, x->list.b, x->list.e);
      case Op::Fill1:
        return fill1(x->g, x->p, x->a, x->list.b, x->list.e);
      case Op::FillNB:
        return fillNB(x->g, x->p, x->a, x->list.b, x->list.e);
      case Op::OneLiner:
        return oneLiner(x->p);
      case Op::ElideNest: {
        N* p = whnf(x->p);
        return p->kind == K::Nest ? p->p : x->p;
      }
      case Op::Horiz:
        return listComposition(K::Beside, x->g, x->list.b, x->list.e);
      case Op::Vert:
        return listComposition(K::Above, x->g, x->list.b, x->list.e);
      case Op::Lines:
        return lines(x->list.b, x->list.e);
      case Op::FlatLines:
        return flatLines(x->g, x->list.b, x->list.e);
      case Op::Highlight:
        return highlightE(x->style, x->p);
      case Op::Get:
        return get(x->a, x->p);
      case Op::Get1:
        return get1(x->a, x->b, x->p);
      case Op::ChainLines:
        return chainLines(x->user, x->a);
      case Op::ChainItem:
        return conv(itemDoc(x->user, static_cast<std::size_t>(x->a)));
    }
    unreachable("Doc eval");
  }

  Ref conv(const DocNode* u) {
    using namespace detail;
    return visitNode(
        [&](const auto& n) -> Ref {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, TextNode>) {
            return textLeaf(n);
          } else if constexpr (std::is_same_v<T, BesideNode>) {
            return composition(K::Beside, convL(n.p), n.g, convL(n.q));
          } else if constexpr (std::is_same_v<T, AboveNode>) {
            return composition(K::Above, convL(n.p), n.g, convL(n.q));
          } else if constexpr (std::is_same_v<T, NestNode>) {
            return mkNest(n.k, reduceL(convL(n.d)));
          } else if constexpr (std::is_same_v<T, StyleNode>) {
            return highlightE(n.style, reduceL(convL(n.d)));
          } else if constexpr (std::is_same_v<T, ChainNode>) {
            // Its one line, where it fits, is the piece `convL` offers before this; else the items
            // stand one below the other, as in a sep. A short chain that is not flat may still
            // lay out on one line in other ways: it is the sep of its items' documents.
            if (oneLineHopeless(u) ||
                (u->flat && u->minWidth < kRigidLimit && u->bytes < kRigidLimit))
              return chainLines(u, 0);
            std::vector<Doc>& items = madeLists_.emplace_back();
            items.reserve(n.items.size());
            for (std::size_t i = 0; i < n.items.size(); ++i) items.push_back(itemDocValue(u, i));
            return sepX(true, items.data(), items.data() + items.size());
          } else if constexpr (std::is_same_v<T, NestChainNode>) {
            // On a page the links lay out as the nested documents they stand for, whose text
            // grows with the square of the chain anyway (every link indents the ones inside it).
            return conv(made_.emplace_back(plainNestChain(n)).node());
          } else {
            const Doc* b = n.items.data();
            const Doc* e = b + n.items.size();
            // The one-line alternative of sep and cat puts every item on the line, so it never
            // fits when the items alone are wider than a ribbon; without it both are the vertical
            // composition (first item, the rest below with no overlap forced), which long chains
            // then reach without one alternative per item.
            const bool hopeless = oneLineHopeless(u);
            const bool stacked = n.kind == ListKind::Vcat || n.kind == ListKind::VcatNoOverlap ||
                                 (hopeless && (n.kind == ListKind::Sep || n.kind == ListKind::Cat));
            if (u->rigidItems) {
              if (stacked) return lines(b, e);
              if (n.kind == ListKind::Sep || n.kind == ListKind::Cat)
                return rigidSep(n.kind == ListKind::Sep, b, e);
            }
            if (stacked && u->flatItems) return flatLines(n.kind == ListKind::VcatNoOverlap, b, e);
            switch (n.kind) {
              case ListKind::Hcat:
                return listComposition(K::Beside, false, b, e);
              case ListKind::Hsep:
                return listComposition(K::Beside, true, b, e);
              case ListKind::Vcat:
                return listComposition(K::Above, false, b, e);
              case ListKind::VcatNoOverlap:
                return listComposition(K::Above, true, b, e);
              case ListKind::Sep:
                if (hopeless) return listComposition(K::Above, false, b, e);
                return sepX(true, b, e);
              case ListKind::Cat:
                if (hopeless) return listComposition(K::Above, false, b, e);
                return sepX(false, b, e);
              case ListKind::Fsep:
                return fill(true, b, e);
              case ListKind::Fcat:
                return fill(false, b, e);
            }
            unreachable("Doc conv list");
          }
        },
        u->v);
  }

  // A right-nested chain of compositions over list items (none empty).
  Ref listComposition(K kind, bool g, const Doc* b, const Doc* e) {
    if (b == e) return emptyRef();
    if (b + 1 == e) return convL(*b);
    Ref rest = suspList(kind == K::Beside ? Op::Horiz : Op::Vert, g, Ref(), 0, b + 1, e);
    return composition(kind, convL(*b), g, std::move(rest));
  }

  // Rigid items one below the other, already reduced. A line never starts after the column where
  // the one above ends, so neither overlap rule applies: each item is a piece, then a line break
  // back to the list's own indentation.
  Ref lines(const Doc* b, const Doc* e) {
    const DocNode* u = b->node();
    if (b + 1 == e) return pieceLeaf(u, emptyRef());
    Ref rest = suspList(Op::Lines, false, Ref(), 0, b + 1, e);
    const int w = static_cast<int>(u->minWidth);
    return pieceLeaf(u, nilAbove(w == 0 ? std::move(rest) : nestN(-w, std::move(rest))));
  }

  // Flat items one below the other: each item's line as a piece where it fits, as in `lines`,
  // else the item reduced as usual above the rest (the overlap rules never apply, as the items
  // start at the list's column). Both alternatives share the rest.
  Ref flatLines(bool g, const Doc* b, const Doc* e) {
    const DocNode* u = b->node();
    Ref rest;
    if (b + 1 != e) rest = suspList(Op::FlatLines, g, Ref(), 0, b + 1, e);
    const int w = static_cast<int>(u->minWidth);
    auto pieceThenRest = [&] {
      if (!rest.get()) return pieceLeaf(u, emptyRef());
      return pieceLeaf(u, nilAbove(w == 0 ? rest : nestN(-w, rest)));
    };
    if (u->rigid) return pieceThenRest();
    Ref item = susp(Op::Conv);
    item->user = u;
    Ref general = rest.get() ? composition(K::Above, std::move(item), g, rest) : std::move(item);
    if (u->minWidth > static_cast<std::uint64_t>(std::max(ribbon_, 0))) return general;
    return unionN(pieceThenRest(), reduceL(std::move(general)));
  }

  // Items of a chain from the i-th one below each other, as `flatLines` lays them out: a text
  // item's line as a piece where it fits, its document (made only then) where it does not.
  Ref chainLines(const DocNode* u, int i) {
    const auto& c = *detail::alt<detail::ChainNode>(u->v);
    const detail::ChainItem& it = c.items[static_cast<std::size_t>(i)];
    Ref rest;
    if (static_cast<std::size_t>(i) + 1 < c.items.size()) {
      rest = susp(Op::ChainLines);
      rest->user = u;
      rest->a = i + 1;
    }
    const DocNode* d = c.docNode(it);
    if (d && !(d->flat && d->minWidth < kRigidLimit && d->bytes < kRigidLimit)) {
      Ref item = susp(Op::Conv);
      item->user = d;
      return rest.get() ? composition(K::Above, std::move(item), false, std::move(rest))
                        : std::move(item);
    }
    const std::uint64_t w = d ? d->minWidth : it.width;
    // A next item that is not flat may start with a nest, and the overlap rule of `$$` may then
    // continue this line: it is placed below as `$$` places it.
    const DocNode* next =
        rest.get() ? c.docNode(c.items[static_cast<std::size_t>(i) + 1]) : nullptr;
    const bool plainBreak = !next || next->flat;
    auto line = [&](Ref after) {
      if (d) return pieceLeaf(d, std::move(after));
      Piece piece{};
      piece.node = u;
      piece.len = static_cast<std::uint32_t>(i);
      piece.kind = PK::ChainItem;
      return textBeside(piece, static_cast<int>(w), std::move(after));
    };
    auto pieceThenRest = [&] {
      if (!rest.get()) return line(emptyRef());
      if (!plainBreak) return reduceL(composition(K::Above, line(emptyRef()), false, rest));
      return line(nilAbove(w == 0 ? rest : nestN(-static_cast<int>(w), rest)));
    };
    if (d && d->rigid) return pieceThenRest();
    Ref item = susp(d ? Op::Conv : Op::ChainItem);
    item->user = d ? d : u;
    item->a = i;
    Ref general =
        rest.get() ? composition(K::Above, std::move(item), false, rest) : std::move(item);
    if (w > static_cast<std::uint64_t>(std::max(ribbon_, 0))) return general;
    return unionN(pieceThenRest(), reduceL(std::move(general)));
  }

  // The document of a chain's item; a text item's is made now and kept until the render ends.
  const DocNode* itemDoc(const DocNode* u, std::size_t i) {
    const auto& c = *detail::alt<detail::ChainNode>(u->v);
    if (const DocNode* d = c.docNode(c.items[i])) return d;
    return itemDocValue(u, i).node();  // kept in `made_`
  }
  Doc itemDocValue(const DocNode* u, std::size_t i) {
    const auto& c = *detail::alt<detail::ChainNode>(u->v);
    if (c.items[i].doc != detail::ChainItem::kNoDoc) return c.docs[c.items[i].doc];
    return made_.emplace_back(expandChainItem(c, i));
  }

  // sep or cat of rigid items: the first item, then either the others on its line or the others
  // below it, as sep reduces when every item is one line.
  Ref rigidSep(bool g, const Doc* b, const Doc* e) {
    Ref along = emptyRef();
    for (const Doc* i = e; i-- != b + 1;) {
      along = pieceLeaf(i->node(), std::move(along));
      if (g) along = textBeside(spaces(1), 1, std::move(along));
    }
    const int w = static_cast<int>(b->node()->minWidth);
    Ref rest = suspList(Op::Lines, false, Ref(), 0, b + 1, e);
    Ref below = nilAbove(w == 0 ? std::move(rest) : nestN(-w, std::move(rest)));
    return pieceLeaf(b->node(), unionN(std::move(along), std::move(below)));
  }

  Ref reduce(const Ref& p) {
    N* d = whnf(p);
    if (d->kind == K::Beside) return besideE(d->p, d->g, reduceL(d->q));
    if (d->kind == K::Above) return aboveE(d->p, d->g, reduceL(d->q));
    return p;
  }

  // p <g> q, where q is reduced.
  Ref besideE(Ref p, bool g, Ref q) {
    for (;;) {
      if (Comp c{false, false, p, g, 0, q}; regroup(c)) return compSusp(std::move(c));
      N* d = whnf(p);
      switch (d->kind) {
        case K::NoDoc:
          return noDocRef();
        case K::Union:
          return unionN(besideL(d->p, g, q), besideL(d->q, g, q));
        case K::Empty:
          return q;
        case K::Nest:
          return nestN(d->a, besideL(d->p, g, std::move(q)));
        case K::Beside:
          if (d->g == g) {
            q = besideL(d->q, g, std::move(q));
            p = Ref(d->p);
          } else {
            p = reduceL(std::move(p));
          }
          continue;
        case K::Above:
          p = reduceL(std::move(p));
          continue;
        case K::NilAbove:
          return nilAbove(besideL(d->p, g, std::move(q)));
        case K::TextBeside:
          return textBeside(d->piece, d->a, besideTBL(d->p, g, std::move(q)));
        case K::Susp:
          break;
      }
      unreachable("Doc beside");
    }
  }

  Ref nilBeside(bool g, Ref q) {
    for (;;) {
      N* d = whnf(q);
      if (d->kind == K::Empty) return emptyRef();
      if (d->kind == K::Nest) {
        q = Ref(d->p);
        continue;
      }
      return g ? textBeside(spaces(1), 1, std::move(q)) : q;
    }
  }

  // p $g$ q, where q is reduced.
  Ref aboveE(Ref p, bool g, Ref q) {
    for (;;) {
      N* d = whnf(p);
      if (d->kind == K::Above) {
        q = aboveL(d->q, g, std::move(q));
        g = d->g;
        p = Ref(d->p);
        continue;
      }
      if (d->kind == K::Beside) return aboveNest(reduceL(std::move(p)), g, 0, std::move(q));
      return aboveNest(std::move(p), g, 0, std::move(q));
    }
  }

  // p $g$ nest k q.
  Ref aboveNest(Ref p, bool g, int k, Ref q) {
    for (;;) {
      if (Comp c{true, false, p, g, k, q}; regroup(c)) return compSusp(std::move(c));
      N* d = whnf(p);
      switch (d->kind) {
        case K::NoDoc:
          return noDocRef();
        case K::Union:
          return unionN(aboveNestL(d->p, g, k, q), aboveNestL(d->q, g, k, q));
        case K::Empty:
          return mkNest(k, std::move(q));
        case K::Nest:
          return nestN(d->a, aboveNestL(d->p, g, k - d->a, std::move(q)));
        case K::NilAbove:
          return nilAbove(aboveNestL(d->p, g, k, std::move(q)));
        case K::TextBeside:
          return textBeside(d->piece, d->a, aboveNestTBL(d->p, g, k - d->a, std::move(q)));
        case K::Beside:
        case K::Above:
          p = reduceL(std::move(p));
          continue;
        case K::Susp:
          break;
      }
      unreachable("Doc aboveNest");
    }
  }

  // text s <> (text "" $g$ nest k q): the overlap rule lives here.
  Ref nilAboveNest(bool g, int k, Ref q) {
    for (;;) {
      N* d = whnf(q);
      if (d->kind == K::Empty) return emptyRef();
      if (d->kind == K::Nest) {
        k += d->a;
        q = Ref(d->p);
        continue;
      }
      if (!g && k > 0) return textBeside(spaces(k), k, std::move(q));
      if (d->kind == K::NoDoc) return nilAbove(noDocRef());
      return nilAbove(k == 0 ? std::move(q) : nestN(k, std::move(q)));
    }
  }

  Ref mkNest(int k, Ref p) {
    for (;;) {
      N* d = whnf(p);
      switch (d->kind) {
        case K::Nest:
          k += d->a;
          p = Ref(d->p);
          continue;
        case K::NoDoc:
          return noDocRef();
        case K::Empty:
          return emptyRef();
        default:
          return k == 0 ? p : nestN(k, std::move(p));
      }
    }
  }

  Ref mkUnion(Ref p, Ref q) {
    N* d = whnf(p);
    return d->kind == K::Empty ? emptyRef() : unionN(std::move(p), std::move(q));
  }

  // -- sep and cat --
  Ref sepX(bool g, const Doc* b, const Doc* e) {
    if (b == e) return emptyRef();
    return sep1(g, reduceL(convL(*b)), 0, b + 1, e);
  }

  Ref sep1(bool g, Ref p, int k, const Doc* b, const Doc* e) {
    for (;;) {
      N* d = whnf(p);
      switch (d->kind) {
        case K::NoDoc:
          return noDocRef();
        case K::Union:
          return unionN(sep1L(g, d->p, k, b, e),
                        aboveNestL(d->q, false, k, reduceL(vertL(false, b, e))));
        case K::Empty:
          return mkNest(k, sepXL(g, b, e));
        case K::Nest:
          return nestN(d->a, sep1L(g, d->p, k - d->a, b, e));
        case K::NilAbove:
          return nilAbove(aboveNestL(d->p, false, k, reduceL(vertL(false, b, e))));
        case K::TextBeside:
          return textBeside(d->piece, d->a, sepNBL(g, d->p, k - d->a, b, e));
        case K::Beside:
        case K::Above:
          p = reduceL(std::move(p));
          continue;
        case K::Susp:
          break;
      }
      unreachable("Doc sep1");
    }
  }

  // After text of the first item has been found.
  Ref sepNB(bool g, Ref p, int k, const Doc* b, const Doc* e) {
    for (N* d = whnf(p); d->kind == K::Nest; d = whnf(p)) p = Ref(d->p);
    if (p->kind == K::Empty) {
      return mkUnion(oneLinerL(nilBesideL(g, reduceL(horizL(g, b, e)))),
                     nilAboveNestL(false, k, reduceL(vertL(false, b, e))));
    }
    return sep1(g, std::move(p), k, b, e);
  }

  // -- fsep and fcat --
  Ref fill(bool g, const Doc* b, const Doc* e) {
    if (b == e) return emptyRef();
    return fill1(g, reduceL(convL(*b)), 0, b + 1, e);
  }

  Ref fill1(bool g, Ref p, int k, const Doc* b, const Doc* e) {
    for (;;) {
      N* d = whnf(p);
      switch (d->kind) {
        case K::NoDoc:
          return noDocRef();
        case K::Union:
          return unionN(fill1L(g, d->p, k, b, e), aboveNestL(d->q, false, k, fillL(g, b, e)));
        case K::Empty:
          return mkNest(k, fillL(g, b, e));
        case K::Nest:
          return nestN(d->a, fill1L(g, d->p, k - d->a, b, e));
        case K::NilAbove:
          return nilAbove(aboveNestL(d->p, false, k, fillL(g, b, e)));
        case K::TextBeside:
          return textBeside(d->piece, d->a, fillNBL(g, d->p, k - d->a, b, e));
        case K::Beside:
        case K::Above:
          p = reduceL(std::move(p));
          continue;
        case K::Susp:
          break;
      }
      unreachable("Doc fill1");
    }
  }

  Ref fillNB(bool g, Ref p, int k, const Doc* b, const Doc* e) {
    for (N* d = whnf(p); d->kind == K::Nest; d = whnf(p)) p = Ref(d->p);
    if (p->kind != K::Empty) return fill1(g, std::move(p), k, b, e);
    while (b != e && b->isEmpty()) ++b;
    if (b == e) return emptyRef();
    // The next item either continues this line as one line, or starts the rest below.
    Ref item = elideNestL(oneLinerL(reduceL(convL(*b))));
    Ref sameLine = nilBeside(g, fill1L(g, std::move(item), g ? k - 1 : k, b + 1, e));
    return mkUnion(std::move(sameLine), nilAboveNestL(false, k, fillL(g, b, e)));
  }

  Ref oneLiner(Ref p) {
    for (;;) {
      N* d = whnf(p);
      switch (d->kind) {
        case K::NoDoc:
        case K::NilAbove:
          return noDocRef();
        case K::Empty:
          return emptyRef();
        case K::TextBeside:
          return textBeside(d->piece, d->a, oneLinerL(d->p));
        case K::Nest:
          return nestN(d->a, oneLinerL(d->p));
        case K::Union:
          p = Ref(d->p);
          continue;
        case K::Beside:
        case K::Above:
          p = reduceL(std::move(p));
          continue;
        case K::Susp:
          break;
      }
      unreachable("Doc oneLiner");
    }
  }

  // The marks go around the first text, inside leading nests and into both alternatives, so a
  // highlighted document lays out exactly as the plain one.
  Ref highlightE(Style s, Ref p) {
    for (;;) {
      N* d = whnf(p);
      switch (d->kind) {
        case K::Empty:
          return emptyRef();
        case K::NoDoc:
          return noDocRef();
        case K::Nest:
          return nestN(d->a, highlightL(s, d->p));
        case K::Union:
          return unionN(highlightL(s, d->p), highlightL(s, d->q));
        case K::Beside:
        case K::Above:
          p = reduceL(std::move(p));
          continue;
        case K::NilAbove:
        case K::TextBeside:
          return markNode(PK::Open, s,
                          besideL(std::move(p), false, markNode(PK::Close, s, emptyRef())));
        case K::Susp:
          break;
      }
      unreachable("Doc highlight");
    }
  }

  // -- choosing the layout: w is the width left from the line's indentation --

  // The layout that get (sl 0) or get1 chooses for the items of a chain from the i-th, straight
  // from the item's width when it is a text item whose line fits and the next item starts a line
  // of its own: a long chain then costs a few nodes per item and no union. Nothing when another
  // case holds; the chain is then reduced as usual.
  Ref chainGet(int w, int sl, const N* x) {
    const DocNode* u = x->user;
    const auto& c = *detail::alt<detail::ChainNode>(u->v);
    const std::size_t i = static_cast<std::size_t>(x->a);
    const detail::ChainItem& it = c.items[i];
    if (c.docNode(it)) return Ref();
    const bool last = i + 1 == c.items.size();
    if (const DocNode* next = last ? nullptr : c.docNode(c.items[i + 1]); next && !next->flat)
      return Ref();
    const int width = static_cast<int>(it.width);
    if (static_cast<std::uint64_t>(it.width) > static_cast<std::uint64_t>(std::max(ribbon_, 0)) ||
        std::min(w, ribbon_) - sl - width < 0)
      return Ref();
    Piece piece{};
    piece.node = u;
    piece.len = static_cast<std::uint32_t>(i);
    piece.kind = PK::ChainItem;
    if (last) return textBeside(piece, width, emptyRef());
    Ref next = susp(Op::ChainLines);
    next->user = u;
    next->a = x->a + 1;
    Ref below = getL(w - sl, std::move(next));
    return textBeside(piece, width,
                      nilAbove(width == 0 ? std::move(below) : nestN(-width, std::move(below))));
  }
  static bool unforcedChain(const Ref& p) { return p->kind == K::Susp && p->op == Op::ChainLines; }

  Ref get(int w, Ref p) {
    for (;;) {
      if (unforcedChain(p))
        if (Ref r = chainGet(w, 0, p.get()); r.get()) return r;
      N* d = whnf(p);
      switch (d->kind) {
        case K::Empty:
          return emptyRef();
        case K::NoDoc:
          return noDocRef();
        case K::NilAbove:
          return nilAbove(getL(w, d->p));
        case K::TextBeside:
          return textBeside(d->piece, d->a, get1L(w, d->a, d->p));
        case K::Nest:
          return nestN(d->a, getL(w - d->a, d->p));
        case K::Union:
          return nicest(w, 0, getL(w, d->p), getL(w, d->q));
        case K::Beside:
        case K::Above:
          p = reduceL(std::move(p));
          continue;
        case K::Susp:
          break;
      }
      unreachable("Doc get");
    }
  }

  // sl: width of the text already on this line after its indentation.
  Ref get1(int w, int sl, Ref p) {
    for (;;) {
      if (unforcedChain(p))
        if (Ref r = chainGet(w, sl, p.get()); r.get()) return r;
      N* d = whnf(p);
      switch (d->kind) {
        case K::Empty:
          return emptyRef();
        case K::NoDoc:
          return noDocRef();
        case K::NilAbove:
          return nilAbove(getL(w - sl, d->p));
        case K::TextBeside:
          return textBeside(d->piece, d->a, get1L(w, sl + d->a, d->p));
        case K::Nest:
          p = Ref(d->p);
          continue;
        case K::Union:
          return nicest(w, sl, get1L(w, sl, d->p), get1L(w, sl, d->q));
        case K::Beside:
        case K::Above:
          p = reduceL(std::move(p));
          continue;
        case K::Susp:
          break;
      }
      unreachable("Doc get1");
    }
  }

  Ref nicest(int w, int sl, Ref p, Ref q) { return fits(std::min(w, ribbon_) - sl, p) ? p : q; }

  // Whether the first line of a chosen layout fits in n columns.
  bool fits(int n, Ref p) {
    for (;;) {
      if (n < 0) return false;
      N* d = whnf(p);
      switch (d->kind) {
        case K::Empty:
        case K::NilAbove:
          return true;
        case K::NoDoc:
          return false;
        case K::TextBeside:
          n -= d->a;
          p = Ref(d->p);
          continue;
        case K::Nest:
          p = Ref(d->p);
          continue;
        default:
          unreachable("Doc fits");
      }
    }
  }

  Pool& pool_;
  int ribbon_;
  std::vector<Doc> made_;                    // documents of chain items made during the render
  std::vector<std::vector<Doc>> madeLists_;  // items of chains laid out as a plain sep
};

// Rendering borrows the thread's pool; a nested render (from a markup callback) gets its own.
class PoolLease {
 public:
  PoolLease() : saved_(tPool) {
    static thread_local Pool shared;
    static thread_local bool sharedBusy = false;
    if (sharedBusy) {
      own_ = std::make_unique<Pool>();
      pool_ = own_.get();
    } else {
      sharedBusy = true;
      busy_ = &sharedBusy;
      pool_ = &shared;
    }
    tPool = pool_;
  }
  ~PoolLease() {
    pool_->reset();
    tPool = saved_;
    if (busy_) *busy_ = false;
  }
  PoolLease(const PoolLease&) = delete;
  PoolLease& operator=(const PoolLease&) = delete;
  Pool& pool() { return *pool_; }

 private:
  Pool* saved_;
  Pool* pool_ = nullptr;
  bool* busy_ = nullptr;
  std::unique_ptr<Pool> own_;
};

// The ribbon is the quotient rounded to the nearest integer, a half to the even one.
int roundHalfEven(double x) {
  constexpr double kLimit = 1 << 29;  // no page is wider; keeps widths far from overflow
  if (!(x < kLimit)) return static_cast<int>(kLimit);
  if (!(x > -kLimit)) return -static_cast<int>(kLimit);
  double r = std::floor(x + 0.5);
  if (r - x == 0.5 && std::fmod(r, 2.0) != 0.0) r -= 1.0;
  return static_cast<int>(r);
}

// The document of a chain's text item.
Doc expandChainItem(const detail::ChainNode& c, std::size_t i) {
  const detail::ChainItem& it = c.items[i];
  std::vector<std::string_view> fields;
  for (std::size_t f = it.fields; f < c.fieldsEnd(i); ++f)
    fields.emplace_back(c.text.data() + c.fields[f].first, c.fields[f].second - c.fields[f].first);
  Doc d = c.expand(i, fields);
  if (d.isEmpty()) fatal("Doc: a chain item expanded to the empty document");
  return d;
}

Doc plainNestChain(const detail::NestChainNode& c) {
  Doc d = c.first;
  for (std::size_t k = 0; k < c.links(); ++k) {
    const detail::DocNode* own = c.operands.docNode(c.operands.items[k]);
    const Doc operand =
        own ? c.operands.docs[c.operands.items[k].doc] : expandChainItem(c.operands, k);
    d = sep({besideSp(opParens(d), c.opDocs[c.opOf[k]]), opParens(operand)});
  }
  return d;
}

// The operands of a chain, whether it is a chain or a nested one.
const detail::ChainNode& chainOf(const DocNode* node) {
  if (const auto* n = detail::alt<detail::NestChainNode>(node->v)) return n->operands;
  return *detail::alt<detail::ChainNode>(node->v);
}

// The parts of a nested chain's one line, last first (for a stack): `part(doc, item)` with a
// document, with null for a blank, or with the chain's node and a text operand's index.
template <class Part>
void nestChainLineReversed(const DocNode* node, const detail::NestChainNode& c, Part&& part) {
  constexpr std::uint32_t kNone = UINT32_MAX;
  const DocNode* open = opOpen().node();
  const DocNode* close = opClose().node();
  for (std::size_t k = c.links(); k-- > 0;) {
    part(close, kNone);
    if (const DocNode* own = c.operands.docNode(c.operands.items[k]))
      part(own, kNone);
    else
      part(node, static_cast<std::uint32_t>(k));
    part(open, kNone);
    part(nullptr, kNone);
    part(c.op(k), kNone);
    part(nullptr, kNone);
    part(close, kNone);
  }
  part(c.first.node(), kNone);
  for (std::size_t k = 0; k < c.links(); ++k) part(open, kNone);
}

// The line of a chain's text item, with the markup of its styled parts.
void emitChainItem(std::string& out, const detail::ChainNode& c, std::size_t i,
                   const StyleMarkup* markup) {
  const detail::ChainItem& it = c.items[i];
  std::size_t at = it.begin;
  if (markup) {
    for (std::size_t m = it.marks; m < c.marksEnd(i); ++m) {
      out.append(c.text, at, c.marks[m].at - at);
      at = c.marks[m].at;
      out += (*markup)(c.marks[m].style, c.marks[m].opening);
    }
  }
  out.append(c.text, at, it.end - at);
}

// The one line of a flat document: its texts in order, one blank for each spaced join and gap.
struct RigidStep {
  const DocNode* node;  // null: a blank, or the end of a style
  bool close;
  Style style;
  std::uint32_t item = UINT32_MAX;  // with `node` a chain: its text item to write
};
// `todo` is the caller's, empty, kept from piece to piece.
void emitRigid(std::string& out, const DocNode* root, const StyleMarkup* markup,
               std::vector<RigidStep>& todo) {
  using namespace detail;
  using Step = RigidStep;
  todo.push_back({root, false, Style::Keyword});
  while (!todo.empty()) {
    const Step step = todo.back();
    todo.pop_back();
    if (!step.node) {
      if (!step.close)
        out += ' ';
      else if (markup)
        out += (*markup)(step.style, false);
      continue;
    }
    const auto& v = step.node->v;
    if (step.item != UINT32_MAX) {
      emitChainItem(out, chainOf(step.node), step.item, markup);
    } else if (auto* t = std::get_if<TextNode>(&v)) {
      out += t->s;
    } else if (auto* nc = detail::alt<detail::NestChainNode>(v)) {
      nestChainLineReversed(step.node, *nc, [&](const DocNode* d, std::uint32_t item) {
        todo.push_back({d, false, Style::Keyword, item});
      });
    } else if (auto* ch = detail::alt<detail::ChainNode>(v)) {
      for (std::size_t i = ch->items.size(); i-- > 0;) {
        if (const DocNode* d = ch->docNode(ch->items[i]))
          todo.push_back({d, false, Style::Keyword});
        else
          todo.push_back({step.node, false, Style::Keyword, static_cast<std::uint32_t>(i)});
        if (i > 0) todo.push_back({nullptr, false, Style::Keyword});
      }
    } else if (auto* b = std::get_if<BesideNode>(&v)) {
      todo.push_back({b->q.node(), false, Style::Keyword});
      if (b->g) todo.push_back({nullptr, false, Style::Keyword});
      todo.push_back({b->p.node(), false, Style::Keyword});
    } else if (auto* st = std::get_if<StyleNode>(&v)) {
      if (markup) out += (*markup)(st->style, true);
      todo.push_back({nullptr, true, st->style});
      todo.push_back({st->d.node(), false, Style::Keyword});
    } else if (auto* l = std::get_if<ListNode>(&v)) {
      const bool blanks =
          l->kind == ListKind::Hsep || l->kind == ListKind::Sep || l->kind == ListKind::Fsep;
      for (std::size_t i = l->items.size(); i-- > 0;) {
        todo.push_back({l->items[i].node(), false, Style::Keyword});
        if (blanks && i > 0) todo.push_back({nullptr, false, Style::Keyword});
      }
    } else {
      unreachable("Doc rigid");
    }
  }
}

void emitPiece(std::string& out, const Piece& s, const StyleMarkup* markup,
               std::vector<RigidStep>& todo) {
  switch (s.kind) {
    case PK::Str:
      out.append(s.data, s.len);
      break;
    case PK::Spaces:
      out.append(s.len, ' ');
      break;
    case PK::Open:
      if (markup) out += (*markup)(s.style, true);
      break;
    case PK::Close:
      if (markup) out += (*markup)(s.style, false);
      break;
    case PK::Rigid:
      emitRigid(out, s.node, markup, todo);
      break;
    case PK::ChainItem:
      emitChainItem(out, *detail::alt<detail::ChainNode>(s.node->v), s.len, markup);
      break;
    case PK::Newline:
      out += '\n';
      break;
  }
}

// The laid-out pieces are gathered first and the text is written once its length is known: a
// text of hundreds of megabytes (deep indentation) would otherwise be copied at every doubling
// of the string, each time into freshly mapped pages.
void layPage(Engine& eng, Ref p, std::string& out, const StyleMarkup* markup) {
  std::vector<Piece> pieces;
  std::size_t bytes = 0;
  auto spaces = [&](int n) {
    pieces.push_back(Piece{{nullptr}, static_cast<std::uint32_t>(n), PK::Spaces, Style::Keyword});
    bytes += static_cast<std::size_t>(n);
  };
  int k = 0;            // indentation of the line about to start
  bool inLine = false;  // text has been written on the current line; k is then its column
  for (bool done = false; !done;) {
    N* d = eng.whnf(p);
    switch (d->kind) {
      case K::Empty:
        done = true;
        break;
      case K::Nest:
        if (!inLine) k += d->a;
        p = Ref(d->p);
        break;
      case K::NilAbove:
        pieces.push_back(Piece{{nullptr}, 1, PK::Newline, Style::Keyword});
        ++bytes;
        inLine = false;
        p = Ref(d->p);
        break;
      case K::TextBeside:
        if (!inLine) {
          if (k > 0) spaces(k);
          inLine = true;
        }
        // Blanks of the layout may follow each other (a gap, then indentation): one piece.
        if (d->piece.kind == PK::Spaces && !pieces.empty() && pieces.back().kind == PK::Spaces) {
          pieces.back().len += d->piece.len;
          bytes += d->piece.len;
        } else {
          pieces.push_back(d->piece);
          if (d->piece.kind == PK::Str || d->piece.kind == PK::Spaces ||
              d->piece.kind == PK::Rigid) {
            bytes += d->piece.len;
          } else if (d->piece.kind == PK::ChainItem) {
            const detail::ChainItem& it =
                detail::alt<detail::ChainNode>(d->piece.node->v)->items[d->piece.len];
            bytes += it.end - it.begin;
          }
        }
        k += d->a;
        p = Ref(d->p);
        break;
      default:
        unreachable("Doc display");
    }
  }
  out.reserve(out.size() + bytes);
  std::vector<RigidStep> todo;
  for (const Piece& s : pieces) emitPiece(out, s, markup, todo);
}

// The common small document (a term, a fact) without a vertical composition whose one-line form
// fits: every alternative then takes its one-line branch, so the text is that form, indented by
// the nests before its first text. Returns false, with `out` unspecified, when that does not hold.
bool layFlat(const Doc& doc, int lineLength, int ribbon, std::string& out,
             const StyleMarkup* markup) {
  using namespace detail;
  struct Step {
    enum Kind : std::uint8_t { Node, Blank, Close, ChainText } kind;
    Style style;
    const DocNode* node;
    std::uint32_t item = 0;  // of the chain `node`, for ChainText
  };
  std::vector<Step> todo{{Step::Node, Style::Keyword, doc.node()}};
  std::string prefix;  // marks opened before the first text, written after the indentation
  int indent = 0, maxIndent = 0, width = 0;
  bool seenText = false, choice = false;
  auto mark = [&](Style st, bool opening) {
    if (markup) (seenText ? out : prefix) += (*markup)(st, opening);
  };
  auto firstText = [&] {
    if (seenText) return;
    seenText = true;
    if (indent > 0) out.append(static_cast<std::size_t>(indent), ' ');
    out += prefix;
  };
  // A choice whose line alone is wider than what is left decides the answer before its items
  // are visited: a long chain is then not walked.
  auto hopeless = [&](const DocNode* n) {
    const std::uint64_t left =
        static_cast<std::uint64_t>(std::max(0, std::min(ribbon, lineLength - maxIndent) - width));
    return n->minWidth > left;
  };
  while (!todo.empty()) {
    const Step step = todo.back();
    todo.pop_back();
    if (step.kind == Step::Blank) {
      out += ' ';
      ++width;
      continue;
    }
    if (step.kind == Step::Close) {
      mark(step.style, false);
      continue;
    }
    const auto& v = step.node->v;
    if (step.kind == Step::ChainText) {
      // The indentation and the marks opened around the chain come before the item's own marks.
      firstText();
      const ChainNode& c = chainOf(step.node);
      emitChainItem(out, c, step.item, markup);
      width += static_cast<int>(c.items[step.item].width);
    } else if (auto* nc = detail::alt<detail::NestChainNode>(v)) {
      choice = true;
      if (hopeless(step.node)) return false;
      nestChainLineReversed(step.node, *nc, [&](const DocNode* d, std::uint32_t item) {
        if (!d)
          todo.push_back({Step::Blank, Style::Keyword, nullptr});
        else if (item != UINT32_MAX)
          todo.push_back({Step::ChainText, Style::Keyword, d, item});
        else
          todo.push_back({Step::Node, Style::Keyword, d});
      });
    } else if (auto* t = std::get_if<TextNode>(&v)) {
      firstText();
      out += t->s;
      width += t->width;
    } else if (auto* ch = detail::alt<detail::ChainNode>(v)) {
      choice = true;
      if (hopeless(step.node)) return false;
      for (std::size_t i = ch->items.size(); i-- > 0;) {
        if (const DocNode* d = ch->docNode(ch->items[i]))
          todo.push_back({Step::Node, Style::Keyword, d});
        else
          todo.push_back(
              {Step::ChainText, Style::Keyword, step.node, static_cast<std::uint32_t>(i)});
        if (i > 0) todo.push_back({Step::Blank, Style::Keyword, nullptr});
      }
    } else if (auto* b = std::get_if<BesideNode>(&v)) {
      todo.push_back({Step::Node, Style::Keyword, b->q.node()});
      if (b->g) todo.push_back({Step::Blank, Style::Keyword, nullptr});
      todo.push_back({Step::Node, Style::Keyword, b->p.node()});
    } else if (auto* n = std::get_if<NestNode>(&v)) {
      if (!seenText) {
        indent += n->k;
        maxIndent = std::max(maxIndent, indent);
      }
      todo.push_back({Step::Node, Style::Keyword, n->d.node()});
    } else if (auto* st = std::get_if<StyleNode>(&v)) {
      mark(st->style, true);
      todo.push_back({Step::Close, st->style, nullptr});
      todo.push_back({Step::Node, Style::Keyword, st->d.node()});
    } else if (auto* l = std::get_if<ListNode>(&v)) {
      bool blanks = false;
      switch (l->kind) {
        case ListKind::Vcat:
        case ListKind::VcatNoOverlap:
          return false;
        case ListKind::Hcat:
          break;
        case ListKind::Hsep:
          blanks = true;
          break;
        case ListKind::Sep:
        case ListKind::Fsep:
          blanks = choice = true;
          break;
        case ListKind::Cat:
        case ListKind::Fcat:
          choice = true;
          break;
      }
      if (choice && hopeless(step.node)) return false;
      for (std::size_t i = l->items.size(); i-- > 0;) {
        todo.push_back({Step::Node, Style::Keyword, l->items[i].node()});
        if (blanks && i > 0) todo.push_back({Step::Blank, Style::Keyword, nullptr});
      }
    } else {
      return false;  // above
    }
    if (choice && (width > ribbon || width > lineLength - maxIndent)) return false;
  }
  return true;
}

// One-line mode takes the stacked alternative of every choice, so sep, cat, fsep and fcat lay out
// as vcat and no width test is needed. Walking the document directly gives the same text in time
// linear in its size; reducing it instead would rebuild the inner text once per enclosing `<>`,
// which is quadratic for deeply nested parenthesised documents. A line break becomes one blank,
// except where the overlap rule of `$$` continues the line: then the blanks up to the column
// where the lower document starts. Columns are tracked only for that rule.
class OneLineWalk {
 public:
  OneLineWalk(std::string& out, const StyleMarkup* markup) : out_(out), markup_(markup) {}

  void run(const detail::DocNode* root) {
    using namespace detail;
    col_ = firstIndent(root);
    todo_.push_back({Step::Node, false, Style::Keyword, root, 0});
    while (!todo_.empty()) {
      const Step step = todo_.back();
      todo_.pop_back();
      switch (step.kind) {
        case Step::Close:
          if (markup_) out_ += (*markup_)(step.style, false);
          continue;
        case Step::NextBeside:
          // The right side starts where the left one ends; its leading nests have no effect.
          if (step.g) {
            out_ += ' ';
            ++col_;
          }
          push(step.node, col_ - firstIndent(step.node));
          continue;
        case Step::NextAbove: {
          const long target = step.base + firstIndent(step.node);
          if (!step.g && target > col_)
            out_.append(static_cast<std::size_t>(target - col_), ' ');
          else
            out_ += ' ';
          col_ = target;
          push(step.node, step.base);
          continue;
        }
        case Step::ChainNext:
          chainFrom(step.node, step.item, step.base);
          continue;
        case Step::NestLink:
          nestLink(step.node, step.item, step.base);
          continue;
        case Step::NestOperand:
          nestOperand(step.node, step.item, step.base);
          continue;
        case Step::Node:
          break;
      }
      const auto& v = step.node->v;
      if (auto* t = std::get_if<TextNode>(&v)) {
        out_ += t->s;
        col_ += t->width;
      } else if (detail::alt<detail::ChainNode>(v) != nullptr) {
        chainFrom(step.node, 0, step.base);
      } else if (detail::alt<detail::NestChainNode>(v) != nullptr) {
        nestEnter(step.node, step.base);
      } else if (auto* b = std::get_if<BesideNode>(&v)) {
        todo_.push_back({Step::NextBeside, b->g, Style::Keyword, b->q.node(), 0});
        push(b->p.node(), step.base);
      } else if (auto* a = std::get_if<AboveNode>(&v)) {
        todo_.push_back({Step::NextAbove, a->g, Style::Keyword, a->q.node(), step.base});
        push(a->p.node(), step.base);
      } else if (auto* n = std::get_if<NestNode>(&v)) {
        push(n->d.node(), step.base + n->k);
      } else if (auto* st = std::get_if<StyleNode>(&v)) {
        if (markup_) out_ += (*markup_)(st->style, true);
        todo_.push_back({Step::Close, false, st->style, nullptr, 0});
        push(st->d.node(), step.base);
      } else if (auto* l = std::get_if<ListNode>(&v)) {
        bool horizontal = false, g = false;
        switch (l->kind) {
          case ListKind::Hcat:
            horizontal = true;
            break;
          case ListKind::Hsep:
            horizontal = g = true;
            break;
          case ListKind::VcatNoOverlap:
            g = true;
            break;
          case ListKind::Vcat:
          case ListKind::Sep:
          case ListKind::Cat:
          case ListKind::Fsep:
          case ListKind::Fcat:
            break;
        }
        for (std::size_t i = l->items.size(); i-- > 1;)
          todo_.push_back({horizontal ? Step::NextBeside : Step::NextAbove, g, Style::Keyword,
                           l->items[i].node(), step.base});
        push(l->items[0].node(), step.base);
      }
    }
  }

 private:
  struct Step {
    enum Kind : std::uint8_t {
      Node,
      NextBeside,
      NextAbove,
      Close,
      ChainNext,
      NestLink,
      NestOperand
    } kind;
    bool g;
    Style style;
    const detail::DocNode* node;
    long base;  // column of the document's zero indentation
    // ChainNext: the item of the chain `node` that comes next; NestLink and NestOperand: the link
    // of the nested chain `node`, `base` being the column of the link's document.
    std::uint32_t item = 0;
  };

  // A nested chain as the walk would go through the documents it stands for: the opening
  // parentheses of all links, the first operand, then link after link its closing parenthesis and
  // operator (NestLink) and its parenthesised operand below its first line (NestOperand). Link k
  // below the last starts right of the opening parenthesis of link k + 1, so its column is known
  // before it is reached. A text operand is written as its line; the column after it is then
  // only known not to lie left of where it began, which decides each link's line break the same
  // way: the next link's column lies left of it. Where the column after the last operand may
  // matter (something follows the chain), that operand's document is walked.
  void nestEnter(const detail::DocNode* node, long base) {
    const auto& c = *detail::alt<detail::NestChainNode>(node->v);
    const std::size_t n = c.links();
    const long entry = col_;
    // Placed right of where the walk stands (which the walk never does): the links' breaks then
    // depend on the columns inside the operands.
    if (base > entry) {
      push(made_.emplace_back(plainNestChain(c)).node(), base);
      return;
    }
    todo_.push_back(
        {Step::NestLink, false, Style::Keyword, node, base, static_cast<std::uint32_t>(n - 1)});
    if (n >= 2)
      todo_.push_back(
          {Step::NestLink, false, Style::Keyword, node, entry + static_cast<long>(n) - 1, 0});
    for (std::size_t k = 0; k < n; ++k) styledChar(Style::Operator, "(");
    push(c.first.node(), col_ - firstIndent(c.first.node()));
  }

  void nestLink(const detail::DocNode* node, std::uint32_t k, long base) {
    const auto& c = *detail::alt<detail::NestChainNode>(node->v);
    todo_.push_back({Step::NestOperand, false, Style::Keyword, node, base, k});
    todo_.push_back({Step::NextBeside, true, Style::Keyword, c.op(k), 0});
    todo_.push_back({Step::NextBeside, false, Style::Keyword, opClose().node(), 0});
  }

  void nestOperand(const detail::DocNode* node, std::uint32_t k, long base) {
    const auto& c = *detail::alt<detail::NestChainNode>(node->v);
    const bool last = k + 1 == c.links();
    const bool after = !todo_.empty();
    if (base > col_)
      out_.append(static_cast<std::size_t>(base - col_), ' ');
    else
      out_ += ' ';
    col_ = base;
    if (k + 2 < c.links())
      todo_.push_back({Step::NestLink, false, Style::Keyword, node, base - 1, k + 1});
    styledChar(Style::Operator, "(");
    todo_.push_back({Step::NextBeside, false, Style::Keyword, opClose().node(), 0});
    const detail::ChainItem& it = c.operands.items[k];
    const detail::DocNode* own = c.operands.docNode(it);
    if (!own && last && after) own = made_.emplace_back(expandChainItem(c.operands, k)).node();
    if (own) {
      push(own, col_ - firstIndent(own));
      return;
    }
    emitChainItem(out_, c.operands, k, markup_);
    col_ += it.width;
  }

  // A one-character text with its style, as the walk writes a highlighted text.
  void styledChar(Style style, const char* s) {
    if (markup_) out_ += (*markup_)(style, true);
    out_ += s;
    if (markup_) out_ += (*markup_)(style, false);
    ++col_;
  }

  // The items of a chain from the i-th, stacked as a sep is: each below the one before, as
  // NextAbove places it. Text items are written at once; a document item is pushed, with the
  // rest of the chain after it.
  void chainFrom(const detail::DocNode* node, std::size_t i, long base) {
    const auto& c = *detail::alt<detail::ChainNode>(node->v);
    for (; i < c.items.size(); ++i) {
      const detail::ChainItem& it = c.items[i];
      if (i > 0) {
        const detail::DocNode* own = c.docNode(it);
        const long target = base + (own ? firstIndent(own) : 0);
        if (target > col_)
          out_.append(static_cast<std::size_t>(target - col_), ' ');
        else
          out_ += ' ';
        col_ = target;
      }
      // A text item's own lines may end left of the end of its text, and where what comes next
      // may continue that line (a next item indented first, or anything after the chain), the
      // column matters: the item's document is walked instead.
      const bool last = i + 1 == c.items.size();
      const detail::DocNode* next = last ? nullptr : c.docNode(c.items[i + 1]);
      const detail::DocNode* own = c.docNode(it);
      if (own || (last ? !todo_.empty() : next && firstIndent(next) > 0)) {
        const detail::DocNode* d = own ? own : made_.emplace_back(expandChainItem(c, i)).node();
        if (!last)
          todo_.push_back({Step::ChainNext, false, Style::Keyword, node, base,
                           static_cast<std::uint32_t>(i + 1)});
        push(d, base);
        return;
      }
      emitChainItem(out_, c, i, markup_);
      col_ += it.width;
    }
  }

  void push(const detail::DocNode* node, long base) {
    todo_.push_back({Step::Node, false, Style::Keyword, node, base});
  }

  static const detail::DocNode* leftChild(const detail::DocNode* node) {
    using namespace detail;
    const auto& v = node->v;
    if (auto* b = std::get_if<BesideNode>(&v)) return b->p.node();
    if (auto* a = std::get_if<AboveNode>(&v)) return a->p.node();
    if (auto* n = std::get_if<NestNode>(&v)) return n->d.node();
    if (auto* st = std::get_if<StyleNode>(&v)) return st->d.node();
    if (auto* l = std::get_if<ListNode>(&v)) return l->items.front().node();
    if (auto* c = detail::alt<detail::ChainNode>(v))
      return c->docNode(c->items.front());  // a text: none
    if (detail::alt<detail::NestChainNode>(v) != nullptr) return opOpen().node();
    return nullptr;
  }

  // Indentation of the first line relative to the document's own zero: the nests down its left
  // spine. The walk that follows visits that spine anyway, so asking costs no more than it.
  static long firstIndent(const detail::DocNode* node) {
    long k = 0;
    for (; node; node = leftChild(node))
      if (auto* n = std::get_if<detail::NestNode>(&node->v)) k += n->k;
    return k;
  }

  std::string& out_;
  const StyleMarkup* markup_;
  long col_ = 0;  // column where the next text goes
  std::vector<Step> todo_;
  std::vector<Doc> made_;  // documents of chain items made during the walk
};

std::string display(const RenderStyle& style, const Doc& doc, const StyleMarkup* markup) {
  std::string out;
  if (doc.isEmpty()) return out;
  if (style.mode == Mode::OneLineMode) {
    OneLineWalk(out, markup).run(doc.node());
    return out;
  }
  const int ribbon = roundHalfEven(static_cast<double>(style.lineLength) / style.ribbonsPerLine);
  if (layFlat(doc, style.lineLength, ribbon, out, markup)) return out;
  out.clear();
  PoolLease lease;
  Engine eng(lease.pool(), ribbon);
  layPage(eng, eng.getL(style.lineLength, eng.reduceL(eng.convL(doc))), out, markup);
  // Every node is released once the text is written; a leftover means a reference cycle.
  if (lease.pool().live() != 0) fatal("Doc: render left nodes alive");
  return out;
}

}  // namespace

std::string render(const Doc& d) {
  return display(RenderStyle{}, d, nullptr);
}

std::string renderStyle(const RenderStyle& style, const Doc& d) {
  return display(style, d, nullptr);
}

std::string renderOneLine(const Doc& d) {
  return display(RenderStyle{Mode::OneLineMode, 100, 1.5}, d, nullptr);
}

std::string renderHighlighted(const RenderStyle& style, const Doc& d, const StyleMarkup& markup) {
  return display(style, d, &markup);
}

}  // namespace utils
