// The solver's read-only configuration for one lemma (`ProofContext`), the two-sided one of a
// diff lemma (`DiffProofContext`) with the sides themselves, and the theory's rules split into
// protocol, destruction and construction rules (`ClassifiedRules`).
//
// A context is built once per lemma by the driver and then only read, by reference, from every
// solver step, also from parallel ones: the Maude process behind the signature is the only
// mutable thing in it, and its handle serialises its own queries.
#pragma once

#include <compare>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Diduro/Constraint/Heuristics.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Guarded/Guarded.hpp"
#include "Diduro/Model/Signature.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "Diduro/Tools/MonotonicBehaviour.hpp"
#include "utils/Accessor.hpp"
#include "utils/Binary.hpp"
#include "utils/Fatal.hpp"
#include "utils/Persistent.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace diduro {

// ---- classified rules -----------------------------------------------------------------------

// Closing fills the lists in one order-keeping pass over the intruder rules and then the
// protocol rules: construction rules (`isConstrRule`), else destruction rules (`isDestrRule`),
// else the protocol list, which so begins with the intruder's receive and send rules. The record
// itself checks nothing, sorts nothing and keeps duplicates.
struct ClassifiedRules {
  std::vector<RuleAC> _crProtocol;
  std::vector<RuleAC> _crDestruct;
  std::vector<RuleAC> _crConstruct;

  friend bool operator==(const ClassifiedRules&, const ClassifiedRules&) = default;
  friend auto operator<=>(const ClassifiedRules&, const ClassifiedRules&) = default;
};
ORVEL_RECORD(ClassifiedRules, _crProtocol, _crDestruct, _crConstruct)

inline constexpr auto crProtocol = utils::field(&ClassifiedRules::_crProtocol);
inline constexpr auto crDestruct = utils::field(&ClassifiedRules::_crDestruct);
inline constexpr auto crConstruct = utils::field(&ClassifiedRules::_crConstruct);

inline ClassifiedRules emptyClassifiedRules() {
  return {};
}

// Protocol, then destruction, then construction rules, each list in its order.
std::vector<RuleAC> joinAllRules(const ClassifiedRules& rs);
// Those of `joinAllRules` with at least one action: only they can produce an action fact.
std::vector<RuleAC> nonSilentRules(const ClassifiedRules& rs);

// Over the intruder destruction rules (`DestrRule` infos) of all three lists: whether every one
// is a subterm rule (true when there is none), and whether some one has a constant right-hand
// side (false when there is none). The driver fills `_pcTrueSubterm` and `_pcConstantRHS` so.
bool allDestrRulesSubterm(const ClassifiedRules& rs);
bool someDestrRuleConstantRHS(const ClassifiedRules& rs);

// ---- guarded forms ----------------------------------------------------------------------------

// The guarded forms of a theory's restrictions and lemmas, each converted at most once: every
// lemma's initial system holds the restrictions and the earlier lemmas it reuses, and converting
// them again per lemma would make building a system grow with the theory. Safe from parallel
// readers; two threads converting the same formula at once both convert, and the first result is
// kept (the conversion is a function of the formula).
class GuardedForms {
 public:
  // The guarded form of `f`, or the conversion's FatalError (a failure is not kept).
  LNGuarded of(const LNFormula& f);

 private:
  std::mutex mutex_;
  // Keyed by the formula's node, which the entry holds, so that no other formula can come to
  // live at that address while the entry exists.
  std::map<const void*, std::pair<LNFormula, LNGuarded>> forms_;
};

// A theory's table as its contexts carry it. Not part of a context's value: equality and order
// ignore it, and the debug text and the encoding leave it out.
struct GuardedFormsHandle {
  std::shared_ptr<GuardedForms> table;

  friend bool operator==(const GuardedFormsHandle&, const GuardedFormsHandle&) { return true; }
  friend std::strong_ordering operator<=>(const GuardedFormsHandle&, const GuardedFormsHandle&) {
    return std::strong_ordering::equal;
  }
};

// ---- the proof context ----------------------------------------------------------------------

// Fields in declaration order: the order of construction, equality, order, debug text and
// encoding. Equality and order compare the signature by its Maude signature only, so two
// contexts over two Maude processes for equal signatures are equal.
//
// `_pcTraceQuantifier` and `_pcLemmaName` are absent only in the context with which closing the
// rule cache precomputes sources, where they mean nothing: reading them through `pcTraceQuantifier`
// and `pcLemmaName`, showing or encoding such a context is a FatalError. Equality and order take
// the absent value as a value (absent first).
//
// The rules and the sources are shared with the theory the context comes from: a context costs
// the same for a theory of ten rules and one of a hundred.
// Every field has an initialiser, so a context built from its signature alone leaves the rest
// empty.
struct ProofContext {
  SignatureWithMaude _pcSignature;
  utils::Shared<ClassifiedRules> _pcRules{};
  InjectiveFactInstances _pcInjectiveFactInsts{};
  SourceKind _pcSourceKind = SourceKind::RefinedSource;
  utils::Shared<std::vector<Source>> _pcSources{};
  InductionHint _pcUseInduction = InductionHint::AvoidInduction;
  std::optional<Heuristic> _pcHeuristic{};
  std::optional<std::vector<Tactic>> _pcTactic{};
  std::optional<SystemTraceQuantifier> _pcTraceQuantifier{};
  std::optional<std::string> _pcLemmaName{};
  // "ALL" among them hides every earlier lemma.
  std::vector<std::string> _pcHiddenLemmas{};
  bool _pcVerbose = false;
  bool _pcDiffContext = false;
  bool _pcTrueSubterm = false;
  bool _pcConstantRHS = false;
  bool _pcIsPlico = false;
  // The theory's guarded forms; none for a context built by hand (each conversion then runs).
  GuardedFormsHandle _pcGuardedForms{};

  friend bool operator==(const ProofContext&, const ProofContext&) = default;
  friend std::weak_ordering operator<=>(const ProofContext&, const ProofContext&) = default;
};

inline constexpr auto pcSignature = utils::field(&ProofContext::_pcSignature);
inline constexpr auto pcRules = utils::sharedField(&ProofContext::_pcRules);
inline constexpr auto pcInjectiveFactInsts = utils::field(&ProofContext::_pcInjectiveFactInsts);
inline constexpr auto pcSourceKind = utils::field(&ProofContext::_pcSourceKind);
inline constexpr auto pcSources = utils::sharedField(&ProofContext::_pcSources);
inline constexpr auto pcUseInduction = utils::field(&ProofContext::_pcUseInduction);
inline constexpr auto pcHeuristic = utils::field(&ProofContext::_pcHeuristic);
inline constexpr auto pcTactic = utils::field(&ProofContext::_pcTactic);
inline constexpr auto pcHiddenLemmas = utils::field(&ProofContext::_pcHiddenLemmas);
inline constexpr auto pcVerbose = utils::field(&ProofContext::_pcVerbose);
inline constexpr auto pcDiffContext = utils::field(&ProofContext::_pcDiffContext);
inline constexpr auto pcTrueSubterm = utils::field(&ProofContext::_pcTrueSubterm);
inline constexpr auto pcConstantRHS = utils::field(&ProofContext::_pcConstantRHS);
inline constexpr auto pcIsPlico = utils::field(&ProofContext::_pcIsPlico);

// The guarded form of a restriction's or a lemma's formula, from the context's table when it has
// one (formulaToGuarded_'s FatalError when there is none).
LNGuarded guardedFormOf(const ProofContext& pc, const LNFormula& f);

[[noreturn]] void traceQuantifierPlaceholderError();
[[noreturn]] void lemmaNamePlaceholderError();

// A field held as an optional that only the cache-closing context leaves absent: read as the
// value itself, the absent value being a FatalError with the field's text.
template <class T, void (*Absent)()>
struct PlaceholderFieldAccessor {
  using Whole = ProofContext;
  using Part = T;
  std::optional<T> ProofContext::*member;

  const T& get(const ProofContext& pc) const {
    const auto& v = pc.*member;
    if (!v) Absent();
    return *v;
  }
  ProofContext set(ProofContext pc, T value) const {
    pc.*member = std::move(value);
    return pc;
  }
  template <class Fn>
  ProofContext modify(ProofContext pc, Fn&& fn) const {
    T old = get(pc);
    pc.*member = std::invoke(std::forward<Fn>(fn), std::move(old));
    return pc;
  }
};

inline constexpr PlaceholderFieldAccessor<SystemTraceQuantifier, &traceQuantifierPlaceholderError>
    pcTraceQuantifier{&ProofContext::_pcTraceQuantifier};
inline constexpr PlaceholderFieldAccessor<std::string, &lemmaNamePlaceholderError> pcLemmaName{
    &ProofContext::_pcLemmaName};

// The running Maude inside the signature. Setting or modifying it gives the context a new
// signature holding the new handle (and no stored program path); nothing else changes.
struct MaudeHandleAccessor {
  using Whole = ProofContext;
  using Part = term::MaudeHandle;
  const term::MaudeHandle& get(const ProofContext& pc) const {
    return pc._pcSignature._sigMaudeInfo;
  }
  ProofContext set(ProofContext pc, term::MaudeHandle h) const {
    pc._pcSignature = SignatureWithMaude(std::move(h));
    return pc;
  }
  template <class Fn>
  ProofContext modify(ProofContext pc, Fn&& fn) const {
    term::MaudeHandle h = std::invoke(std::forward<Fn>(fn), pc._pcSignature._sigMaudeInfo);
    return set(std::move(pc), std::move(h));
  }
};
inline constexpr MaudeHandleAccessor pcMaudeHandle{};

// "ProofContext {_pcSignature = Signature {_sigMaudeInfo = ..}, _pcRules = .., ...}",
// parenthesised from precedence 11 on.
void showsPrec(std::string& out, int prec, const ProofContext& pc);

// The sixteen fields in order, the signature as the Maude program's path and the Maude signature.
void encode(utils::Encoder& e, const ProofContext& pc);
// Reads a context and starts a new Maude from `maudePath` for its signature: the program path in
// the bytes is never run, and every decoded context has a process of its own. The tactics'
// blocks come back empty.
ProofContext decodeProofContext(utils::Decoder& d, const std::string& maudePath);
// The generic decoder starts the default Maude program.
ProofContext decode(utils::Decoder& d, utils::Tag<ProofContext>);
constexpr std::size_t encodedMinSize(utils::Tag<ProofContext>) {
  return 1;
}

// ---- sides ----------------------------------------------------------------------------------

// The two sides of a diff theory; debug text "LHS" / "RHS" at every precedence, one byte 0 / 1.
enum class Side : std::uint8_t { LHS, RHS };
ORVEL_ENUM(Side, LHS, RHS)

inline Side opposite(Side s) {
  return s == Side::LHS ? Side::RHS : Side::LHS;
}

// Every reading of a side at the front of `input`: after white space, the identifier "LHS" or
// "RHS" exactly (a longer identifier is not a side), inside any number of balanced parentheses;
// each with the rest of the input. The precedence plays no part.
std::vector<std::pair<Side, std::string_view>> readsPrecSide(int prec, std::string_view input);
// A list of sides: "[", sides separated by ",", "]", white space between the tokens.
std::vector<std::pair<std::vector<Side>, std::string_view>> readListSide(std::string_view input);

// ---- the diff proof context -----------------------------------------------------------------

// Construction rules come before destruction rules here, unlike in ClassifiedRules. The driver
// stores the LHS restrictions first and the RHS ones second; a side may occur in any number of
// entries, nothing is merged or checked. Lives only in memory: no binary form.
struct DiffProofContext {
  ProofContext _dpcPCLeft;
  ProofContext _dpcPCRight;
  std::vector<ProtoRuleE> _dpcProtoRules;
  std::vector<RuleAC> _dpcConstrRules;
  std::vector<RuleAC> _dpcDestrRules;
  std::vector<std::pair<Side, std::vector<LNGuarded>>> _dpcRestrictions;
  std::vector<std::pair<Side, LNGuarded>> _dpcReuseLemmas;

  friend bool operator==(const DiffProofContext&, const DiffProofContext&) = default;
  friend std::weak_ordering operator<=>(const DiffProofContext&, const DiffProofContext&) = default;
};
ORVEL_RECORD(DiffProofContext, _dpcPCLeft, _dpcPCRight, _dpcProtoRules, _dpcConstrRules,
             _dpcDestrRules, _dpcRestrictions, _dpcReuseLemmas)

inline constexpr auto dpcPCLeft = utils::field(&DiffProofContext::_dpcPCLeft);
inline constexpr auto dpcPCRight = utils::field(&DiffProofContext::_dpcPCRight);
inline constexpr auto dpcProtoRules = utils::field(&DiffProofContext::_dpcProtoRules);
inline constexpr auto dpcConstrRules = utils::field(&DiffProofContext::_dpcConstrRules);
inline constexpr auto dpcDestrRules = utils::field(&DiffProofContext::_dpcDestrRules);
inline constexpr auto dpcRestrictions = utils::field(&DiffProofContext::_dpcRestrictions);
inline constexpr auto dpcReuseLemmas = utils::field(&DiffProofContext::_dpcReuseLemmas);

// The context of that side.
inline const ProofContext& eitherProofContext(const DiffProofContext& dpc, Side s) {
  return s == Side::LHS ? dpc._dpcPCLeft : dpc._dpcPCRight;
}

}  // namespace diduro
