// RGB colours with exact rational channels, as rule attributes carry them: equality and order are
// by value, channel by channel (red, green, blue), and the hexadecimal text is "#rrggbb".
#pragma once

#include <compare>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include "utils/Binary.hpp"
#include "utils/Integer.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace utils {

// An exact fraction, always held in lowest terms with a positive denominator, so that the
// defaulted equality is equality of values.
class Rational;
Rational decodeRational(Decoder& d);

class Rational {
 public:
  Rational() = default;
  Rational(Integer numerator, Integer denominator = 1);  // NOLINT(google-explicit-constructor)
  template <std::integral T>
  requires(!std::same_as<T, bool>) Rational(T numerator)  // NOLINT(google-explicit-constructor)
      : Rational(Integer(numerator)) {}

  const Integer& numerator() const noexcept { return num_; }
  const Integer& denominator() const noexcept { return den_; }

  friend bool operator==(const Rational&, const Rational&) = default;
  friend std::strong_ordering operator<=>(const Rational& a, const Rational& b) {
    // Cross multiplication: both denominators are positive.
    return a.num_ * b.den_ <=> b.num_ * a.den_;
  }

  // "n % d", parenthesised above precedence 7.
  friend void showsPrec(std::string& out, int prec, const Rational& r) {
    showParen(out, prec > 7, [&] {
      showInteger(out, 8, r.num_);
      out += " % ";
      showInteger(out, 8, r.den_);
    });
  }
  // Numerator, then denominator; a denominator that is not positive is refused when decoding.
  friend void encode(Encoder& e, const Rational& r) { e.put(r.num_, r.den_); }
  friend Rational decode(Decoder& d, Tag<Rational>) { return decodeRational(d); }

 private:
  Integer num_ = 0;
  Integer den_ = 1;
};

struct RGB {
  Rational channelRed;
  Rational channelGreen;
  Rational channelBlue;

  friend bool operator==(const RGB&, const RGB&) = default;
  friend std::strong_ordering operator<=>(const RGB&, const RGB&) = default;
};
ORVEL_RECORD(RGB, channelRed, channelGreen, channelBlue)

// "#" and two lowercase hexadecimal digits per channel; each channel is clamped to [0, 1] and
// scaled to 0..255, rounding halves up.
std::string rgbToHex(const RGB& c);

// The colour of six hexadecimal digits (either case, optionally after "#"), each channel n/255
// exactly, so that every text rgbToHex writes reads back; nothing for any other text.
std::optional<RGB> hexToRGB(std::string_view code);

}  // namespace utils
