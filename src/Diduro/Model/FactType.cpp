// Tag properties, the annotation set's text and encoding, and the fact errors.
#include "Diduro/Model/FactType.hpp"

namespace diduro {

// A protocol tag reports its declared arity unchecked, even a negative one; the built-in tags take
// one term.
std::int64_t factTagArity(const FactTag& g) {
  if (const auto* p = std::get_if<ProtoFact>(&g)) return p->arity;
  return 1;
}

Multiplicity factTagMultiplicity(const FactTag& g) {
  switch (tagKind(g)) {
    case TagKind::Proto:
      return std::get<ProtoFact>(g).multiplicity;
    case TagKind::KU:
    case TagKind::KD:
      return Persistent;
    default:
      return Linear;
  }
}

void showsPrec(std::string& out, int prec, const FactAnnotations& as) {
  utils::showParen(out, prec >= utils::kAppPrec, [&] {
    out += "fromList ";
    utils::showList(out, as.toList());
  });
}

void showsPrec(std::string& out, int, DirTag d) {
  out += d == UpK ? "UpK" : "DnK";
}

void encode(utils::Encoder& e, const FactAnnotations& as) {
  e.count(as.size());
  // The byte is the enumerator's position, so reordering FactAnnotation would change the encoding.
  // A set of SolveFirst and NoSources is written as count 2, then bytes 0 and 2.
  for (FactAnnotation a : as.toList()) e.byte(static_cast<std::uint8_t>(a));
}

FactAnnotations decode(utils::Decoder& d, utils::Tag<FactAnnotations>) {
  const std::size_t n = d.count(1);
  FactAnnotations as;
  // Inserting into the bit mask makes order and repeats irrelevant: bytes 2, 0, 2 give the same
  // set as 0, 2.
  for (std::size_t i = 0; i < n; ++i) as.insert(static_cast<FactAnnotation>(d.tag(3)));
  return as;
}

void factArityError(std::int64_t tagArity, std::size_t terms) {
  utils::fatal("factArity: tag of arity " + std::to_string(tagArity) + " applied to " +
               std::to_string(terms) + " terms");
}

void emptyFactFold(std::string_view fold) {
  utils::fatal(std::string(fold) + ": empty structure");
}

// The size test must come before front(), which is undefined on an empty vector; a KD tag alone
// does not guarantee a term.
bool isKDXorFact(const LNFact& f) {
  return isKDFact(f) && f.factTerms.size() == 1 && term::isXor(f.factTerms.front());
}

// mapFactTerms keeps the tag, so the two projections of a fact can differ only in their terms.
LNFact getLeftFact(const LNFact& f) {
  return mapFactTerms([](const term::LNTerm& t) { return term::getLeftTerm(t); }, f);
}

LNFact getRightFact(const LNFact& f) {
  return mapFactTerms([](const term::LNTerm& t) { return term::getRightTerm(t); }, f);
}

}  // namespace diduro
