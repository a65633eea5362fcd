// Arbitrary-precision signed integers for variable indices, goal numbers and limits. Almost every
// value fits in 64 bits, so that case is a plain int64 with no allocation; only values outside it
// fall back to a shared, immutable GMP number.
#pragma once

#include <gmpxx.h>

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

class Integer {
 public:
  Integer() noexcept = default;

  // Implicit from every machine integer so that `i + 1` and `i == 0` read naturally.
  template <std::integral T>
  requires(!std::same_as<T, bool>) Integer(T v) {  // NOLINT(google-explicit-constructor)
    if constexpr (std::is_signed_v<T> || sizeof(T) < sizeof(std::int64_t)) {
      small_ = static_cast<std::int64_t>(v);
    } else if (v <= static_cast<T>(INT64_MAX)) {
      small_ = static_cast<std::int64_t>(v);
    } else {
      *this = fromUnsigned(static_cast<std::uint64_t>(v));
    }
  }

  explicit Integer(const mpz_class& z);

  // Decimal text: an optional '-' then at least one digit, nothing else. No reading otherwise.
  static std::optional<Integer> fromString(std::string_view text);
  std::string toString() const;

  // The two's-complement-free magnitude, least significant byte first; empty for zero.
  std::vector<std::uint8_t> magnitudeBytes() const;
  static Integer fromMagnitudeBytes(std::span<const std::uint8_t> bytes, bool negative);

  bool fitsInt64() const noexcept { return !big_; }
  std::optional<std::int64_t> toInt64() const noexcept {
    if (big_) return std::nullopt;
    return small_;
  }
  // For callers that have established the range; a value outside it is a bug.
  std::int64_t asInt64() const;
  mpz_class toMpz() const;

  int sign() const noexcept;

  // The int64 cases are inline; only overflow and big operands leave them.
  friend Integer operator+(const Integer& a, const Integer& b) {
    std::int64_t r;
    if (!a.big_ && !b.big_ && !__builtin_add_overflow(a.small_, b.small_, &r)) return Integer(r);
    return addSlow(a, b);
  }
  friend Integer operator-(const Integer& a, const Integer& b) {
    std::int64_t r;
    if (!a.big_ && !b.big_ && !__builtin_sub_overflow(a.small_, b.small_, &r)) return Integer(r);
    return subSlow(a, b);
  }
  friend Integer operator*(const Integer& a, const Integer& b) {
    std::int64_t r;
    if (!a.big_ && !b.big_ && !__builtin_mul_overflow(a.small_, b.small_, &r)) return Integer(r);
    return mulSlow(a, b);
  }
  // Truncating division and remainder, as for machine integers; dividing by zero is fatal.
  friend Integer operator/(const Integer& a, const Integer& b);
  friend Integer operator%(const Integer& a, const Integer& b);
  Integer operator-() const;

  Integer& operator+=(const Integer& b) { return *this = *this + b; }
  Integer& operator-=(const Integer& b) { return *this = *this - b; }
  Integer& operator*=(const Integer& b) { return *this = *this * b; }
  Integer& operator/=(const Integer& b) { return *this = *this / b; }
  Integer& operator%=(const Integer& b) { return *this = *this % b; }
  Integer& operator++() { return *this += 1; }
  Integer operator++(int) {
    Integer old = *this;
    ++*this;
    return old;
  }
  Integer& operator--() { return *this -= 1; }
  Integer operator--(int) {
    Integer old = *this;
    --*this;
    return old;
  }

  friend bool operator==(const Integer& a, const Integer& b) noexcept {
    if (!a.big_ && !b.big_) return a.small_ == b.small_;
    return compareSlow(a, b) == 0;
  }
  friend std::strong_ordering operator<=>(const Integer& a, const Integer& b) noexcept {
    if (!a.big_ && !b.big_) return a.small_ <=> b.small_;
    return compareSlow(a, b) <=> 0;
  }

  // From the value only: equal integers hash equally whatever their history.
  std::size_t hash() const noexcept;

  // Decimal, for test failure messages and logs.
  friend std::ostream& operator<<(std::ostream& os, const Integer& i);

 private:
  static Integer fromUnsigned(std::uint64_t v);
  static Integer addSlow(const Integer& a, const Integer& b);
  static Integer subSlow(const Integer& a, const Integer& b);
  static Integer mulSlow(const Integer& a, const Integer& b);
  static int compareSlow(const Integer& a, const Integer& b) noexcept;
  // Normalises: a result that fits in int64 drops the GMP number.
  static Integer fromMpz(mpz_class&& z);

  std::int64_t small_ = 0;
  // Set only for values outside int64; never shared mutably.
  std::shared_ptr<const mpz_class> big_;
};

}  // namespace utils

template <>
struct std::hash<utils::Integer> {
  std::size_t operator()(const utils::Integer& i) const noexcept { return i.hash(); }
};
