// A theory's options: the switches set from the theory text or by the caller, the fact tags that
// closing treats as injective without analysis, the lemmas the caller asked to prove and the two
// limits of source precomputation. Every new theory starts from `defaultOption`.
#pragma once

#include <compare>
#include <set>
#include <string>
#include <vector>

#include "Diduro/Model/FactType.hpp"
#include "utils/Accessor.hpp"
#include "utils/Integer.hpp"
#include "utils/Reflect.hpp"

namespace diduro {

struct Option {
  bool _verboseOption = false;
  bool _precomputationOnlyOption = false;
  // The seven translation switches are carried for the translation of processes into rules,
  // which lies outside the library; nothing here reads them.
  bool _transAllowPatternMatchinginLookup = false;
  bool _transProgress = false;
  bool _transReliable = false;
  bool _transReport = false;
  bool _stateChannelOpt = false;
  bool _asynchronousChannels = false;
  bool _compressEvents = false;
  std::set<FactTag> _forcedInjectiveFacts;
  // Exactly one empty name skips the wellformedness check of these names.
  std::vector<std::string> _lemmasToProve;
  utils::Integer _openChainsLimit = utils::Integer(10);
  utils::Integer _saturationLimit = utils::Integer(5);

  friend bool operator==(const Option&, const Option&) = default;
  friend std::strong_ordering operator<=>(const Option&, const Option&) = default;
};
ORVEL_RECORD(Option, _verboseOption, _precomputationOnlyOption, _transAllowPatternMatchinginLookup,
             _transProgress, _transReliable, _transReport, _stateChannelOpt, _asynchronousChannels,
             _compressEvents, _forcedInjectiveFacts, _lemmasToProve, _openChainsLimit,
             _saturationLimit)

// Nine false switches, no forced tags, no lemma names, limits 10 and 5.
inline const Option& defaultOption() {
  static const Option d{};
  return d;
}

inline constexpr auto verboseOption = utils::field(&Option::_verboseOption);
inline constexpr auto precomputationOnlyOption = utils::field(&Option::_precomputationOnlyOption);
inline constexpr auto transAllowPatternMatchinginLookup =
    utils::field(&Option::_transAllowPatternMatchinginLookup);
inline constexpr auto transProgress = utils::field(&Option::_transProgress);
inline constexpr auto transReliable = utils::field(&Option::_transReliable);
inline constexpr auto transReport = utils::field(&Option::_transReport);
inline constexpr auto stateChannelOpt = utils::field(&Option::_stateChannelOpt);
inline constexpr auto asynchronousChannels = utils::field(&Option::_asynchronousChannels);
inline constexpr auto compressEvents = utils::field(&Option::_compressEvents);
inline constexpr auto forcedInjectiveFacts = utils::field(&Option::_forcedInjectiveFacts);
inline constexpr auto lemmasToProve = utils::field(&Option::_lemmasToProve);
inline constexpr auto openChainsLimit = utils::field(&Option::_openChainsLimit);
inline constexpr auto saturationLimit = utils::field(&Option::_saturationLimit);

}  // namespace diduro
