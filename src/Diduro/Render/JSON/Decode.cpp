// Reading JSON graph documents back into their records. A decoding walks the value keeping the
// path it has reached; the first fault throws a failure carrying that path, caught at the entry.
#include "Diduro/Render/JSON.hpp"

namespace diduro::json {

namespace {

using nlohmann::json;
using utils::JsonFailure;
using Kind = utils::JsonFailure::Kind;

// Put before a record's name to fill typeName, so an edge is reported as
// "Diduro.Constraint.System.JSON.JSONGraphEdge".
const std::string kQualified = "Diduro.Constraint.System.JSON.";

// The exception used inside this namespace. run() catches this type and no other, so an exception
// from another source, such as a failed allocation, passes through to the caller.
struct Failed {
  JsonFailure failure;
};

// Carries the path of one decoding from the root to the value in hand. The free functions below
// share it by reference: they descend through at(), array() or member(), and report faults through
// fail() and its two wrappers.
class Decoder {
 public:
  [[noreturn]] void fail(JsonFailure f) const {
    // The path is copied before the throw because unwinding runs the Pop guards in at(), which
    // shorten path_ again before the handler in run() sees the failure.
    f.path = path_;
    throw Failed{std::move(f)};
  }
  [[noreturn]] void typeMismatch(std::string context, std::string expected, const json& v) const {
    JsonFailure f;
    f.kind = Kind::TypeMismatch;
    // An empty context adds no entry, so a plain string mismatch carries just the expected and
    // found kinds.
    if (!context.empty()) f.contexts.push_back(std::move(context));
    f.expected = std::move(expected);
    f.found = utils::jsonKindName(v);
    fail(std::move(f));
  }
  [[noreturn]] void message(std::string text) const {
    JsonFailure f;
    f.kind = Kind::Message;
    f.message = std::move(text);
    fail(std::move(f));
  }

  // Runs `fn` with `step` added to the path.
  template <class Step, class Fn>
  auto at(Step step, Fn&& fn) {
    // Step is deduced from the argument: array() passes an index as std::size_t, the key callers
    // pass a std::string.
    path_.emplace_back(std::move(step));
    // The guard removes the step on a normal return and on a throw alike, so path_ has its former
    // length after at() either way. term() relies on this when it catches a failure and reports
    // one of its own.
    struct Pop {
      std::vector<utils::JsonPathStep>& p;
      ~Pop() { p.pop_back(); }
    } pop{path_};
    return fn();
  }

  std::string string(const json& v) const {
    // Nothing is converted: a number, a boolean or null here is a mismatch.
    if (!v.is_string()) typeMismatch("", "String", v);
    return v.get_ref<const std::string&>();
  }

  template <class T, class Elem>
  std::vector<T> array(const json& v, Elem elem) {
    // Raised before an index is pushed, so the failure names the place of the array itself. A
    // fault in the third element has a path that goes on with index 2.
    if (!v.is_array()) typeMismatch("[]", "Array", v);
    std::vector<T> out;
    out.reserve(v.size());
    // Elements are decoded in order and the first fault leaves the loop by exception, so no
    // partial list gets out. An empty array gives an empty vector.
    for (std::size_t i = 0; i < v.size(); ++i)
      out.push_back(at(i, [&] { return elem(*this, v[i]); }));
    return out;
  }

  // The object of a record, checked before any member is read.
  void recordObject(const json& v, const std::string& name) const {
    // Passing this check lets the callers use find() for their members. The failure also names the
    // record, unlike the plain type mismatch that term() and node() raise for a value that is no
    // object.
    if (v.is_object()) return;
    JsonFailure f;
    f.kind = Kind::ConstructorMismatch;
    f.constructor = name;
    f.typeName = kQualified + name;
    f.expected = "Object";
    f.found = utils::jsonKindName(v);
    fail(std::move(f));
  }
  // A required member of a record, decoded with its key on the path.
  template <class Fn>
  auto member(const json& v, const std::string& name, const std::string& key, Fn&& fn) {
    const auto it = v.find(key);
    // The key is not on the path yet, so a missing member is reported at the object that lacks it.
    // An edge without "jgeTarget" fails at the edge; one with "jgeTarget": 5 fails at the key. A
    // null value counts as present and is left to fn.
    if (it == v.end()) {
      JsonFailure f;
      f.kind = Kind::MissingMember;
      f.constructor = name;
      f.typeName = kQualified + name;
      f.key = key;
      fail(std::move(f));
    }
    return at(key, [&] { return fn(*it); });
  }

 private:
  // Steps from the outermost to the innermost; empty while the root value is being read.
  std::vector<utils::JsonPathStep> path_;
};

// Declared ahead because term() and terms() call each other: the parameters of a function term are
// terms again.
JSONGraphNodeTerm term(Decoder& d, const json& v);
JSONGraphNodeFact fact(Decoder& d, const json& v);

std::vector<JSONGraphNodeTerm> terms(Decoder& d, const json& v) {
  return d.array<JSONGraphNodeTerm>(v, term);
}
std::vector<JSONGraphNodeFact> facts(Decoder& d, const json& v) {
  return d.array<JSONGraphNodeFact>(v, fact);
}

JSONGraphNodeTerm term(Decoder& d, const json& v) {
  if (!v.is_object()) d.typeMismatch("JSONGraphNodeTerm", "Object", v);
  // A string under "jgnConst" decides for the constant even if function members stand beside it.
  // With another kind of value there, the key is passed over and the function form is tried.
  if (const auto c = v.find("jgnConst"); c != v.end() && c->is_string())
    return Const(c->get_ref<const std::string&>());
  // A failure below, however deep, ends in the handler once the guards have taken path_ back to
  // this term. With "jgnParams": [5], the mismatch at index 0 becomes "empty" at the enclosing
  // term. Nested terms repeat this at each level, so the outermost term is the one reported.
  try {
    // The return type is spelled out because a deduced one would copy the member, with its whole
    // subtree for "jgnParams".
    auto req = [&](const char* k) -> const json& {
      const auto it = v.find(k);
      if (it == v.end()) d.message("empty");
      return *it;
    };
    std::string name = d.at(std::string("jgnFunct"), [&] { return d.string(req("jgnFunct")); });
    std::vector<JSONGraphNodeTerm> params =
        d.at(std::string("jgnParams"), [&] { return terms(d, req("jgnParams")); });
    std::string shown = d.at(std::string("jgnShow"), [&] { return d.string(req("jgnShow")); });
    return Funct(std::move(name), std::move(params), std::move(shown));
  } catch (const Failed&) {
    // Neither form fits: the cause inside is dropped, the term itself is named.
    d.message("empty");
  }
}

JSONGraphNodeFact fact(Decoder& d, const json& v) {
  const std::string n = "JSONGraphNodeFact";
  // From here members are read in the order of the code, not of the document, and the first fault
  // ends the decoding. If the id is missing and the tag is a number, the missing id is reported.
  // Unknown members are ignored.
  d.recordObject(v, n);
  auto str = [&](const json& x) { return d.string(x); };
  std::string id = d.member(v, n, "jgnFactId", str);
  std::string tag = d.member(v, n, "jgnFactTag", str);
  std::string name = d.member(v, n, "jgnFactName", str);
  std::string mult = d.member(v, n, "jgnFactMult", str);
  std::vector<JSONGraphNodeTerm> ts =
      d.member(v, n, "jgnFactTerms", [&](const json& x) { return terms(d, x); });
  std::string show = d.member(v, n, "jgnFactShow", str);
  return JSONGraphNodeFact(std::move(id), std::move(tag), std::move(name), std::move(mult),
                           std::move(ts), std::move(show));
}

JSONGraphNodeMetadata metadata(Decoder& d, const json& v) {
  const std::string n = "JSONGraphNodeMetadata";
  d.recordObject(v, n);
  auto fs = [&](const json& x) { return facts(d, x); };
  // The three lists are required; a node without premises still needs "jgnPrems": [].
  std::vector<JSONGraphNodeFact> prems = d.member(v, n, "jgnPrems", fs);
  std::vector<JSONGraphNodeFact> acts = d.member(v, n, "jgnActs", fs);
  std::vector<JSONGraphNodeFact> concs = d.member(v, n, "jgnConcs", fs);
  return JSONGraphNodeMetadata(std::move(prems), std::move(acts), std::move(concs));
}

JSONGraphNode node(Decoder& d, const json& v) {
  if (!v.is_object()) d.typeMismatch("JSONGraphNode", "Object", v);
  // Reports an absent key as MissingKey with the key alone, where member() would give
  // MissingMember and name the record too.
  auto str = [&](const std::string& k) {
    const auto it = v.find(k);
    if (it == v.end()) {
      JsonFailure f;
      f.kind = Kind::MissingKey;
      f.key = k;
      d.fail(std::move(f));
    }
    return d.at(k, [&] { return d.string(*it); });
  };
  std::string id = str("jgnId");
  std::string type = str("jgnType");
  std::string label = str("jgnLabel");
  std::optional<JSONGraphNodeMetadata> md;
  // An absent key and an explicit null both leave the metadata unset. Another value has to be a
  // full metadata object, or the whole node fails.
  if (const auto it = v.find("jgnMetadata"); it != v.end() && !it->is_null())
    md = d.at(std::string("jgnMetadata"), [&] { return metadata(d, *it); });
  return JSONGraphNode(std::move(id), std::move(type), std::move(label), std::move(md));
}

JSONGraphEdge edge(Decoder& d, const json& v) {
  const std::string n = "JSONGraphEdge";
  d.recordObject(v, n);
  auto str = [&](const json& x) { return d.string(x); };
  std::string source = d.member(v, n, "jgeSource", str);
  std::string relation = d.member(v, n, "jgeRelation", str);
  std::string target = d.member(v, n, "jgeTarget", str);
  return JSONGraphEdge(std::move(source), std::move(relation), std::move(target));
}

JSONGraphCluster cluster(Decoder& d, const json& v) {
  const std::string n = "JSONGraphCluster";
  d.recordObject(v, n);
  std::string name = d.member(v, n, "jgcName", [&](const json& x) { return d.string(x); });
  std::vector<JSONGraphNode> ns =
      d.member(v, n, "jgcNodes", [&](const json& x) { return d.array<JSONGraphNode>(x, node); });
  std::vector<JSONGraphEdge> es =
      d.member(v, n, "jgcEdges", [&](const json& x) { return d.array<JSONGraphEdge>(x, edge); });
  return JSONGraphCluster(std::move(name), std::move(ns), std::move(es));
}

JSONGraphAbbrev abbrev(Decoder& d, const json& v) {
  const std::string n = "JSONGraphAbbrev";
  d.recordObject(v, n);
  auto t = [&](const json& x) { return term(d, x); };
  // A broken term is reported at its member, for example at "jgaAbbrev", since term() drops the
  // deeper path.
  JSONGraphNodeTerm a = d.member(v, n, "jgaTerm", t);
  JSONGraphNodeTerm b = d.member(v, n, "jgaAbbrev", t);
  JSONGraphNodeTerm c = d.member(v, n, "jgaExpansion", t);
  return JSONGraphAbbrev(std::move(a), std::move(b), std::move(c));
}

JSONGraph graph_(Decoder& d, const json& v) {
  const std::string n = "JSONGraph";
  d.recordObject(v, n);
  bool directed = d.member(v, n, "jgDirected", [&](const json& x) {
    // Only a JSON boolean is accepted; 1 or "true" fails. The fault is a message with the kind of
    // value in its text, not a TypeMismatch as for strings.
    if (!x.is_boolean()) d.message("expected Bool, but encountered " + utils::jsonKindName(x));
    return x.get<bool>();
  });
  auto str = [&](const json& x) { return d.string(x); };
  std::string type = d.member(v, n, "jgType", str);
  std::string label = d.member(v, n, "jgLabel", str);
  std::vector<JSONGraphNode> ns =
      d.member(v, n, "jgNodes", [&](const json& x) { return d.array<JSONGraphNode>(x, node); });
  std::vector<JSONGraphEdge> es =
      d.member(v, n, "jgEdges", [&](const json& x) { return d.array<JSONGraphEdge>(x, edge); });
  // Clusters and abbreviations are required like the other members, so a graph without them has to
  // carry empty arrays.
  std::vector<JSONGraphCluster> cs = d.member(
      v, n, "jgClusters", [&](const json& x) { return d.array<JSONGraphCluster>(x, cluster); });
  std::vector<JSONGraphAbbrev> as = d.member(
      v, n, "jgAbbrevs", [&](const json& x) { return d.array<JSONGraphAbbrev>(x, abbrev); });
  return JSONGraph(directed, std::move(type), std::move(label), std::move(ns), std::move(es),
                   std::move(cs), std::move(as));
}

JSONGraphs graphs(Decoder& d, const json& v) {
  const std::string n = "JSONGraphs";
  d.recordObject(v, n);
  return JSONGraphs(
      d.member(v, n, "graphs", [&](const json& x) { return d.array<JSONGraph>(x, graph_); }));
}

template <class T, class Fn>
utils::JsonResult<T> run(const json& v, Fn fn) {
  // A new decoder for each call, so the path starts empty and nothing is carried over from an
  // earlier failure.
  Decoder d;
  try {
    return fn(d, v);
  } catch (Failed& f) {
    // Caught by non-const reference so that the failure, with its path and texts, can be moved
    // into the result.
    return std::move(f.failure);
  }
}

template <class T, class Fn>
utils::JsonResult<std::vector<T>> runList(const json& v, Fn fn) {
  // The root itself has to be an array here, so the first step of a failure inside it is an index.
  // One bad element fails the whole list.
  return run<std::vector<T>>(v, [&](Decoder& d, const json& x) { return d.array<T>(x, fn); });
}

}  // namespace

// These entry points take a value that is already parsed. A fault found by the decoder comes back
// in the result instead of as an exception.
utils::JsonResult<JSONGraphs> decodeJSONGraphs(const json& v) {
  return run<JSONGraphs>(v, graphs);
}
utils::JsonResult<JSONGraph> decodeJSONGraph(const json& v) {
  return run<JSONGraph>(v, graph_);
}
utils::JsonResult<JSONGraphNode> decodeJSONGraphNode(const json& v) {
  return run<JSONGraphNode>(v, node);
}
utils::JsonResult<JSONGraphNodeMetadata> decodeJSONGraphNodeMetadata(const json& v) {
  return run<JSONGraphNodeMetadata>(v, metadata);
}
utils::JsonResult<JSONGraphNodeFact> decodeJSONGraphNodeFact(const json& v) {
  return run<JSONGraphNodeFact>(v, fact);
}
utils::JsonResult<JSONGraphNodeTerm> decodeJSONGraphNodeTerm(const json& v) {
  return run<JSONGraphNodeTerm>(v, term);
}
utils::JsonResult<JSONGraphEdge> decodeJSONGraphEdge(const json& v) {
  return run<JSONGraphEdge>(v, edge);
}
utils::JsonResult<JSONGraphCluster> decodeJSONGraphCluster(const json& v) {
  return run<JSONGraphCluster>(v, cluster);
}
utils::JsonResult<JSONGraphAbbrev> decodeJSONGraphAbbrev(const json& v) {
  return run<JSONGraphAbbrev>(v, abbrev);
}

// The list forms read a bare array of records at the root, without a wrapping object.
utils::JsonResult<std::vector<JSONGraphs>> decodeJSONGraphsList(const json& v) {
  return runList<JSONGraphs>(v, graphs);
}
utils::JsonResult<std::vector<JSONGraph>> decodeJSONGraphList(const json& v) {
  return runList<JSONGraph>(v, graph_);
}
utils::JsonResult<std::vector<JSONGraphNode>> decodeJSONGraphNodeList(const json& v) {
  return runList<JSONGraphNode>(v, node);
}
utils::JsonResult<std::vector<JSONGraphNodeMetadata>> decodeJSONGraphNodeMetadataList(
    const json& v) {
  return runList<JSONGraphNodeMetadata>(v, metadata);
}
utils::JsonResult<std::vector<JSONGraphNodeFact>> decodeJSONGraphNodeFactList(const json& v) {
  return runList<JSONGraphNodeFact>(v, fact);
}
utils::JsonResult<std::vector<JSONGraphNodeTerm>> decodeJSONGraphNodeTermList(const json& v) {
  return runList<JSONGraphNodeTerm>(v, term);
}
utils::JsonResult<std::vector<JSONGraphEdge>> decodeJSONGraphEdgeList(const json& v) {
  return runList<JSONGraphEdge>(v, edge);
}
utils::JsonResult<std::vector<JSONGraphCluster>> decodeJSONGraphClusterList(const json& v) {
  return runList<JSONGraphCluster>(v, cluster);
}
utils::JsonResult<std::vector<JSONGraphAbbrev>> decodeJSONGraphAbbrevList(const json& v) {
  return runList<JSONGraphAbbrev>(v, abbrev);
}

}  // namespace diduro::json
