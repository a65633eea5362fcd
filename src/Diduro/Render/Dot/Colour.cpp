// Colours of rule instances (by class, from our light palette) and of clusters (by name).
#include <gmpxx.h>

#include <cmath>
#include <cstdio>

#include "Diduro/Render/Dot.hpp"
#include "utils/Utf8.hpp"

namespace diduro::dot {

// The result indexes the four groups in nodeColorMap, so a new class also needs a larger array,
// one more size in the lightColorGroups call and a wider loop there. Intruder kinds not named in a
// test fall to 1, the class of protocol rules other than FreshRule.
int ruleColorClass(const RuleACInst& r) {
  if (const auto* i = std::get_if<IntrInfo<IntrRuleACInfo>>(&r._rInfo)) {
    const IntrRuleACInfo& k = i->info;
    if (std::holds_alternative<DestrRule>(k) || std::holds_alternative<IEqualityRule>(k)) return 0;
    if (std::holds_alternative<ConstrRule>(k) || std::holds_alternative<CoerceRule>(k) ||
        std::holds_alternative<PubConstrRule>(k) || std::holds_alternative<NatConstrRule>(k) ||
        std::holds_alternative<FreshConstrRule>(k))
      return 2;
    if (std::holds_alternative<ISendRule>(k)) return 3;
    return 1;
  }
  const auto& p = std::get<ProtoInfo<ProtoRuleACInstInfo>>(r._rInfo).info;
  return std::holds_alternative<FreshRule>(p._praciName) ? 3 : 1;
}

NodeColorMap nodeColorMap(const System& s) {
  std::vector<const RuleACInst*> groups[4];
  // Position in a group follows node order and forms the second half of the palette key.
  for (const auto& [v, r] : s._sNodes) groups[ruleColorClass(r)].push_back(&r);
  std::map<utils::ColourGroupIndex, utils::HSV<utils::Rational>> palette;
  for (auto& [k, c] : utils::lightColorGroups(utils::Rational(18, 360),
                                              {static_cast<std::int64_t>(groups[0].size()),
                                               static_cast<std::int64_t>(groups[1].size()),
                                               static_cast<std::int64_t>(groups[2].size()),
                                               static_cast<std::int64_t>(groups[3].size())}))
    palette.insert_or_assign(k, c);
  NodeColorMap out;
  for (std::int64_t k = 0; k < 4; ++k) {
    for (std::size_t i = 0; i < groups[k].size(); ++i) {
      const RuleACInst& r = *groups[k][i];
      std::optional<utils::RGB> own;
      if (const auto* p = std::get_if<ProtoInfo<ProtoRuleACInstInfo>>(&r._rInfo))
        own = p->info._praciAttributes.ruleColor;
      // A rule with its own colour still takes up a palette slot, because the group sizes count
      // it.
      if (!own) {
        auto it = palette.find({k, static_cast<std::int64_t>(i)});
        own = utils::hsvToRGB(it != palette.end() ? it->second
                                                  : utils::HSV<utils::Rational>{0, 1, 1});
      }
      // Keyed by rule info, not by node: instances with equal info share one entry, and the last
      // one visited sets its colour.
      out.insert_or_assign(r._rInfo, *own);
    }
  }
  return out;
}

std::string clusterColor(std::string_view name) {
  const std::string base = graph::extractBaseName(name).value_or("Undefined");
  // Wrapping signed arithmetic, done in unsigned to stay defined.
  std::uint64_t h = 7;
  // The decoder moves i forward, so the loop has no step. For "A", h becomes 7 * 31 + 65 = 282,
  // which is also the hue.
  for (std::size_t i = 0; i < base.size();) h = h * 31 + utils::nextCodePointLenient(base, i);
  const auto hs = static_cast<std::int64_t>(h);
  // The remainder takes the sign of hs; -10 becomes 350, so d lies in 0..359.
  const std::int64_t d = ((hs % 360) + 360) % 360;
  const utils::RGBDouble rgb =
      utils::hsvToRGB(utils::HSV<double>{static_cast<double>(d) / 360.0 * 360.0, 0.75, 0.85});
  auto byte = [](double x) { return static_cast<int>(std::floor(x * 255)); };
  char buf[16];
  // The constant 76 prints as 4C, the alpha pair after red, green and blue.
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", byte(rgb.channelRed), byte(rgb.channelGreen),
                byte(rgb.channelBlue), 76);
  return buf;
}

}  // namespace diduro::dot
