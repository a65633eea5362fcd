// Fractions in lowest terms and the hexadecimal text of colours.
#include "utils/Colour.hpp"

#include <gmpxx.h>

#include <vector>

#include "utils/Fatal.hpp"

namespace utils {

namespace {
// Canonicalizing divides out the gcd and moves any minus sign to the numerator: 6/-4 becomes -3/2.
mpq_class toMpq(const Integer& n, const Integer& d) {
  mpq_class q(n.toMpz(), d.toMpz());
  q.canonicalize();
  return q;
}
}  // namespace

Rational::Rational(Integer numerator, Integer denominator) {
  // Must come before toMpq, since canonicalizing a zero denominator is a division by zero in GMP.
  if (denominator == 0) fatal("Rational: zero denominator");
  mpq_class q = toMpq(numerator, denominator);
  num_ = Integer(q.get_num());
  den_ = Integer(q.get_den());
}

Rational decodeRational(Decoder& d) {
  auto n = d.get<Integer>();
  // Taken before the denominator is read, so a failure is reported at its first byte.
  const std::size_t at = d.offset();
  auto den = d.get<Integer>();
  // The constructor would quietly turn 1/-2 into -1/2, so negative denominators are caught here.
  if (den.sign() <= 0) d.fail("rational with a denominator that is not positive", at);
  return Rational(std::move(n), std::move(den));
}

std::string rgbToHex(const RGB& c) {
  static const char* digits = "0123456789abcdef";
  std::string out = "#";
  for (const Rational* ch : {&c.channelRed, &c.channelGreen, &c.channelBlue}) {
    // round(255 * x + 1/2) computed exactly: floor((510 n + d) / 2d).
    mpz_class n = ch->numerator().toMpz(), d = ch->denominator().toMpz();
    long v;
    if (n <= 0) {
      v = 0;
    } else if (n >= d) {
      v = 255;
    } else {
      // Both operands are positive, so truncating division is a floor: 1/2 gives 512 / 4 = 128,
      // written "80", and k/255 gives back k.
      mpz_class q = (510 * n + d) / (2 * d);
      v = q.get_si();
    }
    out += digits[(v >> 4) & 0xf];
    out += digits[v & 0xf];
  }
  return out;
}

std::optional<RGB> hexToRGB(std::string_view code) {
  if (!code.empty() && code.front() == '#') code.remove_prefix(1);
  if (code.size() != 6) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  int v[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = digit(code[2 * i]), lo = digit(code[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    v[i] = hi * 16 + lo;
  }
  // Reducing n/255 takes a gcd of big-number type per channel; every rule with a colour reads one.
  static const std::vector<Rational> channels = [] {
    // Built once, on the first valid code, and indexed by channel byte; entry 51 is held as 1/5.
    std::vector<Rational> out;
    out.reserve(256);
    for (int n = 0; n < 256; ++n) out.emplace_back(n, 255);
    return out;
  }();
  return RGB{channels[v[0]], channels[v[1]], channels[v[2]]};
}

}  // namespace utils
