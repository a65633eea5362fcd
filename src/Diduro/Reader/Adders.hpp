// Adding what the theory reader has read: protocol rules with the restrictions written inside them,
// restrictions and lemmas with their predicates expanded, and the refusals of each as values.
//
// A reader adds tens of thousands of items to one theory, so the name checks go through an index of
// the names already there instead of a walk over the items: the index follows the theory's item
// list, which only ever grows at its end while a theory is read, and catches up with whatever was
// appended since it last looked (`sync`).
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "Diduro/Reader/Exceptions.hpp"
#include "Diduro/Reader/Restriction.hpp"
#include "Diduro/Syntactic/Predicate.hpp"
#include "Diduro/Theory/DiduroObject.hpp"
#include "utils/StringTable.hpp"

namespace diduro::reader {

// The theory, or why it refused the item.
template <class Thy>
using Added = std::variant<ParsingException, Thy>;

// The names of a trace theory's items by kind, the first rule of each name, the predicates in item
// order and the intruder rules of the cache.
class DiduroIndex {
 public:
  DiduroIndex() = default;
  explicit DiduroIndex(const OpenDiduro& thy) { sync(thy); }

  // Takes in the items appended since the last call, and the cache when it changed.
  void sync(const OpenDiduro& thy);

  bool hasRestriction(const std::string& name) const { return restrictions_.contains(name); }
  bool hasLemma(const std::string& name) const { return lemmas_.contains(name); }
  bool hasAccLemma(const std::string& name) const { return accLemmas_.contains(name); }
  bool hasProcessDef(const std::string& name) const { return processDefs_.contains(name); }
  const CaseTest* caseTest(const std::string& name) const;
  // The first rule of that name in item order.
  const OpenProtoRule* rule(const OpenDiduro& thy, const ProtoRuleName& name) const;
  const std::vector<Predicate>& predicates() const { return predicates_; }
  bool hasIntruderRule(const IntrRuleAC& r) const { return intruders_.contains(r); }

 private:
  std::size_t seen_ = 0;
  std::size_t seenCache_ = 0;
  utils::StringSet restrictions_, lemmas_, accLemmas_, processDefs_;
  std::unordered_map<std::string, CaseTest> caseTests_;
  utils::StringMap<std::size_t> rules_;  // key: ruleKey of the name
  std::vector<Predicate> predicates_;
  std::set<IntrRuleAC> intruders_;
};

// The same for a diff theory: lemmas and restrictions per side, diff lemmas, the first diff rule of
// each name.
class DiffDiduroIndex {
 public:
  DiffDiduroIndex() = default;
  explicit DiffDiduroIndex(const OpenDiffDiduro& thy) { sync(thy); }

  void sync(const OpenDiffDiduro& thy);

  bool hasLemma(Side side, const std::string& name) const {
    return lemmas_[side == Side::RHS].contains(name);
  }
  bool hasRestriction(Side side, const std::string& name) const {
    return restrictions_[side == Side::RHS].contains(name);
  }
  bool hasDiffLemma(const std::string& name) const { return diffLemmas_.contains(name); }
  const DiffProtoRule* diffRule(const OpenDiffDiduro& thy, const ProtoRuleName& name) const;

 private:
  std::size_t seen_ = 0;
  utils::StringSet lemmas_[2], restrictions_[2], diffLemmas_;
  utils::StringMap<std::size_t> rules_;
};

// ---- trace theories: written once, over the index of the theory given ---------------------------

// Each adds in place and answers the refusal, if any; a refused item leaves the theory as it was.

// Refuses the fresh rule, and a restriction written inside the rule that leaves a time point other
// than #NOW free; expands the predicates of every restriction written inside the rule (all before
// the first addition), adds each as "Restr_" + name + "_" + k, then the rule with one more action
// per restriction.
std::optional<ParsingException> addProtoRuleIndexed(DiduroIndex& idx, OpenDiduro& thy,
                                                    OpenProtoRule r);
std::optional<ParsingException> addRestrictionIndexed(
    DiduroIndex& idx, OpenDiduro& thy, const ProtoRestriction<SyntacticLNFormula>& r);
std::optional<ParsingException> addLemmaIndexed(DiduroIndex& idx, OpenDiduro& thy,
                                                ProtoLemma<SyntacticLNFormula, ProofSkeleton> l);

// A block of predicates: each is refused when the theory, a built-in definition or an earlier one
// of the block has its head's tag, as adding them one by one would refuse it; all are checked
// before the first is added.
std::optional<ParsingException> addPredicatesIndexed(DiduroIndex& idx, OpenDiduro& thy,
                                                     std::vector<Predicate> ps);

// The same for callers outside the reader, which index the theory once per call.
Added<OpenDiduro> liftedAddProtoRule(OpenDiduro thy, OpenProtoRule r);
Added<OpenDiduro> liftedAddRestriction(OpenDiduro thy,
                                       const ProtoRestriction<SyntacticLNFormula>& r);
Added<OpenDiduro> liftedAddLemma(OpenDiduro thy,
                                 const ProtoLemma<SyntacticLNFormula, ProofSkeleton>& l);

// ---- diff theories: the refusal is a plain message ----------------------------------------------

using DiffAdded = std::variant<std::string, OpenDiffDiduro>;

// "left" wins over "right"; with neither the restriction goes right, then left.
DiffAdded addParsedRestrictionDiff(DiffDiduroIndex& idx, OpenDiffDiduro thy,
                                   const ParseRestriction& r);
// The same choice of sides; with neither the right copy gets "right" in front of its attributes and
// is added first, then the left copy with "left".
DiffAdded addParsedLemmaDiff(DiffDiduroIndex& idx, OpenDiffDiduro thy,
                             const ProtoLemma<LNFormula, ProofSkeleton>& l);
DiffAdded addParsedDiffLemma(DiffDiduroIndex& idx, OpenDiffDiduro thy,
                             DiffLemma<DiffProofSkeleton> l);
DiffAdded addParsedDiffRule(DiffDiduroIndex& idx, OpenDiffDiduro thy, DiffProtoRule r);

}  // namespace diduro::reader
