#include "utils/Parallel.hpp"

#include <oneapi/tbb/global_control.h>

#include "utils/StackSize.hpp"

namespace utils {

// Never destroyed: the setting must outlive every parallel call, static destructors included. The
// pointer has external linkage so that the store is kept and the leak checker sees the object as
// reachable.
tbb::global_control* deepWorkerStacksControl = nullptr;

void deepWorkerStacks() {
  [[maybe_unused]] static const bool set = [] {
    deepWorkerStacksControl =
        new tbb::global_control(tbb::global_control::thread_stack_size, deepStack());
    return true;
  }();
}

}  // namespace utils
