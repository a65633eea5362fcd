/*
 * Prints accountability lemmas and case tests as nested documents, attaches case tests to a copy
 * of a lemma, and turns a case test into a predicate over its free variables.
 */
#include "Diduro/Theory/AccLemmaItem.hpp"

#include <utility>

#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Notation/Pretty.hpp"
#include "Diduro/Theory/Lemma.hpp"

namespace diduro {

utils::Doc prettyAccLemmaName(const AccLemma& l) {
  return prettyNameWithAttributes(l._aName, l._aAttributes);
}

utils::Doc prettyAccLemma(const AccLemma& l) {
  utils::Doc head =
      utils::besideSp(kwLemma(), utils::beside(prettyAccLemmaName(l), utils::char_(':')));
  // One text: the identifiers are never broken apart.
  std::string ids;
  // The separator goes before each identifier but the first, so {A, B} gives "A, B" and an empty
  // list gives an empty text before "accounts for".
  for (std::size_t i = 0; i < l._aCaseIdentifiers.size(); ++i) {
    if (i > 0) ids += ", ";
    ids += l._aCaseIdentifiers[i];
  }
  utils::Doc accounts = utils::besideSp(utils::text(ids), utils::text("accounts for"));
  utils::Doc formula = utils::sep({utils::doubleQuotes(prettySyntacticLNFormula(l._aFormula))});
  return utils::aboveNoOverlap(head, utils::nest(2, utils::aboveNoOverlap(accounts, formula)));
}

utils::Doc prettyCaseTest(const CaseTest& t) {
  utils::Doc head =
      utils::besideSp(utils::text("test"), utils::beside(utils::text(t._cName), utils::char_(':')));
  return utils::aboveNoOverlap(
      head,
      utils::nest(2, utils::sep({utils::doubleQuotes(prettySyntacticLNFormula(t._cFormula))})));
}

AccLemma defineCaseTests(const AccLemma& l, std::vector<CaseTest> tests) {
  AccLemma out = l;
  out._aCaseTests = std::move(tests);
  return out;
}

std::optional<Predicate> caseTestToPredicate(const CaseTest& t) {
  std::optional<LNFormula> f = toLNFormula(t._cFormula);
  if (!f) return std::nullopt;
  std::vector<term::LVar> params = freesSorted(*f);
  // The arity is taken before params is moved into the head. A test T with the free variables x
  // and y gives a linear fact T of arity 2 over x, y.
  const auto arity = static_cast<std::int64_t>(params.size());
  Fact<term::LVar> head{ProtoFact{Linear, t._cName, arity}, FactAnnotations{}, std::move(params)};
  return Predicate{std::move(head), std::move(*f)};
}

}  // namespace diduro
