// The formula parser: precedence and associativity, atoms, quantifiers, the multiset check, the
// plain and guarded forms, and the round trip of printed formulas.
#include <gtest/gtest.h>

#include <random>

#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Reader/Formula.hpp"
#include "utils/Doc.hpp"

namespace formula_parser_test {

using namespace diduro;
using namespace diduro::reader;
namespace ps = utils::parsec;

// Parses formulas under a chosen signature and compares the printed form, the unread rest, the
// error text or the formula tree itself. Tests pick a signature by name, since some operators are
// read only when their builtin is present, and run gives each parse its own state. The tables
// cover grouping and atoms, while later tests walk the tree to check binder indices and variable
// types. Random formulas are then printed and read back, so printer and parser are held to the
// same grammar.
const term::MaudeSig& sigNamed(const std::string& name) {
  // Built on the first call and not changed afterwards, which keeps the returned references valid
  // for the rest of the run.
  static const std::map<std::string, term::MaudeSig> sigs{
      {"none", term::pairMaudeSig()},
      {"mset", term::mappend(term::pairMaudeSig(), term::msetMaudeSig())},
      {"dh", term::mappend(term::pairMaudeSig(), term::dhMaudeSig())},
  };
  // An unlisted name throws here instead of quietly giving an empty signature.
  return sigs.at(name);
}

// Every call makes a new parser state, so nothing one input changes there reaches the next. The
// source name "t" is the prefix seen in the full error texts.
template <class T>
ps::Outcome<T, ParserState> run(const Parser<T>& p, const std::string& sig,
                                const std::string& input) {
  return ps::runOutcome(p, mkStateSig(sigNamed(sig)), ps::Input("t", input));
}

// By default a row expects the input to be read to its end, under the signature without extra
// builtins.
struct Row {
  std::string input;
  bool ok;
  std::string result;  // the printed formula (one line) on success
  std::string rest = "";
  std::string sig = "none";
};

// For a failing row only the missing value is checked; its result string is not looked at.
// ASSERT_EQ leaves this helper at the first wrong outcome, so the rows after it are not run.
void table(const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE("signature " + row.sig + ", input «" + row.input + "»");
    auto out = run(lnFormula(), row.sig, row.input);
    ASSERT_EQ(out.value.has_value(), row.ok) << out.error.str();
    if (row.ok) {
      EXPECT_EQ(utils::renderOneLine(prettySyntacticLNFormula(*out.value)), row.result);
      EXPECT_EQ(ps::encodeUtf8(out.rest), row.rest);
    }
  }
}

// From tightest to loosest the order is not, &, |, ==>, <=>. The & and | chains group to the left
// and ==> to the right. <=> does not chain: after "a = b <=> c = d" the second "<=> e = f" is left
// unread, and brackets are needed to go on.
TEST(FormulaParser, PrecedenceAndAssociativity) {
  table({
      {"a = b <=> c = d <=> e = f", true, "(a = b) ⇔ (c = d)", "<=> e = f"},
      {"(a = b <=> c = d) <=> e = f", true, "((a = b) ⇔ (c = d)) ⇔ (e = f)"},
      {"a = b ==> c = d ==> e = f", true, "(a = b) ⇒ ((c = d) ⇒ (e = f))"},
      {"a = b | c = d | e = f", true, "((a = b) ∨ (c = d)) ∨ (e = f)"},
      {"a = b & c = d & e = f", true, "((a = b) ∧ (c = d)) ∧ (e = f)"},
      {"a = b | c = d ==> e = f", true, "((a = b) ∨ (c = d)) ⇒ (e = f)"},
      {"a = b ==> c = d <=> e = f", true, "((a = b) ⇒ (c = d)) ⇔ (e = f)"},
      {"a = b <=> c = d ==> e = f", true, "(a = b) ⇔ ((c = d) ⇒ (e = f))"},
      {"not a = b & c = d", true, "(¬(a = b)) ∧ (c = d)"},
      {"a = b ∧ c = d ∨ ⊤ ⇒ ⊥", true, "(((a = b) ∧ (c = d)) ∨ (⊤)) ⇒ (⊥)"},
      {"T & F", true, "(⊤) ∧ (⊥)"},
  });
}

// A negation takes no second negation directly, so "not not a = b" fails while "not (not a = b)"
// is read.
TEST(FormulaParser, Negation) {
  table({
      {"not not a = b", false, ""},
      {"¬ ¬ a = b", false, ""},
      {"not (not a = b)", true, "¬(¬(a = b))"},
      {"not Ex x. x = a", true, "¬(∃ x. x = a)"},
      // "not" is a word: an equation whose left side begins with it is no negation.
      {"note = x", true, "note = x"},
      {"n = x", true, "n = x"},
      {"not(a = b)", true, "¬(a = b)"},
  });
}

// The context decides the sort of a bare name: i becomes the time point #i after "@" and on both
// sides of "<", but an equation between x and #j is refused. A fact without "@" is read as a
// predicate atom. F and T are constants as soon as the word ends, so "F(x)" gives ⊥ and leaves
// "(x)", while "Tx" is a variable. "++" is left unread unless the signature has multisets.
TEST(FormulaParser, Atoms) {
  table({
      {"last(#i)", true, "last(#i)"},
      {"last = x", true, "last = x"},
      {"K(x) @ #i", true, "K(x) @ #i"},
      {"K(x) @ i", true, "K(x) @ #i"},
      {"K(x)", true, "K(x)"},
      {"P(x, #i)", true, "P(x, #i)"},
      {"x << <x, y>", true, "x ⊏ <x, y>"},
      {"x ⊏ y", true, "x ⊏ y"},
      {"i < j", true, "#i < #j"},
      {"#i < #j", true, "#i < #j"},
      {"x = y", true, "x = y"},
      {"#i = #j", true, "#i = #j"},
      {"x = #j", false, ""},
      {"F(x)", true, "⊥", "(x)"},
      {"T = x", true, "⊤", "= x"},
      {"Tx = x", true, "Tx = x"},
      {"⊤", true, "⊤"},
      {"x = y ++ z", true, "x = y", "++ z"},
      {"x = y ++ z", true, "x = y++z", "", "mset"},
  });
}

// A bracket may open a term (an atom's operand) or a formula; the atom is tried first, and a
// bracketed formula is read only once no atom reads past it. Its errors stay those of trying the
// atom, then the formula.
TEST(FormulaParser, BracketsOpenTermsOrFormulas) {
  // In the second row the outer brackets hold a formula and those of <x, y> a term, and both come
  // out right. A closing bracket without a partner stays unread and is no error.
  table({
      {"(x) = y", true, "x = y"},
      {"((a = b)) & (<x, y>) = z", true, "(a = b) ∧ (<x, y> = z)"},
      {"(x = y))", true, "x = y", ")"},
  });
  // What is expected wherever a formula may start. The last line is a message, not an expectation,
  // and appears because these inputs run without the multiset builtin.
  const std::string expectFormula =
      "expecting \"¬\", \"not\", \"⊥\", \"F\", \"⊤\", \"T\", last atom, action atom, subterm "
      "predicate, less atom, "
      "multiset comparisson, term equality, predicate atom, node equality, \"All\", \"∀\", \"Ex\", "
      "\"∃\" or \"(\"\n  "
      "Need builtins: multiset to use multiset comparison operator.";
  // Columns count from 1, and the end of input stands one past the last character: "(x = y" has
  // six characters and fails at column 7. In "(x) < #i" the error is at the closing bracket in
  // column 3, where only a longer name or "=" would let the formula inside go on.
  for (const auto& [input, error] : std::vector<std::pair<std::string, std::string>>{
           {"(x = y",
            "1:7: unexpected end of input\n  expecting letter or digit, \"_\", "
            "\".\", \"&\", "
            "\"∧\", \"|\", \"∨\", \"==>\", \"⇒\", \"<=>\", \"⇔\" or \")\""},
           {"()", "1:2: unexpected \")\"\n  " + expectFormula},
           {"(a = b) &", "1:10: unexpected end of input\n  " + expectFormula},
           {"(x) < #i",
            "1:3: unexpected \")\"\n  expecting letter or digit, \"_\", \".\" or "
            "\"=\""},
       }) {
    auto out = run(lnFormula(), "none", input);
    EXPECT_FALSE(out.value) << input;
    // An opening bracket that was accepted counts as consumed even though the formula failed, so
    // an alternative after this parser would not be tried.
    EXPECT_TRUE(out.consumed) << input;
    EXPECT_EQ(out.error.str(), "t:" + error) << input;
  }
}

// K(x) alone would be a valid predicate atom. Once "@" has been read that reading is no longer
// open, so the error names the missing time point at column 8, the second bracket, instead of
// leaving "@ (" unread.
TEST(FormulaParser, ActionWithBadTimePointFailsWithoutPredicateFallback) {
  auto out = run(lnFormula(), "none", "K(x) @ (");
  ASSERT_FALSE(out.value);
  EXPECT_EQ(out.error.pos().column, 8);
  EXPECT_EQ(out.error.expected(), std::vector<std::string>{"timepoint variable"});
}

TEST(FormulaParser, MultisetComparison) {
  EXPECT_FALSE(run(lnFormula(), "none", "a (<) b").value);
  // The message stands at the start of the atom: it is reported where nothing got further.
  auto off = run(lnFormula(), "none", "x = y & ");
  ASSERT_FALSE(off.value);
  EXPECT_EQ(
      off.error.texts(ps::MessageKind::Message),
      std::vector<std::string>{"Need builtins: multiset to use multiset comparison operator."});
  // The same unfinished input with the builtin present: it still ends too early, but the hint
  // about the builtin must be gone.
  EXPECT_EQ(run(lnFormula(), "mset", "x = y & ").error.texts(ps::MessageKind::Message),
            std::vector<std::string>{});
  // The comparison becomes the sugar fact Smaller with two arguments. "++" binds tighter than
  // "(<)", so b++c is the single second argument.
  auto on = run(lnFormula(), "mset", "a (<) b ++ c");
  ASSERT_TRUE(on.value) << on.error.str();
  EXPECT_EQ(utils::renderOneLine(prettySyntacticLNFormula(*on.value)), "Smaller(a, b++c)");
  // ifAto gives a null pointer for anything but an atom, so this must hold before the dereference
  // below.
  const auto* atom = on.value->ifAto();
  ASSERT_TRUE(atom);
  const auto& fact =
      std::get<Syntactic<SyntacticSugar, SyntacticLNFormula::TermT>>(*atom).sugar.fact;
  EXPECT_EQ(fact.factTag, FactTag(ProtoFact{Linear, "Smaller", 2}));
  // The plain form refuses the sugar, after reading the whole formula, and gives it back.
  auto plain = run(plainFormula(), "mset", "a (<) b & x = y");
  ASSERT_FALSE(plain.value);
  EXPECT_FALSE(plain.consumed);
  // The input has 15 characters, so column 16 is its end: the sugar is refused only after
  // everything has been read, and yet the failure reports no consumption.
  EXPECT_EQ(plain.error.pos().column, 16);
  EXPECT_EQ(plain.error.texts(ps::MessageKind::Message),
            std::vector<std::string>{"Syntactic sugar is not allowed, guarded formula expected."});
  auto pred = run(plainFormula(), "none", "P(x)");
  ASSERT_FALSE(pred.value);
  EXPECT_EQ(pred.error.texts(ps::MessageKind::Message),
            std::vector<std::string>{"Syntactic sugar is not allowed, guarded formula expected."});
}

// A quantifier's body reaches as far right as it can: in "a = b & Ex y. y = b | y = c" the whole
// disjunction lies under Ex. At least one variable is required, and "All x:node" is refused. Words
// that merely begin like a quantifier, such as Exists and Alloy, are ordinary variables.
TEST(FormulaParser, Quantifiers) {
  table({
      {"All x #i. K(x) @ #i ==> x = a", true, "∀ x #i. (K(x) @ #i) ⇒ (x = a)"},
      {"∀ x. x = a | ∃ y. y = x", true, "∀ x. (x = a) ∨ (∃ y. y = x)"},
      {"a = b & Ex y. y = b | y = c", true, "(a = b) ∧ (∃ y. (y = b) ∨ (y = c))"},
      {"All . x = a", false, ""},
      {"All x:node. K(x) @ #x", false, ""},
      {"Exists = x", true, "Exists = x"},
      {"Alloy = x", true, "Alloy = x"},
      // A bare name binds a message variable; the time point after "@" stays free.
      {"Ex i. K(x) @ i", true, "∃ i.1. K(x) @ #i"},
  });
  // Checks the tree for two variables after one quantifier: x becomes the outer binder and y the
  // inner one.
  auto out = run(lnFormula(), "none", "All x y. x = y");
  ASSERT_TRUE(out.value);
  const auto* q = out.value->ifQua();
  ASSERT_TRUE(q);
  EXPECT_EQ(q->hint, Hint("x", term::LSortMsg));
  const auto* inner = q->body.ifQua();
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->hint, Hint("y", term::LSortMsg));
  const auto& eq = std::get<EqE<SyntacticLNFormula::TermT>>(*inner->body.ifAto());
  // A bound variable counts the binders between itself and its own. Seen from the body, y's binder
  // is nearest with 0 and x's is one further out with 1.
  EXPECT_EQ(std::get<term::Bound>(eq.left.getLit().getVar()).index, 1);
  EXPECT_EQ(std::get<term::Bound>(eq.right.getLit().getVar()).index, 0);
  // Several variables after one quantifier bind as one quantifier per variable does, a repeated
  // name by its inner binder, also below binders of the body.
  for (const auto& [many, one] : std::vector<std::pair<std::string, std::string>>{
           {"All x y x #i. K(<x, y>) @ #i & (Ex z. z = x | y = a)",
            "All x. All y. All x. All #i. K(<x, y>) @ #i & (Ex z. z = x | y = a)"},
           {"Ex #i y #j. K(y) @ #i & #j < #i", "Ex #i. Ex y. Ex #j. K(y) @ #i & #j < #i"}}) {
    auto a = run(lnFormula(), "none", many);
    auto b = run(lnFormula(), "none", one);
    ASSERT_TRUE(a.value && b.value) << many;
    // The trees are compared, not their printed text, so a wrong index would show even where the
    // names look right.
    EXPECT_EQ(*a.value, *b.value) << many;
  }
  // The time point bound only with its prefix.
  out = run(lnFormula(), "none", "Ex i. K(x) @ i");
  ASSERT_TRUE(out.value);
  const auto& act = std::get<Action<SyntacticLNFormula::TermT>>(*out.value->ifQua()->body.ifAto());
  // Ex i binds a message variable, while the i after "@" is a time point. The sorts differ, so the
  // binder does not capture it and it stays free.
  EXPECT_TRUE(std::holds_alternative<term::Free<term::LVar>>(act.time.getLit().getVar()));
}

// After a prefix only a name may follow, so a lone "#" or "$" fails at the very next character: in
// "All #. x = x" that is the dot in column 6. For "K(x.)" the error is not at the inner dot but at
// the bracket in column 9, where K read as a variable would need "=".
TEST(FormulaParser, VariablesDecidedByTheirFirstCharacter) {
  // A prefix names the sort at once, "#" a time point; the errors are those of trying every
  // notation in turn.
  for (const auto& [input, error] : std::vector<std::pair<std::string, std::string>>{
           {"All #. x = x", "1:6: unexpected \".\"\n  expecting identifier"},
           {"All x #i #. x = x", "1:11: unexpected \".\"\n  expecting identifier"},
           {"All $ #i. x = x", "1:6: unexpected \" \"\n  expecting identifier"},
           {"Ex x #i. K(x) @ # i", "1:18: unexpected \" \"\n  expecting identifier"},
           {"All x. #i",
            "1:10: unexpected end of input\n  expecting letter or digit, \"_\", "
            "\".\" or \"=\""},
           {"All x. K(x.) @ #i",
            "1:9: unexpected \"(\"\n  expecting letter or digit, \"_\", \".\" or "
            "\"=\""},
       }) {
    auto out = run(lnFormula(), "none", input);
    EXPECT_FALSE(out.value) << input;
    EXPECT_EQ(out.error.str(), "t:" + error) << input;
  }
  // Four kinds of prefix and an index stand side by side in one binder list, which must give the
  // same tree as five quantifiers written one by one.
  auto a = run(lnFormula(), "none", "All ~k %n $a x.2 #i. K(<~k, %n, $a, x.2>) @ #i");
  auto b = run(lnFormula(), "none",
               "All ~k. All %n. All $a. All x.2. All #i. K(<~k, %n, $a, x.2>) @ #i");
  ASSERT_TRUE(a.value && b.value);
  EXPECT_EQ(*a.value, *b.value);
}

// The guarded form demands more than the grammar: a universal formula without an implication
// parses but is refused. Unlike the refusal of sugar in the plain form, this one counts as
// consumed.
TEST(FormulaParser, GuardedFormula) {
  auto ok = run(guardedFormula(), "none", "All x #i. K(x) @ #i ==> Ex #j. Out(x) @ #j & #j < #i");
  ASSERT_TRUE(ok.value) << ok.error.str();
  auto bad = run(guardedFormula(), "none", "All x #i. K(x) @ #i");
  ASSERT_FALSE(bad.value);
  EXPECT_TRUE(bad.consumed);
  const auto ms = bad.error.texts(ps::MessageKind::Message);
  ASSERT_EQ(ms.size(), 1u);
  // rfind from position 0 tests for a prefix, so the message may go on after these words.
  EXPECT_EQ(ms[0].rfind("universal quantifier without toplevel implication", 0), 0u) << ms[0];
}

// The grammar over the process language's typed variables: types are kept on free variables and
// dropped from the binders' hints.
TEST(FormulaParser, ProcessLanguageVariables) {
  // The grammar takes its variable parsers as arguments, one for ordinary variables and one for
  // time points.
  auto p = standardFormula(plicovar(), pliconodevar());
  auto out = run(p, "none", "All x:T #i. K(x:T) @ #i ==> y:U = x:T");
  ASSERT_TRUE(out.value) << out.error.str();
  const auto* q = out.value->ifQua();
  ASSERT_TRUE(q);
  EXPECT_EQ(q->hint, Hint("x", term::LSortMsg));
  // The path goes through the binders of x and #i to the implication, whose right side is the
  // equation y:U = x:T.
  const auto& imp = *q->body.ifQua()->body.ifConn();
  const auto& eq = std::get<1>(*imp.right.ifAto());
  const auto y = std::get<term::Free<PlicoLVar>>(eq.left.getLit().getVar()).var;
  // A free variable keeps its written type as part of its value, here U.
  EXPECT_EQ(y, (PlicoLVar{term::LVar("y", term::LSortMsg, 0), std::string("U")}));
  // The typed use x:T still matches its binder and becomes bound, although the binder's hint holds
  // no type.
  EXPECT_TRUE(std::holds_alternative<term::Bound>(eq.right.getLit().getVar()));
}

// Random formulas of every constructor, printed and read back.
SyntacticLNFormula randomFormula(std::mt19937& rng, int depth, std::vector<term::LVar>& bound) {
  using F = SyntacticLNFormula;
  using T = F::TermT;
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Chooses between two free variables and the message variables bound further out, and one time
  // in three pairs the choice with the constant 'c'. Bound ones are still written as free here;
  // the enclosing quantify call captures them.
  auto msg = [&]() -> T {
    const std::vector<term::LVar> vs{term::LVar("x", term::LSortMsg, 0),
                                     term::LVar("k", term::LSortFresh, 1)};
    std::vector<term::LVar> cands = vs;
    for (const auto& v : bound)
      if (v.sort != term::LSortNode) cands.push_back(v);
    const auto& v = cands[static_cast<std::size_t>(pick(static_cast<int>(cands.size())))];
    T leaf = T::lit(F::Lit::var(F::BV(term::Free<term::LVar>{v})));
    if (pick(3) == 0)
      return term::fAppPair<T>(leaf, T::lit(F::Lit::con(term::Name{term::PubName, "c"})));
    return leaf;
  };
  // The same choice for time points. The two helpers keep the sorts apart, because an equation
  // between a message and a time point could not be read back.
  auto time = [&]() -> T {
    std::vector<term::LVar> cands{term::LVar("i", term::LSortNode, 0)};
    for (const auto& v : bound)
      if (v.sort == term::LSortNode) cands.push_back(v);
    return T::lit(F::Lit::var(F::BV(term::Free<term::LVar>{
        cands[static_cast<std::size_t>(pick(static_cast<int>(cands.size())))]})));
  };
  // Depth 0 gives only atoms and constants, which ends the recursion.
  if (depth == 0) {
    switch (pick(7)) {
      case 0:
        return F::ato(Action<T>{time(), Fact<T>{ProtoFact{Linear, "K", 1}, {}, {msg()}}});
      case 1:
        return F::ato(EqE<T>{msg(), msg()});
      case 2:
        return F::ato(EqE<T>{time(), time()});
      case 3:
        return F::ato(Less<T>{time(), time()});
      case 4:
        return F::ato(Last<T>{time()});
      case 5:
        return F::ato(Subterm<T>{msg(), msg()});
      default:
        return F::tf(pick(2) == 0);
    }
  }
  // Two of the four draws fall to the default, so about half of the inner nodes are quantifiers.
  switch (pick(4)) {
    case 0:
      return F::neg(randomFormula(rng, depth - 1, bound));
    case 1: {
      // Both sides are drawn in separate statements because C++ does not fix the order in which
      // arguments are evaluated; drawn inside the call, the same seed could give different
      // formulas.
      F l = randomFormula(rng, depth - 1, bound);
      F r = randomFormula(rng, depth - 1, bound);
      return F::conn(static_cast<Connective>(pick(4)), l, r);
    }
    default: {
      // The index is the number of open binders plus 5, so the outermost gets 5 and the next 6. It
      // cannot meet an enclosing binder or the free variables, which use 0 and 1.
      const bool node = pick(2) == 0;
      term::LVar v(node ? "t" : "m", node ? term::LSortNode : term::LSortMsg,
                   static_cast<int>(bound.size()) + 5);
      // The variable is on offer only while its body is drawn. Without the pop, formulas drawn
      // later could use it outside its binder.
      bound.push_back(v);
      F body = randomFormula(rng, depth - 1, bound);
      bound.pop_back();
      // quantify turns the free uses of v in the body into bound ones, and the hint keeps its name
      // and sort for printing.
      return F::qua(pick(2) == 0 ? Quantifier::All : Quantifier::Ex, hint(v), quantify<F>(v, body));
    }
  }
}

TEST(FormulaParser, PrintedFormulasReadBack) {
  // The seed is fixed and the numbers of mt19937 are laid down by the standard. As the draws use %
  // and no library distribution, each run tests the same 300 formulas.
  std::mt19937 rng(11);
  // Requiring the end of input turns a partly read text into a failure, where it would otherwise
  // pass as a shorter formula.
  auto whole = ps::skipAfter(lnFormula(), ps::eof<ParserState>());
  for (int i = 0; i < 300; ++i) {
    std::vector<term::LVar> bound;
    // Depths run from 0 to 4.
    const SyntacticLNFormula f = randomFormula(rng, static_cast<int>(rng() % 5), bound);
    const std::string text = utils::render(prettySyntacticLNFormula(f));
    SCOPED_TRACE(text);
    auto out = run(whole, "none", text);
    ASSERT_TRUE(out.value) << out.error.str();
    EXPECT_EQ(*out.value, f) << utils::render(prettySyntacticLNFormula(*out.value));
    // Chains written flat read back as the same left-nested chains.
    if (const auto plain = toLNFormula(f)) {
      const std::string flat = utils::render(prettyLNFormulaFlat(*plain));
      // The flat text goes through the plain reader, whose result has the same type as the formula
      // it was printed from.
      auto back = run(ps::skipAfter(plainFormula(), ps::eof<ParserState>()), "none", flat);
      ASSERT_TRUE(back.value) << back.error.str() << "\n" << flat;
      EXPECT_EQ(*back.value, *plain) << flat;
    }
  }
}

// A chain of one connective prints flat, one of another connective inside it in parentheses; a
// chain of implications keeps its parentheses (the reader has no chain of them).
TEST(FormulaParser, FlatChains) {
  // In the first row the three & operands share one pair of brackets inside the four-part | chain.
  // In the last row the left-nested ==> keeps its inner brackets, while the | chain around it runs
  // flat over three parts.
  const std::vector<std::pair<std::string, std::string>> rows{
      {"A(x) @ i | B(x) @ i | C(x) @ i & D(x) @ i & E(x) @ i | G(x) @ i",
       "(A(x) @ #i) ∨ (B(x) @ #i) ∨ ((C(x) @ #i) ∧ (D(x) @ #i) ∧ (E(x) @ #i)) ∨ (G(x) @ #i)"},
      {"((A(x) @ i & B(x) @ i) | C(x) @ i) & D(x) @ i",
       "(((A(x) @ #i) ∧ (B(x) @ #i)) ∨ (C(x) @ #i)) ∧ (D(x) @ #i)"},
      {"((A(x) @ i ==> B(x) @ i) ==> C(x) @ i) | x = 'c' | G(x) @ i",
       "(((A(x) @ #i) ⇒ (B(x) @ #i)) ⇒ (C(x) @ #i)) ∨ (x = 'c') ∨ (G(x) @ #i)"},
  };
  for (const auto& [input, flat] : rows) {
    auto out = run(ps::skipAfter(plainFormula(), ps::eof<ParserState>()), "none", input);
    ASSERT_TRUE(out.value) << out.error.str();
    EXPECT_EQ(utils::renderOneLine(prettyLNFormulaFlat(*out.value)), flat) << input;
  }
}

}  // namespace formula_parser_test
