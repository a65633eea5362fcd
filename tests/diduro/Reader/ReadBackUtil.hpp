// What a printed theory must keep when it is read back: shared by the read-back tests and the
// readers' fuzz target, which must judge a round trip alike.
#pragma once
#include <variant>

#include "Diduro/Theory/DiduroObject.hpp"

namespace read_back_util {

// A lemma keeps the text it was read from, which printing restates; nothing else may change.
inline diduro::OpenDiduro withoutLemmaTexts(diduro::OpenDiduro thy) {
  for (auto& item : thy._thyItems)
    if (auto* l = std::get_if<diduro::LemmaItem<diduro::ProofSkeleton>>(&item))
      l->lemma._lPlaintext.clear();
  return thy;
}
inline diduro::OpenDiffDiduro withoutLemmaTexts(diduro::OpenDiffDiduro thy) {
  for (auto& item : thy._diffThyItems)
    if (auto* l = std::get_if<diduro::EitherLemmaItem<diduro::ProofSkeleton>>(&item))
      l->lemma.second._lPlaintext.clear();
  return thy;
}

}  // namespace read_back_util
