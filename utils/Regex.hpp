// Regular expressions of theory texts (tactic filters), compiled once by PCRE2 in UTF mode and
// searched from any number of threads at once: a compiled pattern is immutable and every search
// gets its own match data. A search that passes the match or depth limit counts as no match and
// writes one warning naming the pattern, so that no pattern from a theory can stall the prover.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

// A pattern PCRE2 refuses: its message and the offset (in code units) where it stopped.
class RegexError : public std::runtime_error {
 public:
  RegexError(const std::string& message, std::size_t offset)
      : std::runtime_error(message), message_(message), offset_(offset) {}
  const std::string& message() const { return message_; }
  std::size_t offset() const { return offset_; }

 private:
  std::string message_;
  std::size_t offset_;
};

class Regex {
 public:
  // Throws RegexError when the pattern does not compile (also for bytes that are no UTF-8).
  explicit Regex(std::string_view pattern);

  const std::string& pattern() const;
  // Whether the pattern matches at some position of the text.
  bool search(std::string_view text) const;
  // Every non-overlapping match from left to right, each the whole text matched; after an empty
  // match the next search starts one character further.
  std::vector<std::string> matches(std::string_view text) const;

  struct Impl;

 private:
  std::shared_ptr<const Impl> impl_;
};

}  // namespace utils
