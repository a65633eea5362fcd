// Debug texts and binary encodings of the term layer's types. The texts of names, variables and
// terms are their display texts (the concrete notation, without blanks); the encodings write a
// constructor byte for every sum type, then the fields in order.
#pragma once

#include <string>

#include "term/Equal.hpp"
#include "term/LTerm.hpp"
#include "term/MaudeSig.hpp"
#include "term/Rewriting.hpp"
#include "term/Subst.hpp"
#include "utils/Binary.hpp"
#include "utils/Show.hpp"

namespace term {

ORVEL_CONSTRUCTOR(NoEq, name, arity, privacy, constructability)
ORVEL_CONSTRUCTOR(AC, sym)
ORVEL_CONSTRUCTOR(C, sym)
ORVEL_CONSTRUCTOR(List)
ORVEL_CONSTRUCTOR(Bound, index)
ORVEL_RECORD(Name, tag, ident)
ORVEL_RECORD(LVar, name, sort, idx)
ORVEL_RECORD(StRhs, positions, term)
ORVEL_RECORD(CtxtStRule, lhs, rhs)
ORVEL_RECORD(RRule, lhs, rhs)
ORVEL_RECORD(MaudeSig, enableDH, enableBP, enableMSet, enableNat, enableXor, enableDiff, stFunSyms,
             stRules, funSyms, irreducibleFunSyms, reducibleFunSyms, macroFunSyms, convergent)
ORVEL_RECORD(NoMatch)

// ---- Debug texts -------------------------------------------------------------------------------

// "~'n'", "'c'", "%'n'", "#'n'".
void showsPrec(std::string& out, int prec, const Name& n);
// Sort prefix, name, and "." with the index unless it is 0: "~n", "x.3", "#i.2"; without a name
// the index always shows: "~.0".
void showsPrec(std::string& out, int prec, const LVar& v);
// "x <~ t" pairs in braces.
void showsPrec(std::string& out, int prec, const RRule& r);
// "NoEq "name" arity privacy constructability", the name shown byte by byte.
void showsPrec(std::string& out, int prec, const NoEq& f);

template <class V>
void showsPrec(std::string& out, int prec, const Free<V>& f) {
  utils::showCon(out, prec, "Free", f.var);
}

template <class K, class V>
void showsPrec(std::string& out, int prec, const Lit<K, V>& l) {
  if (l.isCon()) {
    utils::showsPrec(out, prec, l.getCon());
  } else {
    utils::showsPrec(out, prec, l.getVar());
  }
}

namespace detail {
const char* acOperator(ACSym s);

// Written with an explicit stack of what is left to write: a term, or a fixed text between
// terms. A term's opening text is written when it is taken from the stack.
template <class L>
void showTermInto(std::string& out, const Term<L>& t) {
  struct Item {
    const Term<L>* t;
    const char* text;
  };
  std::vector<Item> todo{{&t, nullptr}};
  // Pushes the items that write xs separated by sep, then close (in reverse, to pop in order).
  auto pushList = [&](std::span<const Term<L>* const> xs, const char* sep, const char* close) {
    todo.push_back({nullptr, close});
    for (std::size_t i = xs.size(); i-- > 0;) {
      todo.push_back({xs[i], nullptr});
      if (i > 0) todo.push_back({nullptr, sep});
    }
  };
  std::vector<const Term<L>*> xs;
  while (!todo.empty()) {
    Item it = todo.back();
    todo.pop_back();
    if (!it.t) {
      out += it.text;
      continue;
    }
    const Term<L>& x = *it.t;
    if (x.isLit()) {
      utils::showsPrec(out, 0, x.getLit());
      continue;
    }
    auto args = x.args();
    xs.clear();
    const FunSym& f = x.sym();
    if (x.symRec() == pairRec()) {
      // Right-nested pairs print as one tuple.
      out += '<';
      const Term<L>* cur = &x;
      while (cur->isApp() && cur->symRec() == pairRec()) {
        xs.push_back(&cur->args()[0]);
        cur = &cur->args()[1];
      }
      xs.push_back(cur);
      pushList(xs, ",", ">");
      continue;
    }
    for (const auto& a : args) xs.push_back(&a);
    if (const auto* ac = std::get_if<AC>(&f); ac && !args.empty()) {
      out += '(';
      pushList(xs, acOperator(ac->sym), ")");
    } else if (isList(f)) {
      out += '[';
      pushList(xs, ",", "]");
    } else {
      out += showFunSymName(f);
      if (!args.empty() || !isNoEq(f)) {
        out += '(';
        pushList(xs, ",", ")");
      }
    }
  }
}
}  // namespace detail

template <class L>
void showsPrec(std::string& out, int, const Term<L>& t) {
  detail::showTermInto(out, t);
}

template <class M>
void showBindings(std::string& out, const M& m) {
  out += '{';
  bool first = true;
  for (const auto& [v, t] : m) {
    if (!first) out += ", ";
    first = false;
    utils::showsPrec(out, 0, v);
    out += " <~ ";
    utils::showsPrec(out, 0, t);
  }
  out += '}';
}
template <class K, class V>
void showsPrec(std::string& out, int, const Subst<K, V>& s) {
  showBindings(out, s.sMap);
}
template <class K, class V>
void showsPrec(std::string& out, int, const SubstVFresh<K, V>& s) {
  showBindings(out, s.svMap);
}

template <class T>
void showsPrec(std::string& out, int prec, const Equal<T>& e) {
  utils::showRecord(out, prec, "Equal", utils::field("eqLHS", e.eqLHS),
                    utils::field("eqRHS", e.eqRHS));
}
template <class T>
void showsPrec(std::string& out, int prec, const DelayedMatches<T>& m) {
  utils::showCon(out, prec, "DelayedMatches", m.pairs);
}

// ---- Binary encodings --------------------------------------------------------------------------

// Symbol names are byte strings: a byte count, then the bytes.
void encode(utils::Encoder& e, const NoEq& f);
NoEq decode(utils::Decoder& d, utils::Tag<NoEq>);

template <class V>
void encode(utils::Encoder& e, const Free<V>& f) {
  e.put(f.var);
}
template <class V>
Free<V> decode(utils::Decoder& d, utils::Tag<Free<V>>) {
  return Free<V>{d.get<V>()};
}

template <class K, class V>
void encode(utils::Encoder& e, const Lit<K, V>& l) {
  e.byte(static_cast<std::uint8_t>(l.index()));
  if (l.isCon()) {
    e.put(l.getCon());
  } else {
    e.put(l.getVar());
  }
}
template <class K, class V>
Lit<K, V> decode(utils::Decoder& d, utils::Tag<Lit<K, V>>) {
  if (d.tag(2) == 0) return Lit<K, V>::con(d.get<K>());
  return Lit<K, V>::var(d.get<V>());
}

template <class L>
void encode(utils::Encoder& e, const Term<L>& t) {
  std::vector<const Term<L>*> todo{&t};
  while (!todo.empty()) {
    const Term<L>& x = *todo.back();
    todo.pop_back();
    if (x.isLit()) {
      e.byte(0);
      e.put(x.getLit());
      continue;
    }
    e.byte(1);
    e.put(x.sym());
    e.count(x.arity());
    auto a = x.args();
    for (std::size_t i = a.size(); i-- > 0;) todo.push_back(&a[i]);
  }
}

// Decoded terms are rebuilt through the normalising constructors, so hostile bytes cannot make
// a term that is not in normal form. The pending applications live on an explicit stack, which
// every level grows by at least its tag byte, so no nesting of the input exhausts the call stack.
template <class L>
Term<L> decode(utils::Decoder& d, utils::Tag<Term<L>>) {
  struct Pending {
    FunSym f;
    std::size_t arity;
    std::size_t base;  // where its arguments start in `done`
  };
  std::vector<Pending> pending;
  std::vector<Term<L>> done;
  for (;;) {
    if (d.tag(2) == 0) {
      done.push_back(Term<L>::lit(d.get<L>()));
    } else {
      FunSym f = d.get<FunSym>();
      std::size_t n = d.count(2);
      pending.push_back({std::move(f), n, done.size()});
    }
    while (!pending.empty() && done.size() - pending.back().base == pending.back().arity) {
      Pending& p = pending.back();
      std::vector<Term<L>> args(
          std::make_move_iterator(done.begin() + static_cast<std::ptrdiff_t>(p.base)),
          std::make_move_iterator(done.end()));
      done.erase(done.begin() + static_cast<std::ptrdiff_t>(p.base), done.end());
      done.push_back(Term<L>::fApp(p.f, std::move(args)));
      pending.pop_back();
    }
    if (pending.empty()) return std::move(done.back());
  }
}

template <class K, class V>
void encode(utils::Encoder& e, const Subst<K, V>& s) {
  e.put(s.sMap);
}
template <class K, class V>
Subst<K, V> decode(utils::Decoder& d, utils::Tag<Subst<K, V>>) {
  return {d.get<VarMap<V, VTerm<K, V>>>()};
}
template <class K, class V>
void encode(utils::Encoder& e, const SubstVFresh<K, V>& s) {
  e.put(s.svMap);
}
template <class K, class V>
SubstVFresh<K, V> decode(utils::Decoder& d, utils::Tag<SubstVFresh<K, V>>) {
  return {d.get<VarMap<V, VTerm<K, V>>>()};
}
template <class K, class V>
constexpr std::size_t encodedMinSize(utils::Tag<Subst<K, V>>) {
  return 8;
}
template <class K, class V>
constexpr std::size_t encodedMinSize(utils::Tag<SubstVFresh<K, V>>) {
  return 8;
}

template <class T>
void encode(utils::Encoder& e, const Equal<T>& x) {
  e.put(x.eqLHS, x.eqRHS);
}
template <class T>
Equal<T> decode(utils::Decoder& d, utils::Tag<Equal<T>>) {
  T l = d.get<T>();
  T r = d.get<T>();
  return {std::move(l), std::move(r)};
}

// A decoded signature gets its derived fields recomputed from the others.
MaudeSig decode(utils::Decoder& d, utils::Tag<MaudeSig>);
void encode(utils::Encoder& e, const MaudeSig& s);

}  // namespace term
