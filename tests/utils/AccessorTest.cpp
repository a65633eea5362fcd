/*
 * Checks accessors that read, replace or transform one part of a record and return a changed copy.
 * Field accessors for a small record are composed with a list index, so that an update deep inside
 * still yields the whole record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/Accessor.hpp"

namespace accessor_test {

using namespace utils;

struct Rule {
  std::string _rName;
  std::vector<std::string> _rPrems;
  bool operator==(const Rule&) const = default;
};

constexpr auto rName = field(&Rule::_rName);
constexpr auto rPrems = field(&Rule::_rPrems);
auto rPrem(std::size_t i) {
  return compose(rPrems, nthL<std::string>(i));
}

TEST(Accessor, FieldGetSetModify) {
  const Rule r{"Init", {"Fr(k)", "In(x)"}};
  EXPECT_EQ(rName.get(r), "Init");
  EXPECT_EQ(rName.set(r, "Resp"), (Rule{"Resp", {"Fr(k)", "In(x)"}}));
  EXPECT_EQ(rName.modify(r, [](std::string n) { return n + "_1"; }), (Rule{"Init_1", r._rPrems}));
  EXPECT_EQ(r._rName, "Init");  // the original is untouched
}

TEST(Accessor, ListElementInsideARecord) {
  const Rule r{"Init", {"Fr(k)", "In(x)", "St(k)"}};
  EXPECT_EQ(rPrem(1).get(r), "In(x)");
  EXPECT_EQ(rPrem(1).set(r, "In(y)"), (Rule{"Init", {"Fr(k)", "In(y)", "St(k)"}}));
  EXPECT_EQ(rPrem(2).modify(r, [](std::string f) { return "!" + f; }),
            (Rule{"Init", {"Fr(k)", "In(x)", "!St(k)"}}));
  // Three premises have indices 0 to 2, so 3 is the first one refused. Setting in an empty list
  // throws as well instead of growing it.
  EXPECT_THROW(rPrem(3).get(r), FatalError);
  EXPECT_THROW(nthL<int>(0).set({}, 1), FatalError);
}

}  // namespace accessor_test
