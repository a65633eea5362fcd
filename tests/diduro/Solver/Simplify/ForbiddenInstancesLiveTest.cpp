// Exponentiation and pairing deductions outside the solver's normal form, on nodes that are
// instances of the Diffie-Hellman and bilinear-pairing intruder rules (their variants computed by
// a running Maude), and the switches that decide whether the checks run at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Simplify/Contradictions.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"

namespace diduro {
namespace forbidden_instances_live_test {

using ctest::conc;
using ctest::node;
using ctest::prem;
using systest::addNode;
using systest::fct;
using systest::protoInst;
using term::LNTerm;

const term::MaudeHandle& bpMaude() {
  static const term::MaudeHandle h = term::startMaude("maude", term::bpMaudeSig());
  return h;
}
const term::MaudeHandle& dhMaude() {
  static const term::MaudeHandle h = term::startMaude("maude", term::dhMaudeSig());
  return h;
}

// The Diffie-Hellman and pairing rules with their variants, computed once.
const std::vector<IntrRuleAC>& dhbpRules() {
  static const std::vector<IntrRuleAC> rs = [] {
    auto out = dhIntruderRules(false, bpMaude());
    auto bp = bpIntruderRules(false, bpMaude());
    out.insert(out.end(), bp.begin(), bp.end());
    return out;
  }();
  return rs;
}

std::string shownRules() {
  std::string out;
  for (const auto& r : dhbpRules()) out += utils::show(r) + "\n";
  return out;
}

std::optional<LNTerm> kTerm(DirTag d, const LNFact& f) {
  auto kv = kFactView(f);
  if (!kv || kv->first != d) return std::nullopt;
  return kv->second;
}
bool isVar(const LNTerm& t) {
  return term::getVar(t).has_value();
}
std::optional<term::FExp<LNTerm>> asExp(const LNTerm& t) {
  if (!t.isApp()) return std::nullopt;
  auto v = term::viewTerm2(t);
  if (auto* e = std::get_if<term::FExp<LNTerm>>(&v)) return *e;
  return std::nullopt;
}
std::optional<term::FPMult<LNTerm>> asPMult(const LNTerm& t) {
  if (!t.isApp()) return std::nullopt;
  auto v = term::viewTerm2(t);
  if (auto* m = std::get_if<term::FPMult<LNTerm>>(&v)) return *m;
  return std::nullopt;
}

// The destruction rule of the symbol with two premises and one conclusion that satisfies `p`.
RuleACInst destrVariant(std::string_view sym,
                        const std::function<bool(const LNFact&, const LNFact&, const LNFact&)>& p) {
  for (const auto& r : dhbpRules())
    if (isDRuleInfo(sym, r._rInfo) && r._rPrems.size() == 2 && r._rConcs.size() == 1 &&
        p(r._rPrems[0], r._rPrems[1], r._rConcs[0]))
      return ruleACIntrToRuleACInst(r);
  ADD_FAILURE() << "no such variant of _" << sym << " among\n" << shownRules();
  return RuleACInst{};
}

// [KD(b ^ x), KU(inv(x) * y)] --> [KD(b ^ y)]: the exponent of the result is the KU premise's
// only non-inverse factor.
RuleACInst expRemovingInverse() {
  return destrVariant(term::expSymString, [](const LNFact& p1, const LNFact& p2, const LNFact& c) {
    auto b = kTerm(UpK, p2);
    auto t = kTerm(DnK, c);
    if (!b || !t || !term::isProduct(*b) || !kTerm(DnK, p1)) return false;
    auto e = asExp(*t);
    return e && isVar(e->base) && isVar(e->exponent);
  });
}
// [KD(pmult(x, p)), KU(inv(x) * y)] --> [KD(pmult(y, p))].
RuleACInst pmultRemovingInverse() {
  return destrVariant(term::pmultSymString,
                      [](const LNFact& p1, const LNFact& p2, const LNFact& c) {
                        auto b = kTerm(UpK, p2);
                        auto t = kTerm(DnK, c);
                        if (!b || !t || !term::isProduct(*b) || !kTerm(DnK, p1)) return false;
                        auto m = asPMult(*t);
                        return m && isVar(m->scalar) && isVar(m->point);
                      });
}
// [KD(pmult(x, p)), KD(pmult(y, q))] --> [KD(em(p, q) ^ (x * y))].
RuleACInst emapGeneric() {
  return destrVariant(term::emapSymString, [](const LNFact& p1, const LNFact& p2, const LNFact& c) {
    auto m1 = kTerm(DnK, p1), m2 = kTerm(DnK, p2), t = kTerm(DnK, c);
    if (!m1 || !m2 || !t || !asPMult(*m1) || !asPMult(*m2)) return false;
    auto e = asExp(*t);
    return e && term::isProduct(e->exponent);
  });
}

RuleACInst substituted(const RuleACInst& r, const LNTerm& v, const LNTerm& by) {
  const std::vector<std::pair<term::LVar, LNTerm>> m{{*term::getVar(v), by}};
  const term::LNSubst s = term::substFromList(m);
  return term::Apply<RuleACInst>::apply(s, r);
}

System plain() {
  return emptySystem(SourceKind::RawSource, false);
}

const NodeId kI = node("i", 1), kJ = node("j", 2);

TEST(ForbiddenInstancesLive, NoNodesNothingForbidden) {
  EXPECT_FALSE(forbiddenExpInstance(plain()));
  EXPECT_FALSE(forbiddenBPInstance(plain()));
}

TEST(ForbiddenInstancesLive, ExpOfABaseNotYetDeducedIsAllowed) {
  const RuleACInst r = expRemovingInverse();
  ASSERT_FALSE(r._rConcs.empty());
  const LNTerm base = asExp(*kTerm(DnK, r._rConcs[0]))->base;
  const System s = addNode(plain(), kI, r);
  EXPECT_FALSE(forbiddenExpInstance(s));
  // Known to the adversary at j, but j is not ordered before i.
  const System known = addNode(s, kJ, protoInst("J", {}, {}, {kuFact(base)}));
  EXPECT_FALSE(forbiddenExpInstance(known));
  System before = known;
  before._sLessAtoms.insert(LessAtom{kJ, kI, Reason::Formula});
  EXPECT_TRUE(forbiddenExpInstance(before));
  EXPECT_FALSE(forbiddenBPInstance(before));
}

// The adversary cannot build a fresh secret himself, so taking it out of an exponentiation is no
// detour: [KD(~s ^ x), KU(inv(x) * y)] --> [KD(~s ^ y)] stays, and so does a private base.
TEST(ForbiddenInstancesLive, ExpOfAFreshOrPrivateBaseIsAllowed) {
  const RuleACInst r = expRemovingInverse();
  ASSERT_FALSE(r._rConcs.empty());
  const LNTerm base = asExp(*kTerm(DnK, r._rConcs[0]))->base;
  const LNTerm priv = term::fAppNoEq<LNTerm>(term::NoEq{"sk", 0, term::Private, term::Constructor},
                                             std::vector<LNTerm>{});
  EXPECT_TRUE(forbiddenExpInstance(addNode(plain(), kI, substituted(r, base, term::pubTerm("g")))));
  EXPECT_FALSE(
      forbiddenExpInstance(addNode(plain(), kI, substituted(r, base, term::freshTerm("s")))));
  EXPECT_FALSE(forbiddenExpInstance(addNode(plain(), kI, substituted(r, base, priv))));
}

TEST(ForbiddenInstancesLive, ScalarMultiplicationOfAFreshPointIsAllowed) {
  const RuleACInst r = pmultRemovingInverse();
  ASSERT_FALSE(r._rConcs.empty());
  const LNTerm point = asPMult(*kTerm(DnK, r._rConcs[0]))->point;
  EXPECT_FALSE(forbiddenBPInstance(addNode(plain(), kI, r)));
  EXPECT_FALSE(forbiddenBPInstance(
      addNode(plain(), kI, substituted(r, point, testing::var("p", term::LSortFresh, 40)))));
  EXPECT_TRUE(forbiddenBPInstance(addNode(plain(), kI, substituted(r, point, term::pubTerm("P")))));
}

// The pairing of two received protocol outputs: the first premise's message comes from a rule
// instance with the premises and conclusions of `first`, the second's from `second`.
System pairingOf(bool swapPremises, const RuleACInst& first, const RuleACInst& second) {
  RuleACInst em = emapGeneric();
  if (em._rPrems.size() != 2) return plain();
  const LNTerm m1 = *kTerm(DnK, em._rPrems[0]), m2 = *kTerm(DnK, em._rPrems[1]);
  if (swapPremises) std::swap(em._rPrems[0], em._rPrems[1]);
  const NodeId i = node("em", 1), a = node("ra", 2), b = node("rb", 3), z = node("z", 4),
               w = node("w", 5);
  auto recv = [](const LNTerm& m) {
    return systest::intrInst(IRecvRule{}, {outFact(m)}, {kdFact(m)});
  };
  auto withOut = [](RuleACInst r, const LNTerm& m) {
    r._rConcs = {outFact(m)};
    return r;
  };
  System s = addNode(plain(), i, em);
  s = addNode(s, a, recv(m1));
  s = addNode(s, b, recv(m2));
  s = addNode(s, z, withOut(first, m1));
  s = addNode(s, w, withOut(second, m2));
  s._sEdges.insert(Edge{conc(z, 0), prem(a, 0)});
  s._sEdges.insert(Edge{conc(w, 0), prem(b, 0)});
  s._sEdges.insert(Edge{conc(a, 0), prem(i, swapPremises ? 1 : 0)});
  s._sEdges.insert(Edge{conc(b, 0), prem(i, swapPremises ? 0 : 1)});
  return s;
}

TEST(ForbiddenInstancesLive, PairingOfProtocolOutputsOnlyInOneOrder) {
  // Signatures [[],[Out],[]] < [[St],[Out],[]].
  const RuleACInst small = protoInst("A", {}, {}), large = protoInst("B", {fct("St", {})}, {});
  EXPECT_FALSE(forbiddenBPInstance(pairingOf(false, small, large)));
  EXPECT_TRUE(forbiddenBPInstance(pairingOf(true, small, large)));
  // Equal signatures, whatever the names: neither order is forbidden.
  const RuleACInst small2 = protoInst("A2", {}, {});
  EXPECT_FALSE(forbiddenBPInstance(pairingOf(false, small, small2)));
  EXPECT_FALSE(forbiddenBPInstance(pairingOf(true, small, small2)));
}

TEST(ForbiddenInstancesLive, ChecksRunOnlyUnderTheirSwitches) {
  const RuleACInst er = expRemovingInverse();
  ASSERT_FALSE(er._rConcs.empty());
  System expSys = addNode(plain(), kI, er);
  expSys = addNode(expSys, kJ,
                   protoInst("J", {}, {}, {kuFact(asExp(*kTerm(DnK, er._rConcs[0]))->base)}));
  expSys._sLessAtoms.insert(LessAtom{kJ, kI, Reason::Formula});
  const RuleACInst pr = pmultRemovingInverse();
  ASSERT_FALSE(pr._rConcs.empty());
  const System bpSys = addNode(
      plain(), kI, substituted(pr, asPMult(*kTerm(DnK, pr._rConcs[0]))->point, term::pubTerm("P")));

  const ProofContext none = soltest::context(), dh{SignatureWithMaude(dhMaude())},
                     bp{SignatureWithMaude(bpMaude())};
  auto has = [](const ProofContext& pc, const System& s, const Contradiction& c) {
    const auto cs = contradictions(pc, s);
    return std::find(cs.begin(), cs.end(), c) != cs.end();
  };
  struct Row {
    const char* name;
    const ProofContext* pc;
    bool exp, bp;
  };
  for (const Row& r : {Row{"no switch", &none, false, false},
                       Row{"Diffie-Hellman", &dh, true, false}, Row{"pairing", &bp, true, true}}) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(has(*r.pc, expSys, ForbiddenExp{}), r.exp);
    EXPECT_EQ(has(*r.pc, bpSys, ForbiddenBP{}), r.bp);
    EXPECT_FALSE(has(*r.pc, expSys, ForbiddenBP{}));
  }
}

}  // namespace forbidden_instances_live_test
}  // namespace diduro
