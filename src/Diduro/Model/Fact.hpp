// Stand-in for the fact type until the fact layer lands on this branch: the record and its tag,
// with the comparison that ignores annotations. Replaced wholesale by the real header.
#pragma once

#include <compare>
#include <cstdint>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace diduro {

enum class Multiplicity : std::uint8_t { Persistent, Linear };
using enum Multiplicity;
enum class FactAnnotation : std::uint8_t { SolveFirst, SolveLast, NoSources };
using enum FactAnnotation;

struct ProtoFact {
  Multiplicity multiplicity;
  std::string name;
  std::int64_t arity;
  friend bool operator==(const ProtoFact&, const ProtoFact&) = default;
  friend std::strong_ordering operator<=>(const ProtoFact&, const ProtoFact&) = default;
};
#define DIDURO_EMPTY_TAG_(N)                                                        \
  struct N {                                                                       \
    friend bool operator==(const N&, const N&) = default;                          \
    friend std::strong_ordering operator<=>(const N&, const N&) = default;         \
  };
DIDURO_EMPTY_TAG_(FreshFact)
DIDURO_EMPTY_TAG_(OutFact)
DIDURO_EMPTY_TAG_(InFact)
DIDURO_EMPTY_TAG_(KUFact)
DIDURO_EMPTY_TAG_(KDFact)
DIDURO_EMPTY_TAG_(DedFact)
DIDURO_EMPTY_TAG_(TermFact)
#undef DIDURO_EMPTY_TAG_

using FactTag =
    std::variant<ProtoFact, FreshFact, OutFact, InFact, KUFact, KDFact, DedFact, TermFact>;

template <class T>
struct Fact {
  FactTag factTag;
  std::set<FactAnnotation> factAnnotations;
  std::vector<T> factTerms;

  friend bool operator==(const Fact& a, const Fact& b) {
    return a.factTag == b.factTag && a.factTerms == b.factTerms;
  }
  friend std::strong_ordering operator<=>(const Fact& a, const Fact& b) {
    if (auto c = a.factTag <=> b.factTag; c != 0) return c;
    return a.factTerms <=> b.factTerms;
  }
};

template <class T>
Fact<T> protoFact(Multiplicity m, std::string name, std::vector<T> terms) {
  const auto n = static_cast<std::int64_t>(terms.size());
  return Fact<T>{ProtoFact{m, std::move(name), n}, {}, std::move(terms)};
}

}  // namespace diduro
