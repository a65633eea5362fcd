// Case tests and accountability lemmas.
#include "Diduro/Text/Parser/Accountability.hpp"

namespace diduro::text::parser {

namespace ps = utils::parsec;
using S = ParserState;

// Reads case tests and accountability lemmas, each as a fixed sequence of keyword, name, colon and
// quoted formula. A step that fails ends its parser at once, so a value is built only from parts
// that were all read. The case test parser needs no input and is built once; the lemma parser
// depends on the working directory and is built anew on each call.
Parser<CaseTest> caseTest() {
  static const Parser<CaseTest> p = ps::doP<CaseTest, S>(
      [kw = symbol_("test"), name = identifier(), colon = colon(),
       formula = doubleQuoted(lnFormula())](ps::Do<S>& d) -> std::optional<CaseTest> {
        if (!d.skip(kw)) return std::nullopt;
        auto n = d(name);
        if (!n || !d.skip(colon)) return std::nullopt;
        auto f = d(formula);
        if (!f) return std::nullopt;
        return CaseTest{std::move(*n), std::move(*f)};
      });
  return p;
}

// The case names are one or more identifiers separated by commas, and nothing here checks that a
// test of that name exists. The fourth field is left empty.
Parser<AccLemma> lemmaAcc(WorkDir workDir) {
  return ps::doP<AccLemma, S>(
      [kw = symbol_("lemma"), name = identifier(), attrs = lemmaAttributes(false, std::move(workDir)),
       colon = colon(), cases = commaSep1(identifier()),
       connective = ps::alt(symbol_("accounts for"), symbol_("account for")),
       formula = doubleQuoted(lnFormula())](ps::Do<S>& d) -> std::optional<AccLemma> {
        if (!d.skip(kw)) return std::nullopt;
        auto n = d(name);
        if (!n) return std::nullopt;
        auto as = d(attrs);
        if (!as || !d.skip(colon)) return std::nullopt;
        auto cs = d(cases);
        if (!cs || !d.skip(connective)) return std::nullopt;
        auto f = d(formula);
        if (!f) return std::nullopt;
        return AccLemma{std::move(*n), std::move(*as), std::move(*cs), {}, std::move(*f)};
      });
}

}  // namespace diduro::text::parser
