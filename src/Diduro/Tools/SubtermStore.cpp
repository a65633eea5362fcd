// The subterm store's record services, adding and conjoining, cycles, reducible operators on
// top and the comparison of sums.
#include "Diduro/Tools/SubtermStore.hpp"

#include <algorithm>
#include <deque>
#include <mutex>

#include "Diduro/Notation/Pretty.hpp"
#include "term/Pretty.hpp"

namespace diduro {

using term::LNTerm;

// Builds, prints and inspects subterm stores and compares sums for the deciding and splitting
// code. Adding and conjoining leave their arguments alone and return a new store, without looking
// for contradictions between the sets. The cycle test searches a graph whose nodes are
// constraints, linked where the larger term of one occurs in the smaller term of another. Sum
// comparison flattens and sorts both sides, cancels what they share and reads the verdict from
// what is left.
const SubtermStore& emptySubtermStore() {
  static const SubtermStore empty{};
  return empty;
}

std::vector<SubtermPair> rawSubtermRel(const SubtermStore& s) {
  return {s._posSubterms.begin(), s._posSubterms.end()};
}

namespace {

utils::Doc section(std::string_view header, const utils::Doc& body) {
  return utils::fsep(
      {utils::beside(utils::keyword_(header), utils::colon()), utils::nest(2, body)});
}

utils::Doc pairSection(std::string_view header, const SubtermSet& set) {
  std::vector<utils::Doc> ds;
  ds.reserve(set.size());
  for (const auto& [s, t] : set)
    ds.push_back(utils::above(term::prettyNTerm(s),
                              utils::nest(3, utils::besideSp(opSubterm(), term::prettyNTerm(t)))));
  return section(header, utils::numbered_(ds));
}

}  // namespace

utils::Doc prettySubtermStore(const SubtermStore& s) {
  std::vector<utils::Doc> sections;
  if (s._isContradictory) sections.push_back(section("Contradictory", utils::text("yes")));
  // The three sections appear together, even if some are empty, or not at all. The processed
  // negatives are not printed, so stores differing only there give the same text.
  if (!s._negSubterms.empty() || !s._posSubterms.empty() || !s._solvedSubterms.empty()) {
    sections.push_back(pairSection("Negative Subterms", s._negSubterms));
    sections.push_back(pairSection("Subterms", s._posSubterms));
    sections.push_back(pairSection("Solved Subterms", s._solvedSubterms));
  }
  return utils::vcat(sections);
}

void showsPrec(std::string& out, int, const SubtermStore& s) {
  out += utils::render(prettySubtermStore(s));
}

void showsPrec(std::string& out, int prec, const ACNewVarD& c) {
  const std::pair<SubtermPair, term::LVar> field{c.eq, c.var};
  utils::showCon(out, prec, "ACNewVarD", field);
}

std::string_view subtermSplitConstructorName(const SubtermSplit& c) {
  // Indexed by the variant's position, so the names must follow the order of the alternatives in
  // SubtermSplit, and a new alternative needs its name at the same place.
  static constexpr std::string_view names[] = {"SubtermD", "NatSubtermD", "EqualD", "ACNewVarD",
                                               "TrueD"};
  return names[c.index()];
}

// ---- Adding, conjoining ----------------------------------------------------------------------

bool elemSubterm(const LNTerm& s, const LNTerm& t, const SubtermSet& set) {
  return set.count(SubtermPair{s, t}) > 0;
}

SubtermStore addSubterm(const SubtermPair& p, const SubtermStore& s) {
  if (elemSubterm(p.first, p.second, s._solvedSubterms)) return s;
  SubtermStore out = s;
  out._posSubterms.insert(p);
  return out;
}

// A negative that is already in _oldNegSubterms is not split again by the next simplification.
SubtermStore addNegSubterm(const SubtermPair& p, const SubtermStore& s) {
  SubtermStore out = s;
  out._negSubterms.insert(p);
  return out;
}

SubtermStore conjoinSubtermStores(const SubtermStore& a, const SubtermStore& b) {
  SubtermStore out = a;
  out._negSubterms.insert(b._negSubterms.begin(), b._negSubterms.end());
  out._posSubterms.insert(b._posSubterms.begin(), b._posSubterms.end());
  out._solvedSubterms.insert(b._solvedSubterms.begin(), b._solvedSubterms.end());
  out._isContradictory = a._isContradictory || b._isContradictory;
  // A negative processed in either store counts as processed in the result, even if the other
  // store had it as new.
  out._oldNegSubterms.insert(b._oldNegSubterms.begin(), b._oldNegSubterms.end());
  return out;
}

bool isNatSubterm(const SubtermPair& p) {
  auto v = term::getVar(p.first);
  // A message variable is admitted because it may still stand for a natural number.
  const bool sOk =
      term::sortOfLNTerm(p.first) == term::LSortNat || (v && v->sort == term::LSortMsg);
  return sOk && term::sortOfLNTerm(p.second) == term::LSortNat;
}

// ---- Cycles, reducible operators -------------------------------------------------------------

namespace {

// Whether e occurs in t outside reducible symbols; a larger term can never occur in a smaller.
bool occursOutsideReducible(const term::FunSig& reducible, const LNTerm& e, const LNTerm& t) {
  if (e.size() > t.size()) return false;
  return term::elemNotBelowReducible(reducible, e, t);
}

}  // namespace

// Depth-first search with an explicit stack, so long chains do not deepen the call stack. x ⊏ y
// and y ⊏ x form a cycle of two; a constraint whose larger term occurs in its own smaller term is
// a cycle by itself.
bool hasSubtermCycle(const term::FunSig& reducible, const SubtermSet& pos) {
  const std::vector<SubtermPair> l(pos.begin(), pos.end());
  const std::size_t n = l.size();
  enum : unsigned char { Fresh, OnPath, Finished };
  std::vector<unsigned char> state(n, Fresh);
  // Each frame scans L for the next successor of its constraint, one at a time.
  std::vector<std::pair<std::size_t, std::size_t>> stack;
  for (std::size_t root = 0; root < n; ++root) {
    if (state[root] == Finished) continue;
    state[root] = OnPath;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      // scan refers into the frame, so a resumed frame continues after its last successor. Growing
      // the stack may invalidate both references, hence the break right after the push.
      auto& [c, scan] = stack.back();
      const LNTerm& t = l[c].second;
      bool descended = false;
      while (scan < n) {
        const std::size_t d = scan++;
        if (!occursOutsideReducible(reducible, t, l[d].first)) continue;
        // A successor still on the current path closes a cycle.
        if (state[d] == OnPath) return true;
        // All that can be reached from a finished constraint was searched without meeting a cycle,
        // so it is not entered again.
        if (state[d] == Finished) continue;
        state[d] = OnPath;
        stack.emplace_back(d, 0);
        descended = true;
        break;
      }
      if (descended) continue;
      state[stack.back().first] = Finished;
      stack.pop_back();
    }
  }
  return false;
}

bool hasSubtermCycle(const term::FunSig& reducible, const SubtermStore& s) {
  return hasSubtermCycle(reducible, s._posSubterms);
}

bool hasReducibleOperatorsOnTop(const term::FunSig& reducible, const SubtermStore& s) {
  auto offends = [&](const SubtermPair& p) {
    return p.second.isApp() && reducible.count(p.second.sym()) > 0;
  };
  // An empty store passes. The processed negatives are not looked at on their own.
  for (const auto* set : {&s._posSubterms, &s._negSubterms, &s._solvedSubterms})
    if (std::any_of(set->begin(), set->end(), offends)) return false;
  return true;
}

// ---- Sums ------------------------------------------------------------------------------------

std::pair<std::vector<LNTerm>, std::vector<LNTerm>> dropCommonSummands(
    const std::vector<LNTerm>& xs, const std::vector<LNTerm>& ys) {
  // A merge walk that needs both lists ascending. Each match removes one copy per side: [a, b, b]
  // and [b, c] give [a, b] and [c].
  std::pair<std::vector<LNTerm>, std::vector<LNTerm>> out;
  std::size_t i = 0, j = 0;
  while (i < xs.size() && j < ys.size()) {
    if (xs[i] == ys[j]) {
      ++i;
      ++j;
    } else if (xs[i] < ys[j]) {
      out.first.push_back(xs[i++]);
    } else if (ys[j] < xs[i]) {
      out.second.push_back(ys[j++]);
    } else {
      // Unequal yet unordered: the walk stops and hands back both lists whole.
      return {xs, ys};
    }
  }
  // At most one list still has elements here, and they have no partner left on the other side.
  out.first.insert(out.first.end(), xs.begin() + static_cast<std::ptrdiff_t>(i), xs.end());
  out.second.insert(out.second.end(), ys.begin() + static_cast<std::ptrdiff_t>(j), ys.end());
  return out;
}

SumComparison compareACSums(term::ACSym f, const LNTerm& s, const LNTerm& t) {
  auto xs = term::flattenedACTerms(f, s);
  auto ys = term::flattenedACTerms(f, t);
  // dropCommonSummands finds shared summands only in sorted lists.
  std::stable_sort(xs.begin(), xs.end());
  std::stable_sort(ys.begin(), ys.end());
  auto [rs, rt] = dropCommonSummands(xs, ys);
  // Equal sums leave both sides empty and must give false, so this test comes before the one for
  // rs. For x+1 against x+y+1 only y remains on the right and the answer is true; x+1 against y+1
  // leaves the pair (x, y).
  if (rt.empty()) return false;
  if (rs.empty()) return true;
  return SubtermPair{term::fAppAC(f, std::move(rs)), term::fAppAC(f, std::move(rt))};
}

LNTerm natPlusOne(const LNTerm& x) {
  return term::fAppAC(term::NatPlus, {x, term::fAppNatOne<LNTerm>()});
}

LNTerm natConstants(std::size_t k) {
  // The lock covers both growing the sequence and copying the element out, so concurrent callers
  // can share it. The deque is never freed and thus stays usable during static destruction. A
  // first call with k = 2 appends 1+1 and 1+1+1 and returns the latter.
  static std::mutex mutex;
  static std::deque<LNTerm>* seq = new std::deque<LNTerm>{term::fAppNatOne<LNTerm>()};
  std::lock_guard lock(mutex);
  while (seq->size() <= k) seq->push_back(natPlusOne(seq->back()));
  return (*seq)[k];
}

bool isNatOne(const LNTerm& t) {
  return t == term::fAppNatOne<LNTerm>();
}

}  // namespace diduro
