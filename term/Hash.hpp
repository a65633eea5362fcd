// Content hashing for terms and their parts. Hashes depend only on values (never on addresses or
// on the order in which threads built things), so tables keyed by them behave the same every run.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace term {

inline constexpr std::uint64_t hashMix(std::uint64_t h, std::uint64_t v) noexcept {
  // A 64-bit finaliser (splitmix64) over the combined value: cheap and well distributed.
  std::uint64_t x = h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

inline constexpr std::uint64_t hashBytes(std::string_view s) noexcept {
  std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return hashMix(h, s.size());
}

// Integral constants (used by tests and by constant types that are plain numbers).
template <class I>
requires std::is_integral_v<I>
constexpr std::uint64_t hashValue(I i) noexcept {
  return hashMix(0x1a7e, static_cast<std::uint64_t>(i));
}

}  // namespace term
