// Substitution into actions, combinators and processes, and the let-capture check.
#include "Diduro/Plico/ProcessSubst.hpp"

#include "Diduro/Plico/ProcessTraverse.hpp"

namespace diduro {

namespace plico_detail {

// Variables outside the domain come back unchanged. With x mapped to y, x becomes y; with x mapped
// to a compound term, the call ends in the fatal error, because a binder position has no room for
// a term.
PlicoLVar substVar(const PlicoSubst& s, const PlicoLVar& v) {
  auto it = s.sMap.find(v);
  if (it == s.sMap.end()) return v;
  if (auto w = term::getVar(it->second)) return *w;
  // Control must not come back from this call, as no return statement follows it.
  utils::fatal("apply (LVar): variable '" + utils::show(v) + "' substituted with term '" +
               utils::show(it->second) + "'");
}

}  // namespace plico_detail

using namespace plico_detail;

// The result can be larger or smaller than the input: with x mapped to a term over a and b, the
// set {x, z} becomes {a, b, z}, and with x mapped to a ground term it becomes {z}.
MatchVars applyMatchVars(const PlicoSubst& s, const MatchVars& m) {
  MatchVars out;
  for (const auto& v : m) {
    auto it = s.sMap.find(v);
    if (it == s.sMap.end()) {
      out.insert(v);
      continue;
    }
    for (const auto& w : term::varsVTerm(it->second)) out.insert(w);
  }
  return out;
}

// ---- Renaming ----------------------------------------------------------------------------------

namespace {

// One object serves as term, formula and variable step of the traversals, with the overload picked
// by argument type. It holds the substitution by reference, so it must not outlive it.
struct Renamer {
  const term::LNSubst& s;
  PlicoTerm operator()(const PlicoTerm& t) const { return diduro::apply(s, t); }
  PlicoLVar operator()(const PlicoLVar& v) const { return diduro::apply(s, v); }
  PlicoFormula operator()(const PlicoFormula& f) const {
    return fmapFormula<PlicoFormula>([&](const PlicoLVar& v) { return diduro::apply(s, v); }, f);
  }
};

}  // namespace

// Binders are renamed along with the uses, and match variables that end up with the same name
// merge into one set member.
PlainAction apply(const term::LNSubst& s, const PlainAction& a) {
  Renamer r{s};
  return traverseTermsAction<PlicoLVar>(r, r, r, a);
}

PlainCombinator apply(const term::LNSubst& s, const PlainCombinator& c) {
  Renamer r{s};
  return traverseTermsComb<PlicoLVar>(r, r, r, c);
}

// Recursion happens only into left subprocesses; the spine walk handles continuations and right
// subprocesses, so long action chains do not deepen the stack here.
PlainProcess apply(const term::LNSubst& s, const PlainProcess& p) {
  return mapPlainProcessSpine(
      p, [&](const PlainCombinator& c) { return apply(s, c); },
      [&](const PlainAction& a) { return apply(s, a); },
      [&](const ProcessParsedAnnotation& a) { return apply(s, a); },
      [&](const PlainProcess& l) { return apply(s, l); });
}

// ---- Substitution by terms
// -----------------------------------------------------------------------

namespace {

std::optional<PlicoTerm> substOpt(const PlicoSubst& s, const std::optional<PlicoTerm>& t) {
  if (!t) return std::nullopt;
  return term::applyVTerm(s, *t);
}

// Maps members one for one through substVar, so a non-variable image is fatal here, whereas
// applyMatchVars would take the variables of that image.
MatchVars substEachVar(const PlicoSubst& s, const MatchVars& m) {
  MatchVars out;
  for (const auto& v : m) out.insert(substVar(s, v));
  return out;
}

// The match set arrives already substituted, because apply and applyM treat its non-variable
// images differently.
MSR<PlicoLVar> substMSR(const PlicoSubst& s, const MSR<PlicoLVar>& x, MatchVars match) {
  std::vector<PlicoFormula> rs;
  rs.reserve(x.iRest.size());
  for (const auto& r : x.iRest) rs.push_back(substFormula(s, r));
  return MSR<PlicoLVar>{substFacts(s, x.iPrems), substFacts(s, x.iActs), substFacts(s, x.iConcs),
                        std::move(rs), std::move(match)};
}

// Everything of an action but the binders that the let-capture check looks at.
PlainAction substAction(const PlicoSubst& s, const PlainAction& a) {
  using V = PlicoLVar;
  return std::visit(
      [&](const auto& x) -> PlainAction {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, Rep>) {
          return x;
        } else if constexpr (std::is_same_v<X, New<V>>) {
          return New<V>{substVar(s, x.var)};
        } else if constexpr (std::is_same_v<X, ChIn<V>>) {
          // The match set has to follow the message. If x is matched and maps to a term over z,
          // the message now contains z, so z takes the place of x in the set.
          return ChIn<V>{substOpt(s, x.inChan), term::applyVTerm(s, x.inMsg),
                         applyMatchVars(s, x.inMatch)};
        } else if constexpr (std::is_same_v<X, ChOut<V>>) {
          return ChOut<V>{substOpt(s, x.chan), term::applyVTerm(s, x.msg)};
        } else if constexpr (std::is_same_v<X, Insert<V>>) {
          return Insert<V>{term::applyVTerm(s, x.key), term::applyVTerm(s, x.value)};
        } else if constexpr (std::is_same_v<X, Delete<V>>) {
          return Delete<V>{term::applyVTerm(s, x.key)};
        } else if constexpr (std::is_same_v<X, Lock<V>>) {
          return Lock<V>{term::applyVTerm(s, x.term)};
        } else if constexpr (std::is_same_v<X, Unlock<V>>) {
          return Unlock<V>{term::applyVTerm(s, x.term)};
        } else if constexpr (std::is_same_v<X, Event<V>>) {
          return Event<V>{substFact(s, x.fact)};
        } else {
          // The last branch is reached by elimination and relies on the fields of an embedded
          // rule, so a new kind of action needs its own branch above.
          return substMSR(s, x, substEachVar(s, x.iMatch));
        }
      },
      a);
}

PlainCombinator substComb(const PlicoSubst& s, const PlainCombinator& c) {
  using V = PlicoLVar;
  return std::visit(
      [&](const auto& x) -> PlainCombinator {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, Parallel> || std::is_same_v<X, NDC>) {
          return x;
        } else if constexpr (std::is_same_v<X, Cond<V>>) {
          return Cond<V>{substFormula(s, x.formula)};
        } else if constexpr (std::is_same_v<X, CondEq<V>>) {
          return CondEq<V>{term::applyVTerm(s, x.left), term::applyVTerm(s, x.right)};
        } else if constexpr (std::is_same_v<X, Lookup<V>>) {
          // The bound variable is replaced too and must map to a variable. applyM handles lookups
          // itself and does not get here with one.
          return Lookup<V>{term::applyVTerm(s, x.key), substVar(s, x.var)};
        } else if constexpr (std::is_same_v<X, Let<V>>) {
          return Let<V>{term::applyVTerm(s, x.letLeft), term::applyVTerm(s, x.letRight),
                        applyMatchVars(s, x.letMatch)};
        } else {
          // Process calls are what remains; the name is kept and only the arguments change.
          std::vector<PlicoTerm> args;
          args.reserve(x.args.size());
          for (const auto& t : x.args) args.push_back(term::applyVTerm(s, t));
          return ProcessCall<V>{x.name, std::move(args)};
        }
      },
      c);
}

}  // namespace

// No capture check: a binder in the domain is replaced like any other occurrence, or ends in the
// fatal error of substVar if its image is no variable.
PlainAction apply(const PlicoSubst& s, const PlainAction& a) {
  return substAction(s, a);
}
PlainCombinator apply(const PlicoSubst& s, const PlainCombinator& c) {
  return substComb(s, c);
}

PlainProcess apply(const PlicoSubst& s, const PlainProcess& p) {
  // Only the location is substituted, and here it may become any term; the other annotation fields
  // are copied. applySubst hands this same step on to left subprocesses.
  return applySubst(s, p, [](const PlicoSubst& sub, const ProcessParsedAnnotation& a) {
    if (!a.location) return a;
    ProcessParsedAnnotation out = a;
    out.location = term::applyVTerm(sub, *a.location);
    return out;
  });
}

// ---- The let-capture check
// -----------------------------------------------------------------------

namespace {

// Presence in the map is enough; the image is not looked at.
bool inDomain(const PlicoSubst& s, const PlicoLVar& v) {
  return s.sMap.count(v) != 0;
}

bool startsWithPat(const PlicoLVar& v) {
  // Searching backwards from position 0 can match only at the start, so "pat_x" passes and
  // "x_pat_" does not.
  return v.slvar.name.rfind("pat_", 0) == 0;
}

}  // namespace

PlainAction applyM(const PlicoSubst& s, const PlainAction& a) {
  using V = PlicoLVar;
  if (const auto* n = std::get_if<New<V>>(&a)) {
    if (inDomain(s, n->var)) throw LetExceptions(CapturedEx{CapturedNew, n->var});
    // The variable is known to be outside the domain at this point, so there is nothing to
    // replace.
    return a;
  }
  if (const auto* in = std::get_if<ChIn<V>>(&a)) {
    // Only a message that is a single variable is checked. With x in the domain, an input of x
    // throws, while an input of a pair containing x is substituted, match set included. A variable
    // named pat_x is also substituted rather than refused.
    if (auto v = term::getVar(in->inMsg); v && inDomain(s, *v) && !startsWithPat(*v))
      throw LetExceptions(CapturedEx{CapturedIn, *v});
    return substAction(s, a);
  }
  if (const auto* m = std::get_if<MSR<V>>(&a)) {
    // A match variable may only be renamed: any other image is refused as for every variable
    // that must stay a variable, not left to the term layer's fatal error.
    MatchVars match;
    // This loop finishes before the facts and formulas are touched, so a refused match variable is
    // the first failure met in a rule.
    for (const auto& v : m->iMatch) match.insert(diduro::applyM(s, v));
    return substMSR(s, *m, std::move(match));
  }
  return substAction(s, a);
}

// Only lookups are checked for capture; the other combinators, let bindings included, are
// substituted exactly as by apply.
PlainCombinator applyM(const PlicoSubst& s, const PlainCombinator& c) {
  if (const auto* l = std::get_if<Lookup<PlicoLVar>>(&c)) {
    if (inDomain(s, l->var)) throw LetExceptions(CapturedEx{CapturedLookup, l->var});
    // The key is still substituted, since it is a use and not a binder; the bound variable stays,
    // being outside the domain.
    return Lookup<PlicoLVar>{term::applyVTerm(s, l->key), l->var};
  }
  return substComb(s, c);
}

// The substitution is passed down unchanged and not narrowed below a binder, so a clash has to be
// caught at the binder's own node. An exception from any step abandons the rebuilt part, and the
// input process is left as it was.
PlainProcess applyM(const PlicoSubst& s, const PlainProcess& p) {
  return mapPlainProcessSpine(
      p, [&](const PlainCombinator& c) { return applyM(s, c); },
      [&](const PlainAction& a) { return applyM(s, a); },
      [&](const ProcessParsedAnnotation& a) { return diduro::applyM(s, a); },
      [&](const PlainProcess& l) { return applyM(s, l); });
}

std::string prettyLetExceptions(const CapturedEx& e) {
  const std::string v = utils::show(e.var);
  // Any tag other than the input and lookup ones is reported as "new", so a further tag would need
  // its own case here.
  const char* where = e.tag == CapturedIn ? "input" : e.tag == CapturedLookup ? "lookup" : "new";
  return "Error: The variable " + v + " appears in a let-expression that is captured in " + where +
         ". This is likely unintend. To proceed nonetheless, please rename the variable "
         "to pat_" +
         v + " throughout.";
}

}  // namespace diduro
