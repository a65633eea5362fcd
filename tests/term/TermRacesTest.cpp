// Builders racing with releases of equal terms. Outside sanitizer builds a lookup reads the table
// without its lock and may meet a node that is dying, freed or already rebuilt from the same
// memory; this test makes that happen often and checks that every build still yields the right
// node and that every count balances. It also runs in the release tree, where that path exists.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "term/LTerm.hpp"

namespace term_races_test {

using namespace term;

LNTerm build(int k) {
  // Counted variables (large indices), so that every node can die and its memory be reused.
  NoEq h{"h", 2, Public, Constructor};
  LNTerm acc = varTerm(LVar("r", LSortMsg, 5'000'000 + k));
  for (int i = 0; i < 40; ++i)
    acc = fAppNoEq(h, {acc, varTerm(LVar("s", LSortMsg, 5'000'100 + (i + k) % 3))});
  return acc;
}

TEST(TermRaces, BuildersAndReleasersOfEqualTerms) {
  auto& factory = TermFactory<Lit<Name, LVar>>::instance();
  const std::size_t before = factory.liveNodes();
  constexpr int kTerms = 6;
  constexpr int kThreads = 8;
  constexpr int kRounds = 4000;
  {
    // The first half stay alive throughout (lookups of live shared nodes); the second half live
    // only while some thread holds them (lookups race with their release and reuse).
    std::vector<LNTerm> held;
    for (int k = 0; k < kTerms / 2; ++k) held.push_back(build(k));
    std::atomic<int> wrong{0};
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t) {
      ts.emplace_back([&, t] {
        std::vector<LNTerm> mine;
        for (int round = 0; round < kRounds; ++round) {
          const int k = (t + round) % kTerms;
          LNTerm x = build(k);
          if (x.size() != 81) ++wrong;
          if (k < kTerms / 2 && x.identity() != held[static_cast<std::size_t>(k)].identity())
            ++wrong;
          // Keep a few for a while, so that counts go up and down from several threads.
          if (round % 3 == 0) mine.push_back(std::move(x));
          if (mine.size() > 4) mine.erase(mine.begin());
        }
      });
    }
    for (auto& th : ts) th.join();
    EXPECT_EQ(wrong.load(), 0);
    for (int k = 0; k < kTerms / 2; ++k)
      EXPECT_EQ(build(k).identity(), held[static_cast<std::size_t>(k)].identity());
  }
  // Every count came back to zero: nothing leaked, and nothing was freed early (which would have
  // left a node in the table or broken a build above).
  EXPECT_EQ(factory.liveNodes(), before);
}

}  // namespace term_races_test
