// Debug texts of the scalar forms: escaped texts, integers and doubles.
#include "utils/Show.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "utils/Utf8.hpp"

namespace utils {

namespace {

constexpr std::array<std::string_view, 32> kControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",   "b",   "t",   "n",
    "v",   "f",   "r",   "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

bool isDigit(char32_t c) {
  return c >= '0' && c <= '9';
}

// Appends one character of a text literal. `next` is the following character (or none): a
// numeric escape followed by a digit, and "\SO" followed by 'H', need the empty "\&" separator
// so that the text reads back as written.
void showLitChar(std::string& out, char32_t c, std::optional<char32_t> next) {
  if (c == '"') {
    out += "\\\"";
  } else if (c == '\\') {
    out += "\\\\";
  } else if (c > 0x7F) {
    out += '\\';
    out += std::to_string(static_cast<std::uint32_t>(c));
    if (next && isDigit(*next)) out += "\\&";
  } else if (c == 0x7F) {
    out += "\\DEL";
  } else if (c >= ' ') {
    out += static_cast<char>(c);
  } else {
    out += '\\';
    out += kControlNames[c];
    if (c == 0x0E && next && *next == 'H') out += "\\&";
  }
}

template <class Next>
void showLiteral(std::string& out, std::string_view s, Next next) {
  out += '"';
  std::size_t i = 0;
  if (i < s.size()) {
    char32_t c = next(s, i);
    while (true) {
      if (i >= s.size()) {
        showLitChar(out, c, std::nullopt);
        break;
      }
      char32_t n = next(s, i);
      showLitChar(out, c, n);
      c = n;
    }
  }
  out += '"';
}

}  // namespace

void showString(std::string& out, std::string_view text) {
  showLiteral(out, text,
              [](std::string_view s, std::size_t& i) { return nextCodePointLenient(s, i); });
}

void showBytes(std::string& out, std::string_view bytes) {
  showLiteral(out, bytes, [](std::string_view s, std::size_t& i) {
    return static_cast<char32_t>(static_cast<unsigned char>(s[i++]));
  });
}

void showInt64(std::string& out, int prec, std::int64_t x) {
  showParen(out, x < 0 && prec > 6, [&] {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, end);
  });
}

void showInteger(std::string& out, int prec, const Integer& x) {
  if (auto small = x.toInt64()) {
    showInt64(out, prec, *small);
    return;
  }
  showParen(out, x.sign() < 0 && prec > 6, [&] { out += x.toString(); });
}

namespace {

// Shared by double and float: each in its own shortest digits, as its own type reads back.
template <class F>
void showFloating(std::string& out, int prec, F x) {
  if (std::isnan(x)) {
    out += "NaN";
    return;
  }
  const bool negative = std::signbit(x);
  showParen(out, negative && prec > 6, [&] {
    if (negative) out += '-';
    const F a = std::fabs(x);
    if (std::isinf(a)) {
      out += "Infinity";
      return;
    }
    if (a == 0) {
      out += "0.0";
      return;
    }
    // The shortest round-trip digits, in the form d.ddde±XX.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos)) {
      if (c != '.') digits += c;
    }
    const int exp10 = std::atoi(std::string(sci.substr(ePos + 1)).c_str());
    // a = 0.digits * 10^e; fixed notation from 0.1 up to (not including) 10^7.
    const int e = exp10 + 1;
    if (e < 0 || e > 7) {
      out += digits[0];
      out += '.';
      out += digits.size() > 1 ? digits.substr(1) : std::string("0");
      out += 'e';
      out += std::to_string(e - 1);
    } else if (e == 0) {
      out += "0.";
      out += digits;
    } else {
      const std::size_t ue = static_cast<std::size_t>(e);
      if (digits.size() <= ue) {
        out += digits;
        out.append(ue - digits.size(), '0');
        out += ".0";
      } else {
        out += digits.substr(0, ue);
        out += '.';
        out += digits.substr(ue);
      }
    }
  });
}

}  // namespace

void showDouble(std::string& out, int prec, double x) {
  showFloating(out, prec, x);
}
void showFloat(std::string& out, int prec, float x) {
  showFloating(out, prec, x);
}

}  // namespace utils
