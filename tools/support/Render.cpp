#include "tools/support/Render.hpp"

#include <iostream>
#include <optional>
#include <utility>

#include "Diduro/Proof/FirstTrace.hpp"
#include "Diduro/Render/Dot.hpp"
#include "Diduro/Render/JSON.hpp"
#include "Diduro/Theory/DiduroObject.hpp"
#include "utils/Dot.hpp"

namespace orvel {

namespace {

namespace json = diduro::json;

int fail(const std::string& message) {
  std::cerr << "orvel: --render: " << message << "\n";
  return 1;
}

std::string sideText(diduro::Side s) {
  return s == diduro::Side::LHS ? "LHS" : "RHS";
}

// "LEMMA/CASE/...": the named cases of a path, the form --render reads back.
std::string stepLabel(const std::string& lemma, const std::vector<diduro::CaseName>& path) {
  std::string label = lemma;
  for (const auto& c : path)
    if (!c.empty()) label += "/" + c;
  return label;
}

// The step of a proof that the cases after the lemma's name lead to; nothing, after a message
// naming the first case that does not exist.
template <class Tree>
std::optional<Tree> followCases(Tree at, const std::vector<std::string>& parts) {
  std::string step = parts[0];
  for (std::size_t k = 1; k < parts.size(); ++k) {
    // Steps with one unnamed case (simplifying, for one) lie between the named ones; a path need
    // not spell them.
    Tree from = at;
    while (!from.children().contains(parts[k]) && from.children().size() == 1 &&
           from.children().begin()->first.empty())
      from = Tree(from.children().begin()->second);
    const auto it = from.children().find(parts[k]);
    if (it == from.children().end()) {
      fail("the proof step `" + step + "' has no case `" + parts[k] + "'");
      return std::nullopt;
    }
    at = it->second;
    step += "/" + parts[k];
  }
  return at;
}

// A JSON document without the AUTO_ actions of its rule instances, as the dot rendering leaves
// them out under the same graph option.
bool isAutoSourceAction(const json::JSONGraphNodeFact& f) {
  const std::string& n = f.jgnFactName();
  return n.starts_with("AUTO_IN_TERM_") || n.starts_with("AUTO_IN_FACT_") ||
         n.starts_with("AUTO_OUT_TERM_") || n.starts_with("AUTO_OUT_FACT_");
}
std::vector<json::JSONGraphNode> withoutAutoSource(const std::vector<json::JSONGraphNode>& nodes) {
  std::vector<json::JSONGraphNode> out;
  out.reserve(nodes.size());
  for (const auto& n : nodes) {
    std::optional<json::JSONGraphNodeMetadata> meta;
    if (const auto& m = n.jgnMetadata()) {
      std::vector<json::JSONGraphNodeFact> acts;
      for (const auto& a : m->jgnActs())
        if (!isAutoSourceAction(a)) acts.push_back(a);
      meta.emplace(m->jgnPrems(), std::move(acts), m->jgnConcs());
    }
    out.emplace_back(n.jgnId(), n.jgnType(), n.jgnLabel(), std::move(meta));
  }
  return out;
}
json::JSONGraphs withoutAutoSource(const json::JSONGraphs& doc) {
  std::vector<json::JSONGraph> graphs;
  for (const auto& g : doc.graphs()) {
    std::vector<json::JSONGraphCluster> clusters;
    for (const auto& c : g.jgClusters())
      clusters.emplace_back(c.jgcName(), withoutAutoSource(c.jgcNodes()), c.jgcEdges());
    graphs.emplace_back(g.jgDirected(), g.jgType(), g.jgLabel(), withoutAutoSource(g.jgNodes()),
                        g.jgEdges(), std::move(clusters), g.jgAbbrevs());
  }
  return json::JSONGraphs(std::move(graphs));
}

// The drawing of a system: dot with the label as the graph's, or a JSON document labelled so.
std::string drawn(const RenderOptions& o, const std::string& label, const diduro::System& system) {
  if (o.format == "dot") {
    diduro::dot::DotOptions options = diduro::dot::defaultDotOptions;
    if (o.fullNodes) options._doNodeStyle = diduro::dot::FullBoringNodes;
    utils::DotGen gen;
    diduro::dot::dotSystemCompact(o.graph, options, system, gen);
    // Last, so that no cluster inherits it.
    gen.attribute("label", label);
    return gen.render();
  }
  const bool pretty = o.format == "json";
  json::JSONGraphs doc =
      json::sequentsToJSONGraphs(pretty, {{label, diduro::graph::systemToGraph(system, o.graph)}});
  if (o.graph._goShowAutoSource) doc = withoutAutoSource(doc);
  if (!pretty) return json::encodeCompact(doc);
  std::string text = json::encodePretty(doc);
  return text.find("\\u003") == std::string::npos ? text : json::removePseudoUnicode(text);
}

// A file holds exactly a JSON document's bytes; standard output gets a line end after it.
int emit(const RenderOptions& o, const std::string& label, const diduro::System& system,
         OutputFile* out) {
  const std::string text = drawn(o, label, system);
  if (out) return out->write(text) ? 0 : 1;
  std::cout << text << (o.format == "dot" ? "" : "\n");
  return 0;
}

// The step of a trace lemma's proof: its first found trace for the lemma alone, else its root
// (which is said); the path's step otherwise. The label is set to the step's path.
std::optional<diduro::IncrementalProof> traceStep(const diduro::IncrementalProof& proof,
                                                  const std::vector<std::string>& parts,
                                                  std::string& label,
                                                  const std::string& lemmaWord) {
  label = parts[0];
  if (parts.size() > 1) {
    label = stepLabel(parts[0], {parts.begin() + 1, parts.end()});
    return followCases(proof, parts);
  }
  if (auto found = diduro::firstFoundTrace(proof)) {
    label = stepLabel(parts[0], found->path);
    return found->step;
  }
  std::cerr << "orvel: --render: " << lemmaWord << " `" << parts[0]
            << "' found no trace: its root is drawn\n";
  return proof;
}

}  // namespace

std::vector<std::string> stepParts(const std::string& step) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t slash; (slash = step.find('/', from)) != std::string::npos; from = slash + 1)
    parts.push_back(step.substr(from, slash - from));
  parts.push_back(step.substr(from));
  return parts;
}

int renderStep(const std::string& step, const RenderOptions& options,
               const diduro::ClosedDiduro& thy, OutputFile* out) {
  const std::vector<std::string> parts = stepParts(step);
  const std::optional<diduro::IncrementalProof> proof = diduro::lookupLemmaProof(parts[0], thy);
  if (!proof) return fail("the theory has no lemma `" + parts[0] + "'");
  std::string label;
  const std::optional<diduro::IncrementalProof> at = traceStep(*proof, parts, label, "lemma");
  if (!at) return 1;
  const diduro::StepSystem& system = at->root().psInfo;
  if (!system) return fail("the proof step `" + label + "' holds no constraint system");
  return emit(options, label, *system, out);
}

int renderDiffStep(const std::string& step, const RenderOptions& options,
                   const diduro::ClosedDiffDiduro& thy, OutputFile* out) {
  const std::vector<std::string> parts = stepParts(step);
  if (const auto lemma = diduro::lookupDiffLemma(parts[0], thy)) {
    const diduro::IncrementalDiffProof& proof = lemma->_lDiffProof;
    std::optional<diduro::IncrementalDiffProof> at;
    std::string label = stepLabel(parts[0], {parts.begin() + 1, parts.end()});
    if (parts.size() > 1) {
      at = followCases(proof, parts);
      if (!at) return 1;
    } else if (auto attack = diduro::firstDiffAttack(proof)) {
      at = attack->step;
      label = stepLabel(parts[0], attack->path);
    } else {
      // The root of a diff proof is the empty diff system: nothing to draw.
      const std::optional<diduro::DiffSystem>& root = proof.root().dpsInfo;
      if (!root || !root->_dsSystem)
        return fail("diff lemma `" + parts[0] +
                    "' found no attack, and its root holds no constraint system");
      std::cerr << "orvel: --render: diff lemma `" << parts[0]
                << "' found no attack: its root is drawn\n";
      at = proof;
    }
    const std::optional<diduro::DiffSystem>& info = at->root().dpsInfo;
    if (!info || !info->_dsSystem)
      return fail("the proof step `" + label + "' holds no constraint system");
    if (info->_dsSide) label += " (" + sideText(*info->_dsSide) + ")";
    return emit(options, label, *info->_dsSystem, out);
  }
  // A side lemma: the side whose proof found a trace when the lemma alone is named, else the
  // first side that has it.
  std::optional<diduro::Side> side;
  std::optional<diduro::IncrementalProof> proof;
  for (const diduro::Side s : {diduro::Side::LHS, diduro::Side::RHS}) {
    auto p = diduro::lookupLemmaProofDiff(s, parts[0], thy);
    if (!p) continue;
    const bool traced = parts.size() == 1 && diduro::firstFoundTrace(*p).has_value();
    if (!proof || (traced && !diduro::firstFoundTrace(*proof))) {
      side = s;
      proof = std::move(p);
    }
  }
  if (!proof) return fail("the theory has no lemma `" + parts[0] + "'");
  std::string label;
  const std::optional<diduro::IncrementalProof> at =
      traceStep(*proof, parts, label, sideText(*side) + " lemma");
  if (!at) return 1;
  const diduro::StepSystem& system = at->root().psInfo;
  label += " (" + sideText(*side) + ")";
  if (!system) return fail("the proof step `" + label + "' holds no constraint system");
  return emit(options, label, *system, out);
}

}  // namespace orvel
