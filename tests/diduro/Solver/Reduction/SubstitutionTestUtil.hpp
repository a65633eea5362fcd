// For tests that compare the substitution step with its shortcuts on and off: a scope that sets
// the switch and restores it, and the cases of a run as one text.
#pragma once

#include <string>
#include <vector>

#include "Diduro/Solver/Reduction/Reduction.hpp"
#include "Diduro/Solver/Reduction/Substitution.hpp"
#include "utils/Show.hpp"

namespace diduro::substtest {

class ShortcutsScope {
 public:
  explicit ShortcutsScope(bool on) : before_(subst_detail::shortcuts()) {
    subst_detail::setShortcuts(on);
  }
  ~ShortcutsScope() { subst_detail::setShortcuts(before_); }
  ShortcutsScope(const ShortcutsScope&) = delete;
  ShortcutsScope& operator=(const ShortcutsScope&) = delete;

 private:
  bool before_;
};

// Each case's result, system and fresh counter, in case order.
template <class A>
std::string printedCases(const std::vector<RunCase<A>>& cs) {
  std::string out;
  for (const auto& [rs, fresh] : cs) {
    out += utils::show(rs.first) + "\n" + utils::show(rs.second) + "\nfresh " +
           fresh.next().toString() + "\n--\n";
  }
  return out;
}

}  // namespace diduro::substtest
