// A chain of ten thousand steps, an ordinary stored proof, goes through every whole-proof pass on a
// worker thread of the task scheduler (whose stack is small) without exhausting it: folded,
// printed, encoded and decoded, read back, compared and released.
#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>

#include "Diduro/Proof/Pretty.hpp"
#include "Diduro/Proof/Status.hpp"
#include "Diduro/Reader/ProofScript.hpp"
#include "tests/diduro/Proof/ProofTestUtil.hpp"
#include "utils/Binary.hpp"
#include "utils/Doc.hpp"

namespace diduro {
namespace deep_chain_test {

TEST(ProofDeepChain, TenThousandStepsOnAWorkerThread) {
  constexpr std::size_t kSteps = 10000;
  const auto mainThread = std::this_thread::get_id();
  tbb::task_arena arena(1, 0);  // no slot for this thread: the work runs on a worker
  std::promise<void> done;
  arena.enqueue([&] {
    try {
      EXPECT_NE(std::this_thread::get_id(), mainThread);
      const ProofSkeleton chain = prooftest::simplifyChain(kSteps);
      const auto annotated = mapProofInfo([](NoInfo) { return std::optional<int>(1); }, chain);
      EXPECT_EQ(proofStatus(annotated), IncompleteProof);

      const std::string text = utils::render(prettyProof(chain));
      EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), kSteps);

      const auto bytes = utils::toBytes(chain);
      EXPECT_TRUE(utils::fromBytes<ProofSkeleton>(bytes) == chain);

      auto read = reader::parseString({}, "chain", reader::startProofSkeleton(), text);
      ASSERT_EQ(read.index(), 1u) << std::get<0>(read).str();
      EXPECT_TRUE(std::get<1>(read) == chain);
      EXPECT_TRUE(annotated.children().at("").isComputed());
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  done.get_future().get();
}

}  // namespace deep_chain_test
}  // namespace diduro
