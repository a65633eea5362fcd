// The terms and patterns of processes, the bodies of the process actions and the checks of input
// patterns and embedded rules.
#include <set>

#include "Diduro/Reader/Fact.hpp"
#include "Diduro/Reader/Plico.hpp"
#include "Diduro/Reader/Term.hpp"
#include "Diduro/Reader/Variable.hpp"
#include "utils/Show.hpp"

namespace diduro::reader {

namespace ps = utils::parsec;
using S = ParserState;

// Built once, on the first call, and handed out by value after that. The leaves are plain process
// variables, so a term read here carries no matching marks.
Parser<PlicoTerm> plicoTerm() {
  static const Parser<PlicoTerm> p = msetterm(false, vlit(plicovar()));
  return p;
}

// The same term grammar as plicoTerm with pattern variables at the leaves. inBody has to split the
// result into a plain term and the variables to match before it can build an action.
Parser<PatternTerm> plicoPatternTerm() {
  static const Parser<PatternTerm> p = msetterm(false, vlit(plicopatternvar()));
  return p;
}

Parser<std::string> elseToken() {
  static const Parser<std::string> p = symbol("else");
  return p;
}

Parser<std::vector<PlicoLVar>> plicoParameters() {
  static const Parser<std::vector<PlicoLVar>> p = parens(commaSep(plicovar()));
  return p;
}

// Merges the diff part into the signature already in the parser state instead of replacing that
// signature.
Parser<Unit> diffSwitch() {
  static const Parser<Unit> p = modifyStateSig([](const term::MaudeSig& sig) {
    return term::mappend(sig, term::enableDiffMaudeSig(term::memptyMaudeSig()));
  });
  return p;
}

// Yields a function, not a process: the operator is read first and joins its two sides once the
// caller has both. Both spellings of parallel build the same Parallel node.
Parser<ProcessCombiner> process2() {
  static const Parser<ProcessCombiner> p = [] {
    auto combiner = [](PlainCombinator c) {
      // The combinator is held by value and passed on without a move, so one parsed operator can
      // be applied more than once.
      return ProcessCombiner([c = std::move(c)](PlainProcess l, PlainProcess r) {
        return processComb<ProcessParsedAnnotation, PlicoLVar>(c, emptyAnnotation(), std::move(l),
                                                               std::move(r));
      });
    };
    // "||" before "|", so that the double bar is never a bar followed by a stray one.
    return ps::choice<ProcessCombiner, S>({ps::try_(ps::as(combiner(NDC{}), opNDC())),
                                           ps::try_(ps::as(combiner(Parallel{}), opParallelDepr())),
                                           ps::as(combiner(Parallel{}), opParallel())});
  }();
  return p;
}

// One shared object that lives until the program ends; the reference stays valid, but a caller
// that wants to change the process needs its own copy.
const PlainProcess& nullProcess() {
  static const PlainProcess p = processNull<ProcessParsedAnnotation, PlicoLVar>(emptyAnnotation());
  return p;
}

namespace plico_actions {

template <class A>
ActionPair pairOf(A a) {
  return ActionPair(PlainAction(std::move(a)), emptyAnnotation());
}

// Takes a plain function pointer, so only lambdas without captures fit; delete, lock and unlock
// differ just in the node they build.
Parser<ActionPair> oneTerm(PlainAction (*make)(PlicoTerm)) {
  return ps::fmap(
      [make](PlicoTerm&& t) { return ActionPair(make(std::move(t)), emptyAnnotation()); },
      plicoTerm());
}

}  // namespace plico_actions

// Starts directly at the variable: like the other bodies here, it reads no keyword of its own.
Parser<ActionPair> newBody() {
  static const Parser<ActionPair> p =
      ps::fmap([](PlicoLVar&& v) { return plico_actions::pairOf(New<PlicoLVar>{std::move(v)}); },
               plicovar());
  return p;
}

// Reads two terms separated by a comma and keeps their written order in Insert; the comma itself
// is dropped.
Parser<ActionPair> insertBody() {
  static const Parser<ActionPair> p = ps::fmap(
      [](std::pair<PlicoTerm, PlicoTerm>&& kv) {
        return plico_actions::pairOf(Insert<PlicoLVar>{std::move(kv.first), std::move(kv.second)});
      },
      ps::pairP(ps::skipAfter(plicoTerm(), comma()), plicoTerm()));
  return p;
}

Parser<ActionPair> deleteBody() {
  static const Parser<ActionPair> p = plico_actions::oneTerm(
      [](PlicoTerm t) { return PlainAction(Delete<PlicoLVar>{std::move(t)}); });
  return p;
}

Parser<ActionPair> lockBody() {
  static const Parser<ActionPair> p = plico_actions::oneTerm(
      [](PlicoTerm t) { return PlainAction(Lock<PlicoLVar>{std::move(t)}); });
  return p;
}

Parser<ActionPair> unlockBody() {
  static const Parser<ActionPair> p = plico_actions::oneTerm(
      [](PlicoTerm t) { return PlainAction(Unlock<PlicoLVar>{std::move(t)}); });
  return p;
}

Parser<ActionPair> eventBody() {
  static const Parser<ActionPair> p =
      ps::fmap([](PlicoFact&& f) { return plico_actions::pairOf(Event<PlicoLVar>{std::move(f)}); },
               fact_(plicoTerm()));
  return p;
}

namespace plico_actions {

// "(", then the form without a channel (given back whole when it fails), else a channel term, ","
// and the second argument; ")".
template <class M>
Parser<std::pair<std::optional<PlicoTerm>, M>> channelForms(const Parser<M>& second) {
  using R = std::pair<std::optional<PlicoTerm>, M>;
  Parser<Unit> close = symbol_(")");
  // The closing parenthesis belongs inside the try_. On "(c, x)" the second argument's parser can
  // read c, and only the "," where ")" was due shows that c is a channel; try_ then goes back to c
  // for the other form.
  Parser<R> alone = ps::try_(
      ps::fmap([](M&& m) { return R(std::nullopt, std::move(m)); }, ps::skipAfter(second, close)));
  // Tried last and without try_, so an error after the channel term is reported where it occurs.
  Parser<R> onChannel = ps::fmap(
      [](std::pair<PlicoTerm, M>&& cm) { return R(std::move(cm.first), std::move(cm.second)); },
      ps::pairP(ps::skipAfter(plicoTerm(), comma()), ps::skipAfter(second, close)));
  // "(" is read once, before the choice, so both forms start at the same place.
  return ps::then(symbol_("("), ps::alt(std::move(alone), std::move(onChannel)));
}

}  // namespace plico_actions

// The channel stays empty for the form with one argument, which keeps it distinct from any channel
// that was written out.
Parser<ActionPair> outBody() {
  static const Parser<ActionPair> p = ps::fmap(
      [](std::pair<std::optional<PlicoTerm>, PlicoTerm>&& cm) {
        return plico_actions::pairOf(ChOut<PlicoLVar>{std::move(cm.first), std::move(cm.second)});
      },
      plico_actions::channelForms(plicoTerm()));
  return p;
}

Parser<ActionPair> inBody() {
  // Written as a step sequence because the pattern can be judged only after it is read, and a bad
  // one must still fail the parse. The channel is read as a plain term, so matching variables can
  // come from the message alone.
  static const Parser<ActionPair> p =
      ps::doP<ActionPair, S>([forms = plico_actions::channelForms(plicoPatternTerm())](
                                 ps::Do<S>& d) -> std::optional<ActionPair> {
        auto cp = d(forms);
        if (!cp) return std::nullopt;
        const PatternTerm& pat = cp->second;
        // The empty first argument means that no variables of the surrounding process are passed
        // to the check.
        if (!validPattern({}, pat)) {
          d.fail("Invalid pattern: " + utils::show(pat));
          return std::nullopt;
        }
        // The pattern is used twice, for the plain term and for the matching variables, so it is
        // only read through the reference; just the channel is moved out.
        return plico_actions::pairOf(
            ChIn<PlicoLVar>{std::move(cp->first), unpattern(pat), extractMatchingVariables(pat)});
      });
  return p;
}

// A parser that reads no text: it judges a rule already read, so both replies report nothing
// consumed and errors stand just after the rule. The rule is captured by value because the parser
// outlives the caller's argument.
Parser<ActionPair> embeddedRuleCheck(const EmbeddedRuleBody& rule) {
  return Parser<ActionPair>([rule](ps::State<S>& s) -> ps::Reply<ActionPair> {
    // Premises, actions and conclusions are all checked together, though the message shows the
    // premises alone.
    if (!validMSR({}, std::tie(rule.prems, rule.acts, rule.concs))) {
      return ps::Reply<ActionPair>::failure(
          false, ps::Error::at(s.pos, ps::MessageKind::Message,
                               s.run->text("Invalid pattern in lhs of embedded MSR: " +
                                           utils::show(rule.prems))));
    }
    // Builds new facts and leaves the captured rule as it was, so that running the parser again
    // gives the same result.
    auto unpatternFacts = [](const std::vector<PatternFact>& fs) {
      std::vector<PlicoFact> out;
      out.reserve(fs.size());
      for (const auto& f : fs)
        out.push_back(mapFactTerms([](const PatternTerm& t) { return unpattern(t); }, f));
      return out;
    };
    // Matching variables are gathered from the premises only; actions and conclusions add none.
    MatchVars match;
    for (const auto& f : rule.prems)
      for (const auto& t : f.factTerms) match.merge(extractMatchingVariables(t));
    // Restrictions are formulas, not facts, so their variables are converted one by one instead of
    // through unpatternFacts.
    std::vector<PlicoFormula> rests;
    rests.reserve(rule.restrictions.size());
    for (const auto& r : rule.restrictions)
      rests.push_back(
          fmapFormula<PlicoFormula>([](const PatternPlicoLVar& v) { return unpatternVar(v); }, r));
    return ps::Reply<ActionPair>::success(
        plico_actions::pairOf(MSR<PlicoLVar>{unpatternFacts(rule.prems), unpatternFacts(rule.acts),
                                             unpatternFacts(rule.concs), std::move(rests),
                                             std::move(match)}),
        false, ps::Error::unknown(s.pos));
  });
}

// bind hands the finished rule to embeddedRuleCheck, so validity is judged on the whole rule. Node
// variables are wrapped in PatternBind to give them the same type as the other variables, and are
// not marked for matching.
Parser<ActionPair> embeddedRule() {
  static const Parser<ActionPair> p = ps::bind(
      genericRule(
          plicopatternvar(),
          ps::fmap([](PlicoLVar&& v) { return PatternPlicoLVar(PatternBind{std::move(v)}); },
                   pliconodevar())),
      [](EmbeddedRuleBody&& rule) { return embeddedRuleCheck(rule); });
  return p;
}

}  // namespace diduro::reader
