// The item adders of the theory reader and the name indexes they check against.
#include "Diduro/Reader/Adders.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "Diduro/Model/Restriction.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "utils/Doc.hpp"

namespace diduro::reader {

namespace adders_detail {

// One key per rule name: the fresh rule cannot clash with a standard rule of any name.
std::string ruleKey(const ProtoRuleName& n) {
  // The prefix keeps the two kinds apart: a standard rule named "f" gets the key "sf", never "f".
  if (const auto* s = std::get_if<StandRule>(&n)) return "s" + s->name;
  return "f";
}

}  // namespace adders_detail

using adders_detail::ruleKey;

// ---- the indexes --------------------------------------------------------------------------------

void DiduroIndex::sync(const OpenDiduro& thy) {
  // seen_ is the position of the first item not indexed yet, so a call reads only what was
  // appended since the last one. Items before seen_ must not be removed, reordered or renamed,
  // because they are not looked at again.
  const auto& items = thy._thyItems;
  for (; seen_ < items.size(); ++seen_) {
    std::visit(
        [&](const auto& x) {
          using X = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<X, RuleItem<OpenProtoRule>>) {
            // The index stores the rule's position, not its address, since appending to the items
            // may move them in memory.
            rules_.tryEmplace(ruleKey(x.rule._oprRuleE._rInfo._preName), seen_);
          } else if constexpr (std::is_same_v<X, LemmaItem<ProofSkeleton>>) {
            lemmas_.insert(x.lemma._lName);
          } else if constexpr (std::is_same_v<X, RestrictionItem>) {
            restrictions_.insert(x.restriction._rstrName);
          } else if constexpr (std::is_same_v<X, PredicateItem>) {
            predicates_.push_back(x.predicate);
          } else if constexpr (std::is_same_v<X, TranslationItem<TranslationElement>>) {
            if (const auto* c = std::get_if<CaseTestItem>(&x.element))
              caseTests_.try_emplace(c->test._cName, c->test);
            if (const auto* a = std::get_if<AccLemmaItem>(&x.element))
              accLemmas_.insert(a->lemma._aName);
            if (const auto* d = std::get_if<ProcessDefItem>(&x.element))
              processDefs_.insert(d->def._pName);
          }
        },
        items[seen_]);
  }
  // The reader's cache only grows at its end too; one that shrank was replaced and is taken anew.
  if (thy._thyCache.size() < seenCache_) {
    // With five entries seen and a cache of three, the set is emptied and the loop below takes all
    // three again.
    intruders_.clear();
    seenCache_ = 0;
  }
  for (; seenCache_ < thy._thyCache.size(); ++seenCache_)
    intruders_.insert(thy._thyCache[seenCache_]);
}

// The result points at the index's own copy of the case test, not into the theory; null means that
// no such name was indexed.
const CaseTest* DiduroIndex::caseTest(const std::string& name) const {
  auto it = caseTests_.find(name);
  return it == caseTests_.end() ? nullptr : &it->second;
}

// thy must be the theory this index was synced with: the stored position is used on its items
// unchecked, and std::get throws if another kind of item stands there. The pointer leads into
// those items, so use it before anything is appended.
const OpenProtoRule* DiduroIndex::rule(const OpenDiduro& thy, const ProtoRuleName& name) const {
  const std::size_t* at = rules_.find(ruleKey(name));
  if (!at) return nullptr;
  return &std::get<RuleItem<OpenProtoRule>>(thy._thyItems[*at]).rule;
}

void DiffDiduroIndex::sync(const OpenDiffDiduro& thy) {
  const auto& items = thy._diffThyItems;
  for (; seen_ < items.size(); ++seen_) {
    std::visit(
        [&](const auto& x) {
          using X = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<X, DiffRuleItem<DiffProtoRule>>) {
            rules_.tryEmplace(ruleKey(x.rule._dprRule._rInfo._preName), seen_);
          } else if constexpr (std::is_same_v<X, EitherLemmaItem<ProofSkeleton>>) {
            // The comparison picks the set: 0 for the left side, 1 for the right. Each side has
            // its own names, so one name may stand once on both.
            lemmas_[x.lemma.first == Side::RHS].insert(x.lemma.second._lName);
          } else if constexpr (std::is_same_v<X, EitherRestrictionItem>) {
            restrictions_[x.restriction.first == Side::RHS].insert(x.restriction.second._rstrName);
          } else if constexpr (std::is_same_v<X, DiffLemmaItem<DiffProofSkeleton>>) {
            diffLemmas_.insert(x.lemma._lDiffName);
          }
        },
        items[seen_]);
  }
}

// As with the trace index's rule lookup, the position is only meaningful for the theory that was
// synced, and the pointer only lasts until its items change.
const DiffProtoRule* DiffDiduroIndex::diffRule(const OpenDiffDiduro& thy,
                                               const ProtoRuleName& name) const {
  const std::size_t* at = rules_.find(ruleKey(name));
  if (!at) return nullptr;
  return &std::get<DiffRuleItem<DiffProtoRule>>(thy._diffThyItems[*at]).rule;
}

// ---- trace theories ---------------------------------------------------------------------------

namespace {

// The expansions of a formula and of the formula as written. The reader hands both as one node
// when no macro changed the formula: that node is expanded once.
struct Expansions {
  LNFormula formula;
  // Absent exactly when the caller gave no original formula.
  std::optional<LNFormula> original;
};
// Gives the tag of an undefined predicate instead of the expansions as soon as one expansion
// fails. The formula is expanded before the original, so its tag is the one reported when both
// would fail.
std::variant<FactTag, Expansions> expandBoth(const std::vector<Predicate>& defs,
                                             const SyntacticLNFormula& f,
                                             const std::optional<SyntacticLNFormula>& original) {
  PredicateExpansion e = expandFormula(defs, f);
  if (const auto* tag = std::get_if<FactTag>(&e)) return *tag;
  Expansions out{std::get<LNFormula>(std::move(e)), std::nullopt};
  if (!original) return out;
  if (original->identity() == f.identity()) {
    // A copy, because both fields must own a formula even when they came from one node.
    out.original = out.formula;
    return out;
  }
  PredicateExpansion o = expandFormula(defs, *original);
  if (const auto* tag = std::get_if<FactTag>(&o)) return *tag;
  out.original = std::get<LNFormula>(std::move(o));
  return out;
}

}  // namespace

// Expects idx to be in step with thy and leaves it so. A refusal is returned as the exception;
// nullopt means that the rule and its generated restrictions were added.
std::optional<ParsingException> addProtoRuleIndexed(DiduroIndex& idx, OpenDiduro& thy,
                                                    OpenProtoRule r) {
  // info and stand both refer into r, so neither may be read once r._oprRuleE has been moved into
  // the local rule below.
  const ProtoRuleEInfo& info = r._oprRuleE._rInfo;
  const auto* stand = std::get_if<StandRule>(&info._preName);
  if (!stand) return ParsingException(TryingToAddFreshRule{});
  // Every expansion before the first addition: an undefined predicate wins over a clash of names.
  std::vector<LNFormula> expanded;
  expanded.reserve(info._preRestriction.size());
  for (const auto& f : info._preRestriction) {
    // Only predicates already in the index are known here, so a predicate has to be added before
    // the rule that uses it.
    PredicateExpansion e = expandFormula(idx.predicates(), f);
    if (const auto* tag = std::get_if<FactTag>(&e))
      return ParsingException(UndefinedPredicate{*tag});
    expanded.push_back(std::get<LNFormula>(std::move(e)));
    // The generated restriction would quantify a free time point as a message.
    for (const term::LVar& v : freesSorted(expanded.back()))
      if (v.sort == term::LSortNode && !(v == varNow()))
        return ParsingException(FreeTimePointInRuleRestriction{stand->name, "#" + v.name});
  }
  // Every check before the first addition too, so that a refused rule leaves the theory as it
  // was. The restrictions' own names differ from each other, so checking each against the index
  // before adding any refuses what adding them one by one would.
  ProtoRuleE rule = std::move(r._oprRuleE);
  // Read from the moved rule, since the name in r is gone by now.
  const std::string& name = std::get<StandRule>(rule._rInfo._preName).name;
  std::vector<Restriction> restrictions;
  restrictions.reserve(expanded.size());
  for (std::size_t k = 0; k < expanded.size(); ++k) {
    // Numbering starts at 1: a rule "A" with two embedded formulas asks for restrictions named
    // "A_1" and "A_2". Each also yields an action, which is put on the rule below and ties it to
    // its restriction.
    auto [restriction, action] =
        fromRuleRestriction(name + "_" + std::to_string(k + 1), expanded[k]);
    if (idx.hasRestriction(restriction._rstrName))
      return ParsingException(DuplicateItem{RestrictionItem{std::move(restriction)}});
    restrictions.push_back(std::move(restriction));
    rule._rActs.push_back(std::move(action));
  }
  OpenProtoRule added{std::move(rule), std::move(r._oprRuleAC)};
  // Looked up with the generated actions already on the new rule, so the comparison sees the rule
  // in the form in which it would be stored. found points into thy's items and must not be used
  // after the additions below.
  const OpenProtoRule* found = idx.rule(thy, added._oprRuleE._rInfo._preName);
  // A rule of the same name is a clash only if it differs in either part; an equal one passes this
  // test.
  const bool clash =
      found && (!(found->_oprRuleE == added._oprRuleE) || !(found->_oprRuleAC == added._oprRuleAC));
  if (clash || !meetsNamingCondition(added))
    return ParsingException(DuplicateItem{RuleItem<OpenProtoRule>{std::move(added)}});
  // The restrictions go in ahead of their rule, and one sync afterwards indexes them all: two
  // restrictions and the rule move the index on by three items.
  for (auto& restriction : restrictions)
    thy._thyItems.push_back(RestrictionItem{std::move(restriction)});
  thy._thyItems.push_back(RuleItem<OpenProtoRule>{std::move(added)});
  idx.sync(thy);
  return std::nullopt;
}

std::optional<ParsingException> addRestrictionIndexed(
    DiduroIndex& idx, OpenDiduro& thy, const ProtoRestriction<SyntacticLNFormula>& r) {
  // Expansion comes before the name check, so an undefined predicate is reported even when the
  // restriction's name is taken as well.
  auto e = expandBoth(idx.predicates(), r._rstrFormula, r._rstrOriginalFormula);
  if (const auto* tag = std::get_if<FactTag>(&e)) return ParsingException(UndefinedPredicate{*tag});
  // These names refer into e, which lets both formulas be moved out of it rather than copied.
  auto& [formula, original] = std::get<Expansions>(e);
  Restriction expanded{r._rstrName, std::move(formula), std::move(original)};
  if (idx.hasRestriction(expanded._rstrName))
    return ParsingException(DuplicateItem{RestrictionItem{std::move(expanded)}});
  thy._thyItems.push_back(RestrictionItem{std::move(expanded)});
  idx.sync(thy);
  return std::nullopt;
}

std::optional<ParsingException> addLemmaIndexed(DiduroIndex& idx, OpenDiduro& thy,
                                                ProtoLemma<SyntacticLNFormula, ProofSkeleton> l) {
  auto e = expandBoth(idx.predicates(), l._lFormula, l._lOriginalFormula);
  if (const auto* tag = std::get_if<FactTag>(&e)) return ParsingException(UndefinedPredicate{*tag});
  auto& [formula, original] = std::get<Expansions>(e);
  // Only the two formulas change; the other fields are carried over as they are. The name has left
  // l after this, so the check below reads it from expanded.
  ProtoLemma<LNFormula, ProofSkeleton> expanded{
      std::move(l._lName),       std::move(l._lPlaintext), l._lModified,
      l._lTraceQuantifier,       std::move(formula),       std::move(original),
      std::move(l._lAttributes), std::move(l._lProof)};
  if (idx.hasLemma(expanded._lName))
    return ParsingException(DuplicateItem{LemmaItem<ProofSkeleton>{std::move(expanded)}});
  thy._thyItems.push_back(LemmaItem<ProofSkeleton>{std::move(expanded)});
  idx.sync(thy);
  return std::nullopt;
}

std::optional<ParsingException> addPredicatesIndexed(DiduroIndex& idx, OpenDiduro& thy,
                                                     std::vector<Predicate> ps) {
  // All predicates are checked before the first is added, so a refused list adds none of them. The
  // index does not know the list's own entries yet, hence the search among the earlier ones: for
  // tags P, Q, P the third entry is refused because of the first.
  for (std::size_t k = 0; k < ps.size(); ++k) {
    const FactTag& tag = ps[k]._pFact.factTag;
    const bool earlier = std::any_of(ps.begin(), ps.begin() + static_cast<std::ptrdiff_t>(k),
                                     [&](const Predicate& q) { return q._pFact.factTag == tag; });
    if (earlier || findPredicate(tag, idx.predicates()))
      return ParsingException(DuplicateItem{PredicateItem{ps[k]}});
  }
  for (Predicate& p : ps) thy._thyItems.push_back(PredicateItem{std::move(p)});
  idx.sync(thy);
  return std::nullopt;
}

namespace {

// thy has to be taken by reference: callers pass it in the same call that adds to it, and the
// order in which arguments are evaluated is not fixed. A by-value parameter could be moved from
// before the addition ran. On refusal the theory is not handed back.
Added<OpenDiduro> addedOrRefused(std::optional<ParsingException> refusal, OpenDiduro&& thy) {
  if (refusal) return std::move(*refusal);
  return std::move(thy);
}

}  // namespace

// Each lifted adder sets up an index for its single addition. To add many items, keep one index
// and use the indexed adders, which read only the new items.
Added<OpenDiduro> liftedAddProtoRule(OpenDiduro thy, OpenProtoRule r) {
  DiduroIndex idx(thy);
  return addedOrRefused(addProtoRuleIndexed(idx, thy, std::move(r)), std::move(thy));
}
Added<OpenDiduro> liftedAddRestriction(OpenDiduro thy,
                                       const ProtoRestriction<SyntacticLNFormula>& r) {
  DiduroIndex idx(thy);
  return addedOrRefused(addRestrictionIndexed(idx, thy, r), std::move(thy));
}
Added<OpenDiduro> liftedAddLemma(OpenDiduro thy,
                                 const ProtoLemma<SyntacticLNFormula, ProofSkeleton>& l) {
  // addLemmaIndexed takes the lemma by value, so the caller's l is copied and stays intact.
  DiduroIndex idx(thy);
  return addedOrRefused(addLemmaIndexed(idx, thy, l), std::move(thy));
}

// ---- diff theories ----------------------------------------------------------------------------

DiffAdded addParsedRestrictionDiff(DiffDiduroIndex& idx, OpenDiffDiduro thy,
                                   const ParseRestriction& p) {
  const Restriction r = toRestriction(p);
  std::vector<Side> sides;
  if (isLeftRestriction(p))
    sides = {Side::LHS};
  else if (isRightRestriction(p))
    sides = {Side::RHS};
  else
    sides = {Side::RHS, Side::LHS};
  for (Side side : sides) {
    // Checked for this side alone: the same name on the other side does not refuse it.
    if (idx.hasRestriction(side, r._rstrName)) return "duplicate restriction: " + p.pRstrName;
    thy._diffThyItems.push_back(EitherRestrictionItem{{side, r}});
    idx.sync(thy);
  }
  return thy;
}

DiffAdded addParsedLemmaDiff(DiffDiduroIndex& idx, OpenDiffDiduro thy,
                             const ProtoLemma<LNFormula, ProofSkeleton>& l) {
  std::vector<std::pair<Side, ProtoLemma<LNFormula, ProofSkeleton>>> copies;
  if (isLeftLemma(l))
    copies = {{Side::LHS, l}};
  else if (isRightLemma(l))
    copies = {{Side::RHS, l}};
  else
    copies = {{Side::RHS, addRightLemma(l)}, {Side::LHS, addLeftLemma(l)}};
  for (auto& [side, copy] : copies) {
    if (idx.hasLemma(side, l._lName)) return "duplicate lemma: " + l._lName;
    thy._diffThyItems.push_back(EitherLemmaItem<ProofSkeleton>{{side, std::move(copy)}});
    // The index is synced after each copy, so it is in step with thy when the next side is
    // checked.
    idx.sync(thy);
  }
  return thy;
}

DiffAdded addParsedDiffLemma(DiffDiduroIndex& idx, OpenDiffDiduro thy,
                             DiffLemma<DiffProofSkeleton> l) {
  // Diff lemmas have a set of names of their own, so sharing a name with a one-sided lemma is no
  // duplicate.
  if (idx.hasDiffLemma(l._lDiffName)) return "duplicate Diff Lemma: " + l._lDiffName;
  thy._diffThyItems.push_back(DiffLemmaItem<DiffProofSkeleton>{std::move(l)});
  idx.sync(thy);
  return thy;
}

DiffAdded addParsedDiffRule(DiffDiduroIndex& idx, OpenDiffDiduro thy, DiffProtoRule r) {
  const DiffProtoRule* found = idx.diffRule(thy, r._dprRule._rInfo._preName);
  // An equal rule of the same name is let through, as in trace theories; a different one, or a
  // rule whose projections do not fit, is refused with one common message.
  if ((found && !(*found == r)) || !diffRuleProjectionsFit(r))
    return "duplicate rule or inconsistent names: " + utils::render(prettyRuleName(r._dprRule));
  thy._diffThyItems.push_back(DiffRuleItem<DiffProtoRule>{std::move(r)});
  idx.sync(thy);
  return thy;
}

}  // namespace diduro::reader
