// The vocabulary that orders proof steps: goal rankings with their one-character identifiers,
// heuristics (a ranking per proof depth), tactics written in the theory with their prio and
// deprio blocks, and the two switches a lemma's proof context carries (induction hint, trace
// quantifier).
//
// Heuristic texts come from theory files, so a mistake in one is bad input: the readers throw a
// RankingError that carries the position of the offending character, never a FatalError.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Constraint/Oracle.hpp"
#include "Diduro/Constraint/Usefulness.hpp"
#include "utils/Binary.hpp"
#include "utils/Persistent.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace diduro {

struct ProofContext;
struct System;

// ---- induction hint and trace quantifier ----------------------------------------------------

// Whether the prover offers induction before simplification on a lemma's initial system.
enum class InductionHint : std::uint8_t { UseInduction, AvoidInduction };
ORVEL_ENUM(InductionHint, UseInduction, AvoidInduction)

// Whether the lemma's system looks for a witness trace (exists-trace) or for a counterexample
// (all-traces, the system holds the negated formula).
enum class SystemTraceQuantifier : std::uint8_t { ExistsSomeTrace, ExistsNoTrace };
ORVEL_ENUM(SystemTraceQuantifier, ExistsSomeTrace, ExistsNoTrace)

// ---- tactic blocks --------------------------------------------------------------------------

// A goal filter of a tactic block and the optional ranking of the goals a block collected.
using GoalPredicate = std::function<bool(const AnnotatedGoal&, const ProofContext&, const System&)>;
using GoalListRanking = std::function<std::vector<AnnotatedGoal>(const std::vector<AnnotatedGoal>&)>;

// A block whose goals are ranked before the others. The texts are the block as written; they
// are all that printing and encoding can keep of the functions.
//
// Any two blocks are equal: comparison of tactics sees only how many blocks they have. The
// encoding is the debug text and decoding yields the empty block, so a decoded tactic has empty
// blocks and must never be printed back into a theory (theories are saved from the tactic items'
// stored texts, never through the binary form).
struct Prio {
  std::optional<GoalListRanking> rankingPrio;
  std::string stringRankingPrio;
  std::vector<GoalPredicate> functionsPrio;
  std::vector<std::string> stringsPrio;

  friend bool operator==(const Prio&, const Prio&) { return true; }
  friend std::strong_ordering operator<=>(const Prio&, const Prio&) {
    return std::strong_ordering::equal;
  }
};

// A block whose goals are ranked after the others; as Prio in every other respect.
struct Deprio {
  std::optional<GoalListRanking> rankingDeprio;
  std::string stringRankingDeprio;
  std::vector<GoalPredicate> functionsDeprio;
  std::vector<std::string> stringsDeprio;

  friend bool operator==(const Deprio&, const Deprio&) { return true; }
  friend std::strong_ordering operator<=>(const Deprio&, const Deprio&) {
    return std::strong_ordering::equal;
  }
};

// "ranking _ a, b" for a Prio, "ranking _ \"a\", \"b\"" for a Deprio; never parenthesised.
void showsPrec(std::string& out, int prec, const Prio& p);
void showsPrec(std::string& out, int prec, const Deprio& p);
void encode(utils::Encoder& e, const Prio& p);
Prio decode(utils::Decoder& d, utils::Tag<Prio>);
void encode(utils::Encoder& e, const Deprio& p);
Deprio decode(utils::Decoder& d, utils::Tag<Deprio>);

// ---- goal rankings --------------------------------------------------------------------------
// In declaration order: the position is the order and the encoded index. The quit flag of the
// oracle and tactic rankings is set only by the automatic prover; the flag of SmartRanking and
// InjRanking allows loop breakers (upper-case identifier) instead of delaying them.

struct Tactic;

#define DIDURO_PLAIN_RANKING_(T)                                           \
  struct T {                                                               \
    friend bool operator==(const T&, const T&) = default;                  \
    friend std::strong_ordering operator<=>(const T&, const T&) = default; \
  };                                                                       \
  ORVEL_CONSTRUCTOR(T)
DIDURO_PLAIN_RANKING_(GoalNrRanking)
DIDURO_PLAIN_RANKING_(PlicoRanking)
DIDURO_PLAIN_RANKING_(PlicoPKCS11Ranking)
DIDURO_PLAIN_RANKING_(UsefulGoalNrRanking)
DIDURO_PLAIN_RANKING_(SmartDiffRanking)
#undef DIDURO_PLAIN_RANKING_

struct OracleRanking {
  bool quit = false;
  Oracle oracle;
  friend bool operator==(const OracleRanking&, const OracleRanking&) = default;
  friend std::strong_ordering operator<=>(const OracleRanking&, const OracleRanking&) = default;
};
ORVEL_CONSTRUCTOR(OracleRanking, quit, oracle)

struct OracleSmartRanking {
  bool quit = false;
  Oracle oracle;
  friend bool operator==(const OracleSmartRanking&, const OracleSmartRanking&) = default;
  friend std::strong_ordering operator<=>(const OracleSmartRanking&,
                                          const OracleSmartRanking&) = default;
};
ORVEL_CONSTRUCTOR(OracleSmartRanking, quit, oracle)

// The tactic sits behind a shared pointer because a tactic holds a ranking (its presort).
struct InternalTacticRanking {
  bool quit = false;
  utils::Shared<Tactic> tactic;
  friend bool operator==(const InternalTacticRanking& a, const InternalTacticRanking& b);
  friend std::weak_ordering operator<=>(const InternalTacticRanking& a,
                                        const InternalTacticRanking& b);
};
ORVEL_CONSTRUCTOR(InternalTacticRanking, quit, tactic)

struct SmartRanking {
  bool allowLoopBreakers = false;
  friend bool operator==(const SmartRanking&, const SmartRanking&) = default;
  friend std::strong_ordering operator<=>(const SmartRanking&, const SmartRanking&) = default;
};
ORVEL_CONSTRUCTOR(SmartRanking, allowLoopBreakers)

struct InjRanking {
  bool allowLoopBreakers = false;
  friend bool operator==(const InjRanking&, const InjRanking&) = default;
  friend std::strong_ordering operator<=>(const InjRanking&, const InjRanking&) = default;
};
ORVEL_CONSTRUCTOR(InjRanking, allowLoopBreakers)

using GoalRanking =
    std::variant<GoalNrRanking, OracleRanking, OracleSmartRanking, InternalTacticRanking,
                 PlicoRanking, PlicoPKCS11Ranking, UsefulGoalNrRanking, SmartRanking,
                 SmartDiffRanking, InjRanking>;

// ---- tactics --------------------------------------------------------------------------------

// A named ranking written in the theory: the presort orders the goals, then the prio blocks pull
// their goals to the front and the deprio blocks push theirs to the back.
struct Tactic {
  std::string _name;
  GoalRanking _presort;
  std::vector<Prio> _prios;
  std::vector<Deprio> _deprios;

  friend bool operator==(const Tactic&, const Tactic&) = default;
  friend std::weak_ordering operator<=>(const Tactic&, const Tactic&) = default;
};
ORVEL_RECORD(Tactic, _name, _presort, _prios, _deprios)
// A name, a one-byte ranking and two counts at least; stated because a tactic's ranking may hold
// a tactic again.
constexpr std::size_t encodedMinSize(utils::Tag<Tactic>) {
  return 8 + 1 + 8 + 8;
}

inline bool operator==(const InternalTacticRanking& a, const InternalTacticRanking& b) {
  return a.quit == b.quit && a.tactic == b.tactic;
}
inline std::weak_ordering operator<=>(const InternalTacticRanking& a,
                                      const InternalTacticRanking& b) {
  if (auto c = a.quit <=> b.quit; c != 0) return c;
  return a.tactic <=> b.tactic;
}

// "default", presort SmartRanking False, no blocks.
const Tactic& defaultTactic();

// ---- heuristics -----------------------------------------------------------------------------

// The rankings in order of use, one per proof depth, cycling. Encoded exactly as the list.
struct Heuristic {
  std::vector<GoalRanking> rankings;
  friend bool operator==(const Heuristic&, const Heuristic&) = default;
  friend std::weak_ordering operator<=>(const Heuristic&, const Heuristic&) = default;
};
ORVEL_CONSTRUCTOR(Heuristic, rankings)

// ---- identifiers ----------------------------------------------------------------------------

// A heuristic text or ranking identifier that names nothing. `offset` is the code-point offset
// of the offending character within the text given (0 for a lone identifier), so that readers
// report their parse error there.
class RankingError : public std::runtime_error {
 public:
  RankingError(const std::string& text, std::size_t offset)
      : std::runtime_error(text), offset_(offset) {}
  std::size_t offset() const noexcept { return offset_; }

 private:
  std::size_t offset_;
};

using GoalRankingTable = std::map<std::string, GoalRanking>;

// Built once, shared by every caller. Keys in code-point order; "{.}" is the tactic ranking
// template the declaration parser fetches before it sets the tactic's name.
const GoalRankingTable& goalRankingIdentifiers();
const GoalRankingTable& goalRankingIdentifiersNoOracle();
const GoalRankingTable& goalRankingIdentifiersDiff();
const GoalRankingTable& goalRankingIdentifiersDiffNoOracle();
// Every ranking without an oracle or tactic, of both theory kinds, to its character.
const std::map<GoalRanking, char>& goalRankingToIdentifiersNoOracle();
// The regular table, then the diff table, each ascending: the written form searches it.
const std::vector<std::pair<std::string, GoalRanking>>& combinedIdentifiers();

// `noOracle` selects the table without the oracle and tactic rankings. The whole identifier
// must match: case matters, nothing is trimmed.
std::optional<GoalRanking> stringToGoalRankingMay(bool noOracle, std::string_view id);
std::optional<GoalRanking> stringToGoalRankingDiffMay(bool noOracle, std::string_view id);
// As above; a missing identifier throws a RankingError whose text lists every identifier of the
// table with its description.
GoalRanking stringToGoalRanking(bool noOracle, std::string_view id);
GoalRanking stringToGoalRankingDiff(bool noOracle, std::string_view id);

// One line "'id': description" per entry, each ending in a line feed.
const std::string& listGoalRankings(bool noOracle);
const std::string& listGoalRankingsDiff(bool noOracle);

// "Goals sorted according to ...".
std::string goalRankingName(const GoalRanking& r);
// The identifier; "{name}" for a tactic; "o \"relpath\"" / "O \"relpath\"" for an oracle.
std::string prettyGoalRanking(const GoalRanking& r);
// Joined by single blanks.
std::string prettyGoalRankings(const std::vector<GoalRanking>& rs);
// The identifier of a ranking without an oracle or tactic; the others are a FatalError (presorts
// come from the tables without oracles).
char goalRankingToChar(const GoalRanking& r);

// Reads a heuristic text: one ranking per identifier character, and "{name}" for a call of the
// tactic `name`. `diff` selects the identifiers of diff theories (tactic calls are the same).
// Throws a RankingError at the offending character.
std::vector<GoalRanking> filterHeuristic(bool diff, std::string_view text);

// SmartRanking False for regular theories, SmartDiffRanking for diff theories.
const std::vector<GoalRanking>& defaultRankings(bool diff);
Heuristic defaultHeuristic(bool diff);

// ---- ranking settings -----------------------------------------------------------------------

// The function applied to the tactic (oracle) of a tactic (oracle) ranking; every other ranking
// unchanged.
GoalRanking mapInternalTacticRanking(const std::function<Tactic(const Tactic&)>& f,
                                     const GoalRanking& r);
GoalRanking mapOracleRanking(const std::function<Oracle(const Oracle&)>& f, const GoalRanking& r);
// A present name replaces the tactic's name; an absent one leaves the tactic as it is.
Tactic maybeSetInternalTacticName(const std::optional<std::string>& name, Tactic t);

// Gives every oracle ranking without a relative path one: the theory file's name without its
// extensions plus ".oracle" when a file (not a directory, links followed) of that name exists in
// the current working directory, else "oracle". The empty theory path (a theory read from a
// text) always gives "oracle". Only tests existence; runs nothing; only oracles that need a name
// cause a file-system query, and any error of the query counts as absent.
std::vector<GoalRanking> defaultOracleNames(const std::string& theoryPath,
                                            const std::vector<GoalRanking>& rs);
std::function<std::vector<GoalRanking>(const std::vector<GoalRanking>&)> defaultOracleNames(
    std::string theoryPath);

// True when every ranking is an oracle or tactic ranking; true for the empty heuristic.
bool usesOracle(const Heuristic& h);

}  // namespace diduro
