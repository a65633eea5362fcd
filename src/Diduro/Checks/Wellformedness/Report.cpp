// The report: topics, the printer that groups neighbouring warnings, and the message pieces that
// every check shares.
#include <string>
#include <vector>

#include "Diduro/Checks/Wellformedness/Checks.hpp"
#include "Diduro/Notation/Pretty.hpp"
#include "Diduro/Rule/RuleText.hpp"
#include "term/Codec.hpp"
#include "term/Pretty.hpp"
#include "utils/Fatal.hpp"
#include "utils/Parsec.hpp"
#include "utils/Show.hpp"
#include "utils/Utf8.hpp"

namespace diduro {

// The underline follows the display width of the title, not its byte count, so a title beyond
// ASCII still gets a line of matching length. "Variants" gives the title, a line of eight '=' and
// a closing newline.
std::string underlineTopic(std::string_view title) {
  std::string out(title);
  out += '\n';
  out.append(utils::textWidth(title), '=');
  out += '\n';
  return out;
}

// Only neighbours are grouped: if warnings of another topic stand between two runs of the same
// topic, the heading is printed twice. The report is not sorted here, so callers that want one
// heading per topic must add its warnings together.
utils::Doc prettyWfErrorReport(const WfErrorReport& report) {
  std::vector<utils::Doc> groups;
  std::size_t i = 0;
  while (i < report.size()) {
    std::size_t j = i;
    std::vector<utils::Doc> block;
    while (j < report.size() && report[j].topic == report[i].topic) {
      // The separator goes before a message, and not before the first, so a block neither starts
      // nor ends with one.
      if (j > i) block.push_back(utils::text(""));
      block.push_back(report[j].message);
      ++j;
    }
    // The inner loop accepts report[i] itself first, so `j` is at least i + 1 here. The outer loop
    // relies on that to advance, since it continues from `j`.
    if (j == i) utils::fatal("prettyWfErrorReport: groupOn returned empty list");
    if (!groups.empty()) groups.push_back(utils::text(""));
    // The heading stays at the left margin and the messages of the group are indented by two below
    // it.
    groups.push_back(
        utils::aboveNoOverlap(utils::text(report[i].topic), utils::nest(2, utils::vcat(block))));
    i = j;
  }
  return utils::vcat(groups);
}

}  // namespace diduro

namespace diduro::wf {

namespace wf_report {

// The hint follows the underline and becomes part of the topic string. Since the printer compares
// whole topics, two topics with one title but different hints would form separate groups.
std::string topicWith(std::string_view title, std::string_view hint = {}) {
  return underlineTopic(title) + std::string(hint);
}

}  // namespace wf_report

// Each accessor builds its string on the first call and then returns a reference to that same
// static object, so the reference stays valid until static objects are destroyed at exit. The
// variadic part lets an entry give a title alone or a title and a hint.
#define DIDURO_WF_TOPIC_(fn, ...)                                       \
  const std::string& fn() {                                             \
    static const std::string topic = wf_report::topicWith(__VA_ARGS__); \
    return topic;                                                       \
  }

// A second argument, where there is one, is the hint; neighbouring string literals without a comma
// between them are joined into one argument. The text given here is what users read and also what
// the printer groups by, so an edit affects both.
DIDURO_WF_TOPIC_(topicNatSorts, "Nat Sorts")
DIDURO_WF_TOPIC_(topicUnboundVariables, "Unbound variables")
DIDURO_WF_TOPIC_(topicFreshPublicConstants, "Fresh public constants")
DIDURO_WF_TOPIC_(topicFreshFactArguments, "Fr facts must only use a fresh- or a msg-variable")
DIDURO_WF_TOPIC_(topicVariableClashes, "Variable with mismatching sorts or capitalization",
                 "\nPossible reasons:\n1. Identifiers are case sensitive, i.e.,'x' and 'X' are "
                 "considered to be different.\n2. The same holds for sorts:, i.e., '$x', 'x', and "
                 "'~x' are considered to be different.\n")
DIDURO_WF_TOPIC_(topicVariants, "Variants")
DIDURO_WF_TOPIC_(topicNoVariants, "Rule has no variants")
DIDURO_WF_TOPIC_(topicLhsOnlyFacts,
                 "Facts occur in the left-hand-side but not in any right-hand-side ")
DIDURO_WF_TOPIC_(topicUnmatchablePremises, "Rules that can never fire")
DIDURO_WF_TOPIC_(topicReservedNames, "Reserved names")
DIDURO_WF_TOPIC_(topicSpecialFacts, "Special facts")
DIDURO_WF_TOPIC_(topicMultiplicationRestriction, "Multiplication restriction of rules")
DIDURO_WF_TOPIC_(topicPublicConstantCapitalization,
                 "Public constants with mismatching capitalization",
                 "\nIdentifiers are case-sensitive, mismatched capitalizations are considered as "
                 "different, i.e., 'ID' is different from 'id'. Check the capitalization of your "
                 "identifiers.\n")
DIDURO_WF_TOPIC_(topicQuantifierSorts, "Quantifier sorts")
DIDURO_WF_TOPIC_(topicFormulaTerms, "Formula terms")
DIDURO_WF_TOPIC_(topicFormulaGuardedness, " Formula guardedness")
DIDURO_WF_TOPIC_(topicFormulaGuardednessDiff, "Formula guardedness")
DIDURO_WF_TOPIC_(topicLemmaAnnotations, "Lemma annotations")
DIDURO_WF_TOPIC_(topicSubtermConvergence, "Subterm Convergence Warning")
DIDURO_WF_TOPIC_(topicLemmaActions, "Inexistent lemma actions")
DIDURO_WF_TOPIC_(topicRestrictionActions, "Inexistent restriction actions")
DIDURO_WF_TOPIC_(topicFactMultiplicity, "Fact multiplicity issues",
                 "\nSame fact is used with different multiplicities, i.e., !Fact() (Persistent "
                 "fact) exists along with Fact() (Linear) in your rules. \nCheck the multiplicity "
                 "(persistence) of your facts.")
DIDURO_WF_TOPIC_(topicFactArity, "Fact arity issues",
                 "\nSame fact is used with different arities, i.e., Fact('A','B') is different "
                 "from Fact('A'). \nCheck the arguments of your facts.")
DIDURO_WF_TOPIC_(topicFactCapitalization, "Fact capitalization issues",
                 "\nFact names are case-sensitive, different capitalizations are considered as "
                 "different facts, i.e., Fact() is different from FAct(). \nCheck the "
                 "capitalization of your fact names.")
DIDURO_WF_TOPIC_(topicLemmaArguments, "Check presence of the --prove/--lemma arguments in theory")
DIDURO_WF_TOPIC_(topicLemmaActionsDiff, "Inexistant lemma actions")
DIDURO_WF_TOPIC_(topicRestrictionActionsDiff, "Restriction actions")
DIDURO_WF_TOPIC_(
    topicFactUsage, "Fact usage",
    "\nPossible reasons: \n1. Fact names are case-sensitive, different capitalizations "
    "are considered as different facts, i.e., Fact() is different from FAct(). Check the "
    "capitalization of your fact names.\n2. Same fact is used with different arities, "
    "i.e., Fact('A','B') is different from Fact('A'). Check the arguments of your "
    "facts.\n ")
DIDURO_WF_TOPIC_(topicReservedPrefixes, "Reserved prefixes")
DIDURO_WF_TOPIC_(topicLeftRule, "Left rule")
DIDURO_WF_TOPIC_(topicRightRule, "Right rule")
DIDURO_WF_TOPIC_(topicMessageDerivation, "Message Derivation Checks")

#undef DIDURO_WF_TOPIC_

utils::Doc prettyWfTerm(const term::LNTerm& t) {
  return term::prettyNTerm(t);
}

utils::Doc prettyWfVar(const term::LVar& v) {
  return utils::text(utils::show(v));
}

// Arguments are printed through prettyWfTerm, so a term looks the same inside a fact as it does
// alone in a message.
utils::Doc prettyWfFact(const LNFact& f) {
  return prettyFact([](const term::LNTerm& t) { return prettyWfTerm(t); }, f);
}

// The callback for the rule's info returns an empty document, so warnings show the rule without
// those details.
utils::Doc prettyWfRule(const ProtoRuleE& r) {
  return prettyNamedRule<ProtoRuleEInfo>(
      kwModulo("rule", "E"), [](const ProtoRuleEInfo&) { return utils::Doc(); }, r);
}

utils::Doc emptyLine() {
  return utils::text("");
}

utils::Doc blankLineJoin(const std::vector<utils::Doc>& ds) {
  return utils::vsep(ds);
}

// The commas are attached to the items first and the filling comes second, so a line break falls
// after a comma and not before it.
utils::Doc commaFill(const std::vector<utils::Doc>& ds) {
  return utils::fsep(utils::punctuate(utils::comma(), ds));
}

// Lowers letters one code point at a time, with no regard to locale or neighbouring letters. The
// result serves as a comparison key for names, so two spellings that differ only in case come out
// equal.
std::string lowerText(std::string_view s) {
  std::string out;
  // The size is only a first estimate, since the lower-case form of a code point may take a
  // different number of bytes.
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    // The start is remembered because the decoder works on `i` itself and the fallback below must
    // return to this byte.
    const std::size_t at = i;
    if (auto c = utils::nextCodePoint(s, i)) {
      utils::parsec::appendUtf8(out, utils::parsec::toLower(*c));
    } else {
      // A byte that does not decode is copied unchanged and the walk moves on by exactly one.
      // Malformed input thus keeps its bytes and the loop still ends.
      out += s[at];
      i = at + 1;
    }
  }
  return out;
}

std::string lowerFactTagName(const FactTag& g) {
  return lowerText(factTagNameRef(g));
}

std::string quoted(std::string_view s) {
  std::string out;
  utils::showString(out, s);
  return out;
}

// The checks name rules through this function, so the names in their messages agree with those
// returned by rulesThatCanNeverFire.
std::string wfRuleName(const ProtoRuleE& r) {
  return showRuleCaseName(r);
}

// Tag, arity and multiplicity together decide whether two facts count as the same one; the
// arguments play no part. A linear St with two arguments therefore differs from a persistent one
// and from one with three.
FactSignature factSignature(const LNFact& f) {
  return FactSignature{f.factTag, factArity(f), factMultiplicity(f)};
}

// The counterpart for facts whose terms may hold bound variables; it yields the same type, so such
// facts can be compared with those of rules.
FactSignature factSignature(const Fact<term::BLTerm>& f) {
  return FactSignature{f.factTag, factArity(f), factMultiplicity(f)};
}

// Prints a triple, such as the tag followed by ",2,Linear" within parentheses.
std::string showFactSignature(const FactSignature& s) {
  return "(" + utils::show(s.tag) + "," + std::to_string(s.arity) + "," +
         (s.multiplicity == Persistent ? "Persistent" : "Linear") + ")";
}

}  // namespace diduro::wf
