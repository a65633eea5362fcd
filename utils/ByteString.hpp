// Byte strings (function symbol names and the like): raw bytes, not text. They compare by
// unsigned byte, show byte by byte and encode as a byte count, never as a character count.
#pragma once

#include <algorithm>
#include <compare>
#include <string>

namespace utils {

struct ByteString {
  std::string bytes;

  friend bool operator==(const ByteString&, const ByteString&) = default;
  friend std::strong_ordering operator<=>(const ByteString& a, const ByteString& b) {
    return std::lexicographical_compare_three_way(
        a.bytes.begin(), a.bytes.end(), b.bytes.begin(), b.bytes.end(), [](char x, char y) {
          return static_cast<unsigned char>(x) <=> static_cast<unsigned char>(y);
        });
  }
};

}  // namespace utils
