/*
 * Scans raw text for flag names, with no parsing of the theory. `text` finds directives at each
 * '#' and hands include paths to `file`, which reads the file and calls `text` again. Both fill
 * one `Scan`, so names from every depth land in one set, and `seen` keeps the recursion finite.
 */
#include "Diduro/Checks/Flags.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace diduro {

namespace flags_cpp {

bool isNameStart(char c) {
  // The cast is needed because `std::isalpha` is undefined for a negative `char`, as a UTF-8 byte
  // can be.
  return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}
bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Keeps the trailing slash so that a file name can be appended directly: "a/b.x" gives "a/", "b.x"
// gives "".
std::string folderOf(const std::optional<std::string>& path) {
  if (!path) return "";
  const auto slash = path->rfind('/');
  if (slash == std::string::npos) return "";
  return path->substr(0, slash + 1);
}

struct Scan {
  std::set<std::string> flags;
  std::set<std::string> seen;  // files read, canonical

  void text(const std::string& t, const std::optional<std::string>& path) {
    for (std::size_t at = t.find('#'); at != std::string::npos; at = t.find('#', at + 1)) {
      if (t.compare(at, 6, "#ifdef") == 0) {
        const std::size_t eol = std::min(t.find('\n', at), t.size());
        for (std::size_t i = at + 6; i < eol;) {
          // A name must start at a word boundary, so "2ab" yields nothing; at the first step `t[i
          // - 1]` is the "f" of "#ifdef".
          if (!isNameStart(t[i]) || isNameChar(t[i - 1])) {
            ++i;
            continue;
          }
          std::size_t j = i;
          while (j < eol && isNameChar(t[j])) ++j;
          std::string name = t.substr(i, j - i);
          if (name != "not") flags.insert(std::move(name));
          i = j;
        }
      } else if (t.compare(at, 8, "#include") == 0) {
        const std::size_t open = t.find('"', at + 8);
        const std::size_t eol = t.find('\n', at);
        // Both quotes must lie on the directive's own line; without a newline the line runs to the
        // end of the text.
        if (open == std::string::npos || (eol != std::string::npos && open > eol)) continue;
        const std::size_t close = t.find('"', open + 1);
        if (close == std::string::npos || (eol != std::string::npos && close > eol)) continue;
        const std::string written = t.substr(open + 1, close - open - 1);
        file(written.starts_with('/') ? written : folderOf(path) + written);
      }
    }
  }

  void file(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    // Recorded before reading, so files that include each other end here.
    if (!seen.insert(ec ? path : canonical.string()).second) return;
    if (!std::filesystem::is_regular_file(path, ec)) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    text(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{}), path);
  }
};

}  // namespace flags_cpp

std::set<std::string> flagsTested(const std::string& text, const std::optional<std::string>& path) {
  flags_cpp::Scan scan;
  if (path) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(*path, ec);
    // The caller's text stands for this file, so an include leading back to it must not read it
    // again.
    scan.seen.insert(ec ? *path : canonical.string());
  }
  scan.text(text, path);
  return std::move(scan.flags);
}

}  // namespace diduro
