// The questions the term layer puts to Maude, over terms with any constant type: unification
// and matching modulo the axioms (AC, C), full unification modulo the equations, variants and
// normal forms. Problems whose answer is plain (nothing to solve, ground sides, clashing top
// symbols) are answered here, exactly as Maude would answer them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "term/maude/Bridge.hpp"
#include "term/maude/Translate.hpp"

namespace term::maude {

template <class K>
using RawSubst = std::vector<Binding<K>>;

template <class K>
using TermPairs = std::vector<std::pair<LTerm<K>, LTerm<K>>>;

struct NameSortOf {
  LSort operator()(const Name& n) const { return sortOfName(n); }
};

namespace detail {

// Reads an answer; a reply that breaks the grammar or cannot come from the query is fatal and
// ends the process, so that it can never be taken for "no result".
template <class F>
auto readReply(MaudeProcess& p, const std::string& command, const std::string& reply, F&& read) {
  try {
    return read();
  } catch (const ReplyError& e) {
    p.failed(command);
    utils::fatal("Maude: unexpected answer to `" + command + "' (" + e.what() + "): " + reply);
  } catch (const utils::FatalError&) {
    p.failed(command);
    throw;
  }
}

// Outcome of looking at an equation before asking Maude.
enum class Local { Solved, Clash, Open };

template <class K>
Local localEquation(const LTerm<K>& l, const LTerm<K>& r) {
  if (l == r && !l.hasVars()) return Local::Solved;
  if (!l.hasVars() && !r.hasVars()) return Local::Clash;  // normal forms differ
  // Modulo the axioms alone, applications with different top symbols never meet.
  if (l.isApp() && r.isApp() && (l.sym() != r.sym() || (isList(l.sym()) && l.arity() != r.arity()))) {
    return Local::Clash;
  }
  return Local::Open;
}

template <class K>
bool hasReducible(const LTerm<K>& t, const std::set<FunSym>& reducible) {
  if (t.isLit()) return false;
  if (reducible.count(t.sym())) return true;
  for (const auto& a : t.args())
    if (hasReducible(a, reducible)) return true;
  return false;
}

template <class K, class SortOf>
std::string equationCommand(std::string_view head, Encoder<K, SortOf>& enc, const TermPairs<K>& eqs) {
  std::string cmd(head);
  cmd += " in THY : ";
  for (std::size_t i = 0; i < eqs.size(); ++i) {
    if (i > 0) cmd += " /\\ ";
    enc.term(cmd, eqs[i].first);
    cmd += " =? ";
    enc.term(cmd, eqs[i].second);
  }
  cmd += " .";
  return cmd;
}

template <class K, class SortOf>
std::vector<RawSubst<K>> ask(MaudeProcess& p, const Limits& limits, SortOf sortOf,
                             const TermPairs<K>& open, bool variantForm);

// `local` false sends every equation to Maude; tests use it to check the local answers.
template <class K, class SortOf>
std::vector<RawSubst<K>> unify(MaudeProcess& p, const Limits& limits, SortOf sortOf,
                               const TermPairs<K>& eqs, bool variantForm, bool local = true) {
  if (!local) return ask(p, limits, std::move(sortOf), eqs, variantForm);
  TermPairs<K> open;
  for (const auto& [l, r] : eqs) {
    switch (variantForm ? (l == r && !l.hasVars() ? Local::Solved : Local::Open)
                        : localEquation(l, r)) {
      case Local::Solved: break;
      case Local::Clash: return {};
      case Local::Open: open.emplace_back(l, r); break;
    }
  }
  if (open.empty()) return {RawSubst<K>{}};
  return ask(p, limits, std::move(sortOf), open, variantForm);
}

template <class K, class SortOf>
std::vector<RawSubst<K>> ask(MaudeProcess& p, const Limits& limits, SortOf sortOf,
                             const TermPairs<K>& open, bool variantForm) {
  Encoder<K, SortOf> enc(p.symbols(), std::move(sortOf));
  std::string cmd = equationCommand(variantForm ? "variant unify" : "unify", enc, open);
  std::string reply = p.call(cmd, variantForm ? CallKind::Variants : CallKind::Query, limits);
  return readReply(p, cmd, reply, [&] {
    Decoder<K, SortOf> dec(enc, cmd, reply);
    std::vector<RawSubst<K>> out;
    for (const auto& s : parseUnifiers(reply, variantForm)) out.push_back(dec.subst(s));
    return out;
  });
}

// One list term of several, so that several pairs go to Maude as one problem.
template <class K>
LTerm<K> packed(const std::vector<LTerm<K>>& ts) {
  return ts.size() == 1 ? ts[0] : fAppList<LTerm<K>>(ts);
}

}  // namespace detail

// All unifiers of the equations modulo the axioms (AC, C); Maude binds every variable of the
// problem, to terms over new variables above the problem's indices. An empty result means none.
template <class K = Name, class SortOf = NameSortOf>
std::vector<RawSubst<K>> unifyModuloAxioms(MaudeProcess& p, const Limits& limits,
                                           const TermPairs<K>& eqs, SortOf sortOf = {}) {
  return detail::unify(p, limits, std::move(sortOf), eqs, false);
}

// All unifiers modulo the equations as well (variant-based), for terms as written. Sides that
// are ground are compared by their normal forms here, never sent: Maude fails on some of them.
template <class SortOf = NameSortOf>
std::vector<RawSubst<Name>> unifyModuloEquations(MaudeProcess& p, const Limits& limits,
                                                 const TermPairs<Name>& eqs, SortOf sortOf = {});

// All matchers of the patterns (second of each pair) onto the terms (first), modulo the axioms:
// substitutions of the patterns' variables. Variables of the terms stay as they are.
template <class K = Name, class SortOf = NameSortOf>
std::vector<RawSubst<K>> matchModuloAxioms(MaudeProcess& p, const Limits& limits,
                                           const TermPairs<K>& termPatterns, SortOf sortOf = {}) {
  if (termPatterns.empty()) return {RawSubst<K>{}};
  std::vector<LTerm<K>> terms, patterns;
  for (const auto& [t, pat] : termPatterns) {
    if (!pat.hasVars() && !t.hasVars() && !(t == pat)) return {};
    terms.push_back(t);
    patterns.push_back(pat);
  }
  LTerm<K> subject = detail::packed(terms), pattern = detail::packed(patterns);
  if (!pattern.hasVars()) return subject == pattern ? std::vector<RawSubst<K>>{{}} : std::vector<RawSubst<K>>{};
  Encoder<K, SortOf> enc(p.symbols(), std::move(sortOf));
  std::string cmd = "match in THY : ";
  enc.term(cmd, pattern);
  cmd += " <=? ";
  enc.term(cmd, subject);
  cmd += " .";
  std::string reply = p.call(cmd, CallKind::Query, limits);
  return detail::readReply(p, cmd, reply, [&] {
    Decoder<K, SortOf> dec(enc, cmd, reply);
    std::vector<RawSubst<K>> out;
    for (const auto& s : parseMatchers(reply)) out.push_back(dec.subst(s));
    return out;
  });
}

// The variants of a term: substitutions of its variables, in Maude's order (the identity first).
// A ground term has the single empty variant.
inline std::vector<RawSubst<Name>> variantsOf(MaudeProcess& p, const Limits& limits,
                                              const LNTerm& t) {
  if (!t.hasVars()) return {RawSubst<Name>{}};
  Encoder<Name, NameSortOf> enc(p.symbols(), {});
  std::string cmd = "get variants in THY : ";
  enc.term(cmd, t);
  cmd += " .";
  std::string reply = p.call(cmd, CallKind::Variants, limits);
  return detail::readReply(p, cmd, reply, [&] {
    Decoder<Name, NameSortOf> dec(enc, cmd, reply);
    std::vector<RawSubst<Name>> out;
    for (const auto& v : parseVariants(reply)) out.push_back(dec.variant(v).second);
    return out;
  });
}

// The normal forms of terms modulo the equations, and whether all of them were normal already.
// Terms without a reducible symbol are normal without asking; unchanged terms are returned as
// given.
struct Normalised {
  std::vector<LNTerm> terms;
  bool wereNormal;
};

inline Normalised normalForms(MaudeProcess& p, const Limits& limits, std::vector<LNTerm> ts) {
  std::vector<std::size_t> ask;
  for (std::size_t i = 0; i < ts.size(); ++i)
    if (detail::hasReducible(ts[i], p.reducible())) ask.push_back(i);
  if (ask.empty()) return {std::move(ts), true};
  std::vector<LNTerm> sent;
  for (std::size_t i : ask) sent.push_back(ts[i]);
  // Always a list, so that the answer's shape does not depend on how many terms were asked.
  LNTerm packedTerm = fAppList<LNTerm>(sent);
  Encoder<Name, NameSortOf> enc(p.symbols(), {});
  std::string cmd = "reduce in THY : ";
  enc.term(cmd, packedTerm);
  cmd += " .";
  std::string reply = p.call(cmd, CallKind::Query, limits);
  return detail::readReply(p, cmd, reply, [&] {
    RReduced r = parseReduced(reply);
    if (r.rewrites == 0) return Normalised{std::move(ts), true};
    Decoder<Name, NameSortOf> dec(enc, cmd, reply);
    LNTerm nf = dec.closedTerm(r.term);
    if (!nf.isApp() || !isList(nf.sym()) || nf.arity() != ask.size()) dec.fail("malformed result");
    for (std::size_t j = 0; j < ask.size(); ++j) ts[ask[j]] = nf.args()[j];
    return Normalised{std::move(ts), false};
  });
}

template <class SortOf>
std::vector<RawSubst<Name>> unifyModuloEquations(MaudeProcess& p, const Limits& limits,
                                                 const TermPairs<Name>& eqs, SortOf sortOf) {
  TermPairs<Name> open;
  for (const auto& [l, r] : eqs) {
    if (l.hasVars() || r.hasVars()) {
      open.emplace_back(l, r);
      continue;
    }
    Normalised n = normalForms(p, limits, {l, r});
    if (!(n.terms[0] == n.terms[1])) return {};
  }
  if (open.empty()) return {RawSubst<Name>{}};
  return detail::unify(p, limits, std::move(sortOf), open, true);
}

}  // namespace term::maude
