// Differential check of the lazy layout engine: a direct, eager transcription of the reduction
// equations (fine for small documents, exponential for large ones) must give the same text for
// many random documents, widths and ribbons.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "utils/Doc.hpp"

namespace doc_reference_test {

using namespace utils;

// Eager documents: Empty, NoDoc, Text beside, NilAbove, Nest, Union, Beside, Above.
enum class RK { Empty, NoDoc, Text, NilAbove, Nest, Union, Beside, Above };
struct R;
using RP = std::shared_ptr<const R>;
// An immutable node, so subtrees can be shared freely. The kind decides which fields count: Text
// has its string s, width n and the rest p; Nest has n and p; NilAbove, a line break, has p;
// Union, Beside and Above have p and q. The flag g means a blank between the sides for Beside and
// no overlap for Above.
struct R {
  RK k;
  std::string s;
  int n = 0;  // width or nest amount
  bool g = false;
  RP p, q;
};

RP mk(RK k, RP p = nullptr, RP q = nullptr, int n = 0, bool g = false, std::string s = {}) {
  return std::make_shared<const R>(R{k, std::move(s), n, g, std::move(p), std::move(q)});
}
// Empty also ends each finished layout, while NoDoc marks a layout that cannot exist and that fits
// must reject.
const RP kE = mk(RK::Empty);
const RP kNo = mk(RK::NoDoc);
RP tb(const std::string& s, int n, RP p) {
  return mk(RK::Text, std::move(p), nullptr, n, false, s);
}
RP na(RP p) {
  return mk(RK::NilAbove, std::move(p));
}
RP ne(int k, RP p) {
  return mk(RK::Nest, std::move(p), nullptr, k);
}
RP un(RP p, RP q) {
  return mk(RK::Union, std::move(p), std::move(q));
}

// Keeps at most one Nest at the top: 2 around a Nest of 3 becomes a single 5, and a sum of 0
// leaves no node. Empty stays Empty, so that it remains neutral in later compositions.
RP mkNest(int k, RP p) {
  while (p->k == RK::Nest) k += p->n, p = p->p;
  if (p->k == RK::NoDoc || p->k == RK::Empty) return p;
  return k == 0 ? p : ne(k, p);
}
// If the one-line form is empty there is nothing left to place, so no choice is recorded.
RP mkUnion(RP p, RP q) {
  return p->k == RK::Empty ? kE : un(p, q);
}
RP reduce(const RP& d);
RP beside(const RP& p, bool g, const RP& q);
// Joins p to the end of a text. A nest has no effect in the middle of a line and is dropped, and
// the blank is added only when something follows it.
RP nilBeside(bool g, const RP& p) {
  if (p->k == RK::Empty) return kE;
  if (p->k == RK::Nest) return nilBeside(g, p->p);
  return g ? tb(" ", 1, p) : p;
}
// Expects q already reduced and gives a reduced result. It walks down p to the end of its last
// line and attaches q there, in both branches of a union.
RP beside(const RP& p, bool g, const RP& q) {
  switch (p->k) {
    case RK::NoDoc:
      return kNo;
    case RK::Union:
      return un(beside(p->p, g, q), beside(p->q, g, q));
    case RK::Empty:
      return q;
    case RK::Nest:
      return ne(p->n, beside(p->p, g, q));
    case RK::Beside:
      // Joins of the same kind are regrouped to the right, (a b) c into a (b c). With different
      // blanks that is not possible, so the left side is reduced first.
      if (p->g == g) return beside(p->p, g, beside(p->q, g, q));
      return beside(reduce(p), g, q);
    case RK::Above:
      return beside(reduce(p), g, q);
    case RK::NilAbove:
      return na(beside(p->p, g, q));
    case RK::Text:
      return tb(p->s, p->n, p->p->k == RK::Empty ? nilBeside(g, q) : beside(p->p, g, q));
  }
  return nullptr;
}
// Places q after a finished text, with k the indentation of q counted from the current column. For
// "x1234" above a nest of 6, k is 6 - 5 = 1, so one blank is written and q shares the line. With
// six characters k is 0 and q starts a new line.
RP nilAboveNest(bool g, int k, const RP& q) {
  if (q->k == RK::Empty) return kE;
  if (q->k == RK::Nest) return nilAboveNest(g, k + q->n, q->p);
  if (!g && k > 0) return tb(std::string(k, ' '), k, q);
  return na(mkNest(k, q));
}
// Puts q below p, with k the indentation of q relative to the current position in p. Passing a
// nest or a text subtracts its amount from k, so q keeps its absolute column. Both p and q must be
// reduced, since a Beside or Above has no case here.
RP aboveNest(const RP& p, bool g, int k, const RP& q) {
  switch (p->k) {
    case RK::NoDoc:
      return kNo;
    case RK::Union:
      return un(aboveNest(p->p, g, k, q), aboveNest(p->q, g, k, q));
    case RK::Empty:
      return mkNest(k, q);
    case RK::Nest:
      return ne(p->n, aboveNest(p->p, g, k - p->n, q));
    case RK::NilAbove:
      return na(aboveNest(p->p, g, k, q));
    case RK::Text: {
      const int k1 = k - p->n;
      return tb(p->s, p->n,
                p->p->k == RK::Empty ? nilAboveNest(g, k1, q) : aboveNest(p->p, g, k1, q));
    }
    default:
      return nullptr;
  }
}
RP above(const RP& p, bool g, const RP& q) {
  // The inner pair keeps its own overlap flag when the stack is regrouped to the right.
  if (p->k == RK::Above) return above(p->p, p->g, above(p->q, g, q));
  return aboveNest(reduce(p), g, 0, reduce(q));
}
// Removes Beside and Above from the top of a document, which the functions that switch on the kind
// rely on. It does not look below other kinds, so whatever is put under them must be reduced
// already.
RP reduce(const RP& d) {
  if (d->k == RK::Beside) return beside(d->p, d->g, reduce(d->q));
  if (d->k == RK::Above) return above(d->p, d->g, reduce(d->q));
  return d;
}
// An empty side vanishes together with its blank or line break. Later steps can therefore assume
// that a Beside or Above has no side that is plainly Empty.
RP compose(RK k, const RP& p, bool g, const RP& q) {
  if (q->k == RK::Empty) return p;
  if (p->k == RK::Empty) return q;
  return mk(k, p, q, 0, g);
}
RP foldr(RK k, bool g, const std::vector<RP>& xs, std::size_t i = 0) {
  return i == xs.size() ? kE : compose(k, xs[i], g, foldr(k, g, xs, i + 1));
}
using Items = std::vector<RP>;
Items tail(const Items& xs) {
  return Items(xs.begin() + 1, xs.end());
}
// Keeps the layouts of a reduced document that have no line break: a break turns into NoDoc, and a
// union keeps its first branch, where the flatter form is.
RP oneLiner(const RP& p) {
  switch (p->k) {
    case RK::NilAbove:
      return kNo;
    case RK::Text:
      return tb(p->s, p->n, oneLiner(p->p));
    case RK::Nest:
      return ne(p->n, oneLiner(p->p));
    case RK::Union:
      return oneLiner(p->p);
    default:
      return p;
  }
}
RP sepX(bool g, const Items& ys);
RP sep1(bool g, const RP& p, int k, const Items& ys);
// Reached at the end of a text of the first item. Once that item is finished, the rest goes either
// beside it on one line or below it, stacked. With no items left both forms are empty and mkUnion
// returns Empty.
RP sepNB(bool g, const RP& p, int k, const Items& ys) {
  if (p->k == RK::Nest) return sepNB(g, p->p, k, ys);
  if (p->k != RK::Empty) return sep1(g, p, k, ys);
  return mkUnion(oneLiner(nilBeside(g, reduce(foldr(RK::Beside, g, ys)))),
                 nilAboveNest(false, k, reduce(foldr(RK::Above, false, ys))));
}
RP sep1(bool g, const RP& p, int k, const Items& ys) {
  switch (p->k) {
    case RK::NoDoc:
      return kNo;
    case RK::Union:
      // Only the first branch may continue on the same line; after the second, which has broken,
      // the remaining items are stacked.
      return un(sep1(g, p->p, k, ys),
                aboveNest(p->q, false, k, reduce(foldr(RK::Above, false, ys))));
    case RK::Empty:
      return mkNest(k, sepX(g, ys));
    case RK::Nest:
      return ne(p->n, sep1(g, p->p, k - p->n, ys));
    // The first item already spans several lines, so the one-line form is no longer offered.
    case RK::NilAbove:
      return na(aboveNest(p->p, false, k, reduce(foldr(RK::Above, false, ys))));
    case RK::Text:
      return tb(p->s, p->n, sepNB(g, p->p, k - p->n, ys));
    default:
      return nullptr;
  }
}
RP sepX(bool g, const Items& ys) {
  return ys.empty() ? kE : sep1(g, reduce(ys[0]), 0, tail(ys));
}
RP fill(bool g, const Items& ys);
RP fill1(bool g, const RP& p, int k, const Items& ys);
// Decides item by item, unlike sepNB: the next item goes on this line if it fits there, else a new
// line starts and the fill goes on from that item.
RP fillNB(bool g, const RP& p, int k, const Items& ys) {
  if (p->k == RK::Nest) return fillNB(g, p->p, k, ys);
  if (p->k != RK::Empty) return fill1(g, p, k, ys);
  if (ys.empty()) return kE;
  if (ys[0]->k == RK::Empty) return fillNB(g, p, k, tail(ys));
  RP y = oneLiner(reduce(ys[0]));
  // The item lands beside text, where its nest would have no effect.
  if (y->k == RK::Nest) y = y->p;
  // The blank before the item uses one column, so k drops by one to keep the items after it at the
  // same indentation.
  return mkUnion(nilBeside(g, fill1(g, y, g ? k - 1 : k, tail(ys))),
                 nilAboveNest(false, k, fill(g, ys)));
}
RP fill1(bool g, const RP& p, int k, const Items& ys) {
  switch (p->k) {
    case RK::NoDoc:
      return kNo;
    case RK::Union:
      // As in sep1, an item laid out over several lines sends the remaining fill below it.
      return un(fill1(g, p->p, k, ys), aboveNest(p->q, false, k, fill(g, ys)));
    case RK::Empty:
      return mkNest(k, fill(g, ys));
    case RK::Nest:
      return ne(p->n, fill1(g, p->p, k - p->n, ys));
    case RK::NilAbove:
      return na(aboveNest(p->p, false, k, fill(g, ys)));
    case RK::Text:
      return tb(p->s, p->n, fillNB(g, p->p, k - p->n, ys));
    default:
      return nullptr;
  }
}
RP fill(bool g, const Items& ys) {
  return ys.empty() ? kE : fill1(g, reduce(ys[0]), 0, tail(ys));
}

// Tests only the current line, up to its first break or end. Using exactly n columns still fits,
// since the budget must fall below zero to fail.
bool fits(int n, RP p) {
  for (;; p = p->p) {
    if (n < 0) return false;
    if (p->k != RK::Text) return p->k != RK::NoDoc;
    n -= p->n;
  }
}
// Picks one branch at each union, with r the ribbon width. In get the position is the start of a
// line, with w columns left after the indentation; in get1, sl of those columns are already taken
// by text.
struct Best {
  int r;
  RP get(int w, const RP& p) const {
    switch (p->k) {
      case RK::NilAbove:
        return na(get(w, p->p));
      case RK::Text:
        return tb(p->s, p->n, get1(w, p->n, p->p));
      case RK::Nest:
        // A nest takes columns from the page but not from the ribbon: nest 40 on a page of 100
        // leaves 60, which is then tighter than a ribbon of 67.
        return ne(p->n, get(w - p->n, p->p));
      case RK::Union:
        return nicest(w, 0, get(w, p->p), get(w, p->q));
      default:
        return p;
    }
  }
  RP get1(int w, int sl, const RP& p) const {
    switch (p->k) {
      case RK::NilAbove:
        // After a break, indentation is counted from the column where the text ended, so sl is
        // taken off the width here and a negative nest gives it back.
        return na(get(w - sl, p->p));
      case RK::Text:
        return tb(p->s, p->n, get1(w, sl + p->n, p->p));
      case RK::Nest:
        return get1(w, sl, p->p);
      case RK::Union:
        return nicest(w, sl, get1(w, sl, p->p), get1(w, sl, p->q));
      default:
        return p;
    }
  }
  // The second branch is taken without a test, so text too wide for both still gets a layout. Both
  // arguments are evaluated in full before the choice, which makes large documents costly.
  RP nicest(int w, int sl, RP p, RP q) const { return fits(std::min(w, r) - sl, p) ? p : q; }
};
// Writes a layout whose unions have been resolved. The column k also grows with text, because a
// nest after a break is relative to the end of the line above. A negative column is written as
// zero blanks.
std::string display(RP p) {
  std::string out;
  int k = 0;
  bool inLine = false;
  for (;; p = p->p) {
    if (p->k == RK::Empty) return out;
    if (p->k == RK::Nest && !inLine) k += p->n;
    if (p->k == RK::NilAbove) out += '\n', inLine = false;
    if (p->k == RK::Text) {
      if (!inLine) out += std::string(std::max(k, 0), ' '), inLine = true;
      out += p->s, k += p->n;
    }
  }
}
// Needs no choice by width: it takes the second, stacked branch of a union and writes each break
// as one blank. This is why a cat of "a" and "b" gives "a b" and not "ab".
std::string oneLine(RP p) {
  std::string out;
  for (;;) {
    if (p->k == RK::Empty) return out;
    if (p->k == RK::NilAbove) out += ' ';
    if (p->k == RK::Text) out += p->s;
    p = p->k == RK::Union ? p->q : p->p;
  }
}

// A random document built twice: as a Doc and as its eager counterpart.
struct Gen {
  std::mt19937 rng;
  int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
  // Both halves are built from the same draws, so they describe one document. A depth of 0 forces
  // a leaf, which ends the recursion.
  std::pair<Doc, RP> doc(int depth) {
    if (depth == 0 || pick(4) == 0) {
      if (pick(10) == 0) return {emptyDoc(), kE};
      // Length 0 gives an empty text, which still takes up a line or a blank, unlike the empty
      // document above.
      const int len = std::vector<int>{0, 1, 1, 2, 3, 4, 6, 9}[pick(8)];
      std::string s;
      for (int i = 0; i < len; ++i) s += static_cast<char>('a' + pick(8));
      return {text(s), tb(s, len, kE)};
    }
    // Binary compositions 4 in 9, nest, highlight, lists 3 in 9: lists multiply the eager work.
    switch (pick(9)) {
      case 0:
      case 1:
      case 2:
      case 3: {
        auto [a, ra] = doc(depth - 1);
        auto [b, rb] = doc(depth - 1);
        const int op = pick(4);
        const bool g = op % 2 == 1;
        if (op < 2) return {g ? besideSp(a, b) : beside(a, b), compose(RK::Beside, ra, g, rb)};
        return {g ? aboveNoOverlap(a, b) : above(a, b), compose(RK::Above, ra, g, rb)};
      }
      case 4: {
        const int k = std::vector<int>{-2, 1, 2, 3, 5}[pick(5)];
        auto [a, ra] = doc(depth - 1);
        // The operand is reduced first because reduce stops at a Nest, and a composition left
        // below one would reach a case that aboveNest and sep1 do not handle.
        return {nest(k, a), mkNest(k, reduce(ra))};
      }
      case 5: {
        auto [a, ra] = doc(depth - 1);
        // Marks have no width and are absent from plain text, so the eager side stays as it is.
        return {highlight(Style::Keyword, a), ra};
      }
      default: {
        std::vector<Doc> ds;
        Items rs;
        // Draws 0 to 5 items once, so empty lists and lists of one are covered too.
        for (int i = pick(6); i > 0; --i) {
          auto [d, r] = doc(depth - 1);
          ds.push_back(d);
          rs.push_back(r);
        }
        switch (pick(7)) {
          case 0:
            return {sep(ds), sepX(true, rs)};
          case 1:
            return {cat(ds), sepX(false, rs)};
          case 2:
            return {fsep(ds), fill(true, rs)};
          case 3:
            return {fcat(ds), fill(false, rs)};
          case 4:
            return {hsep(ds), foldr(RK::Beside, true, rs)};
          case 5:
            return {hcat(ds), foldr(RK::Beside, false, rs)};
          default:
            return {vcat(ds), foldr(RK::Above, false, rs)};
        }
      }
    }
  }
};

TEST(DocReference, LazyEngineMatchesTheEagerEquations) {
  Gen gen{std::mt19937(20261214)};
  const std::vector<int> widths = {1, 3, 5, 8, 10, 15, 20, 30};
  // A factor of 0.7 makes the ribbon wider than the page, for instance 14 on 10 columns, so that
  // the page width alone sets the limit.
  const std::vector<double> ribbons = {0.7, 1.0, 1.5, 2.0};
  for (int i = 0; i < 3000; ++i) {
    auto [d, r] = gen.doc(2 + gen.pick(4));
    const RenderStyle style{Mode::PageMode, widths[gen.pick(8)], ribbons[gen.pick(4)]};
    // Rounds halves to the even number in the default rounding mode: 15 / 2.0 = 7.5 gives 8, while
    // 5 / 2.0 = 2.5 gives 2. The expected ribbon must round as the engine does, or layouts at the
    // limit would differ.
    const int ribbon = static_cast<int>(std::nearbyint(style.lineLength / style.ribbonsPerLine));
    const RP reduced = reduce(r);
    ASSERT_EQ(renderStyle(style, d), display(Best{ribbon}.get(style.lineLength, reduced)))
        << "case " << i;
    ASSERT_EQ(renderOneLine(d), oneLine(reduced)) << "case " << i;
  }
}

// The shape of printed formulas: each level a sep or fill of a parenthesised operand with its
// connective and the parenthesised rest, so the inner text sits inside many enclosing `<>`.
TEST(DocReference, NestedParenthesisedSeparatorsMatchTheEagerEquations) {
  Gen gen{std::mt19937(1214)};
  auto paren = [](const Doc& d, const RP& r) {
    return std::pair{hcat({text("("), d, text(")")}),
                     foldr(RK::Beside, false, {tb("(", 1, kE), r, tb(")", 1, kE)})};
  };
  for (int i = 0; i < 300; ++i) {
    auto [d, r] = gen.doc(1);
    // Runs for 2 to 15 levels. Each puts the document so far in parentheses as the second item, so
    // it moves inward while both forms grow in step.
    for (int level = 2 + gen.pick(14); level > 0; --level) {
      auto [item, ri] = gen.doc(1 + gen.pick(2));
      auto [left, rl] = paren(item, ri);
      auto [right, rr] = paren(d, r);
      const std::vector<Doc> ds = {besideSp(left, text("&")), right};
      const Items rs = {compose(RK::Beside, rl, true, tb("&", 1, kE)), rr};
      switch (gen.pick(4)) {
        case 0:
          d = sep(ds), r = sepX(true, rs);
          break;
        case 1:
          d = cat(ds), r = sepX(false, rs);
          break;
        case 2:
          d = fsep(ds), r = fill(true, rs);
          break;
        default:
          d = fcat(ds), r = fill(false, rs);
          break;
      }
      // About a third of the levels add an indentation, which adds up along the enclosing levels.
      if (gen.pick(3) == 0) d = nest(2, d), r = mkNest(2, reduce(r));
    }
    // Widths run from 4 to 43, narrow enough to force breaks at many depths; at width 40 the
    // ribbon is 40 / 1.5, rounded to 27.
    const RenderStyle style{Mode::PageMode, 4 + gen.pick(40), 1.5};
    const int ribbon = static_cast<int>(std::nearbyint(style.lineLength / style.ribbonsPerLine));
    const RP reduced = reduce(r);
    ASSERT_EQ(renderStyle(style, d), display(Best{ribbon}.get(style.lineLength, reduced)))
        << "case " << i;
    ASSERT_EQ(renderOneLine(d), oneLine(reduced)) << "case " << i;
  }
}

}  // namespace doc_reference_test
