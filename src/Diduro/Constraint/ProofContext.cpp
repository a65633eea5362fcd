/*
 * Implements the operations on a proof context: listing and querying its classified rules,
 * remembering the guarded forms of formulas, and showing, encoding and decoding the whole record.
 * Encoding and decoding share one field order, and decoding also needs a Maude program to rebuild
 * the signature. The side readers at the end return each reading together with the text left after
 * it, so an empty result means that nothing could be read.
 */
#include "Diduro/Constraint/ProofContext.hpp"

#include <cctype>

#include "Diduro/Constraint/DebugLex.hpp"
#include "Diduro/Guarded/GuardedConvert.hpp"

namespace diduro {

// ---- classified rules -----------------------------------------------------------------------

std::vector<RuleAC> joinAllRules(const ClassifiedRules& rs) {
  // The order is protocol, destruction, construction; the reserve covers all three lists, so the
  // inserts never reallocate.
  std::vector<RuleAC> out;
  out.reserve(rs._crProtocol.size() + rs._crDestruct.size() + rs._crConstruct.size());
  out.insert(out.end(), rs._crProtocol.begin(), rs._crProtocol.end());
  out.insert(out.end(), rs._crDestruct.begin(), rs._crDestruct.end());
  out.insert(out.end(), rs._crConstruct.begin(), rs._crConstruct.end());
  return out;
}

// Keeps the rules that have at least one action, in the same list order as joinAllRules.
std::vector<RuleAC> nonSilentRules(const ClassifiedRules& rs) {
  std::vector<RuleAC> out;
  for (const auto* list : {&rs._crProtocol, &rs._crDestruct, &rs._crConstruct})
    for (const RuleAC& r : *list)
      if (!r._rActs.empty()) out.push_back(r);
  return out;
}

namespace {

// Calls f on the info of each destruction rule. All three lists are scanned and the choice is made
// by the rule's info, so such a rule is found whichever list holds it; protocol rules and other
// intruder rules are passed over.
template <class F>
void forEachDestrInfo(const ClassifiedRules& rs, F&& f) {
  for (const auto* list : {&rs._crProtocol, &rs._crDestruct, &rs._crConstruct})
    for (const RuleAC& r : *list)
      if (const auto* intr = std::get_if<1>(&r._rInfo))
        if (const auto* d = std::get_if<DestrRule>(&intr->info)) f(*d);
}

}  // namespace

bool allDestrRulesSubterm(const ClassifiedRules& rs) {
  // Starting from true makes the answer true when there are no destruction rules at all.
  bool all = true;
  forEachDestrInfo(rs, [&](const DestrRule& d) { all = all && d.subterm; });
  return all;
}

bool someDestrRuleConstantRHS(const ClassifiedRules& rs) {
  // Here the absence of destruction rules gives false, the opposite default to
  // allDestrRulesSubterm.
  bool some = false;
  forEachDestrInfo(rs, [&](const DestrRule& d) { some = some || d.constant; });
  return some;
}

// ---- guarded forms ----------------------------------------------------------------------------

LNGuarded GuardedForms::of(const LNFormula& f) {
  {
    // The result is copied out while the lock is still held, so no reference into the table
    // escapes to the caller.
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = forms_.find(f.identity()); it != forms_.end()) return it->second.second;
  }
  // Converted outside the lock: conversions of different formulas run side by side.
  LNGuarded g = formulaToGuarded_(f);
  // Another thread may have converted the same formula since the lookup. try_emplace then leaves
  // the earlier entry in place and g is dropped, so every caller gets the form that was stored
  // first.
  std::lock_guard<std::mutex> lock(mutex_);
  return forms_.try_emplace(f.identity(), f, std::move(g)).first->second.second;
}

LNGuarded guardedFormOf(const ProofContext& pc, const LNFormula& f) {
  // Without a table the formula is converted afresh on each call.
  if (pc._pcGuardedForms.table) return pc._pcGuardedForms.table->of(f);
  return formulaToGuarded_(f);
}

// ---- the proof context ----------------------------------------------------------------------

void traceQuantifierPlaceholderError() {
  utils::fatal("closeRuleCache: trace quantifier should not matter here");
}

void lemmaNamePlaceholderError() {
  utils::fatal("closeRuleCache: lemma name should not matter here");
}

void showsPrec(std::string& out, int prec, const ProofContext& pc) {
  using utils::field;
  // Read first: a placeholder raises before any text is produced.
  const SystemTraceQuantifier& quantifier = pcTraceQuantifier.get(pc);
  const std::string& lemma = pcLemmaName.get(pc);
  utils::showRecord(
      out, prec, "ProofContext", field("_pcSignature", pc._pcSignature),
      field("_pcRules", pc._pcRules.get()),
      field("_pcInjectiveFactInsts", pc._pcInjectiveFactInsts),
      field("_pcSourceKind", pc._pcSourceKind), field("_pcSources", pc._pcSources.get()),
      field("_pcUseInduction", pc._pcUseInduction), field("_pcHeuristic", pc._pcHeuristic),
      field("_pcTactic", pc._pcTactic), field("_pcTraceQuantifier", quantifier),
      field("_pcLemmaName", lemma), field("_pcHiddenLemmas", pc._pcHiddenLemmas),
      field("_pcVerbose", pc._pcVerbose), field("_pcDiffContext", pc._pcDiffContext),
      field("_pcTrueSubterm", pc._pcTrueSubterm), field("_pcConstantRHS", pc._pcConstantRHS),
      field("_pcIsPlico", pc._pcIsPlico));
}

void encode(utils::Encoder& e, const ProofContext& pc) {
  // These two reads come before the put so that a placeholder raises before anything is written to
  // the encoder.
  const SystemTraceQuantifier& quantifier = pcTraceQuantifier.get(pc);
  const std::string& lemma = pcLemmaName.get(pc);
  // This order is the stored format, and decodeProofContext reads the fields back in the same
  // sequence; adding or moving one means changing both. The guarded forms are not written.
  e.put(pc._pcSignature, pc._pcRules.get(), pc._pcInjectiveFactInsts, pc._pcSourceKind,
        pc._pcSources.get(), pc._pcUseInduction, pc._pcHeuristic, pc._pcTactic, quantifier, lemma,
        pc._pcHiddenLemmas, pc._pcVerbose, pc._pcDiffContext, pc._pcTrueSubterm, pc._pcConstantRHS,
        pc._pcIsPlico);
}

ProofContext decodeProofContext(utils::Decoder& d, const std::string& maudePath) {
  // Everything is read before Maude starts, so that bad bytes start no process.
  auto storedPath = d.get<std::string>();
  auto maudeSig = d.get<term::MaudeSig>();
  auto rules = d.get<ClassifiedRules>();
  auto inj = d.get<InjectiveFactInstances>();
  auto kind = d.get<SourceKind>();
  auto sources = d.get<std::vector<Source>>();
  auto induction = d.get<InductionHint>();
  auto heuristic = d.get<std::optional<Heuristic>>();
  auto tactics = d.get<std::optional<std::vector<Tactic>>>();
  auto quantifier = d.get<SystemTraceQuantifier>();
  auto lemma = d.get<std::string>();
  auto hidden = d.get<std::vector<std::string>>();
  const bool verbose = d.get<bool>();
  const bool diff = d.get<bool>();
  const bool trueSubterm = d.get<bool>();
  const bool constantRHS = d.get<bool>();
  const bool isPlico = d.get<bool>();

  // As decodeSignatureWithMaude does: the caller's program, the stored path kept for writing.
  SignatureWithMaude sig(term::startMaude(maudePath, maudeSig), std::move(storedPath));
  // The values are matched to members by position. The five flags are all bools, so the compiler
  // would not notice two of them swapped. The last member is not part of the stored data and
  // starts from {}.
  return ProofContext{std::move(sig),
                      std::move(rules),
                      std::move(inj),
                      kind,
                      std::move(sources),
                      induction,
                      std::move(heuristic),
                      std::move(tactics),
                      quantifier,
                      std::move(lemma),
                      std::move(hidden),
                      verbose,
                      diff,
                      trueSubterm,
                      constantRHS,
                      isPlico,
                      {}};
}

ProofContext decode(utils::Decoder& d, utils::Tag<ProofContext>) {
  return decodeProofContext(d, defaultMaudePath());
}

// ---- sides ----------------------------------------------------------------------------------

namespace {

using debug_lex::lexChar;
using debug_lex::skipSpace;

// The side named by the whole identifier at the front of s, with the rest.
std::optional<std::pair<Side, std::string_view>> lexSide(std::string_view s) {
  // The longest identifier is taken before comparing, so "LHS)" gives LHS with ")" left over,
  // while "LHS2" and "LHS'" are other words and give nothing.
  s = skipSpace(s);
  // The cast matters because std::isalpha is undefined for negative values, which a plain char can
  // hold.
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return std::nullopt;
  std::size_t n = 1;
  while (n < s.size() &&
         (std::isalnum(static_cast<unsigned char>(s[n])) || s[n] == '_' || s[n] == '\''))
    ++n;
  const std::string_view word = s.substr(0, n);
  if (word == "LHS") return std::pair{Side::LHS, s.substr(n)};
  if (word == "RHS") return std::pair{Side::RHS, s.substr(n)};
  return std::nullopt;
}

// Reads a side that is bare or wrapped in any number of parentheses. For "((LHS))" the innermost
// call reads LHS and leaves "))", then each enclosing call takes one ")" off. A reading whose ")"
// is missing is dropped, and the recursion goes as deep as there are opening parentheses.
void readSide(std::string_view s, std::vector<std::pair<Side, std::string_view>>& out) {
  if (auto r = lexSide(s)) out.push_back(*r);
  if (auto open = lexChar(s, '(')) {
    std::vector<std::pair<Side, std::string_view>> inner;
    readSide(*open, inner);
    for (auto [side, rest] : inner)
      if (auto close = lexChar(rest, ')')) out.emplace_back(side, *close);
  }
}

}  // namespace

// The precedence argument is ignored, so a side reads the same in every context.
std::vector<std::pair<Side, std::string_view>> readsPrecSide(int, std::string_view input) {
  std::vector<std::pair<Side, std::string_view>> out;
  readSide(input, out);
  return out;
}

std::vector<std::pair<std::vector<Side>, std::string_view>> readListSide(std::string_view input) {
  std::vector<std::pair<std::vector<Side>, std::string_view>> out;
  auto open = lexChar(input, '[');
  if (!open) return out;
  // The empty list has to be accepted here, because the loop below looks for "]" only after a
  // side; for the same reason "[LHS,]" gives no reading.
  if (auto close = lexChar(*open, ']')) out.emplace_back(std::vector<Side>{}, *close);
  // Every way to read the elements: each side reading may continue with "," or "]".
  std::vector<std::pair<std::vector<Side>, std::string_view>> partial{{{}, *open}};
  // Each round extends every partial list by one side. For "[LHS,RHS]" the first round reads LHS
  // and carries it on past the comma, and the second reads RHS, meets "]" and records both. The
  // loop ends because a list is carried on only after a side and a comma have been consumed.
  while (!partial.empty()) {
    std::vector<std::pair<std::vector<Side>, std::string_view>> next;
    for (const auto& [sides, rest] : partial) {
      for (auto [side, after] : readsPrecSide(0, rest)) {
        auto more = sides;
        more.push_back(side);
        if (auto close = lexChar(after, ']')) out.emplace_back(more, *close);
        if (auto comma = lexChar(after, ',')) next.emplace_back(more, *comma);
      }
    }
    partial = std::move(next);
  }
  return out;
}

}  // namespace diduro
