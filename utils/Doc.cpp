// Document construction and the layout engine. Rendering reduces the document lazily (every node
// is a memoised suspension in a per-render arena), so a choice between a one-line and a broken
// layout expands only the branch that the width test inspects: sep/fsep stay linear.
#include "utils/Doc.hpp"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <variant>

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

struct DocNode {
  std::variant<TextNode, BesideNode, AboveNode, NestNode, ListNode, StyleNode> v;
};

}  // namespace detail

using detail::DocNode;
using detail::ListKind;

std::size_t textWidth(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

namespace {

template <class T>
Doc mkDoc(T node) {
  return Doc(std::make_shared<const DocNode>(DocNode{std::move(node)}));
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

Doc emptyDoc() { return Doc(); }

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

Doc integer(std::int64_t n) { return text(std::to_string(n)); }

Doc comma() {
  static const Doc d = char_(',');
  return d;
}
Doc colon() {
  static const Doc d = char_(':');
  return d;
}

Doc beside(const Doc& a, const Doc& b) { return mkBeside(a, false, b); }
Doc besideSp(const Doc& a, const Doc& b) { return mkBeside(a, true, b); }
Doc above(const Doc& a, const Doc& b) { return mkAbove(a, false, b); }
Doc aboveNoOverlap(const Doc& a, const Doc& b) { return mkAbove(a, true, b); }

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

Doc hang(const Doc& d1, int k, const Doc& d2) { return sep({d1, nest(k, d2)}); }

Doc hcat(const std::vector<Doc>& ds) { return mkList(ListKind::Hcat, ds); }
Doc hsep(const std::vector<Doc>& ds) { return mkList(ListKind::Hsep, ds); }
Doc vcat(const std::vector<Doc>& ds) { return mkList(ListKind::Vcat, ds); }
Doc sep(const std::vector<Doc>& ds) { return mkList(ListKind::Sep, ds); }
Doc cat(const std::vector<Doc>& ds) { return mkList(ListKind::Cat, ds); }
Doc fsep(const std::vector<Doc>& ds) { return mkList(ListKind::Fsep, ds); }
Doc fcat(const std::vector<Doc>& ds) { return mkList(ListKind::Fcat, ds); }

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

Doc parens(const Doc& d) { return enclose('(', d, ')'); }
Doc brackets(const Doc& d) { return enclose('[', d, ']'); }
Doc braces(const Doc& d) { return enclose('{', d, '}'); }
Doc doubleQuotes(const Doc& d) { return enclose('"', d, '"'); }

Doc opParens(const Doc& d) {
  return hcat({highlight(Style::Operator, char_('(')), d, highlight(Style::Operator, char_(')'))});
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

// ---- the layout engine --------------------------------------------------------------------

namespace {

// Reduced-document constructors, plus the two unreduced compositions and a suspension.
enum class K : std::uint8_t { Empty, NilAbove, TextBeside, Nest, Union, NoDoc, Beside, Above, Susp };

enum class Op : std::uint8_t {
  Conv, Reduce, Beside, BesideTB, NilBeside, Above, AboveNest, AboveNestTB, NilAboveNest, MkNest,
  SepX, Sep1, SepNB, Fill, Fill1, FillNB, OneLiner, ElideNest, Horiz, Vert, Highlight, Get, Get1
};

enum class PK : std::uint8_t { Str, Spaces, Open, Close };

struct Piece {
  const char* data;
  std::uint32_t len;  // bytes for Str, blanks for Spaces
  PK kind;
  Style style;
};

struct ListRef {
  const Doc* b;
  const Doc* e;
};

// One node: a reduced constructor or a suspended operation with its arguments. Forcing a
// suspension overwrites it with its value, so shared suspensions are computed once.
struct N {
  K kind;
  Op op;
  bool g;
  int a;  // nest amount, text width, k, or w
  int b;  // sl for Get1
  N* p;
  N* q;
  union {
    Piece piece;
    ListRef list;
    const DocNode* user;
    Style style;
  };
};

N kEmpty{K::Empty, Op::Conv, false, 0, 0, nullptr, nullptr, {}};
N kNoDoc{K::NoDoc, Op::Conv, false, 0, 0, nullptr, nullptr, {}};

class Arena {
 public:
  Arena() { reset(); }
  N* alloc() {
    if (used_ == kChunk) {
      ++cur_;
      used_ = 0;
      if (cur_ == chunks_.size()) chunks_.push_back(std::unique_ptr<N[]>(new N[kChunk]));
    }
    return &chunks_[cur_][used_++];
  }
  // Keeps a little memory for the next render and returns the rest.
  void reset() {
    if (chunks_.size() > kKeep) chunks_.resize(kKeep);
    if (chunks_.empty()) chunks_.push_back(std::unique_ptr<N[]>(new N[kChunk]));
    cur_ = 0;
    used_ = 0;
  }
  std::size_t nodesUsed() const { return cur_ * kChunk + used_; }

 private:
  static constexpr std::size_t kChunk = 4096;
  static constexpr std::size_t kKeep = 16;
  std::vector<std::unique_ptr<N[]>> chunks_;
  std::size_t cur_ = 0;
  std::size_t used_ = 0;
};

class Engine {
 public:
  Engine(Arena& arena, int ribbon) : arena_(arena), ribbon_(ribbon) {}

  N* convL(const Doc& d) {
    if (d.isEmpty()) return &kEmpty;
    N* n = susp(Op::Conv);
    n->user = d.node();
    return n;
  }
  N* reduceL(N* p) { return susp1(Op::Reduce, p); }
  N* getL(int w, N* p) {
    N* n = susp1(Op::Get, p);
    n->a = w;
    return n;
  }

  N* whnf(N* x) {
    while (x->kind == K::Susp) {
      N* r = eval(x);
      if (r->kind == K::Susp) r = whnf(r);
      *x = *r;
    }
    return x;
  }

 private:
  // -- node builders --
  N* node(K kind) {
    N* n = arena_.alloc();
    n->kind = kind;
    n->op = Op::Conv;
    n->g = false;
    n->a = 0;
    n->b = 0;
    n->p = nullptr;
    n->q = nullptr;
    n->user = nullptr;
    return n;
  }
  N* susp(Op op) {
    N* n = node(K::Susp);
    n->op = op;
    return n;
  }
  N* susp1(Op op, N* p) {
    N* n = susp(op);
    n->p = p;
    return n;
  }
  N* suspPGQ(Op op, N* p, bool g, N* q) {
    N* n = susp1(op, p);
    n->g = g;
    n->q = q;
    return n;
  }
  N* suspList(Op op, bool g, N* p, int k, const Doc* b, const Doc* e) {
    N* n = susp1(op, p);
    n->g = g;
    n->a = k;
    n->list = {b, e};
    return n;
  }
  N* textBeside(const Piece& s, int sl, N* p) {
    N* n = node(K::TextBeside);
    n->piece = s;
    n->a = sl;
    n->p = p;
    return n;
  }
  N* nilAbove(N* p) {
    N* n = node(K::NilAbove);
    n->p = p;
    return n;
  }
  N* nestN(int k, N* p) {
    N* n = node(K::Nest);
    n->a = k;
    n->p = p;
    return n;
  }
  N* unionN(N* p, N* q) {
    N* n = node(K::Union);
    n->p = p;
    n->q = q;
    return n;
  }
  N* composition(K kind, N* p, bool g, N* q) {
    N* n = node(kind);
    n->p = p;
    n->g = g;
    n->q = q;
    return n;
  }
  static Piece spaces(int k) { return Piece{nullptr, static_cast<std::uint32_t>(k), PK::Spaces, Style::Keyword}; }
  N* markNode(PK kind, Style style, N* rest) {
    return textBeside(Piece{nullptr, 0, kind, style}, 0, rest);
  }

  // -- lazy forms --
  N* besideL(N* p, bool g, N* q) { return suspPGQ(Op::Beside, p, g, q); }
  N* besideTBL(N* p, bool g, N* q) { return suspPGQ(Op::BesideTB, p, g, q); }
  N* nilBesideL(bool g, N* q) { return suspPGQ(Op::NilBeside, nullptr, g, q); }
  N* aboveL(N* p, bool g, N* q) { return suspPGQ(Op::Above, p, g, q); }
  N* aboveNestL(N* p, bool g, int k, N* q) {
    N* n = suspPGQ(Op::AboveNest, p, g, q);
    n->a = k;
    return n;
  }
  N* aboveNestTBL(N* p, bool g, int k, N* q) {
    N* n = suspPGQ(Op::AboveNestTB, p, g, q);
    n->a = k;
    return n;
  }
  N* nilAboveNestL(bool g, int k, N* q) {
    N* n = suspPGQ(Op::NilAboveNest, nullptr, g, q);
    n->a = k;
    return n;
  }
  N* mkNestL(int k, N* p) {
    N* n = susp1(Op::MkNest, p);
    n->a = k;
    return n;
  }
  N* sepXL(bool g, const Doc* b, const Doc* e) { return suspList(Op::SepX, g, nullptr, 0, b, e); }
  N* sep1L(bool g, N* p, int k, const Doc* b, const Doc* e) { return suspList(Op::Sep1, g, p, k, b, e); }
  N* sepNBL(bool g, N* p, int k, const Doc* b, const Doc* e) { return suspList(Op::SepNB, g, p, k, b, e); }
  N* fillL(bool g, const Doc* b, const Doc* e) { return suspList(Op::Fill, g, nullptr, 0, b, e); }
  N* fill1L(bool g, N* p, int k, const Doc* b, const Doc* e) { return suspList(Op::Fill1, g, p, k, b, e); }
  N* fillNBL(bool g, N* p, int k, const Doc* b, const Doc* e) { return suspList(Op::FillNB, g, p, k, b, e); }
  N* horizL(bool g, const Doc* b, const Doc* e) { return suspList(Op::Horiz, g, nullptr, 0, b, e); }
  N* vertL(bool g, const Doc* b, const Doc* e) { return suspList(Op::Vert, g, nullptr, 0, b, e); }
  N* oneLinerL(N* p) { return susp1(Op::OneLiner, p); }
  N* elideNestL(N* p) { return susp1(Op::ElideNest, p); }
  N* highlightL(Style s, N* p) {
    N* n = susp1(Op::Highlight, p);
    n->style = s;
    return n;
  }
  N* get1L(int w, int sl, N* p) {
    N* n = susp1(Op::Get1, p);
    n->a = w;
    n->b = sl;
    return n;
  }

  // -- evaluation of one suspension; the result may itself be a suspension --
  N* eval(N* x) {
    switch (x->op) {
      case Op::Conv: return conv(x->user);
      case Op::Reduce: return reduce(x->p);
      case Op::Beside: return besideE(x->p, x->g, x->q);
      case Op::BesideTB: {
        N* p = whnf(x->p);
        return p->kind == K::Empty ? nilBeside(x->g, x->q) : besideE(p, x->g, x->q);
      }
      case Op::NilBeside: return nilBeside(x->g, x->q);
      case Op::Above: return aboveE(x->p, x->g, x->q);
      case Op::AboveNest: return aboveNest(x->p, x->g, x->a, x->q);
      case Op::AboveNestTB: {
        N* p = whnf(x->p);
        return p->kind == K::Empty ? nilAboveNest(x->g, x->a, x->q) : aboveNest(p, x->g, x->a, x->q);
      }
      case Op::NilAboveNest: return nilAboveNest(x->g, x->a, x->q);
      case Op::MkNest: return mkNest(x->a, x->p);
      case Op::SepX: return sepX(x->g, x->list.b, x->list.e);
      case Op::Sep1: return sep1(x->g, x->p, x->a, x->list.b, x->list.e);
      case Op::SepNB: return sepNB(x->g, x->p, x->a, x->list.b, x->list.e);
      case Op::Fill: return fill(x->g, x->list.b, x->list.e);
      case Op::Fill1: return fill1(x->g, x->p, x->a, x->list.b, x->list.e);
      case Op::FillNB: return fillNB(x->g, x->p, x->a, x->list.b, x->list.e);
      case Op::OneLiner: return oneLiner(x->p);
      case Op::ElideNest: {
        N* p = whnf(x->p);
        return p->kind == K::Nest ? p->p : p;
      }
      case Op::Horiz: return listComposition(K::Beside, x->g, x->list.b, x->list.e);
      case Op::Vert: return listComposition(K::Above, x->g, x->list.b, x->list.e);
      case Op::Highlight: return highlightE(x->style, x->p);
      case Op::Get: return get(x->a, x->p);
      case Op::Get1: return get1(x->a, x->b, x->p);
    }
    unreachable("Doc eval");
  }

  N* conv(const DocNode* u) {
    using namespace detail;
    return std::visit(
        [&](const auto& n) -> N* {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, TextNode>) {
            return textBeside(Piece{n.s.data(), static_cast<std::uint32_t>(n.s.size()), PK::Str,
                                    Style::Keyword},
                              n.width, &kEmpty);
          } else if constexpr (std::is_same_v<T, BesideNode>) {
            return composition(K::Beside, convL(n.p), n.g, convL(n.q));
          } else if constexpr (std::is_same_v<T, AboveNode>) {
            return composition(K::Above, convL(n.p), n.g, convL(n.q));
          } else if constexpr (std::is_same_v<T, NestNode>) {
            return mkNest(n.k, reduceL(convL(n.d)));
          } else if constexpr (std::is_same_v<T, StyleNode>) {
            return highlightE(n.style, reduceL(convL(n.d)));
          } else {
            const Doc* b = n.items.data();
            const Doc* e = b + n.items.size();
            switch (n.kind) {
              case ListKind::Hcat: return listComposition(K::Beside, false, b, e);
              case ListKind::Hsep: return listComposition(K::Beside, true, b, e);
              case ListKind::Vcat: return listComposition(K::Above, false, b, e);
              case ListKind::VcatNoOverlap: return listComposition(K::Above, true, b, e);
              case ListKind::Sep: return sepX(true, b, e);
              case ListKind::Cat: return sepX(false, b, e);
              case ListKind::Fsep: return fill(true, b, e);
              case ListKind::Fcat: return fill(false, b, e);
            }
            unreachable("Doc conv list");
          }
        },
        u->v);
  }

  // A right-nested chain of compositions over list items (none empty).
  N* listComposition(K kind, bool g, const Doc* b, const Doc* e) {
    if (b == e) return &kEmpty;
    if (b + 1 == e) return convL(*b);
    N* rest = suspList(kind == K::Beside ? Op::Horiz : Op::Vert, g, nullptr, 0, b + 1, e);
    return composition(kind, convL(*b), g, rest);
  }

  N* reduce(N* p) {
    N* d = whnf(p);
    if (d->kind == K::Beside) return besideE(d->p, d->g, reduceL(d->q));
    if (d->kind == K::Above) return aboveE(d->p, d->g, reduceL(d->q));
    return d;
  }

  // p <g> q, where q is reduced.
  N* besideE(N* p, bool g, N* q) {
    for (;;) {
      N* d = whnf(p);
      switch (d->kind) {
        case K::NoDoc: return &kNoDoc;
        case K::Union: return unionN(besideL(d->p, g, q), besideL(d->q, g, q));
        case K::Empty: return q;
        case K::Nest: return nestN(d->a, besideL(d->p, g, q));
        case K::Beside:
          if (d->g == g) {
            q = besideL(d->q, g, q);
            p = d->p;
          } else {
            p = reduceL(d);
          }
          continue;
        case K::Above: p = reduceL(d); continue;
        case K::NilAbove: return nilAbove(besideL(d->p, g, q));
        case K::TextBeside: return textBeside(d->piece, d->a, besideTBL(d->p, g, q));
        case K::Susp: break;
      }
      unreachable("Doc beside");
    }
  }

  N* nilBeside(bool g, N* q) {
    for (;;) {
      N* d = whnf(q);
      if (d->kind == K::Empty) return &kEmpty;
      if (d->kind == K::Nest) {
        q = d->p;
        continue;
      }
      return g ? textBeside(spaces(1), 1, d) : d;
    }
  }

  // p $g$ q, where q is reduced.
  N* aboveE(N* p, bool g, N* q) {
    for (;;) {
      N* d = whnf(p);
      if (d->kind == K::Above) {
        q = aboveL(d->q, g, q);
        g = d->g;
        p = d->p;
        continue;
      }
      if (d->kind == K::Beside) return aboveNest(reduceL(d), g, 0, q);
      return aboveNest(d, g, 0, q);
    }
  }

  // p $g$ nest k q.
  N* aboveNest(N* p, bool g, int k, N* q) {
    for (;;) {
      N* d = whnf(p);
      switch (d->kind) {
        case K::NoDoc: return &kNoDoc;
        case K::Union: return unionN(aboveNestL(d->p, g, k, q), aboveNestL(d->q, g, k, q));
        case K::Empty: return mkNest(k, q);
        case K::Nest: return nestN(d->a, aboveNestL(d->p, g, k - d->a, q));
        case K::NilAbove: return nilAbove(aboveNestL(d->p, g, k, q));
        case K::TextBeside: return textBeside(d->piece, d->a, aboveNestTBL(d->p, g, k - d->a, q));
        case K::Beside:
        case K::Above: p = reduceL(d); continue;
        case K::Susp: break;
      }
      unreachable("Doc aboveNest");
    }
  }

  // text s <> (text "" $g$ nest k q): the overlap rule lives here.
  N* nilAboveNest(bool g, int k, N* q) {
    for (;;) {
      N* d = whnf(q);
      if (d->kind == K::Empty) return &kEmpty;
      if (d->kind == K::Nest) {
        k += d->a;
        q = d->p;
        continue;
      }
      if (!g && k > 0) return textBeside(spaces(k), k, d);
      return nilAbove(nestNow(k, d));
    }
  }

  N* nestNow(int k, N* d) {
    if (d->kind == K::NoDoc) return &kNoDoc;
    if (k == 0) return d;
    return nestN(k, d);
  }

  N* mkNest(int k, N* p) {
    for (;;) {
      N* d = whnf(p);
      switch (d->kind) {
        case K::Nest:
          k += d->a;
          p = d->p;
          continue;
        case K::NoDoc: return &kNoDoc;
        case K::Empty: return &kEmpty;
        default: return k == 0 ? d : nestN(k, d);
      }
    }
  }

  N* mkUnion(N* p, N* q) {
    N* d = whnf(p);
    return d->kind == K::Empty ? &kEmpty : unionN(d, q);
  }

  // -- sep and cat --
  N* sepX(bool g, const Doc* b, const Doc* e) {
    if (b == e) return &kEmpty;
    return sep1(g, reduceL(convL(*b)), 0, b + 1, e);
  }

  N* sep1(bool g, N* p, int k, const Doc* b, const Doc* e) {
    for (;;) {
      N* d = whnf(p);
      switch (d->kind) {
        case K::NoDoc: return &kNoDoc;
        case K::Union:
          return unionN(sep1L(g, d->p, k, b, e), aboveNestL(d->q, false, k, reduceL(vertL(false, b, e))));
        case K::Empty: return mkNest(k, sepXL(g, b, e));
        case K::Nest: return nestN(d->a, sep1L(g, d->p, k - d->a, b, e));
        case K::NilAbove: return nilAbove(aboveNestL(d->p, false, k, reduceL(vertL(false, b, e))));
        case K::TextBeside: return textBeside(d->piece, d->a, sepNBL(g, d->p, k - d->a, b, e));
        case K::Beside:
        case K::Above: p = reduceL(d); continue;
        case K::Susp: break;
      }
      unreachable("Doc sep1");
    }
  }

  // After text of the first item has been found.
  N* sepNB(bool g, N* p, int k, const Doc* b, const Doc* e) {
    N* d = whnf(p);
    while (d->kind == K::Nest) d = whnf(d->p);
    if (d->kind == K::Empty) {
      return mkUnion(oneLinerL(nilBesideL(g, reduceL(horizL(g, b, e)))),
                     nilAboveNestL(false, k, reduceL(vertL(false, b, e))));
    }
    return sep1(g, d, k, b, e);
  }

  // -- fsep and fcat --
  N* fill(bool g, const Doc* b, const Doc* e) {
    if (b == e) return &kEmpty;
    return fill1(g, reduceL(convL(*b)), 0, b + 1, e);
  }

  N* fill1(bool g, N* p, int k, const Doc* b, const Doc* e) {
    for (;;) {
      N* d = whnf(p);
      switch (d->kind) {
        case K::NoDoc: return &kNoDoc;
        case K::Union: return unionN(fill1L(g, d->p, k, b, e), aboveNestL(d->q, false, k, fillL(g, b, e)));
        case K::Empty: return mkNest(k, fillL(g, b, e));
        case K::Nest: return nestN(d->a, fill1L(g, d->p, k - d->a, b, e));
        case K::NilAbove: return nilAbove(aboveNestL(d->p, false, k, fillL(g, b, e)));
        case K::TextBeside: return textBeside(d->piece, d->a, fillNBL(g, d->p, k - d->a, b, e));
        case K::Beside:
        case K::Above: p = reduceL(d); continue;
        case K::Susp: break;
      }
      unreachable("Doc fill1");
    }
  }

  N* fillNB(bool g, N* p, int k, const Doc* b, const Doc* e) {
    N* d = whnf(p);
    while (d->kind == K::Nest) d = whnf(d->p);
    if (d->kind != K::Empty) return fill1(g, d, k, b, e);
    while (b != e && b->isEmpty()) ++b;
    if (b == e) return &kEmpty;
    // The next item either continues this line as one line, or starts the rest below.
    N* item = elideNestL(oneLinerL(reduceL(convL(*b))));
    N* sameLine = nilBeside(g, fill1L(g, item, g ? k - 1 : k, b + 1, e));
    return mkUnion(sameLine, nilAboveNestL(false, k, fillL(g, b, e)));
  }

  N* oneLiner(N* p) {
    for (;;) {
      N* d = whnf(p);
      switch (d->kind) {
        case K::NoDoc:
        case K::NilAbove: return &kNoDoc;
        case K::Empty: return &kEmpty;
        case K::TextBeside: return textBeside(d->piece, d->a, oneLinerL(d->p));
        case K::Nest: return nestN(d->a, oneLinerL(d->p));
        case K::Union: p = d->p; continue;
        case K::Beside:
        case K::Above: p = reduceL(d); continue;
        case K::Susp: break;
      }
      unreachable("Doc oneLiner");
    }
  }

  // The marks go around the first text, inside leading nests and into both alternatives, so a
  // highlighted document lays out exactly as the plain one.
  N* highlightE(Style s, N* p) {
    for (;;) {
      N* d = whnf(p);
      switch (d->kind) {
        case K::Empty: return &kEmpty;
        case K::NoDoc: return &kNoDoc;
        case K::Nest: return nestN(d->a, highlightL(s, d->p));
        case K::Union: return unionN(highlightL(s, d->p), highlightL(s, d->q));
        case K::Beside:
        case K::Above: p = reduceL(d); continue;
        case K::NilAbove:
        case K::TextBeside:
          return markNode(PK::Open, s, besideL(d, false, markNode(PK::Close, s, &kEmpty)));
        case K::Susp: break;
      }
      unreachable("Doc highlight");
    }
  }

  // -- choosing the layout: w is the width left from the line's indentation --
  N* get(int w, N* p) {
    for (;;) {
      N* d = whnf(p);
      switch (d->kind) {
        case K::Empty: return &kEmpty;
        case K::NoDoc: return &kNoDoc;
        case K::NilAbove: return nilAbove(getL(w, d->p));
        case K::TextBeside: return textBeside(d->piece, d->a, get1L(w, d->a, d->p));
        case K::Nest: return nestN(d->a, getL(w - d->a, d->p));
        case K::Union: return nicest(w, 0, getL(w, d->p), getL(w, d->q));
        case K::Beside:
        case K::Above: p = reduceL(d); continue;
        case K::Susp: break;
      }
      unreachable("Doc get");
    }
  }

  // sl: width of the text already on this line after its indentation.
  N* get1(int w, int sl, N* p) {
    for (;;) {
      N* d = whnf(p);
      switch (d->kind) {
        case K::Empty: return &kEmpty;
        case K::NoDoc: return &kNoDoc;
        case K::NilAbove: return nilAbove(getL(w - sl, d->p));
        case K::TextBeside: return textBeside(d->piece, d->a, get1L(w, sl + d->a, d->p));
        case K::Nest: p = d->p; continue;
        case K::Union: return nicest(w, sl, get1L(w, sl, d->p), get1L(w, sl, d->q));
        case K::Beside:
        case K::Above: p = reduceL(d); continue;
        case K::Susp: break;
      }
      unreachable("Doc get1");
    }
  }

  N* nicest(int w, int sl, N* p, N* q) { return fits(std::min(w, ribbon_) - sl, p) ? p : q; }

  // Whether the first line of a chosen layout fits in n columns.
  bool fits(int n, N* p) {
    for (;;) {
      if (n < 0) return false;
      N* d = whnf(p);
      switch (d->kind) {
        case K::Empty:
        case K::NilAbove: return true;
        case K::NoDoc: return false;
        case K::TextBeside:
          n -= d->a;
          p = d->p;
          continue;
        case K::Nest: p = d->p; continue;
        default: unreachable("Doc fits");
      }
    }
  }

  Arena& arena_;
  int ribbon_;
};

// Rendering borrows a per-thread arena; a nested render (from a markup callback) gets its own.
struct ArenaLease {
  ArenaLease() {
    if (busy()) {
      own = std::make_unique<Arena>();
      arena = own.get();
    } else {
      busy() = true;
      arena = &shared();
    }
  }
  ~ArenaLease() {
    if (!own) {
      arena->reset();
      busy() = false;
    }
  }
  static Arena& shared() {
    thread_local Arena a;
    return a;
  }
  static bool& busy() {
    thread_local bool b = false;
    return b;
  }
  Arena* arena;
  std::unique_ptr<Arena> own;
};

int roundHalfEven(double x) {
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(x);
  std::fesetround(saved);
  return static_cast<int>(r);
}

void emitPiece(std::string& out, const Piece& s, const StyleMarkup* markup) {
  switch (s.kind) {
    case PK::Str: out.append(s.data, s.len); break;
    case PK::Spaces: out.append(s.len, ' '); break;
    case PK::Open:
      if (markup) out += (*markup)(s.style, true);
      break;
    case PK::Close:
      if (markup) out += (*markup)(s.style, false);
      break;
  }
}

std::string display(const RenderStyle& style, const Doc& doc, const StyleMarkup* markup) {
  std::string out;
  if (doc.isEmpty()) return out;
  ArenaLease lease;
  const int ribbon = roundHalfEven(static_cast<double>(style.lineLength) / style.ribbonsPerLine);
  Engine eng(*lease.arena, ribbon);
  if (style.mode == Mode::OneLineMode) {
    // Alternatives take their second (broken) branch; every break becomes one blank.
    N* p = eng.reduceL(eng.convL(doc));
    for (;;) {
      N* d = eng.whnf(p);
      switch (d->kind) {
        case K::Empty: return out;
        case K::Union: p = d->q; continue;
        case K::Nest: p = d->p; continue;
        case K::NilAbove:
          out += ' ';
          p = d->p;
          continue;
        case K::TextBeside:
          emitPiece(out, d->piece, markup);
          p = d->p;
          continue;
        default: unreachable("Doc one-line display");
      }
    }
  }
  N* p = eng.getL(style.lineLength, eng.reduceL(eng.convL(doc)));
  int k = 0;          // indentation of the line about to start
  bool inLine = false;  // text has been written on the current line; k is then its column
  for (;;) {
    N* d = eng.whnf(p);
    switch (d->kind) {
      case K::Empty: return out;
      case K::Nest:
        if (!inLine) k += d->a;
        p = d->p;
        continue;
      case K::NilAbove:
        out += '\n';
        inLine = false;
        p = d->p;
        continue;
      case K::TextBeside:
        if (!inLine) {
          if (k > 0) out.append(static_cast<std::size_t>(k), ' ');
          inLine = true;
        }
        emitPiece(out, d->piece, markup);
        k += d->a;
        p = d->p;
        continue;
      default: unreachable("Doc display");
    }
  }
}

}  // namespace

std::string render(const Doc& d) { return display(RenderStyle{}, d, nullptr); }

std::string renderStyle(const RenderStyle& style, const Doc& d) { return display(style, d, nullptr); }

std::string renderOneLine(const Doc& d) {
  return display(RenderStyle{Mode::OneLineMode, 100, 1.5}, d, nullptr);
}

std::string renderHighlighted(const RenderStyle& style, const Doc& d, const StyleMarkup& markup) {
  return display(style, d, &markup);
}

}  // namespace utils
