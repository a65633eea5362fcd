// The process parser: how combinators, sequencing and the nesting constructs group, the action
// bodies and their checks, located parentheses, process calls with their substitution and
// annotations, the process items of a theory, and printed processes read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Reader/Plico.hpp"
#include "Diduro/Rule/PlicoPrint.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "tests/diduro/Plico/PlicoBuild.hpp"
#include "utils/Doc.hpp"
#include "utils/Show.hpp"

namespace plico_parser_test {

using namespace diduro;
using namespace diduro::plico_test;
using namespace diduro::reader;
namespace ps = utils::parsec;

// Passes the name alone; variables with a type or a sort, such as x:T or ~k, are built in the
// tables with v(pv(...)) and the further arguments.
PlicoTerm V(const std::string& name) {
  return v(pv(name));
}
PlicoTerm pair(PlicoTerm a, PlicoTerm b) {
  return term::fAppPair<PlicoTerm>(std::move(a), std::move(b));
}
PP par(const PP& l, const PP& r) {
  return comb(Parallel{}, l, r);
}
PP ndc(const PP& l, const PP& r) {
  return comb(NDC{}, l, r);
}
// Replication is an action node whose continuation is the replicated process, so rep(par(a, b))
// says that one "!" reaches over both operands.
PP rep(const PP& p) {
  return act(Rep{}, p);
}
// out(x) alone, the usual operand of the tables.
PP o(const std::string& x, PP k = nil()) {
  // k is what follows the output: with b = o("b"), o("a", b) is the tree of out(a); out(b). Left
  // out, the action ends in the null process, just as the parser ends a sequence that has no ";
  // 0".
  return act(out(V(x)), std::move(k));
}

// A theory whose items are the process definitions read from the texts, in order.
OpenDiduro theoryOf(const std::vector<std::string>& defs) {
  // The theory grows with each text, and the next text is read against it, so a definition must
  // stand after the ones it calls.
  OpenDiduro thy = defaultOpenDiduro(false);
  for (const auto& text : defs) {
    auto r = parseString({}, "def", processDef(thy), text);
    // The ASSERT macros of gtest return without a value and so cannot stand in a function that
    // returns a theory; ADD_FAILURE can.
    if (r.index() == 0) ADD_FAILURE() << std::get<0>(r).str();
    thy = *addProcessDef(std::get<1>(r), thy);
  }
  return thy;
}

// The whole text read by p.
template <class T>
ParseResult<T> readAll(const Parser<T>& p, const std::string& text) {
  // Without eof a parser may succeed and leave text unread, and a row such as "0; out(a)" could
  // pass with its tail ignored.
  return parseString({}, "t", ps::skipAfter(p, ps::eof<ParserState>()), text);
}

// Calls are looked up in thy. The default theory defines no process, so there any name read as a
// call ends in "process not defined".
ParseResult<PlainProcess> readProcess(const std::string& text,
                                      const OpenDiduro& thy = defaultOpenDiduro(false)) {
  return readAll(process(thy), text);
}

void expectProcess(const std::string& text, const PP& want,
                   const OpenDiduro& thy = defaultOpenDiduro(false)) {
  SCOPED_TRACE("«" + text + "»");
  auto r = readProcess(text, thy);
  // The streamed error is evaluated only when the assertion fails, which is when the result holds
  // an error at index 0; taking it from a successful result would throw.
  ASSERT_EQ(r.index(), 1u) << std::get<0>(r).str();
  // Both sides are compared by their shown text, so a mismatch prints two readable trees. A failed
  // ASSERT leaves just this helper, and the calling loop goes on with its next row.
  EXPECT_EQ(utils::show(std::get<1>(r)), utils::show(want));
}

// An error at the column of line 1 with the message (when given) among its messages.
void expectError(const std::string& text, long column, const std::string& message,
                 const OpenDiduro& thy = defaultOpenDiduro(false)) {
  SCOPED_TRACE("«" + text + "»");
  auto r = readProcess(text, thy);
  ASSERT_EQ(r.index(), 0u) << utils::show(std::get<1>(r));
  const ParseError& e = std::get<0>(r);
  // Columns count from 1 and the line is fixed at 1, so the texts given here must not contain a
  // newline.
  EXPECT_EQ(e.pos(), (ps::SourcePos{"t", 1, column})) << e.str();
  if (!message.empty()) {
    // Other messages may stand beside the wanted one. An empty message skips this check and leaves
    // the position as the whole test, as for plain syntax errors.
    const auto ms = e.texts(ps::MessageKind::Message);
    EXPECT_NE(std::find(ms.begin(), ms.end(), message), ms.end()) << e.str();
  }
}

// "|" and "+" share one precedence: out(a) | out(b) + out(c) is ndc(par(a, b), c), and with the
// operators swapped it is par(ndc(a, b), c). Only parentheses group to the right.
TEST(PlicoParser, CombinatorsGroupFromTheLeftAndSequencingBindsTighter) {
  const PP a = o("a"), b = o("b"), c = o("c");
  // A missing "else" gives the same tree as "else 0", a null right branch. In the lookup row with
  // x:T the type stays on the bound variable, while the x in the body remains untyped.
  const std::vector<std::pair<std::string, PP>> rows{
      {"out(a) | out(b) + out(c)", ndc(par(a, b), c)},
      {"out(a) + out(b) | out(c)", par(ndc(a, b), c)},
      {"out(a) | out(b) | out(c)", par(par(a, b), c)},
      {"out(a) + out(b) + out(c)", ndc(ndc(a, b), c)},
      {"out(a) || out(b)", par(a, b)},
      {"out(a)|out(b)", par(a, b)},
      {"out(a); out(b) | out(c)", par(o("a", b), c)},
      {"out(a); out(b); out(c)", o("a", o("b", c))},
      {"out(a); out(b); out(c); 0", o("a", o("b", c))},
      {"out(a); (out(b) | out(c))", o("a", par(b, c))},
      {"(out(a) | out(b))", par(a, b)},
      {"out(a) | (out(b) | out(c))", par(a, par(b, c))},
      {"0", nil()},
      // Replication and the branches of the constructs take every operator after them.
      {"! out(a) | out(b)", rep(par(a, b))},
      {"out(a) | !out(b) | out(c)", par(a, rep(par(b, c)))},
      {"!!0", rep(rep(nil()))},
      {"out(a); !out(b) | out(c)", o("a", rep(par(b, c)))},
      {"if a = b then out(a) | out(b) else out(c)",
       comb(CondEq<PlicoLVar>{V("a"), V("b")}, par(a, b), c)},
      // "else" goes to the innermost construct.
      {"if a = b then if a = c then out(a) else out(b)",
       comb(CondEq<PlicoLVar>{V("a"), V("b")}, comb(CondEq<PlicoLVar>{V("a"), V("c")}, a, b),
            nil())},
      {"lookup a as x:T in out(x) else 0",
       comb(Lookup<PlicoLVar>{V("a"), pv("x", 0, "T")}, o("x"), nil())},
      {"lookup a as x in out(x) | out(b)",
       comb(Lookup<PlicoLVar>{V("a"), pv("x")}, par(o("x"), b), nil())},
  };
  for (const auto& [text, want] : rows) expectProcess(text, want);
}

// An "=" before a variable leaves no trace in the term: in(c, <x, =y>) holds the plain pair of x
// and y, and y is listed apart as a match variable. Repeating =x lists x once.
TEST(PlicoParser, ActionBodies) {
  // "locka" shows that a keyword needs no blank before its term. "outa" in the Errors test is
  // different: "out" must be followed by a parenthesis, so that word becomes a call.
  const std::vector<std::pair<std::string, PP>> rows{
      {"new x:T", act(newA(pv("x", 0, "T")), nil())},
      {"new ~k; out(~k)", act(newA(pv("k", 0, std::nullopt, term::LSortFresh)),
                              act(out(v(pv("k", 0, std::nullopt, term::LSortFresh))), nil()))},
      {"insert a, b", act(Insert<PlicoLVar>{V("a"), V("b")}, nil())},
      {"delete a", act(Delete<PlicoLVar>{V("a")}, nil())},
      {"lock a; unlock a", act(Lock<PlicoLVar>{V("a")}, act(Unlock<PlicoLVar>{V("a")}, nil()))},
      {"locka", act(Lock<PlicoLVar>{V("a")}, nil())},
      {"out(a)", act(out(V("a")), nil())},
      {"out(c, <a, b>)", act(outOn(V("c"), pair(V("a"), V("b"))), nil())},
      {"in(x)", act(in(V("x")), nil())},
      {"in(c, <x, =y>)", act(inOn(V("c"), pair(V("x"), V("y")), {pv("y")}), nil())},
      {"in(=x)", act(in(V("x"), {pv("x")}), nil())},
      {"in(<'a', =x, =x>)", act(in(pair(c("a"), pair(V("x"), V("x"))), {pv("x")}), nil())},
      // The same name with two types is two variables.
      {"in(<x:A, x:B>)", act(in(pair(v(pv("x", 0, "A")), v(pv("x", 0, "B")))), nil())},
      {"event A(x); event !B(x)",
       act(event(fact("A", {V("x")})),
           act(event(protoFact(Persistent, "B", std::vector<PlicoTerm>{V("x")})), nil()))},
  };
  for (const auto& [text, want] : rows) expectProcess(text, want);
}

// A condition has two node types: a bare equality of terms becomes CondEq, whereas one in
// parentheses or under "not" is read as a formula and becomes Cond.
TEST(PlicoParser, ConditionsLetsAndLookups) {
  const PP a = o("a");
  const PlicoFormula eq = feq(ffree(pv("a")), ffree(pv("b")));
  // Several bindings in one "let" need no separator and nest from the left. Each level gets its
  // own copy of the else branch: in the last row, out(a) stands under the binding of x and again
  // under that of <y, =x>.
  const std::vector<std::pair<std::string, PP>> rows{
      {"if a = b then out(a)", comb(CondEq<PlicoLVar>{V("a"), V("b")}, a, nil())},
      // Inside parentheses an equality is a formula.
      {"if (a = b) then out(a)", comb(Cond<PlicoLVar>{eq}, a, nil())},
      {"if not(a = b) then out(a)", comb(Cond<PlicoLVar>{PlicoFormula::neg(eq)}, a, nil())},
      {"let x = a in out(x)", comb(Let<PlicoLVar>{V("x"), V("a"), {}}, o("x"), nil())},
      {"let x = a <y, =x> = b in out(y) else out(a)",
       comb(Let<PlicoLVar>{V("x"), V("a"), {}},
            comb(Let<PlicoLVar>{pair(V("y"), V("x")), V("b"), {pv("x")}}, o("y"), a), a)},
  };
  for (const auto& [text, want] : rows) expectProcess(text, want);

  // A word that only begins like "else" ends the construct, and is left to the caller.
  auto r = parseString({}, "t", process(defaultOpenDiduro(false)), "if a = b then 0 end");
  // This read calls parseString without the eof of readAll, so the unread "end" does not turn it
  // into a failure.
  ASSERT_EQ(r.index(), 1u);
  EXPECT_EQ(utils::show(std::get<1>(r)),
            utils::show(comb(CondEq<PlicoLVar>{V("a"), V("b")}, nil(), nil())));
  // An equality followed by a connective is no formula: "then" is expected after the equality.
  expectError("if a = b & a = c then 0", 10, "");
}

// match comes before rests, the reverse of the order in MSR, so that rests can have a default; few
// rows carry a restriction.
PA msr(std::vector<PlicoFact> prems, std::vector<PlicoFact> acts, std::vector<PlicoFact> concs,
       MatchVars match, std::vector<PlicoFormula> rests = {}) {
  return MSR<PlicoLVar>{std::move(prems), std::move(acts), std::move(concs), std::move(rests),
                        std::move(match)};
}

TEST(PlicoParser, EmbeddedRules) {
  const PlicoFact ax = fact("A", {V("x")}), bx = fact("B", {V("x")});
  // Match variables are gathered over all premises into one set, so the row with =y, =x and =x
  // expects x and y once each. A _restrict among the actions moves to the restrictions as a
  // formula and leaves the action list empty.
  const std::vector<std::pair<std::string, PP>> rows{
      {"[A(x)] --> [B(x)]", act(msr({ax}, {}, {bx}, {}), nil())},
      {"[A(=x)] --> [B(x)]; out(x)", act(msr({ax}, {}, {bx}, {pv("x")}), o("x"))},
      // Unlike an input, a rule may bind a variable twice.
      {"[A(x), B(x)] --> []", act(msr({ax, bx}, {}, {}, {}), nil())},
      {"[A(=y), B(=x), A(=x)] --[ C(x) ]-> []",
       act(msr({fact("A", {V("y")}), bx, ax}, {fact("C", {V("x")})}, {}, {pv("x"), pv("y")}),
           nil())},
      {"[A(=x)] --[ _restrict(x = y) ]-> []",
       act(msr({ax}, {}, {}, {pv("x")}, {feq(ffree(pv("x")), ffree(pv("y")))}), nil())},
  };
  for (const auto& [text, want] : rows) expectProcess(text, want);

  // The message shows the premises, also when the match variable stands elsewhere.
  const std::string ax_ =
      "Fact {factTag = ProtoFact Linear \"A\" 1, factAnnotations = fromList [], factTerms = [x]}";
  // ax_ and ax_m differ just in the "=" before x, which the message keeps as it was written in the
  // premise.
  const std::string ax_m =
      "Fact {factTag = ProtoFact Linear \"A\" 1, factAnnotations = fromList [], factTerms = [=x]}";
  // The check runs after the whole rule and the blanks behind it are read: the text has 24
  // characters, the last a blank, and the error stands at 25. The premise shown has a plain x,
  // since the "=x" is in the action.
  expectError("[A(x)] --[ C(=x) ]-> [] ", 25,
              "Invalid pattern in lhs of embedded MSR: [" + ax_ + "]");
  expectError("[A(x), A(=x)] --> []", 21,
              "Invalid pattern in lhs of embedded MSR: [" + ax_ + "," + ax_m + "]");
  // No premise binds x at all, so the list in the message is empty.
  expectError("[] --> [B(=x)]", 15, "Invalid pattern in lhs of embedded MSR: []");
}

// The expected trees carry the location on the outermost node: for (out(a); out(b)) @ l that is
// out(a), and its continuation out(b) has none.
TEST(PlicoParser, LocatedParenthesesAnnotateTheTopNodeOnly) {
  const ProcessParsedAnnotation at = ann({}, V("l"));
  expectProcess("(out(a); out(b)) @ l", act(out(V("a")), o("b"), at));
  // The outer location replaces the inner one, so nothing of k remains in the tree.
  expectProcess("((out(a)) @ k) @ l", act(out(V("a")), nil(), at));
  expectProcess("(out(a) | out(b))@l", comb(Parallel{}, o("a"), o("b"), at));
  expectProcess("(0) @ l", nil(at));
}

TEST(PlicoParser, Errors) {
  struct Row {
    std::string text;
    long column;
    // Empty when the position alone is checked.
    std::string message;
  };
  // The column tells how far the call got. In "out(a, b, c)" it reads the name and its arguments,
  // so the error is past the end, at 13. In "insert a" it reads just the name and the blank, so
  // the error is at 8, where the a stands.
  const std::vector<Row> rows{
      // A body that fails gives its keyword back to the process call.
      {"out(a, b, c)", 13, "process not defined: out"},
      {"outa", 5, "process not defined: outa"},
      {"in(<x, x>)", 11, "Invalid pattern: <x,x>"},
      {"in(c, <x, =x>) ", 16, "Invalid pattern: <x,=x>"},
      {"in()", 4, ""},
      {"in(a, b, c)", 8, ""},
      {"out(a) |", 9, ""},
      {"out(a) | | out(b)", 10, ""},
      {"out(a) + | out(b)", 10, ""},
      {"out(a);", 8, ""},
      {"0; out(a)", 2, ""},
      {"new 'a'", 5, "process not defined: new"},
      {"(out(a)", 8, ""},
      {"(out(a)) @", 11, ""},
      {"!", 2, ""},
      {"insert a", 8, "process not defined: insert"},
  };
  for (const auto& row : rows) expectError(row.text, row.column, row.message);
}

TEST(PlicoParser, ExpectedItemsWhenNothingStartsAProcess) {
  auto r = readProcess("]");
  ASSERT_EQ(r.index(), 0u);
  // The order counts, since whole vectors are compared. Entries in quotes are literal tokens, and
  // the others are names given to larger parsers.
  EXPECT_EQ(std::get<0>(r).expected(),
            (std::vector<std::string>{"replication", "lookup process", "conditional process",
                                      "let binding", "\"0\"", "\"new\"", "\"insert\"", "\"in\"",
                                      "\"out\"", "\"delete\"", "\"lock\"", "\"unlock\"",
                                      "\"event\"", "\"[\"", "\"(\"", "identifier"}))
      << std::get<0>(r).str();
  // The top-level parser reports a single name instead of the tokens it could start with.
  auto t = readAll(toplevelprocess(defaultOpenDiduro(false)), "rule");
  ASSERT_EQ(t.index(), 0u);
  EXPECT_EQ(std::get<0>(t).expected(), std::vector<std::string>{"top-level process"});
}

TEST(PlicoParser, CallsSubstituteTheirArgumentsAndNameTheirBodies) {
  // P takes x with a type but its body uses x both with and without it; R binds its own parameter
  // again with "new".
  const OpenDiduro thy = theoryOf({
      "let P(x:T, y) = out(<x:T, x, y>)",
      "let Q = P('a', 'b')",
      "let R(x) = new x; out(x)",
      "let Pā = out(a)",
      "let Pȁ = out(b)",
  });
  // Both x:T and the untyped x became 'a'. The name in the annotation is the definition the body
  // came from.
  const PP pBody = act(out(pair(c("a"), pair(c("a"), c("b")))), nil(), ann({"P"}, std::nullopt));
  // A call node keeps the name and arguments, holds the substituted body on its left and has a
  // null right branch. The trailing comma in the text below adds no argument.
  const PP pCall = comb(ProcessCall<PlicoLVar>{"P", {c("a"), c("b")}}, pBody, nil());
  expectProcess("P('a', 'b',)", pCall, thy);
  // The call node of P inside Q's body gets [Q]; its body keeps [P].
  const PP qCall = comb(
      ProcessCall<PlicoLVar>{"Q", {}},
      comb(ProcessCall<PlicoLVar>{"P", {c("a"), c("b")}}, pBody, nil(), ann({"Q"}, std::nullopt)),
      nil());
  // Q was defined without a parameter list, and a call may still write empty parentheses.
  expectProcess("Q", qCall, thy);
  expectProcess("Q()", qCall, thy);
  // Names that differ only in a letter outside ASCII stay apart.
  expectProcess("Pā",
                comb(ProcessCall<PlicoLVar>{"Pā", {}},
                     act(out(V("a")), nil(), ann({"Pā"}, std::nullopt)), nil()),
                thy);
  // The two letters are U+0101 and U+0201, which have the same low byte, so names cut to one byte
  // per character would run together here.
  expectProcess("Pȁ",
                comb(ProcessCall<PlicoLVar>{"Pȁ", {}},
                     act(out(V("b")), nil(), ann({"Pȁ"}, std::nullopt)), nil()),
                thy);

  expectError("P('a')", 7, "wrong number of arguments for process P: expected 2, got 1", thy);
  // The count is checked after the arguments and the blank behind them are read, which puts the
  // error on the "|" at column 18.
  expectError("P('a', 'b', 'c') | 0", 18,
              "wrong number of arguments for process P: expected 2, got 3", thy);
  expectError("Q('a')", 7, "wrong number of arguments for process Q: expected 0, got 1", thy);
  // The call is refused although 'a' itself contains no variable: it is enough that the parameter
  // x is bound by "new" in the body.
  expectError("R('a')", 7,
              "Error: The variable x appears in a let-expression that is captured in new. This is "
              "likely unintend. "
              "To proceed nonetheless, please rename the variable to pat_x throughout.",
              thy);
  expectError("S", 2, "process not defined: S", thy);
}

// A definition's own name is unknown while its body is read, so "let S = S" fails like a call of
// any undefined name, and recursion cannot be written.
TEST(PlicoParser, DefinitionsSeeOnlyEarlierDefinitions) {
  const OpenDiduro thy = theoryOf({"let P = 0"});
  const std::vector<std::pair<std::string, std::string>> rows{
      {"let S = S", "process not defined: S"},
      {"let T = U", "process not defined: U"},
  };
  for (const auto& [text, message] : rows) {
    auto r = readAll(processDef(thy), text);
    ASSERT_EQ(r.index(), 0u) << text;
    EXPECT_EQ(std::get<0>(r).texts(ps::MessageKind::Message), std::vector<std::string>{message});
  }
  struct Params {
    std::string text;
    // No value means that no parentheses were written, and an empty vector that they were empty;
    // the parser keeps the two apart.
    std::optional<std::vector<PlicoLVar>> vars;
  };
  for (const auto& [text, vars] : std::vector<Params>{
           {"let A = 0", std::nullopt},
           {"let A() = 0", std::vector<PlicoLVar>{}},
           {"let A(x, y:T,) = 0", std::vector<PlicoLVar>{pv("x"), pv("y", 0, "T")}}}) {
    // processDef returns the definition without adding it to thy, so the three rows can all define
    // A.
    auto r = readAll(processDef(thy), text);
    ASSERT_EQ(r.index(), 1u) << std::get<0>(r).str();
    EXPECT_EQ(std::get<1>(r), (ProcessDef{"A", nil(), vars})) << text;
  }
  // One trailing comma is allowed, as in the row above, but not two.
  EXPECT_EQ(readAll(processDef(thy), "let A(x,,) = 0").index(), 0u);
}

// The items of a theory's process part, read one after another as the theory reader reads them,
// each added to the theory before the next is read.
using Item = std::variant<ProcessDef, PlainProcess, TranslationElement>;
using ItemsRead = std::pair<OpenDiduro, ParserState>;

Parser<ItemsRead> items(const OpenDiduro& thy0) {
  return Parser<ItemsRead>([thy0](ps::State<ParserState>& s) -> ps::Reply<ItemsRead> {
    // The copy is made on each run, so running the parser again starts from thy0 and not from
    // items added earlier.
    OpenDiduro thy = thy0;
    bool consumed = false;
    for (;;) {
      // Marked anew for each item, so that the reset after the last one goes back to its end and
      // not to the start of the text.
      const ps::Mark m = ps::mark(s);
      // The parsers are built again in each round because they take the theory as it stands:
      // "process:" can call Send only if thy already holds it. The fmaps bring the results to one
      // type, as choice needs.
      auto r = ps::choice<Item, ParserState>(
          {ps::fmap([](ProcessDef&& x) { return Item(std::move(x)); }, processDef(thy)),
           ps::fmap([](PlainProcess&& x) { return Item(std::move(x)); }, toplevelprocess(thy)),
           ps::fmap([](TranslationElement&& x) { return Item(std::move(x)); }, equivLemma(thy)),
           ps::fmap([](TranslationElement&& x) { return Item(std::move(x)); },
                    diffEquivLemma(thy))})(s);
      if (!r.value) {
        // An item that began and then broke is a real error and must not be taken for the end of
        // the items.
        if (r.consumed) return ps::Reply<ItemsRead>::failure(true, std::move(r.err));
        ps::reset(s, m);
        // Nothing started an item here, so the list ends, possibly empty. The error goes along
        // with the success, so that a failure right after it can still name the items that were
        // expected.
        return ps::Reply<ItemsRead>::success(ItemsRead(thy, *s.user), consumed, std::move(r.err));
      }
      consumed = true;
      if (auto* def = std::get_if<ProcessDef>(&*r.value)) {
        thy = *addProcessDef(*def, thy);
      } else if (auto* p = std::get_if<PlainProcess>(&*r.value)) {
        thy = addProcess(*p, thy);
      } else {
        // Both kinds of equivalence lemma come here and are appended directly, in reading order.
        thy._thyItems.push_back(
            TranslationItem<TranslationElement>{std::get<TranslationElement>(*r.value)});
      }
    }
  });
}

TEST(PlicoParser, ProcessItemsOfATheory) {
  const std::string text = R"(
    let Send(k:key, m) = out(<m, k:key>); event Sent(k)
    process: new ~k; Send(~k, m) | in(x)
    equivLemma: insert a + b, c out(b) | 0
    diffEquivLemma: out(diff(a, b))
  )";
  // The builtins are declared before the process part: here multiset union, which reads "+" in
  // terms.
  ParserState st = initialState({});
  st.sig = term::mappend(st.sig, term::msetMaudeSig());
  // The prepared state is handed in, and items returns the state at the end beside the theory, so
  // that the signature can be compared below.
  auto r = parseStringWState(
      st, "t", ps::skipAfter(items(defaultOpenDiduro(false)), ps::eof<ParserState>()), text);
  ASSERT_EQ(r.index(), 1u) << std::get<0>(r).str();
  const auto& [thy, end] = std::get<1>(r);

  const PlicoTerm k = v(pv("k", 0, std::nullopt, term::LSortFresh));
  // The stored definition keeps its parameters as written, k with its type in the output and
  // without it in the event. The call, in sent, has ~k in both places.
  const PP sendBody =
      act(out(pair(V("m"), v(pv("k", 0, "key")))), act(event(fact("Sent", {V("k")})), nil()));
  const PP sent =
      act(out(pair(V("m"), k)), act(event(fact("Sent", {k})), nil()), ann({"Send"}, std::nullopt));
  const PP top = par(act(newA(pv("k", 0, std::nullopt, term::LSortFresh)),
                         comb(ProcessCall<PlicoLVar>{"Send", {k, V("m")}}, sent, nil())),
                     act(in(V("x")), nil()));
  const PlicoTerm union_ = term::fAppAC<PlicoTerm>(term::Union, {V("a"), V("b")});
  const PlicoTerm diff = term::fAppDiff<PlicoTerm>(V("a"), V("b"));
  // The two processes of equivLemma have no separator: the first ends after "insert a + b, c",
  // where no ";" or operator follows, and out(b) begins the second. Here "+" joins terms and is
  // not a choice between processes.
  const std::vector<DiduroItem<OpenProtoRule, ProofSkeleton, TranslationElement>> want{
      TranslationItem<TranslationElement>{
          ProcessDefItem{ProcessDef{"Send", sendBody, std::vector{pv("k", 0, "key"), pv("m")}}}},
      TranslationItem<TranslationElement>{ProcessItem{top}},
      TranslationItem<TranslationElement>{
          EquivLemma{act(Insert<PlicoLVar>{union_, V("c")}, nil()), par(o("b"), nil())}},
      TranslationItem<TranslationElement>{DiffEquivLemma{act(out(diff), nil())}},
  };
  // An ASSERT, because the loop below indexes both vectors up to want.size().
  ASSERT_EQ(thy._thyItems.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(utils::show(thy._thyItems[i]), utils::show(want[i])) << i;
  // Reading diffEquivLemma switches diff on in the state, and the signature is otherwise the one
  // the read began with.
  EXPECT_EQ(end.sig, term::mappend(st.sig, term::enableDiffMaudeSig(term::memptyMaudeSig())));
  EXPECT_TRUE(end.sig->enableDiff);
  EXPECT_EQ(end.flags, st.flags);
  // Before the switch, "diff" is refused.
  EXPECT_EQ(readAll(equivLemma(thy), "equivLemma: out(diff(a, b)) 0").index(), 0u);
}

// The printed layout reads back to the same process wherever grouping could shift: operators
// against ";", "!", "else" and the branches of let, if and lookup, which reach over what follows
// them, dangling "else"s, located nodes inside a sequence, and calls.
TEST(PlicoParser, EveryConstructReadsBackFromItsPrintedForm) {
  const OpenDiduro thy = theoryOf({"let P(x) = out(x)"});
  for (const std::string text : {
           "out(a); (in(x) | out(b)) + out(c)",
           "(!out(a)) | out(b)",
           "out(a); !(out(b) | out(c))",
           "!(!out(a) | out(b))",
           "if a = b then (if c = d then out(a)) else out(b)",
           "if a = b then out(a) | out(b) else out(c) + out(d)",
           "(if a = b then out(a)) | out(c)",
           "out(a); (if not(a = b) then out(a) else 0) | out(b)",
           "let <x, =y> = a in out(x); (lookup x as z in out(z) else out(y)) else out(b)",
           "let x = a y = b in out(x)",
           "out(a); (out(b); out(c))@p | (0)@q",
           "(in(x); out(x))@l + P(a) | P(b)",
           "out(a); P(a)",
           "new n; [ In(n) ] --[ A(n) ]-> [ Out(n) ]; event E(n); insert a, n; delete a; lock a; "
           "unlock a",
       }) {
    SCOPED_TRACE("«" + text + "»");
    auto r = readProcess(text, thy);
    ASSERT_EQ(r.index(), 1u) << std::get<0>(r).str();
    const std::string printed = utils::render(prettyPlico(std::get<1>(r)));
    // The same theory is needed again, since the printed text may contain calls of P.
    auto back = readProcess(printed, thy);
    ASSERT_EQ(back.index(), 1u) << std::get<0>(back).str() << "\nprinted:\n" << printed;
    // Compares the processes themselves, not their shown texts as expectProcess does.
    EXPECT_TRUE(std::get<1>(back) == std::get<1>(r)) << "printed:\n" << printed;
  }
}

}  // namespace plico_parser_test
