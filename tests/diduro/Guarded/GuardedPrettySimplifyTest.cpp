// Printing of guarded formulas (operators, negated atoms, binder names that avoid free variables,
// layout) and simplification under a valuation with its trace on standard error.
#include <gtest/gtest.h>

#include <map>

#include "Diduro/Guarded/GuardedPretty.hpp"
#include "Diduro/Guarded/GuardedSimplify.hpp"
#include "tests/diduro/Guarded/GuardedTestUtil.hpp"
#include "utils/Doc.hpp"

namespace guarded_pretty_simplify_test {

using namespace diduro;
using namespace diduro::gtest;

// A short stand-in for the concrete syntax of atoms: "x = y", "A(x)@#i", "#i < #j", "last(#i)".
utils::Doc atomDoc(const LNTermAtom& a) {
  using T = LNTerm;
  // The variant is tried one constructor at a time, and an equation, order or last atom returns
  // early, so the code after the three tests assumes an action.
  if (const auto* e = std::get_if<EqE<T>>(&a))
    return utils::text(utils::show(e->left) + " = " + utils::show(e->right));
  if (const auto* l = std::get_if<Less<T>>(&a))
    return utils::text(utils::show(l->smaller) + " < " + utils::show(l->larger));
  if (const auto* l = std::get_if<Last<T>>(&a))
    return utils::text("last(" + utils::show(l->time) + ")");
  // Both std::get calls throw std::bad_variant_access on another alternative: the first needs an
  // action atom, the second a fact with a ProtoFact tag. Test formulas printed this way must stay
  // within these forms.
  const auto& x = std::get<Action<T>>(a);
  std::string s = std::get<ProtoFact>(x.fact.factTag).name + "(";
  // The separator goes in front of each term except the one at index 0, so a fact without terms
  // prints as "B()".
  for (std::size_t i = 0; i < x.fact.factTerms.size(); ++i)
    s += (i ? ", " : "") + utils::show(x.fact.factTerms[i]);
  return utils::text(s + ")@" + utils::show(x.time));
}

// Passing atomDoc keeps the expected strings independent of the real atom syntax. Here an action
// reads "A(x)@#i", while prettyGuarded in ConcreteSyntax puts blanks around the "@".
std::string pp(const G& g) {
  return utils::render(prettyGuardedWith(atomDoc, g));
}

TEST(GuardedPretty, PrintedForms) {
  A e = eqA(fv("a"), fv("b"));
  struct Case {
    const char* name;
    G in;
    std::string want;
  };
  // The rows pin down where a trivial part is dropped and where it stays. An existential with body
  // ⊤ prints its guards alone, but a universal keeps "⇒ ⊥". An empty guard list prints as ⊤, and
  // an empty binder list leaves "∀ ." with nothing between quantifier and dot.
  std::vector<Case> cases{
      {"true", T(), "⊤"},
      {"false", F(), "⊥"},
      {"negated atom", gnotAtom(e), "¬(a = b)"},
      {"universal", all({hm("x")}, {act(fv(nodeV("i")), "A", {bv(0)})}, ato(eqA(bv(0), pub("c")))),
       "∀ x. (A(x)@#i) ⇒ x = 'c'"},
      {"universal to false", all({hm("x")}, {act(fv(nodeV("i")), "A", {bv(0)})}, F()),
       "∀ x. (A(x)@#i) ⇒ ⊥"},
      {"existential to true", ex({hn("k")}, {act(bv(0), "B", {})}, T()), "∃ #k. (B()@#k)"},
      {"existential with body", ex({hn("k")}, {act(bv(0), "B", {})}, ato(lastA(bv(0)))),
       "∃ #k. (B()@#k) ∧ last(#k)"},
      {"conjunction", conj({a1(), a2()}), "(a = b) ∧ (c = d)"},
      {"disjunction", disj({a1(), a2()}), "((a = b) ∨ (c = d))"},
      {"no guards", ex({hm("x")}, {}, ato(eqA(bv(0), bv(0)))), "∃ x. ⊤ ∧ x = x"},
      {"no hints", all({}, {e}, a3()), "∀ . (a = b) ⇒ #i < #j"},
      {"two guards", all({hm("x")}, {act(fv(nodeV("i")), "A", {bv(0)}), eqA(bv(0), pub("c"))}, F()),
       "∀ x. (A(x)@#i) ∧ (x = 'c') ⇒ ⊥"},
  };
  // The case name is streamed into the failure message, since all rows share this one expectation.
  for (const auto& c : cases) EXPECT_EQ(pp(c.in), c.want) << c.name;
}

TEST(GuardedPretty, BinderNames) {
  // Sibling existentials share a name; a nested one gets another; a free x is never taken.
  G sib = ex({hm("x")}, {act(fv(nodeV("i")), "A", {bv(0)})}, T());
  EXPECT_EQ(pp(conj({sib, sib})), "(∃ x. (A(x)@#i)) ∧ (∃ x. (A(x)@#i))");
  // Inside the inner existential, bv(0) is the inner variable and bv(1) the outer one. Both carry
  // the hint x, so the inner one has to become x.1 and the fact reads B(x.1, x); with equal names
  // the two arguments could not be told apart.
  G nested = ex({hm("x")}, {act(fv(nodeV("i")), "A", {bv(0)})},
                ex({hm("x")}, {act(fv(nodeV("i")), "B", {bv(0), bv(1)})}, T()));
  EXPECT_EQ(pp(nested), "∃ x. (A(x)@#i) ∧ ∃ x.1. (B(x.1, x)@#i)");
  // The guard holds a free x next to the bound one. Reusing the hint would capture it and print
  // A(x, x), so the binder moves on to x.1.
  G clash = ex({hm("x")}, {act(fv(nodeV("i")), "A", {bv(0), fv("x")})}, T());
  EXPECT_EQ(pp(clash), "∃ x.1. (A(x.1, x)@#i)");
}

TEST(GuardedPretty, BreaksLongFormulas) {
  // The lengths select the layout. With 24 letters, guard, arrow and body take 65 characters, and
  // 70 with "∀ x. " in front, which is already too wide for one line. With 60 letters the guard
  // alone takes 68, so guard and body can't share a line either.
  std::string longName(60, 'n');
  std::string mid(24, 'm');
  G f = all({hm("x")}, {act(fv(nodeV("i")), mid, {bv(0)})}, ato(act(fv(nodeV("j")), mid, {bv(0)})));
  // The quantifier line apart; the rest fits on one line (of the default ribbon width).
  EXPECT_EQ(pp(f), "∀ x.\n (" + mid + "(x)@#i) ⇒ " + mid + "(x)@#j");
  // When the rest does not fit either: guards, arrow and body on three lines.
  G g = all({hm("x")}, {act(fv(nodeV("i")), longName, {bv(0)})},
            ato(act(fv(nodeV("j")), longName, {bv(0)})));
  EXPECT_EQ(pp(g), "∀ x.\n (" + longName + "(x)@#i)\n⇒\n " + longName + "(x)@#j");
}

// Valuation: equalities of a known table; everything else undecided.
struct Table {
  // Keys are the exact text made by atomDoc, so "a = b" says nothing about "b = a".
  std::map<std::string, bool> known;
  std::vector<std::string> asked;
  // The returned function captures this, so the table must outlive it and stay in place. Later
  // changes to known or asked are seen through the same function, which Cases relies on when it
  // clears asked halfway.
  AtomValuation fn() {
    return [this](const LNTermAtom& a) -> std::optional<bool> {
      std::string k = utils::render(atomDoc(a));
      // The question is recorded before the lookup, so undecided atoms show up in asked as well.
      asked.push_back(k);
      auto it = known.find(k);
      if (it == known.end()) return std::nullopt;
      return it->second;
    };
  }
};

TEST(GuardedSimplify, Cases) {
  Table t{{{"a = b", true}, {"c = d", false}}, {}};
  auto v = t.fn();
  G yes = ato(eqA(fv("a"), fv("b"))), no = ato(eqA(fv("c"), fv("d"))),
    open = ato(eqA(fv("e"), fv("f")));
  A yesA = eqA(fv("a"), fv("b")), noA = eqA(fv("c"), fv("d")), openA = eqA(fv("e"), fv("f"));
  struct Case {
    const char* name;
    G in, want;
  };
  // One false conjunct settles a conjunction even beside an undecided one. The false atom under a
  // quantifier with hints stays as it is: simplification doesn't enter a formula that binds
  // variables. Without hints, true guards are dropped, a false guard makes the universal ⊤, and a
  // universal with no guards left becomes its body.
  std::vector<Case> cases{
      {"conj false", conj({open, no}), F()},
      {"conj true", conj({yes, open}), open},
      {"bound atom", ato(eqA(bv(0), fv("a"))), ato(eqA(bv(0), fv("a")))},
      {"existential", ex({hm("x")}, {eqA(bv(0), fv("a"))}, no),
       ex({hm("x")}, {eqA(bv(0), fv("a"))}, no)},
      {"universal with hints", all({hm("x")}, {eqA(bv(0), fv("a"))}, no),
       all({hm("x")}, {eqA(bv(0), fv("a"))}, no)},
      {"false guard", all({}, {openA, noA}, open), T()},
      {"true guards", all({}, {yesA}, disj({open, no})), open},
      {"kept guards", all({}, {openA, yesA}, no), all({}, {openA}, F())},
      {"body true", all({}, {openA}, yes), T()},
  };
  for (const auto& c : cases) EXPECT_EQ(simplifyGuardedOrReturn(v, c.in), c.want) << c.name;
  // Atoms with bound variables never reach the valuation.
  t.asked.clear();
  simplifyGuardedOrReturn(v, conj({ato(eqA(bv(0), fv("a"))), open}));
  EXPECT_EQ(t.asked, std::vector<std::string>{"e = f"});
}

TEST(GuardedSimplify, ChangeReportAndTrace) {
  Table t{{{"a = b", true}}, {}};
  auto v = t.fn();
  G open = ato(eqA(fv("e"), fv("f")));
  // An empty result means that nothing changed. Both disjuncts are undecided here, so there is no
  // new formula to return.
  EXPECT_FALSE(simplifyGuardedWith(atomDoc, v, disj({open, a3()}), true));
  // A one-element conjunction comes back unwrapped: a change.
  EXPECT_EQ(simplifyGuardedWith(atomDoc, v, conj({open}), false), open);

  ::testing::internal::CaptureStderr();
  // The trace needs both the flag and a change. The first call changes the formula with the flag
  // off, the second has the flag on but changes nothing, and neither may write to standard error.
  simplifyGuardedWith(atomDoc, v, conj({open}), false);
  simplifyGuardedWith(atomDoc, v, disj({open, a3()}), true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  ::testing::internal::CaptureStderr();
  // The known a = b is dropped from the conjunction, and the single conjunct left over is
  // unwrapped, so the trace shows the whole formula before and the bare e = f after.
  auto r = simplifyGuardedWith(atomDoc, v, conj({open, ato(eqA(fv("a"), fv("b")))}), true);
  EXPECT_EQ(r, open);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "  simplified formula:\n"
            "      \"(e = f) ∧ (a = b)\"\n"
            "    to\n"
            "      \"e = f\"\n");
}

}  // namespace guarded_pretty_simplify_test

namespace guarded_pretty_simplify_test {

TEST(GuardedPretty, ConcreteSyntax) {
  EXPECT_EQ(utils::render(prettyGuarded(T())), "⊤");
  EXPECT_EQ(utils::render(prettyGuarded(F())), "⊥");
  EXPECT_EQ(utils::render(prettyGuarded(gnotAtom(eqA(fv("a"), fv("b"))))), "¬(a = b)");
  G u = all({hm("x")}, {act(fv(nodeV("i")), "A", {bv(0)})}, ato(eqA(bv(0), pub("c"))));
  EXPECT_EQ(utils::render(prettyGuarded(u)), "∀ x. (A(x) @ #i) ⇒ x = 'c'");
  // bv(0) is used twice for the same binder, as the time point of the guard and inside last in the
  // body, so both places must print as #k.
  G e = ex({hn("k")}, {act(bv(0), "B", {fv("x"), fn("f", {fv("y")})})}, ato(lastA(bv(0))));
  EXPECT_EQ(utils::render(prettyGuarded(e)), "∃ #k. (B(x, f(y)) @ #k) ∧ last(#k)");
}

TEST(GuardedSimplify, TraceInConcreteSyntax) {
  // Every order atom counts as true and the rest as undecided, which is enough to remove the one
  // guard below.
  auto v = [](const LNTermAtom& a) -> std::optional<bool> {
    if (std::holds_alternative<Less<LNTerm>>(a)) return true;
    return std::nullopt;
  };
  ::testing::internal::CaptureStderr();
  // With no hints and its only guard true, the universal collapses to its body. The trace uses the
  // real atom printer because this entry point takes no printing function.
  auto r = simplifyGuarded(v, all({}, {lessA(fv(nodeV("i")), fv(nodeV("j")))}, a1()), true);
  EXPECT_EQ(r, a1());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "  simplified formula:\n      \"∀ . (#i < #j) ⇒ a = b\"\n    to\n      \"a = b\"\n");
}

}  // namespace guarded_pretty_simplify_test
