// PCRE2 behind the Regex interface: compile once, match with per-call match data and limits.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "utils/Regex.hpp"

#include <pcre2.h>

#include <atomic>

#include "utils/Warn.hpp"

namespace utils {

namespace {
// Generous for the texts tactics search (a goal's printed form), small enough that a pattern
// with catastrophic backtracking gives up in well under a second.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;

std::string pcre2Message(int code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}
}  // namespace

struct Regex::Impl {
  std::string pattern;
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  mutable std::atomic<bool> warned{false};

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    if (context) pcre2_match_context_free(context);
    if (code) pcre2_code_free(code);
  }

  // The offset of the first match at or after `start` and its end, or a negative code.
  int find(std::string_view text, std::size_t start, std::size_t& from, std::size_t& to) const {
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    if (!md) throw std::bad_alloc();
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start,
                               0, md, context);
    if (rc >= 0) {
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      from = ov[0];
      to = ov[1];
    }
    pcre2_match_data_free(md);
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH && !warned.exchange(true))
      debugOutput("Warning: the regular expression \"" + pattern + "\" gave up on a text (" +
                  pcre2Message(rc) + "); counted as no match");
    return rc;
  }
};

Regex::Regex(std::string_view pattern) {
  auto impl = std::make_shared<Impl>();
  impl->pattern = std::string(pattern);
  int err = 0;
  PCRE2_SIZE offset = 0;
  impl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                             PCRE2_UTF, &err, &offset, nullptr);
  if (!impl->code) throw RegexError(pcre2Message(err), offset);
  // JIT is only a speed-up: a pattern it cannot take is interpreted.
  pcre2_jit_compile(impl->code, PCRE2_JIT_COMPLETE);
  impl->context = pcre2_match_context_create(nullptr);
  if (!impl->context) throw std::bad_alloc();
  pcre2_set_match_limit(impl->context, kMatchLimit);
  pcre2_set_depth_limit(impl->context, kDepthLimit);
  impl_ = std::move(impl);
}

const std::string& Regex::pattern() const {
  return impl_->pattern;
}

bool Regex::search(std::string_view text) const {
  std::size_t from = 0, to = 0;
  return impl_->find(text, 0, from, to) >= 0;
}

std::vector<std::string> Regex::matches(std::string_view text) const {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t from = 0, to = 0;
    if (impl_->find(text, start, from, to) < 0) break;
    out.emplace_back(text.substr(from, to - from));
    if (to > from) {
      start = to;
    } else {
      // Past the empty match by one whole character.
      start = to + 1;
      while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        ++start;
    }
  }
  return out;
}

}  // namespace utils
