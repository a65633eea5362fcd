// Colours computed for drawings: HSV colours over exact fractions or doubles and their RGB
// forms, our light palette of colour groups, and colours as Graphviz attributes take them.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "utils/Colour.hpp"

namespace utils {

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
struct DotColour;
void showDotColour(std::string& out, int prec, const DotColour& c);

struct DotColour {
  std::variant<std::string, std::array<std::uint8_t, 3>> colour;

  static DotColour named(std::string name) { return {std::move(name)}; }
  static DotColour rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {std::array<std::uint8_t, 3>{r, g, b}};
  }
  friend bool operator==(const DotColour&, const DotColour&) = default;
  friend auto operator<=>(const DotColour&, const DotColour&) = default;
  // `Named "black"` or `RGB 0 0 0`, parenthesised above precedence 10.
  // Defined in the class, so that only argument-dependent lookup finds it: a namespace-scope
  // `utils::showsPrec` would clash with the customisation point of that name (utils/Show.hpp).
  friend void showsPrec(std::string& out, int prec, const DotColour& c) {
    showDotColour(out, prec, c);
  }
};
// The attribute text: the name, or "#rrggbb".
std::string dotColourText(const DotColour& c);

}  // namespace utils
