// Typed process variables: substitution, variable lists, type-dropping conversions and the text
// of function typings.
#include "Diduro/Plico/Term.hpp"

namespace diduro {

void showsPrec(std::string& out, int, const PlicoLVar& v) {
  utils::showsPrec(out, 0, v.slvar);
  // The test is for presence, not content: a type that is present but empty still prints the
  // colon.
  if (v.stype) {
    out += ':';
    out += *v.stype;
  }
}

PlicoTerm plicoVarTerm(const PlicoLVar& v) {
  return PlicoTerm::lit(PlicoLit::var(v));
}
PlicoTerm plicoNameTerm(const term::Name& n) {
  return PlicoTerm::lit(PlicoLit::con(n));
}

PlicoLVar apply(const term::LNSubst& s, const PlicoLVar& v) {
  return PlicoLVar{term::Apply<term::LVar>::apply(s, v.slvar), v.stype};
}

PlicoTerm apply(const term::LNSubst& s, const PlicoTerm& t) {
  // In both cases no literal can change, so the term is returned without a traversal.
  if (s.sMap.empty() || !t.hasVars()) return t;
  // Variables go through the overload above, which carries each type over to the renamed variable.
  return term::mapLits<PlicoLit>(
      t, [&](const PlicoLit& l) { return l.isVar() ? PlicoLit::var(apply(s, l.getVar())) : l; });
}

std::vector<PlicoLVar> freesPlicoTerm(const PlicoTerm& t) {
  std::vector<PlicoLVar> out;
  if (!t.hasVars()) return out;
  term::foldLits(t, [&](const PlicoLit& l) {
    if (l.isVar()) out.push_back(l.getVar());
  });
  return out;
}

term::LNTerm toLNTerm(const PlicoTerm& t) {
  using L = term::Lit<term::Name, term::LVar>;
  // Variables that differ only in their type become one: x:a and x:b both turn into x.
  return term::mapLits<L>(t, [](const PlicoLit& l) {
    return l.isVar() ? L::var(l.getVar().slvar) : L::con(l.getCon());
  });
}

LNFact toLNFact(const PlicoFact& f) {
  return mapFactTerms([](const PlicoTerm& t) { return toLNTerm(t); }, f);
}

utils::Doc prettyPlicoFact(const PlicoFact& f) {
  // prettyPlicoTerm is a template, so the lambda's parameter type fixes which instance is used.
  return prettyFact([](const PlicoTerm& t) { return prettyPlicoTerm(t); }, f);
}

namespace {
void showMaybeType(std::string& out, const std::optional<std::string>& t) {
  if (!t) {
    out += "Nothing";
    return;
  }
  out += "Just \"";
  for (char c : *t) {
    // The escape keeps the closing quote unambiguous: a"b is written as Just "a\"b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}
}  // namespace

std::string prettyPlicoFunType(
    const std::pair<std::vector<std::optional<std::string>>, std::optional<std::string>>& ty) {
  std::string out;
  bool first = true;
  for (const auto& a : ty.first) {
    if (!first) out += " * ";
    first = false;
    showMaybeType(out, a);
  }
  // Absent, T and result U give Nothing * Just "T" -> Just "U"; with no arguments the text starts
  // with this arrow.
  out += " -> ";
  showMaybeType(out, ty.second);
  return out;
}

}  // namespace diduro
