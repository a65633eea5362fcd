// Accountability lemmas and the case tests they name. Both are front-end items: the library reads,
// keeps, finds and prints them, and offers their translation helpers to front ends, but proves
// neither.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <vector>

#include "Diduro/Model/Formula.hpp"
#include "Diduro/Syntactic/Predicate.hpp"
#include "Diduro/Theory/LemmaItem.hpp"
#include "utils/Accessor.hpp"
#include "utils/Doc.hpp"
#include "utils/Reflect.hpp"

namespace diduro {

struct CaseTest {
  std::string _cName;
  SyntacticLNFormula _cFormula;

  friend bool operator==(const CaseTest&, const CaseTest&) = default;
  friend auto operator<=>(const CaseTest&, const CaseTest&) = default;
};
ORVEL_RECORD(CaseTest, _cName, _cFormula)

// Nothing ties the fields together: `_aCaseTests` is empty when read and filled by the theory
// reader with the tests it already has, one per identifier it finds.
struct AccLemma {
  std::string _aName;
  std::vector<LemmaAttribute> _aAttributes;
  std::vector<std::string> _aCaseIdentifiers;
  std::vector<CaseTest> _aCaseTests;
  SyntacticLNFormula _aFormula;

  friend bool operator==(const AccLemma&, const AccLemma&) = default;
  friend auto operator<=>(const AccLemma&, const AccLemma&) = default;
};
ORVEL_RECORD(AccLemma, _aName, _aAttributes, _aCaseIdentifiers, _aCaseTests, _aFormula)

inline constexpr auto cName = utils::field(&CaseTest::_cName);
inline constexpr auto cFormula = utils::field(&CaseTest::_cFormula);
inline constexpr auto aName = utils::field(&AccLemma::_aName);
inline constexpr auto aAttributes = utils::field(&AccLemma::_aAttributes);
inline constexpr auto aCaseIdentifiers = utils::field(&AccLemma::_aCaseIdentifiers);
inline constexpr auto aCaseTests = utils::field(&AccLemma::_aCaseTests);
inline constexpr auto aFormula = utils::field(&AccLemma::_aFormula);

// The name, and its attributes in brackets when it has any, as a lemma's head shows them.
utils::Doc prettyAccLemmaName(const AccLemma& l);
// "lemma name [attrs]:", then indented by two the identifiers joined by ", " and "accounts for",
// and below them the formula in double quotes.
utils::Doc prettyAccLemma(const AccLemma& l);
// "test name:", then indented by two the formula in double quotes.
utils::Doc prettyCaseTest(const CaseTest& t);

// The lemma with exactly these case tests; nothing is matched against the identifiers.
AccLemma defineCaseTests(const AccLemma& l, std::vector<CaseTest> tests);

// The predicate the case test defines: head a linear protocol fact named after the test over the
// formula's distinct free variables in variable order. Absent when the formula holds a predicate
// atom anywhere.
std::optional<Predicate> caseTestToPredicate(const CaseTest& t);

}  // namespace diduro
