// The reduction computation: case order, per-case state, the runners, the getters and the change
// combinators, as one table of small steps over the empty system. Live only because a proof
// context holds a running Maude; no step here queries it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Diduro/Solver/Reduction/Reduction.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"
#include "utils/Fatal.hpp"
#include "utils/Show.hpp"

namespace diduro::soltest {
namespace reduction_live_test {

using utils::FreshState;
using utils::Integer;

// The goal counter serves as a visible piece of per-case state.
auto bump(int by = 1) {
  // Captured by value, since the step runs only after bump has returned and its argument is gone.
  return modifyField(sNextGoalNr, [by](const Integer& n) { return n + by; });
}
// The counter is what the rows read after the "@": it shows which steps ran on a case's own path.
std::string nr(const System& s) {
  return utils::show(s._sNextGoalNr);
}

// Passes counted in the goal counter; reports Changed while the counter is below `changedUntil`.
auto countingPass(int changedUntil) {
  // The pass bumps before it reads, so n already counts the pass itself. With changedUntil 2 the
  // passes read 1, 2 and 3 and report Changed, Changed, Unchanged, as 3 < 3 fails; with 0 the
  // first pass already reports Unchanged.
  return bind(then(bump(), getField(sNextGoalNr)), [changedUntil](const Integer& n) {
    return pure(n < Integer(changedUntil + 1) ? Changed : Unchanged);
  });
}

// Prints the cases as "value@counter", in the order the runner gives them, so one string checks
// case order, values and per-case state together. No cases give the empty string; string values
// keep the quotes that show puts around them.
template <class A>
std::string results(const std::vector<RunCase<A>>& cs) {
  std::string out;
  for (const auto& c : cs)
    out += (out.empty() ? "" : " ") + utils::show(c.first.first) + "@" + nr(c.first.second);
  return out;
}

// The elements of a vector, each counted as it is read: shows where a scan stops. (A transform
// view over the vector would do, but clang 14 cannot compile the standard library's views.)
struct Counting {
  // Borrowed, not owned: the vector and the counter must outlive the scan. Holding the counter by
  // pointer lets every copy of an iterator add to the same count.
  const std::vector<ChangeIndicator>* xs;
  int* looked;
  struct It {
    const ChangeIndicator* at;
    int* looked;
    ChangeIndicator operator*() const {
      // Counted on the read, not on the advance, so comparing with end() or stepping past an
      // element does not count as looking at it.
      ++*looked;
      return *at;
    }
    It& operator++() {
      ++at;
      return *this;
    }
    bool operator!=(const It& o) const { return at != o.at; }
  };
  It begin() const { return {xs->data(), looked}; }
  It end() const { return {xs->data() + xs->size(), looked}; }
};

struct Row {
  const char* name;
  // Run only in the loop at the end of the test. The closures that capture by reference rely on
  // the system and fresh state declared ahead of the table.
  std::function<std::string()> observe;
  std::string expected;
};

TEST(ReductionLive, Table) {
  const System e = empty();
  const FreshState f0(0);
  const std::vector<Row> rows = {
      {"one case, state changed",
       [&] { return results(runReduction(then(bump(), pure(7)), context(), e, f0)); }, "7@1"},
      {"all branches refuted, both runners",
       [&] {
         // Sizes are printed here because an empty case list would show as an empty string,
         // leaving nothing to tell the two runners apart.
         auto s = then(disjunctionOfList(std::vector<int>{1, 2}), refute());
         return std::to_string(runReduction(s, context(), e, f0).size()) + " " +
                std::to_string(execReduction(s, context(), e, f0).size());
       },
       "0 0"},
      {"empty disjunction",
       [&] {
         // A disjunction over nothing yields no case at all, the same outcome as a refutation, and
         // not one unchanged case.
         return results(runReduction(disjunctionOfList(std::vector<int>{}), context(), e, f0));
       },
       ""},
      {"split then fresh draw: same index, equal final states",
       [&] {
         auto s = bind(disjunctionOfList(std::vector<int>{1, 2}),
                       [](int) { return freshVar("x", term::LSortMsg); });
         // Both branches start from the state at the split, index 5, so both draw x.5 and end at
         // 6. A fresh state threaded from one case to the next would give x.6 and 7 for the
         // second.
         auto cs = runReduction(s, context(), e, FreshState(5));
         return utils::show(cs.at(0).first.first) + " " + utils::show(cs.at(1).first.first) + " " +
                (cs.at(0).second == cs.at(1).second && cs.at(0).second == FreshState(6) ? "same"
                                                                                        : "differ");
       },
       "x.5 x.5 same"},
      {"depth first: A1 A2 B1 B2, siblings blind to each other",
       [&] {
         // Each leaf bumps once from the counter 0 it inherits, so all four show @1; a counter
         // leaking between siblings would climb to @4. Taking the outer choice before the inner
         // one gives A1 A2 ahead of B1 B2.
         auto s = bind(disjunctionOfList(std::vector<std::string>{"A", "B"}), [](std::string a) {
           return bind(disjunctionOfList(std::vector<std::string>{"1", "2"}),
                       [a](std::string b) { return then(bump(), pure(a + b)); });
         });
         return results(runReduction(s, context(), e, f0));
       },
       "\"A1\"@1 \"A2\"@1 \"B1\"@1 \"B2\"@1"},
      {"one-case steps around a split: effects in order, on every case",
       [&] {
         // The chains before and after the split run in place; the split must still see the
         // first bump and each case its own draw.
         auto s = bind(then(seq(bump(), bump()), disjunctionOfList(std::vector<int>{1, 2})),
                       [](int k) { return then(bump(k), freshVar("x", term::LSortMsg)); });
         // The two bumps before the split leave 2, and bump(k) adds 1 or 2 on its own case, giving
         // 3 and 4. Both cases draw the same x, since nothing was drawn before the split.
         return results(runReduction(s, context(), e, f0));
       },
       "x@3 x@4"},
      {"whenChanged around a split and around a refutation",
       [&] {
         auto split = then(disjunctionOfList(std::vector<int>{1, 2}), bump());
         // Under Changed the split runs and both cases reach 1; under Unchanged it is skipped
         // whole, leaving one case at 0. A refutation inside still removes the case, which the
         // size 0 shows.
         return results(
                    runReduction(then(whenChanged(Changed, split), pure(1)), context(), e, f0)) +
                " / " +
                results(
                    runReduction(then(whenChanged(Unchanged, split), pure(2)), context(), e, f0)) +
                " / " +
                std::to_string(
                    runReduction(whenChanged(Changed, refute()), context(), e, f0).size());
       },
       "1@1 1@1 / 2@0 / 0"},
      {"getters: one case, nothing changed",
       [&] {
         auto s = bind(getVerbose(), [](bool v) {
           return bind(getMaudeHandle(), [v](const term::MaudeHandle& h) {
             return pure(std::string(v ? "verbose " : "quiet ") +
                         (h.sig() == maude().sig() ? "handle" : "other"));
           });
         });
         // Starting at 3 rather than 0 makes the check that the getters draw no index and leave
         // the system equal to the one passed in more telling.
         auto cs = runReduction(s, verboseContext(), e, FreshState(3));
         return results(cs) +
                (cs.at(0).second == FreshState(3) && cs.at(0).first.second == e ? " kept" : "");
       },
       "\"verbose handle\"@0 kept"},
      {"applyChangeList of nothing",
       [&] { return results(runReduction(applyChangeList({}), context(), e, f0)); }, "Unchanged@0"},
      {"applyChangeList of steps that change nothing",
       [&] {
         // Changed is reported because the list has steps, not because the system differs: both
         // steps leave it as it was. Only the empty list in the row above gives Unchanged.
         return results(
             runReduction(applyChangeList({unit(), modifySystem([](System s) { return s; })}),
                          context(), e, f0));
       },
       "Changed@0"},
      {"applyChangeList sequences over every case",
       [&] {
         // The first bump gives 1, the split copies that into two cases, and the last step runs on
         // each, so both end at 1 + 10 = 11.
         return results(runReduction(
             applyChangeList(
                 {bump(), then(disjunctionOfList(std::vector<int>{1, 2}), unit()), bump(10)}),
             context(), e, f0));
       },
       "Changed@11 Changed@11"},
      {"applyChanges, templated",
       [&] { return results(runReduction(applyChanges(bump(), bump()), context(), e, f0)); },
       "Changed@2"},
      {"whileChanging, Unchanged at once: one pass, its effect kept",
       [&] { return results(runReduction(whileChanging(countingPass(0)), context(), e, f0)); },
       "Unchanged@1"},
      {"whileChanging, Changed twice: three passes",
       [&] { return results(runReduction(whileChanging(countingPass(2)), context(), e, f0)); },
       "Changed@3"},
      {"whileChanging keeps case order across passes",
       [&] {
         // The first pass splits; the first case changes once more, the second stops.
         auto pass = bind(getField(sNextGoalNr), [](const Integer& n) {
           // Counter 0 marks the first pass. Case 1 leaves it at 1 and reports Changed, so it goes
           // round again; case 2 leaves it at 2 and is finished. Both returns are wrapped in
           // Reduction<ChangeIndicator> because a lambda needs a single return type.
           if (n == Integer(0))
             return Reduction<ChangeIndicator>(
                 bind(disjunctionOfList(std::vector<int>{1, 2}),
                      [](int k) { return then(bump(k), pure(k == 1 ? Changed : Unchanged)); }));
           // Only case 1 gets here: 1 + 10 = 11. This pass reports Unchanged, yet the case's
           // result is Changed, as an earlier pass of it changed something.
           return Reduction<ChangeIndicator>(then(bump(10), pure(Unchanged)));
         });
         return results(runReduction(whileChanging(pass), context(), e, f0));
       },
       "Changed@11 Unchanged@2"},
      {"whileChanging drops a refuted case",
       [&] {
         // The type is spelled out because a refutation has no value to deduce it from, and
         // whileChanging needs a change indicator. The bump disappears with its case.
         return results(runReduction(whileChanging(then(bump(), refute<ChangeIndicator>())),
                                     context(), e, f0));
       },
       ""},
      {"whenChanged, step",
       [&] {
         // The counter ends at 5, not 6: the step under Unchanged is skipped and only bump(5)
         // runs.
         return results(
             runReduction(then(whenChanged(Unchanged, bump()), whenChanged(Changed, bump(5))),
                          context(), e, f0));
       },
       "Unit@5"},
      {"whenChanged, plain action",
       [] {
         std::string ran;
         // With a plain callable there is no step to run later: the action happens during the
         // call, or not at all.
         whenChanged(Unchanged, [&] { ran += "u"; });
         whenChanged(Changed, [&] { ran += "c"; });
         return ran;
       },
       "c"},
      {"texts and order",
       [] {
         return utils::show(Unchanged) + " " + utils::show(Changed) + " " +
                showChangeIndicators({Unchanged, Changed}) + " " + showChangeIndicators({}) +
                (Unchanged < Changed && std::max(Unchanged, Changed) == Changed ? " ordered" : "");
       },
       "Unchanged Changed [Unchanged,Changed] [] ordered"},
      {"combination",
       [] {
         int looked = 0;
         const std::vector<ChangeIndicator> xs{Unchanged, Changed, Unchanged, Changed};
         // The scan ends at the first Changed, the second of four elements, hence "looked 2". It
         // is done in a statement of its own so that the count is final before the text below
         // reads it.
         const ChangeIndicator all = combineAll(Counting{&xs, &looked});
         return utils::show(combine(Unchanged, Unchanged)) + " " +
                utils::show(combine(Unchanged, Changed)) + " " +
                utils::show(combine(Changed, Unchanged)) + " " +
                utils::show(combineAll(std::vector<ChangeIndicator>{})) + " " + utils::show(all) +
                " looked " + std::to_string(looked);
       },
       "Unchanged Changed Changed Unchanged Changed looked 2"},
  };
  // The row name is streamed so that a failure tells which row it was; EXPECT_EQ lets the
  // remaining rows run.
  for (const auto& r : rows) EXPECT_EQ(r.observe(), r.expected) << r.name;
}

#ifdef ORVEL_DEBUG_CHECKS
TEST(ReductionLive, WhileChangingWithoutFixedPointIsFatalInCheckedBuilds) {
  // A pass that reports Changed each time never reaches a fixed point, so the loop can end only
  // through the pass limit.
  auto forever = pure(Changed);
  try {
    runReduction(whileChanging(forever), context(), empty(), FreshState(0));
    FAIL() << "no error";
  } catch (const utils::FatalError& err) {
    // Searched for within the message rather than compared whole, so surrounding text in the error
    // does not matter.
    EXPECT_NE(std::string(err.what()).find("whileChanging: no fixed point after 100000 passes"),
              std::string::npos);
  }
}
#endif

}  // namespace reduction_live_test
}  // namespace diduro::soltest
