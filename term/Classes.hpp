// What the term layer asks of the constant and variable types of terms, and the size of values.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <vector>

#include "term/LTerm.hpp"
#include "term/MaudeSig.hpp"

namespace term {

// A constant type: equality, order and a content hash (its text form comes from utils::show).
template <class K>
concept IsConst = std::totally_ordered<K> && requires(const K& k) {
  { hashValue(k) } -> std::convertible_to<std::uint64_t>;
};

// A variable type: the same, plus the index it contributes to a term's largest variable index.
template <class V>
concept IsVar = IsConst<V> && requires(const V& v) {
  varIndexOf(v);
};

// The size of a value: the number of nodes of a term counted as a tree, summed over lists.
template <class T>
std::uint64_t sizeOf(const Term<T>& t) {
  return t.size();
}
template <class T>
std::uint64_t sizeOf(const std::vector<T>& xs) {
  std::uint64_t n = 0;
  for (const auto& x : xs) n += sizeOf(x);
  return n;
}

// Visits the literals left to right, depth first, rebuilding the term from what `f` gives; the
// first literal for which `f` gives nothing ends the traversal with nothing.
template <class L2, class L, class F>
std::optional<Term<L2>> traverseTerm(const Term<L>& t, F&& f) {
  if (t.isLit()) {
    std::optional<L2> l = f(t.getLit());
    if (!l) return std::nullopt;
    return Term<L2>::lit(*l);
  }
  std::vector<Term<L2>> out;
  out.reserve(t.arity());
  for (const auto& a : t.args()) {
    auto r = traverseTerm<L2>(a, f);
    if (!r) return std::nullopt;
    out.push_back(std::move(*r));
  }
  return Term<L2>::fAppRec(t.symRec(), std::move(out));
}

// Whether an application's symbol is one the signature can rewrite. A lookup in the signature's
// set compares symbols by name; a term has few distinct symbols, so the answers are kept per
// interned symbol: in deeply nested terms the lookups were most of a proof step. One object
// serves any number of terms of the signature, which must outlive it.
class ReducibleSyms {
 public:
  explicit ReducibleSyms(const MaudeSig& sig) : sig_(sig) {}
  bool operator()(const LNTerm& app);

 private:
  const MaudeSig& sig_;
  std::vector<std::pair<const detail::SymRec*, bool>> seen_;
};

// The subterms of a term (the term included, pre-order) whose top symbol the signature can
// rewrite; a term without any is in normal form.
std::vector<LNTerm> maybeNotNfSubterms(const MaudeSig& sig, const LNTerm& t);
// The same, appended to `out`, with the answers about symbols kept in `reducible`.
void appendMaybeNotNfSubterms(ReducibleSyms& reducible, const LNTerm& t, std::vector<LNTerm>& out);

}  // namespace term
