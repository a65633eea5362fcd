// Small builders for process-language test values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Diduro/Plico/Annotation.hpp"
#include "Diduro/Plico/Pattern.hpp"

namespace diduro::plico_test {

// Builds terms, patterns and annotations in single calls: a variable made here enters a term
// through v, or a pattern through bt to bind it or mt to match it, and applications nest by taking
// built values as arguments.
inline PlicoLVar pv(const std::string& name, long idx = 0,
                    std::optional<std::string> type = std::nullopt,
                    term::LSort sort = term::LSortMsg) {
  return PlicoLVar{term::LVar(name, sort, idx), std::move(type)};
}
inline PlicoTerm v(const PlicoLVar& x) { return plicoVarTerm(x); }
inline PlicoTerm c(const std::string& n) { return plicoNameTerm(term::Name{term::PubName, n}); }
inline PlicoTerm f(const std::string& name, std::vector<PlicoTerm> args) {
  // The arity is taken from args before the move below empties it, so f("h", {v(x)}) gives h arity
  // 1.
  term::NoEq s{name, static_cast<std::int64_t>(args.size()), term::Public, term::Constructor};
  return term::fAppNoEq(s, std::move(args));
}
inline PatternTerm bt(const PlicoLVar& x) { return patternBindTerm(x); }
inline PatternTerm mt(const PlicoLVar& x) { return patternMatchTerm(x); }
inline PatternTerm pc(const std::string& n) {
  return PatternTerm::lit(PatternLit::con(term::Name{term::PubName, n}));
}
inline PatternTerm pf(const std::string& name, std::vector<PatternTerm> args) {
  // Same symbol fields as in f, so a pattern and a term with equal name and argument count get
  // equal head symbols.
  term::NoEq s{name, static_cast<std::int64_t>(args.size()), term::Public, term::Constructor};
  return term::fAppNoEq(s, std::move(args));
}
inline ProcessParsedAnnotation ann(std::vector<std::string> names,
                                   std::optional<PlicoTerm> loc) {
  // The last member starts empty, as the caller supplies only names and location.
  return ProcessParsedAnnotation{std::move(names), std::move(loc), {}};
}

// Stands for a fact where only the terms matter.
template <class T>
struct TestFact {
  std::vector<T> factTerms;
};

}  // namespace diduro::plico_test
