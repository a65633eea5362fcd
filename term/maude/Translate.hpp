// Terms to Maude text and Maude's answers back, with one table per query: the query's variables
// become `x<k>:<Sort>` and its names `f(k)`, `p(k)`, ... in order of first occurrence, so every
// answer is a function of the query alone. Variables of a matching problem's subject are written
// as names of their sorts, since Maude must not bind them. Decoding rebuilds AC and C applications
// in our own normal form and turns Maude's fresh variables into new variables above every query
// index.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "term/LTerm.hpp"
#include "term/maude/Module.hpp"
#include "term/maude/Reply.hpp"
#include "utils/Fatal.hpp"
#include "utils/Integer.hpp"

namespace term::maude {

template <class K>
using Binding = std::pair<LVar, LTerm<K>>;

// Encodes the terms of one query. `SortOf` gives the sort of a constant.
template <class K, class SortOf>
class Encoder {
 public:
  Encoder(const SymbolTable& syms, SortOf sortOf) : syms_(syms), sortOf_(std::move(sortOf)) {
    if constexpr (std::is_same_v<K, Name>) {
      // Names of the module's equations keep their numbers, so that the equations apply.
      for (const Name& n : syms.moduleNames()) nameIx(n);
    } else {
      firstName_ = syms.moduleNames().size();
    }
  }

  void term(std::string& out, const LTerm<K>& t) { write(out, t, false); }

  // A term whose variables are constants of their sorts (the subject of a matching problem):
  // they can be bound to nothing, and differ from variables of the same name written by `term`.
  void frozenTerm(std::string& out, const LTerm<K>& t) { write(out, t, true); }

  std::string term(const LTerm<K>& t) {
    std::string s;
    term(s, t);
    return s;
  }

  const std::vector<LVar>& vars() const { return vars_; }
  // What each name number above `firstName()` stands for: a constant, or a frozen variable.
  const std::vector<std::variant<K, LVar>>& names() const { return names_; }
  std::size_t firstName() const { return firstName_; }
  const SymbolTable& symbols() const { return syms_; }
  const SortOf& sortOf() const { return sortOf_; }

  // The first index above every variable of the query; Maude's fresh variables start there.
  utils::Integer avoid() const {
    utils::Integer a = 0;
    for (const LVar& v : vars_)
      if (v.idx >= a) a = v.idx + 1;
    for (const auto& n : names_)
      if (const LVar* v = std::get_if<LVar>(&n); v && v->idx >= a) a = v->idx + 1;
    return a;
  }

 private:
  void write(std::string& out, const LTerm<K>& t, bool frozen) {
    auto leaf = [this, frozen](std::string& o, const auto& l) {
      if (const LVar* v = l.varIf()) {
        if (frozen) return name(o, v->sort, frozenIx(*v));
        o += 'x';
        o += std::to_string(varIx(*v));
        o += ':';
        o += maudeSort(v->sort);
        return;
      }
      const K& c = l.getCon();
      name(o, sortOf_(c), nameIx(c));
    };
    writeMaudeTerm(out, syms_, t, leaf);
  }
  void name(std::string& o, LSort sort, std::size_t ix) const {
    o += nameConstructor(sort);
    o += '(';
    o += std::to_string(firstName_ + ix);
    o += ')';
  }
  std::size_t varIx(const LVar& v) {
    auto [it, fresh] = varIx_.try_emplace(v, vars_.size());
    if (fresh) vars_.push_back(v);
    return it->second;
  }
  std::size_t nameIx(const K& c) {
    auto [it, fresh] = nameIx_.try_emplace(c, names_.size());
    if (fresh) names_.emplace_back(std::in_place_index<0>, c);
    return it->second;
  }
  std::size_t frozenIx(const LVar& v) {
    auto [it, fresh] = frozenIx_.try_emplace(v, names_.size());
    if (fresh) names_.emplace_back(std::in_place_index<1>, v);
    return it->second;
  }

  const SymbolTable& syms_;
  SortOf sortOf_;
  std::map<LVar, std::size_t> varIx_;
  std::vector<LVar> vars_;
  std::map<K, std::size_t> nameIx_;
  std::map<LVar, std::size_t> frozenIx_;
  std::vector<std::variant<K, LVar>> names_;
  std::size_t firstName_ = 0;
};

// Decodes the answers to one query. Each result block gets its own map of Maude's fresh
// variables, since `#1` in one unifier has nothing to do with `#1` in the next.
template <class K, class SortOf>
class Decoder {
 public:
  Decoder(const Encoder<K, SortOf>& enc, std::string query, std::string reply)
      : enc_(enc), query_(std::move(query)), reply_(std::move(reply)) {}

  // A substitution block: the bindings in Maude's order (ascending problem variable).
  std::vector<Binding<K>> subst(const RSubst& s) {
    Fresh fresh = freshFor(s);
    return bindings(s, fresh);
  }

  // A variant block: the variant term and the substitution, sharing one fresh map.
  std::pair<LTerm<K>, std::vector<Binding<K>>> variant(const RVariant& v) {
    Fresh fresh = freshFor(v.subst);
    auto sub = bindings(v.subst, fresh);
    LTerm<K> t = term(v.term, fresh);
    return {std::move(t), std::move(sub)};
  }

  // A term without fresh variables (a normal form or a matcher's image).
  LTerm<K> closedTerm(const RTerm& t) {
    Fresh fresh{enc_.avoid(), {}, {}};
    return term(t, fresh);
  }

  [[noreturn]] void fail(const std::string& what) const {
    utils::fatal("Maude: " + what + " in the answer to `" + query_ + "': " + reply_);
  }

 private:
  struct Fresh {
    utils::Integer next;
    std::map<std::pair<char, std::uint64_t>, std::string> hints;
    std::map<std::pair<char, std::uint64_t>, LVar> vars;
  };

  // A fresh variable bound directly to a problem variable takes over its name hint.
  Fresh freshFor(const RSubst& s) const {
    Fresh fresh{enc_.avoid(), {}, {}};
    for (const auto& b : s) {
      if (const auto* rv = std::get_if<RVar>(&b.term.node); rv && rv->family != 'x') {
        fresh.hints.try_emplace(std::make_pair(rv->family, rv->index), problemVar(b.var).name);
      }
    }
    return fresh;
  }

  std::vector<Binding<K>> bindings(const RSubst& s, Fresh& fresh) {
    std::vector<Binding<K>> out;
    out.reserve(s.size());
    for (const auto& b : s) out.emplace_back(problemVar(b.var), term(b.term, fresh));
    return out;
  }

  const LVar& problemVar(const RVar& v) const {
    if (v.family != 'x' || v.index >= enc_.vars().size()) fail("unknown variable");
    const LVar& lv = enc_.vars()[v.index];
    if (maudeSort(lv.sort) != v.sort) fail("variable with a changed sort");
    return lv;
  }

  LTerm<K> leafVar(const RVar& v, Fresh& fresh) {
    if (v.family == 'x') return LTerm<K>::lit(Lit<K, LVar>::var(problemVar(v)));
    auto key = std::make_pair(v.family, v.index);
    auto it = fresh.vars.find(key);
    if (it == fresh.vars.end()) {
      auto sort = sortOfMaude(v.sort);
      if (!sort) fail("unknown sort");
      auto h = fresh.hints.find(key);
      LVar nv(h == fresh.hints.end() ? std::string("x") : h->second, *sort, fresh.next);
      ++fresh.next;
      it = fresh.vars.emplace(key, std::move(nv)).first;
    }
    return LTerm<K>::lit(Lit<K, LVar>::var(it->second));
  }

  // Built bottom-up with an explicit stack of the applications being read, so that no answer is
  // too deep to decode. A list frame walks its cons chain one cell at a time.
  LTerm<K> term(const RTerm& t, Fresh& fresh) {
    struct Frame {
      const RApp* a;     // the application, or the current cell of a list
      const FunSym* f;   // null for a list
      std::size_t next;  // arguments read; for a list, 1 once the cell's element is read
      std::size_t base;  // where its arguments start in `done`
    };
    std::vector<Frame> frames;
    std::vector<LTerm<K>> done;
    auto enter = [&](const RTerm& x) {
      if (const auto* v = std::get_if<RVar>(&x.node)) return done.push_back(leafVar(*v, fresh));
      const auto& a = std::get<RApp>(x.node);
      if (auto sort = sortOfNameConstructor(a.op)) return done.push_back(name(a, *sort));
      if (a.op == "nil" || a.op == "cons") return frames.push_back({&a, nullptr, 0, done.size()});
      const FunSym* f = enc_.symbols().symbol(a.op);
      if (!f) fail("unknown operator " + a.op);
      frames.push_back({&a, f, 0, done.size()});
    };
    auto finish = [&](auto build) {
      std::size_t base = frames.back().base;
      std::vector<LTerm<K>> args(
          std::make_move_iterator(done.begin() + static_cast<std::ptrdiff_t>(base)),
          std::make_move_iterator(done.end()));
      done.erase(done.begin() + static_cast<std::ptrdiff_t>(base), done.end());
      done.push_back(build(std::move(args)));
      frames.pop_back();
    };
    enter(t);
    while (!frames.empty()) {
      Frame& fr = frames.back();
      if (!fr.f) {
        if (fr.next == 1) {
          fr.a = std::get_if<RApp>(&fr.a->args[1].node);
          if (!fr.a) fail("malformed list");
          fr.next = 0;
        }
        if (fr.a->op == "cons") {
          if (fr.a->args.size() != 2) fail("malformed list");
          fr.next = 1;
          enter(fr.a->args[0]);
          continue;
        }
        if (fr.a->op != "nil" || !fr.a->args.empty()) fail("malformed list");
        finish([](std::vector<LTerm<K>> elems) { return fAppList<LTerm<K>>(std::move(elems)); });
        continue;
      }
      if (fr.next < fr.a->args.size()) {
        const RTerm& x = fr.a->args[fr.next++];
        enter(x);
        continue;
      }
      const FunSym& f = *fr.f;
      finish([&](std::vector<LTerm<K>> args) { return LTerm<K>::fApp(f, std::move(args)); });
    }
    return std::move(done.back());
  }

  LTerm<K> name(const RApp& a, LSort sort) {
    if (a.args.size() != 1) fail("malformed name");
    const auto* num = std::get_if<RApp>(&a.args[0].node);
    if (!num || !num->args.empty() || num->op.empty() ||
        num->op.find_first_not_of("0123456789") != std::string::npos || num->op.size() > 18) {
      fail("malformed name");
    }
    std::size_t k = std::stoull(num->op);
    std::size_t first = enc_.firstName();
    if (k < first || k - first >= enc_.names().size()) fail("unknown name");
    const auto& entry = enc_.names()[k - first];
    if (const LVar* v = std::get_if<LVar>(&entry)) {
      if (v->sort != sort) fail("name with a changed sort");
      return LTerm<K>::lit(Lit<K, LVar>::var(*v));
    }
    const K& c = std::get<K>(entry);
    if (enc_.sortOf()(c) != sort) fail("name with a changed sort");
    return LTerm<K>::lit(Lit<K, LVar>::con(c));
  }

  const Encoder<K, SortOf>& enc_;
  std::string query_;
  std::string reply_;
};

}  // namespace term::maude
