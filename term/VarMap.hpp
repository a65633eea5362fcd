// The map of a substitution: bindings kept in one vector sorted by key. Substitutions are small
// and mostly built in key order (unifiers and matchers list their variables ascending), so a
// lookup is a binary search over contiguous entries and building one costs a single allocation,
// where a node-based map allocated, linked and freed every binding. The interface is the ordered
// map's: lookups, insertion with and without hints, iteration in ascending key order.
//
// Unlike a node-based map, an insertion or erasure invalidates iterators and references into the
// map; entries are pairs with a mutable key, which callers must not change.
#pragma once

#include <algorithm>
#include <cassert>
#include <compare>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace term {

template <class K, class V>
class VarMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using key_compare = std::less<K>;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = value_type&;
  using const_reference = const value_type&;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;
  using reverse_iterator = typename std::vector<value_type>::reverse_iterator;
  using const_reverse_iterator = typename std::vector<value_type>::const_reverse_iterator;

  VarMap() = default;
  // As the ordered map: of equal keys the first is kept.
  VarMap(std::initializer_list<value_type> xs) : VarMap(xs.begin(), xs.end()) {}
  template <std::input_iterator It>
  VarMap(It first, It last) {
    for (; first != last; ++first) items_.emplace_back(*first);
    normalise();
  }
  template <class C>
  VarMap(const std::map<K, V, C>& m) {  // NOLINT(google-explicit-constructor)
    items_.reserve(m.size());
    for (const auto& kv : m) items_.emplace_back(kv.first, kv.second);
    if constexpr (!std::is_same_v<C, key_compare>) normalise();
  }
  template <class C>
  VarMap(std::map<K, V, C>&& m) {  // NOLINT(google-explicit-constructor)
    items_.reserve(m.size());
    for (auto& kv : m) items_.emplace_back(kv.first, std::move(kv.second));
    if constexpr (!std::is_same_v<C, key_compare>) normalise();
  }

  // The map of the entries, where of equal keys the last is kept (as inserting or assigning each
  // in turn would).
  static VarMap lastWins(std::vector<value_type> items) {
    VarMap m;
    m.items_ = std::move(items);
    std::stable_sort(m.items_.begin(), m.items_.end(),
                     [](const value_type& a, const value_type& b) { return a.first < b.first; });
    auto out = m.items_.begin();
    for (auto it = m.items_.begin(); it != m.items_.end(); ++it) {
      auto next = std::next(it);
      if (next != m.items_.end() && !(it->first < next->first)) continue;
      if (out != it) *out = std::move(*it);
      ++out;
    }
    m.items_.erase(out, m.items_.end());
    return m;
  }

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  const_iterator cbegin() const { return items_.begin(); }
  const_iterator cend() const { return items_.end(); }
  reverse_iterator rbegin() { return items_.rbegin(); }
  reverse_iterator rend() { return items_.rend(); }
  const_reverse_iterator rbegin() const { return items_.rbegin(); }
  const_reverse_iterator rend() const { return items_.rend(); }

  size_type size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }
  void reserve(size_type n) { items_.reserve(n); }
  key_compare key_comp() const { return {}; }

  iterator lower_bound(const K& k) {
    return std::partition_point(items_.begin(), items_.end(),
                                [&](const value_type& e) { return e.first < k; });
  }
  const_iterator lower_bound(const K& k) const {
    return std::partition_point(items_.begin(), items_.end(),
                                [&](const value_type& e) { return e.first < k; });
  }
  iterator upper_bound(const K& k) {
    return std::partition_point(items_.begin(), items_.end(),
                                [&](const value_type& e) { return !(k < e.first); });
  }
  const_iterator upper_bound(const K& k) const {
    return std::partition_point(items_.begin(), items_.end(),
                                [&](const value_type& e) { return !(k < e.first); });
  }
  iterator find(const K& k) {
    auto it = lower_bound(k);
    return it != items_.end() && !(k < it->first) ? it : items_.end();
  }
  const_iterator find(const K& k) const {
    auto it = lower_bound(k);
    return it != items_.end() && !(k < it->first) ? it : items_.end();
  }
  size_type count(const K& k) const { return find(k) != end() ? 1 : 0; }
  bool contains(const K& k) const { return find(k) != end(); }
  V& at(const K& k) {
    auto it = find(k);
    if (it == end()) throw std::out_of_range("VarMap::at");
    return it->second;
  }
  const V& at(const K& k) const {
    auto it = find(k);
    if (it == end()) throw std::out_of_range("VarMap::at");
    return it->second;
  }
  V& operator[](const K& k) { return try_emplace(k).first->second; }

  // Inserts unless the key is present; the entry of the key and whether it was inserted.
  template <class KK, class... Args>
  std::pair<iterator, bool> try_emplace(KK&& k, Args&&... args) {
    auto it = lower_bound(k);
    if (it != items_.end() && !(k < it->first)) return {it, false};
    return {items_.emplace(it, std::piecewise_construct, std::forward_as_tuple(std::forward<KK>(k)),
                           std::forward_as_tuple(std::forward<Args>(args)...)),
            true};
  }
  template <class KK, class VV>
  std::pair<iterator, bool> emplace(KK&& k, VV&& v) {
    return try_emplace(std::forward<KK>(k), std::forward<VV>(v));
  }
  std::pair<iterator, bool> insert(const value_type& kv) {
    return try_emplace(kv.first, kv.second);
  }
  std::pair<iterator, bool> insert(value_type&& kv) {
    return try_emplace(std::move(kv.first), std::move(kv.second));
  }
  // The hint is where the key goes if it belongs there (the end, when building in key order);
  // otherwise the key is searched for.
  template <class KK, class VV>
  iterator emplace_hint(const_iterator hint, KK&& k, VV&& v) {
    auto at = items_.begin() + (hint - items_.cbegin());
    if ((at == items_.begin() || std::prev(at)->first < k) && (at == items_.end() || k < at->first))
      return items_.emplace(at, std::forward<KK>(k), std::forward<VV>(v));
    return try_emplace(std::forward<KK>(k), std::forward<VV>(v)).first;
  }
  iterator insert(const_iterator hint, const value_type& kv) {
    return emplace_hint(hint, kv.first, kv.second);
  }
  iterator insert(const_iterator hint, value_type&& kv) {
    return emplace_hint(hint, std::move(kv.first), std::move(kv.second));
  }
  // Adds an entry whose key is above every key present: the way to build a map in key order
  // without a comparison per entry.
  template <class KK, class VV>
  void append(KK&& k, VV&& v) {
    items_.emplace_back(std::forward<KK>(k), std::forward<VV>(v));
    assert(items_.size() < 2 || items_[items_.size() - 2].first < items_.back().first);
  }
  // As `append`, with the key constructed in place from the arguments in `key`.
  template <class... KArgs, class VV>
  void appendWith(std::tuple<KArgs...> key, VV&& v) {
    items_.emplace_back(std::piecewise_construct, std::move(key),
                        std::forward_as_tuple(std::forward<VV>(v)));
    assert(items_.size() < 2 || items_[items_.size() - 2].first < items_.back().first);
  }
  template <class VV>
  std::pair<iterator, bool> insert_or_assign(const K& k, VV&& v) {
    auto it = lower_bound(k);
    if (it != items_.end() && !(k < it->first)) {
      it->second = std::forward<VV>(v);
      return {it, false};
    }
    return {items_.emplace(it, k, std::forward<VV>(v)), true};
  }

  size_type erase(const K& k) {
    auto it = find(k);
    if (it == end()) return 0;
    items_.erase(it);
    return 1;
  }
  iterator erase(const_iterator it) { return items_.erase(it); }
  iterator erase(const_iterator first, const_iterator last) { return items_.erase(first, last); }

  friend bool operator==(const VarMap& a, const VarMap& b) { return a.items_ == b.items_; }
  friend auto operator<=>(const VarMap& a, const VarMap& b) {
    return std::lexicographical_compare_three_way(a.items_.begin(), a.items_.end(),
                                                  b.items_.begin(), b.items_.end());
  }

 private:
  // Sorted by key, the first of equal keys kept.
  void normalise() {
    std::stable_sort(items_.begin(), items_.end(),
                     [](const value_type& a, const value_type& b) { return a.first < b.first; });
    items_.erase(
        std::unique(items_.begin(), items_.end(),
                    [](const value_type& a, const value_type& b) { return !(a.first < b.first); }),
        items_.end());
  }

  std::vector<value_type> items_;
};

}  // namespace term
