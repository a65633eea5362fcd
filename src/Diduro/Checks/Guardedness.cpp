/*
 * Two checks over the lemmas and restrictions of a theory, each offered for plain and diff
 * theories. `firstUnguardedFormula` stops at the first formula that has a free variable or that
 * `formulaToGuarded` rejects, and returns the reason as text. `reducibleFormulas` goes through all
 * formulas, expands macros and gathers the function symbols outside the signature's irreducible
 * set. The overloads differ only in how they reach the items; the helpers above them do the work.
 */
#include "Diduro/Checks/Guardedness.hpp"

#include <algorithm>
#include <variant>
#include <vector>

#include "Diduro/Checks/Wellformedness/Checks.hpp"
#include "Diduro/Guarded/GuardedConvert.hpp"
#include "term/FunSym.hpp"
#include "term/LTerm.hpp"
#include "utils/Doc.hpp"

namespace diduro {

namespace {

// A variable as the user wrote it: the reader's index is none of theirs.
std::string written(const std::string& name, term::LSort sort) {
  // A sort may have no prefix character (zero), which must not end up in the text as a NUL.
  const char p = term::sortPrefix(sort);
  return p ? std::string(1, p) + name : name;
}

// Appends the free variables of `t` in order of first occurrence. `out` is shared by the calls for
// all terms of a formula, so a variable used in several terms is listed once; constants and bound
// variables are passed over.
void freeVariables(const LNFormula::TermT& t, std::vector<term::LVar>& out) {
  if (t.isLit()) {
    const auto l = t.getLit();
    if (l.isCon()) return;
    if (const auto* f = std::get_if<term::Free<term::LVar>>(&l.getVar()))
      if (std::find(out.begin(), out.end(), f->var) == out.end()) out.push_back(f->var);
    return;
  }
  for (const auto& a : t.args()) freeVariables(a, out);
}

// "m", "m and x", "m, x and y".
std::string listed(const std::vector<std::string>& xs) {
  std::string s;
  for (std::size_t i = 0; i < xs.size(); ++i)
    s += (i == 0 ? "" : i + 1 == xs.size() ? " and " : ", ") + xs[i];
  return s;
}

// Closing would read a free variable as a constant of every trace: the lemma would claim, and the
// restriction restrict, something else than written. A quantifier of the same name and another
// sort is most likely a missing "#": `All k i. Sent(k) @ i` binds a message i, and the i after "@"
// is a time point.
std::optional<std::string> unquantified(const LNFormula& formula) {
  // Returns nothing when the formula is closed. Otherwise each free variable goes into exactly one
  // of three groups (no clash, time point bound as a message, other clash of sorts), so the text
  // returned is never empty.
  std::vector<term::LVar> free;
  for (const auto& t : formulaTerms(formula)) freeVariables(t, free);
  if (free.empty()) return std::nullopt;
  std::vector<std::pair<std::string, term::LSort>> quantified;
  wf::walkFormula(formula, [&](const LNFormula& g) {
    // The hint is the name and sort the quantifier was written with, which is what a free
    // variable's name is compared with below.
    if (const auto* q = g.ifQua()) quantified.push_back(q->hint);
  });
  std::vector<std::string> plain, timePoints, messages, hashed, others;
  for (const auto& v : free) {
    // A quantifier of the same name and the same sort is no clash: the variable then simply stands
    // outside its scope and is reported as plain.
    const auto clash = std::find_if(quantified.begin(), quantified.end(), [&](const auto& q) {
      return q.first == v.name && q.second != v.sort;
    });
    if (clash == quantified.end()) {
      plain.push_back(written(v.name, v.sort));
    } else if (v.sort == term::LSortNode && clash->second == term::LSortMsg) {
      // The three lists grow together. For `All k i. Sent(k) @ i` they hold "i", "i" and "#i",
      // giving "the time point i is not quantified: the quantifier binds a message i (write #i
      // there)".
      timePoints.push_back(v.name);
      messages.push_back(v.name);
      hashed.push_back("#" + v.name);
    } else {
      others.push_back(written(v.name, v.sort) + " (the quantifier binds " +
                       written(clash->first, clash->second) + ", of another sort)");
    }
  }
  std::vector<std::string> parts;
  // The other clashes join the plain names at the end, so they share one sentence and count
  // towards its "is" or "are".
  for (auto& o : others) plain.push_back(std::move(o));
  if (!plain.empty())
    parts.push_back(listed(plain) + (plain.size() == 1 ? " is" : " are") +
                    " not quantified: every variable of a formula is bound by an All or an Ex");
  if (!timePoints.empty()) {
    const bool one = timePoints.size() == 1;
    parts.push_back(std::string(one ? "the time point " : "the time points ") + listed(timePoints) +
                    (one ? " is" : " are") + " not quantified: the quantifier binds " +
                    (one ? "a message " : "messages ") + listed(messages) + " (write " +
                    listed(hashed) + " there)");
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

std::optional<UnguardedFormula> unguarded(const std::string& keyword, const std::string& name,
                                          const LNFormula& formula) {
  // Free variables are looked for first, so a formula that has them gets this explanation and is
  // never handed to the conversion.
  if (auto why = unquantified(formula)) return UnguardedFormula{keyword, name, std::move(*why)};
  const auto g = formulaToGuarded(formula);
  // Alternative 0 of the result is the failure, a document that says why; any other index means
  // the formula was converted.
  if (g.index() != 0) return std::nullopt;
  return UnguardedFormula{keyword, name, utils::render(std::get<0>(g))};
}

// Walks the whole term and adds each offending symbol to `out` by its shown name, once, in order
// of first occurrence.
void reducibleSymbols(const term::FunSig& irreducible, const LNFormula::TermT& t,
                      std::vector<std::string>& out) {
  if (t.isLit()) return;
  // A union is never reported, even if the irreducible set lacks it, but its arguments are still
  // searched.
  if (!term::isUnion(t) && !irreducible.count(t.sym())) {
    const std::string name = term::showFunSymName(t.sym());
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  }
  for (const auto& a : t.args()) reducibleSymbols(irreducible, a, out);
}

// Adds at most one entry per keyword and name: a later formula with the same pair is dropped and
// its symbols are not merged into the first entry. A lemma and a restriction of the same name stay
// apart.
void addReducible(std::vector<ReducibleFormula>& out, const term::FunSig& irreducible,
                  const std::string& keyword, const std::string& name, const LNFormula& formula) {
  std::vector<std::string> symbols;
  for (const auto& t : formulaTerms(formula)) reducibleSymbols(irreducible, t, symbols);
  if (symbols.empty()) return;
  if (std::ranges::any_of(out,
                          [&](const auto& r) { return r.keyword == keyword && r.name == name; }))
    return;
  out.push_back({keyword, name, std::move(symbols)});
}

}  // namespace

std::vector<ReducibleFormula> reducibleFormulas(const OpenDiduro& thy) {
  // Macros are collected from the whole item list before any formula is looked at. Expanding them
  // means the symbols judged are those of the macro's body.
  const auto macros = diduroMacros(thy._thyItems);
  const term::FunSig& irreducible = thy._thySignature._sigMaudeInfo.irreducibleFunSyms;
  std::vector<ReducibleFormula> out;
  // Two passes put all lemmas before all restrictions in the result, whatever their order in the
  // theory.
  for (const auto& item : thy._thyItems)
    if (const auto* l = std::get_if<LemmaItem<ProofSkeleton>>(&item))
      addReducible(out, irreducible, "lemma", l->lemma._lName,
                   applyMacroInFormula(macros, l->lemma._lFormula));
  for (const auto& item : thy._thyItems)
    if (const auto* r = std::get_if<RestrictionItem>(&item))
      addReducible(out, irreducible, "restriction", r->restriction._rstrName,
                   applyMacroInFormula(macros, r->restriction._rstrFormula));
  return out;
}

// As for a plain theory, except that the lemma or restriction is the second half of the pair its
// item holds.
std::vector<ReducibleFormula> reducibleFormulas(const OpenDiffDiduro& thy) {
  const auto macros = diffDiduroMacros(thy._diffThyItems);
  const term::FunSig& irreducible = thy._diffThySignature._sigMaudeInfo.irreducibleFunSyms;
  std::vector<ReducibleFormula> out;
  for (const auto& item : thy._diffThyItems)
    if (const auto* l = std::get_if<EitherLemmaItem<ProofSkeleton>>(&item))
      addReducible(out, irreducible, "lemma", l->lemma.second._lName,
                   applyMacroInFormula(macros, l->lemma.second._lFormula));
  for (const auto& item : thy._diffThyItems)
    if (const auto* r = std::get_if<EitherRestrictionItem>(&item))
      addReducible(out, irreducible, "restriction", r->restriction.second._rstrName,
                   applyMacroInFormula(macros, r->restriction.second._rstrFormula));
  return out;
}

// Lemmas and restrictions are taken together in item order, so the result is the earliest offender
// in the theory. Formulas are checked as stored, with no macro expansion; items of other kinds
// leave `found` empty and are passed over.
std::optional<UnguardedFormula> firstUnguardedFormula(const OpenDiduro& thy) {
  for (const auto& item : thy._thyItems) {
    std::optional<UnguardedFormula> found;
    if (const auto* l = std::get_if<LemmaItem<ProofSkeleton>>(&item))
      found = unguarded("lemma", l->lemma._lName, l->lemma._lFormula);
    else if (const auto* r = std::get_if<RestrictionItem>(&item))
      found = unguarded("restriction", r->restriction._rstrName, r->restriction._rstrFormula);
    if (found) return found;
  }
  return std::nullopt;
}

std::optional<UnguardedFormula> firstUnguardedFormula(const OpenDiffDiduro& thy) {
  for (const auto& item : thy._diffThyItems) {
    std::optional<UnguardedFormula> found;
    if (const auto* l = std::get_if<EitherLemmaItem<ProofSkeleton>>(&item))
      found = unguarded("lemma", l->lemma.second._lName, l->lemma.second._lFormula);
    else if (const auto* r = std::get_if<EitherRestrictionItem>(&item))
      found = unguarded("restriction", r->restriction.second._rstrName,
                        r->restriction.second._rstrFormula);
    if (found) return found;
  }
  return std::nullopt;
}

}  // namespace diduro
