// The term layer's unifier and matcher (the free part solved natively, the rest through the
// handle) against Maude asked the whole problem at once, on seeded random problems of every
// builtin theory; and answers that are the same text whatever the session asked before.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include "Fixtures.hpp"
#include "term/Unify.hpp"
#include "term/maude/Queries.hpp"

namespace term {
namespace differential_live_test {

using namespace maude::testing;

// ---- Comparing answers up to renaming ----------------------------------------------------------

// The least text of a unifier over all renamings of its range variables to v.0, v.1, ...;
// unifiers in the random problems have few range variables, and only variables of one sort are
// permuted among themselves.
std::string canonText(const LNSubstVFresh& s) {
  std::vector<LVar> range = varsRangeVFresh(s);
  std::sort(range.begin(), range.end(),
            [](const LVar& a, const LVar& b) { return a.sort < b.sort; });
  std::vector<std::size_t> perm(range.size());
  for (std::size_t i = 0; i < perm.size(); ++i) perm[i] = i;
  std::string best;
  bool first = true;
  do {
    bool sorted = true;
    for (std::size_t i = 0; i < perm.size(); ++i)
      if (range[perm[i]].sort != range[i].sort) sorted = false;
    if (!sorted) continue;
    std::map<LVar, LNTerm> ren;
    for (std::size_t i = 0; i < perm.size(); ++i)
      ren.emplace(range[perm[i]],
                  varTerm(LVar("v", range[perm[i]].sort, static_cast<std::int64_t>(i))));
    std::string text;
    for (const auto& [v, t] : s.svMap)
      text += show(varTerm(v)) + "->" + show(applyMapTerm<Name, LVar>(ren, t)) + ";";
    if (first || text < best) best = std::move(text);
    first = false;
  } while (std::next_permutation(perm.begin(), perm.end()));
  return best;
}

std::vector<std::string> canonSet(const std::vector<LNSubstVFresh>& us) {
  std::vector<std::string> out;
  for (const auto& u : us) out.push_back(canonText(u));
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<LNSubstVFresh> freshOf(const std::vector<maude::RawSubst<Name>>& raw) {
  std::vector<LNSubstVFresh> out;
  for (const auto& r : raw) out.push_back(LNSubstVFresh{{r.begin(), r.end()}});
  return out;
}

std::vector<LNSubst> freeOf(const std::vector<maude::RawSubst<Name>>& raw) {
  std::vector<LNSubst> out;
  for (const auto& r : raw) out.push_back(LNSubst{{r.begin(), r.end()}});
  std::sort(out.begin(), out.end());
  return out;
}

// ---- Random problems per theory ----------------------------------------------------------------

struct Theory {
  std::string name;
  MaudeSig sig;
  // A random term of at most the given depth over the given leaves.
  std::function<LNTerm(std::mt19937&, int, const std::vector<LNTerm>&)> gen;
};

LNTerm pick(std::mt19937& rng, const std::vector<LNTerm>& xs) {
  return xs[rng() % xs.size()];
}

template <class F>
std::vector<LNTerm> some(std::mt19937& rng, std::size_t lo, std::size_t hi, F&& f) {
  std::vector<LNTerm> out;
  std::size_t n = lo + rng() % (hi - lo + 1);
  for (std::size_t i = 0; i < n; ++i) out.push_back(f());
  return out;
}

NoEq gSym() {
  return NoEq{"g", 1, Public, Constructor};
}

// Leaves and a pair or a unary free symbol around AC applications of `ac`, with `extra`
// producing the theory's own shapes.
Theory acTheory(std::string name, MaudeSig sig, ACSym ac,
                std::function<LNTerm(std::mt19937&, int, const std::vector<LNTerm>&)> extra = {}) {
  MaudeSig s = mappend(sig, funSymMaudeSig(gSym()));
  auto gen = [ac, extra](auto& self, std::mt19937& rng, int depth,
                         const std::vector<LNTerm>& leaves) -> LNTerm {
    if (depth == 0) return pick(rng, leaves);
    auto sub = [&] { return self(self, rng, depth - 1, leaves); };
    switch (rng() % (extra ? 6 : 5)) {
      case 0:
        return pick(rng, leaves);
      case 1:
        return pair(sub(), sub());
      case 2:
        return fAppNoEq<LNTerm>(gSym(), {sub()});
      case 5:
        return extra(rng, depth, leaves);
      default:
        return fAppAC(ac, some(rng, 2, 3, sub));
    }
  };
  return Theory{std::move(name), s, [gen](std::mt19937& rng, int d, const std::vector<LNTerm>& l) {
                  return gen(gen, rng, d, l);
                }};
}

const std::vector<LNTerm>& subjectLeaves();

std::vector<Theory> theories() {
  std::vector<Theory> out;
  out.push_back(acTheory("multiset", msetMaudeSig(), Union));
  out.push_back(
      acTheory("xor", xorMaudeSig(), Xor,
               [](std::mt19937&, int, const std::vector<LNTerm>&) { return fAppZero<LNTerm>(); }));
  auto dhShapes = [](std::mt19937& rng, int, const std::vector<LNTerm>& l) {
    switch (rng() % 3) {
      case 0:
        return fAppExp(pick(rng, l), pick(rng, l));
      case 1:
        return fAppInv(pick(rng, l));
      default:
        return fAppOne<LNTerm>();
    }
  };
  out.push_back(acTheory("dh", dhMaudeSig(), Mult, dhShapes));
  out.push_back(
      acTheory("bp", bpMaudeSig(), Mult, [](std::mt19937& rng, int, const std::vector<LNTerm>& l) {
        switch (rng() % 3) {
          case 0:
            return fAppPMult(pick(rng, l), pick(rng, l));
          case 1:
            return fAppEMap(pick(rng, l), pick(rng, l));
          default:
            return fAppExp(pick(rng, l), pick(rng, l));
        }
      }));
  // Natural numbers: sums of natural-number leaves and, in patterns, message variables (which
  // Maude narrows). A subject is a term of a sort: a message variable of a subject is a
  // constant, and a sum over it would be ill-sorted.
  Theory nat = acTheory("nat", natMaudeSig(), NatPlus);
  nat.gen = [](std::mt19937& rng, int depth, const std::vector<LNTerm>& leaves) {
    const bool subject = &leaves == &subjectLeaves();
    std::vector<LNTerm> natLeaves = {fAppNatOne<LNTerm>(), natTerm("n")};
    if (!subject) natLeaves.insert(natLeaves.end(), {natVar("i", 10), natVar("j", 11)});
    for (const auto& l : leaves)
      if (auto v = getVar(l); v && ((!subject && v->sort == LSortMsg) || v->sort == LSortNat))
        natLeaves.push_back(l);
    auto sum = [&] {
      return fAppAC(NatPlus, some(rng, 2, 3, [&] { return pick(rng, natLeaves); }));
    };
    if (depth == 0 || rng() % 3 == 0) return rng() % 2 ? sum() : pick(rng, natLeaves);
    return pair(sum(), rng() % 2 ? sum() : pick(rng, leaves));
  };
  out.push_back(nat);
  // A user equation: unification modulo the axioms leaves it alone.
  MaudeSig user = mappend(symEncMaudeSig(), funSymMaudeSig(gSym()));
  out.push_back(
      Theory{"user", user, [](std::mt19937& rng, int depth, const std::vector<LNTerm>& l) {
               std::function<LNTerm(int)> g = [&](int d) -> LNTerm {
                 if (d == 0 || rng() % 3 == 0) return pick(rng, l);
                 return rng() % 2 ? senc(g(d - 1), g(d - 1)) : sdec(g(d - 1), g(d - 1));
               };
               return g(depth);
             }});
  return out;
}

const std::vector<LNTerm>& patternLeaves() {
  static const std::vector<LNTerm> l = {msgVar("x", 0),   msgVar("y", 1), msgVar("z", 2),
                                        freshVar("n", 3), pubTerm("a"),   pubTerm("b"),
                                        freshTerm("k")};
  return l;
}
// Subject variables: some share a name and index with a pattern variable.
const std::vector<LNTerm>& subjectLeaves() {
  static const std::vector<LNTerm> l = {msgVar("v", 5),   msgVar("w", 6), msgVar("x", 0),
                                        freshVar("m", 7), natVar("l", 8), pubTerm("a"),
                                        pubTerm("b"),     freshTerm("k")};
  return l;
}

LNSubst randomInstance(std::mt19937& rng, const Theory& th, const LNTerm& p) {
  LNSubst s;
  for (const auto& v : varsVTerm(p)) {
    if (v.sort == LSortFresh) {
      s.sMap.emplace(v, rng() % 2 ? freshTerm("k") : freshVar("m", 7));
    } else if (v.sort == LSortNat || th.name == "nat") {
      s.sMap.emplace(
          v, rng() % 2 ? natTerm("n") : fAppAC(NatPlus, {natVar("l", 8), fAppNatOne<LNTerm>()}));
    } else {
      s.sMap.emplace(v, th.gen(rng, 1, subjectLeaves()));
    }
  }
  return s;
}

struct Tally {
  int problems = 0, skipped = 0, solved = 0;
};

constexpr std::size_t kCap = 300;

// Maude asked the whole problem, with no local shortcut.
std::vector<maude::RawSubst<Name>> maudeUnify(const MaudeHandle& h,
                                              const maude::TermPairs<Name>& eqs) {
  maude::Limits l;
  l.maxUnifiers = kCap;
  return maude::detail::unify(h.process(), l, maude::NameSortOf{}, eqs, false, false);
}

void compareUnification(const Theory& th, const MaudeHandle& h, const LNTerm& a, const LNTerm& b,
                        Tally& tally) {
  ++tally.problems;
  std::vector<maude::RawSubst<Name>> ref;
  std::vector<LNSubstVFresh> ours;
  try {
    ref = maudeUnify(h, {{a, b}});
    maude::Limits l;
    l.maxUnifiers = kCap;
    const MaudeHandle capped = h.withLimits(l);
    ours = unifyLNTerm({{a, b}}, &capped);
  } catch (const utils::FatalError& e) {
    if (std::string(e.what()).find("more than") == std::string::npos) throw;
    ++tally.skipped;
    return;
  }
  if (!ref.empty()) ++tally.solved;
  EXPECT_EQ(canonSet(ours), canonSet(freshOf(ref)))
      << th.name << ": " << show(a) << " =? " << show(b);
  // Each of ours unifies: AC normal forms are equal terms.
  for (const auto& u : ours) {
    LNSubst s = substFromVFresh(u);
    EXPECT_EQ(applyVTerm(s, a), applyVTerm(s, b))
        << th.name << ": " << show(a) << " =? " << show(b);
  }
}

void compareMatching(const Theory& th, const MaudeHandle& h, const LNTerm& t, const LNTerm& p,
                     Tally& tally) {
  ++tally.problems;
  maude::Limits l;
  l.maxUnifiers = kCap;
  std::vector<LNSubst> ours, ref;
  try {
    ref = freeOf(maude::matchModuloAxioms(h.process(), l, {{t, p}}));
    const MaudeHandle capped = h.withLimits(l);
    ours = solveMatchLNTerm(matchWith(t, p), &capped);
  } catch (const utils::FatalError& e) {
    if (std::string(e.what()).find("more than") == std::string::npos) throw;
    ++tally.skipped;
    return;
  }
  if (!ref.empty()) ++tally.solved;
  std::sort(ours.begin(), ours.end());
  EXPECT_EQ(ours, ref) << th.name << ": " << show(p) << " matched against " << show(t);
  for (const auto& m : ours)
    EXPECT_EQ(applyVTerm(m, p), t) << th.name << ": " << show(p) << " <= " << show(t);
}

TEST(MaudeDifferentialLive, UnificationAndMatchingAgreeWithMaudeOnRandomProblems) {
  for (const Theory& th : theories()) {
    MaudeHandle h = startMaude("maude", mappend(pairMaudeSig(), th.sig));
    std::mt19937 rng(20240 + th.name.size());
    Tally unif, match;
    for (int i = 0; i < 150; ++i) {
      LNTerm a = th.gen(rng, 2, patternLeaves());
      // Half the problems share the top symbol, so that most reach the theory.
      LNTerm b = th.gen(rng, 2, patternLeaves());
      if (i % 2 == 0 && a.isApp() && b.isApp() && a.sym() != b.sym())
        b = th.gen(rng, 2, patternLeaves());
      compareUnification(th, h, a, b, unif);
      LNTerm p = th.gen(rng, 2, patternLeaves());
      LNTerm t =
          i % 3 == 0 ? th.gen(rng, 2, subjectLeaves()) : applyVTerm(randomInstance(rng, th, p), p);
      compareMatching(th, h, t, p, match);
    }
    // The problems are not all trivial, and few hit the cap.
    EXPECT_GT(unif.solved, 10) << th.name;
    EXPECT_GT(match.solved, 60) << th.name;
    EXPECT_LT(unif.skipped + match.skipped, 15) << th.name;
  }
}

// Subject variables are constants: after the free part binds z to v, matching y ∪ v against
// 'b' ∪ w must not bind v.
TEST(MaudeDifferentialLive, SubjectVariablesStayConstantsInTheRest) {
  MaudeHandle h = startMaude("maude", mappend(pairMaudeSig(), msetMaudeSig()));
  LNTerm z = msgVar("z"), y = msgVar("y", 1), v = msgVar("v", 2), w = msgVar("w", 3),
         b = pubTerm("b");
  EXPECT_TRUE(solveMatchLNTerm(matchWith(pair(v, mun({b, w})), pair(z, mun({y, z}))), &h).empty());
  // With the subject's own variable where z is bound, there is exactly one matcher.
  auto ms = solveMatchLNTerm(matchWith(pair(v, mun({b, v})), pair(z, mun({y, z}))), &h);
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].sMap,
            (std::map<LVar, LNTerm>{{LVar("z", LSortMsg, 0), v}, {LVar("y", LSortMsg, 1), b}}));
  // A pattern variable named like a subject variable is still a pattern variable.
  LNTerm x = msgVar("x");
  EXPECT_EQ(solveMatchLNTerm(matchWith(mun({x, b}), mun({x, y})), &h).size(), 2u);
}

// Sorts of natural-number sums and the units of products and xor, against Maude's answers.
TEST(MaudeDifferentialLive, NaturalNumberSortsAndUnitsAgreeWithMaude) {
  MaudeSig sig =
      mappend(pairMaudeSig(), mappend(natMaudeSig(), mappend(dhMaudeSig(), xorMaudeSig())));
  MaudeHandle h = startMaude("maude", sig);
  LNTerm x = msgVar("x"), y = msgVar("y", 1), t = natVar("t", 2),
         p = varTerm(LVar("p", LSortPub, 3));
  LNTerm one = fAppNatOne<LNTerm>();
  EXPECT_EQ(fAppAC(Mult, std::vector<LNTerm>{}), fAppOne<LNTerm>());
  EXPECT_EQ(fAppAC(Xor, std::vector<LNTerm>{}), fAppZero<LNTerm>());
  EXPECT_EQ(sortOfLNTerm(fAppAC(NatPlus, {p, one})), LSortMsg);
  EXPECT_EQ(sortOfLNTerm(fAppAC(NatPlus, {x, one})), LSortNat);
  struct Case {
    LNTerm a, b;
    std::size_t unifiers;
  } cases[] = {
      {fAppAC(NatPlus, {x, one}), y, 1},  // x becomes a natural number
      {t, fAppAC(NatPlus, {p, one}), 0},  // an ill-sorted sum is no natural number
      {x, fAppAC(NatPlus, {pair(x, x), one}), 0},
      {pair(x, fAppAC(Mult, std::vector<LNTerm>{})), pair(x, fAppOne<LNTerm>()), 1},
      {pair(fAppAC(NatPlus, {x, one}), x), pair(y, t), 1},
  };
  for (const auto& c : cases) {
    auto ours = unifyLNTerm({{c.a, c.b}}, &h);
    auto ref = maudeUnify(h, {{c.a, c.b}});
    EXPECT_EQ(ours.size(), c.unifiers) << show(c.a) << " =? " << show(c.b);
    EXPECT_EQ(canonSet(ours), canonSet(freshOf(ref))) << show(c.a) << " =? " << show(c.b);
    // The factored form says the same.
    auto f = unifyLNTermFactored({{c.a, c.b}}, &h);
    std::vector<LNSubstVFresh> composed;
    for (const auto& u : f.fresh) composed.push_back(composeVFresh(u, f.common));
    EXPECT_EQ(canonSet(composed), canonSet(ours)) << show(c.a) << " =? " << show(c.b);
  }
}

// ---- Determinism -------------------------------------------------------------------------------

std::vector<std::pair<LNTerm, LNTerm>> acProblems() {
  std::vector<std::pair<LNTerm, LNTerm>> out;
  Theory th = theories()[0];
  std::mt19937 rng(77);
  while (out.size() < 300) {
    LNTerm a = fAppAC(Union, some(rng, 2, 3, [&] { return th.gen(rng, 1, patternLeaves()); }));
    LNTerm b = fAppAC(Union, some(rng, 2, 3, [&] { return th.gen(rng, 1, patternLeaves()); }));
    out.emplace_back(a, b);
  }
  return out;
}

std::string answerText(const std::vector<LNSubstVFresh>& us) {
  std::string out;
  for (const auto& u : us)
    out += show(std::vector<std::pair<LVar, LNTerm>>(u.svMap.begin(), u.svMap.end())) + "\n";
  return out;
}

std::string matcherText(const std::vector<LNSubst>& ms) {
  std::string out;
  for (const auto& m : ms)
    out += show(std::vector<std::pair<LVar, LNTerm>>(m.sMap.begin(), m.sMap.end())) + "\n";
  return out;
}

TEST(MaudeDifferentialLive, AnswersAreTheSameTextInAnyOrderAndFromManyThreads) {
  const auto problems = acProblems();
  const MaudeSig sig = mappend(pairMaudeSig(), mappend(msetMaudeSig(), funSymMaudeSig(gSym())));
  maude::Limits capped;
  capped.maxUnifiers = 2000;
  auto answer = [&](const MaudeHandle& h, std::size_t i) {
    const auto& [a, b] = problems[i];
    return answerText(unifyLNTerm({{a, b}}, &h)) + "|" +
           matcherText(solveMatchLNTerm(matchWith(b, a), &h));
  };
  std::vector<std::string> expected(problems.size());
  {
    MaudeHandle h = startMaude("maude", sig).withLimits(capped);
    for (std::size_t i = 0; i < problems.size(); ++i) expected[i] = answer(h, i);
  }
  // Backwards on a fresh handle: every answer comes from a session with another history.
  {
    MaudeHandle h = startMaude("maude", sig).withLimits(capped);
    for (std::size_t i = problems.size(); i-- > 0;) EXPECT_EQ(answer(h, i), expected[i]) << i;
  }
  // Sixteen threads at once on one fresh handle, each in its own shuffled order.
  MaudeHandle shared = startMaude("maude", sig).withLimits(capped);
  std::atomic<int> differ = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::size_t> order(problems.size());
      for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(t)));
      for (std::size_t i : order)
        if (answer(shared, i) != expected[i]) ++differ;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(differ.load(), 0);
  // The bridge alone, without the memo, in shuffled order against a process asked in order.
  auto texts = [](const std::vector<maude::RawSubst<Name>>& rs) {
    std::string out;
    for (const auto& r : rs) out += show(r) + "\n";
    return out;
  };
  maude::MaudeProcess inOrder("maude", moduleDesc(sig));
  std::vector<std::string> base;
  for (const auto& [a, b] : problems)
    base.push_back(texts(maude::unifyModuloAxioms(inOrder, capped, {{a, b}})));
  maude::MaudeProcess bare("maude", moduleDesc(sig), false);
  std::vector<std::size_t> order(problems.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  for (std::size_t i : order) {
    const auto& [a, b] = problems[i];
    EXPECT_EQ(texts(maude::unifyModuloAxioms(bare, capped, {{a, b}})), base[i]) << i;
  }
}

}  // namespace differential_live_test
}  // namespace term
