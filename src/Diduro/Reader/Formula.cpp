// The formula parser over message and time-point variables, and its plain and guarded forms.
#include "Diduro/Reader/Formula.hpp"

#include "Diduro/Guarded/GuardedConvert.hpp"
#include "utils/Doc.hpp"

namespace diduro::reader {

namespace ps = utils::parsec;

Parser<Unit> formula_detail::multisetCheck() {
  static const Parser<Unit> p = Parser<Unit>([](St& s) {
    if (s.user->sig->enableMSet)
      return ps::Reply<Unit>::success(Unit{}, false, ps::Error::unknown(s.pos));
    return ps::Reply<Unit>::failure(
        false, ps::Error::at(s.pos, ps::MessageKind::Message, kMultisetMessage));
  });
  return p;
}

bool msgvarMayStart(const ps::State<ParserState>& s) {
  return s.atEnd() || s.peek() != U'#';
}

fast::FormulaReaders<term::LVar> lnFormulaReaders() {
  return {fast::llit, fast::msgVar, fast::nodeVar};
}

namespace {

using LNGrammar = formula_detail::FormulaGrammar<term::LVar>;

// The grammar of `lnFormula`, which `plainFormula` reads by its fast path as well.
const std::shared_ptr<const LNGrammar>& lnGrammar() {
  static const auto g =
      std::make_shared<const LNGrammar>(msgvar(), nodevar(), msgvarMayStart, lnFormulaReaders());
  return g;
}

}  // namespace

Parser<SyntacticLNFormula> lnFormula() {
  static const Parser<SyntacticLNFormula> p = formula_detail::formulaParser(lnGrammar());
  return p;
}

Parser<LNFormula> plainFormula() {
  static const Parser<LNFormula> slow = ps::try_(ps::doP<LNFormula, ParserState>(
      [f = lnFormula()](ps::Do<ParserState>& d) -> std::optional<LNFormula> {
        auto g = d(f);
        if (!g) return std::nullopt;
        std::optional<LNFormula> plain = toLNFormula(*g);
        if (!plain) d.fail("Syntactic sugar is not allowed, guarded formula expected.");
        return plain;
      }));
  // A formula the fast path reads without predicates is built as a plain formula at once; one
  // with a predicate is left to the way above, for its error.
  static const Parser<LNFormula> p = ps::withFastPath<LNFormula, ParserState>(
      [g = lnGrammar()](formula_detail::St& s, std::size_t& errOffset) {
        return g->fastFormula<LNFormula>(s, errOffset);
      },
      slow);
  return p;
}

Parser<LNGuarded> guardedFormula() {
  static const Parser<LNGuarded> p = ps::doP<LNGuarded, ParserState>(
      [f = plainFormula()](ps::Do<ParserState>& d) -> std::optional<LNGuarded> {
        auto g = d(f);
        if (!g) return std::nullopt;
        auto r = formulaToGuarded(*g);
        if (r.index() == 1) return std::get<1>(std::move(r));
        d.fail(utils::render(std::get<0>(r)));
        return std::nullopt;
      });
  return p;
}

}  // namespace diduro::reader
