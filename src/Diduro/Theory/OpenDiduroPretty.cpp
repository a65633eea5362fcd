// The printers of open rules and open theories, and the merging of side rules back into the diff
// rules of their name before a closed diff theory is printed.
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "Diduro/Model/Signature.hpp"
#include "Diduro/Proof/Pretty.hpp"
#include "Diduro/Rule/RuleText.hpp"
#include "Diduro/Theory/DiduroPretty.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Theory/RuleCache.hpp"
#include "term/MaudeSig.hpp"
#include "term/Pretty.hpp"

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

// Intruder rules written in the theory, in the form the reader reads them.
Doc writtenIntruderRules(const std::vector<IntrRuleAC>& rs) {
  std::vector<Doc> ds;
  ds.reserve(rs.size());
  for (const auto& r : rs) ds.push_back(prettyIntrRuleAC(r));
  return utils::vsep(ds);
}

// ---- the signature as reading builds it again ---------------------------------------------------

Doc listed(std::string_view kw, const std::vector<Doc>& ds) {
  if (ds.empty()) return Doc();
  return utils::hang(utils::keyword_(kw), 4, utils::fsep(utils::punctuate(utils::text(","), ds)));
}

// What the builtin and function items of a trace theory declare again when they are read: those
// items print at their own places, and the signature only what they leave.
term::MaudeSig declaredByItems(const OpenDiduro& thy) {
  term::MaudeSig covered;
  for (const auto& item : thy._thyItems) {
    const auto* t = std::get_if<TranslationItem<TranslationElement>>(&item);
    if (!t) continue;
    if (const auto* b = std::get_if<SignatureBuiltin>(&t->element)) {
      for (const term::Builtin& row : term::builtinMaudeSigs())
        if (row.name == b->name && row.sig) covered = term::mappend(covered, *row.sig);
    } else if (const auto* f = std::get_if<FunctionTypingInfo>(&t->element)) {
      const auto& [name, info] = std::get<0>(f->typing);
      covered.stFunSyms.insert(
          term::NoEq{name.bytes, std::get<0>(info), std::get<1>(info), std::get<2>(info)});
    }
  }
  return covered;
}

// The builtin theories and declared functions of `sig` that `covered` leaves out.
Doc declarationsBeyond(const term::MaudeSig& sig, const term::MaudeSig& covered) {
  std::vector<Doc> builtins;
  for (const auto& [on, known, name] :
       {std::tuple{sig.enableDH, covered.enableDH, "diffie-hellman"},
        std::tuple{sig.enableBP, covered.enableBP, "bilinear-pairing"},
        std::tuple{sig.enableMSet, covered.enableMSet, "multiset"},
        std::tuple{sig.enableXor, covered.enableXor, "xor"},
        std::tuple{sig.enableNat, covered.enableNat, "natural-numbers"}})
    if (on && !known) builtins.push_back(utils::text(name));
  std::vector<Doc> funs;
  for (const auto& f : sig.stFunSyms) {
    if (covered.stFunSyms.count(f) || term::implicitFunSig().count(term::FunSym(f))) continue;
    std::string d = f.name + "/" + std::to_string(f.arity);
    std::vector<std::string> attrs;
    if (f.privacy == term::Private) attrs.push_back("private");
    if (f.constructability == term::Destructor) attrs.push_back("destructor");
    for (std::size_t i = 0; i < attrs.size(); ++i) d += (i ? ", " : " [") + attrs[i];
    if (!attrs.empty()) d += ']';
    funs.push_back(utils::text(d));
  }
  return utils::vcat({listed("builtins:", builtins), listed("functions:", funs)});
}

// The equations `covered` leaves out, marked convergent when they were declared so.
Doc equationsBeyond(const term::MaudeSig& sig, const term::MaudeSig& covered) {
  std::vector<Doc> eqs;
  for (const auto& r : sig.stRules)
    if (!covered.stRules.count(r) && !term::pairRules().count(r))
      eqs.push_back(term::prettyCtxtStRule(r));
  return listed(sig.convergent ? "equations [convergent]:" : "equations:", eqs);
}

// The switches of an options block; the two that builtins switch on print with their builtins.
Doc optionsDoc(const Option& o) {
  static const std::vector<std::pair<const char*, bool Option::*>> table{
      {"translation-progress", &Option::_transProgress},
      {"translation-allow-pattern-lookups", &Option::_transAllowPatternMatchinginLookup},
      {"translation-state-optimisation", &Option::_stateChannelOpt},
      {"translation-asynchronous-channels", &Option::_asynchronousChannels},
      {"translation-compress-events", &Option::_compressEvents},
  };
  std::vector<Doc> on;
  for (const auto& [name, field] : table)
    if (o.*field) on.push_back(utils::text(name));
  return listed("options:", on);
}

// The place of the last builtin or function item.
std::optional<std::size_t> lastDeclaration(const OpenDiduro& thy) {
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < thy._thyItems.size(); ++i) {
    const auto* t = std::get_if<TranslationItem<TranslationElement>>(&thy._thyItems[i]);
    if (t && (std::holds_alternative<SignatureBuiltin>(t->element) ||
              std::holds_alternative<FunctionTypingInfo>(t->element)))
      last = i;
  }
  return last;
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
  if (!dh._dprLeftRight)
    return Combined{{}, {diffEntry(dh._dprRule, LR{sx.second, sx.second}), !left, left}};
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
    const Doc comment =
        v._rInfo._pracVariants.size() == 1 ? trivialVariantComment() : multiComment(variantDoc(v));
    return utils::aboveApart(
        prettyProtoRuleACasE(v),
        utils::nest(2, utils::aboveNoOverlap(prettyLoopBreakers(v._rInfo), comment)));
  }
  return variantList(r);
}

std::vector<Doc> openDiduroSections(const OpenDiduro& thy) {
  using namespace open_diduro_pretty;
  const term::MaudeSig covered = declaredByItems(thy);
  const std::optional<std::size_t> last = lastDeclaration(thy);
  const auto sigDoc = [&](const SignaturePure& s) {
    const term::MaudeSig& sig = s._sigMaudeInfo;
    return utils::vcat({declarationsBeyond(sig, covered),
                        last ? Doc() : equationsBeyond(sig, covered), optionsDoc(thy._thyOptions)});
  };
  // Equations and intruder rules name declared functions: with declaration items, they follow
  // the last one.
  const auto cacheDoc = [&](const std::vector<IntrRuleAC>& rs) {
    return last ? Doc() : writtenIntruderRules(rs);
  };
  const auto after = [&](std::size_t i) {
    if (!last || i != *last) return Doc();
    return utils::aboveApart(equationsBeyond(thy._thySignature._sigMaudeInfo, covered),
                             writtenIntruderRules(thy._thyCache));
  };
  return diduroSections(sigDoc, cacheDoc, prettyOpenProtoRule, prettyProof<NoInfo>,
                        prettyTranslationElement, thy, after);
}

std::vector<Doc> openTranslatedDiduroSections(const OpenTranslatedDiduro& thy) {
  return diduroSections(
      prettySignaturePure, open_diduro_pretty::writtenIntruderRules, prettyOpenProtoRule,
      prettyProof<NoInfo>, [](const std::monostate&) { return emptyString(); }, thy);
}

std::vector<Doc> openDiffDiduroSections(const OpenDiffDiduro& thy) {
  using namespace open_diduro_pretty;
  const auto sigDoc = [](const SignaturePure& s) {
    const term::MaudeSig& sig = s._sigMaudeInfo;
    return utils::vcat({declarationsBeyond(sig, {}), equationsBeyond(sig, {})});
  };
  // Reading an intruder rule adds it to all four caches; printed once, it reads back to the same.
  const bool oneCache = thy._diffThyCacheLeft == thy._diffThyCacheRight &&
                        thy._diffThyCacheLeft == thy._diffThyDiffCacheLeft &&
                        thy._diffThyCacheLeft == thy._diffThyDiffCacheRight;
  int cachesPrinted = 0;
  const auto cacheDoc = [&](const std::vector<IntrRuleAC>& rs) {
    return cachesPrinted++ == 0 || !oneCache ? writtenIntruderRules(rs) : Doc();
  };
  return diffDiduroSections(sigDoc, cacheDoc, prettyEitherRule, prettyDiffProof<NoInfo>,
                            prettyProof<NoInfo>, thy, true);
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
    for (auto r = c->replaced.rbegin(); r != c->replaced.rend(); ++r)
      aside.push_back(std::move(*r));
  }
  std::vector<Entry> out(aside.rbegin(), aside.rend());
  if (active) out.push_back(std::move(active->entry));
  for (auto& e : out) e = simplify(std::move(e));
  return out;
}

}  // namespace diduro
