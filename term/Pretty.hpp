// Term printers in the concrete syntax of theories: what they print reads back with the term
// parser. Literals are printed by a given printer; `prettyNTerm` prints names and variables by
// their display texts.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "term/Codec.hpp"
#include "term/LTerm.hpp"
#include "term/MaudeSig.hpp"
#include "term/Subst.hpp"
#include "utils/ConjDisj.hpp"
#include "utils/Doc.hpp"

namespace term {

namespace detail {

// How an argument sits in its context: as a plain argument, as an operand of exponentiation or
// as an operand of an infix AC operator.
enum class TermCtx { Arg, ExpOperand, InfixOperand };

// The document of an application from the documents of its parts: the elements of a tuple for
// a pair, else the arguments.
template <class L>
utils::Doc prettyAppDoc(const Term<L>& t, TermCtx ctx, std::vector<utils::Doc> parts) {
  using utils::Doc;
  auto commaList = [&](std::string_view open, std::string_view close) {
    return utils::nestShort_(open, close, utils::fsep(utils::punctuate(utils::text(","), parts)));
  };
  const SymRec* r = t.symRec();
  const FunSym& f = r->sym;
  if (r == pairRec()) return commaList("<", ">");
  if (r == expRec()) {
    Doc d = utils::hcat({parts[0], utils::text("^"), parts[1]});
    return ctx == TermCtx::Arg ? d : utils::parens(d);
  }
  if (const auto* ac = std::get_if<AC>(&f); ac && !parts.empty()) {
    std::vector<Doc> ds;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i) ds.push_back(utils::text(acOperator(ac->sym)));
      ds.push_back(parts[i]);
    }
    Doc d = utils::hcat(ds);
    return ctx == TermCtx::Arg ? d : utils::parens(d);
  }
  if (r == oneRec()) return utils::text("1");
  if (r == natOneRec()) return utils::text("%1");
  if (isList(f)) return commaList("[", "]");
  std::string name = showFunSymName(f);
  if (parts.empty()) {
    // A zero-parameter macro symbol would read back as a variable without its parentheses.
    const auto* n = std::get_if<NoEq>(&f);
    if (n && n->privacy == Private && n->constructability == Destructor)
      return utils::text(name + "()");
    if (!n) return utils::text(name + "()");
    return utils::text(name);
  }
  return commaList(name + "(", ")");
}

// Tuples nested in the first element of a tuple hang one column further in per level; past this
// many levels they print as one paragraph instead, so that the text stays linear in the term.
inline constexpr std::size_t kHangingTuples = 16;

template <class L>
bool isPairTerm(const Term<L>& t) {
  return t.isApp() && t.symRec() == pairRec();
}

// How many tuples nest through first elements from `t` down, counted up to one past
// kHangingTuples.
template <class L>
std::size_t leftNestedDepth(const Term<L>& t) {
  std::size_t n = 0;
  for (const Term<L>* cur = &t; isPairTerm(*cur) && n <= kHangingTuples; cur = &cur->args()[0]) ++n;
  return n;
}

// <<<a, b>, c>, d> as "<" and one paragraph of "<<a,", "b>,", "c>," and "d>": the opening brackets
// lead the first element, each closing bracket follows the last element of its tuple, and broken
// lines align after the first bracket as a flat tuple's do.
inline utils::Doc leftNestedTupleDoc(const std::vector<bool>& closes,
                                     std::vector<utils::Doc> parts) {
  std::size_t levels = 0;
  for (bool c : closes) levels += c ? 1 : 0;
  std::vector<utils::Doc> items;
  items.reserve(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    std::string after = closes[i] ? ">" : "";
    if (!last) after += ",";
    std::vector<utils::Doc> item;
    if (i == 0) item.push_back(utils::text(std::string(levels - 1, '<')));
    item.push_back(std::move(parts[i]));
    item.push_back(utils::text(after));
    items.push_back(utils::hcat(item));
  }
  return utils::beside(utils::text("<"), utils::fsep(items));
}

// Built bottom-up with an explicit stack, so that no term is too deep to print.
template <class L, class LitDoc>
utils::Doc prettyTermIn(const LitDoc& litDoc, const Term<L>& t, TermCtx ctx) {
  using utils::Doc;
  struct Frame {
    const Term<L>* t;
    TermCtx ctx;
    TermCtx partCtx;
    std::vector<const Term<L>*> parts;
    std::size_t next;
    std::size_t base;  // where the documents of its parts start in `docs`
    // For a deep left-nested tuple: per part, whether a tuple closes after it.
    std::vector<bool> closes;
  };
  std::vector<Frame> frames;
  std::vector<Doc> docs;
  auto enter = [&](const Term<L>& x, TermCtx c) {
    if (x.isLit()) return docs.push_back(litDoc(x.getLit()));
    Frame fr{&x, c, TermCtx::Arg, {}, 0, docs.size(), {}};
    const SymRec* r = x.symRec();
    // Right-nested pairs print as one tuple.
    auto addTuple = [&](const Term<L>* cur) {
      while (cur->isApp() && cur->symRec() == pairRec()) {
        fr.parts.push_back(&cur->args()[0]);
        cur = &cur->args()[1];
      }
      fr.parts.push_back(cur);
    };
    if (r == pairRec() && leftNestedDepth(x) > kHangingTuples) {
      std::vector<const Term<L>*> spine{&x};
      while (isPairTerm(spine.back()->args()[0])) spine.push_back(&spine.back()->args()[0]);
      fr.parts.push_back(&spine.back()->args()[0]);
      for (std::size_t i = spine.size(); i-- > 0;) {
        fr.closes.resize(fr.parts.size(), false);
        if (i + 1 < spine.size()) fr.closes.back() = true;
        addTuple(&spine[i]->args()[1]);
      }
      fr.closes.resize(fr.parts.size(), false);
      fr.closes.back() = true;
    } else if (r == pairRec()) {
      addTuple(&x);
    } else {
      for (const auto& a : x.args()) fr.parts.push_back(&a);
      if (r == expRec()) {
        fr.partCtx = TermCtx::ExpOperand;
      } else if (isAC(r->sym)) {
        fr.partCtx = TermCtx::InfixOperand;
      }
    }
    frames.push_back(std::move(fr));
  };
  enter(t, ctx);
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.next < f.parts.size()) {
      const Term<L>& x = *f.parts[f.next++];
      enter(x, f.partCtx);
      continue;
    }
    std::vector<Doc> parts(
        std::make_move_iterator(docs.begin() + static_cast<std::ptrdiff_t>(f.base)),
        std::make_move_iterator(docs.end()));
    docs.resize(f.base);
    docs.push_back(f.closes.empty() ? prettyAppDoc(*f.t, f.ctx, std::move(parts))
                                    : leftNestedTupleDoc(f.closes, std::move(parts)));
    frames.pop_back();
  }
  return std::move(docs.back());
}

}  // namespace detail

// The document of a term, literals printed by `litDoc`.
template <class L, class LitDoc>
utils::Doc prettyTerm(const LitDoc& litDoc, const Term<L>& t) {
  return detail::prettyTermIn(litDoc, t, detail::TermCtx::Arg);
}

// Names and variables by their display texts.
template <class L>
utils::Doc prettyNTerm(const Term<L>& t) {
  return prettyTerm([](const L& l) { return utils::text(utils::show(l)); }, t);
}
inline utils::Doc prettyLNTerm(const LNTerm& t) {
  return prettyNTerm(t);
}

// A node id: the text of its display form.
utils::Doc prettyNodeId(const LVar& v);

// One document per binding, "x <~ t", in ascending order of the variables.
template <class K, class VarDoc, class LitDoc>
std::vector<utils::Doc> prettySubst(const VarDoc& varDoc, const LitDoc& litDoc,
                                    const Subst<K, LVar>& s) {
  std::vector<utils::Doc> out;
  for (const auto& [v, t] : s.sMap)
    out.push_back(utils::hsep({varDoc(v), utils::text("<~"), prettyTerm(litDoc, t)}));
  return out;
}

// A disjunction of fresh substitutions: each one in braces, numbered; "none" for no alternative.
utils::Doc prettyDisjLNSubstsVFresh(const utils::Disj<LNSubstVFresh>& d);

// The declared function symbols (except the excepted and the implicit ones) and the equations.
utils::Doc prettyMaudeSigExcept(const NoEqFunSig& except, const MaudeSig& sig);
inline utils::Doc prettyMaudeSig(const MaudeSig& sig) {
  return prettyMaudeSigExcept({}, sig);
}

// "lhs = rhs".
utils::Doc prettyCtxtStRule(const CtxtStRule& r);

}  // namespace term
