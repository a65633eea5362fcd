// Small builders for process-language test values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Diduro/Model/Fact.hpp"
#include "Diduro/Plico/Annotation.hpp"
#include "Diduro/Plico/Pattern.hpp"
#include "Diduro/Plico/Process.hpp"

namespace diduro::plico_test {

// Shortens the construction of process-language values so that tests can write terms, patterns,
// facts, formulas and processes as nested calls. Variables made here are wrapped as plain terms,
// as binding or matching pattern leaves, or as free formula variables, and those pieces then go
// into actions and processes. Everything is inline because the header may be included by several
// test programs' sources. Defaults give an untyped message variable with index 0.
inline PlicoLVar pv(const std::string& name, long idx = 0,
                    std::optional<std::string> type = std::nullopt,
                    term::LSort sort = term::LSortMsg) {
  return PlicoLVar{term::LVar(name, sort, idx), std::move(type)};
}
inline PlicoTerm v(const PlicoLVar& x) {
  return plicoVarTerm(x);
}
inline PlicoTerm c(const std::string& n) {
  return plicoNameTerm(term::Name{term::PubName, n});
}
inline PlicoTerm f(const std::string& name, std::vector<PlicoTerm> args) {
  // The arity comes from the number of arguments and must be read before they are moved below. The
  // same name used with one and with two arguments gives two different symbols.
  term::NoEq s{name, static_cast<std::int64_t>(args.size()), term::Public, term::Constructor};
  return term::fAppNoEq(s, std::move(args));
}
// A bound leaf introduces the variable, while a matched one, built by mt, compares with a value it
// already has.
inline PatternTerm bt(const PlicoLVar& x) {
  return patternBindTerm(x);
}
inline PatternTerm mt(const PlicoLVar& x) {
  return patternMatchTerm(x);
}
inline PatternTerm pc(const std::string& n) {
  return PatternTerm::lit(PatternLit::con(term::Name{term::PubName, n}));
}
inline PatternTerm pf(const std::string& name, std::vector<PatternTerm> args) {
  // This is the same symbol that f builds, so a pattern stripped of its marks can equal a term
  // written with f.
  term::NoEq s{name, static_cast<std::int64_t>(args.size()), term::Public, term::Constructor};
  return term::fAppNoEq(s, std::move(args));
}
// The back substitution is left empty; a test that needs one sets it afterwards.
inline ProcessParsedAnnotation ann(std::vector<std::string> names, std::optional<PlicoTerm> loc) {
  return ProcessParsedAnnotation{std::move(names), std::move(loc), {}};
}

// Stands for a fact where only the terms matter.
template <class T>
struct TestFact {
  // The rule checks read the terms through this member name, so it has to stay as it is.
  std::vector<T> factTerms;
};

// ---- processes ----

using PP = PlainProcess;
using PA = PlainAction;
using PC = PlainCombinator;
using FTerm = PlicoFormula::TermT;
using FLit = PlicoFormula::Lit;

inline PlicoFact fact(const std::string& name, std::vector<PlicoTerm> ts) {
  return protoFact(Linear, name, std::move(ts));
}
inline FTerm ffree(const PlicoLVar& x) {
  return FTerm::lit(FLit::var(term::BVar<PlicoLVar>(term::Free<PlicoLVar>{x})));
}
// Counts quantifiers outwards from the place of use: 0 is the innermost one.
inline FTerm fbound(long i) {
  return FTerm::lit(FLit::var(term::BVar<PlicoLVar>(term::Bound{i})));
}
inline FTerm fcon(const std::string& n) {
  return FTerm::lit(FLit::con(term::Name{term::PubName, n}));
}
// a = b as a formula.
inline PlicoFormula feq(FTerm a, FTerm b) {
  return PlicoFormula::ato(PlicoFormula::Atom(EqE<FTerm>{std::move(a), std::move(b)}));
}

inline ProcessParsedAnnotation noAnn() {
  return emptyAnnotation();
}
inline PP nil(ProcessParsedAnnotation a = noAnn()) {
  return processNull<ProcessParsedAnnotation, PlicoLVar>(a);
}
inline PP act(PA a, PP k, ProcessParsedAnnotation an = noAnn()) {
  return processAction<ProcessParsedAnnotation, PlicoLVar>(std::move(a), an, std::move(k));
}
inline PP comb(const PC& c, const PP& l, const PP& r, const ProcessParsedAnnotation& an = noAnn()) {
  return processComb<ProcessParsedAnnotation, PlicoLVar>(c, an, l, r);
}
inline PA out(PlicoTerm t) {
  // An absent channel is a different value from a named one, which is why outOn exists beside
  // this.
  return ChOut<PlicoLVar>{std::nullopt, std::move(t)};
}
inline PA outOn(PlicoTerm ch, PlicoTerm t) {
  return ChOut<PlicoLVar>{std::move(ch), std::move(t)};
}
// The message is a plain term, so the variables it should match rather than bind are passed
// separately. By default there are none.
inline PA in(PlicoTerm m, MatchVars ms = {}) {
  return ChIn<PlicoLVar>{std::nullopt, std::move(m), std::move(ms)};
}
inline PA inOn(PlicoTerm ch, PlicoTerm m, MatchVars ms = {}) {
  return ChIn<PlicoLVar>{std::move(ch), std::move(m), std::move(ms)};
}
inline PA newA(const PlicoLVar& x) {
  return New<PlicoLVar>{x};
}
inline PA event(PlicoFact f) {
  return Event<PlicoLVar>{std::move(f)};
}

}  // namespace diduro::plico_test
