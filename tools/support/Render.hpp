// --render: the constraint system of one proof step of a lemma, as Graphviz dot or a JSON graph
// document.
//
// The lemma alone names, for a lemma whose proof found a trace, the solved system where it found
// it (the first in the printed proof's order), for a diff lemma the attack's system of the side
// that has it; for any other lemma its root. A path of case names ("LEMMA/CASE/...") names a step
// of the printed proof; steps with one unnamed case between named ones need not be spelled.
#pragma once

#include <string>
#include <vector>

#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Driver/DriverDiff.hpp"
#include "Diduro/Render/Graph/Graph.hpp"
#include "tools/support/Output.hpp"

namespace orvel {

struct RenderOptions {
  std::string format = "dot";  // dot, json or json-compact
  // The graph option `_goShowAutoSource` hides the AUTO_ actions when true; the front end's
  // --show-auto-source shows them, so they are hidden unless it is given.
  diduro::graph::GraphOptions graph = [] {
    diduro::graph::GraphOptions g = diduro::graph::defaultGraphOptions;
    g._goShowAutoSource = true;
    return g;
  }();
  bool fullNodes = false;
};

// The lemma, then the cases of a --render argument.
std::vector<std::string> stepParts(const std::string& step);

// The rendering of the step `step` names, to `out` when there is one, else to standard output.
// Status 1 (with a message naming it) when the lemma or a case does not exist or the step holds
// no system.
int renderStep(const std::string& step, const RenderOptions& options,
               const diduro::ClosedDiduro& thy, OutputFile* out);
// In a diff theory `step` names a diff lemma or a side lemma (the side that found a trace, else
// the left one when both sides have it); the label names the side of the system drawn.
int renderDiffStep(const std::string& step, const RenderOptions& options,
                   const diduro::ClosedDiffDiduro& thy, OutputFile* out);

}  // namespace orvel
