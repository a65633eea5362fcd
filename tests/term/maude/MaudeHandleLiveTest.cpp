// The handle as the term layer uses it: started for a signature, shared by copies, ended with
// the last copy, and plugged into the term layer's unifier and matcher as the equational solver.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "Fixtures.hpp"
#include "term/Codec.hpp"
#include "term/Unify.hpp"
#include "term/maude/Deadline.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "term/maude/Queries.hpp"

namespace term {
namespace maude_handle_live_test {

using namespace maude::testing;
using Set = std::multiset<std::string>;

template <class S>
std::vector<std::pair<LVar, LNTerm>> bindings(const S& s) {
  if constexpr (requires { s.svMap; }) {
    return {s.svMap.begin(), s.svMap.end()};
  } else {
    return {s.sMap.begin(), s.sMap.end()};
  }
}

template <class Ss>
Set showSubsts(const Ss& ss) {
  Set out;
  for (const auto& s : ss) out.insert(show(bindings(s)));
  return out;
}

const MaudeHandle& dh() {
  static const MaudeHandle h = startMaude("maude", goldenSig("dh"));
  return h;
}

const LNTerm x = msgVar("x"), y = msgVar("y", 1), z = msgVar("z", 2);
const LNTerm a = pubTerm("a"), g = pubTerm("g"), k = freshTerm("k"), l = freshTerm("l");

TEST(MaudeHandleLive, StartFailureNamesThePath) {
  try {
    startMaude("/no/such/maude", goldenSig("free"));
    FAIL() << "started";
  } catch (const utils::ProcessError& e) {
    EXPECT_NE(std::string(e.what()).find("/no/such/maude"), std::string::npos);
  }
}

TEST(MaudeHandleLive, CopiesShareOneProcessWhichEndsWithTheLast) {
  pid_t pid = 0;
  {
    MaudeHandle h = startMaude("maude", goldenSig("free"));
    MaudeHandle copy = h;
    EXPECT_EQ(&copy.process(), &h.process());
    EXPECT_EQ(nf_(fAppFst(pair(x, y)), copy), false);
    MaudeHandle other = startMaude("maude", goldenSig("free"));
    EXPECT_NE(&other.process(), &h.process());
    EXPECT_TRUE(other == h);  // the signature decides, not the process
    EXPECT_EQ(h <=> dh(), goldenSig("free") <=> goldenSig("dh"));
    EXPECT_EQ(h.path(), "maude");
    // The debug text is the signature's, at any precedence.
    std::string hs, ss;
    utils::showsPrec(hs, 11, h);
    utils::showsPrec(ss, 11, h.sig());
    EXPECT_EQ(hs, ss);
    EXPECT_EQ(utils::show(h), utils::show(goldenSig("free")));
    // The first query's process is the one a later query finds.
    auto st = h.process().starts();
    EXPECT_EQ(norm_(fAppFst(pair(a, y)), h), a);
    EXPECT_EQ(h.process().starts(), st);
    ASSERT_TRUE(h.process().pid().has_value());
    pid = *h.process().pid();
  }
  // Ended and reaped: no such process, not even a zombie.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(MaudeHandleLive, TermLayerUnifiesThroughTheHandle) {
  // exp(g, x) = exp(g, y*z): the free part peels exp, Maude solves x = y*z modulo AC.
  auto us = unifyLNTerm({{fAppExp(g, x), fAppExp(g, mult({y, z}))}}, &dh());
  ASSERT_EQ(us.size(), 1u);
  EXPECT_EQ(show(bindings(us[0])).find("x.0:Msg -> mult("), 1u) << show(bindings(us[0]));
  EXPECT_TRUE(unifiableLNTerms(pair(x, mult({y, k})), pair(a, mult({l, k})), &dh()));
  EXPECT_FALSE(unifiableLNTerms(pair(x, mult({y, k})), pair(a, l), &dh()));
  auto f = unifyLNTermFactored({{pair(x, mult({y, k})), pair(a, mult({l, k}))}}, &dh());
  EXPECT_EQ(show(bindings(f.common)), "{x.0:Msg -> 'a'}");
  ASSERT_EQ(f.fresh.size(), 1u);
  auto ms = solveMatchLNTerm(matchWith(pair(a, mult({k, l})), pair(x, mult({y, z}))), &dh());
  EXPECT_EQ(showSubsts(ms), (Set{"{x.0:Msg -> 'a', y.1:Msg -> ~'k', z.2:Msg -> ~'l'}",
                                 "{x.0:Msg -> 'a', y.1:Msg -> ~'l', z.2:Msg -> ~'k'}"}));
}

TEST(MaudeHandleLive, VariantsAndNormalForms) {
  // The destructor template of exponentiation has 48 variants; the first is the identity.
  auto vs = computeVariants(list({x, y, fAppExp(x, y)}), dh());
  ASSERT_EQ(vs.size(), 48u);
  for (const auto& [v, t] : vs[0].svMap) EXPECT_TRUE(t.isLit()) << show(varTerm(v));
  LNTerm e = fAppExp(fAppExp(g, k), fAppInv(k));
  EXPECT_EQ(norm_(e, dh()), g);
  EXPECT_FALSE(nf_(e, dh()));
  EXPECT_TRUE(nf_(fAppExp(g, mult({k, l})), dh()));
  // A normality question asked before is answered by term, without writing a query, in every
  // copy of the handle; the answers stay the same.
  const auto before = dh().process().stats();
  EXPECT_FALSE(nf_(e, dh().withLimits(maude::Limits{})));
  EXPECT_TRUE(nf_(fAppExp(g, mult({k, l})), dh()));
  const auto after = dh().process().stats();
  EXPECT_EQ(after.hits + after.misses, before.hits + before.misses);
  LNSubstVFresh s{{{LVar("x", LSortMsg, 0), e}, {LVar("y", LSortMsg, 1), a}}};
  EXPECT_EQ(show(bindings(normSubstVFresh_(s, dh()))), "{x.0:Msg -> 'g', y.1:Msg -> 'a'}");
  // Full equational unification is there for terms as written.
  EXPECT_EQ(
      unifyLNTermModuloEquations({{fAppExp(fAppExp(g, x), y), fAppExp(g, mult({k, l}))}}, dh())
          .size(),
      16u);
}

// Whether a term needs Maude is decided by a walk that meets each shared node once and keeps its
// work off the call stack: a term of d nodes that is a tree of 2^d, and a chain a million deep.
TEST(MaudeHandleLive, NormalFormTestOfSharedAndDeepTerms) {
  const NoEq h{"h", 1, Public, Constructor};
  auto shared = [&](LNTerm t, int depth) {
    for (int i = 0; i < depth; ++i) t = pair(t, t);
    return t;
  };
  const LNTerm big = shared(x, 64);
  EXPECT_TRUE(nf_(big, dh()));
  EXPECT_EQ(norm_(big, dh()), big);
  // The reducible node at the bottom is found under the shared ones, and Maude is asked.
  const LNTerm reducible = shared(fAppExp(fAppExp(g, k), fAppInv(k)), 8);
  EXPECT_FALSE(nf_(reducible, dh()));
  EXPECT_EQ(norm_(reducible, dh()), shared(g, 8));
  LNTerm chain = x;
  for (int i = 0; i < 1000000; ++i) chain = fAppNoEq<LNTerm>(h, {chain});
  EXPECT_TRUE(nf_(chain, dh()));
}

TEST(MaudeHandleLive, EveryBuiltinTheoryTogetherLoads) {
  MaudeSig all = enableDiffMaudeSig(pairMaudeSig());
  for (const auto& b : builtinMaudeSigs())
    if (b.sig) all = mappend(all, *b.sig);
  // A user symbol whose name Maude could not read, next to one it could.
  all = mappend(all, funSymMaudeSig(NoEq{"my_f'un", 2, Private, Constructor}));
  MaudeHandle h = startMaude("maude", all);
  NoEq sign = *lookupFunSym(all, "sign"), verify = *lookupFunSym(all, "verify");
  NoEq pk = *lookupFunSym(all, "pk"), tru = *lookupFunSym(all, "true");
  NoEq odd = *lookupFunSym(all, "my_f'un");
  LNTerm t =
      fAppNoEq<LNTerm>(verify, {fAppNoEq<LNTerm>(sign, {x, k}), x, fAppNoEq<LNTerm>(pk, {k})});
  EXPECT_EQ(norm_(list({t, fAppNoEq<LNTerm>(odd, {x, y})}), h),
            list({fAppNoEq<LNTerm>(tru, {}), fAppNoEq<LNTerm>(odd, {x, y})}));
  EXPECT_EQ(computeVariants(fAppNoEq<LNTerm>(odd, {x, y}), h).size(), 1u);
}

TEST(MaudeHandleLive, VariantDeadlineOfOneCopyLeavesTheOthersUnbounded) {
  using namespace std::chrono_literals;
  MaudeHandle h = startMaude("maude", goldenSig("dh"));
  maude::Limits tight;
  tight.variants = 300ms;
  MaudeHandle strict = h.withLimits(tight);
  EXPECT_TRUE(strict == h);
  EXPECT_EQ(h.limits(), maude::Limits{});
  // Three message variables under a product: no practical variant set.
  EXPECT_THROW(computeVariants(fAppExp(x, mult({y, z})), strict), utils::FatalError);
  // The shared process was restarted; both copies go on working.
  EXPECT_EQ(computeVariants(list({x, fAppInv(x)}), h).size(), 4u);
  EXPECT_EQ(computeVariants(fAppExp(x, freshVar("n")), strict).size(), 7u);
  EXPECT_EQ(h.process().starts(), 2u);
}

TEST(MaudeHandleLive, LimitsDefaultToADeadlineAndNoCap) {
  using namespace std::chrono_literals;
  const maude::Limits l = dh().limits();
  EXPECT_EQ(l.unify, 60s);
  EXPECT_EQ(l.variants, 60s);
  EXPECT_EQ(l.normalise, 60s);
  EXPECT_FALSE(l.maxUnifiers.has_value());
  // A zero deadline fails its kind of query at once, without harming the process.
  maude::Limits none = l;
  none.variants = 0ms;
  const MaudeHandle strict = dh().withLimits(none);
  const auto starts = dh().process().starts();
  EXPECT_THROW(computeVariants(fAppExp(x, freshVar("n")), strict), utils::FatalError);
  EXPECT_THROW(computeVariants(a, strict), utils::FatalError);
  EXPECT_EQ(norm_(fAppExp(fAppExp(g, k), fAppInv(k)), strict), g);
  EXPECT_EQ(dh().process().starts(), starts);
}

TEST(MaudeHandleLive, TooManyUnifiersAreAnError) {
  // Four against four xor summands modulo AC: 41,503 unifiers. Maude is told to stop after one
  // more than the cap.
  maude::Limits l;
  l.maxUnifiers = 1000;
  const MaudeHandle h = startMaude("maude", goldenSig("xor")).withLimits(l);
  std::vector<LNTerm> xs, ys;
  for (int i = 0; i < 4; ++i) xs.push_back(msgVar("x", i));
  for (int i = 0; i < 4; ++i) ys.push_back(msgVar("y", 10 + i));
  try {
    unifyLNTerm({{xor_(xs), xor_(ys)}}, &h);
    FAIL() << "no error";
  } catch (const utils::FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("more than 1000 unifiers"), std::string::npos) << e.what();
  }
  // Under the cap the answer is whole.
  EXPECT_EQ(unifyLNTerm({{xor_({x, y}), xor_({a, k})}}, &h).size(), 2u);
}

TEST(MaudeHandleLive, KilledOrRunawayMaudeIsRestarted) {
  using namespace std::chrono_literals;
  const MaudeHandle h = startMaude("maude", goldenSig("multiset"));
  // x ∪ y against n names: 2^n - 2 unifiers. Different n give different commands, so that the
  // memo never answers.
  auto ask = [&](int n, const MaudeHandle& with) {
    std::vector<LNTerm> names;
    for (int i = 0; i < n; ++i) names.push_back(pubTerm("b" + std::to_string(i)));
    return unifyLNTerm({{mun({x, y}), mun(names)}}, &with).size();
  };
  EXPECT_EQ(ask(2, h), 2u);
  // Killed between queries: the next query dies with it, and is asked again of a new Maude.
  ::kill(*h.process().pid(), SIGKILL);
  EXPECT_EQ(ask(3, h), 6u);
  EXPECT_EQ(h.process().starts(), 2u);
  // A query that runs into its deadline (Maude's CPU time: a stopped Maude uses none, so a query
  // that keeps it busy) is an error, never retried.
  maude::Limits quick;
  quick.unify = 300ms;
  try {
    ask(20, h.withLimits(quick));
    FAIL() << "no error";
  } catch (const utils::FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("deadline"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ask(4, h), 14u);
  EXPECT_EQ(h.process().starts(), 3u);
}

TEST(MaudeHandleLive, MaudeThatDiesAgainIsAnError) {
  // A program that loads the module like Maude, then ends at the first query.
  const std::string path = ::testing::TempDir() + "dying-maude.sh";
  {
    std::ofstream f(path);
    f << R"(#!/bin/sh
printf 'Maude> '
while read -r line; do [ "$line" = endfm ] && break; done
printf 'Maude> '
n=0
while read -r line; do
  [ -z "$line" ] && continue
  n=$((n+1))
  if [ $n -le 2 ]; then printf 'Maude> '; else exit 1; fi
done
)";
  }
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  maude::MaudeProcess p(path, goldenDesc("multiset"));
  try {
    maude::unifyModuloAxioms(p, maude::Limits{}, {{mun({x, y}), mun({a, k})}});
    FAIL() << "no error";
  } catch (const maude::ProcessGone& e) {
    EXPECT_NE(std::string(e.what()).find("process failed"), std::string::npos) << e.what();
    // The user's line: the kind of query, how the process ended, how far it went, the command.
    EXPECT_EQ(e.task(), "a unification");
    EXPECT_TRUE(e.report().starts_with("closed its output before answering (it exited with "))
        << e.report();
    EXPECT_NE(e.report().find("and writing 0 bytes of its answer; the command: unify"),
              std::string::npos)
        << e.report();
  }
  // Asked twice: the first start, and one restart for the second try.
  EXPECT_EQ(p.starts(), 2u);
  // A task the caller names is the task of its queries; a long command is quoted in part.
  std::vector<LNTerm> many;
  for (int i = 0; i < 200; ++i) many.push_back(pubTerm("b" + std::to_string(i)));
  try {
    const maude::TaskScope task("computing the variants of rule R");
    maude::unifyModuloAxioms(p, maude::Limits{}, {{mun({x, y}), mun(many)}});
    FAIL() << "no error";
  } catch (const maude::ProcessGone& e) {
    EXPECT_EQ(e.task(), "computing the variants of rule R");
    EXPECT_LT(e.report().size(), 600u) << e.report();
    EXPECT_NE(e.report().find(" bytes)"), std::string::npos) << e.report();
    EXPECT_EQ(e.report().find('\n'), std::string::npos) << e.report();
  }
}

}  // namespace maude_handle_live_test
}  // namespace term
