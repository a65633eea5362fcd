/*
 * Gives change indicators their text and runs a list of erased steps as one, feeding every case
 * left by a step to the next; the abort for `whileChanging` sits here too, outside the template.
 */
#include "Diduro/Solver/Reduction/Reduction.hpp"

namespace diduro {

std::string_view changeIndicatorText(ChangeIndicator c) {
  return c == Changed ? "Changed" : "Unchanged";
}

void showsPrec(std::string& out, int /*prec*/, ChangeIndicator c) {
  out += changeIndicatorText(c);
}

std::string showChangeIndicators(const std::vector<ChangeIndicator>& cs) {
  std::string out = "[";
  for (std::size_t i = 0; i < cs.size(); ++i) {
    if (i) out += ',';
    out += changeIndicatorText(cs[i]);
  }
  return out + "]";
}

Reduction<ChangeIndicator> applyChangeList(std::vector<Reduction<Unit>> changes) {
  if (changes.empty()) return pure(Unchanged);
  return [changes = std::move(changes)](const ProofContext& pc, RedState st) {
    Cases<Unit> cur;
    cur.emplace_back(Unit{}, std::move(st));
    for (const auto& change : changes) {
      // Such a step neither adds nor drops cases, so each state is edited where it lies and `cur`
      // keeps its order.
      if (change.oneCase()) {
        for (auto& c : cur) change.runInPlace(pc, c.second);
        continue;
      }
      if (cur.size() == 1) {
        cur = change(pc, std::move(cur.front().second));
        continue;
      }
      // Two cases that split into 2 and 0 leave two, both from the first; once `cur` is empty,
      // later steps have nothing to run on.
      Cases<Unit> next;
      for (auto& c : cur)
        for (auto& d : change(pc, std::move(c.second))) next.push_back(std::move(d));
      cur = std::move(next);
    }
    Cases<ChangeIndicator> out;
    out.reserve(cur.size());
    for (auto& c : cur) out.emplace_back(Changed, std::move(c.second));
    return out;
  };
}

namespace reduction_detail {
void noFixedPoint() {
  utils::fatal("whileChanging: no fixed point after 100000 passes");
}
}  // namespace reduction_detail

}  // namespace diduro
