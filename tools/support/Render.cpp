#include "tools/support/Render.hpp"

#include <iostream>
#include <optional>
#include <utility>

#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Proof/FirstTrace.hpp"
#include "Diduro/Render/Dot.hpp"
#include "Diduro/Render/JSON.hpp"
#include "Diduro/Theory/DiduroObject.hpp"
#include "utils/Doc.hpp"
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
// naming the first case that does not exist and the cases there are (a bad command line, as a
// lemma that is not there).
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
      std::string cases;
      for (const auto& [name, child] : from.children())
        if (!name.empty()) cases += (cases.empty() ? "" : ", ") + name;
      fail("the proof step `" + step + "' has no case `" + parts[k] + "'" +
           (cases.empty() ? "; it has no named cases" : "; its cases: " + cases));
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

// Whether the drawing of a system shows a node: the root of a lemma's proof holds the formula
// alone, which a graph does not draw.
bool drawsNode(const diduro::System& system, const diduro::graph::GraphOptions& options) {
  const diduro::graph::Graph g = diduro::graph::systemToGraph(system, options);
  const diduro::graph::GraphRepr& repr = diduro::graph::gRepr.get(g);
  if (!repr._grNodes.empty()) return true;
  return std::any_of(repr._grClusters.begin(), repr._grClusters.end(),
                     [](const diduro::graph::Cluster& c) { return !c._cNodes.empty(); });
}

// The drawing of a system: dot with the label as the graph's, or a JSON document labelled so. A dot
// drawing without a node of the system shows `note` (the lemma's formula) instead.
std::string drawn(const RenderOptions& o, const std::string& label, const diduro::System& system,
                  const std::string& note) {
  if (o.format == "dot") {
    diduro::dot::DotOptions options = diduro::dot::defaultDotOptions;
    if (o.fullNodes) options._doNodeStyle = diduro::dot::FullBoringNodes;
    utils::DotGen gen;
    diduro::dot::dotSystemCompact(o.graph, options, system, gen);
    if (!note.empty() && !drawsNode(system, o.graph))
      gen.node({{"shape", "note"}, {"label", note}});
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
         OutputFile* out, const std::string& note = "") {
  const std::string text = drawn(o, label, system, note);
  if (out) return out->write(text) ? 0 : 1;
  orvel::printOutput(o.format == "dot" ? text : text + "\n");
  return 0;
}

// "A, B, C", the first few of many followed by "...".
std::string someNames(const std::vector<std::string>& names) {
  constexpr std::size_t kShown = 4;
  std::string out;
  for (std::size_t k = 0; k < names.size() && k < kShown; ++k) out += (k ? ", " : "") + names[k];
  return names.size() > kShown ? out + ", ..." : out;
}

// What is drawn of a proof that found no trace, and why.
template <class Tree>
struct NoTraceStep {
  Tree step;
  std::vector<diduro::CaseName> path;
  std::string said;   // for the message on standard error
  bool bare = false;  // no step shows a node: drawn with the formula
};

// The step drawn for a proof that found no trace: where it splits into its top-level cases (down
// the steps with a single case), or the deepest step before that whose system shows a node; else
// the first of those cases whose system shows one; else the first step in the printed order whose
// system shows one; else the first step that holds a system, bare. `systemOf` gives a step's
// system (from the step's value) or null. Nothing when no step holds a system.
template <class Tree, class SystemOf>
std::optional<NoTraceStep<Tree>> noTraceStep(const Tree& proof, const std::string& lemma,
                                             const diduro::graph::GraphOptions& options,
                                             SystemOf systemOf) {
  const auto chain = diduro::singleCaseChain(proof);
  const Tree& split = chain.steps.back();
  std::vector<std::string> cases;
  for (const auto& [name, sub] : split.children()) cases.push_back(name);
  const std::string splitLabel = stepLabel(lemma, chain.pathTo(chain.steps.size() - 1));
  const std::string hint =
      cases.empty() ? ""
                    : " (" + someNames(cases) + "; --render " + splitLabel + "/CASE draws one)";
  for (std::size_t k = chain.steps.size(); k-- > 0;) {
    const diduro::System* system = systemOf(chain.steps[k].root());
    if (!system || !drawsNode(*system, options)) continue;
    std::string said = cases.empty() ? "the last step of its proof"
                       : k + 1 == chain.steps.size()
                           ? "the step where its proof splits into " +
                                 std::to_string(cases.size()) + " cases" + hint
                           : "the last step before its proof splits into " +
                                 std::to_string(cases.size()) + " cases" + hint;
    return NoTraceStep<Tree>{chain.steps[k], chain.pathTo(k), std::move(said)};
  }
  for (const auto& [name, sub] : split.children()) {
    const diduro::System* system = systemOf(sub.root());
    if (!system || !drawsNode(*system, options)) continue;
    std::vector<diduro::CaseName> path = chain.pathTo(chain.steps.size() - 1);
    path.push_back(name);
    return NoTraceStep<Tree>{
        Tree(sub), std::move(path),
        "the first of the " + std::to_string(cases.size()) + " cases its proof splits into" + hint};
  }
  // Deeper down (a diff proof's top-level cases are rules, its systems come a level or two below
  // them): the first step, as the proof prints them, whose system shows a node.
  const auto deeper = diduro::firstPathWhere(proof, [&](const auto& step) {
    const diduro::System* system = systemOf(step);
    return system && drawsNode(*system, options);
  });
  if (deeper)
    return NoTraceStep<Tree>{Tree(deeper->step), deeper->path,
                             "the first step of its proof whose system shows a node" + hint};
  for (std::size_t k = 0; k < chain.steps.size(); ++k)
    if (systemOf(chain.steps[k].root()))
      return NoTraceStep<Tree>{chain.steps[k], chain.pathTo(k),
                               "no step of its proof shows a node, so its formula stands for it",
                               true};
  return std::nullopt;
}

std::string quantifierText(diduro::TraceQuantifier q) {
  return q == diduro::ExistsTrace ? "exists-trace" : "all-traces";
}

// The step of a trace lemma's proof: its first found trace for the lemma alone, else the step of
// `noTraceStep` (which is said), with the lemma's formula in the label; the path's step otherwise.
// The label is set to the step's path; `note` to the formula when nothing else is drawn.
std::optional<diduro::IncrementalProof> traceStep(const diduro::ClosedLemma& lemma,
                                                  const std::vector<std::string>& parts,
                                                  const RenderOptions& options, std::string& label,
                                                  std::string& note, const std::string& lemmaWord) {
  const diduro::IncrementalProof& proof = lemma._lProof;
  label = parts[0];
  if (parts.size() > 1) {
    label = stepLabel(parts[0], {parts.begin() + 1, parts.end()});
    return followCases(proof, parts);
  }
  if (auto found = diduro::firstFoundTrace(proof)) {
    label = stepLabel(parts[0], found->path);
    return found->step;
  }
  const auto at =
      noTraceStep(proof, parts[0], options.graph, [](const auto& step) -> const diduro::System* {
        const diduro::StepSystem& s = step.psInfo;
        return s ? &*s : nullptr;
      });
  if (!at) return proof;
  const std::string formula = quantifierText(lemma._lTraceQuantifier) + " \"" +
                              utils::renderOneLine(diduro::prettyLNFormula(lemma._lFormula)) + "\"";
  label = stepLabel(parts[0], at->path) + ": " + formula;
  if (at->bare) note = formula;
  std::cerr << "orvel: --render: " << lemmaWord << " `" << parts[0] << "' found no trace: drawn is "
            << at->said << "\n";
  return at->step;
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
  const std::optional<diduro::ClosedLemma> lemma = diduro::lookupLemma(parts[0], thy);
  if (!lemma) return fail("the theory has no lemma `" + parts[0] + "'");
  std::string label, note;
  const std::optional<diduro::IncrementalProof> at =
      traceStep(*lemma, parts, options, label, note, "lemma");
  if (!at) return 2;
  const diduro::StepSystem& system = at->root().psInfo;
  if (!system) return fail("the proof step `" + label + "' holds no constraint system");
  return emit(options, label, *system, out, note);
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
      if (!at) return 2;
    } else if (auto attack = diduro::firstDiffAttack(proof)) {
      at = attack->step;
      label = stepLabel(parts[0], attack->path);
    } else {
      // The root of a diff proof is the empty diff system: its cases hold the systems.
      const auto found = noTraceStep(proof, parts[0], options.graph,
                                     [](const auto& step) -> const diduro::System* {
                                       const std::optional<diduro::DiffSystem>& d = step.dpsInfo;
                                       return d && d->_dsSystem ? &*d->_dsSystem : nullptr;
                                     });
      if (!found)
        return fail("diff lemma `" + parts[0] +
                    "' found no attack, and no step of its proof holds a constraint system");
      std::cerr << "orvel: --render: diff lemma `" << parts[0] << "' found no attack: drawn is "
                << found->said << "\n";
      at = found->step;
      label = stepLabel(parts[0], found->path);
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
  std::optional<diduro::ClosedLemma> lemma;
  for (const diduro::Side s : {diduro::Side::LHS, diduro::Side::RHS}) {
    auto l = diduro::lookupLemmaDiff(s, parts[0], thy);
    if (!l) continue;
    const bool traced = parts.size() == 1 && diduro::firstFoundTrace(l->_lProof).has_value();
    if (!lemma || (traced && !diduro::firstFoundTrace(lemma->_lProof))) {
      side = s;
      lemma = std::move(l);
    }
  }
  if (!lemma) return fail("the theory has no lemma `" + parts[0] + "'");
  std::string label, note;
  const std::optional<diduro::IncrementalProof> at =
      traceStep(*lemma, parts, options, label, note, sideText(*side) + " lemma");
  if (!at) return 2;
  const diduro::StepSystem& system = at->root().psInfo;
  label += " (" + sideText(*side) + ")";
  if (!system) return fail("the proof step `" + label + "' holds no constraint system");
  return emit(options, label, *system, out, note);
}

}  // namespace orvel
