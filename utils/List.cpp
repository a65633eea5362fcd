// The text helpers of List.hpp.
#include "utils/List.hpp"

namespace utils {

namespace {

// Code points of a UTF-8 text; a byte that starts no valid sequence counts as one character.
std::u32string codePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80           ? 1
                      : (b >> 5) == 0x6  ? 2
                      : (b >> 4) == 0xE  ? 3
                      : (b >> 3) == 0x1E ? 4
                                         : 0;
    bool ok = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k)
      ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (!ok) {
      out.push_back(0x110000 + b);  // outside Unicode: never equal to a decoded character
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < len; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

}  // namespace

std::size_t editDistance(std::string_view a, std::string_view b) {
  return editDistance(codePoints(a), codePoints(b));
}

std::string subscriptChar(char c) {
  if (c < '0' || c > '9') return std::string(1, c);
  // U+2080 + d in UTF-8: E2 82 80+d.
  return std::string{'\xE2', '\x82', static_cast<char>(0x80 + (c - '0'))};
}

std::string subscriptText(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) out += subscriptChar(c);
  return out;
}

std::vector<std::string> splitOn(char sep, std::string_view text) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == sep)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

}  // namespace utils
