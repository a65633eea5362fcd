// Theory records and their item queries and updates: the records' texts, order and bytes, and
// one table per group of edge cases (positions, refusals by kind and side, lookups, removal,
// heuristics, process maps).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Diduro/Theory/DiduroObject.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "tests/diduro/Plico/PlicoBuild.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"
#include "tests/diduro/Theory/TheoryTestUtil.hpp"
#include "utils/Binary.hpp"
#include "utils/Show.hpp"

namespace diduro {
namespace diduro_object_test {

using B = std::vector<std::uint8_t>;
using theorytest::plain;
using theorytest::roundTrip;
using Item = OpenDiduro::Item;
using SL = ProtoLemma<LNFormula, ProofSkeleton>;

// Every lemma built here has the same formula and an unproven proof, so two lemmas of one name are
// equal and the name is all that a test varies.
SL lemma(const std::string& name) {
  return unprovenLemma(name, {}, AllTraces, theorytest::formulaPool()[2]);
}
Restriction restriction(const std::string& name) {
  return Restriction{name, theorytest::formulaPool()[3], std::nullopt};
}
// Flattens the item list into one string so that order and kind can be compared together. Each
// entry ends with a space, which is why the expected strings do too; kinds without a branch become
// "? ".
std::string itemNames(const OpenDiduro& thy) {
  std::string out;
  for (const auto& item : thy._thyItems) {
    if (const auto* l = std::get_if<LemmaItem<ProofSkeleton>>(&item))
      out += "L:" + l->lemma._lName + " ";
    else if (const auto* r = std::get_if<RestrictionItem>(&item))
      out += "R:" + r->restriction._rstrName + " ";
    else if (const auto* t = std::get_if<TextItem>(&item))
      out += "T:" + t->text.second + " ";
    else
      out += "? ";
  }
  return out;
}
// Sets the items directly, past the adders and their checks, so a test can build lists the adders
// would refuse, such as two lemmas of one name.
OpenDiduro with(std::vector<Item> items) {
  OpenDiduro thy = defaultOpenDiduro(false);
  thy._thyItems = std::move(items);
  return thy;
}

TEST(DiduroRecord, TextOrderAndBytes) {
  const OpenDiduro d = defaultOpenDiduro(false);
  const std::string s = utils::show(d);
  EXPECT_TRUE(
      s.starts_with("Diduro {_thyName = \"default\", _thyInFile = \"default\", _thyHeuristic = [], "
                    "_thyTactic = [], _thySignature = "))
      << s;
  EXPECT_TRUE(s.ends_with(", _thyIsPlico = False}")) << s;
  EXPECT_TRUE(utils::show(thyIsPlico.set(d, true)).ends_with(", _thyIsPlico = True}"));
  std::string at10, at11;
  // Parentheses appear at precedence 11 but not at 10, the rule of Haskell's derived Show for
  // constructor applications.
  utils::showsPrec(at10, 10, d);
  utils::showsPrec(at11, 11, d);
  EXPECT_EQ(at10, s);
  EXPECT_EQ(at11, "(" + s + ")");
  // The argument true does not reach the last field: the text still ends in False.
  const std::string ds = utils::show(defaultOpenDiffDiduro(true));
  EXPECT_TRUE(ds.starts_with("DiffDiduro {_diffThyName = \"default\"") &&
              ds.ends_with(", _diffThyIsPlico = False}"));

  EXPECT_NE(thyIsPlico.set(d, true), d);
  // The two records differ in the last flag alone, and false sorts before true.
  EXPECT_LT(d, thyIsPlico.set(d, true));
  EXPECT_LT(thyName.set(d, std::string("a")),
            thyName.set(thyItems.set(d, {TextItem{}}), std::string("ab")));
  EXPECT_LT(d, thyItems.set(d, {TextItem{}}));
  // The cache field takes part in equality: filling it is enough to make two otherwise equal
  // theories differ.
  EXPECT_NE(
      diffThyDiffCacheRight.set(defaultOpenDiffDiduro(false), {theorytest::intr(IRecvRule{})}),
      defaultOpenDiffDiduro(false));
  // Of two equal records max gives the second and min the first.
  const OpenDiduro e = thyInFile.set(d, std::string("default"));
  // The values are equal, so addresses must tell which argument came back. std::max would give the
  // first one on a tie, so it cannot stand in for maxOf.
  EXPECT_EQ(&maxOf(d, e), &e);
  EXPECT_EQ(&minOf(d, e), &d);
  EXPECT_EQ(thyName.modify(d, [](std::string n) { return n; }), d);

  const B bytes = utils::toBytes(d);
  const B name = utils::toBytes(std::string("default"));
  // The encoding starts with the encoded name and ends with a zero byte, in line with the record's
  // first field and its final false flag.
  EXPECT_EQ(B(bytes.begin(), bytes.begin() + name.size()), name);
  EXPECT_EQ(bytes.back(), 0);
  // One byte short must raise DecodeError; a theory with a default in place of the lost field
  // would hide truncated input.
  EXPECT_THROW(utils::fromBytes<OpenDiduro>(B(bytes.begin(), bytes.end() - 1)), utils::DecodeError);
  const std::vector<OpenDiduro> two{d, d};
  const B list = utils::toBytes(two);
  // A list begins with its length as eight bytes, highest byte first, so two theories give seven
  // zeros and a 2.
  EXPECT_EQ(B(list.begin(), list.begin() + 8), (B{0, 0, 0, 0, 0, 0, 0, 2}));
}

TEST(DiduroItems, FoldMapAndSides) {
  // Each handler returns its own number, so the result names the handler that ran. A restriction
  // must give 2 and a lemma 3; swapped handlers would show as a wrong number.
  auto which = [](const Item& item) {
    return foldDiduroItem([](const OpenProtoRule&) { return 1; },
                          [](const Restriction&) { return 2; }, [](const SL&) { return 3; },
                          [](const auto&) { return 4; }, [](const std::string&) { return 5; },
                          [](const Predicate&) { return 6; },
                          [](const std::vector<term::LNMacro>&) { return 7; },
                          [](const TranslationElement&) { return 8; }, item);
  };
  EXPECT_EQ(which(RestrictionItem{restriction("r")}), 2);
  EXPECT_EQ(which(LemmaItem<ProofSkeleton>{lemma("l")}), 3);
  const Item elem = TranslationItem<TranslationElement>{SignatureBuiltin{"hashing"}};
  // The two functions change the item's type: rules become names and proofs become sizes. Items
  // holding neither, such as the builtin here, must come through with their content unchanged.
  auto size = [](const ProofSkeleton& p) { return treeSize(p); };
  auto ruleName = [](const OpenProtoRule& r) { return getRuleName(r._oprRuleE); };
  EXPECT_EQ(
      std::get<TranslationItem<TranslationElement>>(mapDiduroItem(ruleName, size, elem)).element,
      TranslationElement(SignatureBuiltin{"hashing"}));
  // An unproven proof is a single node, so its tree size is 1, now stored where the proof was.
  EXPECT_EQ(std::get<LemmaItem<std::size_t>>(
                mapDiduroItem(ruleName, size, Item(LemmaItem<ProofSkeleton>{lemma("l")})))
                .lemma._lProof,
            1u);

  using DItem = OpenDiffDiduro::Item;
  const DItem restr = EitherRestrictionItem{{Side::LHS, restriction("r")}};
  auto id = [](const auto& x) { return x; };
  EXPECT_EQ(mapDiffDiduroItem(id, id, id, id, restr), restr);
  const DItem sideRule = EitherRuleItem<OpenProtoRule>{
      {Side::RHS, OpenProtoRule{testing::protoE(testing::stand("R"), {}, {}), {}}}};
  // The rule function receives the side together with the rule, so a mapping can move a rule to
  // the other side: RHS goes in and LHS comes out.
  auto flip = [](const std::pair<Side, OpenProtoRule>& p) {
    return std::pair(opposite(p.first), p.second);
  };
  EXPECT_EQ(std::get<EitherRuleItem<OpenProtoRule>>(mapDiffDiduroItem(id, flip, id, id, sideRule))
                .rule.first,
            Side::LHS);

  const std::vector<std::pair<Side, char>> sided{
      {Side::LHS, 'a'}, {Side::RHS, 'b'}, {Side::RHS, 'c'}};
  // The side tags are dropped and the order is kept, so b stays before c. When no element has the
  // side, the result is an empty vector.
  EXPECT_EQ(filterSide(Side::RHS, sided), (std::vector<char>{'b', 'c'}));
  EXPECT_EQ(filterSide(Side::RHS, std::vector<std::pair<Side, char>>{{Side::LHS, 'a'}}),
            std::vector<char>{});
}

TEST(DiduroAdders, RefusalsPositionsAndRemoval) {
  // The adders return an empty optional on refusal. Dereferencing without a check is valid here
  // because the default theory has no restriction named x.
  OpenDiduro thy = *addRestriction(restriction("x"), defaultOpenDiduro(false));
  // A lemma may share a restriction's name; a second lemma of a name is refused.
  auto withLemma = addLemma(lemma("x"), thy);
  ASSERT_TRUE(withLemma);
  EXPECT_FALSE(addLemma(lemma("x"), *withLemma));
  EXPECT_FALSE(addRestriction(restriction("x"), *withLemma));

  const OpenDiduro abc = with({TextItem{{"", "a"}}, TextItem{{"", "b"}}, TextItem{{"", "c"}}});
  struct Case {
    std::int64_t index;
    std::string want;
  };
  // The index counts items from zero and is clamped to the list: -3 acts like 0 and 99 like 3, the
  // end. Index 2 puts the lemma before the third item.
  for (const auto& c :
       {Case{0, "L:n T:a T:b T:c "}, Case{-3, "L:n T:a T:b T:c "}, Case{2, "T:a T:b L:n T:c "},
        Case{3, "T:a T:b T:c L:n "}, Case{99, "T:a T:b T:c L:n "}})
    EXPECT_EQ(itemNames(*addLemmaAtIndex(lemma("n"), c.index, abc)), c.want) << c.index;
  // A valid position does not get round the name check: x is already a lemma, so index 0 is
  // refused as well.
  EXPECT_FALSE(addLemmaAtIndex(lemma("x"), 0, *withLemma));

  // Built directly because addLemma would refuse the second d. The repeated name shows which
  // queries stop at the first match and which act on every match.
  const OpenDiduro twice =
      with({LemmaItem<ProofSkeleton>{lemma("d")}, TextItem{{"", "t"}},
            LemmaItem<ProofSkeleton>{lemma("d")}, LemmaItem<ProofSkeleton>{lemma("e")}});
  // Removal takes out both lemmas named d, not just the first, and leaves the text between them in
  // place.
  EXPECT_EQ(itemNames(*removeLemma("d", twice)), "T:t L:e ");
  EXPECT_FALSE(removeLemma("zz", twice));
  EXPECT_EQ(itemNames(filterLemma([](const SL& l) { return l._lName == "e"; }, twice)), "T:t L:e ");
  // Positions here start at one and count all items, not just lemmas: the first d is item 1, and
  // e, after two lemmas and a text, is item 4. This differs from the zero-based index of
  // addLemmaAtIndex.
  EXPECT_EQ(lookupLemmaIndex("d", twice), std::optional<std::size_t>(1));
  EXPECT_EQ(lookupLemmaIndex("e", twice), std::optional<std::size_t>(4));
  // The items before the first match are returned, so d gives none. An unknown name gives an empty
  // list too, and a caller cannot tell the two cases apart from the result.
  EXPECT_TRUE(getLemmaPreItems("d", twice).empty());
  EXPECT_EQ(getLemmaPreItems("e", twice).size(), 3u);
  EXPECT_TRUE(getLemmaPreItems("zz", twice).empty());
  // The function is applied to all three lemmas, and both copies of d are renamed alike without a
  // refusal.
  EXPECT_EQ(itemNames(*modifyLemma([](SL l) { return lName.set(l, l._lName + "2"); }, twice)),
            "L:d2 T:t L:d2 L:e2 ");
}

TEST(DiduroAdders, PredicatesAndExpansion) {
  // Builds a predicate with parameters p0, p1 and so on, as many as the arity. The formula uses
  // none of them, so the same body fits every arity.
  auto pred = [](const std::string& name, std::int64_t arity) {
    std::vector<term::LVar> ps;
    for (std::int64_t i = 0; i < arity; ++i)
      ps.push_back(term::LVar("p" + std::to_string(i), term::LSortMsg, 0));
    return Predicate{Fact<term::LVar>{ProtoFact{Linear, name, arity}, {}, ps},
                     plain("Ex #i. A() @ #i")};
  };
  const OpenDiduro empty = defaultOpenDiduro(false);
  // Smaller with two arguments is refused even in a theory where nothing was added, while the same
  // name with one argument is free. Name and arity count together.
  EXPECT_FALSE(addPredicate(pred("Smaller", 2), empty));
  EXPECT_TRUE(addPredicate(pred("Smaller", 1), empty));
  const OpenDiduro withP = *addPredicate(pred("P", 1), empty);
  // The same rule holds for added predicates: P with one argument is now taken, P with two is not.
  EXPECT_FALSE(addPredicate(pred("P", 1), withP));
  EXPECT_TRUE(addPredicate(pred("P", 2), withP));

  const ProtoRestriction<SyntacticLNFormula> usesP{
      "r", theorytest::syntactic("All x #i. B(x) @ #i ==> P(x)"), std::nullopt};
  // Expansion returns a variant. If a predicate is not defined, the first alternative holds its
  // fact tag, here P with arity 1, so the caller can report which one was not found.
  EXPECT_EQ(std::get<FactTag>(expandRestriction(empty, usesP)), FactTag(ProtoFact{Linear, "P", 1}));
  auto expanded = expandRestriction(withP, usesP);
  ASSERT_EQ(expanded.index(), 1u);
  // The input had no original formula, and expansion does not fill one in, although the formula
  // itself changed.
  EXPECT_FALSE(std::get<Restriction>(expanded)._rstrOriginalFormula);
  const ProtoRestriction<SyntacticLNFormula> plainR{"r", theorytest::syntactic("Ex #i. A() @ #i"),
                                                    theorytest::syntactic("Ex #i. A() @ #i")};
  // Without predicates the expansion succeeds even in an empty theory, and both the formula and
  // the original are converted to plain form.
  const Restriction same = std::get<Restriction>(expandRestriction(empty, plainR));
  EXPECT_EQ(same._rstrFormula, plain("Ex #i. A() @ #i"));
  EXPECT_EQ(same._rstrOriginalFormula, std::optional(plain("Ex #i. A() @ #i")));
  const auto l =
      skeletonLemma(std::string("l"), std::string(""), false, {}, AllTraces,
                    theorytest::syntactic("All x #i. B(x) @ #i ==> P(x)"), unprovenProof());
  // Lemmas fail and succeed in the same way as restrictions: the tag of the unknown predicate
  // first, then the second alternative once P is defined.
  EXPECT_EQ(std::get<FactTag>(expandLemma(empty, l)), FactTag(ProtoFact{Linear, "P", 1}));
  EXPECT_EQ(expandLemma(withP, l).index(), 1u);
}

TEST(DiduroQueries, FrontEndElementsAndLookups) {
  using namespace plico_test;
  OpenDiduro thy = defaultOpenDiduro(false);
  // Tags may repeat: addExportInfo returns the theory itself rather than an optional, so it has no
  // way to refuse.
  for (const auto& [tag, text] : std::vector<std::pair<std::string, std::string>>{
           {"t", "1"}, {"u", "2"}, {"t", "3"}, {"t", "4"}})
    thy = addExportInfo(ExportInfo{tag, text}, std::move(thy));
  struct Case {
    std::string tag;
    std::vector<std::string> texts;
  };
  // All entries of a tag come back in the order they were added, with the ones of other tags
  // skipped. The match is case-sensitive, so "T" finds nothing.
  for (const auto& c : {Case{"t", {"1", "3", "4"}}, Case{"u", {"2"}}, Case{"T", {}}}) {
    std::vector<std::string> got;
    for (const auto& e : lookupExportInfo(c.tag, thy)) got.push_back(e._eText);
    EXPECT_EQ(got, c.texts) << c.tag;
  }
  thy = *addProcessDef(ProcessDef{"P", nil(), std::nullopt}, std::move(thy));
  // The second P has an empty parameter list where the first has none at all. It is still refused,
  // so differing parameters do not make a definition new.
  EXPECT_FALSE(addProcessDef(ProcessDef{"P", nil(), std::vector<PlicoLVar>{}}, thy));
  // A successful lookup returns the whole theory, not the definition found, so the result serves
  // as a yes or no.
  EXPECT_EQ(findProcess("P", thy), std::optional(thy));
  EXPECT_FALSE(findProcess("Q", thy));
  const FunctionTyping f = functionTyping("f", 2, term::Public, term::Constructor,
                                          {std::nullopt, std::nullopt}, std::nullopt);
  thy = addFunctionTypingInfo(f, std::move(thy));
  // The key is the full function symbol. The two lookups below fail because one differs in arity
  // and the other in privacy, although the name f is the same.
  EXPECT_EQ(lookupFunctionTypingInfo(std::get<0>(f), thy), std::optional(f));
  EXPECT_FALSE(lookupFunctionTypingInfo(
      std::get<0>(functionTyping("f", 1, term::Public, term::Constructor, {}, {})), thy));
  EXPECT_FALSE(lookupFunctionTypingInfo(
      std::get<0>(functionTyping("f", 2, term::Private, term::Constructor, {}, {})), thy));
  const OpenDiduro cleared = clearFunctionTypingInfos(thy);
  EXPECT_TRUE(diduroFunctionTypingInfos(cleared).empty());
  // Just the typing item goes: one item fewer, with the four export entries still there.
  EXPECT_EQ(cleared._thyItems.size(), thy._thyItems.size() - 1);
  EXPECT_EQ(diduroExportInfos(cleared).size(), 4u);

  OpenDiduro blocks = with({ConfigBlockItem{"a"}, TextItem{}, ConfigBlockItem{"b"}});
  // The texts of all blocks are joined in order with no separator, and the item between them is
  // skipped. A theory without blocks gives the empty string.
  EXPECT_EQ(diduroConfigBlock(blocks), "ab");
  EXPECT_EQ(diduroConfigBlock(defaultOpenDiduro(false)), "");
  // The inner call runs first and appends its two macros as one item at index 3. The outer call
  // with an empty list still appends an item, at index 4.
  blocks = *addMacros({}, *addMacros({term::LNMacro{"m", {}, testing::var("x")},
                                      term::LNMacro{"n", {}, testing::var("y")}},
                                     blocks));
  blocks = *addMacros({term::LNMacro{"o", {}, testing::var("z")}}, std::move(blocks));
  // The query gathers macros over all blocks: two, none and one make three.
  EXPECT_EQ(diduroMacros(blocks).size(), 3u);
  EXPECT_EQ(std::get<MacroItem>(blocks._thyItems[3]).macros.size(), 2u);
  EXPECT_TRUE(std::get<MacroItem>(blocks._thyItems[4]).macros.empty());
}

TEST(DiduroUpdates, HeuristicsTacticsOptionsAndComments) {
  const OpenDiduro d = defaultOpenDiduro(false);
  // An empty heuristic is accepted and counts as unset, so the next call may still set one. Once a
  // non-empty heuristic is there, a further one is refused, also if it differs.
  const OpenDiduro emptyH = *addHeuristic({}, d);
  EXPECT_TRUE(emptyH._thyHeuristic.empty());
  const OpenDiduro setH = *addHeuristic({GoalNrRanking{}}, emptyH);
  EXPECT_FALSE(addHeuristic({SmartRanking{false}}, setH));
  EXPECT_FALSE(addDiffHeuristic(
      {GoalNrRanking{}}, *addDiffHeuristic({GoalNrRanking{}}, defaultOpenDiffDiduro(false))));
  // Tactics are not checked for duplicates: the same default tactic can be added twice.
  const OpenDiduro two = *addTactic(defaultTactic(), *addTactic(defaultTactic(), d));
  EXPECT_EQ(two._thyTactic.size(), 2u);

  // Setting an option twice leaves it on, so setOption sets rather than toggles. Switching it off
  // again gives the default options, which shows that no other option was touched.
  const OpenDiduro opt = setOption(transProgress, setOption(transProgress, d));
  EXPECT_TRUE(opt._thyOptions._transProgress);
  EXPECT_EQ(transProgress.set(opt._thyOptions, false), defaultOption());
  const OpenDiduro forced = setforcedInjectiveFacts({FactTag(FreshFact{})}, d);
  // The new set replaces the old one instead of being merged with it, so passing an empty set
  // clears the facts.
  EXPECT_TRUE(setforcedInjectiveFacts({}, forced)._thyOptions._forcedInjectiveFacts.empty());

  // An empty comment is still stored, as a pair with an empty header and an empty text.
  EXPECT_EQ(diduroFormalComments(addStringComment("")(d)),
            (std::vector<std::pair<std::string, std::string>>{{"", ""}}));
  // The final line break is dropped while the blank line inside the text is kept.
  EXPECT_EQ(diduroFormalComments(addStringComment("a\n\nb\n")(d)),
            (std::vector<std::pair<std::string, std::string>>{{"", "a\n\nb"}}));
  EXPECT_EQ(diduroFormalComments(addFormalComment({"section", "x"}, d)),
            (std::vector<std::pair<std::string, std::string>>{{"section", "x"}}));
  EXPECT_TRUE(isRuleItem(Item(RuleItem<OpenProtoRule>{})) && !isRuleItem(Item(TextItem{})));
  EXPECT_FALSE(itemToRule(Item(TextItem{})));
}

TEST(DiffDiduroAdders, SidesAndKinds) {
  const OpenDiffDiduro d = defaultOpenDiffDiduro(false);
  const OpenDiffDiduro right = *addLemmaDiff(Side::RHS, lemma("x"), d);
  // Lemma names are checked per side: x on the right does not block x on the left, but a second x
  // on the left is refused.
  const OpenDiffDiduro both = *addLemmaDiff(Side::LHS, lemma("x"), right);
  EXPECT_FALSE(addLemmaDiff(Side::LHS, lemma("x"), both));
  // Diff lemmas have names of their own, so x is accepted although both sides already have a lemma
  // x.
  const OpenDiffDiduro withDiff = *addDiffLemma(unprovenDiffLemma("x", {}), both);
  EXPECT_FALSE(addDiffLemma(unprovenDiffLemma("x", {}), withDiff));
  EXPECT_TRUE(addRestrictionDiff(Side::RHS, restriction("r"),
                                 *addRestrictionDiff(Side::LHS, restriction("r"), d)));
  EXPECT_FALSE(lookupLemmaDiff(Side::RHS, "y", *addLemmaDiff(Side::LHS, lemma("y"), d)));
  EXPECT_EQ(lookupLemmaDiff(Side::LHS, "x", withDiff), std::optional(lemma("x")));

  // Removing one side's lemma keeps the other side's of the same name.
  const OpenDiffDiduro twoLeft = *addLemmaDiff(Side::LHS, lemma("x"), right);
  OpenDiffDiduro again = twoLeft;
  // Pushed directly because addLemmaDiff would refuse a second left x. The removal must then take
  // out both left copies and leave the right one.
  again._diffThyItems.push_back(EitherLemmaItem<ProofSkeleton>{{Side::LHS, lemma("x")}});
  const OpenDiffDiduro removed = *removeLemmaDiff(Side::LHS, "x", again);
  EXPECT_EQ(diffDiduroSideLemmas(Side::LHS, removed).size(), 0u);
  EXPECT_EQ(diffDiduroSideLemmas(Side::RHS, removed).size(), 1u);
  // Removing something absent is a refusal, not a no-op. Here the name exists, but on the other
  // side, and in the next check as another kind of lemma.
  EXPECT_FALSE(removeLemmaDiff(Side::LHS, "x", right));
  EXPECT_FALSE(removeDiffLemma("x", both));
  EXPECT_EQ(removeDiffLemma("x", withDiff)->_diffThyItems.size(), 2u);

  const OpenDiffDiduro macros = *addDiffMacros({}, d);
  EXPECT_TRUE(std::holds_alternative<DiffMacroItem>(macros._diffThyItems.back()));
  const OpenDiffDiduro comment = addDiffComment(utils::Doc{}, d);
  EXPECT_EQ(diffDiduroFormalComments(comment),
            (std::vector<std::pair<std::string, std::string>>{{"", ""}}));

  auto rule = [](const char* n) {
    return OpenProtoRule{testing::protoE(testing::stand(n), {}, {}), {}};
  };
  // Rules of both sides are interleaved with a diff rule and configuration blocks, so each query
  // has to filter by kind and side and still keep the order, as with b before d.
  OpenDiffDiduro rules = d;
  rules._diffThyItems = {
      DiffRuleItem<DiffProtoRule>{DiffProtoRule{rule("a")._oprRuleE, std::nullopt}},
      EitherRuleItem<OpenProtoRule>{{Side::LHS, rule("b")}},
      EitherRuleItem<OpenProtoRule>{{Side::RHS, rule("c")}},
      EitherRuleItem<OpenProtoRule>{{Side::LHS, rule("d")}},
      DiffConfigBlockItem{"x"},
      DiffConfigBlockItem{"y"}};
  EXPECT_EQ(leftDiduroRules(rules), (std::vector<OpenProtoRule>{rule("b"), rule("d")}));
  // This query is given the item list instead of the theory; the left one above takes the theory.
  EXPECT_EQ(rightDiduroRules(rules._diffThyItems), std::vector<OpenProtoRule>{rule("c")});
  EXPECT_EQ(diffDiduroDiffRules(rules).size(), 1u);
  EXPECT_EQ(diffDiduroConfigBlock(rules), "xy");
}

TEST(DiduroProcessMaps, FailureStopsTheWalk) {
  using namespace plico_test;
  const PP left = act(out(c("l")), nil());
  const PP right = act(out(c("r")), nil());
  OpenDiduro thy = defaultOpenDiduro(false);
  // The equivalence lemma holds two processes and the process item one, so a full walk makes three
  // calls.
  thy._thyItems = {TranslationItem<TranslationElement>{EquivLemma{left, right}},
                   TranslationItem<TranslationElement>{ProcessItem{right}}};
  std::vector<PP> seen;
  using Result = std::variant<std::string, PP>;
  // The variant's string alternative is the failure and the process the success. The calls are
  // recorded so that the test can see where the walk ended.
  auto failOnLeft = [&](const PP& p) -> Result {
    seen.push_back(p);
    if (p == left) return std::string("left fails");
    return p;
  };
  const auto failed = mapMProcesses(failOnLeft, thy);
  ASSERT_EQ(failed.index(), 0u);
  EXPECT_EQ(std::get<0>(failed), "left fails");
  // One call was made: after the failure not even the right side of the same lemma is visited.
  EXPECT_EQ(seen, std::vector<PP>{left});

  // Both walks record into the same vector, so it must be emptied or the first walk's entry would
  // be counted again.
  seen.clear();
  // A function returning a plain process cannot fail, and the map then returns a plain theory with
  // no variant to unpack.
  auto rename = [&](const PP& p) {
    seen.push_back(p);
    return act(out(c("x")), p);
  };
  const OpenDiduro renamed = mapMProcesses(rename, thy);
  EXPECT_EQ(seen, (std::vector<PP>{left, right, right}));
  EXPECT_EQ(diduroEquivLemmas(renamed)[0].first, act(out(c("x")), left));
  // An optional works as the failing result too: one empty answer makes the whole result empty.
  EXPECT_FALSE(mapMProcesses([](const PP&) { return std::optional<PP>(); }, thy));
  int calls = 0;
  EXPECT_EQ(mapMProcesses(
                [&](const PP& p) {
                  ++calls;
                  return p;
                },
                defaultOpenDiduro(false)),
            defaultOpenDiduro(false));
  // With no process to visit the function is never called and the theory comes back equal.
  EXPECT_EQ(calls, 0);

  OpenDiduro defs = *addProcessDef(ProcessDef{"P", left, std::nullopt}, defaultOpenDiduro(false));
  // This map passes the whole definition, not just its process, so the parameters can change as
  // well. They go from absent to an empty list, which are distinct values.
  auto withVars = mapMProcessesDef(
      [](const ProcessDef& d) { return pVars.set(d, std::vector<PlicoLVar>{}); }, defs);
  EXPECT_EQ(diduroProcessDefs(withVars)[0]._pVars, std::optional(std::vector<PlicoLVar>{}));
}

}  // namespace diduro_object_test
}  // namespace diduro
