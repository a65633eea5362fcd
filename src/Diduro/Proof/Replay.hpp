// Replaying stored proofs against the solver rests on matching the cases of a stored step with the
// cases the solver gives, key by key: `mergeMapsWith`.
#pragma once

#include <map>
#include <type_traits>
#include <utility>

#include "utils/Lazy.hpp"

namespace diduro {

// The union of the keys of L and R, ascending; a key only in L gets lo(its value), only in R
// ro(its value), in both both(L's value, R's value). Each value is computed when first read.
template <class Lo, class Ro, class Both, class K, class A, class B, class C1>
auto mergeMapsWith(Lo lo, Ro ro, Both both, const std::map<K, A, C1>& l,
                   const std::map<K, B, C1>& r)
    -> std::map<K, utils::Lazy<std::decay_t<std::invoke_result_t<Lo&, const A&>>>, C1> {
  using V = std::decay_t<std::invoke_result_t<Lo&, const A&>>;
  static_assert(std::is_same_v<V, std::decay_t<std::invoke_result_t<Ro&, const B&>>> &&
                    std::is_same_v<V, std::decay_t<std::invoke_result_t<Both&, const A&, const B&>>>,
                "the three functions give values of one type");
  std::map<K, utils::Lazy<V>, C1> out;
  auto i = l.begin();
  auto j = r.begin();
  const auto less = l.key_comp();
  while (i != l.end() || j != r.end()) {
    if (j == r.end() || (i != l.end() && less(i->first, j->first))) {
      out.emplace_hint(out.end(), i->first, utils::Lazy<V>([lo, a = i->second] { return lo(a); }));
      ++i;
    } else if (i == l.end() || less(j->first, i->first)) {
      out.emplace_hint(out.end(), j->first, utils::Lazy<V>([ro, b = j->second] { return ro(b); }));
      ++j;
    } else {
      out.emplace_hint(out.end(), i->first,
                       utils::Lazy<V>([both, a = i->second, b = j->second] { return both(a, b); }));
      ++i;
      ++j;
    }
  }
  return out;
}

}  // namespace diduro
