// The codec's two non-trivial scalar forms: texts counted by character, and integers in their
// short or long form.
#include "utils/Binary.hpp"

#include "utils/Utf8.hpp"

namespace utils {

void Encoder::text(std::string_view utf8) {
  std::size_t chars = 0;
  bool wellFormed = true;
  for (std::size_t i = 0; i < utf8.size();) {
    if (!nextCodePoint(utf8, i)) {
      wellFormed = false;
      break;
    }
    ++chars;
  }
  if (wellFormed) {
    count(chars);
    raw(utf8);
    return;
  }
  // Texts are UTF-8 throughout the library; a stray byte is written as U+FFFD so that the count
  // and the characters stay consistent and the output decodes.
  std::string repaired;
  chars = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    appendUtf8(repaired, nextCodePointLenient(utf8, i));
    ++chars;
  }
  count(chars);
  raw(repaired);
}

void Encoder::integer(const Integer& i) {
  if (auto small = i.toInt64(); small && *small >= INT32_MIN && *small <= INT32_MAX) {
    byte(0);
    int32(static_cast<std::int32_t>(*small));
    return;
  }
  byte(1);
  byte(i.sign() > 0 ? 1 : 255);
  const auto magnitude = i.magnitudeBytes();
  count(magnitude.size());
  raw(magnitude);
}

std::size_t Decoder::count(std::size_t minElementBytes) {
  const std::size_t at = offset();
  const std::int64_t n = int64();
  if (n < 0) fail("negative count", at);
  const std::size_t per = minElementBytes == 0 ? 1 : minElementBytes;
  if (static_cast<std::uint64_t>(n) > remaining() / per) fail(kNotEnoughBytes, at);
  return static_cast<std::size_t>(n);
}

std::string Decoder::text() {
  const std::size_t n = count(1);
  std::string out;
  out.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t at = offset();
    const std::uint8_t lead = byte();
    if ((lead >= 0x80 && lead < 0xC0) || lead >= 0xF8) fail("invalid UTF-8 character", at);
    const std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (remaining() < len - 1) fail(kNotEnoughBytes, at);
    const std::string_view bytes(reinterpret_cast<const char*>(pos_ - 1), len);
    std::size_t i = 0;
    if (!nextCodePoint(bytes, i)) fail("invalid UTF-8 character", at);
    out.append(bytes);
    pos_ += len - 1;
  }
  return out;
}

Integer Decoder::integer() {
  if (byte() == 0) return Integer(int32());
  const bool positive = byte() == 1;
  const std::size_t n = count(1);
  return Integer::fromMagnitudeBytes(raw(n), !positive);
}

}  // namespace utils
