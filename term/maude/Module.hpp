// The Maude module of a signature and the table that names every symbol in it. Free symbols of the
// user become `u<k>x<letters and digits of the name>`, so that any name is safe in Maude's syntax
// and no two symbols share a Maude name; builtin symbols keep short fixed names.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "term/FunSym.hpp"
#include "term/LSort.hpp"
#include "term/LTerm.hpp"
#include "term/Name.hpp"
#include "utils/Fatal.hpp"

namespace term::maude {

// What the module is made of: the builtin switches, every free symbol of the signature in set
// order, and the user's equations (left side, right side) in set order.
struct ModuleDesc {
  bool dh = false;
  bool bp = false;
  bool multiset = false;
  bool nat = false;
  bool xor_ = false;
  bool diff = false;
  std::vector<NoEq> noEqSyms;
  std::vector<std::pair<LNTerm, LNTerm>> equations;
  // The symbols that head an equation: a term without them is in normal form.
  std::set<FunSym> reducible;
};

// Maude's sort of one of our sorts, and back (nothing for a sort we never send).
std::string_view maudeSort(LSort s);
std::optional<LSort> sortOfMaude(std::string_view s);

// Maude's constructor of names of a sort: `f(k)` fresh, `p(k)` public, `n(k)` natural number,
// `d(k)` node, `c(k)` a frozen message constant.
std::string_view nameConstructor(LSort s);
std::optional<LSort> sortOfNameConstructor(std::string_view op);

class SymbolTable {
 public:
  explicit SymbolTable(const ModuleDesc& desc);

  // Maude's name of a symbol; a symbol the module does not declare is fatal.
  const std::string& maudeName(const FunSym& f) const;
  // The symbol of a Maude operator, or null for an operator that is no symbol of ours.
  const FunSym* symbol(std::string_view maudeName) const;
  // Whether a Maude operator takes its arguments in any order (an AC or C symbol of ours).
  bool unordered(std::string_view maudeName) const {
    const FunSym* f = symbol(maudeName);
    return f && (isAC(*f) || isC(*f));
  }
  // Names that occur in the module's equations; they hold the first name numbers of every query.
  const std::vector<Name>& moduleNames() const { return moduleNames_; }
  const std::string& moduleText() const { return moduleText_; }

 private:
  void add(const FunSym& f, std::string maudeName);

  std::map<FunSym, std::string> toMaude_;
  std::map<std::string, FunSym, std::less<>> fromMaude_;
  std::vector<Name> moduleNames_;
  std::string moduleText_;
};

// Writes a term in the module's syntax, `leaf(out, literal)` writing each literal: lists as
// cons/nil chains, the empty product and the empty xor as their units (no other AC symbol has
// one), every other application as its Maude name with its arguments. What is left to write is
// kept on an explicit stack (a term, or a text written `times` times), so no term is too deep.
template <class K, class Leaf>
void writeMaudeTerm(std::string& out, const SymbolTable& syms, const LTerm<K>& t, Leaf& leaf) {
  struct Item {
    const LTerm<K>* t;
    std::string_view text;
    std::size_t times;
  };
  std::vector<Item> todo{{&t, {}, 0}};
  while (!todo.empty()) {
    Item it = todo.back();
    todo.pop_back();
    if (!it.t) {
      for (std::size_t i = 0; i < it.times; ++i) out += it.text;
      continue;
    }
    const LTerm<K>& x = *it.t;
    if (x.isLit()) {
      leaf(out, x.getLit());
      continue;
    }
    const FunSym& f = x.sym();
    auto args = x.args();
    if (isList(f)) {
      // cons(a1, cons(a2, ... nil)...)
      todo.push_back({nullptr, ")", args.size()});
      todo.push_back({nullptr, "nil", 1});
      for (std::size_t i = args.size(); i-- > 0;) {
        todo.push_back({nullptr, ", ", 1});
        todo.push_back({&args[i], {}, 0});
        todo.push_back({nullptr, "cons(", 1});
      }
      continue;
    }
    if (args.empty() && isAC(f)) {
      ACSym s = std::get<AC>(f).sym;
      if (s == Mult) {
        out += syms.maudeName(FunSym(oneSym()));
        continue;
      }
      if (s == Xor) {
        out += syms.maudeName(FunSym(zeroSym()));
        continue;
      }
      utils::fatal("fAppAC: empty " + std::string(acSymName(s)) + " application");
    }
    out += syms.maudeName(f);
    if (args.empty()) continue;
    out += '(';
    todo.push_back({nullptr, ")", 1});
    for (std::size_t i = args.size(); i-- > 0;) {
      todo.push_back({&args[i], {}, 0});
      if (i > 0) todo.push_back({nullptr, ", ", 1});
    }
  }
}

}  // namespace term::maude
