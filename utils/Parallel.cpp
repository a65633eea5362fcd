#include "utils/Parallel.hpp"

#include <oneapi/tbb/global_control.h>

#include "utils/StackSize.hpp"

namespace utils {

void deepWorkerStacks() {
  // Never destroyed: the setting must outlive every parallel call, static destructors included.
  [[maybe_unused]] static const auto* control =
      new tbb::global_control(tbb::global_control::thread_stack_size, deepStack());
}

}  // namespace utils
