// Hash tables keyed by text, probed in one flat array: for the name indexes that grow to hundreds
// of thousands of entries while a large theory is read. A node-based table costs an allocation per
// name and a chain of cache misses per lookup; here a lookup that finds nothing (the usual answer
// when a name is checked for a clash) reads one slot, whose stored hash rules out nearly every
// other key without touching its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace utils {

template <class V>
class StringMap {
 public:
  StringMap() = default;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Room for n keys without growing.
  void reserve(std::size_t n) {
    entries_.reserve(n);
    std::size_t cap = 16;
    while (cap / 2 < n) cap *= 2;
    if (cap > slots_.size()) rehash(cap);
  }

  const V* find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    const std::uint64_t h = hashOf(key);
    for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
      const Slot& s = slots_[i];
      if (s.hash == 0) return nullptr;
      if (s.hash == h && entries_[s.entry].first == key) return &entries_[s.entry].second;
    }
  }
  V* find(std::string_view key) { return const_cast<V*>(std::as_const(*this).find(key)); }
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // Adds key with value unless the key is there; false when it was (its value stays).
  bool tryEmplace(std::string key, V value) {
    if ((entries_.size() + 1) * 2 > slots_.size()) rehash(slots_.empty() ? 16 : slots_.size() * 2);
    const std::uint64_t h = hashOf(key);
    std::size_t i = h & mask();
    for (; slots_[i].hash != 0; i = (i + 1) & mask())
      if (slots_[i].hash == h && entries_[slots_[i].entry].first == key) return false;
    slots_[i] = Slot{h, entries_.size()};
    entries_.emplace_back(std::move(key), std::move(value));
    return true;
  }

  void clear() {
    slots_.clear();
    entries_.clear();
  }

 private:
  // The probed array holds hashes and entry numbers only, so that it stays small enough to be
  // cached and growing it moves no text. A hash of 0 marks an empty slot; keys that hash to it are
  // stored as 1.
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t entry = 0;
  };

  static std::uint64_t hashOf(std::string_view key) {
    const std::uint64_t h = std::hash<std::string_view>{}(key);
    return h == 0 ? 1 : h;
  }
  std::size_t mask() const { return slots_.size() - 1; }

  void rehash(std::size_t cap) {
    std::vector<Slot> old(cap);
    old.swap(slots_);
    for (const Slot& s : old) {
      if (s.hash == 0) continue;
      std::size_t i = s.hash & mask();
      while (slots_[i].hash != 0) i = (i + 1) & mask();
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;                         // a power of two long, at most half full
  std::vector<std::pair<std::string, V>> entries_;  // in the order they came
};

// A set of texts: a map to nothing.
class StringSet {
 public:
  std::size_t size() const { return map_.size(); }
  void reserve(std::size_t n) { map_.reserve(n); }
  bool contains(std::string_view key) const { return map_.contains(key); }
  bool insert(std::string key) { return map_.tryEmplace(std::move(key), Nothing{}); }
  void clear() { map_.clear(); }

 private:
  struct Nothing {};
  StringMap<Nothing> map_;
};

}  // namespace utils
