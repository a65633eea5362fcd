// The lexemes of the debug texts that systems and proof contexts read back: white space skipped
// before each, the rest of the text returned, nothing when the lexeme is not there.
#pragma once

#include <cctype>
#include <optional>
#include <string_view>

namespace diduro::debug_lex {

inline std::string_view skipSpace(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

inline std::optional<std::string_view> lexChar(std::string_view s, char c) {
  s = skipSpace(s);
  if (s.empty() || s[0] != c) return std::nullopt;
  return s.substr(1);
}

}  // namespace diduro::debug_lex
