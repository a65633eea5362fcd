// Reads the recorded Maude transcripts (command, verbatim reply, standard error) that the offline
// tests replay, and the golden module texts they were recorded with.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/SourceRoot.hpp"

namespace term::maude::testing {

// One recording. A non-empty err marks a command for which the live session must throw instead of
// returning the reply.
struct Transcript {
  std::string module;
  std::string command;
  std::string reply;
  std::string err;
};

// Binary mode keeps line ends as recorded, since replies are compared byte for byte.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fixtures sit beside this folder.
inline std::string fixtureRoot() {
  return std::string(orvel::testing::sourceRoot()) + "/tests/term/";
}
inline std::string transcriptDir() {
  return fixtureRoot() + "maude-transcripts/";
}
inline std::string moduleDir() {
  return fixtureRoot() + "maude-modules/";
}

inline std::string goldenModule(const std::string& name) {
  return readFile(moduleDir() + name + ".maude");
}

inline Transcript transcript(const std::string& name) {
  std::string text = readFile(transcriptDir() + name + ".txt");
  // Takes the rest of the line after the first occurrence of the key, so "module: free" yields
  // "free". A missing key throws with the transcript's name.
  auto field = [&](const std::string& key) {
    std::size_t at = text.find(key);
    if (at == std::string::npos) throw std::runtime_error("transcript " + name + " lacks " + key);
    std::size_t start = at + key.size();
    return text.substr(start, text.find('\n', start) - start);
  };
  // The end marker is searched only after the start marker. The newline that ends the last reply
  // line stays in the result, and the reply parser insists on it.
  auto between = [&](const std::string& a, const std::string& b) {
    std::size_t s = text.find(a) + a.size();
    return text.substr(s, text.find(b, s) - s);
  };
  return Transcript{field("module: "), field("command: "), between("--- stdout\n", "--- stderr\n"),
                    between("--- stderr\n", "--- end\n")};
}

}  // namespace term::maude::testing
