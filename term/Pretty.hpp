// Term printers in the concrete syntax of theories: what they print reads back with the term
// parser. Literals are printed by a given printer; `prettyNTerm` prints names and variables by
// their display texts.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "term/Codec.hpp"
#include "term/LTerm.hpp"
#include "term/MaudeSig.hpp"
#include "term/Subst.hpp"
#include "utils/ConjDisj.hpp"
#include "utils/Doc.hpp"

namespace term {

namespace detail {

// How an argument sits in its context: as a plain argument, as an operand of exponentiation or
// as an operand of an infix AC operator.
enum class TermCtx { Arg, ExpOperand, InfixOperand };

const char* acInfix(ACSym s);

template <class L, class LitDoc>
utils::Doc prettyTermIn(const LitDoc& litDoc, const Term<L>& t, TermCtx ctx) {
  using utils::Doc;
  if (t.isLit()) return litDoc(t.getLit());
  auto args = t.args();
  auto argDocs = [&](TermCtx c) {
    std::vector<Doc> ds;
    ds.reserve(args.size());
    for (const auto& a : args) ds.push_back(prettyTermIn(litDoc, a, c));
    return ds;
  };
  auto call = [&](const std::string& name) {
    return utils::nestShort_(name + "(", ")", utils::fsep(utils::punctuate(utils::text(","), argDocs(TermCtx::Arg))));
  };
  const SymRec* r = t.symRec();
  const FunSym& f = r->sym;
  if (r == pairRec()) {
    // Right-nested pairs print as one tuple.
    std::vector<Doc> parts;
    Term<L> cur = t;
    while (cur.isApp() && cur.symRec() == pairRec()) {
      parts.push_back(prettyTermIn(litDoc, cur.args()[0], TermCtx::Arg));
      Term<L> next = cur.args()[1];
      cur = next;
    }
    parts.push_back(prettyTermIn(litDoc, cur, TermCtx::Arg));
    return utils::nestShort_("<", ">", utils::fsep(utils::punctuate(utils::text(","), parts)));
  }
  if (r == expRec()) {
    Doc d = utils::hcat({prettyTermIn(litDoc, args[0], TermCtx::ExpOperand), utils::text("^"),
                         prettyTermIn(litDoc, args[1], TermCtx::ExpOperand)});
    return ctx == TermCtx::Arg ? d : utils::parens(d);
  }
  if (const auto* ac = std::get_if<AC>(&f); ac && !args.empty()) {
    std::vector<Doc> parts;
    auto ds = argDocs(TermCtx::InfixOperand);
    for (std::size_t i = 0; i < ds.size(); ++i) {
      if (i) parts.push_back(utils::text(acInfix(ac->sym)));
      parts.push_back(ds[i]);
    }
    Doc d = utils::hcat(parts);
    return ctx == TermCtx::Arg ? d : utils::parens(d);
  }
  if (r == oneRec()) return utils::text("1");
  if (r == natOneRec()) return utils::text("%1");
  if (isList(f)) {
    return utils::nestShort_("[", "]", utils::fsep(utils::punctuate(utils::text(","), argDocs(TermCtx::Arg))));
  }
  std::string name = showFunSymName(f);
  if (args.empty()) {
    // A zero-parameter macro symbol would read back as a variable without its parentheses.
    const auto* n = std::get_if<NoEq>(&f);
    if (n && n->privacy == Private && n->constructability == Destructor) return utils::text(name + "()");
    if (!n) return utils::text(name + "()");
    return utils::text(name);
  }
  return call(name);
}

}  // namespace detail

// The document of a term, literals printed by `litDoc`.
template <class L, class LitDoc>
utils::Doc prettyTerm(const LitDoc& litDoc, const Term<L>& t) {
  return detail::prettyTermIn(litDoc, t, detail::TermCtx::Arg);
}

// Names and variables by their display texts.
template <class L>
utils::Doc prettyNTerm(const Term<L>& t) {
  return prettyTerm([](const L& l) { return utils::text(utils::show(l)); }, t);
}
inline utils::Doc prettyLNTerm(const LNTerm& t) { return prettyNTerm(t); }

// A node id: the text of its display form.
utils::Doc prettyNodeId(const LVar& v);

// One document per binding, "x <~ t", in ascending order of the variables.
template <class K, class VarDoc, class LitDoc>
std::vector<utils::Doc> prettySubst(const VarDoc& varDoc, const LitDoc& litDoc,
                                    const Subst<K, LVar>& s) {
  std::vector<utils::Doc> out;
  for (const auto& [v, t] : s.sMap)
    out.push_back(utils::hsep({varDoc(v), utils::text("<~"), prettyTerm(litDoc, t)}));
  return out;
}

// A disjunction of fresh substitutions: each one in braces, numbered; "none" for no alternative.
utils::Doc prettyDisjLNSubstsVFresh(const utils::Disj<LNSubstVFresh>& d);

// The declared function symbols (except the excepted and the implicit ones) and the equations.
utils::Doc prettyMaudeSigExcept(const NoEqFunSig& except, const MaudeSig& sig);
inline utils::Doc prettyMaudeSig(const MaudeSig& sig) { return prettyMaudeSigExcept({}, sig); }

// "lhs = rhs".
utils::Doc prettyCtxtStRule(const CtxtStRule& r);

}  // namespace term
