// The limits of source precomputation: their record text, order and binary form.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Diduro/Solver/Sources/Sources.hpp"
#include "utils/Binary.hpp"
#include "utils/Show.hpp"

namespace diduro {
namespace sources_test {

using utils::Integer;

// The fields print in declaration order, the flag as True or False.
TEST(SourceParameters, RecordTextAndAccessors) {
  const IntegerParameters p{10, 5, true};
  EXPECT_EQ(utils::show(p),
            "IntegerParameters {_paramOpenChainsLimit = 10, _paramSaturationLimit = 5, "
            "_showSaturationSteps = True}");
  std::string out;
  // Precedence 11 is that of a function argument, so the whole record gains parentheses, which the
  // top-level text above lacks. The negative limit inside a field gets none of its own.
  utils::showsPrec(out, 11, IntegerParameters{-3, 0, false});
  EXPECT_EQ(out,
            "(IntegerParameters {_paramOpenChainsLimit = -3, _paramSaturationLimit = 0, "
            "_showSaturationSteps = False})");
  EXPECT_EQ(paramSaturationLimit.get(p), Integer(5));
  // Setting and modifying return new records and leave p as it was: the modify below still sees 10
  // as the first limit, not 7.
  EXPECT_EQ(paramOpenChainsLimit.set(p, 7), (IntegerParameters{7, 5, true}));
  EXPECT_EQ(showSaturationSteps.modify(p, [](bool b) { return !b; }),
            (IntegerParameters{10, 5, false}));
}

TEST(SourceParameters, FieldsCompareInOrder) {
  EXPECT_LT((IntegerParameters{10, 5, false}), (IntegerParameters{10, 5, true}));
  // An earlier field outweighs the later ones: 1 < 2 decides, although 99 > 0 and true > false.
  EXPECT_LT((IntegerParameters{1, 99, true}), (IntegerParameters{2, 0, false}));
  EXPECT_LT((IntegerParameters{2, 4, true}), (IntegerParameters{2, 5, false}));
}

TEST(SourceParameters, EncodingKeepsLongAndNegativeLimits) {
  // This is 2^32, one more than the largest unsigned 32-bit value, so big and -big both need the
  // long form.
  const Integer big = Integer::fromString("4294967296").value();
  for (const IntegerParameters& p :
       {IntegerParameters{10, 5, true}, IntegerParameters{big, -7, false},
        IntegerParameters{-big, 0, true}}) {
    EXPECT_EQ(utils::fromBytes<IntegerParameters>(utils::toBytes(p)), p) << utils::show(p);
  }
  // No constructor byte: the first limit in the short form, then the second, then the flag.
  EXPECT_EQ(utils::toBytes(IntegerParameters{10, -1, true}),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 10, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1}));
  // Beyond 32 bits: the long form's marker byte and a positive sign.
  const auto bytes = utils::toBytes(IntegerParameters{big, 5, false});
  // The assertion ends the test here if the encoding is too short, before the two bytes are
  // indexed.
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 1);
  try {
    // The first 0 selects the short form, which takes four more bytes, but one is left, so
    // decoding stops inside the first limit.
    utils::fromBytes<IntegerParameters>(std::vector<std::uint8_t>{0, 0});
    FAIL() << "two bytes decoded";
  } catch (const utils::DecodeError& e) {
    EXPECT_EQ(std::string(e.what()), "not enough bytes");
  }
}

}  // namespace sources_test
}  // namespace diduro
