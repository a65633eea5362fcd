// The rule parsers: attributes, bodies, protocol rules with let blocks and variants, diff rules,
// intruder rules and intruder-rule texts, their errors and their round trips through the printers.
#include <gtest/gtest.h>

#include "Diduro/Reader/Rule.hpp"
#include "Diduro/Rule/RuleText.hpp"
#include "tests/diduro/Reader/DeclParserTestUtil.hpp"
#include "utils/Doc.hpp"

namespace rule_parser_test {

using namespace diduro;
using namespace diduro::reader;
using namespace decl_parser_test_util;
namespace ps = utils::parsec;

// Prints attributes on one line so that the rows can state them as text. Attributes without a
// printed form vanish here, which is why some rows expect an empty string.
std::string shown(const RuleAttributes& a) {
  return utils::renderOneLine(prettyRuleAttribute(a));
}

TEST(RuleParser, AttributeLists) {
  // Channels are fractions of 255, so ff becomes 255/255 = 1 and 00 becomes 0.
  const utils::RGB red{1, 0, 0};
  struct Row {
    std::string input;
    std::string attributes;  // as printed
    // Input left unread after the list; the default demands that it was read to the end.
    std::string rest = "";
  };
  // The list is optional: on ":" the parser succeeds and leaves the colon. Of two colours the
  // later wins, and digits are read in either case and printed in lower case. A role may open with
  // one kind of quote and close with the other, and blanks inside it stay. Attributes with other
  // names are read past, whether their value is quoted, bracketed or absent.
  const std::vector<Row> rows{
      {":", "", ":"},
      {"[]", ""},
      {"[color=#ff0000]", "color=#ff0000"},
      {"[colour=ff0000]", "color=#ff0000"},
      {"[color='#FF0000']", "color=#ff0000"},
      {"[color=#000000, colour=#00ff00]", "color=#00ff00"},
      {"[no_derivcheck, isplicorule,]", "no_derivcheck, isplicorule"},
      {"[role='R']", "role='R'"},
      {"[role=\"two words \"]", "role='two words '"},
      {"[role='A\"]", "role='A'"},
      {"[role='']", "role=''"},
      {"[process=\"out(x)\"]", ""},
      {"[process=(a b)]", ""},
      {"[x-custom={a b}, other=<x>, plain, role='R', again='q']", "role='R'"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    auto out = runOn(ruleAttributeList(), row.input);
    ASSERT_TRUE(out.value) << out.error.str();
    EXPECT_EQ(shown(*out.value), row.attributes);
    // The rest is held decoded and has to be encoded again before it can be compared with a byte
    // string.
    EXPECT_EQ(ps::encodeUtf8(out.rest), row.rest);
  }
  auto both = runOn(ruleAttributeList(), "[color=ff0000, role='']");
  ASSERT_TRUE(both.value);
  EXPECT_EQ(both.value->ruleColor, red);
  // An empty role is a present value, distinct from a rule that has no role.
  EXPECT_EQ(both.value->role, std::optional<std::string>(""));
}

// Every colour the printer writes reads back exactly.
TEST(RuleParser, ColoursReadBack) {
  for (const std::string hex : {"#000000", "#ffffff", "#3a7bc0", "#0f0f10"}) {
    const auto c = utils::hexToRGB(hex);
    ASSERT_TRUE(c) << hex;
    EXPECT_EQ(utils::rgbToHex(*c), hex);
    // The blue digits sit at offset 5, after "#" and two pairs. For #3a7bc0 they are c0 = 192,
    // giving exactly 192/255 = 64/85. Exact fractions are what let the printer recover the same
    // digits; a rounded channel could come back as a neighbour.
    EXPECT_EQ(c->channelBlue, utils::Rational(std::stoi(hex.substr(5, 2), nullptr, 16), 255));
  }
  // Six hex digits are required after the optional "#": five, seven, a foreign letter and an inner
  // blank each give no colour.
  for (const std::string bad : {"", "#", "fff", "ff00001", "gg0000", "#ff00 0"})
    EXPECT_FALSE(utils::hexToRGB(bad)) << bad;
}

TEST(RuleParser, BodyShapes) {
  // Expected sizes of the four lists a body is split into.
  struct Row {
    std::string input;
    std::size_t prems, acts, concs, restrictions;
  };
  // Restrictions are written among the actions but collected apart: the fifth row has four entries
  // between the arrows and yields two actions and two restrictions. A plain arrow and an empty
  // action list mean the same, and a trailing comma adds no entry.
  const std::vector<Row> rows{
      {"[] --> []", 0, 0, 0, 0},
      {"[] --[ ]-> []", 0, 0, 0, 0},
      {"[ ] --[ A(x), ]-> [ ]", 0, 1, 0, 0},
      {"[ F(x) ] --[ _restrict(x = y), _restrict(All #i. A(x) @ #i ==> F) ]-> [ ]", 1, 0, 0, 2},
      {"[F(x), G(y)] --[ A(x), _restrict(x = y), B(y), _restrict(T) ]-> [H(x)]", 2, 2, 1, 2},
      {"[ F(x) // one\n ] /* two */ -->\n [ G(x) ]", 1, 0, 1, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    auto out = runOn(lnRuleBody(), row.input);
    ASSERT_TRUE(out.value) << out.error.str();
    EXPECT_EQ(out.value->prems.size(), row.prems);
    EXPECT_EQ(out.value->acts.size(), row.acts);
    EXPECT_EQ(out.value->concs.size(), row.concs);
    EXPECT_EQ(out.value->restrictions.size(), row.restrictions);
  }
  // Each list keeps its own order.
  auto mixed = runOn(lnRuleBody(), "[] --[ A(x), _restrict(x = y), B(y), _restrict(y = x) ]-> []");
  ASSERT_TRUE(mixed.value);
  EXPECT_EQ(showFacts(mixed.value->acts), "A(x), B(y)");
  EXPECT_EQ(showFormulas(mixed.value->restrictions), "x = y; y = x");
}

TEST(RuleParser, ProtocolRules) {
  auto plain = readOk(protoRule(), "rule A: [] --> []");
  const ProtoRuleE& e = plain._oprRuleE;
  EXPECT_EQ(e._rInfo._preName, ProtoRuleName(StandRule{"A"}));
  EXPECT_EQ(e._rInfo._preAttributes, RuleAttributes{});
  EXPECT_TRUE(e._rInfo._preRestriction.empty() && e._rPrems.empty() && e._rActs.empty() &&
              e._rConcs.empty() && e._rNewVars.empty() && plain._oprRuleAC.empty());
  // The "(modulo E)" marker is optional and leaves no trace in the rule.
  EXPECT_EQ(readOk(protoRule(), "rule (modulo E) A: [] --> []"), plain);

  // The let block reaches every fact and the free variables of the restrictions; the new
  // variables are those after substitution, conclusions and actions alike.
  auto let = readOk(
      protoRule(),
      "rule L: let x = <y, ~k> in [ In(x) ] --[ A(x, z), _restrict(All x. R(x) @ #i ==> x = x), "
      "_restrict(x = z) ]-> [ Out(x), St(w) ]");
  // Both sides go through the printer, so a mismatch shows up as readable rule text. The x bound
  // by "All x" must survive, while the free x in the second restriction becomes <y, ~k>.
  EXPECT_EQ(
      utils::renderOneLine(prettyProtoRuleE(let._oprRuleE)),
      utils::renderOneLine(prettyProtoRuleE(
          readOk(
              protoRule(),
              "rule L: [ In(<y, ~k>) ] --[ A(<y, ~k>, z), _restrict(All x. R(x) @ #i ==> x = x), "
              "_restrict(<y, ~k> = z) ]-> [ Out(<y, ~k>), St(w) ]")
              ._oprRuleE)));
  // After substitution the premise holds y and ~k, the conclusions add w and the action adds z, so
  // w and z are new. The free #i occurs only in a restriction and does not count.
  EXPECT_EQ(showTerms(let._oprRuleE._rNewVars), "w, z");

  // Variants: in order, their own names, attributes and let blocks; their restrictions dropped.
  auto vs = readOk(protoRule(),
                   "rule V: [F(x)] --> [G(x)] variants "
                   "rule (modulo AC) V1[role='r']: [F(x)] --[ _restrict(x = x) ]-> [G(x)], "
                   "rule (modulo AC) V2: let y = x in [F(y)] --> [G(y), H(z)],");
  // The comma after the last variant is accepted and must not announce a third one. The size is
  // asserted because the lines below index into the list.
  ASSERT_EQ(vs._oprRuleAC.size(), 2u);
  EXPECT_EQ(vs._oprRuleAC[0]._rInfo._pracName, ProtoRuleName(StandRule{"V1"}));
  EXPECT_EQ(vs._oprRuleAC[0]._rInfo._pracAttributes.role, std::optional<std::string>("r"));
  // A variant read from text carries one empty substitution, not an empty disjunction, which would
  // stand for no solution.
  EXPECT_EQ(vs._oprRuleAC[0]._rInfo._pracVariants.getDisj,
            std::vector<term::LNSubstVFresh>{term::LNSubstVFresh{}});
  EXPECT_TRUE(vs._oprRuleAC[0]._rInfo._pracLoopBreakers.empty());
  EXPECT_EQ(showFacts(vs._oprRuleAC[1]._rPrems), "F(x)");
  // With y replaced by x, the premise covers x, and only z is left as new. Computing this before
  // the substitution would work on names the finished rule no longer has.
  EXPECT_EQ(showTerms(vs._oprRuleAC[1]._rNewVars), "z");

  // A name that is reserved only in other letters, with a digit, or "nat" is fine.
  for (const std::string name : {"fresh1", "FRESH", "Pub", "nat"})
    EXPECT_EQ(readOk(protoRule(), "rule " + name + ": [] --> []")._oprRuleE._rInfo._preName,
              ProtoRuleName(StandRule{name}));
}

// A let block stands for its rule written out: rules read with their let blocks, one after the
// other in one text (a later rule meets the terms of earlier ones again, some converted before),
// equal the same rules with every definition substituted by hand. Bound names stay; the images go
// into restrictions at every depth; products renormalise; definitions see earlier ones.
TEST(RuleParser, LetBlocksEqualTheirRulesWrittenOut) {
  // Each pair holds a rule with its let block and the same rule written out. Rules A and H define
  // the same m, so H meets a term seen before, and B shares pk(~ltk) with them. In C the x is
  // bound in one restriction and free in the other, so only the second changes. In D, y = <x, x>
  // becomes <a, a> through the earlier x. In E the factors come in different orders and must still
  // compare equal.
  std::vector<std::pair<std::string, std::string>> rows{
      {"rule A: let m = <'1', ~k, pk(~ltk)> in [ Fr(~k) ] --[ Send($A, m), _restrict(All #j. "
       "Send($A, m) @ #j ==> F) ]-> "
       "[ Out(aenc(m, pk(~ltk))) ]",
       "rule A: [ Fr(~k) ] --[ Send($A, <'1', ~k, pk(~ltk)>), _restrict(All #j. Send($A, <'1', ~k, "
       "pk(~ltk)>) @ #j ==> F) "
       "]-> [ Out(aenc(<'1', ~k, pk(~ltk)>, pk(~ltk))) ]"},
      {"rule B: let m = <'2', ~k, pk(~ltk)> in [ ] --[ _restrict(All #j. Send($A, m) @ #j ==> Ex "
       "#i. Got(m, pk(~ltk)) @ #i) ]-> [ ]",
       "rule B: [ ] --[ _restrict(All #j. Send($A, <'2', ~k, pk(~ltk)>) @ #j ==> Ex #i. Got(<'2', "
       "~k, pk(~ltk)>, pk(~ltk)) @ #i) ]-> [ ]"},
      {"rule C: let x = h(y) in [ In(x) ] --[ _restrict(All x #i. A(x) @ #i ==> Ex y #j. B(x, y) @ "
       "#j), "
       "_restrict(Ex #i. A(x) @ #i & not(x = y)) ]-> [ ]",
       "rule C: [ In(h(y)) ] --[ _restrict(All x #i. A(x) @ #i ==> Ex y #j. B(x, y) @ #j), "
       "_restrict(Ex #i. A(h(y)) @ #i & not(h(y) = y)) ]-> [ ]"},
      {"rule D: let x = a y = <x, x> in [ ] --[ _restrict(All #i. A(y) @ #i ==> F) ]-> [ Out(x), "
       "Out(z) ]",
       "rule D: [ ] --[ _restrict(All #i. A(<a, a>) @ #i ==> F) ]-> [ Out(a), Out(z) ]"},
      {"rule E: let x = a * b in [ In(x * c) ] --[ _restrict(All #i. A(x * c, c * x) @ #i ==> F) "
       "]-> [ Out(x ^ c) ]",
       "rule E: [ In(a * b * c) ] --[ _restrict(All #i. A(c * b * a, a * c * b) @ #i ==> F) ]-> [ "
       "Out((a * b) ^ c) ]"},
      {"rule F: let x = a in [ In(x) ] --[ _restrict(All #i. A(y) @ #i ==> F), _restrict(x = x) "
       "]-> [ ]",
       "rule F: [ In(a) ] --[ _restrict(All #i. A(y) @ #i ==> F), _restrict(a = a) ]-> [ ]"},
      {"rule G: let %n = %m %+ %1 in [ In(%n) ] --[ _restrict(Ex #i. A(%n, f(%n, ~k)) @ #i) ]-> [ "
       "]",
       "rule G: [ In(%m %+ %1) ] --[ _restrict(Ex #i. A(%m %+ %1, f(%m %+ %1, ~k)) @ #i) ]-> [ ]"},
      {"rule H: let m = <'1', ~k, pk(~ltk)> in [ ] --[ _restrict(All #j. Send(m) @ #j ==> F) ]-> [ "
       "]",
       "rule H: [ ] --[ _restrict(All #j. Send(<'1', ~k, pk(~ltk)>) @ #j ==> F) ]-> [ ]"},
  };
  // More terms than the table of converted terms has places: they must displace each other.
  for (int i = 0; i < 100; ++i) {
    // For i = 7 the definition is m = <'7', h('7')>. The number makes every round's terms distinct
    // from those of the other rounds, so none can be served by an earlier entry.
    const std::string c = "'" + std::to_string(i) + "'", m = "<" + c + ", h(" + c + ")>";
    rows.emplace_back("rule R" + std::to_string(i) + ": let m = " + m +
                          " in [ ] --[ _restrict(All #j. A(m) @ #j ==> F) ]-> [ ]",
                      "rule R" + std::to_string(i) + ": [ ] --[ _restrict(All #j. A(" + m +
                          ") @ #j ==> F) ]-> [ ]");
  }
  // The rules are joined into one text per side, so a single run reads the whole sequence. Reading
  // them one by one would not show a later rule picking up a wrong term left by an earlier one.
  std::string withLet, writtenOut;
  for (const auto& [let, out] : rows) {
    withLet += let + "\n";
    writtenOut += out + "\n";
  }
  // The repetition stops without an error at the first item that fails before consuming input. The
  // size checks below catch such an early stop, and they also guard the indexing in the loop.
  const Parser<std::vector<OpenProtoRule>> rules = ps::many(protoRule());
  const std::vector<OpenProtoRule> read = readOk(rules, withLet),
                                   expected = readOk(rules, writtenOut);
  ASSERT_EQ(read.size(), rows.size());
  ASSERT_EQ(expected.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(read[i], expected[i]) << rows[i].first;
}

TEST(RuleParser, DiffRules) {
  auto noSides = readOk(diffRule(), "rule R: [F(x)] --[ A(x) ]-> [G(diff(x, y))]");
  EXPECT_FALSE(noSides._dprLeftRight);
  // Without sides, a diff rule is just the protocol rule, so the protocol parser supplies the
  // expected value, diff term included.
  EXPECT_EQ(noSides._dprRule,
            readOk(protoRule(), "rule R: [F(x)] --[ A(x) ]-> [G(diff(x, y))]")._oprRuleE);

  auto sides =
      readOk(diffRule(),
             "rule R: [] --> [G(diff(x, y))] left rule Rl: [] --> [G(x)] "
             "variants rule (modulo AC) Rl1: [] --> [G(x)] right rule Other: [] --> [G(y)]");
  ASSERT_TRUE(sides._dprLeftRight);
  // The sides are complete protocol rules with their own names and variants; neither name has to
  // match that of the outer rule.
  EXPECT_EQ(sides._dprLeftRight->first._oprRuleE._rInfo._preName, ProtoRuleName(StandRule{"Rl"}));
  EXPECT_EQ(sides._dprLeftRight->first._oprRuleAC.size(), 1u);
  EXPECT_EQ(sides._dprLeftRight->second._oprRuleE._rInfo._preName,
            ProtoRuleName(StandRule{"Other"}));

  // "right" alone is not part of the rule.
  auto out = runOn(diffRule(), "rule R: [] --> [] right rule S: [] --> []");
  ASSERT_TRUE(out.value);
  // Sides start with "left", so the parser succeeds before "right" and hands it back untouched.
  // The blank before it is already gone, as a token takes the space that follows it.
  EXPECT_EQ(ps::encodeUtf8(out.rest), "right rule S: [] --> []");
}

TEST(RuleParser, IntruderRules) {
  struct Row {
    std::string input;
    IntrRuleACInfo info;
  };
  // The first character of the name chooses the kind, c for a constructor and d for a destructor,
  // and the remainder is the function name, which may be empty. A number after the name is kept
  // for destructors, with 0 if absent, and dropped for constructors. In the last row the cut falls
  // after "c", leaving both bytes of the accented letter whole.
  const std::vector<Row> rows{
      {"rule (modulo AC) dfst: [] --> []", DestrRule{{"fst"}, 0, true, false}},
      {"rule (modulo AC) dfst 2: [] --> []", DestrRule{{"fst"}, 2, true, false}},
      {"rule (modulo AC) cpair 7: [] --> []", ConstrRule{{"pair"}}},
      {"rule (modulo AC) c: [] --> []", ConstrRule{{""}}},
      {"rule (modulo AC) d: [] --> []", DestrRule{{""}, 0, true, false}},
      {"rule (modulo AC) cé: [] --> []", ConstrRule{{"\xC3\xA9"}}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(readOk(intrRule(), row.input)._rInfo, row.info) << row.input;

  auto r = readOk(intrRule(),
                  "rule (modulo AC) cf: [ KU(x), KU(y) ] --[ KU(f(x, z)) ]-> [ KU(f(x, w)) ]");
  // KU facts are persistent and print with the "!" that marks it.
  EXPECT_EQ(showFacts(r._rActs), "!KU(f(x, z))");
  // Here z occurs only in the action and is not new, while w in the conclusion is. Protocol rules
  // differ: they count the variables of actions too.
  EXPECT_EQ(showTerms(r._rNewVars), "w");
}

// Errors: where, what, and whether the parser consumed input (a header fails unconsumed, so the
// reader can try its next item kind).
TEST(RuleParser, Errors) {
  // The rows give parser, text, line, column, messages and whether input was consumed. In "rule A
  // [] --> []" the brackets pass as an empty attribute list, so the colon is missed at column 11.
  // Reserved names are refused only after the colon, at the start of the next token, and so count
  // as consumed. Restrictions in an intruder rule are refused once the body has been read, hence
  // the position at the end of the text. The twenty-digit number exceeds 64 bits and must be
  // reported, not wrapped.
  const std::vector<ErrorRow> rows{
      {"proto", "rule : [] --> []", 1, 6, {}, false},
      {"proto", "rule A [] --> []", 1, 11, {}, false},
      {"proto", "rule (modulo AC) A: [] --> []", 1, 14, {"\"E\""}, false},
      // The identifier token refuses a reserved word where the word ends.
      {"proto", "rule let: [] --> []", 1, 9, {}, false},
      {"proto",
       "rule A[color=#12]: [] --> []",
       1,
       17,
       {"Color code \"12\" could not be parsed to RGB"},
       false},
      {"proto", "rule A: [] -> []", 1, 12, {}, true},
      {"proto", "rule A: [ F(x) --> []", 1, 16, {}, true},
      {"proto", "rule A: [] --[ , A() ]-> []", 1, 16, {}, true},
      {"proto", "rule Fresh: [] --> []", 1, 13, {"cannot use reserved rule name 'Fresh'"}, true},
      {"proto",
       "rule\n  irecv :\n [] --> []",
       3,
       2,
       {"cannot use reserved rule name 'irecv'"},
       true},
      {"proto", "rule A: [] --> [] variants rule B: [] --> []", 1, 33, {}, true},
      {"proto",
       "rule A: [] --> [] variants rule (modulo AC) pub: [] --> []",
       1,
       50,
       {"cannot use reserved rule name 'pub'"},
       true},
      {"diff", "rule pub: [] --> []", 1, 11, {"cannot use reserved rule name 'pub'"}, true},
      {"diff", "rule A: [] --> [] left rule B: [] --> []", 1, 41, {}, true},
      {"diff",
       "rule A: [] --> [] left rule iequality: [] --> [] right rule C: [] --> []",
       1,
       40,
       {"cannot use reserved rule name 'iequality'"},
       true},
      {"intr",
       "rule (modulo AC) xfoo: [] --> []",
       1,
       22,
       {"invalid intruder rule name 'xfoo'"},
       false},
      {"intr",
       "rule (modulo AC) Cfoo: [] --> []",
       1,
       22,
       {"invalid intruder rule name 'Cfoo'"},
       false},
      {"intr",
       "rule (modulo AC) dx 99999999999999999999: [] --> []",
       1,
       41,
       {"intruder rule number too large: 99999999999999999999"},
       false},
      {"intr", "rule cfoo: [] --> []", 1, 6, {}, false},
      {"intr",
       "rule (modulo AC) cfoo: [] --[ _restrict(T) ]-> []",
       1,
       50,
       {"intruder rules cannot have embedded restrictions"},
       true},
      {"intr", "rule (modulo AC) cfoo: [] --> [", 1, 32, {}, true},
  };
  // A kind other than "proto" or "diff" goes to the intruder parser, so a new kind needs its own
  // line before the last return.
  checkErrors(rows, [](const std::string& kind, const std::string& input) -> ErrorOutcome {
    if (kind == "proto") return outcomeOf(protoRule(), input);
    if (kind == "diff") return outcomeOf(diffRule(), input);
    return outcomeOf(intrRule(), input);
  });
}

TEST(RuleParser, IntruderRuleTexts) {
  const term::MaudeSig sig = term::pairMaudeSig();
  auto rules = [&](const std::string& text) { return parseIntruderRules(sig, "intr", text); };
  // A text of blanks and comments is a valid list of no rules, not an error.
  for (const std::string empty : {"", "  // nothing\n /* here */ "}) {
    auto r = rules(empty);
    ASSERT_EQ(r.index(), 1u);
    EXPECT_TRUE(std::get<1>(r).empty());
  }
  auto two = rules(
      "rule (modulo AC) dfst: [KD(<x, y>)] --> [KD(x)]\nrule (modulo AC) cpair: [KU(x), KU(y)] --> "
      "[KU(<x, y>)]\n");
  ASSERT_EQ(two.index(), 1u) << std::get<0>(two).str();
  ASSERT_EQ(std::get<1>(two).size(), 2u);
  EXPECT_EQ(std::get<1>(two)[0]._rInfo, IntrRuleACInfo(DestrRule{{"fst"}, 0, true, false}));
  EXPECT_EQ(std::get<1>(two)[1]._rInfo, IntrRuleACInfo(ConstrRule{{"pair"}}));

  // Text that is no intruder rule is an error, not a silent end.
  for (const std::string tail : {"rule A: [] --> []", "rule (modulo AC) xbad: [] --> []"}) {
    auto r = rules("rule (modulo AC) cf: [] --> []\n" + tail);
    ASSERT_EQ(r.index(), 0u) << tail;
    EXPECT_EQ(std::get<0>(r).pos().line, 2) << std::get<0>(r).str();
  }
  auto bad = rules("\nrule (modulo AC) cf: [ KU(x) ] --> [ KU(f(x) ]");
  ASSERT_EQ(bad.index(), 0u);
  EXPECT_EQ(std::get<0>(bad).pos().name, "intr");
  EXPECT_EQ(std::get<0>(bad).pos().line, 2);

  // The byte ff cannot occur in UTF-8. It raises an exception instead of giving a parse error,
  // even though it stands inside a comment.
  EXPECT_THROW(rules("rule (modulo AC) cf: [] --> []\n// \xff"), ps::InputError);
}

TEST(RuleParser, PrintedRulesReadBack) {
  const std::vector<std::string> texts{
      "rule A[color=#3a7bc0, no_derivcheck, role='Init']: [ Fr(~k), !Pk($A, pk(~k)) ] --[ "
      "Start($A), "
      "_restrict(All #i. Start($A) @ #i ==> F) ]-> [ Out(<'1', ~k>), St($A, ~k) ]",
      "rule B: [ In(x) ] --> [ ]",
      "rule C[isplicorule]: [ ] --[ A(%n %+ %1) ]-> [ ]",
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t);
    const OpenProtoRule r = readOk(protoRule(), t);
    const std::string printed = utils::render(prettyProtoRuleE(r._oprRuleE));
    // The whole record is compared, not its text, so an attribute or restriction lost in printing
    // fails here even if the printed rule still parses.
    EXPECT_EQ(readOk(protoRule(), printed), r) << printed;
    // A variant printed as a rule modulo AC reads back as a variant.
    ProtoRuleAC v{ProtoRuleACInfo{StandRule{"V"},
                                  r._oprRuleE._rInfo._preAttributes,
                                  utils::Disj<term::LNSubstVFresh>{{term::LNSubstVFresh{}}},
                                  {}},
                  r._oprRuleE._rPrems, r._oprRuleE._rConcs, r._oprRuleE._rActs,
                  r._oprRuleE._rNewVars};
    // The variant is wrapped in an empty rule W, since variants are read only behind a rule. It
    // was built with one empty substitution and no loop breakers because the reader fills in just
    // these; other values could not compare equal.
    const std::string withVariant = "rule (modulo E) " + std::string("W: [] --> [] variants ") +
                                    utils::render(prettyProtoRuleAC(v));
    auto back = readOk(protoRule(), withVariant);
    ASSERT_EQ(back._oprRuleAC.size(), 1u) << withVariant;
    EXPECT_EQ(back._oprRuleAC[0], v) << withVariant;
  }
  // The printed name of an intruder rule carries no count, so only a rule without one reads back
  // equal.
  const IntrRuleAC intr = readOk(intrRule(), "rule (modulo AC) dfst: [ KD(<x, y>) ] --> [ KD(x) ]");
  EXPECT_EQ(readOk(intrRule(), utils::render(prettyIntrRuleAC(intr))), intr)
      << utils::render(prettyIntrRuleAC(intr));
}

TEST(RuleParser, TruncationSweep) {
  // Results are thrown away: the calls only have to return, whatever the prefix. Each parser gets
  // the prefixes of both texts, including those meant for another kind of rule. Both texts are
  // plain ASCII, so a cut cannot split a character and set off the exception for malformed input.
  sweep(
      {"rule A[color=#3a7bc0, role='R', x-y={z}]: let x = <y, ~k> in [ Fr(~k), In(x) ] --[ A(x), "
       "_restrict(All #i. A(x) @ #i ==> F) ]-> [ Out(x) ] variants rule (modulo AC) V: [ ] --> [ ]",
       "rule (modulo AC) dfst 2: [ KD(<x, y>) ] --> [ KD(x) ]"},
      [](const std::string& prefix) {
        (void)outcomeOf(protoRule(), prefix);
        (void)outcomeOf(diffRule(), prefix);
        (void)outcomeOf(intrRule(), prefix);
        (void)parseIntruderRules(term::pairMaudeSig(), "t", prefix);
      });
}

}  // namespace rule_parser_test
