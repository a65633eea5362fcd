// Tactic declarations: a presort ranking, prio and deprio blocks whose filter expressions pick
// goals, and the tables of goal filters and block rankings they name.
//
// Everything a tactic names is looked up and every pattern it holds is compiled while it is
// read: an unknown filter, ranking or presort, a pattern PCRE2 refuses and a noise filter short
// of arguments are parse errors at the offending name or argument, so a tactic that reads can
// always be applied. The predicates are pure and may run from many threads at once.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Diduro/Constraint/Heuristics.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Guarded/Constraints.hpp"
#include "Diduro/Reader/ParserState.hpp"

namespace diduro::reader {

// ---- the tables ------------------------------------------------------------------------------

// A filter function: the quoted arguments of a function term to its goal predicate. Making the
// predicate compiles the patterns among the arguments, and fails with FilterArgumentError.
using TacticFilter = std::function<GoalPredicate(const std::vector<std::string>&)>;

// An argument a filter cannot take: which one (from 0) and why.
class FilterArgumentError : public std::runtime_error {
 public:
  FilterArgumentError(std::size_t argument, const std::string& text)
      : std::runtime_error(text), argument_(argument) {}
  std::size_t argument() const { return argument_; }

 private:
  std::size_t argument_;
};

struct TacticFunction {
  TacticFilter filter;
  std::string description;  // ends with a line break
  std::size_t arity;        // the arguments it needs; more are not read
};
struct TacticRanking {
  GoalListRanking ranking;
  std::string description;  // ends with a line break
};

// "regex", "isFactName", "isInFactTerms", "dhreNoise", "defaultNoise", "reasonableNoncesNoise",
// "nonAbsurdConstraint".
const std::map<std::string, TacticFunction>& tacticFunctions();
// "smallest", "id" and the empty name (both the identity).
const std::map<std::string, TacticRanking>& tacticRankings();

// One line "'name': description" per entry, in ascending order of the names.
std::string tacticFunctionListing();
std::string tacticRankingListing();
// "\nThe function N is not defined.\nUse one of the following:\n" and the listing.
std::string notDefinedText(const std::string& name, const std::string& listing);

// ---- what the filters read -------------------------------------------------------------------

// The goal in proof-script syntax, rendered, its line breaks removed.
std::string goalText(const Goal& g);
// The display texts of the free variables of the single action guard of those formulas of the
// system that guard on a fact whose name contains "Reveal" and whose guard terms hold "exp('g'"
// ("grpid,exp('g'" when the parameter is "curve"), in formula order.
std::vector<std::string> nonceNames(std::string_view parameter, const System& sys);

// ---- the declaration -------------------------------------------------------------------------

// "tactic" ":" name, an optional "presort:" ranking letters, prio blocks, then deprio blocks.
// `diff` selects the presort table and default of diff theories.
Parser<Tactic> tactic(bool diff);

}  // namespace diduro::reader
