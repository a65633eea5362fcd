// Where an oracle program lives: an optional working directory and an optional path relative to
// it, and the path the solver runs. Nothing here touches the file system.
//
// Whoever runs the program runs exactly `oraclePath`: directly, never through a shell, and never
// looked up in PATH (a result without "/" names a file in the working directory).
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "utils/Reflect.hpp"

namespace diduro {

// Absent fields mean the current directory "." and the empty path. Plain field reads, no
// get-set-modify accessors: a changed oracle is a new record.
struct Oracle {
  std::optional<std::string> oracleWorkDir;
  std::optional<std::string> oracleRelPath;

  friend bool operator==(const Oracle&, const Oracle&) = default;
  friend std::strong_ordering operator<=>(const Oracle&, const Oracle&) = default;
};
ORVEL_RECORD(Oracle, oracleWorkDir, oracleRelPath)

// Both fields absent: what a bare oracle identifier in a heuristic text gives.
inline Oracle defaultOracle() {
  return {};
}

// The working directory ("." when absent), used unchanged, joined with the normalised relative
// path ("." when absent); an absolute relative path wins over the directory.
std::string oraclePath(const Oracle& o);

// The oracle with that field replaced, an absent value included (which clears the field).
Oracle maybeSetOracleRelPath(std::optional<std::string> path, Oracle o);
Oracle maybeSetOracleWorkDir(std::optional<std::string> dir, Oracle o);

// POSIX path text rules, "/" the only separator: runs of "/" and "." components collapse, ".."
// stays, a trailing "/" (or "/." ) is kept as one "/", the empty path is ".".
std::string normalisePosixPath(std::string_view p);
// b alone when it is absolute or a is empty; a when b is empty; else a and b with one "/".
std::string joinPosixPath(std::string_view a, std::string_view b);

}  // namespace diduro
