// Substitution into a process of 100,000 actions.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Diduro/Plico/ProcessSubst.hpp"
#include "tests/diduro/Plico/PlicoBuild.hpp"

namespace diduro {
namespace process_subst_scale_test {

using namespace plico_test;

// Pairs each variable with its image; the variables here are the typed kind.
PlicoSubst subst(std::vector<std::pair<PlicoLVar, PlicoTerm>> ps) {
  return term::substFromList<term::Name, PlicoLVar>(ps);
}

TEST(ProcessSubst, LongChain) {
  PlicoLVar x = pv("x"), y = pv("y");
  PP p = nil();
  for (int i = 0; i < 100000; ++i) p = act(out(v(x)), p);
  PP q = applyM(subst({{x, v(y)}}), p);
  // Looks at the first action alone; the comparison with r below covers the rest of the chain.
  EXPECT_EQ(q.actionIf()->act, PA(out(v(y))));
  // The same renaming over untyped variables, made from the slvar parts. As x and y have no type,
  // both routes must give equal processes.
  PP r = apply(term::substFromList<term::Name, term::LVar>({{x.slvar, term::varTerm(y.slvar)}}), p);
  EXPECT_EQ(q, r);
}

}  // namespace process_subst_scale_test
}  // namespace diduro
