// Names of tags and the pieces of a fact's concrete-syntax document.
#include "Diduro/Model/FactText.hpp"

namespace diduro {

std::string_view factTagNameRef(const FactTag& g) {
  switch (tagKind(g)) {
    case TagKind::Proto:
      return std::get<ProtoFact>(g).name;
    case TagKind::Fresh:
      return "Fr";
    case TagKind::Out:
      return "Out";
    case TagKind::In:
      return "In";
    case TagKind::KU:
      return "KU";
    case TagKind::KD:
      return "KD";
    case TagKind::Ded:
      return "Ded";
    case TagKind::Term:
      return "Term";
  }
  utils::unreachable("factTagNameRef");
}

// Copies the view, so the result stays valid after the tag is gone.
std::string factTagName(const FactTag& g) {
  return std::string(factTagNameRef(g));
}

std::string showFactTag(const FactTag& g) {
  // The same tags count as persistent here as in factTagMultiplicity, so the two must change
  // together. The kind test guards std::get, which throws on a built-in tag.
  const bool bang =
      tagKind(g) == TagKind::KU || tagKind(g) == TagKind::KD ||
      (tagKind(g) == TagKind::Proto && std::get<ProtoFact>(g).multiplicity == Persistent);
  std::string out = bang ? "!" : "";
  out += factTagNameRef(g);
  return out;
}

std::string showFactTagArity(const FactTag& g) {
  return showFactTag(g) + "/" + std::to_string(factTagArity(g));
}

std::string factOpening(const FactTag& g, std::size_t terms) {
  const std::int64_t a = factTagArity(g);
  // The sign is tested before the cast because an arity of -1 would turn into the largest 64-bit
  // value. A tag of arity 2 is well formed with two terms and malformed with one or three.
  const bool wellFormed = a >= 0 && static_cast<std::uint64_t>(a) == terms;
  std::string out;
  if (wellFormed) {
    out = showFactTag(g);
  } else {
    out = "MALFORMED-";
    utils::showsPrec(out, 0, g);
  }
  out += '(';
  return out;
}

utils::Doc prettyFactAnnotations(const FactAnnotations& as) {
  // Without this return an unannotated fact would end in empty brackets.
  if (as.empty()) return utils::emptyDoc();
  std::vector<utils::Doc> ds;
  // toList ascends whatever the insertion order, so inserting NoSources before SolveFirst still
  // gives + before no_precomp.
  for (FactAnnotation a : as.toList()) {
    switch (a) {
      case SolveFirst:
        ds.push_back(utils::text("+"));
        break;
      case SolveLast:
        ds.push_back(utils::text("-"));
        break;
      case NoSources:
        ds.push_back(utils::text("no_precomp"));
        break;
    }
  }
  return utils::brackets(utils::fsep(utils::punctuate(utils::comma(), ds)));
}

}  // namespace diduro
