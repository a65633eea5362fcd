// Case tests and accountability lemmas.
#include "Diduro/Reader/Accountability.hpp"

namespace diduro::reader {

namespace ps = utils::parsec;
using S = ParserState;

// Takes no argument, so one parser is built on the first call and later calls return a copy of it.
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

namespace accountability_parser {

Parser<Unit> connective() {
  static const Parser<Unit> p = ps::alt(symbol_("accounts for"), symbol_("account for"));
  return p;
}

// The case-test names. After a comma the connective is not taken for a name, so a trailing comma
// before "accounts for" ends the list instead of reading "accounts" as a case test.
Parser<std::vector<std::string>> caseNames() {
  static const Parser<std::vector<std::string>> p = [] {
    // Only names after a comma pass through this guard: in "A, B, accounts for" it refuses the
    // third word, and sepEndBy takes the comma before it as the closing one.
    Parser<std::string> later = ps::then(ps::notFollowedBy(connective()), identifier());
    return ps::fmap(
        [](std::pair<std::string, std::vector<std::string>>&& ns) {
          // The first name was read apart from the rest, so it goes back in front: "A" with {"B",
          // "C"} becomes {"A", "B", "C"}. Without a comma the second part is empty and the result
          // is {"A"}.
          ns.second.insert(ns.second.begin(), std::move(ns.first));
          return std::move(ns.second);
        },
        ps::pairP(identifier(), ps::option(std::vector<std::string>{},
                                           ps::then(comma(), ps::sepEndBy(later, comma())))));
  }();
  return p;
}

}  // namespace accountability_parser

// The attribute parser depends on workDir, so this parser is built anew on each call; a static one
// would keep the first caller's directory.
Parser<AccLemma> lemmaAcc(WorkDir workDir) {
  return ps::doP<AccLemma, S>(
      [kw = symbol_("lemma"), name = identifier(),
       attrs = lemmaAttributes(false, std::move(workDir)), colon = colon(),
       cases = accountability_parser::caseNames(), connective = accountability_parser::connective(),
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

}  // namespace diduro::reader
