/*
 * Gives the closed rule cache its equality, order, debug text and binary form, taking the four
 * lazy fields in one fixed order. Encoding and decoding have to agree on that order. The guarded
 * forms are left out, so a decoded cache starts with a new set of its own.
 */
#include "Diduro/Theory/RuleItem.hpp"

#include <tuple>

namespace diduro {

namespace {

auto forcedCacheFields(const ClosedRuleCache& c) {
  // The tuple holds references into the cache's results, so the cache must outlive it.
  return std::tie(c._crcRules.get(), c._crcRawSources.get(), c._crcRefinedSources.get(),
                  c._crcInjectiveFactInsts.get());
}

}  // namespace

bool operator==(const ClosedRuleCache& a, const ClosedRuleCache& b) {
  return forcedCacheFields(a) == forcedCacheFields(b);
}

std::weak_ordering operator<=>(const ClosedRuleCache& a, const ClosedRuleCache& b) {
  // Each later field is read only if the earlier ones tie: caches with different rules are ordered
  // without computing any sources.
  if (auto c = a._crcRules.get() <=> b._crcRules.get(); c != 0) return c;
  if (auto c = a._crcRawSources.get() <=> b._crcRawSources.get(); c != 0) return c;
  if (auto c = a._crcRefinedSources.get() <=> b._crcRefinedSources.get(); c != 0) return c;
  return a._crcInjectiveFactInsts.get() <=> b._crcInjectiveFactInsts.get();
}

void showsPrec(std::string& out, int prec, const ClosedRuleCache& c) {
  utils::showRecord(out, prec, "ClosedRuleCache", utils::field("_crcRules", c._crcRules.get()),
                    utils::field("_crcRawSources", c._crcRawSources.get()),
                    utils::field("_crcRefinedSources", c._crcRefinedSources.get()),
                    utils::field("_crcInjectiveFactInsts", c._crcInjectiveFactInsts.get()));
}

void encode(utils::Encoder& e, const ClosedRuleCache& c) {
  e.put(c._crcRules.get(), c._crcRawSources.get(), c._crcRefinedSources.get(),
        c._crcInjectiveFactInsts.get());
}

ClosedRuleCache decode(utils::Decoder& d, utils::Tag<ClosedRuleCache>) {
  // Separate statements fix the reading order; as constructor arguments the four reads could run
  // in any order.
  auto rules = d.get<ClassifiedRules>();
  auto raw = d.get<std::vector<Source>>();
  auto refined = d.get<std::vector<Source>>();
  auto insts = d.get<InjectiveFactInstances>();
  return ClosedRuleCache(std::move(rules), std::move(raw), std::move(refined), std::move(insts));
}

}  // namespace diduro
