// Facts that look alike to the user but differ to the prover: one name in several
// capitalizations, arities or multiplicities across rules, variants and lemmas.
#include <algorithm>
#include <functional>

#include "Diduro/Checks/Wellformedness/Checks.hpp"
#include "utils/List.hpp"

namespace diduro::wf {

namespace wf_fact_usage {

using Groups = std::vector<std::vector<FlatOccurrence>>;

// Reports the families whose members disagree on one property, which value extracts and lineText
// words. All such families go into a single entry under the topic. No family may be empty, since
// its first member supplies the heading.
template <class Value>
WfErrorReport usageCheck(const Groups& groups, const std::string& topic, Value value,
                         const std::function<std::string(const FlatOccurrence&)>& lineText) {
  std::vector<utils::Doc> blocks;
  for (const auto& family : groups) {
    std::vector<decltype(value(family.front()))> values;
    for (const auto& o : family) values.push_back(value(o));
    // The family is skipped if the property has one distinct value. With arities 1, 1 and 2 two
    // values remain, and all three occurrences are then listed, so the user sees every place that
    // has to agree.
    if (utils::sortednub(std::move(values)).size() <= 1) continue;
    std::vector<utils::Doc> occs;
    for (const auto& o : family)
      occs.push_back(
          utils::aboveNoOverlap(utils::text(o.origin + lineText(o)), utils::nest(2, o.fact.doc)));
    blocks.push_back(utils::aboveNoOverlap(
        utils::aboveNoOverlap(
            utils::text("Fact `" + lowerFactTagName(family.front().fact.signature.tag) + "':\n"),
            utils::nest(2, utils::numbered_(occs))),
        emptyLine()));
  }
  if (blocks.empty()) return {};
  return {{topic, utils::aboveNoOverlap(utils::text("\n"), utils::vcat(blocks))}};
}

}  // namespace wf_fact_usage

// Copies the origin onto each fact, so that an occurrence still knows its rule or lemma once the
// nesting is gone. Order is kept; an origin without facts vanishes.
std::vector<FlatOccurrence> flattenOccurrences(const FactOccurrences& occs) {
  std::vector<FlatOccurrence> out;
  for (const auto& o : occs)
    for (const auto& f : o.facts) out.push_back({o.origin, f});
  return out;
}

// Groups occurrences whose tag names are equal when lower-cased, with the groups sorted by that
// name. From Foo, Bar, foo the sorted keys are bar, foo, foo, and the result is one group holding
// Foo and foo.
std::vector<std::vector<FlatOccurrence>> factGroups(const FactOccurrences& occs) {
  struct Keyed {
    std::string key;
    FlatOccurrence occ;
  };
  std::vector<Keyed> keyed;
  for (auto& o : flattenOccurrences(occs)) {
    std::string key = lowerFactTagName(o.fact.signature.tag);
    keyed.push_back({std::move(key), std::move(o)});
  }
  // The sort must be stable: it leaves members of a family in the order in which they were
  // collected, which is the order of the numbered lines in the warnings.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  std::vector<std::vector<FlatOccurrence>> out;
  std::size_t i = 0;
  while (i < keyed.size()) {
    std::size_t j = i;
    std::vector<FlatOccurrence> family;
    for (; j < keyed.size() && keyed[j].key == keyed[i].key; ++j) family.push_back(keyed[j].occ);
    // A name that occurs once has nothing to disagree with. Dropping it here also ensures that
    // callers may use front() on any group.
    if (family.size() > 1) out.push_back(std::move(family));
    // The inner loop accepts at least element i itself, so j is past i and the outer loop ends.
    i = j;
  }
  return out;
}

// Members share their lower-cased name, so differing tag names here can differ in case only, as
// with Foo and foo.
WfErrorReport checkFactCapitalization(const std::vector<std::vector<FlatOccurrence>>& groups) {
  auto name = [](const FlatOccurrence& o) { return factTagName(o.fact.signature.tag); };
  return wf_fact_usage::usageCheck(
      groups, topicFactCapitalization(), name,
      [&](const FlatOccurrence& o) { return ", capitalization " + wf::quoted(name(o)); });
}

// Ignores capitalization and multiplicity, so Foo with arity 1 and foo with arity 2 are reported
// here as well as by the capitalization check.
WfErrorReport checkFactArity(const std::vector<std::vector<FlatOccurrence>>& groups) {
  auto arity = [](const FlatOccurrence& o) { return o.fact.signature.arity; };
  return wf_fact_usage::usageCheck(groups, topicFactArity(), arity, [&](const FlatOccurrence& o) {
    return ", arity " + std::to_string(arity(o));
  });
}

// Finds names used both as a persistent and as a linear fact. The value compared comes from the
// signature; the words in the line are for display only.
WfErrorReport checkFactMultiplicity(const std::vector<std::vector<FlatOccurrence>>& groups) {
  auto mult = [](const FlatOccurrence& o) { return o.fact.signature.multiplicity; };
  return wf_fact_usage::usageCheck(groups, topicFactMultiplicity(), mult,
                                   [&](const FlatOccurrence& o) {
                                     return std::string(", multiplicity (persistence) ") +
                                            (mult(o) == Persistent ? "Persistent" : "Linear");
                                   });
}

}  // namespace diduro::wf
