// The declarations that build the signature (functions, builtins, equations) and those that add
// items and settings (predicates, options, export texts): results, state changes, and where the
// errors of malformed declarations stand.
#include <gtest/gtest.h>

#include "Diduro/Reader/Signature.hpp"
#include "Diduro/Reader/Term.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "term/Codec.hpp"
#include "term/Rewriting.hpp"
#include "tests/diduro/Reader/DeclTestUtil.hpp"
#include "tests/diduro/Theory/TheoryTestUtil.hpp"

namespace signature_parser_test {

using namespace diduro;
using namespace diduro::reader;
using namespace diduro::decltest;
using term::NoEq;
namespace ps = utils::parsec;

OpenDiduro emptyTheory() {
  return defaultOpenDiduro(false);
}

// Folds the functions into the signature of the given state one at a time, so a test can start
// from functions as if an earlier block had declared them. The state is taken by value, so the
// caller's own copy keeps its signature.
ParserState withFunctions(std::vector<NoEq> fs, ParserState st = startState()) {
  for (const NoEq& f : fs) st.sig = term::mappend(st.sig, term::funSymMaudeSig(f));
  return st;
}

// Public constructor is the kind a plain `name/arity` declaration yields, which makes this the
// expected entry for a declaration without attributes.
NoEq pub(const char* n, std::int64_t k) {
  return NoEq{n, k, term::Public, term::Constructor};
}

// ---- predicates ---------------------------------------------------------------------------------

TEST(PredicateBlock, AddsEachPredicateInOrder) {
  // Three things are covered at once: `Eq` with two arities gives two separate predicates, `!`
  // makes the fact persistent, and the comma after the last predicate is accepted.
  const OpenDiduro thy = runOk(preddeclaration(emptyTheory()),
                               "predicates: Eq(x, y) <=> x = y, Eq(x) <=> T, !Later(#i) <=> F,");
  const auto ps_ = diduroPredicates(thy._thyItems);
  // The assertion stops the test here on a wrong count, so the indexing below cannot run past the
  // end.
  ASSERT_EQ(ps_.size(), 3u);
  EXPECT_EQ(ps_[0]._pFact.factTag, FactTag(ProtoFact{Linear, "Eq", 2}));
  EXPECT_EQ(ps_[0]._pFormula, theorytest::plain("x = y"));
  EXPECT_EQ(ps_[1]._pFact.factTag, FactTag(ProtoFact{Linear, "Eq", 1}));
  EXPECT_EQ(ps_[2]._pFact.factTag, FactTag(ProtoFact{Persistent, "Later", 1}));
  // The `#` prefix has to survive as the node sort of the variable. The prefix itself is not part
  // of the name, which is plain "i".
  EXPECT_EQ(ps_[2]._pFact.factTerms,
            (std::vector<term::LVar>{term::LVar("i", term::LSortNode, 0)}));
  // The singular keyword works too. The count is compared with a fresh default theory instead of
  // with 1, so the check holds whatever items that theory starts with.
  EXPECT_EQ(runOk(preddeclaration(emptyTheory()), "predicate: P(x) <=> T")._thyItems.size(),
            emptyTheory()._thyItems.size() + 1);
}

TEST(PredicateBlock, MalformedDeclarations) {
  const std::string block = "predicates: P(x) <=> T, P(y) <=> F";
  // Each row gives the text, then the line and column where the error must stand. In `block` the
  // second predicate ends at column 34, so the duplicate is reported at 35. `Smaller(x, y)` is
  // refused although the starting theory holds no predicate items: the first test finds exactly
  // the three it added.
  checkBad(preddeclaration(emptyTheory()),
           {
               {"predicate: P(x) <=>", 1, 20, "", {}},
               {"predicates:\nlemma", 2, 6, "", {"predicate declaration"}},
               {"lemma l:", 1, 1, "", {"predicate block"}},
               {"predicate P(x) <=> T", 1, 11, "", {"\":\""}},
               // The refusal comes after the whole block.
               {block, 1, 35, "duplicate predicate: P(y)"},
               {"predicates: Smaller(x, y) <=> T", 1, 32, "duplicate predicate: Smaller(x, y)"},
               // A syntax error is reported before an earlier duplicate.
               {block + ", Q(x) <=>", 1, 45, "", {}},
           });
  // Definitions cannot use predicates.
  EXPECT_FALSE(
      run(preddeclaration(emptyTheory()), "predicates: P(x) <=> Ex #i. Q(x) @ #i & R(x)").value);
  // The same name with another arity, and "Smaller" of another arity, are accepted.
  EXPECT_EQ(diduroPredicates(runOk(preddeclaration(emptyTheory()),
                                   "predicates: P(x) <=> T, P(x, y) <=> T, "
                                   "Smaller(x) <=> T")
                                 ._thyItems)
                .size(),
            3u);
}

TEST(PredicateBlock, RefusedByTheTheoryReadSoFar) {
  // Here the first `P` comes from an earlier parse, so the clash is with the theory handed to the
  // parser and not with the same block.
  const OpenDiduro thy = runOk(preddeclaration(emptyTheory()), "predicate: P(x) <=> T");
  // `P(y)` clashes with the stored `P(x)`, since the name of the variable makes no difference. `Q`
  // before it is fine, and the error still waits for the end of the block at column 34.
  checkBad(preddeclaration(thy),
           {{"predicate: Q(x) <=> T, P(y) <=> F", 1, 34, "duplicate predicate: P(y)"}});
  // Called directly, the function has no parse outcome to report through, so the refusal arrives
  // as an exception.
  EXPECT_THROW(liftedAddPredicate(thy, diduroPredicates(thy._thyItems)[0]), ParsingException);
}

// ---- functions ----------------------------------------------------------------------------------

std::string typingText(const FunctionTyping& t) {
  return utils::show(t);
}

TEST(FunctionBlock, ShapesAndAttributes) {
  using Ty = std::vector<std::optional<std::string>>;
  // Each row pairs a declaration with the signature entry and the typing it must give. An argument
  // without a type is nullopt, so `h/1` has one such slot, and `Any` reads the same way as no
  // type. A missing result type is nullopt as well. When both `constructor` and `destructor` are
  // listed, the destructor wins, and an arity may be written in hexadecimal.
  const struct {
    std::string decl;
    NoEq entry;
    Ty args;
    std::optional<std::string> result;
  } rows[] = {
      {"h/1", pub("h", 1), {std::nullopt}, std::nullopt},
      {"c/0", pub("c", 0), {}, std::nullopt},
      {"d(): T", pub("d", 0), {}, "T"},
      {"enc(Msg, Any,): Agent", pub("enc", 2), {"Msg", std::nullopt}, "Agent"},
      {"k/2 [private]",
       NoEq{"k", 2, term::Private, term::Constructor},
       {std::nullopt, std::nullopt},
       std::nullopt},
      {"k/1 [private, destructor]",
       NoEq{"k", 1, term::Private, term::Destructor},
       {std::nullopt},
       std::nullopt},
      {"k/1 [constructor]", pub("k", 1), {std::nullopt}, std::nullopt},
      {"k/1 [constructor, destructor]",
       NoEq{"k", 1, term::Public, term::Destructor},
       {std::nullopt},
       std::nullopt},
      {"k/1 []", pub("k", 1), {std::nullopt}, std::nullopt},
      {"k / 0x2", pub("k", 2), {std::nullopt, std::nullopt}, std::nullopt},
  };
  // Every row starts from a fresh state, because several rows declare `k` with different
  // attributes and would conflict in a shared signature.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.decl);
    ParserState st;
    const auto ts = runOk(functions(), "functions: " + row.decl, &st);
    ASSERT_EQ(ts.size(), 1u);
    // The declaration has two effects that must agree: the typing returned by the parser and the
    // symbol entered in the signature, which is looked up below.
    EXPECT_EQ(ts[0], functionTyping(row.entry.name, row.entry.arity, row.entry.privacy,
                                    row.entry.constructability, row.args, row.result));
    EXPECT_EQ(term::lookupFunSym(st.sig, row.entry.name), row.entry);
  }
}

TEST(FunctionBlock, BlocksAndRepeats) {
  ParserState st;
  // Repeating `h/1` with the same shape is allowed. The result keeps one typing for each
  // declaration, three here, while the signature gains only the two distinct symbols. The comma
  // before `rule` ends the block without an error.
  const auto ts = runOk(functions(), "function: h/1, g/2, h/1,\nrule", &st);
  ASSERT_EQ(ts.size(), 3u);
  EXPECT_EQ(ts[0], ts[2]);
  EXPECT_EQ(st.sig, withFunctions({pub("h", 1), pub("g", 2)}).sig);
  // A later term applies the declared names.
  EXPECT_TRUE(run(lnterm(), "g(h(x), y)", st).value);
  // Projections are accepted with any shape and keep the signature's entry.
  ParserState st2;
  // The declaration says three arguments and private, but the typing carries the projection's own
  // entry: arity 1, public, destructor. The list of argument types still has the three slots that
  // were written, so its length can differ from the arity beside it.
  const auto fst = runOk(functions(), "functions: fst/3 [private]", &st2);
  EXPECT_EQ(std::get<0>(fst[0]).second,
            std::make_tuple(std::int64_t{1}, term::Public, term::Destructor));
  EXPECT_EQ(std::get<1>(fst[0]).size(), 3u);
  EXPECT_EQ(st2.sig, startState().sig);
}

TEST(FunctionBlock, MalformedDeclarations) {
  // The position depends on the kind of error. An arity that is too large is reported at its first
  // digit, column 14 for `f/65537`, and 65536 is the largest accepted. Conflicts and reserved
  // names are reported after the whole declaration including its attributes, so `h/2` ends at
  // column 20 and `h/2 [private]` at 30. After a trailing comma `lemma` is taken for the next
  // function name, which moves the error on to the word behind it. The slash of a comment after a
  // name does not start an arity.
  checkBad(
      functions(),
      {
          {"functions: f/99999999999", 1, 14, "arity of f too large: 99999999999 (at most 65536)"},
          {"functions: f/65537", 1, 14, "arity of f too large: 65537 (at most 65536)"},
          {"functions: f(", 1, 14, "", {}},
          {"functions: f", 1, 13, "", {}},
          {"functions:", 1, 11, "", {"identifier"}},
          {"functions: h/1,\nlemma l:", 2, 7, "", {}},
          {"functions: h/1 [public]", 1, 17, "", {}},
          {"functions: h/1, h/2", 1, 20,
           "conflicting arities/private (1,Public,Constructor) and (2,Public,Constructor) for `h"},
          {"functions: h/1, h/2 [private]", 1, 30,
           "conflicting arities/private (1,Public,Constructor) and (2,Private,Constructor) for `h"},
          {"functions: h/1, h/1 [private]", 1, 30,
           "conflicting arities/private (1,Public,Constructor) and (1,Private,Constructor) for `h"},
          {"functions: exp/2", 1, 17, "`exp` is a reserved function name for builtins."},
          {"functions: h /* c */ (Msg): Msg, zero/0", 1, 40,
           "`zero` is a reserved function name for builtins."},
      });
  // Macro symbols count as existing symbols.
  ParserState withMacro = startState();
  withMacro.sig = term::mappend(
      withMacro.sig, term::macroSymMaudeSig(NoEq{"m", 1, term::Private, term::Destructor}));
  checkBad(
      functions(),
      {{"functions: m/1", 1, 15,
        "conflicting arities/private (1,Private,Destructor) and (1,Public,Constructor) for `m"}},
      withMacro);
  // The same arity and attributes as the macro symbol, listed in another order, do not conflict.
  // The null pointer stands where other calls pass a state to fill, as the final state is not
  // needed here.
  EXPECT_EQ(runOk(functions(), "functions: m/1 [destructor, private]", nullptr, withMacro).size(),
            1u);
}

TEST(FunctionBlock, NamesReservedByDeclaredBuiltins) {
  ParserState hashed;
  // The builtin is read first and its resulting state is handed on, because the reserved names
  // live in the parser state and not in the theory.
  runOk(builtins(emptyTheory()), "builtins: hashing", &hashed);
  EXPECT_EQ(hashed.reservedBuiltinNames, std::vector<std::string>{"h"});
  // Even with the builtin's own entry.
  checkBad(functions(),
           {{"functions: h/1", 1, 15,
             "`h` is a reserved function name from the following builtins: [\"hashing\"]"}},
           hashed);
  // The list names every builtin with that function, declared here or not.
  ParserState signing;
  runOk(builtins(emptyTheory()), "builtins: signing", &signing);
  // Only `signing` was read, yet the message names five builtins. The declared builtin decides
  // whether `pk` is refused, and the message then lists each one that has the function.
  checkBad(functions(),
           {{"functions: pk/1", 1, 16,
             "`pk` is a reserved function name from the following builtins: "
             "[\"asymmetric-encryption\",\"signing\","
             "\"dest-asymmetric-encryption\",\"dest-signing\",\"revealing-signing\"]"}},
           signing);
}

// ---- builtins -----------------------------------------------------------------------------------

std::vector<std::string> builtinItems(const OpenDiduro& thy) {
  // Collects the builtin names recorded among the theory's items, in item order and with repeats
  // kept, so the tests can check both. Items of other kinds are skipped.
  std::vector<std::string> out;
  for (const auto& item : thy._thyItems)
    if (const auto* t = std::get_if<TranslationItem<TranslationElement>>(&item))
      if (const auto* b = std::get_if<SignatureBuiltin>(&t->element)) out.push_back(b->name);
  return out;
}

TEST(BuiltinBlock, SignaturesItemsAndOptions) {
  ParserState st;
  // `hashing` appears twice to show what a repeat does: it is recorded as an item again and its
  // function name is reserved again, but the signature is the same as after one.
  const OpenDiduro thy =
      runOk(builtins(emptyTheory()),
            "builtins: reliable-channel, hashing, locations-report, hashing,\nrule", &st);
  EXPECT_EQ(builtinItems(thy), (std::vector<std::string>{"reliable-channel", "hashing",
                                                         "locations-report", "hashing"}));
  // Two of the names also switch on an option. `reliable-channel` does only that and adds nothing
  // to the signature, while `locations-report` sets its option and brings its functions too. The
  // progress option stays off as a check that nothing else was touched.
  EXPECT_TRUE(thy._thyOptions._transReliable);
  EXPECT_TRUE(thy._thyOptions._transReport);
  EXPECT_FALSE(thy._thyOptions._transProgress);
  EXPECT_EQ(st.sig, term::mappend(term::mappend(startState().sig, term::hashMaudeSig()),
                                  term::locationReportMaudeSig()));
  // The expected list follows the order of the declarations: `h`, then the functions of the
  // locations report, then `h` once more for the repeat. `reliable-channel` contributes no name.
  std::vector<std::string> reserved{"h"};
  for (const NoEq& f : term::locationReportMaudeSig().stFunSyms) reserved.push_back(f.name);
  reserved.push_back("h");
  EXPECT_EQ(st.reservedBuiltinNames, reserved);
}

TEST(BuiltinBlock, EveryNameReadable) {
  // The sizes are fixed because the loops below only visit rows that exist, so a lost row would
  // otherwise go unnoticed. The difference of two matches `locations-report` and
  // `reliable-channel`, which the diff variant rejects in the next test.
  ASSERT_EQ(builtinTable().size(), 16u);
  for (const BuiltinRow& row : builtinTable()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(builtinItems(runOk(builtins(emptyTheory()), "builtins: " + row.name)),
              std::vector<std::string>{row.name});
  }
  ASSERT_EQ(builtinsDiffNames().size(), 14u);
  for (const auto& [name, sig] : builtinsDiffNames()) {
    SCOPED_TRACE(name);
    ParserState st;
    // The diff variant returns no theory to inspect, so the state is checked instead. It extends
    // the signature but, unlike `builtins`, leaves the list of reserved names empty.
    runOk(diffbuiltins(), "builtins: " + name, &st);
    EXPECT_EQ(st.sig, term::mappend(startState().sig, *sig));
    EXPECT_TRUE(st.reservedBuiltinNames->empty());
  }
}

TEST(BuiltinBlock, Clashes) {
  const std::string clash =
      "Builtin 'hashing' conflicts with existing function(s) (same name, different arity): "
      "[\"h\"]. Please remove these "
      "function definitions or use different names.";
  // The state already has `h` with arity 2, while `hashing` brings `h` with arity 1. All rows run
  // against this state, but only the one that reads the complete name gets as far as the clash, at
  // column 18 behind it. A misspelt name fails at its start, column 11.
  const ParserState h2 = withFunctions({pub("h", 2)});
  checkBad(builtins(emptyTheory()),
           {
               {"builtins: hashing", 1, 18, clash},
               {"builtins: hashin", 1, 11, "", {}},
               {"builtins:", 1, 10, "", {}},
               {"builtins hashing", 1, 10, "", {"\":\""}},
           },
           h2);
  // After a comma the block ends at the comma; what reads on then fails at the name, and the
  // clash, furthest into the text, is the error reported.
  checkBad(ps::skipAfter(builtins(emptyTheory()), ps::eof<ParserState>()),
           {{"builtins: signing, hashing", 1, 27, clash}}, h2);
  // The builtin's own entry declared before is fine, and stays allowed.
  ParserState st;
  runOk(builtins(emptyTheory()), "builtins: hashing", &st, withFunctions({pub("h", 1)}));
  EXPECT_EQ(st.reservedBuiltinNames, std::vector<std::string>{"h"});
  checkBad(diffbuiltins(), {{"builtins: locations-report", 1, 11, "", {}},
                            {"builtins: reliable-channel", 1, 11, "", {}}});
}

// ---- options ------------------------------------------------------------------------------------

TEST(OptionBlock, EachKeywordItsField) {
  // Pairs each keyword with a pointer to the member it must set, so one loop can check them all.
  const struct {
    std::string keyword;
    bool Option::*field;
  } rows[] = {
      {"translation-progress", &Option::_transProgress},
      {"translation-allow-pattern-lookups", &Option::_transAllowPatternMatchinginLookup},
      {"translation-state-optimisation", &Option::_stateChannelOpt},
      {"translation-asynchronous-channels", &Option::_asynchronousChannels},
      {"translation-compress-events", &Option::_compressEvents},
  };
  Option all = emptyTheory()._thyOptions;
  std::string every = "options: ";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keyword);
    // A fresh default for each row means that comparing the whole option record also catches a
    // keyword that sets a second field. `all` collects the fields across the rows for the combined
    // block after the loop.
    Option want = emptyTheory()._thyOptions;
    want.*row.field = true;
    all.*row.field = true;
    EXPECT_EQ(runOk(options(emptyTheory()), "options: " + row.keyword)._thyOptions, want);
    every += row.keyword + ", ";
  }
  // `every` ends in a comma, so one more keyword closes the list. Using the first one again also
  // shows that a repeated option is accepted.
  EXPECT_EQ(runOk(options(emptyTheory()), every + "translation-progress")._thyOptions, all);
}

TEST(OptionBlock, TrailingCommasAndErrors) {
  // The block stops after its trailing comma and leaves `lemma` unread. This differs from
  // `functions` and `equations`, which take that word for their next entry.
  auto o =
      run(options(emptyTheory()), "options: translation-progress, translation-progress, lemma");
  ASSERT_TRUE(o.value) << o.error.str();
  EXPECT_EQ(ps::encodeUtf8(o.rest), "lemma");
  // A keyword needs no word boundary behind it: the option is read and the `X` is left for
  // whatever parser comes next.
  auto glued = run(options(emptyTheory()), "options: translation-progressX");
  ASSERT_TRUE(glued.value);
  EXPECT_EQ(ps::encodeUtf8(glued.rest), "X");
  checkBad(options(emptyTheory()), {{"options: translation-foo", 1, 10, "", {}},
                                    {"options translation-progress", 1, 9, "", {"\":\""}}});
}

// ---- equations ----------------------------------------------------------------------------------

const ParserState& encDec() {
  // Built once on first use and returned by reference, so tests must copy it before changing
  // anything.
  static const ParserState st = withFunctions({pub("enc", 2), pub("dec", 2), pub("f", 1)});
  return st;
}

TEST(EquationBlock, RulesAndConvergence) {
  ParserState st;
  // The same equation is written twice but the signature gains one rule. Without the
  // `[convergent]` attribute the flag stays off.
  runOk(equations(), "equations: dec(enc(m, k), k) = m, dec(enc(m, k), k) = m,\nrule", &st,
        encDec());
  EXPECT_EQ(st.sig->stRules.size(), encDec().sig->stRules.size() + 1);
  EXPECT_FALSE(st.sig->convergent);
  // The last block decides the flag: a plain block after a convergent one clears it, and a
  // convergent block after a plain one sets it. Rules accumulate instead, and since both blocks
  // hold the same equation the count still rises by one.
  const struct {
    std::string blocks;
    bool convergent;
  } rows[] = {
      {"equations [convergent]: f(x) = x", true},
      {"equations /* c */ [ convergent ] // c\n : f(x) = x", true},
      {"equations [convergent]: f(x) = x equations: f(x) = x", false},
      {"equations: f(x) = x equations[convergent]: f(x) = x", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.blocks);
    ParserState s2;
    runOk(ps::many1(equations()), row.blocks, &s2, encDec());
    EXPECT_EQ(s2.sig->convergent, row.convergent);
    EXPECT_EQ(s2.sig->stRules.size(), encDec().sig->stRules.size() + 1);
  }
}

TEST(EquationBlock, MalformedDeclarations) {
  // An equation with a variable only on the right, such as `f(x) = y`, is reported at its first
  // character, column 12. Reserved function names are reported where the name stands, on either
  // side of the equation. The undeclared `g` and the constant argument both stop at the opening
  // parenthesis, column 13.
  checkBad(
      equations(),
      {
          {"equations: f(x) = y", 1, 12,
           "Not a correct equation: " +
               utils::show(term::RRule{
                   term::fAppNoEq(pub("f", 1), {term::varTerm(term::LVar("x", term::LSortMsg, 0))}),
                   term::varTerm(term::LVar("y", term::LSortMsg, 0))})},
          {"equations: dec(x, y) = exp(x, y)", 1, 24,
           "`\"exp\"` is a reserved function name for builtins."},
          {"equations:\n  f(x) = x, mult(x, y) = x", 2, 13,
           "`\"mult\"` is a reserved function name for builtins."},
          {"equations: f('c') = 'c'", 1, 13, "", {}},
          {"equations: g(x) = x", 1, 13, "", {}},
          {"equations: f(x) x", 1, 17, "", {}},
          {"equations:", 1, 11, "", {}},
          {"equations [conv]: f(x) = x", 1, 11, "", {"\":\""}},
          {"equations: f(x) = x,\nlemma l:", 2, 7, "", {}},
      },
      encDec());
  // A failing block leaves the signature as it was, even after accepted equations.
  const Parser<ParserState> tryBlock =
      ps::then(ps::optional(ps::try_(equations())), ps::getState<ParserState>());
  EXPECT_EQ(runOk(tryBlock, "equations: dec(enc(m, k), k) = m, f(x) = y", nullptr, encDec()),
            encDec());
}

// A blind signature's unblinding: its right side is no subterm of its left side.
TEST(EquationBlock, OutsideTheSubtermClassOnlyWhenDeclaredConvergent) {
  const ParserState sigs =
      withFunctions({pub("blind", 2), pub("unblind", 2), pub("sign", 2), pub("f", 1)});
  auto v = [](const char* n) { return term::varTerm(term::LVar(n, term::LSortMsg, 0)); };
  auto f2 = [](const char* n, term::LNTerm a, term::LNTerm b) {
    return term::fAppNoEq(pub(n, 2), {std::move(a), std::move(b)});
  };
  // Both sides are built by hand to compare with what was read. The variables of the right side,
  // `m` and `sk`, both occur on the left, but `sign(m, sk)` does not: there `sign` is applied to
  // `blind(m, r)`.
  const term::LNTerm lhs = f2("unblind", f2("sign", f2("blind", v("m"), v("r")), v("sk")), v("r"));
  const term::LNTerm rhs = f2("sign", v("m"), v("sk"));
  const std::string eq = ": unblind(sign(blind(m, r), sk), r) = sign(m, sk)";

  ParserState st;
  runOk(equations(), "equations [convergent]" + eq, &st, sigs);
  EXPECT_TRUE(st.sig->convergent);
  // The lookup needs the rule exactly as it is stored, with the whole right side as a term beside
  // an empty first part.
  const term::CtxtStRule read{lhs, term::StRhs{{}, rhs}};
  EXPECT_EQ(st.sig->stRules.count(read), 1u);
  EXPECT_FALSE(term::isSubtermConvergentCtxtRule(read));

  // Undeclared, it is refused where the equation ends; declared, a right side with a variable
  // the left side lacks is still no equation.
  checkBad(
      equations(),
      {{"equations" + eq, 1, 12, "Not a correct equation: " + utils::show(term::RRule{lhs, rhs})},
       {"equations [convergent]: f(x) = f(y)", 1, 25,
        "Not a correct equation: " +
            utils::show(term::RRule{term::fAppNoEq(pub("f", 1), {v("x")}),
                                    term::fAppNoEq(pub("f", 1), {v("y")})})}},
      sigs);
}

// ---- export blocks ------------------------------------------------------------------------------

TEST(ExportBlock, TextsAsWritten) {
  // Only the escapes for backslash and quote are replaced. Blanks at either end, line breaks,
  // tabs, non-ASCII text and anything that looks like a comment come through unchanged.
  const struct {
    std::string text;  // between the quotes, as written
    std::string read;
  } rows[] = {
      {"", ""},
      {" lead // not a comment", " lead // not a comment"},
      {"a\\\\b \\\"q\\\" ", "a\\b \"q\" "},
      {"line 1\n\tline 2\n", "line 1\n\tline 2\n"},
      {"é ∀", "é ∀"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const OpenDiduro thy =
        runOk(export_(emptyTheory()), "export tag : \"" + row.text + "\" // after\n");
    EXPECT_EQ(lookupExportInfo("tag", thy), (std::vector<ExportInfo>{ExportInfo{"tag", row.read}}));
  }
  // `bind` hands the theory from the first block to the second. Unlike predicates, two texts under
  // one tag are not duplicates: both are kept, in the order written.
  const OpenDiduro twice =
      runOk(ps::bind(export_(emptyTheory()), [](OpenDiduro&& t) { return export_(std::move(t)); }),
            "export t: \"1\" export t: \"2\"");
  EXPECT_EQ(lookupExportInfo("t", twice),
            (std::vector<ExportInfo>{ExportInfo{"t", "1"}, ExportInfo{"t", "2"}}));
}

TEST(ExportBlock, MalformedDeclarations) {
  checkBad(export_(emptyTheory()), {
                                       {"export e: \"a\\q\"", 1, 13, "", {"\"\"\""}},
                                       {"export e: \"a\\", 1, 13, "", {}},
                                       {"export e: \"abc", 1, 15, "", {}},
                                       {"export e: \"a\nb", 2, 2, "", {}},
                                       {"export e \"x\"", 1, 10, "", {"\":\""}},
                                       {"export : \"x\"", 1, 8, "", {"identifier"}},
                                       {"lemma", 1, 1, "", {"export block"}},
                                   });
}

// ---- all of them: no prefix throws --------------------------------------------------------------

TEST(SignatureDeclarations, EveryPrefixReadsOrFails) {
  truncationSweep(preddeclaration(emptyTheory()),
                  "predicates: Eq(x, y) <=> x = y, !P(#i) <=> Ex #j. A() @ #j,");
  // The last arity grows digit by digit as the cut moves, passing the limit between `f/9999` and
  // `f/99999`, so the sweep meets both accepted and refused numbers.
  truncationSweep(functions(),
                  "functions: h/1, enc(Msg, Any): Any [private, destructor], f/99999999999");
  // Starting with `h` at arity 2 makes `hashing` clash once its name is complete, so the sweep
  // covers that error as well as plain syntax errors.
  truncationSweep(builtins(emptyTheory()), "builtins: dest-signing, hashing, locations-report,",
                  withFunctions({pub("h", 2)}));
  truncationSweep(diffbuiltins(), "builtins: signing, xor");
  truncationSweep(options(emptyTheory()),
                  "options: translation-progress, translation-compress-events");
  truncationSweep(equations(),
                  "equations [convergent]: dec(enc(m, k), k) = m, dec(x, exp(y, z)) = x", encDec());
  // Some cuts fall between a backslash and the character it escapes.
  truncationSweep(export_(emptyTheory()), "export e: \"a\\\\ \\\" b\"");
}

}  // namespace signature_parser_test
