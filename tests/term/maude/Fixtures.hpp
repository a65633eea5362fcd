// Signatures of the golden modules and a small term vocabulary for the Maude bridge tests.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "term/LTerm.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "term/maude/Translate.hpp"

namespace term::maude::testing {

// The index is part of the variable and shows after the dot in the printed form, so msgVar("y", 1)
// reads y.1:Msg in expected answers.
inline LNTerm msgVar(const char* n, int i = 0) {
  return varTerm(LVar(n, LSortMsg, i));
}
inline LNTerm freshVar(const char* n, int i = 0) {
  return varTerm(LVar(n, LSortFresh, i));
}
inline LNTerm nodeVar(const char* n, int i = 0) {
  return varTerm(LVar(n, LSortNode, i));
}
inline LNTerm natVar(const char* n, int i = 0) {
  return varTerm(LVar(n, LSortNat, i));
}

// A query on a symbol its module's signature lacks ends in an error, so name and arity here have
// to agree with what goldenSig adds for "free".
inline NoEq hSym() {
  return NoEq{"h", 1, Public, Constructor};
}
inline NoEq sdecSym() {
  return NoEq{"sdec", 2, Public, Constructor};
}
inline NoEq sencSym() {
  return NoEq{"senc", 2, Public, Constructor};
}

inline LNTerm h(const LNTerm& a) {
  return fAppNoEq<LNTerm>(hSym(), {a});
}
inline LNTerm sdec(const LNTerm& a, const LNTerm& k) {
  return fAppNoEq<LNTerm>(sdecSym(), {a, k});
}
inline LNTerm senc(const LNTerm& a, const LNTerm& k) {
  return fAppNoEq<LNTerm>(sencSym(), {a, k});
}
inline LNTerm pair(const LNTerm& a, const LNTerm& b) {
  return fAppPair(a, b);
}
inline LNTerm mult(std::vector<LNTerm> xs) {
  return fAppAC(Mult, std::move(xs));
}
inline LNTerm xor_(std::vector<LNTerm> xs) {
  return fAppAC(Xor, std::move(xs));
}
inline LNTerm mun(std::vector<LNTerm> xs) {
  return fAppAC(Union, std::move(xs));
}
// Bundling terms in one list lets a single variant query cover them together, as in list({x, y,
// fAppExp(x, y)}).
inline LNTerm list(std::vector<LNTerm> xs) {
  return fAppList(std::move(xs));
}

// The signature of each golden module, by the module's file name.
inline MaudeSig goldenSig(const std::string& name) {
  // Pairing is in each signature, and a name adds at most one theory to it. An unknown or misspelt
  // name raises no error and yields pairing alone.
  MaudeSig s = pairMaudeSig();
  if (name == "free") s = mappend(s, mappend(hashMaudeSig(), symEncMaudeSig()));
  if (name == "dh") s = mappend(s, dhMaudeSig());
  if (name == "bp") s = mappend(s, bpMaudeSig());
  if (name == "xor") s = mappend(s, xorMaudeSig());
  if (name == "multiset") s = mappend(s, msetMaudeSig());
  if (name == "nat") s = mappend(s, natMaudeSig());
  return s;
}

inline ModuleDesc goldenDesc(const std::string& name) {
  return moduleDesc(goldenSig(name));
}

}  // namespace term::maude::testing

namespace term::maude::testing {

// A compact text of terms and substitutions for comparing results: `'a'` public, `~'a'` fresh,
// `x.3:Msg` variables, `f(a,b)` applications, `[a,b]` lists.
inline std::string show(const LNTerm& t) {
  if (t.isLit()) {
    const auto& l = t.getLit();
    if (const LVar* v = l.varIf()) {
      return v->name + "." + v->idx.toString() + ":" + std::string(maudeSort(v->sort));
    }
    const Name& n = l.getCon();
    // Tags without a case here get no prefix, so a frozen name prints like a public one, as in
    // 'LSortMsg:x:3'.
    std::string prefix = n.tag == FreshName  ? "~"
                         : n.tag == NatName  ? "%"
                         : n.tag == NodeName ? "#"
                                             : "";
    return prefix + "'" + n.ident + "'";
  }
  // Constants keep their empty parentheses, as in zero().
  std::string s = isList(t.sym()) ? "[" : showFunSymName(t.sym()) + "(";
  // Arguments appear in stored order, so an expected AC term must list them in that order. A
  // shared subterm is printed at each occurrence: pair(t, t) nested 64 deep would print 2^64
  // leaves.
  for (std::size_t i = 0; i < t.arity(); ++i) s += (i ? "," : "") + show(t.args()[i]);
  return s + (isList(t.sym()) ? "]" : ")");
}

// Works on an indexable sequence of variable and term pairs. Bindings print in sequence order, and
// the empty substitution gives {}.
template <class Subst>
std::string show(const Subst& s) {
  std::string out = "{";
  for (std::size_t i = 0; i < s.size(); ++i) {
    out += (i ? ", " : "") + show(varTerm(s[i].first)) + " -> " + show(s[i].second);
  }
  return out + "}";
}

// A multiset ignores the order of the answers but keeps repeats, so a solution returned twice does
// not equal an expected set holding it once.
template <class Substs>
std::multiset<std::string> showAll(const Substs& ss) {
  std::multiset<std::string> out;
  for (const auto& s : ss) out.insert(show(s));
  return out;
}

// The encoder and decoder of the translation tests: our names, sorted as their terms are.
struct NameSort {
  LSort operator()(const Name& n) const { return sortOfName(n); }
};
using Enc = Encoder<Name, NameSort>;
using Dec = Decoder<Name, NameSort>;

}  // namespace term::maude::testing
