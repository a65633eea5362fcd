// Fresh-name supplies. A computation that draws fresh variable indices takes its supply by
// reference; the order of draws is part of its result, so supplies are plain values that callers
// copy, compare and restore instead of hidden state.
#pragma once

#include <concepts>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "utils/Integer.hpp"

namespace utils {

// The counter supply: every draw returns the current value and advances it, whatever the name.
class FreshState {
 public:
  FreshState() = default;
  explicit FreshState(Integer start) : next_(std::move(start)) {}

  Integer freshIdent(std::string_view /*name*/ = {}) { return next_++; }
  // Reserves n consecutive indices and returns the first of them.
  Integer freshIdents(const Integer& n) {
    Integer first = next_;
    next_ += n;
    return first;
  }
  const Integer& next() const noexcept { return next_; }

  friend bool operator==(const FreshState&, const FreshState&) = default;
  friend auto operator<=>(const FreshState&, const FreshState&) = default;

 private:
  Integer next_ = 0;
};

// The counter supply with no index used.
inline FreshState nothingUsed() {
  return FreshState(0);
}

// The precise supply: indices are counted per name, so "x" and "y" both start at 0 and a drawn
// variable keeps a small index next to its name.
class PreciseFreshState {
 public:
  PreciseFreshState() = default;

  Integer freshIdent(std::string_view name) {
    auto it = next_.find(name);
    if (it == next_.end()) it = next_.emplace(std::string(name), Integer(0)).first;
    return it->second++;
  }
  // Makes sure no later draw for `name` returns `index` or anything below it.
  void avoid(std::string_view name, const Integer& index) {
    auto it = next_.find(name);
    const Integer above = index + 1;
    if (it == next_.end()) {
      next_.emplace(std::string(name), above);
    } else if (it->second < above) {
      it->second = above;
    }
  }
  // The index the next draw for `name` returns.
  Integer next(std::string_view name) const {
    auto it = next_.find(name);
    return it == next_.end() ? Integer(0) : it->second;
  }
  const std::map<std::string, Integer, std::less<>>& nextByName() const noexcept { return next_; }

  friend bool operator==(const PreciseFreshState&, const PreciseFreshState&) = default;
  friend auto operator<=>(const PreciseFreshState&, const PreciseFreshState&) = default;

 private:
  std::map<std::string, Integer, std::less<>> next_;
};

// What a fresh-name computation needs of its supply.
template <class S>
concept FreshSupply = std::copyable<S> && requires(S& s, std::string_view name) {
  { s.freshIdent(name) } -> std::same_as<Integer>;
};

// Runs `body(supply)` and afterwards puts the supply back as it was, also when `body` throws:
// names drawn inside are free again for what follows.
template <FreshSupply S, class F>
decltype(auto) scopeFreshness(S& supply, F&& body) {
  struct Restore {
    S& target;
    S saved;
    ~Restore() { target = std::move(saved); }
  } restore{supply, supply};
  return std::invoke(std::forward<F>(body), supply);
}

// The variable bound to `key` in a binding table from terms to variables, if any.
template <class Map, class K>
std::optional<typename Map::mapped_type> lookupBinding(const K& key, const Map& bindings) {
  auto it = bindings.find(key);
  if (it == bindings.end()) return std::nullopt;
  return it->second;
}

}  // namespace utils
