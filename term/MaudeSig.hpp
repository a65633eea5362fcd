// Signatures: the function symbols, equations and builtin switches of a theory, and the builtin
// theories a theory can switch on. Fields 9 to 11 are derived from the others and recomputed by
// `maudeSig`; every signature value is built through it.
#pragma once

#include <compare>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "term/FunSym.hpp"
#include "term/Rewriting.hpp"

namespace term {

using NoEqFunSig = std::set<NoEq>;

struct MaudeSig {
  bool enableDH = false;
  bool enableBP = false;
  bool enableMSet = false;
  bool enableNat = false;
  bool enableXor = false;
  bool enableDiff = false;
  // Declared free symbols (function declarations and builtins).
  NoEqFunSig stFunSyms;
  // Equations as context subterm rules.
  std::set<CtxtStRule> stRules;
  // Derived: the declared symbols, the symbols of the switched-on theories and pairing.
  FunSig funSyms;
  // Derived: symbols that no equation can rewrite at the top, and those that some can.
  FunSig irreducibleFunSyms;
  FunSig reducibleFunSyms;
  // Macro symbols, kept apart from the declared symbols.
  NoEqFunSig macroFunSyms;
  // The user declares the equations convergent.
  bool convergent = false;

  friend bool operator==(const MaudeSig&, const MaudeSig&) = default;
  friend std::strong_ordering operator<=>(const MaudeSig&, const MaudeSig&) = default;
};

// The signature with its derived fields recomputed.
MaudeSig maudeSig(MaudeSig raw);

// The union of two signatures: switches and the convergence flag or-ed, sets united.
MaudeSig mappend(const MaudeSig& a, const MaudeSig& b);
MaudeSig memptyMaudeSig();

// Pairing's symbols and its projection rules.
const NoEqFunSig& pairFunSig();
const std::set<CtxtStRule>& pairRules();
const MaudeSig& pairMaudeSig();
MaudeSig minimalMaudeSig(bool diff);
MaudeSig enableDiffMaudeSig(const MaudeSig& s);

// Signatures with one declared symbol, or one macro symbol, or one equation; switches off.
MaudeSig funSymMaudeSig(const NoEq& f);
MaudeSig macroSymMaudeSig(const NoEq& f);
MaudeSig ruleMaudeSig(const CtxtStRule& r);

const MaudeSig& locationReportMaudeSig();
const MaudeSig& dhMaudeSig();
const MaudeSig& bpMaudeSig();
const MaudeSig& msetMaudeSig();
const MaudeSig& xorMaudeSig();
const MaudeSig& symEncMaudeSig();
const MaudeSig& asymEncMaudeSig();
const MaudeSig& signatureMaudeSig();
const MaudeSig& pairDestMaudeSig();
const MaudeSig& symEncDestMaudeSig();
const MaudeSig& asymEncDestMaudeSig();
const MaudeSig& signatureDestMaudeSig();
const MaudeSig& revealSignatureMaudeSig();
const MaudeSig& hashMaudeSig();
const MaudeSig& natMaudeSig();

// The builtins a theory can name, in trial order; a builtin without a signature of its own has
// none.
struct Builtin {
  std::string_view name;
  const MaudeSig* sig;
};
const std::vector<Builtin>& builtinMaudeSigs();

// The free symbols of the signature's function symbols, ascending.
std::vector<NoEq> noEqFunSyms(const MaudeSig& s);

// Symbols whose knowledge has dedicated rules and which the term printers and signature printer
// leave implicit.
const FunSig& implicitFunSig();

// The symbols of the theories a signature switches on (without pairing and declared symbols).
FunSig builtinTheoryFunSyms(const MaudeSig& s);

std::optional<NoEq> lookupFunSym(const MaudeSig& s, std::string_view name);
std::optional<NoEq> lookupMacroSym(const MaudeSig& s, std::string_view name);

}  // namespace term
