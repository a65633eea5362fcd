// The intruder's deduction rules: the rules every theory has, those of each builtin equational
// theory and those of the user's subterm-convergent equations, with their variants modulo the
// theory, the pruning of the generated sets and the tests that recognise a builtin destructor.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Diduro/Rule/Rule.hpp"
#include "term/MaudeSig.hpp"
#include "term/Rewriting.hpp"
#include "term/Subst.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "utils/ByteString.hpp"

namespace diduro {

// ---- Rule names ----------------------------------------------------------------------------
// A construction or destruction rule of a symbol is named "_" followed by the symbol's name.
// The builtin names are built once and shared.

utils::ByteString intruderRuleName(std::string_view symName);
const utils::ByteString& expRuleName();
const utils::ByteString& invRuleName();
const utils::ByteString& multRuleName();
const utils::ByteString& oneRuleName();
const utils::ByteString& dhNeutralRuleName();
const utils::ByteString& pmultRuleName();
const utils::ByteString& emapRuleName();
const utils::ByteString& xorRuleName();
const utils::ByteString& zeroRuleName();
const utils::ByteString& unionRuleName();

// ---- Special rules and D-rule tests --------------------------------------------------------

// Coercion, public and fresh construction, send and receive; the equality rule appended in diff
// mode. The rules are constants shared by every call.
std::vector<IntrRuleAC> specialIntruderRules(bool diff);

// Whether the info is that of the destructor named "_" followed by `symName`, compared byte for
// byte; the count and the two flags of the destructor are not looked at.
inline bool isDRuleInfo(std::string_view symName, const IntrRuleACInfo& i) {
  const auto* d = std::get_if<DestrRule>(&i);
  if (!d) return false;
  const std::string& n = d->name.bytes;
  return n.size() == symName.size() + 1 && n[0] == '_' && std::string_view(n).substr(1) == symName;
}
template <class P>
bool isDRule(std::string_view symName, const RuleInfo<P, IntrRuleACInfo>& info) {
  const auto* i = std::get_if<1>(&info);
  return i && isDRuleInfo(symName, i->info);
}
template <class P>
bool isDRule(const utils::ByteString& symName, const RuleInfo<P, IntrRuleACInfo>& info) {
  return isDRule(std::string_view(symName.bytes), info);
}
template <class P>
bool isDExpRule(const Rule<RuleInfo<P, IntrRuleACInfo>>& r) {
  return isDRule(term::expSymString, r._rInfo);
}
template <class P>
bool isDPMultRule(const Rule<RuleInfo<P, IntrRuleACInfo>>& r) {
  return isDRule(term::pmultSymString, r._rInfo);
}
template <class P>
bool isDEMapRule(const Rule<RuleInfo<P, IntrRuleACInfo>>& r) {
  return isDRule(term::emapSymString, r._rInfo);
}

// ---- User equations ------------------------------------------------------------------------

// The destructors of every equation, the construction rules of the public constructor symbols
// and of the private constants the intruder can derive, pruned. Reads the declared symbols and
// the equations of the signature only; needs no Maude.
std::vector<IntrRuleAC> subtermIntruderRules(bool diff, const term::MaudeSig& sig);

// The destructors of one equation, one per level of each position of its right side; the count
// -1 asks the closing for the real count. A position that is broken for the left side (through a
// variable or name, beyond the arguments, through a symbol that is not free) is a FatalError
// naming destructionRules.
std::vector<IntrRuleAC> destructionRules(bool diff, const term::CtxtStRule& rule);

// KU(x.0), ..., KU(x.(n-1)) -> KU(f(x.0, ..., x.(n-1))), named "_" and f's name.
IntrRuleAC funSymConstrRule(const term::NoEq& f);
// -> KU(c()) for the private constant named c.
IntrRuleAC privateConstantRule(const std::string& c);

// (left side, constant name) of every equation whose right side is a private constant.
using PrivateConstantEquation = std::pair<term::LNTerm, std::string>;
std::vector<PrivateConstantEquation> privateConstructorEquations(
    const std::vector<term::CtxtStRule>& rules);
// The known constants followed by those derivable, pass after pass: an equation is usable once
// every private symbol of its left side is known. A constant derivable by several equations is
// listed once per equation.
std::vector<std::string> derivablePrivateConstants(const std::vector<PrivateConstantEquation>& eqs,
                                                   std::vector<std::string> known);

// ---- Pruning -------------------------------------------------------------------------------

// False for a destructor that derives a ground term free of private symbols from a message
// variable which its own premises already require as constructed knowledge.
bool keepIntruderRule(const IntrRuleAC& r);
// Drops every rule whose conclusions another kept or later rule reaches from a subset of its
// premises; of two equal rules the later stays.
std::vector<IntrRuleAC> minimizeIntruderRules(const std::vector<IntrRuleAC>& rs);
// `keepIntruderRule` on the minimised list; in diff mode nothing is dropped for being subsumed.
std::vector<IntrRuleAC> pruneIntruderRules(bool diff, const std::vector<IntrRuleAC>& rs);

// ---- Variants of intruder rules ------------------------------------------------------------

using VariantFilter =
    std::function<std::vector<term::LNSubstVFresh>(const std::vector<term::LNSubstVFresh>&)>;

// The rule's variants modulo the theory, normalised, after `filter` has chosen among the variant
// substitutions. `requireNonTrivial` drops the rule itself, ground conclusions and conclusions
// that only repeat premises; a lone product conclusion is dropped always. Of rules equal up to
// renaming the first stays. Failures of Maude propagate: an empty result means no variant is
// left, never that Maude failed.
std::vector<IntrRuleAC> variantsIntruder(const term::MaudeHandle& h, const VariantFilter& filter,
                                         bool requireNonTrivial, const IntrRuleAC& rule);

// ---- Diffie-Hellman and bilinear pairing ---------------------------------------------------

std::vector<IntrRuleAC> dhIntruderRules(bool diff, const term::MaudeHandle& h);
std::vector<IntrRuleAC> bpIntruderRules(bool diff, const term::MaudeHandle& h);
// Each substitution with its images sorted over its ascending domain and canonised; the first
// of equal results stays.
std::vector<term::LNSubstVFresh> canonizeEMapVariants(const std::vector<term::LNSubstVFresh>& vs);
// In every two-premise rule, the first premise that is KD of a variable becomes KU.
std::vector<IntrRuleAC> weakenEMapPremise(const std::vector<IntrRuleAC>& rs);

// ---- Xor, multisets, natural numbers -------------------------------------------------------

const std::vector<IntrRuleAC>& xorIntruderRules();
const std::vector<IntrRuleAC>& multisetIntruderRules();
const std::vector<IntrRuleAC>& natIntruderRules();
// KD(xor of a), KU(xor of b) -> KD(r), count 1.
IntrRuleAC mkDXorRule(const std::vector<term::LNTerm>& a, const std::vector<term::LNTerm>& b,
                      const term::LNTerm& r);
// KD(union of ts) -> KD(t), count 0.
IntrRuleAC mkDUnionRule(const std::vector<term::LNTerm>& ts, const term::LNTerm& t);

// ---- All of a signature's rules --------------------------------------------------------------

// The rules a theory over `sig` gives the intruder, in the order the closing caches them: those
// of the user's equations, the special rules, then those of each builtin theory the signature
// enables. Only the Diffie-Hellman and bilinear-pairing rules are variants computed by Maude, so
// this form serves every other signature and raises a FatalError for those two.
std::vector<IntrRuleAC> builtinIntruderRules(bool diff, const term::MaudeSig& sig);
// The same with `maude` (running the signature) for the variant rules, so that closing can go on
// with the one process started for the theory.
std::vector<IntrRuleAC> builtinIntruderRules(bool diff, const term::MaudeHandle& maude);

}  // namespace diduro
