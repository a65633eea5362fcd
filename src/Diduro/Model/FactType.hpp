// The fact: a tag, a set of solving hints and a list of terms. Equality and order look at the tag
// and the terms only, so two facts that differ in their hints are one key of a set or map.
#pragma once

#include <algorithm>
#include <bit>
#include <compare>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "term/LTerm.hpp"
#include "utils/Binary.hpp"
#include "utils/Fatal.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace diduro {

enum class Multiplicity : std::uint8_t { Persistent, Linear };
using enum Multiplicity;
ORVEL_ENUM(Multiplicity, Persistent, Linear)

enum class FactAnnotation : std::uint8_t { SolveFirst, SolveLast, NoSources };
using enum FactAnnotation;
ORVEL_ENUM(FactAnnotation, SolveFirst, SolveLast, NoSources)

// The direction of intruder knowledge: up for KU facts, down for KD facts. It has equality, order
// and a debug text only; it is never stored.
enum class DirTag : std::uint8_t { UpK, DnK };
using enum DirTag;
// "UpK", "DnK". Deliberately not described for reflection, so that it has no encoding.
void showsPrec(std::string& out, int prec, DirTag d);

// ---- Tags ----------------------------------------------------------------------------------
// The constructors in declaration order: index() is the tag's position in comparisons and in the
// encoding.

// A protocol fact as the user declared it; the arity need not match the number of terms of a
// fact that carries it (`factArity` is where the two meet).
struct ProtoFact {
  Multiplicity multiplicity;
  std::string name;
  std::int64_t arity;
  friend bool operator==(const ProtoFact&, const ProtoFact&) = default;
  friend std::strong_ordering operator<=>(const ProtoFact&, const ProtoFact&) = default;
};
ORVEL_CONSTRUCTOR(ProtoFact, multiplicity, name, arity)

#define DIDURO_BUILTIN_TAG_(T)                                             \
  struct T {                                                               \
    friend bool operator==(const T&, const T&) = default;                  \
    friend std::strong_ordering operator<=>(const T&, const T&) = default; \
  };                                                                       \
  ORVEL_CONSTRUCTOR(T)

DIDURO_BUILTIN_TAG_(FreshFact)
DIDURO_BUILTIN_TAG_(OutFact)
DIDURO_BUILTIN_TAG_(InFact)
DIDURO_BUILTIN_TAG_(KUFact)
DIDURO_BUILTIN_TAG_(KDFact)
DIDURO_BUILTIN_TAG_(DedFact)
DIDURO_BUILTIN_TAG_(TermFact)
#undef DIDURO_BUILTIN_TAG_

using FactTag =
    std::variant<ProtoFact, FreshFact, OutFact, InFact, KUFact, KDFact, DedFact, TermFact>;

// Positions of the constructors, for switches on index().
enum class TagKind : std::uint8_t { Proto, Fresh, Out, In, KU, KD, Ded, Term };
inline TagKind tagKind(const FactTag& g) {
  return static_cast<TagKind>(g.index());
}

std::int64_t factTagArity(const FactTag& g);
Multiplicity factTagMultiplicity(const FactTag& g);

// ---- Annotation sets -----------------------------------------------------------------------

// An ordered set of the three annotations, held as a bit mask: facts are copied far more often
// than their hints are read. Iterates in ascending order, shows as "fromList [..]" and encodes
// as a count followed by the ascending annotation bytes, like any ordered set.
class FactAnnotations {
 public:
  FactAnnotations() = default;
  FactAnnotations(std::initializer_list<FactAnnotation> as) {
    for (FactAnnotation a : as) insert(a);
  }

  bool contains(FactAnnotation a) const { return (bits_ & bit(a)) != 0; }
  bool empty() const { return bits_ == 0; }
  std::size_t size() const { return std::popcount(static_cast<unsigned>(bits_)); }
  void insert(FactAnnotation a) { bits_ = static_cast<std::uint8_t>(bits_ | bit(a)); }
  FactAnnotations unionWith(const FactAnnotations& o) const {
    FactAnnotations r;
    r.bits_ = static_cast<std::uint8_t>(bits_ | o.bits_);
    return r;
  }
  // The members in ascending order.
  std::vector<FactAnnotation> toList() const {
    std::vector<FactAnnotation> out;
    for (auto a : {SolveFirst, SolveLast, NoSources})
      if (contains(a)) out.push_back(a);
    return out;
  }

  friend bool operator==(const FactAnnotations&, const FactAnnotations&) = default;
  // The order of ordered sets: their ascending member lists compared lexicographically.
  // The lists agree up to the smallest member m in only one set, S; there S goes on with m
  // while the other goes on with a larger member (S is smaller) or has ended (S is larger).
  friend std::strong_ordering operator<=>(const FactAnnotations& a, const FactAnnotations& b) {
    const unsigned diff = a.bits_ ^ b.bits_;
    if (diff == 0) return std::strong_ordering::equal;
    const unsigned m = diff & (~diff + 1);
    const bool aHasM = (a.bits_ & m) != 0;
    const unsigned other = aHasM ? b.bits_ : a.bits_;
    const bool sSmaller = (other & ~((m << 1) - 1)) != 0;
    return aHasM == sSmaller ? std::strong_ordering::less : std::strong_ordering::greater;
  }

 private:
  static std::uint8_t bit(FactAnnotation a) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(a));
  }
  std::uint8_t bits_ = 0;
};

void showsPrec(std::string& out, int prec, const FactAnnotations& as);
void encode(utils::Encoder& e, const FactAnnotations& as);
FactAnnotations decode(utils::Decoder& d, utils::Tag<FactAnnotations>);
constexpr std::size_t encodedMinSize(utils::Tag<FactAnnotations>) {
  return 8;
}

// ---- Facts ---------------------------------------------------------------------------------

// A fact over the term type T. Nothing is checked when it is built.
template <class T>
struct Fact {
  FactTag factTag;
  FactAnnotations factAnnotations;
  std::vector<T> factTerms;

  // Tag, then terms; the annotations never take part.
  friend bool operator==(const Fact& a, const Fact& b) {
    return a.factTag == b.factTag && a.factTerms == b.factTerms;
  }
  friend auto operator<=>(const Fact& a, const Fact& b) {
    using R = std::compare_three_way_result_t<T>;
    if (auto c = a.factTag <=> b.factTag; c != 0) return static_cast<R>(c);
    return std::lexicographical_compare_three_way(a.factTerms.begin(), a.factTerms.end(),
                                                  b.factTerms.begin(), b.factTerms.end());
  }
};

using LNFact = Fact<term::LNTerm>;

// ---- Accessors and tag queries -------------------------------------------------------------

template <class T>
const FactTag& factTag(const Fact<T>& f) {
  return f.factTag;
}
template <class T>
const FactAnnotations& factAnnotations(const Fact<T>& f) {
  return f.factAnnotations;
}
template <class T>
const std::vector<T>& factTerms(const Fact<T>& f) {
  return f.factTerms;
}
template <class T>
const FactTag& getFactTag(const Fact<T>& f) {
  return f.factTag;
}
template <class T>
const FactAnnotations& getFactAnnotations(const Fact<T>& f) {
  return f.factAnnotations;
}
template <class T>
const std::vector<T>& getFactTerms(const Fact<T>& f) {
  return f.factTerms;
}

template <class T>
Multiplicity factMultiplicity(const Fact<T>& f) {
  return factTagMultiplicity(f.factTag);
}
template <class T>
bool isLinearFact(const Fact<T>& f) {
  return factMultiplicity(f) == Linear;
}
template <class T>
bool isPersistentFact(const Fact<T>& f) {
  return factMultiplicity(f) == Persistent;
}

// The arity error; the fact builders always keep tag and terms in agreement, so it is a fault.
[[noreturn]] void factArityError(std::int64_t tagArity, std::size_t terms);

template <class T>
std::int64_t factArity(const Fact<T>& f) {
  const std::int64_t a = factTagArity(f.factTag);
  if (a < 0 || static_cast<std::uint64_t>(a) != f.factTerms.size())
    factArityError(a, f.factTerms.size());
  return a;
}

template <class T>
bool isProtoFact(const Fact<T>& f) {
  return tagKind(f.factTag) == TagKind::Proto;
}
template <class T>
bool isInFact(const Fact<T>& f) {
  return tagKind(f.factTag) == TagKind::In;
}
template <class T>
bool isKUFact(const Fact<T>& f) {
  return tagKind(f.factTag) == TagKind::KU;
}
template <class T>
bool isKDFact(const Fact<T>& f) {
  return tagKind(f.factTag) == TagKind::KD;
}
// A protocol fact named "K", whatever its multiplicity and arity: the intruder's knowledge log.
template <class T>
bool isKLogFact(const Fact<T>& f) {
  const auto* p = std::get_if<ProtoFact>(&f.factTag);
  return p && p->name == "K";
}

// A KD fact whose single term is an exclusive-or.
bool isKDXorFact(const LNFact& f);

// The left and right projections of a fact of a diff theory.
LNFact getLeftFact(const LNFact& f);
LNFact getRightFact(const LNFact& f);

// ---- Terms of a fact -----------------------------------------------------------------------
// The explicit visitors over a fact's terms, in order; tag and annotations are kept.

template <class T, class F>
auto mapFactTerms(F&& f, const Fact<T>& fa) {
  using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
  std::vector<U> out;
  out.reserve(fa.factTerms.size());
  for (const auto& t : fa.factTerms) out.push_back(f(t));
  return Fact<U>{fa.factTag, fa.factAnnotations, std::move(out)};
}

// Every term replaced by the same value.
template <class T, class U>
Fact<U> replaceFactTerms(const U& u, const Fact<T>& fa) {
  return Fact<U>{fa.factTag, fa.factAnnotations, std::vector<U>(fa.factTerms.size(), u)};
}

template <class T, class A, class F>
A foldlFactTerms(F&& f, A acc, const Fact<T>& fa) {
  for (const auto& t : fa.factTerms) acc = f(std::move(acc), t);
  return acc;
}
template <class T, class A, class F>
A foldrFactTerms(F&& f, A acc, const Fact<T>& fa) {
  for (auto it = fa.factTerms.rbegin(); it != fa.factTerms.rend(); ++it)
    acc = f(*it, std::move(acc));
  return acc;
}

// The folds that start from a term: a fact without terms has none to start from.
[[noreturn]] void emptyFactFold(std::string_view fold);

template <class T, class F>
T foldl1FactTerms(F&& f, const Fact<T>& fa) {
  if (fa.factTerms.empty()) emptyFactFold("foldl1");
  T acc = fa.factTerms.front();
  for (std::size_t i = 1; i < fa.factTerms.size(); ++i) acc = f(std::move(acc), fa.factTerms[i]);
  return acc;
}
template <class T, class F>
T foldr1FactTerms(F&& f, const Fact<T>& fa) {
  if (fa.factTerms.empty()) emptyFactFold("foldr1");
  T acc = fa.factTerms.back();
  for (std::size_t i = fa.factTerms.size() - 1; i-- > 0;) acc = f(fa.factTerms[i], std::move(acc));
  return acc;
}
template <class T>
T maximumFactTerm(const Fact<T>& fa) {
  if (fa.factTerms.empty()) emptyFactFold("maximum");
  return *std::max_element(fa.factTerms.begin(), fa.factTerms.end());
}
template <class T>
T minimumFactTerm(const Fact<T>& fa) {
  if (fa.factTerms.empty()) emptyFactFold("minimum");
  return *std::min_element(fa.factTerms.begin(), fa.factTerms.end());
}

// Rebuilds the fact from the terms `f` gives, in term order; the first absent result makes the
// whole traversal absent.
template <class T, class F>
auto traverseFactTerms(F&& f, const Fact<T>& fa)
    -> std::optional<Fact<typename std::invoke_result_t<F&, const T&>::value_type>> {
  using U = typename std::invoke_result_t<F&, const T&>::value_type;
  std::vector<U> out;
  out.reserve(fa.factTerms.size());
  for (const auto& t : fa.factTerms) {
    auto r = f(t);
    if (!r) return std::nullopt;
    out.push_back(std::move(*r));
  }
  return Fact<U>{fa.factTag, fa.factAnnotations, std::move(out)};
}

// ---- Debug text and encoding ---------------------------------------------------------------

// "Fact {factTag = .., factAnnotations = fromList [..], factTerms = [..]}".
template <class T>
void showsPrec(std::string& out, int prec, const Fact<T>& f) {
  utils::showRecord(out, prec, "Fact", utils::field("factTag", f.factTag),
                    utils::field("factAnnotations", f.factAnnotations),
                    utils::field("factTerms", f.factTerms));
}

// The tag, the annotation set, the terms; no constructor byte.
template <class T>
void encode(utils::Encoder& e, const Fact<T>& f) {
  e.put(f.factTag, f.factAnnotations, f.factTerms);
}
template <class T>
Fact<T> decode(utils::Decoder& d, utils::Tag<Fact<T>>) {
  auto tag = d.get<FactTag>();
  auto anns = d.get<FactAnnotations>();
  auto terms = d.get<std::vector<T>>();
  return Fact<T>{std::move(tag), anns, std::move(terms)};
}
template <class T>
constexpr std::size_t encodedMinSize(utils::Tag<Fact<T>>) {
  return 1 + 8 + 8;
}

}  // namespace diduro
