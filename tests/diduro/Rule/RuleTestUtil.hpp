// Small builders for rule tests: protocol and intruder rules of every kind over LNTerm facts.
#pragma once

#include <string>
#include <vector>

#include "Diduro/Rule/Rule.hpp"
#include "tests/diduro/Model/FactTestUtil.hpp"

namespace diduro::testing {

// The fact is linear; a test that needs a persistent one has to build the LNFact itself.
inline LNFact st(const char* name, std::vector<term::LNTerm> ts) {
  return protoFact(Linear, name, std::move(ts));
}
inline ProtoRuleName stand(const char* n) {
  return StandRule{n};
}
inline IntrRuleACInfo constr(const char* s) {
  return ConstrRule{utils::ByteString{s}};
}
// With the defaults the rule has no remaining applications and is neither a subterm nor a constant
// rule.
inline IntrRuleACInfo destr(const char* s, std::int64_t n = 0, bool sub = false, bool con = false) {
  return DestrRule{utils::ByteString{s}, n, sub, con};
}

// The variants hold one empty substitution, the trivial variant, and there are no loop breakers.
// This differs from an empty list of variants: the printer skips the trivial variant but prints a
// heading for an empty list.
inline ProtoRuleACInfo acInfo(ProtoRuleName n, RuleAttributes a = {}) {
  return ProtoRuleACInfo{std::move(n), std::move(a), {{term::LNSubstVFresh{}}}, {}};
}
// Attributes stay empty here; a test that needs variants, loop breakers or attributes changes the
// info of the result.
inline RuleAC protoAC(const char* name, std::vector<LNFact> ps, std::vector<LNFact> cs,
                      std::vector<LNFact> as = {}, std::vector<term::LNTerm> nv = {}) {
  return RuleAC{RuleACInfo{ProtoInfo<ProtoRuleACInfo>{acInfo(stand(name))}}, std::move(ps),
                std::move(cs), std::move(as), std::move(nv)};
}
inline RuleAC intrAC(IntrRuleACInfo i, std::vector<LNFact> ps, std::vector<LNFact> cs,
                     std::vector<LNFact> as = {}, std::vector<term::LNTerm> nv = {}) {
  return RuleAC{RuleACInfo{IntrInfo<IntrRuleACInfo>{std::move(i)}}, std::move(ps), std::move(cs),
                std::move(as), std::move(nv)};
}
// Restrictions and new variables start out empty, so tests that need either set them afterwards.
inline ProtoRuleE protoE(ProtoRuleName n, std::vector<LNFact> ps, std::vector<LNFact> cs,
                         std::vector<LNFact> as = {}, RuleAttributes a = {}) {
  return ProtoRuleE{ProtoRuleEInfo{std::move(n), std::move(a), {}},
                    std::move(ps),
                    std::move(cs),
                    std::move(as),
                    {}};
}

}  // namespace diduro::testing
