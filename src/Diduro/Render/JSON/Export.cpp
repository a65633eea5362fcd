// The export entry points: the compact and the indented document as text, or written to a file.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "Diduro/Render/JSON.hpp"

namespace diduro::json {

namespace {

LabelledGraphs toGraphs(const graph::GraphOptions& opts, const LabelledSystems& systems) {
  LabelledGraphs out;
  out.reserve(systems.size());
  for (const auto& [label, s] : systems) out.emplace_back(label, graph::systemToGraph(s, opts));
  return out;
}

// The bytes of the text as they are: a text stream with a locale could encode UTF-8 twice.
void writeBytes(const std::filesystem::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) {
    throw std::runtime_error("cannot open " + path.string() +
                             " for writing: " + std::strerror(errno));
  }
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
  f.close();
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::string sequentsToJSON(const graph::GraphOptions& opts, const LabelledSystems& systems) {
  return encodeCompact(sequentsToJSONGraphs(false, toGraphs(opts, systems)));
}

std::string sequentsToJSONPretty(const graph::GraphOptions& opts, const LabelledSystems& systems) {
  const JSONGraphs doc = sequentsToJSONGraphs(true, toGraphs(opts, systems));
  std::string text = encodePretty(doc);
  // Without a single "\u003" the filter changes nothing; a copy of a large text costs.
  if (text.find("\\u003") == std::string::npos) return text;
  return removePseudoUnicode(text);
}

void writeSequentAsJSONToFile(const std::filesystem::path& path, const graph::GraphOptions& opts,
                              const std::string& label, const System& system) {
  writeBytes(path, sequentsToJSON(opts, {{label, system}}));
}

void writeSequentAsJSONPrettyToFile(const std::filesystem::path& path,
                                    const graph::GraphOptions& opts, const std::string& label,
                                    const System& system) {
  writeBytes(path, sequentsToJSONPretty(opts, {{label, system}}));
}

}  // namespace diduro::json
