// The rule items of the theory format: modulo headers and attribute lists, the body every rule
// kind shares (premises, arrow with actions and embedded restrictions, conclusions), protocol
// rules with their let blocks and variants, the rules of diff theories with their projections,
// intruder rules, and the reader of texts made of intruder rules.
//
// A header (keyword, optional modulo header, name, attributes, ":") is one backtracking unit: a
// text that is not a complete header of the kind fails without consuming input, so the theory
// reader can try its next item kind. Everything after the header is committed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Model/Fact.hpp"
#include "Diduro/Reader/Fact.hpp"
#include "Diduro/Reader/Formula.hpp"
#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Reader/Term.hpp"
#include "Diduro/Reader/Token.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "Diduro/Theory/RuleItem.hpp"
#include "term/MaudeSig.hpp"

namespace diduro::reader {

// ---- headers and attributes -----------------------------------------------------------------

// "(" "modulo" "E" ")" and "(" "modulo" "AC" ")".
Parser<Unit> moduloE();
Parser<Unit> moduloAC();

// One attribute: a colour ("colour=" or "color=" and six hexadecimal digits), "process=" with a
// delimited value (read and dropped, so that printed theories read back), "no_derivcheck",
// "role=" with a quoted role, "isplicorule", or any other name with an optional delimited value
// (dropped). A colour code that names no colour fails after the code with "Color code "code"
// could not be parsed to RGB".
Parser<RuleAttributes> ruleAttribute();
// The bracketed list, its attributes combined left to right (later colours and roles win); the
// empty attributes when no "[" starts here.
Parser<RuleAttributes> ruleAttributeList();

// ---- the body --------------------------------------------------------------------------------

// Premises, action facts, conclusions and the restrictions embedded among the actions, each list
// in source order.
template <class V>
struct GenericRuleBody {
  using FactT = Fact<term::Term<term::Lit<term::Name, V>>>;
  std::vector<FactT> prems;
  std::vector<FactT> acts;
  std::vector<FactT> concs;
  std::vector<SyntacticFormula<V>> restrictions;
};

// The rule body over a variable type: `var` reads the variables of terms and formulas, `nodeVar`
// the time points of formulas. Terms, facts and formulas are returned as read.
// `varMayStart`, when given, says where `var` surely fails, and `readers` read the literals and
// variables in their common forms (see standardFormula).
template <class V>
Parser<GenericRuleBody<V>> genericRule(Parser<V> var, Parser<V> nodeVar,
                                       utils::parsec::StartTest<ParserState> varMayStart = {},
                                       fast::FormulaReaders<V> readers = {}) {
  namespace ps = utils::parsec;
  using Body = GenericRuleBody<V>;
  using FactT = typename Body::FactT;
  using Formula = SyntacticFormula<V>;
  using Item = std::variant<FactT, Formula>;
  Parser<FactT> factP = fact_(msetterm(false, vlit(var), readers.lit));
  Parser<Formula> restriction =
      parens(standardFormula(var, std::move(nodeVar), std::move(varMayStart), readers));
  Parser<Item> item =
      ps::alt(ps::fmap([](FactT&& f) { return Item(std::move(f)); }, factP),
              ps::label(ps::fmap([](Formula&& f) { return Item(std::move(f)); },
                                 ps::then(symbol_("_restrict"), std::move(restriction))),
                        "restriction"));
  Parser<std::vector<Item>> arrow =
      ps::alt(ps::as(std::vector<Item>{}, opLongrightarrow()),
              ps::between(symbol_("--["), symbol_("]->"), commaSep(std::move(item))));
  return ps::doP<Body, ParserState>([facts = list(factP), arrow = std::move(arrow)](
                                        ps::Do<ParserState>& d) -> std::optional<Body> {
    Body b;
    auto prems = d(facts);
    if (!prems) return std::nullopt;
    auto items = d(arrow);
    if (!items) return std::nullopt;
    auto concs = d(facts);
    if (!concs) return std::nullopt;
    b.prems = std::move(*prems);
    b.concs = std::move(*concs);
    for (Item& i : *items) {
      if (auto* f = std::get_if<FactT>(&i))
        b.acts.push_back(std::move(*f));
      else
        b.restrictions.push_back(std::move(std::get<Formula>(i)));
    }
    return b;
  });
}

// The instance over message and node variables, built once.
using LNRuleBody = GenericRuleBody<term::LVar>;
Parser<LNRuleBody> lnRuleBody();

// ---- rule items ------------------------------------------------------------------------------

// "rule" "(modulo AC)", a name starting with "c" (constructor) or "d" (destructor, with an
// optional count, 0 when absent), ":" and a body without embedded restrictions. The function
// symbol is the rest of the name as UTF-8 bytes.
Parser<IntrRuleAC> intrRule();

// A protocol rule with its optional "(modulo E)", attributes, let block, body and variants; a
// reserved name fails after the header with "cannot use reserved rule name 'name'".
Parser<OpenProtoRule> protoRule();
// A rule of a diff theory, optionally followed by "left" and "right" and a protocol rule each.
Parser<DiffProtoRule> diffRule();

// Reads intruder rules from UTF-8 text under the given signature, up to the end of the text
// (white space and comments aside): text that is no intruder rule is a parse error at its start.
// Bytes that are no UTF-8 raise utils::parsec::InputError before anything is read.
ParseResult<std::vector<IntrRuleAC>> parseIntruderRules(const term::MaudeSig& sig,
                                                        const std::string& sourceName,
                                                        std::string_view utf8);

}  // namespace diduro::reader
