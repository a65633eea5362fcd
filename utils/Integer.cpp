// The slow paths of Integer: anything that leaves int64 goes through GMP and comes back
// normalised, so that the small form is the only form of every int64 value.
#include "utils/Integer.hpp"

#include <charconv>
#include <ostream>

#include "utils/Fatal.hpp"

namespace utils {

static_assert(sizeof(long) == sizeof(std::int64_t), "GMP's long conversions must carry int64");

namespace {

mpz_class mpzOf(std::int64_t v) {
  return mpz_class(static_cast<long>(v));
}

}  // namespace

Integer::Integer(const mpz_class& z) {
  *this = fromMpz(mpz_class(z));
}

// Every result that may leave int64 ends here. A value that fits leaves `big_` null, and
// `compareSlow` depends on that: a big operand paired with a small one is taken to lie outside
// int64.
Integer Integer::fromMpz(mpz_class&& z) {
  Integer r;
  if (z.fits_slong_p()) {
    r.small_ = z.get_si();
  } else {
    r.big_ = std::make_shared<const mpz_class>(std::move(z));
  }
  return r;
}

Integer Integer::fromUnsigned(std::uint64_t v) {
  mpz_class z;
  // One native-endian word of eight bytes. The value cannot pass through `long`, which would turn
  // anything above INT64_MAX negative.
  mpz_import(z.get_mpz_t(), 1, 1, sizeof v, 0, 0, &v);
  return fromMpz(std::move(z));
}

mpz_class Integer::toMpz() const {
  return big_ ? *big_ : mpzOf(small_);
}

std::int64_t Integer::asInt64() const {
  if (big_) fatal("Integer.asInt64: value out of range: " + toString());
  return small_;
}

int Integer::sign() const noexcept {
  if (big_) return sgn(*big_);
  return (small_ > 0) - (small_ < 0);
}

std::optional<Integer> Integer::fromString(std::string_view text) {
  std::string_view digits = text;
  // The sign is skipped for the digit check only; `text` keeps it for the parsers below. A lone
  // "-" leaves no digits and is rejected, as is "+5".
  if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // With the syntax already checked, this fails only on range: "9223372036854775808" is one past
  // INT64_MAX and goes on to GMP.
  if (ec == std::errc() && end == text.data() + text.size()) return Integer(v);
  mpz_class z;
  if (z.set_str(std::string(text), 10) != 0) return std::nullopt;
  return fromMpz(std::move(z));
}

std::string Integer::toString() const {
  if (big_) return big_->get_str(10);
  return std::to_string(small_);
}

std::vector<std::uint8_t> Integer::magnitudeBytes() const {
  std::vector<std::uint8_t> out;
  if (!big_) {
    // Negating through uint64 is defined for INT64_MIN as well.
    std::uint64_t m =
        small_ < 0 ? ~static_cast<std::uint64_t>(small_) + 1 : static_cast<std::uint64_t>(small_);
    // 258 gives 2, then 1; zero never enters the loop and yields no bytes.
    while (m != 0) {
      out.push_back(static_cast<std::uint8_t>(m & 0xff));
      m >>= 8;
    }
    return out;
  }
  // Bits rounded up to whole bytes: 2^63 has 64 bits, so (64 + 7) / 8 = 8.
  std::size_t count = (mpz_sizeinbase(big_->get_mpz_t(), 2) + 7) / 8;
  out.resize(count);
  std::size_t written = 0;
  mpz_export(out.data(), &written, -1, 1, 0, 0, big_->get_mpz_t());
  out.resize(written);
  return out;
}

Integer Integer::fromMagnitudeBytes(std::span<const std::uint8_t> bytes, bool negative) {
  std::size_t used = bytes.size();
  while (used > 0 && bytes[used - 1] == 0) --used;
  // Seven bytes stay below 2^56, so neither the shifts nor the negation can overflow. Longer input
  // goes through GMP, and `fromMpz` still returns the small form where the value fits.
  if (used <= 7) {
    std::int64_t v = 0;
    // Runs from the most significant byte down: for {2, 1}, v is 1, then 256 | 2 = 258.
    for (std::size_t i = used; i-- > 0;) v = (v << 8) | bytes[i];
    return Integer(negative ? -v : v);
  }
  mpz_class z;
  mpz_import(z.get_mpz_t(), used, -1, 1, 0, 0, bytes.data());
  if (negative) z = -z;
  return fromMpz(std::move(z));
}

// At least one operand must be big, since the last line dereferences `b.big_` unchecked.
int Integer::compareSlow(const Integer& a, const Integer& b) noexcept {
  if (a.big_ && b.big_) return cmp(*a.big_, *b.big_);
  // Exactly one side is big, so it lies outside int64 and its sign decides.
  if (a.big_) return sgn(*a.big_);
  return -sgn(*b.big_);
}

Integer Integer::addSlow(const Integer& a, const Integer& b) {
  return fromMpz(a.toMpz() + b.toMpz());
}

Integer Integer::subSlow(const Integer& a, const Integer& b) {
  return fromMpz(a.toMpz() - b.toMpz());
}

Integer Integer::mulSlow(const Integer& a, const Integer& b) {
  return fromMpz(a.toMpz() * b.toMpz());
}

Integer operator/(const Integer& a, const Integer& b) {
  if (b.sign() == 0) fatal("Integer: division by zero");
  // INT64_MIN / -1 is 2^63, which int64 cannot hold, so that one small pair takes the GMP path.
  if (!a.big_ && !b.big_ && !(a.small_ == INT64_MIN && b.small_ == -1)) {
    return Integer(a.small_ / b.small_);
  }
  mpz_class q;
  mpz_tdiv_q(q.get_mpz_t(), a.toMpz().get_mpz_t(), b.toMpz().get_mpz_t());
  return Integer::fromMpz(std::move(q));
}

Integer operator%(const Integer& a, const Integer& b) {
  if (b.sign() == 0) fatal("Integer: division by zero");
  if (!a.big_ && !b.big_) {
    // INT64_MIN % -1 is undefined for machine integers, although the remainder by -1 is zero for
    // every dividend.
    if (b.small_ == -1) return Integer(0);
    return Integer(a.small_ % b.small_);
  }
  mpz_class r;
  mpz_tdiv_r(r.get_mpz_t(), a.toMpz().get_mpz_t(), b.toMpz().get_mpz_t());
  return Integer::fromMpz(std::move(r));
}

Integer Integer::operator-() const {
  if (!big_ && small_ != INT64_MIN) return Integer(-small_);
  // Also reached by big values: negating 2^63 gives INT64_MIN, which `fromMpz` brings back to the
  // small form.
  return fromMpz(-toMpz());
}

std::size_t Integer::hash() const noexcept {
  std::uint64_t h;
  if (!big_) {
    h = static_cast<std::uint64_t>(small_);
  } else {
    const mpz_srcptr z = big_->get_mpz_t();
    // The limbs hold only the magnitude, so the sign seeds the hash to tell z from -z.
    h = static_cast<std::uint64_t>(mpz_sgn(z)) * 0x9e3779b97f4a7c15ULL;
    for (std::size_t i = 0, n = mpz_size(z); i < n; ++i) {
      h = (h ^ static_cast<std::uint64_t>(mpz_getlimbn(z, static_cast<mp_size_t>(i)))) *
          0x100000001b3ULL;
    }
  }
  // A splitmix finaliser: indices are small and dense, and bucketed containers want spread bits.
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return static_cast<std::size_t>(h);
}

std::ostream& operator<<(std::ostream& os, const Integer& i) {
  return os << i.toString();
}

}  // namespace utils
