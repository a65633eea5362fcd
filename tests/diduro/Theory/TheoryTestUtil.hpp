// Theory items for tests: formulas read from text, small proofs, and seeded generators of every
// item record for encode/decode round trips.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Diduro/Proof/Skeleton.hpp"
#include "Diduro/Reader/Formula.hpp"
#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "Diduro/Theory/LemmaItem.hpp"
#include "tests/diduro/Proof/ProofTestUtil.hpp"
#include "utils/Binary.hpp"
#include "utils/Parsec.hpp"

namespace diduro::theorytest {

// Supplies the values that theory tests work on: formulas parsed from text and pseudo-random
// records drawn from a seed. The text readers share one function that runs a parser and expects it
// to succeed and use up its input. The formula pool is parsed through them, and the generator
// picks its formulas from that pool while building names, attributes and proof skeletons itself.
// The results can be sent through the byte encoding and back, with the comparison left to the
// caller.
template <class T>
T readWith(const reader::Parser<T>& p, const std::string& text) {
  auto o = utils::parsec::runOutcome(p, reader::mkStateSig(term::pairMaudeSig()),
                                     utils::parsec::Input("formula", text));
  EXPECT_TRUE(o.value) << text << "\n" << o.error.str();
  // A parser may succeed after reading only the start of the text, so an empty rest is what shows
  // that the whole formula was understood.
  EXPECT_EQ(o.rest, U"") << text;
  return *o.value;
}

// A formula without predicate atoms, and one whose atoms may be predicate atoms.
inline LNFormula plain(const std::string& text) {
  return readWith(reader::plainFormula(), text);
}
inline SyntacticLNFormula syntactic(const std::string& text) {
  return readWith(reader::lnFormula(), text);
}

// An intruder rule without facts.
inline IntrRuleAC intr(IntrRuleACInfo info) {
  return IntrRuleAC{std::move(info), {}, {}, {}, {}};
}

template <class T>
T roundTrip(const T& x) {
  // The bytes do not tell the compiler which type to decode, so T is named explicitly.
  return utils::fromBytes<T>(utils::toBytes(x));
}

// A formula pool the generators draw from.
inline const std::vector<LNFormula>& formulaPool() {
  // The static local is parsed on the first call and then kept, so later calls return the same
  // vector and references into it stay valid.
  static const std::vector<LNFormula> pool{
      plain("All x #i. K(x) @ #i ==> Ex #j. Out(x) @ #j & #j < #i"),
      plain("Ex a #i. Start(a, 'c') @ i"),
      plain("not (Ex #i. Bad() @ #i)"),
      plain("All #i #j. A() @ i & A() @ j ==> #i = #j"),
  };
  return pool;
}

// Seeded generators: every run sees the same values.
class Gen {
 public:
  explicit Gen(std::uint32_t seed) : rng_(seed) {}

  std::size_t below(std::size_t n) {
    // Both bounds of the distribution are inclusive, hence n - 1: below(3) yields 0, 1 or 2. The
    // argument must be at least 1, because 0 - 1 wraps around to the largest std::size_t.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  bool coin() { return below(2) == 1; }

  std::string name() {
    // The names include an empty one, one with a space, and one where five characters take six
    // bytes in UTF-8, so an encoding that counted characters in place of bytes would be noticed.
    static const std::vector<std::string> names{"", "a", "secrecy", "ALL", "l\xc3\xa9mme", "x y"};
    return names[below(names.size())];
  }

  // The draw from 0 to 5 is cast straight to the enum, so the bound has to follow the number of
  // modules: an enumerator with value 6 would never be drawn.
  ModuleType module() { return static_cast<ModuleType>(below(6)); }

  // Ten equally likely draws choose the form: 0 to 8 have their own case and 9 falls to the
  // default. A new attribute needs both a new case and a larger bound.
  LemmaAttribute attribute() {
    switch (below(10)) {
      case 0:
        return SourceLemma{};
      case 1:
        return ReuseLemma{};
      case 2:
        return ReuseDiffLemma{};
      case 3:
        return InvariantLemma{};
      case 4:
        return HideLemma{name()};
      case 5:
        return LHSLemma{};
      case 6:
        return RHSLemma{};
      case 7: {
        std::vector<GoalRanking> rs;
        // The length is drawn once, before the loop, and gives zero to two rankings. The inner
        // coin for the smart ranking's flag is tossed only when that ranking was chosen.
        for (std::size_t i = below(3); i > 0; --i)
          rs.push_back(coin() ? GoalRanking(SmartRanking{coin()}) : GoalRanking(GoalNrRanking{}));
        return LemmaHeuristic{rs};
      }
      case 8:
        return LemmaTactic{name()};
      default: {
        std::vector<ModuleType> ms;
        for (std::size_t i = below(4); i > 0; --i) ms.push_back(module());
        return LemmaModule{ms};
      }
    }
  }
  // Gives zero to three attributes, drawn independently, so the same one may occur twice.
  std::vector<LemmaAttribute> attributes() {
    std::vector<LemmaAttribute> as;
    for (std::size_t i = below(4); i > 0; --i) as.push_back(attribute());
    return as;
  }

  // Returns a reference into the shared pool, not a copy owned by the generator.
  const LNFormula& formula() { return formulaPool()[below(formulaPool().size())]; }

  ProofSkeleton skeleton(int depth = 2) {
    using prooftest::skel;
    // At depth 0 the count is forced to zero, which ends the recursion. Above that a third of the
    // draws give a leaf at once, and the others one or two cases, so the default depth of 2 yields
    // at most 1 + 2 + 4 = 7 nodes.
    const std::size_t n = depth > 0 ? below(3) : 0;
    if (n == 0) return coin() ? skel(Sorry{}) : skel(prooftest::contradiction());
    std::vector<std::pair<CaseName, ProofSkeleton>> cases;
    for (std::size_t i = 0; i < n; ++i)
      cases.emplace_back("case" + std::to_string(i), skeleton(depth - 1));
    return skel(Simplify{}, std::move(cases));
  }

  ProtoLemma<LNFormula, ProofSkeleton> lemma() {
    std::optional<LNFormula> original;
    // The original formula is drawn separately from the lemma's own, so it may be absent, equal or
    // different.
    if (coin()) original = formula();
    return Lemma(name(), name(), coin(), coin() ? AllTraces : ExistsTrace, formula(), original,
                 attributes(), skeleton());
  }

 private:
  // Each draw advances this one engine, so adding, removing or moving a draw changes the values
  // that follow it for the same seed.
  std::mt19937 rng_;
};

}  // namespace diduro::theorytest
