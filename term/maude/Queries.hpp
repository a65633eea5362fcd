// The questions the term layer puts to Maude, over terms with any constant type: unification
// and matching modulo the axioms (AC, C), full unification modulo the equations, variants and
// normal forms. Problems whose answer is plain (nothing to solve, ground sides, clashing top
// symbols) are answered here, exactly as Maude would answer them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "term/Walk.hpp"
#include "term/maude/Bridge.hpp"
#include "term/maude/Canonical.hpp"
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
    BadAnswer bad("Maude: unexpected answer to `" + command + "' (" + e.what() + "): " + reply,
                  badAnswerReport(e.what(), command, reply.size()));
    if (const std::string* task = TaskScope::current()) bad.setTask(*task);
    throw bad;
  } catch (const utils::FatalError&) {
    p.failed(command);
    throw;
  }
}

// The command word with Maude's bound on the number of results: one more than the cap, so that
// an answer over the cap shows as such without Maude computing all of it.
inline std::string boundedHead(std::string_view head, const Limits& limits) {
  std::string out(head);
  if (limits.maxUnifiers) out += " [" + std::to_string(*limits.maxUnifiers + 1) + "]";
  return out;
}

// The bound written into the command, if any.
inline std::optional<std::size_t> boundOf(const Limits& limits) {
  if (!limits.maxUnifiers) return std::nullopt;
  return *limits.maxUnifiers + 1;
}

inline void checkCount(std::size_t n, const Limits& limits, const std::string& command,
                       std::string_view what) {
  if (limits.maxUnifiers && n > *limits.maxUnifiers) {
    utils::fatal("Maude: more than " + std::to_string(*limits.maxUnifiers) + " " +
                 std::string(what) + " for `" + command + "'");
  }
}

// A zero deadline fails a query even where the answer needs no Maude, so that callers see one
// behaviour for it.
inline void checkDeadline(const Limits& limits, CallKind kind, std::string_view what) {
  if (deadlineOf(limits, kind) <= std::chrono::milliseconds::zero()) {
    utils::fatal("Maude: no answer within the deadline to " + std::string(what));
  }
}

inline Unordered unorderedOps(const MaudeProcess& p) {
  return [&syms = p.symbols()](std::string_view op) { return syms.unordered(op); };
}

// Outcome of looking at an equation before asking Maude.
enum class Local { Solved, Clash, Open };

template <class K>
Local localEquation(const LTerm<K>& l, const LTerm<K>& r) {
  if (l == r && !l.hasVars()) return Local::Solved;
  if (!l.hasVars() && !r.hasVars()) return Local::Clash;  // normal forms differ
  // Modulo the axioms alone, applications with different top symbols never meet.
  if (l.isApp() && r.isApp() &&
      (l.sym() != r.sym() || (isList(l.sym()) && l.arity() != r.arity()))) {
    return Local::Clash;
  }
  return Local::Open;
}

// Whether some node is an application of a reducible symbol. A term shared within itself is
// walked once per distinct node, and no term is too deep for the walk.
template <class K>
bool hasReducible(const LTerm<K>& t, const std::set<FunSym>& reducible) {
  if (t.isLit() || reducible.empty()) return false;
  term::detail::NodeWalk<Lit<K, LVar>> walk;
  return walk.run(t, [&](const LTerm<K>& x) {
    if (x.isLit()) return term::detail::Step::Skip;
    return reducible.count(x.sym()) ? term::detail::Step::Stop : term::detail::Step::Descend;
  });
}

template <class K, class SortOf>
std::string equationCommand(std::string_view head, Encoder<K, SortOf>& enc,
                            const TermPairs<K>& eqs) {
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
  checkDeadline(limits, variantForm ? CallKind::Variants : CallKind::Unify, "a unification");
  if (!local) return ask(p, limits, std::move(sortOf), eqs, variantForm);
  TermPairs<K> open;
  for (const auto& [l, r] : eqs) {
    switch (variantForm ? (l == r && !l.hasVars() ? Local::Solved : Local::Open)
                        : localEquation(l, r)) {
      case Local::Solved:
        break;
      case Local::Clash:
        return {};
      case Local::Open:
        open.emplace_back(l, r);
        break;
    }
  }
  if (open.empty()) return {RawSubst<K>{}};
  return ask(p, limits, std::move(sortOf), open, variantForm);
}

template <class K, class SortOf>
std::vector<RawSubst<K>> ask(MaudeProcess& p, const Limits& limits, SortOf sortOf,
                             const TermPairs<K>& open, bool variantForm) {
  Encoder<K, SortOf> enc(p.symbols(), std::move(sortOf));
  std::string cmd =
      equationCommand(boundedHead(variantForm ? "variant unify" : "unify", limits), enc, open);
  Unordered unordered = unorderedOps(p);
  std::string reply = p.call(
      cmd, variantForm ? CallKind::Variants : CallKind::Unify, limits, [&](const std::string& raw) {
        return writeUnifiers(
            canonicalSubsts(parseUnifiers(raw, variantForm, boundOf(limits)), unordered),
            variantForm);
      });
  return readReply(p, cmd, reply, [&] {
    Decoder<K, SortOf> dec(enc, cmd, reply);
    std::vector<RSubst> ss = parseUnifiers(reply, variantForm, boundOf(limits));
    checkCount(ss.size(), limits, cmd, "unifiers");
    std::vector<RawSubst<K>> out;
    for (const auto& s : ss) out.push_back(dec.subst(s));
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
// Every answer from Maude is in canonical order, and its new variables are numbered by where
// they occur, so that it depends on the problem alone.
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
// substitutions of the patterns' variables. Variables of the terms are constants, distinct from
// pattern variables of the same name, and are never bound.
template <class K = Name, class SortOf = NameSortOf>
std::vector<RawSubst<K>> matchModuloAxioms(MaudeProcess& p, const Limits& limits,
                                           const TermPairs<K>& termPatterns, SortOf sortOf = {}) {
  detail::checkDeadline(limits, CallKind::Unify, "a matching");
  if (termPatterns.empty()) return {RawSubst<K>{}};
  std::vector<LTerm<K>> terms, patterns;
  for (const auto& [t, pat] : termPatterns) {
    if (!pat.hasVars() && !t.hasVars() && !(t == pat)) return {};
    terms.push_back(t);
    patterns.push_back(pat);
  }
  LTerm<K> subject = detail::packed(terms), pattern = detail::packed(patterns);
  if (!pattern.hasVars())
    return subject == pattern ? std::vector<RawSubst<K>>{{}} : std::vector<RawSubst<K>>{};
  Encoder<K, SortOf> enc(p.symbols(), std::move(sortOf));
  std::string cmd = detail::boundedHead("match", limits) + " in THY : ";
  enc.term(cmd, pattern);
  cmd += " <=? ";
  enc.frozenTerm(cmd, subject);
  cmd += " .";
  Unordered unordered = detail::unorderedOps(p);
  std::string reply = p.call(cmd, CallKind::Unify, limits, [&](const std::string& raw) {
    return writeMatchers(canonicalSubsts(parseMatchers(raw), unordered));
  });
  return detail::readReply(p, cmd, reply, [&] {
    Decoder<K, SortOf> dec(enc, cmd, reply);
    std::vector<RSubst> ss = parseMatchers(reply);
    detail::checkCount(ss.size(), limits, cmd, "matchers");
    std::vector<RawSubst<K>> out;
    for (const auto& s : ss) out.push_back(dec.subst(s));
    return out;
  });
}

// The variants of a term: substitutions of its variables, in Maude's order (the identity first).
// A ground term has the single empty variant.
inline std::vector<RawSubst<Name>> variantsOf(MaudeProcess& p, const Limits& limits,
                                              const LNTerm& t) {
  detail::checkDeadline(limits, CallKind::Variants, "a variant computation");
  if (!t.hasVars()) return {RawSubst<Name>{}};
  Encoder<Name, NameSortOf> enc(p.symbols(), {});
  std::string cmd = detail::boundedHead("get variants", limits) + " in THY : ";
  enc.term(cmd, t);
  cmd += " .";
  Unordered unordered = detail::unorderedOps(p);
  std::string reply = p.call(cmd, CallKind::Variants, limits, [&](const std::string& raw) {
    return writeVariants(canonicalVariants(parseVariants(raw, detail::boundOf(limits)), unordered));
  });
  return detail::readReply(p, cmd, reply, [&] {
    Decoder<Name, NameSortOf> dec(enc, cmd, reply);
    std::vector<RVariant> vs = parseVariants(reply, detail::boundOf(limits));
    detail::checkCount(vs.size(), limits, cmd, "variants");
    std::vector<RawSubst<Name>> out;
    for (const auto& v : vs) out.push_back(dec.variant(v).second);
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
  detail::checkDeadline(limits, CallKind::Normalise, "a normal form");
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
  // A normal form has no new variables, and Maude orders AC arguments of ground terms the same
  // way in every session: the reply is its own canonical form once checked.
  std::string reply = p.call(cmd, CallKind::Normalise, limits, [](const std::string& raw) {
    parseReduced(raw);
    return raw;
  });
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
