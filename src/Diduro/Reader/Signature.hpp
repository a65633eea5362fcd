// The declarations of a theory file that build its signature (builtins, functions, equations) and
// those that add items or settings to the theory being read (predicates, options, export texts,
// the default heuristic), and the goal rankings a heuristic is written in.
//
// Every later term of the file is read against the signature these parsers leave in the parser
// state, so each of them changes that signature only with what it has fully read and checked. Bad
// input is always a parse error with a position: a check that fails after a declaration was read
// fails there, after consumed input.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Diduro/Constraint/Heuristics.hpp"
#include "Diduro/Reader/Exceptions.hpp"
#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Syntactic/Predicate.hpp"
#include "Diduro/Theory/DiduroObject.hpp"
#include "Diduro/Theory/OptionItem.hpp"
#include "Diduro/Theory/TranslationElement.hpp"
#include "term/MaudeSig.hpp"

namespace diduro::reader {

// ---- predicates ---------------------------------------------------------------------------------

// "predicates:" (or "predicate:") and one or more "Head(vars) <=> formula" separated by commas.
// The whole block is read before anything is added; a refused predicate fails after the block
// with "duplicate predicate: " and its head.
Parser<OpenDiduro> preddeclaration(OpenDiduro thy);
// The block alone, as `preddeclaration` reads it, for a reader that adds the predicates itself.
Parser<std::vector<Predicate>> predicateBlock();
// The theory with the predicate added; a refusal throws DuplicateItem of the predicate's item.
OpenDiduro liftedAddPredicate(OpenDiduro thy, Predicate p);

// ---- functions ----------------------------------------------------------------------------------

// The largest arity a declaration may give.
inline constexpr std::int64_t kMaxArity = 65536;

// "functions:" (or "function:") and declarations "f/2" or "f(T1, T2): T" with optional attributes
// "[private, destructor]"; each declared symbol goes into the state's signature. One typing per
// declaration, in order.
Parser<std::vector<FunctionTyping>> functions();

// ---- builtins -----------------------------------------------------------------------------------

// A builtin of a trace theory: its name, its signature (none for "reliable-channel") and the
// option it switches on.
struct BuiltinRow {
  std::string name;
  const term::MaudeSig* sig;
  bool Option::*option;  // null: none
};
const std::vector<BuiltinRow>& builtinTable();
// The builtins of diff theories: every row with a signature and no option, in table order.
const std::vector<std::pair<std::string, const term::MaudeSig*>>& builtinsDiffNames();
// For each builtin with a signature, in table order: its name and its declared function names.
const std::vector<std::pair<std::string, std::vector<std::string>>>& reservedBuiltinTable();

// "builtins:" and builtin names separated by commas: the signatures added and the names reserved
// as each name is read; the builtin items appended and options switched on after the block.
Parser<OpenDiduro> builtins(OpenDiduro thy);
// The same in two halves, for a reader that adds to its theory in place: the names read (each with
// the option it switches on), and what `builtins` then does with them.
using BuiltinNames = std::vector<std::pair<bool Option::*, std::string>>;
Parser<BuiltinNames> builtinNames();
void addBuiltins(OpenDiduro& thy, const BuiltinNames& names);
// The same for diff theories: only the signatures.
Parser<Unit> diffbuiltins();

// ---- options ------------------------------------------------------------------------------------

// "options:" and option keywords separated by commas; each switches one option on.
Parser<OpenDiduro> options(OpenDiduro thy);
// Its two halves, as for builtins: the options named, and switching them on in place.
Parser<std::vector<bool Option::*>> optionNames();
void addOptions(OpenDiduro& thy, const std::vector<bool Option::*>& fields);

// ---- equations ----------------------------------------------------------------------------------

// "equations:" or "equations [convergent]:" and equations "l = r" separated by commas. The
// signature gets every equation and the block's convergence flag once the whole block is read.
Parser<Unit> equations();

// ---- export blocks ------------------------------------------------------------------------------

// "export tag: \"text\"": the text raw, with "\\" and "\"" unescaped.
Parser<OpenDiduro> export_(OpenDiduro thy);
// The export block alone, for a reader that adds it in place.
Parser<ExportInfo> exportInfo();

// ---- heuristics ---------------------------------------------------------------------------------

// One ranking item: an oracle letter with an optional "\"path\"", a tactic reference "{name}", or
// a run of ranking letters. `workDir` becomes every oracle's work directory.
Parser<std::vector<GoalRanking>> goalRanking(bool diff, std::optional<std::string> workDir);
// "heuristic:" and ranking items on the same line.
Parser<std::vector<GoalRanking>> heuristic(bool diff, std::optional<std::string> workDir);

}  // namespace diduro::reader
