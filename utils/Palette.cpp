// HSV conversion, the light palette and Graphviz colours.
#include "utils/Palette.hpp"

#include <gmpxx.h>

#include <cmath>

namespace utils {

namespace {

// GMP's rational arithmetic and equality expect lowest terms with a positive denominator, and the
// two-argument constructor does not reduce: 2/4 has to become 1/2 here before it is used.
mpq_class mpqOf(const Integer& n, const Integer& d) {
  mpq_class x(n.toMpz(), d.toMpz());
  x.canonicalize();
  return x;
}
mpq_class q(const Rational& r) {
  return mpqOf(r.numerator(), r.denominator());
}
Rational r(const mpq_class& x) {
  return Rational(Integer(x.get_num()), Integer(x.get_den()));
}

template <class T, class Floor>
std::array<T, 3> hsvChannels(T h, const T& s, const T& v, Floor&& floorOf) {
  // Hue modulo 360, then sectors of 60 degrees.
  h = h - 360 * floorOf(h / 360);
  T sector = h / 60;
  T i = floorOf(sector);
  T f = sector - i;
  T p = v * (1 - s);
  T qq = v * (1 - s * f);
  T t = v * (1 - s * (1 - f));
  // Rounding can make the reduced hue exactly 360: for -1e-20 the floor is -1, and -1e-20 + 360
  // rounds to 360.0. The sector is then 6, and the remainder takes it back to sector 0 with f = 0,
  // which is red again.
  const int k = static_cast<int>(static_cast<double>(i)) % 6;
  switch (k) {
    case 0:
      return {v, t, p};
    case 1:
      return {qq, v, p};
    case 2:
      return {p, v, t};
    case 3:
      return {p, qq, v};
    case 4:
      return {t, p, v};
    default:
      return {v, p, qq};
  }
}

}  // namespace

// Every step stays in fractions, so nothing is rounded. Hue 90, saturation 1/4, value 1: sector
// 3/2 gives i = 1 and f = 1/2, hence (qq, v, p) = (7/8, 1, 3/4).
RGB hsvToRGB(const HSV<Rational>& c) {
  // Rounds towards minus infinity, which negative hues need: -30/360 floors to -1 and the hue
  // becomes 330, where truncation would give 0 and leave it negative.
  auto floorQ = [](const mpq_class& x) {
    mpz_class z;
    mpz_fdiv_q(z.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
    return mpq_class(z);
  };
  mpq_class h = q(c.hue), s = q(c.saturation), v = q(c.value);
  h = h - 360 * floorQ(h / 360);
  mpq_class sector = h / 60;
  mpq_class i = floorQ(sector);
  mpq_class f = sector - i;
  mpq_class p = v * (1 - s), qq = v * (1 - s * f), t = v * (1 - s * (1 - f));
  mpq_class a, b, d;
  switch (static_cast<int>(i.get_d()) % 6) {
    case 0:
      a = v;
      b = t;
      d = p;
      break;
    case 1:
      a = qq;
      b = v;
      d = p;
      break;
    case 2:
      a = p;
      b = v;
      d = t;
      break;
    case 3:
      a = p;
      b = qq;
      d = v;
      break;
    case 4:
      a = t;
      b = p;
      d = v;
      break;
    default:
      a = v;
      b = p;
      d = qq;
      break;
  }
  return RGB{r(a), r(b), r(d)};
}

RGBDouble hsvToRGB(const HSV<double>& c) {
  auto ch =
      hsvChannels<double>(c.hue, c.saturation, c.value, [](double x) { return std::floor(x); });
  return RGBDouble{ch[0], ch[1], ch[2]};
}

// With step 1/20, `turn` is 18 and `slots` is 5. Index 7 of group 1 is the third hue of the second
// round: hue 90 + 18 * 2 = 126, saturation 1/4 + 1/10 = 7/20. Colours within a group repeat after
// 3 * `slots` entries, here 15.
std::vector<std::pair<ColourGroupIndex, HSV<Rational>>> lightColorGroups(
    const Rational& step, const std::vector<std::int64_t>& groupSizes) {
  const mpq_class turn = q(step) * 360;
  std::int64_t slots = 1;
  // Also keeps a zero step from reaching the division below.
  if (turn > 0) {
    mpz_class n;
    mpq_class perBand = mpq_class(90) / turn;
    mpz_fdiv_q(n.get_mpz_t(), perBand.get_num_mpz_t(), perBand.get_den_mpz_t());
    // A step so small that the count does not fit a long falls back to one hue per band.
    if (n > 1) slots = n.fits_slong_p() ? n.get_si() : 1;
  }
  std::vector<std::pair<ColourGroupIndex, HSV<Rational>>> out;
  for (std::size_t g = 0; g < groupSizes.size(); ++g) {
    const auto k = static_cast<std::int64_t>(g);
    // A size of zero or less adds no entries, but the group still uses up its number and thus its
    // band.
    for (std::int64_t i = 0; i < groupSizes[g]; ++i) {
      mpq_class hue = mpq_class(90 * (k % 4)) + (slots > 1 ? turn * (i % slots) : mpq_class(0));
      mpq_class sat = mpq_class(1, 4) + mpq_class((i / slots) % 3, 10);
      sat.canonicalize();
      out.push_back({{k, i}, HSV<Rational>{r(hue), r(sat), Rational(1)}});
    }
  }
  return out;
}

std::string hsvToHex(const HSV<Rational>& c) {
  return rgbToHex(hsvToRGB(c));
}

void showDotColour(std::string& out, int prec, const DotColour& c) {
  showParen(out, prec > 10, [&] {
    if (const auto* n = std::get_if<std::string>(&c.colour)) {
      out += "Named ";
      showString(out, *n);
    } else {
      const auto& a = std::get<std::array<std::uint8_t, 3>>(c.colour);
      // `std::to_string` writes the channels as decimal numbers; a `std::uint8_t` appended
      // directly would go in as a raw character.
      out +=
          "RGB " + std::to_string(a[0]) + ' ' + std::to_string(a[1]) + ' ' + std::to_string(a[2]);
    }
  });
}

// A name is returned unchanged. Channels give two lowercase digits each, high half first, so 255,
// 10, 0 becomes "#ff0a00".
std::string dotColourText(const DotColour& c) {
  if (const auto* n = std::get_if<std::string>(&c.colour)) return *n;
  static const char* digits = "0123456789abcdef";
  std::string out = "#";
  for (std::uint8_t v : std::get<std::array<std::uint8_t, 3>>(c.colour)) {
    out += digits[v >> 4];
    out += digits[v & 0xf];
  }
  return out;
}

}  // namespace utils
