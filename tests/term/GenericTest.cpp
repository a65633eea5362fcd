// Terms over a variable type of another layer: the term layer asks only for order, a hash and a
// debug text.
#include <gtest/gtest.h>

#include "term/Classes.hpp"
#include "term/Codec.hpp"
#include "term/Subst.hpp"

namespace other {

// A process-language-like variable: a name and an optional type.
struct PVar {
  std::string name;
  std::optional<std::string> type;
  friend bool operator==(const PVar&, const PVar&) = default;
  friend auto operator<=>(const PVar&, const PVar&) = default;
};
inline std::uint64_t hashValue(const PVar& v) {
  return term::hashBytes(v.name) ^ (v.type ? 1 : 0);
}
inline void showsPrec(std::string& out, int, const PVar& v) {
  out += v.name;
}

}  // namespace other

namespace generic_test {

using namespace term;
using PTerm = VTerm<Name, other::PVar>;
using PL = Lit<Name, other::PVar>;

PTerm pv(const char* n) {
  return PTerm::lit(PL::var(other::PVar{n, std::nullopt}));
}

TEST(Generic, TermsOverAnotherVariableType) {
  static_assert(IsVar<other::PVar>);
  PTerm t = fAppAC(Mult, {pv("b"), pv("a")});
  EXPECT_EQ(t.args()[0], pv("a"));
  EXPECT_TRUE(t.hasVars());
  EXPECT_FALSE(t.maxVarIndexSmall());
  EXPECT_EQ(utils::show(t), "(a*b)");
  // Typing the variables into LVars rebuilds the normal form under the new order.
  LNTerm l = mapLits<Lit<Name, LVar>>(t, [](const PL& x) {
    int i = x.getVar().name == "a" ? 2 : 1;
    return Lit<Name, LVar>::var(LVar(x.getVar().name, LSortMsg, i));
  });
  EXPECT_EQ(utils::show(l), "(b.1*a.2)");
  // Substitutions and the order on them work over any variable type.
  Subst<Name, other::PVar> s{{{other::PVar{"a", std::nullopt}, pv("c")}}};
  EXPECT_EQ(applyVTerm(s, t), fAppAC(Mult, {pv("b"), pv("c")}));
  EXPECT_EQ(varsVTerm(t), (std::vector<other::PVar>{{"a", std::nullopt}, {"b", std::nullopt}}));
}

}  // namespace generic_test
