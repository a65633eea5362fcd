// Fractions in lowest terms and the hexadecimal text of colours.
#include "utils/Colour.hpp"

#include <gmpxx.h>

#include "utils/Fatal.hpp"

namespace utils {

namespace {
mpq_class toMpq(const Integer& n, const Integer& d) {
  mpq_class q(n.toMpz(), d.toMpz());
  q.canonicalize();
  return q;
}
}  // namespace

Rational::Rational(Integer numerator, Integer denominator) {
  if (denominator == 0) fatal("Rational: zero denominator");
  mpq_class q = toMpq(numerator, denominator);
  num_ = Integer(q.get_num());
  den_ = Integer(q.get_den());
}

Rational decodeRational(Decoder& d) {
  auto n = d.get<Integer>();
  const std::size_t at = d.offset();
  auto den = d.get<Integer>();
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
      mpz_class q = (510 * n + d) / (2 * d);
      v = q.get_si();
    }
    out += digits[(v >> 4) & 0xf];
    out += digits[v & 0xf];
  }
  return out;
}

}  // namespace utils
