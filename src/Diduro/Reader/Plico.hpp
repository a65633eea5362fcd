// The process-language parser: the bodies of the process actions, the embedded multiset rules,
// the let, conditional and lookup constructs, replication, located parentheses and process calls,
// which are expanded while they are read, and the process items of a theory (the top-level
// process, process definitions, equivalence lemmas). Every node carries the empty annotation
// except the top node of a located parenthesised process and of a called definition's body copy.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Plico/Pattern.hpp"
#include "Diduro/Plico/Process.hpp"
#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Reader/Rule.hpp"
#include "Diduro/Theory/DiduroObject.hpp"

namespace diduro::reader {

// ---- building blocks ---------------------------------------------------------------------------

// Terms over typed variables, pattern terms ("=" before a variable matches it) and conditions;
// each built once. The operator levels follow the signature in the parser state.
Parser<PlicoTerm> plicoTerm();
Parser<PatternTerm> plicoPatternTerm();
Parser<PlicoFormula> plicoCondition();

// "else"; its text.
Parser<std::string> elseToken();

// "(", typed variables separated by ",", an optional final ",", ")".
Parser<std::vector<PlicoLVar>> plicoParameters();

// Switches the parser state's signature to diff mode for everything read after it; reads nothing.
Parser<Unit> diffSwitch();

// Joins a left and a right process into one node of a combinator, with the empty annotation.
using ProcessCombiner = std::function<PlainProcess(PlainProcess, PlainProcess)>;
// "+" (choice), "||" or "|" (parallel); all on one level, folded from the left by the chains.
Parser<ProcessCombiner> process2();

// The null process with the empty annotation, shared.
const PlainProcess& nullProcess();

// ---- action bodies -----------------------------------------------------------------------------

// An action and its annotation, before the continuation is attached.
using ActionPair = std::pair<PlainAction, ProcessParsedAnnotation>;

// What follows each keyword; none reads the ";" of the continuation.
Parser<ActionPair> newBody();
Parser<ActionPair> insertBody();
Parser<ActionPair> inBody();  // the pattern is checked: "Invalid pattern: " and the pattern
Parser<ActionPair> outBody();
Parser<ActionPair> deleteBody();
Parser<ActionPair> lockBody();
Parser<ActionPair> unlockBody();
Parser<ActionPair> eventBody();

// The premises, actions, conclusions and restrictions of a rule over pattern variables.
using PatternFact = Fact<PatternTerm>;
using EmbeddedRuleBody = GenericRuleBody<PatternPlicoLVar>;

// The check after an embedded rule's body: no match variable outside the premises, no premise
// variable both bound and matched. Consumes nothing; a refused rule fails with "Invalid pattern in
// lhs of embedded MSR: " and the premises' debug text.
Parser<ActionPair> embeddedRuleCheck(const EmbeddedRuleBody& rule);
// A rule body over pattern variables (time points bind), then its check.
Parser<ActionPair> embeddedRule();

// ---- processes ---------------------------------------------------------------------------------
// The theory read so far only supplies the process definitions that calls may use: those added
// before the process is read. The parsers keep what they need of it.

// Action processes joined by the combinators of `process2`, from the left.
Parser<PlainProcess> process(const OpenDiduro& thy);
// One operand of a process: replication, lookup, conditional, let binding, "0", an action with
// its continuation, a parenthesised process or a process call.
Parser<PlainProcess> actionprocess(const OpenDiduro& thy);

// "process" ":" and a process; expected as "top-level process".
Parser<PlainProcess> toplevelprocess(const OpenDiduro& thy);
// "let", the name, optional parameters, "=" and the body. The name is kept as written (UTF-8).
Parser<ProcessDef> processDef(const OpenDiduro& thy);
// "equivLemma" ":" and two processes.
Parser<TranslationElement> equivLemma(const OpenDiduro& thy);
// "diffEquivLemma" ":", the diff switch (which stays for the rest of the text) and a process.
Parser<TranslationElement> diffEquivLemma(const OpenDiduro& thy);

namespace plico_grammar {
class Grammar;
}

// The same parsers over one grammar that a reader keeps for a whole read and tells of each
// definition it adds. Building the grammar takes the definitions from all the theory's items, so
// building it again at every process item read a theory of many definitions in quadratic time.
// The parsers handed out share the grammar: a definition added later is seen by them too.
class ProcessGrammar {
 public:
  explicit ProcessGrammar(const OpenDiduro& thy);
  // A definition the theory gained; an earlier one of the same name stays, as in the theory's
  // own lookup.
  void define(const ProcessDef& d);

  Parser<PlainProcess> process() const;
  Parser<PlainProcess> actionprocess() const;
  Parser<PlainProcess> toplevelprocess() const;
  Parser<ProcessDef> processDef() const;
  Parser<TranslationElement> equivLemma() const;
  Parser<TranslationElement> diffEquivLemma() const;

 private:
  std::shared_ptr<plico_grammar::Grammar> g_;
};

}  // namespace diduro::reader
