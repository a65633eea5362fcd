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

// A merged entry with the projections that only repeat the other side: a side rule merged with a
// diff rule without projections stands on both sides until the rule of the other side comes.
struct Merged {
  Entry entry;
  bool copyL = false, copyR = false;
};
// The merged entry, preceded by the side rules it replaced; nothing when the two cannot merge.
struct Combined {
  std::vector<Entry> replaced;
  Merged merged;
};

Entry diffEntry(const ProtoRuleE& d, std::optional<LR> lr) {
  return DiffProtoRule{d, std::move(lr)};
}

// `old`, a projection of side `s`, gives way to `now`; it stays as a side rule of its own unless
// it only repeated the other side or is the same rule up to the diff label.
void keepReplaced(std::vector<Entry>& out, Side s, const OpenProtoRule& old, bool copy,
                  const OpenProtoRule& now) {
  if (!copy && !equalOpenRuleUpToDiffAnnotation(old, now)) out.emplace_back(SideRule{s, old});
}

std::optional<Combined> combine(const Entry& x, const Merged& hm) {
  const Entry& h = hm.entry;
  if (const auto* dx = std::get_if<DiffProtoRule>(&x)) {
    if (const auto* sh = std::get_if<SideRule>(&h)) {
      const bool left = sh->first == Side::LHS;
      if (!dx->_dprLeftRight)
        return Combined{{}, {diffEntry(dx->_dprRule, LR{sh->second, sh->second}), !left, left}};
      Combined c;
      const auto& [l, r] = *dx->_dprLeftRight;
      if (left) {
        keepReplaced(c.replaced, Side::LHS, l, false, sh->second);
        c.merged = {diffEntry(dx->_dprRule, LR{sh->second, r})};
      } else {
        keepReplaced(c.replaced, Side::RHS, r, false, sh->second);
        c.merged = {diffEntry(dx->_dprRule, LR{l, sh->second})};
      }
      return c;
    }
    const auto& dh = std::get<DiffProtoRule>(h);
    if (!dx->_dprLeftRight) {
      if (!dh._dprLeftRight) return std::nullopt;
      return Combined{{}, {diffEntry(dx->_dprRule, dh._dprLeftRight), hm.copyL, hm.copyR}};
    }
    if (!dh._dprLeftRight) return Combined{{}, {x}};
    if (equalOpenRuleUpToDiffAnnotation(dx->_dprLeftRight->first, dh._dprLeftRight->first) &&
        equalOpenRuleUpToDiffAnnotation(dx->_dprLeftRight->second, dh._dprLeftRight->second))
      return Combined{{}, {x}};
    return std::nullopt;
  }
  const auto& sx = std::get<SideRule>(x);
  const bool left = sx.first == Side::LHS;
  if (const auto* sh = std::get_if<SideRule>(&h)) {
    if (sx.first == sh->first) return std::nullopt;
    if (left) return Combined{{}, {diffEntry(sx.second._oprRuleE, LR{sx.second, sh->second})}};
    return Combined{{}, {diffEntry(sx.second._oprRuleE, LR{sh->second, sx.second})}};
  }
  const auto& dh = std::get<DiffProtoRule>(h);
  if (!dh._dprLeftRight) return Combined{{}, {diffEntry(dh._dprRule, LR{sx.second, sx.second}), !left, left}};
  Combined c;
  const auto& [hl, hr] = *dh._dprLeftRight;
  if (left) {
    keepReplaced(c.replaced, Side::LHS, hl, hm.copyL, sx.second);
    c.merged = {diffEntry(dh._dprRule, LR{sx.second, hr}), false, hm.copyR};
  } else {
    keepReplaced(c.replaced, Side::RHS, hr, hm.copyR, sx.second);
    c.merged = {diffEntry(dh._dprRule, LR{hl, sx.second}), hm.copyL, false};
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
  // `active` is what the next entry towards the front merges with; the entries set aside stand
  // in front of it, in `aside`, nearest last.
  std::vector<Entry> aside;
  std::optional<Merged> active;
  for (auto it = run.rbegin(); it != run.rend(); ++it) {
    if (!active) {
      active = Merged{*it};
      continue;
    }
    std::optional<Combined> c = combine(*it, *active);
    if (!c) {
      aside.push_back(*it);
      continue;
    }
    active = std::move(c->merged);
    for (auto r = c->replaced.rbegin(); r != c->replaced.rend(); ++r) aside.push_back(std::move(*r));
  }
  std::vector<Entry> out(aside.rbegin(), aside.rend());
  if (active) out.push_back(std::move(active->entry));
  for (auto& e : out) e = simplify(std::move(e));
  return out;
}

}  // namespace diduro
