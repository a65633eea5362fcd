// The non-generic parts of trace formulas: bounded enumeration and the removal of predicate atoms.
#include "Diduro/Model/Formula.hpp"

#include <string>

namespace diduro {

namespace {

[[noreturn]] void badEnum(std::string_view type, std::string_view op) {
  utils::fatal("Enum." + std::string(type) + "." + std::string(op) + ": bad argument");
}

}  // namespace

Connective succConnective(Connective c) {
  if (c == Connective::Iff) badEnum("Connective", "succ");
  return static_cast<Connective>(static_cast<int>(c) + 1);
}
Connective predConnective(Connective c) {
  if (c == Connective::And) badEnum("Connective", "pred");
  return static_cast<Connective>(static_cast<int>(c) - 1);
}
Connective toConnective(const utils::Integer& i) {
  if (i < 0 || i > 3) badEnum("Connective", "toEnum");
  return static_cast<Connective>(i.asInt64());
}
Quantifier succQuantifier(Quantifier q) {
  if (q == Quantifier::Ex) badEnum("Quantifier", "succ");
  return Quantifier::Ex;
}
Quantifier predQuantifier(Quantifier q) {
  if (q == Quantifier::All) badEnum("Quantifier", "pred");
  return Quantifier::All;
}
Quantifier toQuantifier(const utils::Integer& i) {
  if (i < 0 || i > 1) badEnum("Quantifier", "toEnum");
  return static_cast<Quantifier>(i.asInt64());
}

std::vector<int> enumIndexRange(int count, int from, std::optional<int> then, std::optional<int> to) {
  std::vector<int> out;
  const int step = then ? *then - from : 1;
  if (step == 0) {
    // Counting in steps of zero never ends; one element is the finite reading.
    if (!to || *to >= from) out.push_back(from);
    return out;
  }
  const int limit = to ? *to : (step > 0 ? count - 1 : 0);
  if (step > 0) {
    for (int i = from; i <= limit; i += step) out.push_back(i);
  } else {
    for (int i = from; i >= limit; i += step) out.push_back(i);
  }
  return out;
}

std::optional<LNFormula> toLNFormula(const SyntacticLNFormula& f) {
  return traverseFormulaAtom<LNFormula>(
      [](const SyntacticLNAtom& a) -> std::optional<LNFormula> {
        if (isSyntacticSugar(a)) return std::nullopt;
        return LNFormula::ato(toAtom(a));
      },
      f);
}

LNFormula applyMacroInFormula(const std::vector<term::LNMacro>& macros, const LNFormula& f) {
  if (macros.empty()) return f;
  std::vector<term::BNMacro> bn;
  bn.reserve(macros.size());
  for (const auto& m : macros) bn.push_back(term::lnMacroToBNMacro(m));
  return mapAtoms(
      [&](const utils::Integer&, const LNAtom& a) {
        return mapAtomTermsSame([&](const term::BLTerm& t) { return term::applyMacros(bn, t); }, a);
      },
      f);
}

}  // namespace diduro
