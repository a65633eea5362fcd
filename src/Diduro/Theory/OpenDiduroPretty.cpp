// The printers of open rules and open theories, and the merging of side rules back into the diff
// rules of their name before a closed diff theory is printed.
#include <utility>

#include "Diduro/Model/RuleText.hpp"
#include "Diduro/Model/Signature.hpp"
#include "Diduro/Proof/Pretty.hpp"
#include "Diduro/Theory/DiduroPretty.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Theory/RuleCache.hpp"

namespace diduro {

namespace open_diduro_pretty {

using utils::Doc;

Doc variantDoc(const ProtoRuleAC& v) {
  return prettyNamedRule<ProtoRuleACInfo>(kwModulo("rule", "AC"), prettyProtoRuleACInfo, v);
}

Doc variantList(const OpenProtoRule& r) {
  Doc variants;
  for (std::size_t i = 0; i < r._oprRuleAC.size(); ++i) {
    if (i > 0) variants = utils::aboveNoOverlap(variants, utils::char_(','));
    variants = utils::aboveNoOverlap(variants, variantDoc(r._oprRuleAC[i]));
  }
  return utils::aboveNoOverlap(
      prettyProtoRuleE(r._oprRuleE),
      utils::nest(1, utils::aboveNoOverlap(kwVariants(), utils::nest(1, variants))));
}

Doc trivialVariantComment() {
  return multiComment_({"has exactly the trivial AC variant"});
}

Doc noCache(const std::vector<IntrRuleAC>&) {
  return Doc();
}

// ---- merging --------------------------------------------------------------------------------

using Entry = DiffRuleEntry;
using SideRule = std::pair<Side, OpenProtoRule>;
using LR = std::pair<OpenProtoRule, OpenProtoRule>;

// The merged entry, preceded by the side rules it replaced; nothing when the two cannot merge.
struct Combined {
  std::vector<Entry> replaced;
  Entry merged;
};

Entry diffEntry(const ProtoRuleE& d, std::optional<LR> lr) {
  return DiffProtoRule{d, std::move(lr)};
}

// `old` gives way to `now` on side `s`; kept unless it is the same rule up to the diff label.
void keepReplaced(std::vector<Entry>& out, Side s, const OpenProtoRule& old, const OpenProtoRule& now) {
  if (!equalOpenRuleUpToDiffAnnotation(old, now)) out.emplace_back(SideRule{s, old});
}

std::optional<Combined> combine(const Entry& x, const Entry& h) {
  if (const auto* dx = std::get_if<DiffProtoRule>(&x)) {
    if (const auto* sh = std::get_if<SideRule>(&h)) {
      if (!dx->_dprLeftRight) return Combined{{}, diffEntry(dx->_dprRule, LR{sh->second, sh->second})};
      Combined c{{}, Entry{}};
      const auto& [l, r] = *dx->_dprLeftRight;
      if (sh->first == Side::LHS) {
        keepReplaced(c.replaced, Side::LHS, l, sh->second);
        c.merged = diffEntry(dx->_dprRule, LR{sh->second, r});
      } else {
        keepReplaced(c.replaced, Side::RHS, r, sh->second);
        c.merged = diffEntry(dx->_dprRule, LR{l, sh->second});
      }
      return c;
    }
    const auto& dh = std::get<DiffProtoRule>(h);
    if (!dx->_dprLeftRight) {
      if (!dh._dprLeftRight) return std::nullopt;
      return Combined{{}, diffEntry(dx->_dprRule, dh._dprLeftRight)};
    }
    if (!dh._dprLeftRight) return Combined{{}, x};
    if (equalOpenRuleUpToDiffAnnotation(dx->_dprLeftRight->first, dh._dprLeftRight->first) &&
        equalOpenRuleUpToDiffAnnotation(dx->_dprLeftRight->second, dh._dprLeftRight->second))
      return Combined{{}, x};
    return std::nullopt;
  }
  const auto& sx = std::get<SideRule>(x);
  if (const auto* sh = std::get_if<SideRule>(&h)) {
    if (sx.first == sh->first) return std::nullopt;
    if (sx.first == Side::LHS) return Combined{{}, diffEntry(sx.second._oprRuleE, LR{sx.second, sh->second})};
    return Combined{{}, diffEntry(sx.second._oprRuleE, LR{sh->second, sx.second})};
  }
  const auto& dh = std::get<DiffProtoRule>(h);
  if (!dh._dprLeftRight) return Combined{{}, diffEntry(dh._dprRule, LR{sx.second, sx.second})};
  Combined c{{}, Entry{}};
  const auto& [hl, hr] = *dh._dprLeftRight;
  if (sx.first == Side::LHS) {
    keepReplaced(c.replaced, Side::LHS, hl, sx.second);
    c.merged = diffEntry(dh._dprRule, LR{sx.second, hr});
  } else {
    keepReplaced(c.replaced, Side::RHS, hr, sx.second);
    c.merged = diffEntry(dh._dprRule, LR{hl, sx.second});
  }
  return c;
}

// Projections that say no more than the diff rule itself are dropped.
Entry simplify(Entry e) {
  auto* d = std::get_if<DiffProtoRule>(&e);
  if (!d || !d->_dprLeftRight) return e;
  const auto& [l, r] = *d->_dprLeftRight;
  if (l._oprRuleAC.empty() && r._oprRuleAC.empty() &&
      equalRuleUpToDiffAnnotation(getLeftRule(d->_dprRule), l._oprRuleE) &&
      equalRuleUpToDiffAnnotation(getRightRule(d->_dprRule), r._oprRuleE))
    d->_dprLeftRight.reset();
  return e;
}

}  // namespace open_diduro_pretty

using utils::Doc;

Doc prettyOpenProtoRule(const OpenProtoRule& r) {
  if (r._oprRuleAC.empty()) return prettyProtoRuleE(r._oprRuleE);
  return open_diduro_pretty::variantList(r);
}

Doc prettyDiffRule(const DiffProtoRule& r) {
  const Doc rule = prettyProtoRuleE(r._dprRule);
  if (!r._dprLeftRight) return rule;
  const auto& [l, rr] = *r._dprLeftRight;
  const Doc blocks = utils::aboveNoOverlap(
      utils::aboveNoOverlap(kwLeft(), utils::nest(1, prettyOpenProtoRule(l))),
      utils::aboveNoOverlap(kwRight(), utils::nest(1, prettyOpenProtoRule(rr))));
  return utils::aboveNoOverlap(rule, utils::nest(1, blocks));
}

Doc prettyEitherRule(const std::pair<Side, OpenProtoRule>& r) {
  return prettyProtoRuleE(r.second._oprRuleE);
}

Doc prettyOpenProtoRuleAsClosedRule(const OpenProtoRule& r) {
  using namespace open_diduro_pretty;
  if (r._oprRuleAC.empty())
    return utils::aboveApart(prettyProtoRuleE(r._oprRuleE),
                             utils::nest(2, utils::aboveNoOverlap(Doc(), trivialVariantComment())));
  if (r._oprRuleAC.size() == 1) {
    const ProtoRuleAC& v = r._oprRuleAC.front();
    const Doc comment = v._rInfo._pracVariants.size() == 1 ? trivialVariantComment()
                                                           : multiComment(variantDoc(v));
    return utils::aboveApart(prettyProtoRuleACasE(v),
                             utils::nest(2, utils::aboveNoOverlap(prettyLoopBreakers(v._rInfo), comment)));
  }
  return variantList(r);
}

std::vector<Doc> openDiduroSections(const OpenDiduro& thy) {
  return diduroSections(prettySignaturePure, open_diduro_pretty::noCache, prettyOpenProtoRule,
                        prettyProof<NoInfo>, prettyTranslationElement, thy);
}

std::vector<Doc> openTranslatedDiduroSections(const OpenTranslatedDiduro& thy) {
  return diduroSections(prettySignaturePure, open_diduro_pretty::noCache, prettyOpenProtoRule,
                        prettyProof<NoInfo>,
                        [](const std::monostate&) { return emptyString(); }, thy);
}

std::vector<Doc> openDiffDiduroSections(const OpenDiffDiduro& thy) {
  return diffDiduroSections(prettySignaturePure, open_diduro_pretty::noCache, prettyEitherRule,
                            prettyDiffProof<NoInfo>,
                            prettyProof<NoInfo>, thy);
}

Doc prettyOpenDiduro(const OpenDiduro& thy) {
  return utils::vsep(openDiduroSections(thy));
}
Doc prettyOpenTranslatedDiduro(const OpenTranslatedDiduro& thy) {
  return utils::vsep(openTranslatedDiduroSections(thy));
}
Doc prettyOpenDiffDiduro(const OpenDiffDiduro& thy) {
  return utils::vsep(openDiffDiduroSections(thy));
}

std::string prettyOpenDiduroText(const OpenDiduro& thy) {
  return renderSections(openDiduroSections(thy));
}
std::string prettyOpenDiffDiduroText(const OpenDiffDiduro& thy) {
  return renderSections(openDiffDiduroSections(thy));
}

std::vector<DiffRuleEntry> mergeLeftRightRuleRun(const std::vector<DiffRuleEntry>& run) {
  using namespace open_diduro_pretty;
  // The last entry is the one the next entry towards the front merges with; entries set aside
  // stand in front of it.
  std::vector<Entry> rest;
  for (auto it = run.rbegin(); it != run.rend(); ++it) {
    if (rest.empty()) {
      rest.push_back(*it);
      continue;
    }
    std::optional<Combined> c = combine(*it, rest.back());
    if (!c) {
      rest.insert(rest.begin(), *it);
      continue;
    }
    rest.back() = std::move(c->merged);
    rest.insert(rest.end() - 1, c->replaced.begin(), c->replaced.end());
  }
  for (auto& e : rest) e = simplify(std::move(e));
  return rest;
}

}  // namespace diduro
