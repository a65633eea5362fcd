// The display texts of the errors of adding items.
#include "Diduro/Reader/Exceptions.hpp"

#include "Diduro/Model/FactText.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "Diduro/Theory/DiduroPretty.hpp"
#include "term/Pretty.hpp"
#include "utils/Doc.hpp"
#include "utils/Show.hpp"

namespace diduro::reader {

namespace exceptions_detail {

// Turns a refusal value into the message a user sees. The `ParsingException` constructor calls
// `parsingExceptionText`, which visits the value; a duplicate item goes on to `duplicateItemText`,
// and a front-end element from there to `translationItemText`. Each step selects its text by type
// at compile time and shares no state with the others.
std::string showQuoted(std::string_view s) {
  std::string out;
  utils::showString(out, s);
  return out;
}

// Each alternative of the element variant needs its own line here, because the lambda has no
// return after the last test.
template <class E>
std::string translationItemText(const E& e) {
  return std::visit(
      [](const auto& x) -> std::string {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, ProcessItem>) return "duplicate process item";
        if constexpr (std::is_same_v<X, ProcessDefItem>)
          return "duplicate process: " + x.def._pName;
        if constexpr (std::is_same_v<X, SignatureBuiltin>)
          return "duplicate BuiltIn signature: " + showQuoted(x.name);
        if constexpr (std::is_same_v<X, FunctionTypingInfo>)
          return "duplicate function typing info item";
        if constexpr (std::is_same_v<X, ExportInfoItem>) return "duplicate exportinfo  item";
        if constexpr (std::is_same_v<X, DiffEquivLemma>) return "duplicate diff equiv lemma item";
        if constexpr (std::is_same_v<X, EquivLemma>) return "duplicate equiv lemma item";
        if constexpr (std::is_same_v<X, AccLemmaItem>) return "duplicate accountability lemma item";
        if constexpr (std::is_same_v<X, CaseTestItem>) return "duplicate case test item";
      },
      e);
}

}  // namespace exceptions_detail

// The last branch takes whatever is left and reads its `element`, so a new item kind without such
// a member fails to compile until it gets a branch.
std::string duplicateItemText(const OpenDiduroItem& item) {
  using namespace exceptions_detail;
  return std::visit(
      [](const auto& x) -> std::string {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, RuleItem<OpenProtoRule>>) {
          return "duplicate rule: " + utils::render(prettyRuleName(x.rule._oprRuleE));
        } else if constexpr (std::is_same_v<X, LemmaItem<ProofSkeleton>>) {
          return "duplicate lemma: " + x.lemma._lName;
        } else if constexpr (std::is_same_v<X, RestrictionItem>) {
          return "duplicate restriction: " + x.restriction._rstrName;
        } else if constexpr (std::is_same_v<X, TextItem>) {
          // No reader reports a formal comment; name it by its header.
          return "duplicate formal comment: " + x.text.first;
        } else if constexpr (std::is_same_v<X, ConfigBlockItem>) {
          return "duplicate configuration block:" + showQuoted(x.config);
        } else if constexpr (std::is_same_v<X, PredicateItem>) {
          // The printer passed in shows the variables of the head, so the message gives the
          // predicate with its arguments and not just its name.
          const utils::Doc head = prettyFact(
              [](const term::LVar& v) { return utils::text(utils::show(v)); }, x.predicate._pFact);
          return "duplicate predicate: " + utils::render(head);
        } else if constexpr (std::is_same_v<X, MacroItem>) {
          return "duplicate macro: " + utils::render(prettyMacros(x.macros));
        } else {
          return translationItemText(x.element);
        }
      },
      item);
}

// The last branch stands for `TryingToAddFreshRule`; a new alternative needs its own branch before
// it, or it would silently get the fresh rule's text. For rule "R" and time point "j" the third
// branch gives "restriction inside rule R: unbound time point j (only #NOW may stand free)".
std::string parsingExceptionText(const ParsingException::Value& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, UndefinedPredicate>) {
          return "undefined predicate " + showFactTagArity(x.tag);
        } else if constexpr (std::is_same_v<X, DuplicateItem>) {
          return duplicateItemText(x.item);
        } else if constexpr (std::is_same_v<X, FreeTimePointInRuleRestriction>) {
          return "restriction inside rule " + x.rule + ": unbound time point " + x.timePoint +
                 " (only #NOW may stand free)";
        } else {
          return "The fresh rule is implicitely contained in the theory and does not need to be "
                 "added.";
        }
      },
      v);
}

// The text is built from `value_`, as `v` has already been moved from. This relies on `value_`
// being declared before `text_` in the class, since members are initialised in declaration order.
ParsingException::ParsingException(Value v)
    : value_(std::move(v)), text_(parsingExceptionText(value_)) {}

}  // namespace diduro::reader
