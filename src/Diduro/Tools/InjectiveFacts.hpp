// Injective facts: linear facts whose first term names at most one live instance at a time,
// because every rule that produces one either creates the identifier fresh or copies it from
// exactly one consumed instance. For each such tag the analysis records how every pair
// component of every later term position evolves along the copies, so that the solver may
// equate or order two instances that share an identifier. A wrong claim here lets the solver
// prove false lemmas, so every doubt leaves the tag out.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Diduro/Model/Fact.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "Diduro/Tools/MonotonicBehaviour.hpp"
#include "term/FunSym.hpp"
#include "term/LTerm.hpp"
#include "utils/Lazy.hpp"

namespace diduro {

// One inner list per term position after the identifier, one behaviour per component.
using Behaviours = std::vector<std::vector<MonotonicBehaviour>>;

// The components along the right spine of nested pairs: ⟨a, ⟨b, c⟩⟩ gives a, b, c, while
// ⟨⟨a, b⟩, c⟩ gives ⟨a, b⟩ and c. A term that is no pair is its one component.
std::vector<term::LNTerm> pairComponents(const term::LNTerm& t);

// The term cut into exactly n components along the right spine, the last being the remainder.
// n below 1, or a term with fewer than n components, breaks an invariant of the analysis
// (FatalError).
std::vector<term::LNTerm> shapeTerm(const term::LNTerm& t, std::int64_t n);

// For every term after the first, as many `Unspecified` as it has pair components. A fact
// without terms cannot be injective (FatalError).
Behaviours unspecifiedShape(const std::vector<term::LNTerm>& terms);

// The least upper bound: `Unspecified` below everything, `Unstable` on top, `Increasing` above
// `Constant` and `StrictlyIncreasing`, `Decreasing` above `Constant` and `StrictlyDecreasing`.
MonotonicBehaviour joinBehaviour(MonotonicBehaviour a, MonotonicBehaviour b);

// Element-wise, outer and inner lists each as long as the shorter operand.
Behaviours joinBehaviours(const Behaviours& a, const Behaviours& b);

using SubtermPairs = std::vector<std::pair<term::LNTerm, term::LNTerm>>;

// The pairs (s, t) of the rule's embedded restrictions that are exactly an atom s ⊏ t; anything
// nested under a connective or quantifier says nothing for every copy and is ignored. A bound
// variable in such an atom is an internal error.
SubtermPairs restrictionSubtermPairs(const ProtoRuleEInfo& info);

// The pairs of a rule, converted on first use only: most copies are decided before they are
// needed, and a malformed restriction must not fail a rule that never needs them.
using LazySubtermPairs = utils::Lazy<SubtermPairs>;
LazySubtermPairs lazySubtermPairs(const ProtoRuleEInfo& info);

// How one component evolves from the consumed instance (`old`) to the produced one (`now`):
// equal, occurring one inside the other not below a reducible symbol, or ordered by the rule's
// restriction; otherwise `Unstable`.
MonotonicBehaviour instanceBehaviour(const LazySubtermPairs& pairs, const term::FunSig& reducible,
                                     const term::LNTerm& old, const term::LNTerm& now);

// The behaviours of a copy from premise p to conclusion c, each position cut into the number of
// components the shape gives it; as far as the shortest of the three reaches.
Behaviours copyBehaviours(const LazySubtermPairs& pairs, const term::FunSig& reducible,
                          const LNFact& p, const LNFact& c, const Behaviours& shape);

// The candidate tags, each with the shape its behaviours will have (all `Unspecified`): linear
// tags that some single rule both consumes and produces. A shape holds at most as many
// components per position as any premise of the tag in any rule has, since the solver cuts
// every premise of the tag into that many.
std::map<FactTag, Behaviours> candidateShapes(const std::vector<ProtoRuleE>& rules);

// The injective tags among the candidates with the behaviours of their positions.
InjectiveFactInstances simpleInjectiveFactInstances(const term::FunSig& reducible,
                                                    const std::vector<ProtoRuleE>& rules);

}  // namespace diduro
