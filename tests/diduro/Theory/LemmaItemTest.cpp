// Lemma records, their attributes and trace quantifier, and the export targets: bytes, order and
// debug texts as persisted and shown, the accessors and named-field getters, and the proof mapping.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Diduro/Proof/Skeleton.hpp"
#include "Diduro/Theory/LemmaItem.hpp"
#include "tests/diduro/Proof/ProofTestUtil.hpp"
#include "tests/diduro/Theory/TheoryTestUtil.hpp"
#include "utils/Binary.hpp"
#include "utils/Fatal.hpp"
#include "utils/Show.hpp"

namespace diduro {
namespace lemma_item_test {

using B = std::vector<std::uint8_t>;
using prooftest::skel;
using theorytest::Gen;
using theorytest::plain;
using theorytest::roundTrip;
using L = ProtoLemma<LNFormula, ProofSkeleton>;

// Joins the pieces in argument order, so an expected encoding can be written as tag, length and
// payload. An empty piece adds nothing.
B cat(std::initializer_list<B> parts) {
  B out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Builds a new, equal lemma on each call. The order tests below depend on its values: with
// _lModified false and no original formula, setting either field must give a greater lemma, while
// replacing AllTraces by ExistsTrace must give a smaller one.
L sample() {
  return Lemma(std::string("secrecy"), std::string("lemma secrecy: \"…\""), false, AllTraces,
               plain("not (Ex #i. Bad() @ #i)"), std::optional<LNFormula>(), {SourceLemma{}},
               unprovenProof());
}

TEST(LemmaAttributeBytes, LayoutAndBadIndices) {
  EXPECT_EQ(utils::toBytes(LemmaAttribute(SourceLemma{})), B{0});
  EXPECT_EQ(utils::toBytes(LemmaAttribute(RHSLemma{})), B{6});
  EXPECT_EQ(utils::toBytes(ExistsTrace), B{0});
  EXPECT_EQ(utils::toBytes(AllTraces), B{1});
  // A list payload begins with an eight-byte element count, so an empty module list is tag 9 and
  // eight zero bytes, nine bytes in all, rather than the bare tag.
  EXPECT_EQ(utils::toBytes(LemmaAttribute(LemmaModule{})), cat({B{9}, B(8, 0)}));
  // The count is stored high byte first: seven zeros, then 2. One byte per module follows in list
  // order, 5 for ModuleDeepSec and 0 for ModuleLorxTyped, so the list is not sorted on the way
  // out.
  EXPECT_EQ(utils::toBytes(LemmaAttribute(LemmaModule{{ModuleDeepSec, ModuleLorxTyped}})),
            cat({B{9}, B(7, 0), B{2, 5, 0}}));
  // A string payload has the same shape as a list: an eight-byte length, here 1, then the
  // characters.
  EXPECT_EQ(utils::toBytes(LemmaAttribute(HideLemma{"L"})), cat({B{4}, B(7, 0), B{1, 'L'}}));
  EXPECT_EQ(utils::toBytes(ModuleDeepSec), B{5});
  EXPECT_EQ(utils::fromBytes<ModuleType>(B{0}), ModuleLorxTyped);
  // LemmaModule's tag 9 is accepted above and 10 is the first value after it. Unknown tags must
  // throw instead of yielding some attribute.
  for (const B& bad : {B{10}, B{255}})
    EXPECT_THROW(utils::fromBytes<LemmaAttribute>(bad), utils::DecodeError);
  EXPECT_THROW(utils::fromBytes<TraceQuantifier>(B{2}), utils::DecodeError);
  // ModuleDeepSec is 5, so 6 is the first byte that names no target.
  EXPECT_THROW(utils::fromBytes<ModuleType>(B{6}), utils::DecodeError);
  // Input that ends inside a payload.
  EXPECT_THROW(utils::fromBytes<LemmaAttribute>(B{4, 0, 0}), utils::DecodeError);
}

TEST(LemmaAttributeOrder, IndexBeforePayload) {
  // The constructor index decides before a payload is looked at. RHSLemma has index 6 and sorts
  // below LemmaHeuristic whether the ranking list is filled or, as in the next line, empty.
  EXPECT_LT(LemmaAttribute(RHSLemma{}), LemmaAttribute(LemmaHeuristic{{GoalNrRanking{}}}));
  EXPECT_LT(LemmaAttribute(RHSLemma{}), LemmaAttribute(LemmaHeuristic{}));
  // A payload that sorts late does not lift its constructor: HideLemma, index 4, stays below
  // LHSLemma even with "zzz".
  EXPECT_LT(LemmaAttribute(HideLemma{"zzz"}), LemmaAttribute(LHSLemma{}));
  // With equal constructors the payload decides. Strings compare character by character and a
  // prefix comes first, so "" is below "ALL" and "A" is below "AB".
  EXPECT_LT(LemmaAttribute(HideLemma{""}), LemmaAttribute(HideLemma{"ALL"}));
  EXPECT_LT(LemmaAttribute(HideLemma{"A"}), LemmaAttribute(HideLemma{"AB"}));
  EXPECT_LT(LemmaAttribute(LemmaModule{{ModuleLorxTyped}}),
            LemmaAttribute(LemmaModule{{ModuleLorx}}));
  // Targets sort by index, not by their text. As text, "proverif" would come before
  // "proverifequiv"; by index the equivalence target (3) comes before the plain one (4).
  EXPECT_LT(ModuleRovEruifEquivalence, ModuleRovEruif);
  EXPECT_LT(ExistsTrace, AllTraces);
}

TEST(LemmaAttributeShow, NamesPayloadsAndParentheses) {
  struct Case {
    LemmaAttribute a;
    // The text at precedence 0, without outer parentheses. The expected text at precedence 11 is
    // derived from it.
    std::string at0;
  };
  const Case cases[] = {
      {SourceLemma{}, "SourceLemma"},
      {ReuseDiffLemma{}, "ReuseDiffLemma"},
      {HideLemma{"L"}, "HideLemma \"L\""},
      {LemmaTactic{"t"}, "LemmaTactic \"t\""},
      {LemmaModule{{ModuleLorx, ModuleMsr}}, "LemmaModule [lorx,msr]"},
      {LemmaHeuristic{{SmartRanking{false}, GoalNrRanking{}}},
       "LemmaHeuristic [SmartRanking False,GoalNrRanking]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utils::show(c.a), c.at0);
    std::string at11;
    // Precedence 11 is that of a constructor argument, where a value that itself has an argument
    // needs parentheses to stay readable as one term.
    utils::showsPrec(at11, 11, c.a);
    // A space in the text stands for a payload: "HideLemma \"L\"" has one and "SourceLemma" has
    // none. A new case with a payload must therefore show a space, or the expected parentheses are
    // missing.
    const bool payload = c.at0.find(' ') != std::string::npos;
    EXPECT_EQ(at11, payload ? "(" + c.at0 + ")" : c.at0);
  }
  // Elements of a list are not parenthesised; the content of an optional is.
  EXPECT_EQ(utils::show(std::vector<LemmaAttribute>{HideLemma{"L"}, SourceLemma{}}),
            "[HideLemma \"L\",SourceLemma]");
  EXPECT_EQ(utils::show(std::optional<LemmaAttribute>(HideLemma{"L"})), "Just (HideLemma \"L\")");
  EXPECT_EQ(utils::show(AllTraces), "AllTraces");
}

TEST(ModuleType, TextsEnumerationAndReading) {
  std::vector<ModuleType> all(allModuleTypes().begin(), allModuleTypes().end());
  // The enumeration follows the index order, 0 for lorxtyped up to 5 for deepsec, and the list
  // text has no space after its commas.
  EXPECT_EQ(moduleTypesText(all), "[lorxtyped,lorx,msr,proverifequiv,proverif,deepsec]");
  EXPECT_EQ(utils::show(all), "[lorxtyped,lorx,msr,proverifequiv,proverif,deepsec]");
  EXPECT_EQ(moduleTypesText({}), "[]");
  EXPECT_EQ(description(ModuleDeepSec), "DeepSec export for the equivalences lemmas");
  EXPECT_EQ(description(ModuleRovEruifEquivalence), "RovEruif export for the equivalence lemmas");
  // With only a start given, the range steps by one up to the last target, so starting at index 0
  // yields the full enumeration.
  EXPECT_EQ(moduleTypeRange(ModuleLorxTyped), all);
  // A from-then range runs to the last target.
  EXPECT_EQ(moduleTypeRange(ModuleLorx, ModuleRovEruifEquivalence),
            (std::vector<ModuleType>{ModuleLorx, ModuleRovEruifEquivalence, ModuleDeepSec}));
  // The second argument sets the step and may make it negative. From 5 with next 4 the step is -1,
  // and the range runs 5, 4, 3, 2, with the limit ModuleMsr included.
  EXPECT_EQ(moduleTypeRange(ModuleDeepSec, ModuleRovEruif, ModuleMsr),
            (std::vector<ModuleType>{ModuleDeepSec, ModuleRovEruif, ModuleRovEruifEquivalence,
                                     ModuleMsr}));
  // Without a second element the step is one, so from index 1 to the limit 2 the range holds two
  // targets.
  EXPECT_EQ(moduleTypeRange(ModuleLorx, std::nullopt, ModuleMsr),
            (std::vector<ModuleType>{ModuleLorx, ModuleMsr}));
  EXPECT_EQ(succModuleType(ModuleLorxTyped), ModuleLorx);
  EXPECT_EQ(predModuleType(ModuleDeepSec), ModuleRovEruif);
  EXPECT_EQ(toModuleType(5), ModuleDeepSec);

  // The longer text of each prefix pair is tried first; case matters.
  struct Read {
    std::string input;
    // Empty when no target text is a prefix of the input.
    std::optional<ModuleType> want;
  };
  // Where one text is a prefix of another, as with lorx and lorxtyped, trying the short one first
  // would stop early and leave "typed" unread. "deepsec]" shows that trailing input is allowed,
  // "lor" that an incomplete name is not.
  const Read reads[] = {{"lorxtyped", ModuleLorxTyped},
                        {"lorx", ModuleLorx},
                        {"proverifequiv", ModuleRovEruifEquivalence},
                        {"proverif", ModuleRovEruif},
                        {"deepsec]", ModuleDeepSec},
                        {"Lorx", std::nullopt},
                        {"lor", std::nullopt}};
  for (const auto& r : reads) {
    auto got = readModuleTypePrefix(r.input);
    EXPECT_EQ(got ? std::optional(got->first) : std::nullopt, r.want) << r.input;
    if (got) {
      // The second part of the result is the number of characters consumed, not the input size:
      // for "deepsec]" it is 7, and the bracket is left for the caller.
      EXPECT_EQ(got->second, moduleTypeText(got->first).size());
    }
  }
}

TEST(ModuleType, OutOfRangeIsFatalNamingTheType) {
  // Runs the call and returns the text of the fatal error. A call that returns normally gives "no
  // error", so the comparison fails with a readable message instead of passing unnoticed.
  auto fatalText = [](auto&& f) -> std::string {
    try {
      f();
    } catch (const utils::FatalError& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(fatalText([] { succModuleType(ModuleDeepSec); }), "Enum.ModuleType.succ: bad argument");
  EXPECT_EQ(fatalText([] { predModuleType(ModuleLorxTyped); }),
            "Enum.ModuleType.pred: bad argument");
  // The argument is a plain integer, so values on both sides of 0 to 5 can reach the check. The
  // message must repeat the rejected tag and the permitted range.
  EXPECT_EQ(fatalText([] { toModuleType(6); }),
            "toEnum{ModuleType}: tag (6) is outside of enumeration's range (0,5)");
  EXPECT_EQ(fatalText([] { toModuleType(-1); }),
            "toEnum{ModuleType}: tag (-1) is outside of enumeration's range (0,5)");
}

TEST(LemmaRecord, EveryFieldTakesPartInOrderAndEquality) {
  const L base = sample();
  // The plaintext counts for equality, so two lemmas that differ only in how their source was
  // spaced are different values.
  EXPECT_NE(lPlaintext.set(base, std::string("other spacing")), base);
  EXPECT_LT(lPlaintext.set(base, std::string("a")), lPlaintext.set(base, std::string("b")));
  EXPECT_LT(base, lModified.set(base, true));
  // Absent original formula first, whatever the present one is.
  EXPECT_LT(base, lOriginalFormula.set(base, std::optional(plain("Ex #i. A() @ #i"))));
  // ExistsTrace is 0 and AllTraces is 1, so here the changed lemma is the smaller one.
  EXPECT_LT(lTraceQuantifier.set(base, ExistsTrace), base);
  // Equal but for the proof: unequal, equality is not by name.
  EXPECT_NE(lProof.set(base, skel(Simplify{})), base);
  // The name is compared before the plaintext. "a" against "b" settles it, although the second
  // lemma's empty plaintext would sort first if it were compared.
  EXPECT_LT(lName.set(base, std::string("a")),
            lPlaintext.set(lName.set(base, std::string("b")), std::string("")));
}

TEST(LemmaRecord, DebugTexts) {
  // Shown strings are escaped: quotes get a backslash, and the ellipsis, U+2026, appears as its
  // decimal code point \8230.
  const std::string s = utils::show(sample());
  EXPECT_TRUE(
      s.starts_with("Lemma {_lName = \"secrecy\", _lPlaintext = \"lemma secrecy: \\\"\\8230\\\"\", "
                    "_lModified = False, _lTraceQuantifier = AllTraces, _lFormula = "))
      << s;
  EXPECT_NE(
      s.find(", _lOriginalFormula = Nothing, _lAttributes = [SourceLemma], _lProof = LNode {"),
      std::string::npos)
      << s;
  std::string at11;
  utils::showsPrec(at11, 11, sample());
  // A record with named fields is also put in parentheses in argument position.
  EXPECT_EQ(at11, "(" + s + ")");
  DiffLemma<DiffProofSkeleton> d{"eq", {HideLemma{"L"}}, unprovenDiffProof()};
  EXPECT_TRUE(
      utils::show(d).starts_with("DiffLemma {_lDiffName = \"eq\", _lDiffAttributes = [HideLemma "
                                 "\"L\"], _lDiffProof = LNode {"));
}

TEST(LemmaRecord, EncodingHasNoIndexAndRoundTrips) {
  const L base = sample();
  const B bytes = utils::toBytes(base);
  const B name = utils::toBytes(std::string("secrecy"));
  // The encoding starts directly with the name. A constructor tag in front would shift these bytes
  // and fail here.
  EXPECT_EQ(B(bytes.begin(), bytes.begin() + name.size()), name);
  DiffLemma<DiffProofSkeleton> d{"eq", {RHSLemma{}}, unprovenDiffProof()};
  // The full layout of a diff lemma: the name, then the attribute list as count 1 and tag 6, then
  // the proof, with nothing between the parts.
  EXPECT_EQ(utils::toBytes(d), cat({utils::toBytes(std::string("eq")), cat({B(7, 0), B{1, 6}}),
                                    utils::toBytes(unprovenDiffProof())}));
  Gen g(7);
  for (int i = 0; i < 40; ++i) {
    L l = g.lemma();
    EXPECT_EQ(roundTrip(l), l) << utils::show(l);
    DiffLemma<DiffProofSkeleton> dl{g.name(), g.attributes(), unprovenDiffProof()};
    EXPECT_EQ(roundTrip(dl), dl);
    std::vector<LemmaAttribute> as = g.attributes();
    EXPECT_EQ(roundTrip(as), as);
  }
}

// One selector for both kinds of lemma, through the named-field getters.
template <class Lm>
std::string selectorView(const Lm& l) {
  // The getters must accept both lemma types, though the fields behind them are named differently
  // (_lName and _lDiffName). Each attribute ends with a semicolon, so a lemma without attributes
  // would give just its name and a colon.
  std::string out = lName(l) + ":";
  for (const auto& a : lAttributes(l)) out += utils::show(a) + ";";
  return out;
}

TEST(LemmaRecord, AccessorsAndNamedGetters) {
  const L base = sample();
  const LNFormula other = plain("Ex #i. A() @ #i");
  const L set = lFormula.set(base, other);
  EXPECT_EQ(set._lFormula, other);
  // Setting the formula does not touch the original one. A caller that wants both changed has to
  // set both.
  EXPECT_EQ(set._lOriginalFormula, base._lOriginalFormula);
  // The function receives the current attribute list and its return value becomes the field of the
  // new lemma. The const base keeps its single attribute.
  EXPECT_EQ(lAttributes
                .modify(base,
                        [](std::vector<LemmaAttribute> as) {
                          as.push_back(RHSLemma{});
                          return as;
                        })
                ._lAttributes,
            (std::vector<LemmaAttribute>{SourceLemma{}, RHSLemma{}}));
  DiffLemma<DiffProofSkeleton> d{"eq", {LHSLemma{}}, unprovenDiffProof()};
  EXPECT_EQ(selectorView(base), "secrecy:SourceLemma;");
  EXPECT_EQ(selectorView(d), "eq:LHSLemma;");
  EXPECT_EQ(lPlaintext(base), "lemma secrecy: \"…\"");
  EXPECT_EQ(lDiffName.set(d, std::string("x"))._lDiffName, "x");
  EXPECT_EQ(lDiffProof.get(d), unprovenDiffProof());
}

TEST(LemmaRecord, ProofMappingTraversalAndFolds) {
  const L base = sample();
  int calls = 0;
  // The function may change the proof type: here a skeleton becomes its node count, and the other
  // fields are carried over. The counter shows that the function runs once per mapping, which
  // matters when it is costly or has effects.
  auto counted = mapLemmaProof(
      [&](const ProofSkeleton& p) {
        ++calls;
        return treeSize(p);
      },
      base);
  EXPECT_EQ(calls, 1);
  // The unproven proof is a single node, so its tree size is 1.
  EXPECT_EQ(counted._lProof, 1u);
  EXPECT_EQ(counted._lName, base._lName);
  EXPECT_EQ(counted._lFormula, base._lFormula);
  EXPECT_EQ(mapLemmaProof([](const ProofSkeleton& p) { return p; }, base), base);
  // The old proof is dropped without being looked at, and the new one may have another type, here
  // a string.
  EXPECT_EQ(replaceLemmaProof(std::string("p"), base)._lProof, "p");
  EXPECT_EQ(mapDiffLemmaProof([](const DiffProofSkeleton&) { return 3; },
                              DiffLemma<DiffProofSkeleton>{"d", {}, unprovenDiffProof()})
                ._lDiffProof,
            3);

  // The function's optional decides about the whole lemma: an empty result gives no lemma at all,
  // not a lemma with an empty proof.
  auto none = traverseLemmaProof([](const ProofSkeleton&) { return std::optional<int>(); }, base);
  EXPECT_FALSE(none);
  auto some = traverseLemmaProof([](const ProofSkeleton&) { return std::optional<int>(4); }, base);
  ASSERT_TRUE(some);
  EXPECT_EQ(some->_lProof, 4);
  EXPECT_EQ(some->_lAttributes, base._lAttributes);
  // Here the proof field itself holds the optional. Sequencing moves it outward, so an empty field
  // makes the result empty.
  EXPECT_FALSE(sequenceLemmaProof(replaceLemmaProof(std::optional<int>(), base)));

  const auto l = replaceLemmaProof(std::string("p"), base);
  // For the folds a lemma is a container with one element, its proof. Name, formulas and
  // attributes are not part of it.
  EXPECT_EQ(lemmaElements(l), std::vector<std::string>{"p"});
  EXPECT_EQ(
      foldrLemma([](const std::string& p, std::string z) { return p + z; }, std::string("z"), l),
      "pz");
  // String concatenation shows the argument order: the left fold passes the accumulator first and
  // gives "zp", where the right fold above gives "pz".
  EXPECT_EQ(
      foldlLemma([](std::string z, const std::string& p) { return z + p; }, std::string("z"), l),
      "zp");
}

}  // namespace lemma_item_test
}  // namespace diduro
