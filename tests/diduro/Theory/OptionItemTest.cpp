// The options record: its defaults, the order of its fields, its debug text and its bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Diduro/Theory/OptionItem.hpp"
#include "tests/diduro/Theory/TheoryTestUtil.hpp"
#include "utils/Binary.hpp"
#include "utils/Show.hpp"

namespace diduro {
namespace option_item_test {

using B = std::vector<std::uint8_t>;

TEST(OptionRecord, DefaultsAndText) {
  const Option& d = defaultOption();
  EXPECT_EQ(d, Option{});
  EXPECT_EQ(d._openChainsLimit, utils::Integer(10));
  EXPECT_EQ(d._saturationLimit, utils::Integer(5));
  EXPECT_EQ(utils::show(d),
            "Option {_verboseOption = False, _precomputationOnlyOption = False, "
            "_transAllowPatternMatchinginLookup = False, _transProgress = False, "
            "_transReliable = False, _transReport = False, _stateChannelOpt = False, "
            "_asynchronousChannels = False, _compressEvents = False, _forcedInjectiveFacts = "
            "fromList [], _lemmasToProve = [], _openChainsLimit = 10, _saturationLimit = 5}");
  const Option o = forcedInjectiveFacts.set(lemmasToProve.set(d, {"a"}), {FactTag(FreshFact{})});
  const std::string s = utils::show(o);
  EXPECT_NE(s.find("_forcedInjectiveFacts = fromList [FreshFact], _lemmasToProve = [\"a\"]"),
            std::string::npos)
      << s;
  std::string at11;
  utils::showsPrec(at11, 11, d);
  EXPECT_TRUE(at11.starts_with("(Option {_verboseOption = False"));
}

TEST(OptionRecord, OrderBytesAndRoundTrip) {
  const Option& d = defaultOption();
  EXPECT_LT(saturationLimit.set(d, 4), d);
  EXPECT_LT(openChainsLimit.set(d, 100), verboseOption.set(d, true));
  // The first switch decides over every later field.
  Option late = d;
  late._compressEvents = true;
  late._saturationLimit = 1000;
  EXPECT_LT(late, verboseOption.set(d, true));
  // A set is a set however it was built.
  Option a = d, b = d;
  a._forcedInjectiveFacts = {FactTag(FreshFact{}), FactTag(ProtoFact{Linear, "S", 2})};
  b._forcedInjectiveFacts.insert(FactTag(ProtoFact{Linear, "S", 2}));
  b._forcedInjectiveFacts.insert(FactTag(FreshFact{}));
  EXPECT_EQ(a, b);

  // No constructor index: the first byte is the first switch.
  const B bytes = utils::toBytes(verboseOption.set(d, true));
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 0);
  for (const Option& o : {d, a, lemmasToProve.set(transReport.set(d, true), {"", "l"})})
    EXPECT_EQ(theorytest::roundTrip(o), o);
  const std::vector<Option> list{d, a};
  EXPECT_EQ(theorytest::roundTrip(list), list);
}

}  // namespace option_item_test
}  // namespace diduro
