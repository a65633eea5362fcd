// Fact builders, the views that read one kind of fact back, the knowledge-direction switches and
// the fact predicates of goal ranking and rules. A built-in fact seen by its view with other than
// one term is a broken invariant, never a mismatch: the view ends with a fatal error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Diduro/Model/FactText.hpp"
#include "Diduro/Model/FactType.hpp"

namespace diduro {

// ---- Builders ------------------------------------------------------------------------------

template <class T>
Fact<T> protoFact(Multiplicity m, std::string name, std::vector<T> ts) {
  const auto n = static_cast<std::int64_t>(ts.size());
  return Fact<T>{ProtoFact{m, std::move(name), n}, {}, std::move(ts)};
}
template <class T>
Fact<T> protoFactAnn(Multiplicity m, std::string name, FactAnnotations as, std::vector<T> ts) {
  const auto n = static_cast<std::int64_t>(ts.size());
  return Fact<T>{ProtoFact{m, std::move(name), n}, as, std::move(ts)};
}
template <class T>
Fact<T> freshFact(T t) {
  return Fact<T>{FreshFact{}, {}, {std::move(t)}};
}
template <class T>
Fact<T> outFact(T t) {
  return Fact<T>{OutFact{}, {}, {std::move(t)}};
}
template <class T>
Fact<T> inFact(T t) {
  return Fact<T>{InFact{}, {}, {std::move(t)}};
}
template <class T>
Fact<T> inFactAnn(FactAnnotations as, T t) {
  return Fact<T>{InFact{}, as, {std::move(t)}};
}
template <class T>
Fact<T> kuFact(T t) {
  return Fact<T>{KUFact{}, {}, {std::move(t)}};
}
template <class T>
Fact<T> kuFactAnn(FactAnnotations as, T t) {
  return Fact<T>{KUFact{}, as, {std::move(t)}};
}
template <class T>
Fact<T> kdFact(T t) {
  return Fact<T>{KDFact{}, {}, {std::move(t)}};
}
template <class T>
Fact<T> kdFactAnn(FactAnnotations as, T t) {
  return Fact<T>{KDFact{}, as, {std::move(t)}};
}
template <class T>
Fact<T> dedLogFact(T t) {
  return Fact<T>{DedFact{}, {}, {std::move(t)}};
}
template <class T>
Fact<T> termFact(T t) {
  return Fact<T>{TermFact{}, {}, {std::move(t)}};
}
// The knowledge-log fact that `isKLogFact` recognises.
template <class T>
Fact<T> kLogFact(T t) {
  return Fact<T>{ProtoFact{Linear, "K", 1}, {}, {std::move(t)}};
}

// ---- Modifiers -----------------------------------------------------------------------------

// Adds annotations; none is ever removed.
template <class T>
Fact<T> annotateFact(const FactAnnotations& as, Fact<T> f) {
  f.factAnnotations = as.unionWith(f.factAnnotations);
  return f;
}
template <class T>
Fact<T> convertKUtoKD(Fact<T> f) {
  if (tagKind(f.factTag) == TagKind::KU) f.factTag = KDFact{};
  return f;
}
template <class T>
Fact<T> convertKDtoKU(Fact<T> f) {
  if (tagKind(f.factTag) == TagKind::KD) f.factTag = KUFact{};
  return f;
}

// ---- Views ---------------------------------------------------------------------------------

// `<view>": malformed fact: "<record display of the fact>`.
template <class T>
[[noreturn]] void malformedFact(std::string_view view, const Fact<T>& f) {
  std::string msg(view);
  msg += "\": malformed fact: \"";
  utils::showsPrec(msg, 0, f);
  utils::fatal(msg);
}

namespace fact_detail {
// The one term of a fact of the view's kind.
template <class T>
const T& single(std::string_view view, const Fact<T>& f) {
  if (f.factTerms.size() != 1) malformedFact(view, f);
  return f.factTerms.front();
}
}  // namespace fact_detail

// A protocol fact's terms, whatever their number.
template <class T>
std::optional<std::vector<T>> protoFactView(const Fact<T>& f) {
  if (tagKind(f.factTag) != TagKind::Proto) return std::nullopt;
  return f.factTerms;
}

template <class T>
std::optional<T> outFactView(const Fact<T>& f) {
  if (tagKind(f.factTag) != TagKind::Out) return std::nullopt;
  return fact_detail::single("outFactView", f);
}
template <class T>
std::optional<T> inFactView(const Fact<T>& f) {
  if (tagKind(f.factTag) != TagKind::In) return std::nullopt;
  return fact_detail::single("inFactView", f);
}
template <class T>
std::optional<T> dedFactView(const Fact<T>& f) {
  if (tagKind(f.factTag) != TagKind::Ded) return std::nullopt;
  return fact_detail::single("dedFactView", f);
}

// The direction and the term of a KU or KD fact; the solver's hottest question about facts.
template <class T>
std::optional<std::pair<DirTag, T>> kFactView(const Fact<T>& f) {
  switch (tagKind(f.factTag)) {
    case TagKind::KU:
      return std::pair<DirTag, T>{UpK, fact_detail::single("kFactView", f)};
    case TagKind::KD:
      return std::pair<DirTag, T>{DnK, fact_detail::single("kFactView", f)};
    default:
      return std::nullopt;
  }
}

template <class T>
std::optional<std::vector<T>> protoOrInFactView(const Fact<T>& f) {
  switch (tagKind(f.factTag)) {
    case TagKind::Proto:
      return f.factTerms;
    case TagKind::In:
      return std::vector<T>{fact_detail::single("protoOrInFactView", f)};
    default:
      return std::nullopt;
  }
}
template <class T>
std::optional<std::vector<T>> protoOrOutFactView(const Fact<T>& f) {
  switch (tagKind(f.factTag)) {
    case TagKind::Proto:
      return f.factTerms;
    case TagKind::Out:
      return std::vector<T>{fact_detail::single("protoOrOutFactView", f)};
    default:
      return std::nullopt;
  }
}

// ---- Predicates ----------------------------------------------------------------------------

template <class T>
bool isKFact(const Fact<T>& f) {
  return kFactView(f).has_value();
}

// The annotation decides; without it, a "F_" ("L_") prefix of the tag's name does.
template <class T>
bool isSolveFirstFact(const Fact<T>& f) {
  return f.factAnnotations.contains(SolveFirst) || factTagNameRef(f.factTag).starts_with("F_");
}
template <class T>
bool isSolveLastFact(const Fact<T>& f) {
  return f.factAnnotations.contains(SolveLast) || factTagNameRef(f.factTag).starts_with("L_");
}
template <class T>
bool isNoSourcesFact(const Fact<T>& f) {
  return f.factAnnotations.contains(NoSources);
}

// The fact's terms when they are pairwise distinct message variables, in term order.
std::optional<std::vector<term::LVar>> isTrivialFact(const LNFact& f);

// The variables of the conclusions that no premise has, ascending, as variable terms.
std::vector<term::LNTerm> newVariables(const std::vector<LNFact>& prems,
                                       const std::vector<LNFact>& concs);
// The same with the later facts in two lists (a rule's conclusions and actions), which spares
// the caller joining them.
std::vector<term::LNTerm> newVariables(const std::vector<LNFact>& prems,
                                       const std::vector<LNFact>& concs,
                                       const std::vector<LNFact>& acts);

}  // namespace diduro
