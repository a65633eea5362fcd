/*
 * Works out the path of an oracle program from text alone: the relative part is normalised, then
 * joined to a working directory that is taken as it stands. The setters change their own by-value
 * copy of the oracle and return it.
 */
#include "Diduro/Constraint/Oracle.hpp"

#include <utility>
#include <vector>

namespace diduro {

// Leading slashes are counted apart from the rest, so any number of them becomes one:
// "//a/./b/../c/" gives "/a/b/../c/".
std::string normalisePosixPath(std::string_view p) {
  std::size_t rootLen = 0;
  while (rootLen < p.size() && p[rootLen] == '/') ++rootLen;
  const std::string_view rest = p.substr(rootLen);

  std::string joined;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && rest[i] == '/') ++i;
    const std::size_t start = i;
    while (i < rest.size() && rest[i] != '/') ++i;
    const std::string_view comp = rest.substr(start, i - start);
    if (comp.empty() || comp == ".") continue;
    if (!joined.empty()) joined += '/';
    joined += comp;
  }

  std::string out = rootLen > 0 ? "/" + joined : joined;
  // Only a relative path can be empty here; "./" becomes "." and then regains its slash below.
  if (out.empty()) out = ".";
  // "a/" and "a/." name a directory: the result keeps saying so.
  const bool dirLike = (!rest.empty() && rest.back() == '/') ||
                       (rest.size() >= 2 && rest.back() == '.' && rest[rest.size() - 2] == '/');
  if (dirLike && out.back() != '/') out += '/';
  return out;
}

std::string joinPosixPath(std::string_view a, std::string_view b) {
  if (!b.empty() && b.front() == '/') return std::string(b);
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  if (a.back() == '/') return std::string(a) + std::string(b);
  return std::string(a) + "/" + std::string(b);
}

std::string oraclePath(const Oracle& o) {
  const std::string dir = o.oracleWorkDir ? *o.oracleWorkDir : ".";
  // With both fields absent this yields "./.", because the empty relative path normalises to "."
  // before the join.
  return joinPosixPath(dir, normalisePosixPath(o.oracleRelPath ? *o.oracleRelPath : ""));
}

Oracle maybeSetOracleRelPath(std::optional<std::string> path, Oracle o) {
  o.oracleRelPath = std::move(path);
  return o;
}

Oracle maybeSetOracleWorkDir(std::optional<std::string> dir, Oracle o) {
  o.oracleWorkDir = std::move(dir);
  return o;
}

}  // namespace diduro
