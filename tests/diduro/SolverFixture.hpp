// The small theory the solver tests share: a key server, a sender of a secret under that key and a
// receiver, over a signature with pairing, a hash and symmetric encryption (and a variant with
// xor, multisets or Diffie-Hellman), each with its own running Maude, its protocol rules closed
// with their variants, its intruder rules and the proof context of an all-traces lemma over them.
// Facts and formulas are written as text and read with the library's parsers.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Guarded/Guarded.hpp"
#include "Diduro/Guarded/GuardedConvert.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Model/Formula.hpp"
#include "Diduro/Reader/Fact.hpp"
#include "Diduro/Reader/Formula.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "Diduro/Tools/RuleVariants.hpp"
#include "term/MaudeSig.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "utils/Fatal.hpp"

namespace diduro::solvertest {

// ---- reading text --------------------------------------------------------------------------

template <class T>
T parseOrFail(const term::MaudeSig& sig, const reader::Parser<T>& p, std::string_view src) {
  namespace ps = utils::parsec;
  auto r = reader::parseStringWState(reader::mkStateSig(sig), "fixture",
                                     ps::skipAfter(p, ps::eof<reader::ParserState>()), src);
  if (r.index() == 0) utils::fatal("fixture text does not parse: " + std::string(src));
  return std::get<1>(std::move(r));
}

inline LNFact parseFact(const term::MaudeSig& sig, std::string_view src) {
  return parseOrFail(sig, reader::fact(reader::llit()), src);
}
inline LNFormula parseFormula(const term::MaudeSig& sig, std::string_view src) {
  return parseOrFail(sig, reader::plainFormula(), src);
}
inline LNGuarded parseGuarded(const term::MaudeSig& sig, std::string_view src) {
  return formulaToGuarded_(parseFormula(sig, src));
}

// ---- the theory ----------------------------------------------------------------------------

struct RuleText {
  std::string name;
  std::vector<std::string> prems, acts, concs;
};

// Key:  [Fr(~k)] --> [!Key(~k)]
// Send: [!Key(k), Fr(~n)] --[Secret(~n)]-> [Out(senc(<~n, h(~n)>, k)), St(~n)]
// Recv: [!Key(k), In(senc(<n, h(n)>, k))] --[Got(n)]-> [Out(h(n))]
inline const std::vector<RuleText>& protocolText() {
  static const std::vector<RuleText> rs{
      {"Key", {"Fr(~k)"}, {}, {"!Key(~k)"}},
      {"Send", {"!Key(k)", "Fr(~n)"}, {"Secret(~n)"}, {"Out(senc(<~n, h(~n)>, k))", "St(~n)"}},
      {"Recv", {"!Key(k)", "In(senc(<n, h(n)>, k))"}, {"Got(n)"}, {"Out(h(n))"}},
  };
  return rs;
}

struct SolverTheory {
  term::MaudeSig sig;
  term::MaudeHandle maude;
  // Key, Send, Recv, in this order, each with its variants modulo the theory.
  std::vector<RuleAC> protocol;
  // The special rules, then the rules of the signature's symbols and equations.
  std::vector<RuleAC> intruder;
  // All rules classified, refined sources (none), no heuristic, the all-traces lemma "Secrecy".
  ProofContext context;

  const RuleAC& rule(std::string_view name) const {
    for (const auto& r : protocol)
      if (getRuleName(r) == name) return r;
    utils::fatal("fixture has no rule " + std::string(name));
  }
};

inline ProtoRuleE readRule(const term::MaudeSig& sig, const RuleText& t) {
  auto facts = [&](const std::vector<std::string>& xs) {
    std::vector<LNFact> out;
    for (const auto& x : xs) out.push_back(parseFact(sig, x));
    return out;
  };
  auto ps = facts(t.prems), as = facts(t.acts), cs = facts(t.concs);
  std::vector<LNFact> later = cs;
  later.insert(later.end(), as.begin(), as.end());
  auto nv = newVariables(ps, later);
  return ProtoRuleE{ProtoRuleEInfo{StandRule{t.name}, {}, {}}, std::move(ps), std::move(cs),
                    std::move(as), std::move(nv)};
}

inline SolverTheory makeTheory(const term::MaudeSig& sig,
                               const std::vector<RuleText>& text = protocolText()) {
  term::MaudeHandle h = term::startMaude("maude", sig);
  std::vector<RuleAC> protocol, intruder;
  for (const auto& t : text) {
    auto ac = variantsProtoRule(h, readRule(sig, t));
    if (!ac) utils::fatal("fixture rule without variants: " + t.name);
    protocol.push_back(withInfo(RuleACInfo{ProtoInfo<ProtoRuleACInfo>{ac->_rInfo}}, *ac));
  }
  for (const auto& r : specialIntruderRules(false)) intruder.push_back(ruleACIntrToRuleAC(r));
  for (const auto& r : subtermIntruderRules(false, sig)) intruder.push_back(ruleACIntrToRuleAC(r));
  if (sig.enableDH)
    for (const auto& r : dhIntruderRules(false, h)) intruder.push_back(ruleACIntrToRuleAC(r));
  ClassifiedRules rules;
  for (const auto* rs : {&protocol, &intruder})
    for (const RuleAC& r : *rs) {
      if (isConstrRule(r)) {
        rules._crConstruct.push_back(r);
      } else if (isDestrRule(r)) {
        rules._crDestruct.push_back(r);
      } else {
        rules._crProtocol.push_back(r);
      }
    }
  ProofContext pc{SignatureWithMaude(h),
                  rules,
                  {},
                  SourceKind::RefinedSource,
                  {},
                  InductionHint::AvoidInduction,
                  std::nullopt,
                  std::nullopt,
                  SystemTraceQuantifier::ExistsNoTrace,
                  std::string("Secrecy"),
                  {},
                  false,
                  false,
                  allDestrRulesSubterm(rules),
                  someDestrRuleConstantRHS(rules),
                  false,
                  {}};
  return SolverTheory{sig, h, std::move(protocol), std::move(intruder), std::move(pc)};
}

// Pairing, h/1, and senc/sdec with sdec(senc(m, k), k) = m.
inline term::MaudeSig plainSig() {
  const term::NoEq h{"h", 1, term::Public, term::Constructor};
  return term::mappend(term::pairMaudeSig(),
                       term::mappend(term::funSymMaudeSig(h), term::symEncMaudeSig()));
}
// The same with xor.
inline term::MaudeSig xorSig() {
  return term::mappend(plainSig(), term::xorMaudeSig());
}

// One theory, and so one Maude, per signature for the whole test program.
inline const SolverTheory& plainTheory() {
  static const SolverTheory th = makeTheory(plainSig());
  return th;
}
inline const SolverTheory& xorTheory() {
  static const SolverTheory th = makeTheory(xorSig());
  return th;
}
// The same with multisets.
inline const SolverTheory& msetTheory() {
  static const SolverTheory th = makeTheory(term::mappend(plainSig(), term::msetMaudeSig()));
  return th;
}

// The same with Diffie-Hellman exponentiation and its intruder rules.
inline const SolverTheory& dhTheory() {
  static const SolverTheory th = makeTheory(term::mappend(plainSig(), term::dhMaudeSig()));
  return th;
}

// Two one-rule protocols over the plain signature, for whole proofs of secrecy:
// Hash: [Fr(~n)] --[Secret(~n)]-> [Out(h(~n))]   (the secret stays secret)
// Leak: [Fr(~n)] --[Secret(~n)]-> [Out(~n)]      (it does not)
inline const SolverTheory& hashedSecretTheory() {
  static const SolverTheory th =
      makeTheory(plainSig(), {{"Hash", {"Fr(~n)"}, {"Secret(~n)"}, {"Out(h(~n))"}}});
  return th;
}
inline const SolverTheory& leakedSecretTheory() {
  static const SolverTheory th =
      makeTheory(plainSig(), {{"Leak", {"Fr(~n)"}, {"Secret(~n)"}, {"Out(~n)"}}});
  return th;
}

// The empty system of the lemma's kind (refined sources, not a diff system).
inline System initialSystem() {
  return emptySystem(SourceKind::RefinedSource, false);
}

}  // namespace diduro::solvertest
