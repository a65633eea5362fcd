// Terms the syntax accepts but the prover cannot use: public constants spelled alike but for the
// case of their letters, and natural-number sums over summands of other sorts. Also the walk that
// lists every name inside a rule value.
#include <algorithm>
#include <set>
#include <utility>

#include "Diduro/Checks/Wellformedness/Checks.hpp"
#include "Diduro/Guarded/GuardedConvert.hpp"
#include "Diduro/Plico/ProcessWalk.hpp"
#include "Diduro/Rule/RuleGeneric.hpp"
#include "term/Codec.hpp"
#include "utils/List.hpp"
#include "utils/Show.hpp"

namespace diduro::wf {

namespace wf_rule_terms {

using Names = std::vector<term::Name>;

// Appends the constants of a term and passes over its variables. Repeats are kept, and callers
// reduce them if they need to.
template <class L>
void termNames(Names& out, const term::Term<L>& t) {
  term::foldLits(t, [&](const L& l) {
    if (l.isCon()) out.push_back(l.getCon());
  });
}

template <class T>
void factNames(Names& out, const Fact<T>& f) {
  for (const auto& t : f.factTerms) termNames(out, t);
}

// Atoms in formula order: pre-order, the left operand first.
template <class F, class Fn>
void forEachAtom(const F& f, Fn&& fn) {
  walkFormula(f, [&](const F& g) {
    if (const auto* a = g.ifAto()) fn(*a);
  });
}

// Goes from formula to atoms, from atoms to terms and from terms to constants, so names under
// quantifiers are reached as well.
template <class F>
void formulaNames(Names& out, const F& f) {
  forEachAtom(f, [&](const typename F::Atom& a) {
    forEachAtomTerm([&](const typename F::TermT& t) { termNames(out, t); }, a);
  });
}

void annotationNames(Names& out, const ProcessParsedAnnotation& a) {
  // The location may be absent. Of the substitution only the images are searched, since the keys
  // are variables and hold no names.
  if (a.location) termNames(out, *a.location);
  for (const auto& [v, t] : a.backSubstitution.sMap) termNames(out, t);
}

// The generic walk: records go through their fields in declaration order; the leaves that can
// hold names have walks of their own.
void valueNames(Names& out, const ProtoRuleEInfo& x);
void valueNames(Names& out, const RuleAttributes& x);
void valueNames(Names& out, const ProtoRuleE& x);
// An empty overload states that a type holds no names and ends the walk there. It is still needed,
// because the walk over fields calls valueNames on whatever type a field has.
inline void valueNames(Names&, const std::string&) {}
inline void valueNames(Names&, bool) {}
inline void valueNames(Names&, const utils::RGB&) {}
inline void valueNames(Names&, const ProtoRuleName&) {}
void valueNames(Names& out, const PlainProcess& p);
inline void valueNames(Names&, const PlicoLVar&) {}
// Sets are skipped whatever their element type, so a field that can hold names must not be kept in
// one if the walk is to find them.
template <class V>
void valueNames(Names&, const std::set<V>&) {}
template <template <class> class S, class H, class C, class V>
void valueNames(Names& out, const ProtoFormula<S, H, C, V>& f) {
  formulaNames(out, f);
}
template <class T>
void valueNames(Names& out, const Fact<T>& f) {
  factNames(out, f);
}
template <class L>
void valueNames(Names& out, const term::Term<L>& t) {
  termNames(out, t);
}
template <class T>
void valueNames(Names& out, const std::optional<T>& x) {
  if (x) valueNames(out, *x);
}
template <class T>
void valueNames(Names& out, const std::vector<T>& xs) {
  for (const auto& x : xs) valueNames(out, x);
}

// Being a template, this sees the overloads declared above it, plus those in the namespaces of the
// field's own type. An overload for a type from elsewhere must therefore be declared before this
// point, which is why the record types are announced early.
template <class T>
void fieldsNames(Names& out, const T& x) {
  // The map over the fields is used for its effect on `out`; the zeros it collects are thrown
  // away.
  gmapQ<int>(
      [&](const auto& field) {
        valueNames(out, field);
        return 0;
      },
      x);
}
void valueNames(Names& out, const ProtoRuleEInfo& x) {
  fieldsNames(out, x);
}
void valueNames(Names& out, const RuleAttributes& x) {
  fieldsNames(out, x);
}
void valueNames(Names& out, const ProtoRuleE& x) {
  fieldsNames(out, x);
}
// A node's own fields before its subprocesses: combinator or action, then the annotation. The
// subprocesses are left to the walk, which takes chains of any length.
void valueNames(Names& out, const PlainProcess& p) {
  plico_walk::preOrder(p, [&](const PlainProcess& node) {
    // A finished process has no fields to search, but its annotation can still hold names.
    if (const auto* n = node.nullIf()) {
      annotationNames(out, n->ann);
    } else if (const auto* c = node.combIf()) {
      fieldsNames(out, c->comb);
      annotationNames(out, c->ann);
    } else if (const auto* a = node.actionIf()) {
      fieldsNames(out, a->act);
      annotationNames(out, a->ann);
    }
  });
}

std::string nameText(const term::Name& n) {
  return utils::show(n);
}

using RuleConst = std::pair<std::string, term::Name>;

// Joins neighbours of the same rule into one entry. Pairs from rules R1, R1, R2 give two entries,
// the first with two names; R1, R2, R1 would give three, since the input is not regrouped.
utils::Doc nameClashList(const std::vector<RuleConst>& clash) {
  std::vector<utils::Doc> runs;
  std::size_t i = 0;
  while (i < clash.size()) {
    std::string line =
        "rule " + wf::quoted(clash[i].first) + ":  name " + nameText(clash[i].second);
    std::size_t j = i + 1;
    for (; j < clash.size() && clash[j].first == clash[i].first; ++j)
      line += ", " + nameText(clash[j].second);
    runs.push_back(utils::text(line));
    i = j;
  }
  return utils::nest(2, commaFill(runs));
}

// The number one is an application and not a literal, so it needs this test beside the one for
// variables.
bool isNatOne(const term::LNTerm& t) {
  return t.isApp() && std::holds_alternative<term::NatOne>(term::viewTerm2(t));
}

bool isNatVar(const term::LNTerm& t) {
  if (!t.isLit()) return false;
  const auto l = t.getLit();
  return l.isVar() && l.getVar().sort == term::LSortNat;
}

void offendingSummands(std::vector<term::LNTerm>& out, const term::LNTerm& t);

// Sums nested in sums are opened, and a summand that is neither one nor a nat variable is reported
// whole. For n + (1 + m), with n of sort nat and m a message variable, only m is added.
void offendingInSum(std::vector<term::LNTerm>& out, const term::LNTerm& sum) {
  for (const auto& u : sum.args()) {
    if (term::isNatPlus(u)) {
      offendingInSum(out, u);
    } else if (!isNatOne(u) && !isNatVar(u)) {
      out.push_back(u);
    }
  }
}

// Looks for the outermost sums, passing through other applications on the way. A literal outside a
// sum is acceptable whatever its sort, so f(m) alone adds nothing.
void offendingSummands(std::vector<term::LNTerm>& out, const term::LNTerm& t) {
  if (term::isNatPlus(t)) {
    offendingInSum(out, t);
  } else if (t.isApp() && !isNatOne(t)) {
    for (const auto& a : t.args()) offendingSummands(out, a);
  }
}

}  // namespace wf_rule_terms

// Lists the names in the order of the walk, repeats included; callers filter them by tag.
std::vector<term::Name> ruleNames(const ProtoRuleE& r) {
  std::vector<term::Name> out;
  wf_rule_terms::valueNames(out, r);
  return out;
}

WfErrorReport checkPublicConstantCapitalization(const std::vector<ProtoRuleE>& rules) {
  using namespace wf_rule_terms;
  // The key is the lower-cased name; the pair keeps the name as written together with its rule,
  // for the message.
  struct Keyed {
    std::string key;
    RuleConst pair;
  };
  std::vector<Keyed> all;
  for (const auto& r : rules) {
    const std::string name = wfRuleName(r);
    for (auto& n : ruleNames(r))
      if (n.tag == term::PubName) all.push_back({lowerText(nameText(n)), {name, n}});
  }
  // Sorting brings equal keys together, so one pass can cut the list into groups. Being stable, it
  // leaves the entries of a key in the order of the rules.
  std::stable_sort(all.begin(), all.end(),
                   [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  std::vector<utils::Doc> clashes;
  std::size_t i = 0;
  while (i < all.size()) {
    std::vector<RuleConst> group;
    std::size_t j = i;
    for (; j < all.size() && all[j].key == all[i].key; ++j) group.push_back(all[j].pair);
    i = j;
    // Reduces a group to its distinct spellings, so using one constant in several rules is no
    // clash. 'Alice' in R1 and R2 with 'alice' in R3 makes three entries under one key but two
    // spellings, which is reported; without R3 there is one spelling and no report.
    auto forms = utils::sortednubBy(
        [](const RuleConst& a, const RuleConst& b) {
          // compare returns an int, and setting it against zero turns it into the ordering that
          // sortednubBy works with.
          return nameText(a.second).compare(nameText(b.second)) <=> 0;
        },
        std::move(group));
    if (forms.size() >= 2) clashes.push_back(nameClashList(forms));
  }
  if (clashes.empty()) return {};
  // All clashes share a single warning, numbered within it.
  return {{topicPublicConstantCapitalization(), utils::numbered_(clashes)}};
}

WfErrorReport checkNatSorts(const std::vector<term::LNTerm>& terms) {
  WfErrorReport out;
  for (const auto& t : terms) {
    // Collected afresh for each term, so that every warning can name the summand and the whole
    // term it came from.
    std::vector<term::LNTerm> bad;
    wf_rule_terms::offendingSummands(bad, t);
    for (const auto& b : bad)
      out.push_back(
          {topicNatSorts(), utils::hcat({prettyWfTerm(b), utils::text(" in term "), prettyWfTerm(t),
                                         utils::text(" must be of sort nat")})});
  }
  return out;
}

// Puts named variables in place of bound indices, using the names and sorts the quantifiers carry
// as hints. The sorts matter most here: without them a bound nat variable in a sum could not be
// told from a message.
std::vector<term::BLTerm> openedAtomTerms(const LNGuarded& g) {
  using BLit = term::BLTerm::Literal;
  std::vector<term::BLTerm> out;
  // scope[i] is the variable of bound index i: the innermost binder's last variable first.
  auto walk = [&](auto&& self, const LNGuarded& h, const std::vector<term::LVar>& scope) -> void {
    if (const auto* a = h.ifGAto()) {
      forEachAtomTerm(
          [&](const term::BLTerm& t) {
            out.push_back(term::mapLits<BLit>(t, [&](const BLit& l) -> BLit {
              if (!l.isVar()) return l;
              const auto* b = std::get_if<term::Bound>(&l.getVar());
              if (!b) return l;
              const auto i = b->index.toInt64();
              // An index that does not fit or points past the known binders is left bound;
              // replaceBoundVars deals with such leftovers. The size test also keeps the access to
              // `scope` below within range.
              if (!i || *i < 0 || static_cast<std::uint64_t>(*i) >= scope.size()) return l;
              return BLit::var(term::BVar<term::LVar>(term::Free<term::LVar>{scope[*i]}));
            }));
          },
          *a);
    } else if (const auto* d = h.ifGDisj()) {
      for (const auto& x : *d) self(self, x, scope);
    } else if (const auto* c = h.ifGConj()) {
      for (const auto& x : *c) self(self, x, scope);
    } else if (const auto* q = h.ifGGuarded()) {
      // The new binder's variables go in front, in reverse, and the outer ones follow. With a
      // bound outside and x, y inside, the scope is y, x, a, so index 0 is y, 1 is x and 2 is a.
      std::vector<term::LVar> inner;
      inner.reserve(q->hints.size() + scope.size());
      for (auto it = q->hints.rbegin(); it != q->hints.rend(); ++it)
        inner.emplace_back(it->first, it->second, utils::Integer(0));
      inner.insert(inner.end(), scope.begin(), scope.end());
      self(self, q->body, inner);
    }
  };
  walk(walk, g, {});
  return out;
}

// Makes a plain term of one that may still hold bound variables. A leftover index becomes a
// message variable numbered by that index, so within a sum it counts as not being of sort nat.
term::LNTerm replaceBoundVars(const term::BLTerm& t) {
  using BLit = term::BLTerm::Literal;
  using NLit = term::LNTerm::Literal;
  return term::mapLits<NLit>(t, [](const BLit& l) -> NLit {
    if (l.isCon()) return NLit::con(l.getCon());
    if (const auto* b = std::get_if<term::Bound>(&l.getVar()))
      return NLit::var(term::LVar("boundVar", term::LSortMsg, b->index));
    // Constants and bound variables have returned already, so the remaining alternative is the
    // free variable.
    return NLit::var(std::get<1>(l.getVar()).var);
  });
}

void appendRuleTerms(std::vector<term::LNTerm>& out, const ProtoRuleE& r) {
  for (const auto* fs : {&r._rPrems, &r._rActs, &r._rConcs})
    for (const auto& f : *fs) out.insert(out.end(), f.factTerms.begin(), f.factTerms.end());
}

void appendFormulaTerms(std::vector<term::LNTerm>& out, const LNFormula& f) {
  // The conversion may fail, and then the formula adds no terms here.
  auto g = formulaToGuarded(f);
  if (const auto* ok = std::get_if<LNGuarded>(&g))
    for (const auto& t : openedAtomTerms(*ok)) out.push_back(replaceBoundVars(t));
}

// Gathers the input for the nat check: the rules first, then lemmas, restrictions and predicates
// in the order of the items. Items of other kinds add nothing. The order carries over to the
// warnings, since checkNatSorts goes through the terms as given.
std::vector<term::LNTerm> natCheckTerms(const Items& items,
                                        const std::vector<ProtoRuleE>& expandedRules) {
  std::vector<term::LNTerm> out;
  for (const auto& r : expandedRules) appendRuleTerms(out, r);
  for (const auto& item : items) {
    if (const auto* l = std::get_if<LemmaItem<ProofSkeleton>>(&item)) {
      appendFormulaTerms(out, l->lemma._lFormula);
    } else if (const auto* r = std::get_if<RestrictionItem>(&item)) {
      appendFormulaTerms(out, r->restriction._rstrFormula);
    } else if (const auto* p = std::get_if<PredicateItem>(&item)) {
      appendFormulaTerms(out, p->predicate._pFormula);
    }
  }
  return out;
}

}  // namespace diduro::wf
