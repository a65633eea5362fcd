// Module texts against the golden files, and queries encoded from our terms and answers decoded
// back, offline against the recorded transcripts.
#include <gtest/gtest.h>

#include <set>

#include "Fixtures.hpp"
#include "Transcript.hpp"
#include "term/maude/Translate.hpp"

namespace term::maude {
namespace translate_test {

using namespace testing;

using Bindings = std::vector<Binding<Name>>;

// The transcripts were recorded with these module texts, so a change in the generated text also
// puts the recorded replies in question.
TEST(MaudeModule, TextsMatchGoldenFiles) {
  for (const char* name : {"free", "dh", "bp", "xor", "multiset", "nat"}) {
    EXPECT_EQ(SymbolTable(goldenDesc(name)).moduleText(), goldenModule(name)) << name;
  }
}

TEST(MaudeModule, EveryUserNameIsSafeAndDistinct) {
  ModuleDesc s = goldenDesc("dh");
  // Names that Maude would read as mixfix, as tokens or as our own operators.
  s.noEqSyms.push_back(NoEq{"my_fun", 2, Public, Constructor});
  // The two bytes are the UTF-8 form of a Greek alpha, a name without a single ASCII letter to
  // carry over.
  s.noEqSyms.push_back(NoEq{"\xce\xb1", 1, Public, Constructor});
  s.noEqSyms.push_back(NoEq{"exp", 3, Public, Constructor});
  // Differs from my_fun only in the punctuation. An encoding that merely dropped such characters
  // would give both the same name and fail the insert below.
  s.noEqSyms.push_back(NoEq{"my-fun", 2, Public, Constructor});
  SymbolTable t(s);
  std::set<std::string> seen;
  for (const NoEq& f : s.noEqSyms) {
    const std::string& m = t.maudeName(FunSym(f));
    EXPECT_TRUE(seen.insert(m).second) << m;
    EXPECT_EQ(m.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
              std::string::npos);
    // The name must lead back to the same symbol, because answers are decoded through this lookup.
    // ASSERT guards the dereference that follows.
    ASSERT_NE(t.symbol(m), nullptr);
    EXPECT_EQ(*t.symbol(m), FunSym(f));
  }
  // The prefix keeps a user's exp apart from the built-in operator exp.
  EXPECT_EQ(t.maudeName(FunSym(NoEq{"exp", 3, Public, Constructor})), "u2xexp");
  EXPECT_THROW(t.maudeName(FunSym(AC{Xor})), utils::FatalError);
}

// Encodes `query` with the module's table, checks it is the recorded command, and returns the
// decoder of the recorded reply.
struct Replay {
  // Members are initialised in declaration order and enc is built from syms, so syms has to stay
  // first.
  SymbolTable syms;
  Enc enc;
  Transcript t;
  Replay(const std::string& name)
      : syms(goldenDesc(transcript(name).module)), enc(syms, {}), t(transcript(name)) {}
  // Encodes the sides in order (the order of first occurrence numbers the variables).
  void expectCommand(const std::string& cmd, const LNTerm& l, const char* rel, const LNTerm& rhs) {
    std::string text = cmd + " in THY : " + enc.term(l);
    // A null rel means a command with a single term, such as "get variants"; rhs is then ignored.
    if (rel) {
      text += std::string(" ") + rel + " ";
      // The right side is encoded in a statement of its own because C++ leaves the evaluation
      // order of the operands of + open, and the left side must receive the lower variable
      // numbers.
      text += enc.term(rhs);
    }
    EXPECT_EQ(t.command, text + " .");
  }
  // Call this after the sides have been encoded: names such as x0 or f(0) in the reply have a
  // meaning only through the numbers enc has handed out.
  Dec decoder() { return Dec(enc, t.command, t.reply); }
};

TEST(MaudeTranslate, UnifierWithSharedFreshVariable) {
  Replay r("unify-free-binds-to-fresh-range");
  LNTerm x = msgVar("x"), y = freshVar("y"), z = msgVar("z"), a = freshTerm("a");
  // Encoding from left to right numbers x as x0, y as x1 and z as x2, while the constant a becomes
  // f(0). The recorded bindings are read back through these numbers.
  r.expectCommand("unify", pair(x, y), "=?", pair(a, z));
  auto us = parseUnifiers(r.t.reply, false);
  ASSERT_EQ(us.size(), 1u);
  Bindings b = r.decoder().subst(us[0]);
  // The fresh range variable is new (index above the query's), takes y's hint and Fresh sort.
  LNTerm v = varTerm(LVar("y", LSortFresh, 1));
  EXPECT_EQ(b, (Bindings{{LVar("x", LSortMsg, 0), a},
                         {LVar("y", LSortFresh, 0), v},
                         {LVar("z", LSortMsg, 0), v}}));
}

TEST(MaudeTranslate, AcUnifiersDecodeToOurNormalForm) {
  Replay r("unify-multiset-six");
  LNTerm x = msgVar("x"), y = msgVar("y", 1);
  LNTerm a = pubTerm("a"), b = pubTerm("b"), c = pubTerm("c");
  r.expectCommand("unify", mun({x, y}), "=?", mun({c, b, a}));
  // Sets make the comparison independent of the order in which the unifiers are listed.
  std::set<std::pair<LNTerm, LNTerm>> got, want;
  Dec d = r.decoder();
  for (const auto& u : parseUnifiers(r.t.reply, false)) {
    Bindings bs = d.subst(u);
    ASSERT_EQ(bs.size(), 2u);
    got.insert({bs[0].second, bs[1].second});
  }
  // Splitting three distinct elements over two non-empty sides gives three choices of the single
  // element, times two for the side it stands on: six unifiers.
  for (auto [one, rest1, rest2] : {std::tuple{a, b, c}, {b, a, c}, {c, a, b}}) {
    want.insert({one, mun({rest1, rest2})});
    want.insert({mun({rest1, rest2}), one});
  }
  EXPECT_EQ(got, want);
}

TEST(MaudeTranslate, MatcherOverNodeVariablesInLists) {
  Replay r("match-list-with-node-variables");
  LNTerm i = nodeVar("i"), x = msgVar("x"), n = freshVar("n"), j = nodeVar("j"), m = freshVar("m");
  LNTerm c = pubTerm("c");
  LNTerm pattern = list({i, pair(x, n)}), subject = list({j, pair(c, m)});
  // Only the pattern's variables i, x and n are bound. The subject's j and m come back unchanged
  // as images, so they must decode to the original variables.
  r.expectCommand("match", pattern, "<=?", subject);
  auto ms = parseMatchers(r.t.reply);
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(r.decoder().subst(ms[0]), (Bindings{{LVar("i", LSortNode, 0), j},
                                                {LVar("x", LSortMsg, 0), c},
                                                {LVar("n", LSortFresh, 0), m}}));
}

TEST(MaudeTranslate, VariantsShareFreshVariablesBetweenTermAndSubstitution) {
  Replay r("variants-dh-fresh-exponent");
  // The uneven indices matter: the largest is 4, so new variables have to start at 5 even though y
  // itself has index 2.
  LNTerm x = msgVar("x", 4), y = freshVar("y", 2);
  r.expectCommand("get variants", fAppExp(x, y), nullptr, x);
  auto vs = parseVariants(r.t.reply);
  ASSERT_EQ(vs.size(), 7u);
  Dec d = r.decoder();
  bool sawNeutral = false, sawCancel = false;
  for (const auto& v : vs) {
    auto [t, b] = d.variant(v);
    ASSERT_EQ(b.size(), 2u);
    for (const auto& [var, img] : b) {
      // Fresh variables start above the query's largest index.
      if (img.isLit() && img.getLit().isVar()) {
        EXPECT_GE(img.getLit().getVar().idx, 5);
      }
    }
    // Binding x to the neutral element makes the whole power neutral, so the image of x and the
    // variant term must be equal.
    if (t == fAppDHNeutral<LNTerm>()) sawNeutral = b[0].second == t;
    // exp(x', inv(y')) with y' for y: the variant term is x' itself.
    if (b[0].second.isApp() && b[0].second.sym() == FunSym(expSym())) {
      LNTerm base = b[0].second.args()[0];
      // Raising exp(x', inv(y')) to y' cancels the exponent. The check passes only if x' and y'
      // decode to the same variables in the term and in both bindings.
      if (t == base && b[0].second.args()[1] == fAppInv(b[1].second)) sawCancel = true;
    }
  }
  EXPECT_TRUE(sawNeutral);
  EXPECT_TRUE(sawCancel);
}

TEST(MaudeTranslate, DecodingRejectsWhatTheQueryCannotHaveProduced) {
  Replay r("unify-free-no-unifier");
  // Makes x0:Msg and f(0) the only names handed out. The texts below then use an unissued index, a
  // wrong sort, a constant of the wrong family, an unknown operator or a cons whose tail is no
  // list.
  r.enc.term(pair(msgVar("x"), freshTerm("a")));
  Dec d = r.decoder();
  const char* bad[] = {"x7:Msg",         "x0:Fresh",         "f(9)",  "p(0)",
                       "nosuchop(f(0))", "cons(f(0), f(0))", "#1:Top"};
  for (const char* text : bad) {
    EXPECT_THROW(
        {
          RTerm t = [&] {
            // Some of the texts may already be refused by the parser. Turning ReplyError into
            // FatalError lets one expectation accept a rejection at either stage.
            try {
              return parseTerm(text);
            } catch (const ReplyError& e) {
              throw utils::FatalError(e.what());
            }
          }();
          d.closedTerm(t);
        },
        utils::FatalError)
        << text;
  }
}

TEST(MaudeTranslate, EmptyProductIsOneAndListsNest) {
  SymbolTable syms(goldenDesc("dh"));
  Enc enc(syms, {});
  EXPECT_EQ(enc.term(list({})), "nil");
  // The inner nil is the empty list as an element, the outer one ends the chain.
  EXPECT_EQ(enc.term(list({pubTerm("a"), list({})})), "cons(p(0), cons(nil, nil))");
  // The encoder is the one used above, so numbering goes on: after p(0) the fresh constant becomes
  // f(1), while the first variable is still x0.
  EXPECT_EQ(enc.term(mult({freshTerm("a"), fAppInv(msgVar("x"))})), "mult(f(1), inv(x0:Msg))");
}

}  // namespace translate_test
}  // namespace term::maude
