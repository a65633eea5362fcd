// Diff theories for the driver's tests: read from a short text, with the intruder rules a front
// end gives them (plain rules in the two side caches, diff-mode rules labelled in the two diff
// caches) and the default diff lemma, closed with a Maude of their own signature.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Driver/DriverDiff.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Tools/IntruderRules.hpp"

namespace diduro::diffdrivertest {

inline OpenDiffDiduro withDiffIntruderRules(OpenDiffDiduro thy) {
  const term::MaudeSig& sig = thy._diffThySignature._sigMaudeInfo;
  // Computed before `thy` is moved into the adders: `sig` lies inside it.
  const std::vector<IntrRuleAC> plain = builtinIntruderRules(false, sig);
  std::vector<IntrRuleAC> diff = builtinIntruderRules(true, sig);
  for (IntrRuleAC& r : diff) r = addIntrRuleLabels_addRuleLabel(std::move(r));
  return addIntrRuleACsDiffBothDiff(diff, addIntrRuleACsDiffBoth(plain, std::move(thy)));
}

// The items between "begin" and "end" of a diff theory named D, with the default diff lemma.
inline OpenDiffDiduro readDiff(const std::string& items,
                               const std::vector<std::string>& flags = {}) {
  auto r = reader::parseOpenDiffDiduroString(flags, "diduro D\nbegin\n" + items + "\nend\n");
  if (r.index() == 0) {
    ADD_FAILURE() << std::get<0>(r).str();
    return defaultOpenDiffDiduro(false);
  }
  return withDiffIntruderRules(addDefaultDiffLemma(std::get<1>(std::move(r))));
}

inline SignatureWithMaude maudeFor(const OpenDiffDiduro& thy) {
  return toSignatureWithMaude("maude", thy._diffThySignature);
}

inline ClosedDiffDiduro closeDiff(const OpenDiffDiduro& thy, bool autoSources = false) {
  return closeDiffDiduroWithMaude(maudeFor(thy), thy, autoSources);
}

// Each side rule as "L:name" or "R:name", in item order.
inline std::vector<std::string> sideRuleNames(const ClosedDiffDiduro& thy) {
  std::vector<std::string> out;
  for (const auto& item : thy._diffThyItems)
    if (const auto* r = std::get_if<EitherRuleItem<ClosedProtoRule>>(&item))
      out.push_back((r->rule.first == Side::LHS ? "L:" : "R:") +
                    getRuleName(r->rule.second._cprRuleAC));
  return out;
}

}  // namespace diduro::diffdrivertest
