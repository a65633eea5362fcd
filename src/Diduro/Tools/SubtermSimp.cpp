// Deciding one subterm constraint, splitting it into cases, and one simplification pass of the
// whole store. Cheap syntactic tests come first; the store, the cycle test and the
// natural-number consistency test only when they leave a constraint open.
#include <algorithm>
#include <iterator>

#include "Diduro/Guarded/GuardedOps.hpp"
#include "Diduro/Tools/SubtermStore.hpp"
#include "utils/Fatal.hpp"

namespace diduro {

using term::LNTerm;
using term::LSort;

namespace {

// Decides subterm constraints, breaks open ones into cases and runs one simplification pass over a
// store. isTrueFalse judges the two terms first and looks at a store only if they leave the answer
// open; the splitters call it without a store, so their cases depend on the pair alone.
// simpSubtermStoreWith works on a copy of its input: new negatives are split fully and their cases
// denied, then pending positives are split one step, then negatives are matched against positives.
// The order matters, because later phases read sets that earlier ones changed.
bool isNatSorted(const LNTerm& t) {
  return term::sortOfLNTerm(t) == term::LSortNat;
}

bool isMsgVar(const LNTerm& t) {
  auto v = term::getVar(t);
  return v && v->sort == term::LSortMsg;
}

bool isReducible(const term::FunSig& reducible, const term::FunSym& f) {
  return reducible.count(f) > 0;
}

const term::ACSym* acSymOf(const LNTerm& t) {
  if (!t.isApp()) return nullptr;
  const auto* ac = std::get_if<term::AC>(&t.sym());
  return ac ? &ac->sym : nullptr;
}

// The remainders of an undecided comparison are dropped here; splitOneStep compares again to get
// them.
std::optional<bool> decided(const SumComparison& c) {
  if (const bool* b = std::get_if<bool>(&c)) return *b;
  return std::nullopt;
}

std::optional<bool> isTrueFalseAlone(const term::FunSig& reducible, const LNTerm& s,
                                     const LNTerm& t) {
  // Counting ones: a constant below a longer natural-number sum.
  {
    // Every summand of a natural-number sum counts for at least one, so having fewer ones than t
    // has summands is enough. With s = 1+1 and t = x+y+1 the counts are 2 and 3 and the answer is
    // true, while cancelling would leave 1 against x+y, undecided.
    const auto ss = term::flattenedACTerms(term::NatPlus, s);
    if (std::all_of(ss.begin(), ss.end(), isNatOne) && isNatSorted(t) &&
        ss.size() < term::flattenedACTerms(term::NatPlus, t).size())
      return true;
  }
  // Natural pairs end here even when undecided, so the structural tests below never see them.
  if (isNatSubterm({s, t})) return decided(compareACSums(term::NatPlus, s, t));
  if (term::elemNotBelowReducible(reducible, t, s)) return false;
  if (term::elemNotBelowReducible(reducible, s, t)) return true;
  if (t.isLit()) {
    const auto& l = t.getLit();
    if (l.isCon()) return false;
    const LSort sort = l.getVar().sort;
    if (sort == term::LSortPub || sort == term::LSortFresh) return false;
    if (isNatSorted(s) || isMsgVar(s)) return std::nullopt;
    // Only an s that is neither natural-sorted nor a message variable gets this far, and it is
    // ruled out below a natural variable.
    if (isNatSorted(t)) return false;
    return std::nullopt;
  }
  if (const term::ACSym* f = acSymOf(t)) {
    // Rewriting can still remove a reducible symbol on top, so comparing its summands would prove
    // nothing.
    if (isReducible(reducible, t.sym())) return std::nullopt;
    return decided(compareACSums(*f, s, term::fAppAC(*f, term::flattenedACTerms(*f, t))));
  }
  return std::nullopt;
}

}  // namespace

std::optional<bool> isTrueFalse(const term::FunSig& reducible, const SubtermStore* store,
                                const SubtermPair& p) {
  if (auto r = isTrueFalseAlone(reducible, p.first, p.second)) return r;
  if (!store) return std::nullopt;
  // A constraint recorded both as holding and as negated gets neither early answer and falls
  // through to the consistency tests.
  const bool inPos = store->_posSubterms.count(p) > 0 || store->_solvedSubterms.count(p) > 0;
  const bool inNeg = store->_negSubterms.count(p) > 0;
  if (inPos && !inNeg) return true;
  if (inNeg && !inPos) return false;
  // p is refuted by assuming it: if the pending positives together with p form a cycle or have no
  // natural-number solution, p fails. Solved constraints are not part of this trial set.
  SubtermSet withP = store->_posSubterms;
  withP.insert(p);
  if (hasSubtermCycle(reducible, withP)) return false;
  if (!natSubtermsConsistent({withP.begin(), withP.end()})) return false;
  return std::nullopt;
}

// ---- Splitting -------------------------------------------------------------------------------

namespace {

using SplitSet = std::set<SubtermSplit>;

// nullopt means the top of t offers nothing to split, an empty set means the constraint fails, and
// TrueD alone means it holds. Callers must keep the first two apart.
std::optional<SplitSet> splitOneStep(const DrawIndex& draw, const term::FunSig& reducible,
                                     const SubtermPair& p) {
  const auto& [s, t] = p;
  if (auto r = isTrueFalse(reducible, nullptr, p)) {
    if (*r) return SplitSet{TrueD{}};
    return SplitSet{};
  }
  if (isNatSubterm(p)) {
    // For a natural pair isTrueFalse returns the verdict of this same comparison, so a pair it
    // left open has remainders here.
    const auto c = compareACSums(term::NatPlus, s, t);
    const auto* rest = std::get_if<SubtermPair>(&c);
    if (!rest) utils::fatal("somehow, isTrueFalse did not catch this case 1");
    return SplitSet{NatSubtermD{*rest}};
  }
  if (t.isLit()) return std::nullopt;
  const term::FunSym& f = t.sym();
  if (term::isNoEq(f)) {
    if (isReducible(reducible, f)) return std::nullopt;
    SplitSet out;
    // s lies below f(a, b) when it equals or lies below an argument, which gives s ⊏ a, s ⊏ b, s =
    // a and s = b. A symbol without arguments gives no case, so the constraint fails.
    for (const auto& a : t.args()) {
      out.insert(SubtermD{{s, a}});
      out.insert(EqualD{{s, a}});
    }
    return out;
  }
  if (const term::ACSym* ac = acSymOf(t)) {
    if (isReducible(reducible, f)) return std::nullopt;
    const auto args = term::flattenedACTerms(*ac, t);
    const auto c = compareACSums(*ac, s, term::fAppAC(*ac, args));
    const auto* rest = std::get_if<SubtermPair>(&c);
    if (!rest) utils::fatal("somehow, isTrueFalse did not catch this case 2");
    // Besides lying inside one summand, s can be a part of the sum itself, and the new variable
    // stands for the rest. For s = x and t = a+b the cases are x ⊏ a, x ⊏ b and x+v = a+b.
    // Reaching this point uses up one index from draw.
    const term::LVar v("newVar", term::sortOfLNTerm(t), draw("newVar"));
    SplitSet out;
    for (const auto& a : args) out.insert(SubtermD{{s, a}});
    out.insert(ACNewVarD{{term::fAppAC(*ac, {rest->first, term::varTerm(v)}), rest->second}, v});
    return out;
  }
  return std::nullopt;
}

// The recursion ends because each new subterm case has an argument or summand of the old t on its
// right. Failing cases add nothing: for x ⊏ f(c) with a constant c, x ⊏ c disappears and x = c
// remains.
void splitFully(const DrawIndex& draw, const term::FunSig& reducible, const SubtermSplit& c,
                SplitSet& out) {
  const auto* sub = std::get_if<SubtermD>(&c);
  if (!sub) {
    out.insert(c);
    return;
  }
  auto step = splitOneStep(draw, reducible, sub->pair);
  if (!step) {
    out.insert(c);
    return;
  }
  for (const auto& d : *step) splitFully(draw, reducible, d, out);
}

}  // namespace

std::vector<SubtermSplit> splitSubtermWith(const DrawIndex& draw, const term::FunSig& reducible,
                                           bool oneStep, const SubtermPair& p) {
  if (oneStep) {
    auto step = splitOneStep(draw, reducible, p);
    // Handing back the constraint itself marks it as unsplittable; the simplification recognises
    // this by comparing.
    if (!step) return {SubtermD{p}};
    return {step->begin(), step->end()};
  }
  SplitSet out;
  splitFully(draw, reducible, SubtermD{p}, out);
  return {out.begin(), out.end()};
}

// ---- Simplifying -----------------------------------------------------------------------------

namespace {

LNGuarded eqAtom(const LNTerm& a, const LNTerm& b) {
  return LNGuarded::gAto(
      EqE<term::BLTerm>{lTermToBTerm<term::Name>(a), lTermToBTerm<term::Name>(b)});
}

// ∀. a = b ⇒ ⊥
LNGuarded notEq(const LNTerm& a, const LNTerm& b) {
  std::vector<BLAtom> gs;
  gs.push_back(EqE<term::BLTerm>{lTermToBTerm<term::Name>(a), lTermToBTerm<term::Name>(b)});
  return LNGuarded::gGuarded(Quantifier::All, {}, std::move(gs), gfalse());
}

// unique removes only neighbouring duplicates, so the sort must come first.
std::vector<LNGuarded> sortedNub(std::vector<LNGuarded> xs) {
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  return xs;
}

}  // namespace

SubtermSimpResult simpSubtermStoreWith(const DrawIndex& draw, const term::FunSig& reducible,
                                       const SubtermStore& in) {
  // Phase 1: the negatives new since the last pass.
  SubtermStore st = in;
  // Conjoining stores can leave a constraint both pending and solved; the solved entry wins.
  for (const auto& p : in._solvedSubterms) st._posSubterms.erase(p);
  std::vector<SubtermPair> fresh;
  std::set_difference(in._negSubterms.begin(), in._negSubterms.end(), in._oldNegSubterms.begin(),
                      in._oldNegSubterms.end(), std::back_inserter(fresh));
  std::vector<SubtermSplit> splits;
  for (const auto& n : fresh) {
    auto cs = splitSubtermWith(draw, reducible, false, n);
    splits.insert(splits.end(), cs.begin(), cs.end());
  }
  // A second full split per constraint, after all of the first ones: its draws come later.
  std::vector<bool> holds(fresh.size());
  // An empty split means s ⊏ t fails, so its negation holds and the negative can be dropped below.
  // The split draws indices again, so removing it would change the numbering of later variables.
  for (std::size_t i = 0; i < fresh.size(); ++i)
    holds[i] = splitSubtermWith(draw, reducible, false, fresh[i]).empty();

  std::vector<LNGuarded> unequal, acUnequal;
  for (const auto& c : splits) {
    if (const auto* d = std::get_if<SubtermD>(&c)) {
      st._negSubterms.insert(d->pair);
    } else if (const auto* d = std::get_if<NatSubtermD>(&c)) {
      st._negSubterms.insert(d->pair);
      // Not s < t means t < s + 1 for natural numbers, so not x ⊏ y also becomes the positive y ⊏
      // x+1.
      if (isNatSubterm(d->pair))
        st._posSubterms.insert({d->pair.second, natPlusOne(d->pair.first)});
    } else if (const auto* d = std::get_if<EqualD>(&c)) {
      unequal.push_back(notEq(d->pair.first, d->pair.second));
    } else if (const auto* d = std::get_if<ACNewVarD>(&c)) {
      // No value of the new variable may complete the sum, so it is bound by a universal
      // quantifier instead of staying free.
      std::vector<LNTermAtom> gs;
      gs.push_back(EqE<LNTerm>{d->eq.first, d->eq.second});
      acUnequal.push_back(closeGuarded(Quantifier::All, {d->var}, gs, gfalse()));
    } else {
      // Only TrueD is left: the negated constraint holds.
      st._isContradictory = true;
    }
  }
  for (std::size_t i = 0; i < fresh.size(); ++i)
    if (holds[i]) st._negSubterms.erase(fresh[i]);
  // Taken from the input, so negatives derived in this pass still count as new in the next one.
  st._oldNegSubterms = in._negSubterms;
  SubtermSimpResult out;
  out.formulas = sortedNub(std::move(unequal));
  for (auto& g : sortedNub(std::move(acUnequal))) out.formulas.push_back(std::move(g));

  // Phase 2: every pending positive, one step.
  std::vector<LNGuarded> equations;
  // A snapshot, because the loop erases from the set it would otherwise be walking.
  const std::vector<SubtermPair> q(st._posSubterms.begin(), st._posSubterms.end());
  for (const auto& p : q) {
    const auto cs = splitSubtermWith(draw, reducible, true, p);
    const bool isTrue = cs.size() == 1 && std::holds_alternative<TrueD>(cs[0]);
    const bool unsplittable = cs.size() == 1 && cs[0] == SubtermSplit(SubtermD{p});
    if (isTrue) st._posSubterms.erase(p);
    if (cs.empty()) st._isContradictory = true;
    // A unary symbol gives two cases, s ⊏ a before s = a in variant order. If s ⊏ a is known to be
    // false, only the equation remains.
    if (cs.size() == 2) {
      const auto* sub = std::get_if<SubtermD>(&cs[0]);
      const auto* eq = std::get_if<EqualD>(&cs[1]);
      if (sub && eq && st._negSubterms.count(sub->pair))
        equations.push_back(eqAtom(eq->pair.first, eq->pair.second));
    }
    if (!isTrue && !unsplittable) out.goals.push_back(Goal{SubtermG{p}});
  }
  out.formulas.insert(out.formulas.end(), equations.begin(), equations.end());

  // Phase 3: a negative against a positive or solved constraint with the same larger term.
  SubtermSet known = st._posSubterms;
  known.insert(st._solvedSubterms.begin(), st._solvedSubterms.end());
  // From not r ⊏ t and s ⊏ t it follows that r is neither below nor equal to s, since either would
  // put r below t. The pairs are collected first so that the insertions do not feed the search.
  std::vector<std::pair<SubtermPair, SubtermPair>> meets;
  for (const auto& n : st._negSubterms)
    for (const auto& p : known)
      if (p.second == n.second) meets.emplace_back(n, p);
  for (const auto& [n, p] : meets) st._negSubterms.insert({n.first, p.first});
  // This includes the positives that phase 1 derived from natural negatives.
  const auto nat = solveNatSubterms({st._posSubterms.begin(), st._posSubterms.end()});
  if (hasSubtermCycle(reducible, st._posSubterms) || !nat) st._isContradictory = true;
  for (const auto& [n, p] : meets) out.formulas.push_back(notEq(n.first, p.first));
  if (nat)
    for (const auto& e : *nat) out.formulas.push_back(eqAtom(e.eqLHS, e.eqRHS));
  out.store = std::move(st);
  return out;
}

}  // namespace diduro
