// The checks that find a constraint system contradictory, in their fixed order. A finished case
// records the first reason found, so the order decides what a printed proof shows; and the
// reasons are produced one at a time, so a caller that stops early never runs (or fails in) a
// later check.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <variant>
#include <vector>

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Solver/Simplify/Contradiction.hpp"
#include "term/FunSym.hpp"
#include "term/LSort.hpp"
#include "term/LTerm.hpp"

namespace diduro {

// Called with each reason in order; returning false stops the checks at once.
using ContradictionVisitor = std::function<bool(const Contradiction&)>;

// Runs the checks in order: Cyclic, SubtermCyclic, NonNormalTerms, ForbiddenKD (not for diff
// systems), ImpossibleChain, ForbiddenExp and ForbiddenBP (only under the signature's
// Diffie-Hellman and pairing switches), ForbiddenChain, IncompatibleEqs, FormulasFalse,
// HiddenFresh (under the Diffie-Hellman switch without pairings, not for diff systems), then one
// NonInjectiveFactInstance and one NodeAfterLast per violation. Each of the first eleven stops at
// its first hit. A fatal error of a check (a missing node, a K fact of the wrong arity) is only
// raised when the visitor has not stopped before it.
void forEachContradiction(const ProofContext& ctx, const System& sys,
                          const ContradictionVisitor& visit);

// Every reason, in check order; empty when no check finds the system contradictory.
std::vector<Contradiction> contradictions(const ProofContext& ctx, const System& sys);
// The first reason only: the later checks do not run.
std::optional<Contradiction> firstContradiction(const ProofContext& ctx, const System& sys);
bool contradictorySystem(const ProofContext& ctx, const System& sys);

struct RedState;
// `contradictorySystem` of the case's system, for a case tested after each step of a lineage. The
// case's contradiction memo, when it has one, holds the last system of the lineage found
// consistent, and the checks that look at each part look only at the parts changed since; a
// consistent system becomes the memo. The memo is only valid under the context that made it.
bool contradictoryCase(const ProofContext& ctx, RedState& st);

#ifdef ORVEL_DEBUG_CHECKS
namespace contradictions_detail {
// While on, the test of a case against its memo takes none of the ordering pairs for added, as a
// memo that missed a change would: the tests show that the comparison with the whole test
// (utils/DebugChecks.hpp) catches such a memo.
void setMemoMissesAddedPairs(bool on);
}  // namespace contradictions_detail
#endif

// A node whose one conclusion is a KD fact of a term without fresh value or private symbol: the
// adversary builds that term himself, so no solution deduces it. The ForbiddenKD check, node by
// node.
bool forbiddenKDNode(const RuleACInst& r);

// ---- non-normal exponentiation and pairing instances ---------------------------------------

// What the checks of one call read of a system, each part prepared on first need and then kept:
// the ordering relation (built and indexed once), the adversary's KU actions and the source of
// each premise. A view borrows the system, which must outlive it.
class ContradictionView {
 public:
  explicit ContradictionView(const System& s) : sys_(s) {}
  const System& sys() const { return sys_; }
  // `rawLessRel` of the system.
  const std::vector<NodePair>& lessRel();
  // The nodes reachable from i along the relation, i itself included, ascending.
  std::vector<NodeId> reachableFrom(const NodeId& i);
  // The system forces i before j; a node counts as before itself.
  bool alwaysBefore(const NodeId& i, const NodeId& j);
  const std::vector<std::tuple<NodeId, LNFact, term::LNTerm>>& kuActions();
  // The source node of the first edge, in edge order, into the premise.
  std::optional<NodeId> premSource(const NodePrem& p);
  // The message variable is known (by a KU action) at a node other than i that is always before
  // i.
  bool knownBefore(const NodeId& i, const term::LNTerm& msgVar);

 private:
  struct Graph {
    std::vector<NodeId> nodes;  // ascending; a node's position is its index
    std::map<NodeId, std::size_t> index;
    std::vector<std::vector<std::size_t>> succ;
  };
  const Graph& graph();
  // Marks what is reachable from `from`; stops early when `stopAt` is reached.
  bool search(std::size_t from, std::optional<std::size_t> stopAt, std::vector<char>& seen);

  const System& sys_;
  std::optional<std::vector<NodePair>> rel_;
  std::optional<Graph> graph_;
  std::optional<std::vector<std::tuple<NodeId, LNFact, term::LNTerm>>> ku_;
  std::optional<std::map<NodePrem, NodeId>> sources_;
};

// Some node derives by exponentiation a term that the solver keeps in another normal form.
bool forbiddenExpInstance(const System& sys);
bool forbiddenExpInstance(ContradictionView& v);
// The same test for the one node i of the view's system.
bool forbiddenExpNode(ContradictionView& v, const NodeId& i);
// Some node is a pairing or scalar-multiplication deduction outside the kept normal form: test A
// (scalar multiplication), then B (exponentiation of a pairing result), then C (the pairing of
// two protocol outputs in the other order), each over the nodes in ascending order.
bool forbiddenBPInstance(const System& sys);
bool forbiddenBPInstance(ContradictionView& v);

// ---- fresh values kept by their rule ---------------------------------------------------------

// Every rule keeps hidden what it receives inside exponents, and some KU action's normal term
// holds, outside every exponent, a fresh variable that a protocol node draws and concludes inside
// exponents only, or is an exponentiation holding one that the node concludes nothing from (in
// both, every other variable of the node's conclusions occurs in its other premises). No trace
// then lets the adversary know that term (HiddenFresh.cpp says why). Whether the context's rules
// keep hidden what they receive is asked of their `actionIndex`, so once per rules object.
bool hiddenFreshKnown(ContradictionView& v, const ProofContext& pc, const term::MaudeHandle& h);

// Each rule, in every variant, keeps hidden what it receives inside exponents and writes no fresh
// constant (HiddenFresh.cpp).
bool everyRuleKeepsHidden(const ClassifiedRules& rules);

// ---- shapes of chain ends ------------------------------------------------------------------

// What the outermost layer of a term can be: a sort for names and non-message variables, the
// function symbol of an application.
using TermShape = std::variant<term::LSort, term::FunSym>;

// Nothing for a message variable.
std::optional<TermShape> termShape(const term::LNTerm& t);
// The symbols a deconstruction chain may meet on its way into the term; nothing when a message
// variable leaves it open.
std::optional<std::vector<TermShape>> chainEndShapes(const term::LNTerm& t);
// The same for the start of a chain; empty for a term that never holds a fresh name or a private
// symbol (no chain can start there).
std::optional<std::vector<TermShape>> chainStartShapes(const term::LNTerm& t);

}  // namespace diduro
