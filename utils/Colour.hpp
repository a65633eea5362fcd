// RGB colours with exact rational channels, as rule attributes carry them: equality and order are
// by value, channel by channel (red, green, blue), and the hexadecimal text is "#rrggbb".
#pragma once

#include <array>
#include <compare>
#include <concepts>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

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

// A colour by hue (degrees, [0, 360)), saturation and value ([0, 1]), over exact fractions or
// doubles.
template <class T>
struct HSV {
  T hue;
  T saturation;
  T value;
  friend bool operator==(const HSV&, const HSV&) = default;
  friend auto operator<=>(const HSV&, const HSV&) = default;
};

// RGB over doubles, for colours that are computed rather than written in a theory.
struct RGBDouble {
  double channelRed;
  double channelGreen;
  double channelBlue;
  friend bool operator==(const RGBDouble&, const RGBDouble&) = default;
  friend auto operator<=>(const RGBDouble&, const RGBDouble&) = default;
};

// The usual six-sector conversion; exact over fractions. A hue outside [0, 360) is taken modulo
// 360.
RGB hsvToRGB(const HSV<Rational>& c);
RGBDouble hsvToRGB(const HSV<double>& c);

// Our light palette for colouring groups of things: group k gets the hue band [90k, 90k + 90)
// (groups beyond the fourth wrap around). Within a band, the colours step through hues spaced
// `step` turns apart (1/20: 18 degrees, five hues per band); after each round of hues the
// saturation rises by 1/10, starting at 1/4 and returning to it after three rounds. The value is
// always 1, so every colour is light. A step that is not positive or leaves no room for a second
// hue in a band gives one hue per band. One entry per index of every group, groups in order.
using ColourGroupIndex = std::pair<std::int64_t, std::int64_t>;
std::vector<std::pair<ColourGroupIndex, HSV<Rational>>> lightColorGroups(
    const Rational& step, const std::vector<std::int64_t>& groupSizes);

// The hexadecimal text of the colour's RGB form.
std::string hsvToHex(const HSV<Rational>& c);

// A colour as Graphviz attributes take it: a named colour or three 8-bit channels. Named colours
// sort before RGB colours.
struct DotColour {
  std::variant<std::string, std::array<std::uint8_t, 3>> colour;

  static DotColour named(std::string name) { return {std::move(name)}; }
  static DotColour rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {std::array<std::uint8_t, 3>{r, g, b}};
  }
  friend bool operator==(const DotColour&, const DotColour&) = default;
  friend auto operator<=>(const DotColour&, const DotColour&) = default;
  // `Named "black"` or `RGB 0 0 0`, parenthesised above precedence 10.
  friend void showsPrec(std::string& out, int prec, const DotColour& c);
};
// The attribute text: the name, or "#rrggbb".
std::string dotColourText(const DotColour& c);

}  // namespace utils
