// The command line of orvel: the usage text, and the options of prove read into their values.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Diduro/Constraint/Heuristics.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Render/Graph/Graph.hpp"
#include "tools/support/Render.hpp"
#include "utils/Integer.hpp"

namespace orvel {

// The usage, which --help prints.
extern const char* const kUsage;

// A bad command line, after its reason: the line that points at --help, and status 2.
int usage();

// "a,b,,c": the names between the commas, empty ones left out.
std::vector<std::string> splitCommas(const std::string& s);

struct ProveArgs {
  std::string file;
  std::vector<std::string> flags;
  std::vector<std::string> lemmas;
  std::optional<utils::Integer> openChains;
  std::optional<utils::Integer> saturation;
  std::string maude = diduro::defaultMaudePath();
  bool summary = false;
  std::optional<std::string> output;
  // Wellformedness checks before closing; stop there when they warn.
  bool check = true;
  bool quitOnWarning = false;
  bool autoSources = false;
  std::optional<std::int64_t> bound;
  diduro::SolutionExtractor cut = diduro::SolutionExtractor::CutMixed;
  // The ranking letters of --heuristic, read against the theory's kind once it is known.
  std::optional<std::string> heuristic;
  std::optional<std::size_t> maxMemory;
  std::optional<std::chrono::milliseconds> maudeTimeout;
  // --oracle-timeout: set, the deadline of one oracle call (empty inside: none).
  std::optional<std::optional<std::chrono::milliseconds>> oracleTimeout;
  // The threads of the whole run; all cores when absent.
  std::optional<std::size_t> threads;
  // The message-derivation checks before closing.
  bool derivcheck = false;
  // --render: the lemma and the cases down to the step, and how to draw its system.
  struct Render {
    std::optional<std::string> step;
    std::string format = "dot";
    diduro::graph::GraphOptions graph = orvel::RenderOptions{}.graph;
    bool fullNodes = false;
    // The first drawing option seen, which needs --render.
    std::optional<std::string> option;
  };
  Render render;
  bool diff = false;
  // --debug-checks, left out of the usage: a debug build's proofs compare each solver memo with
  // the full pass it saves (see utils/DebugChecks.hpp); an optimised build has no such checks.
  bool debugChecks = false;
  // prove --help: the usage, nothing else.
  bool help = false;
};

// The prove options after "prove"; false (with the reason on standard error) for a bad line.
bool readProveArgs(const std::vector<std::string>& args, ProveArgs& out);

// The rankings of --heuristic as a "heuristic:" line of the theory gives them: an oracle is looked
// for where the theory's own heuristic looks for it, in the theory's folder.
std::vector<diduro::GoalRanking> commandLineRankings(const std::string& letters, bool diff,
                                                     const std::string& file);

}  // namespace orvel
