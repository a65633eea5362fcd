/*
 * Runs small parsers through parseString and parseFile and checks the value, the error position
 * and the parser state they leave behind. State is observed by ending a parser with getState,
 * which hands back the signature, flags and reserved names as they stand at that point. Several
 * tests compare a state that was grown step by step with one built by plain unions, or an
 * abandoned alternative with a path that was kept. The variable tests print each parsed variable
 * with showVar and compare it with table rows. Only the file test touches the disk, and it writes,
 * reads and removes its own temporary file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Reader/Signature.hpp"
#include "Diduro/Reader/Token.hpp"
#include "Diduro/Reader/Variable.hpp"
#include "tests/diduro/Reader/ParserTable.hpp"
#include "utils/Fatal.hpp"

namespace parser_state_test {

using namespace diduro::reader;
namespace ps = utils::parsec;

TEST(ParserState, RunsAfterLeadingWhiteSpaceAndIgnoresTheRest) {
  auto empty =
      parseString({}, "src", ps::pure<ParserState>(std::string("ok")), "  // c\n /* d */ ");
  ASSERT_EQ(empty.index(), 1u);
  EXPECT_EQ(std::get<1>(empty), "ok");

  // Succeeding with "a" while "b" is still unread shows that parseString does not demand the end
  // of the input; a parser that must read everything has to ask for the end itself.
  auto first = parseString({}, "src", identifier(), " a b");
  ASSERT_EQ(first.index(), 1u);
  EXPECT_EQ(std::get<1>(first), "a");

  // The flags are passed as a list but kept as a set, so the repeated "a" counts once. A run
  // starts with the pairing signature and no reserved names.
  auto flags = parseString({"a", "a", "b"}, "src", ps::getState<ParserState>(), "");
  ASSERT_EQ(flags.index(), 1u);
  EXPECT_EQ(std::get<1>(flags).flags, (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(std::get<1>(flags).sig, term::pairMaudeSig());
  EXPECT_TRUE(std::get<1>(flags).reservedBuiltinNames->empty());
}

TEST(ParserState, ErrorsNameTheSourceAndLine) {
  auto two = ps::then(identifier(), identifier());
  auto r = parseString({}, "theory.lorx", two, "a\n  ;");
  ASSERT_EQ(r.index(), 0u);
  EXPECT_EQ(std::get<0>(r).str(), "theory.lorx:2:3: unexpected \";\"\n  expecting identifier");
}

TEST(ParserState, FilesRaiseParseErrorsAndInputErrors) {
  const std::string path = ::testing::TempDir() + "parser_state_test.lorx";
  {
    // The inner scope destroys the stream, which flushes and closes the file before parseFile
    // opens it.
    std::ofstream out(path);
    out << "a /* one\n */ b\n ;";
  }
  auto three = ps::then(identifier(), ps::then(identifier(), identifier()));
  try {
    parseFile({}, three, path);
    FAIL() << "no error";
  } catch (const ParseFailure& e) {
    EXPECT_EQ(std::string(e.what()), path + ":3:2: unexpected \";\"\n  expecting identifier");
    EXPECT_EQ(e.error().pos(), (ps::SourcePos{path, 3, 2}));
  }
  EXPECT_EQ(parseFile({}, identifier(), path), "a");
  {
    std::ofstream out(path, std::ios::binary);
    out << "a\n b\xff";
  }
  try {
    parseFile({}, three, path);
    FAIL() << "no error";
  } catch (const ParseFailure& e) {
    EXPECT_EQ(e.error().pos(), (ps::SourcePos{path, 2, 3}));
  }
  std::remove(path.c_str());
  // With the file removed there is no text to take a position from, so the failure is an
  // InputError and not a ParseFailure.
  EXPECT_THROW(parseFile({}, identifier(), path), ps::InputError);
  EXPECT_THROW(parseFileWState(ParserState{}, identifier(), "/nonexistent/dir/x.lorx"),
               ps::InputError);
}

TEST(ParserState, StateUpdatesAndBacktracking) {
  auto addFlag = modifyStateFlag([](std::set<std::string> f) {
    f.insert("seen");
    return f;
  });
  // the flag added inside an alternative that fails without consuming is undone
  auto p = ps::then(ps::alt(ps::then(addFlag, throwM<Unit>(std::runtime_error("refused"))),
                            ps::unit<ParserState>()),
                    ps::getState<ParserState>());
  auto r = parseString({}, "s", p, "");
  ASSERT_EQ(r.index(), 1u);
  EXPECT_FALSE(std::get<1>(r).flags->count("seen"));

  // The counterpart without a failure: the flag stays, which shows that its absence above comes
  // from the undoing and not from a step that did nothing.
  auto kept = parseString({}, "s", ps::then(addFlag, ps::getState<ParserState>()), "");
  EXPECT_TRUE(std::get<1>(kept).flags->count("seen"));

  auto sig = parseString({}, "s",
                         ps::then(modifyStateSig([](const term::MaudeSig& s) {
                                    return term::mappend(s, term::hashMaudeSig());
                                  }),
                                  ps::getState<ParserState>()),
                         "");
  EXPECT_EQ(std::get<1>(sig).sig, term::mappend(term::pairMaudeSig(), term::hashMaudeSig()));

  // throwM turns the exception into an ordinary parse error that carries its text, so parseString
  // returns it as a result and nothing is thrown to the caller.
  auto thrown = parseString({}, "s", throwM<Unit>(std::runtime_error("duplicate lemma: x")), "  x");
  ASSERT_EQ(thrown.index(), 0u);
  // the skipped white space's expectation at the same place joins in, as for any failure there
  EXPECT_EQ(std::get<0>(thrown).str(), "s:1:3: unexpected \"x\"\n  duplicate lemma: x");
}

// The state's values grow in place, shared by the copies of a run: every copy must still read the
// value it was made with, whichever copy took a step after it and on whichever thread.
TEST(ParserState, GrownValuesKeepEveryCopyAsItWas) {
  using Flags = std::set<std::string>;
  StateFlags a = Flags{"x"};
  StateFlags b = a;
  b.add("y");  // a is left behind
  StateFlags c = b;
  c.add("z");
  EXPECT_EQ(a, (Flags{"x"}));
  EXPECT_EQ(b, (Flags{"x", "y"}));
  EXPECT_EQ(c, (Flags{"x", "y", "z"}));
  StateFlags d = a;  // from a copy left behind: a history of its own
  d.add("w");
  StateFlags e = c;
  // The join ends the other thread before e is read, so the checks below do not race with it. Both
  // e and f extend c by one element, and neither may see the other's: e gets "t", f gets "u", c
  // keeps three.
  std::thread([&e] { e.add("t"); }).join();
  StateFlags f = c;
  f.add("u");  // c is still the newest of its history
  EXPECT_EQ(a, (Flags{"x"}));
  EXPECT_EQ(d, (Flags{"x", "w"}));
  EXPECT_EQ(c, (Flags{"x", "y", "z"}));
  EXPECT_EQ(e, (Flags{"x", "y", "z", "t"}));
  EXPECT_EQ(f, (Flags{"x", "y", "z", "u"}));
  // Assignment gives a new value to this copy alone; b started as a copy of the old one and must
  // not follow.
  a = Flags{"v"};
  EXPECT_EQ(a, (Flags{"v"}));
  EXPECT_EQ(b, (Flags{"x", "y"}));
}

// A signature grown step by step in place equals the union of the same signatures.
TEST(ParserState, SignatureStepsAsUnions) {
  const term::NoEq f{"f", 2, term::Public, term::Constructor},
      k{"k", 0, term::Private, term::Destructor};
  const term::NoEq h{"h", 1, term::Public, term::Constructor};  // also hashing's symbol
  StateSig grown = term::pairMaudeSig();
  term::MaudeSig unions = term::pairMaudeSig();
  // Each row pairs a step with the signature whose union should have the same effect. The repeated
  // rows check that adding something already present changes nothing, even after other steps came
  // between.
  const std::vector<std::pair<SigStep, term::MaudeSig>> steps{
      {SigStep::funSym(f), term::funSymMaudeSig(f)},
      {SigStep::funSym(h), term::funSymMaudeSig(h)},
      {SigStep::merge(term::hashMaudeSig()), term::hashMaudeSig()},      // nothing new
      {SigStep::merge(term::symEncMaudeSig()), term::symEncMaudeSig()},  // new equations
      {SigStep::macroSym(k), term::macroSymMaudeSig(k)},
      {SigStep::merge(term::dhMaudeSig()), term::dhMaudeSig()},          // a new switch
      {SigStep::merge(term::symEncMaudeSig()), term::symEncMaudeSig()},  // again
      {SigStep::funSym(f), term::funSymMaudeSig(f)},                     // again
  };
  // The two are compared after every step, so the traced index of the first mismatch names the
  // step that caused it.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    grown.add(steps[i].first);
    unions = term::mappend(unions, steps[i].second);
    EXPECT_EQ(*grown, unions);
  }
}

// A declaration read and then given up leaves the state before it as it was, however far the
// shared signature had grown: reading the alternative from there sees only its own symbols.
TEST(ParserState, DeclarationsGivenUpAreUndone) {
  // The second block reads f/1 and g/2, then fails at "h" because "!" is missing. try_ makes that
  // failure count as one without consumed input, so the alternative runs from before the block and
  // takes only "functions" and ":". The closing identifier below then reads "f", and the state
  // holds a/1 alone.
  const Parser<ParserState> p = ps::then(
      functions(), ps::then(ps::alt(ps::try_(ps::then(functions(), symbol_("!"))),
                                    ps::void_(ps::then(symbol_("functions"), symbol_(":")))),
                            ps::getState<ParserState>()));
  auto r =
      parseString({}, "s", ps::skipAfter(p, identifier()), "functions: a/1 functions: f/1, g/2 h");
  ASSERT_EQ(r.index(), 1u);
  EXPECT_EQ(std::get<1>(r).sig,
            term::mappend(term::pairMaudeSig(),
                          term::funSymMaudeSig({"a", 1, term::Public, term::Constructor})));
  // Read without being given up, the same declarations do reach the state.
  auto kept = parseString({}, "s", ps::then(functions(), ps::getState<ParserState>()),
                          "functions: f/1, g/2");
  ASSERT_EQ(kept.index(), 1u);
  EXPECT_TRUE(term::lookupFunSym(std::get<1>(kept).sig, "g"));
}

TEST(ParserState, CombinationAndConstruction) {
  const ParserState a = PState(term::pairMaudeSig(), {"x"}, {"h", "f"});
  const ParserState b = PState(term::hashMaudeSig(), {"y"}, {"f"});
  const ParserState ab = mappend(a, b);
  EXPECT_EQ(ab.flags, (std::set<std::string>{"x", "y"}));
  // Flags are united as sets, but reserved names are joined as lists, so the order is kept and the
  // second "f" stays.
  EXPECT_EQ(ab.reservedBuiltinNames, (std::vector<std::string>{"h", "f", "f"}));
  EXPECT_EQ(ab.sig, term::mappend(a.sig, b.sig));
  const ParserState ae = mappend(a, memptyParserState());
  EXPECT_EQ(ae.flags, a.flags);
  EXPECT_EQ(ae.reservedBuiltinNames, a.reservedBuiltinNames);
  // The signature is compared with its own union with the empty signature, not with a.sig
  // directly.
  EXPECT_EQ(ae.sig, term::mappend(a.sig, term::memptyMaudeSig()));
  // The expected value ends in the empty state: mconcat must equal a fold from the right.
  EXPECT_EQ(mconcat({a, b}), mappend(a, mappend(b, memptyParserState())));
  EXPECT_LT(PState(term::pairMaudeSig(), {"a"}, {}), PState(term::pairMaudeSig(), {"b"}, {}));

  EXPECT_EQ(mkStateSig(term::hashMaudeSig()), PState(term::hashMaudeSig(), {}, {}));
  EXPECT_EQ(mkMacroStateSig(term::hashMaudeSig(), {}), PState(term::hashMaudeSig(), {}, {}));
  // Each pair is a name and an arity, and becomes a private destructor symbol that lookupFunSym
  // finds like a declared function.
  const ParserState m = mkMacroStateSig(term::pairMaudeSig(), {{"k", 0}, {"f", 2}});
  EXPECT_EQ(term::lookupFunSym(m.sig, "k"), (term::NoEq{"k", 0, term::Private, term::Destructor}));
  EXPECT_EQ(term::lookupFunSym(m.sig, "f"), (term::NoEq{"f", 2, term::Private, term::Destructor}));
}

std::string showVar(const term::LVar& v) {
  // A zero prefix means that the sort has none, and the name then stands bare: "x.0" against
  // "~x.0" for a fresh variable.
  const char p = term::sortPrefix(v.sort);
  return (p ? std::string(1, p) : std::string()) + v.name + "." + v.idx.toString();
}

using VarRow = parser_table::Row;

void varTable(const Parser<term::LVar>& p, const std::vector<VarRow>& rows) {
  parser_table::table(p, showVar, rows);
}

TEST(Variables, AnySort) {
  // A missing index reads as 0. A suffix sets the sort only if it names one and no prefix did so
  // before: "x:foo" and "~x:pub" both succeed and leave the suffix unread. Spaces may surround the
  // colon but not follow a prefix.
  varTable(lvar(),
           {{"x", true, "x.0", "", true},
            {"x.3", true, "x.3", "", true},
            {"~x", true, "~x.0", "", true},
            {"$x", true, "$x.0", "", true},
            {"#x", true, "#x.0", "", true},
            {"%x", true, "%x.0", "", true},
            {"x:fresh", true, "~x.0", "", true},
            {"x : fresh y", true, "~x.0", "y", true},
            {"x.2:node", true, "#x.2", "", true},
            {"x:foo", true, "x.0", ":foo", true},
            {"~x:pub", true, "~x.0", ":pub", true},
            {"~ x", false, "", "", true},
            {"~'k'", false, "", "", true},
            {"let", false, "", "", false},
            {"diff", false, "", "", false},
            {"(", false, "", "", false, {"identifier", "\"$\"", "\"~\"", "\"#\"", "\"%\""}}});
}

TEST(Variables, MessageNodeAndListedSorts) {
  varTable(msgvar(), {{"x", true, "x.0", "", true},
                      {"%n", true, "%n.0", "", true},
                      {"x:nat", true, "%x.0", "", true},
                      {"#i", false, "", "", false}});
  // A bare name gets the node sort here, whereas lvar and msgvar read it as a message variable.
  varTable(nodevar(), {{"#i", true, "#i.0", "", true},
                       {"i", true, "#i.0", "", true},
                       {"i:node", true, "#i.0", "", true},
                       {"i.1 : node", true, "#i.1", "", true},
                       {"(", false, "", "", false, {"timepoint variable"}},
                       {"# i", false, "", "", true}});
  // With no sorts listed even a plain name is refused; in the next table the bare "x" passes
  // because the message sort is listed.
  varTable(sortedLVar({}), {{"x", false, "", "", false}});
  const auto letVars = sortedLVar({term::LSortMsg, term::LSortNat});
  varTable(letVars, {{"x:msg", true, "x.0", "", true},
                     {"x:nat", true, "%x.0", "", true},
                     {"x", true, "x.0", "", true},
                     {"%x", true, "%x.0", "", true},
                     {"~x", false, "", "", false},
                     {"$x", false, "", "", false}});
}

}  // namespace parser_state_test

namespace parser_state_test {

TEST(ParserState, DebugText) {
  using namespace diduro::reader;
  // The flags are given as b, a but print sorted, since they are a set; the reserved names print
  // in the order given.
  const ParserState s = PState(term::memptyMaudeSig(), {"b", "a"}, {"mun", "one"});
  const std::string sig = utils::show(term::memptyMaudeSig());
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(sig.rfind("MaudeSig {", 0), 0u) << sig;
  const std::string text =
      "PState {sig = " + sig +
      ", flags = fromList [\"a\",\"b\"], reservedBuiltinNames = [\"mun\",\"one\"]}";
  EXPECT_EQ(utils::show(s), text);
  std::string prec;
  // At precedence 11, that of a constructor's argument, the record text must gain parentheses.
  utils::showsPrec(prec, 11, s);
  EXPECT_EQ(prec, "(" + text + ")");
}

}  // namespace parser_state_test
