// The equation store's record operations: splits, adding equations and rule variants, applying a
// substitution, renaming bound variables, and the printed form.
#include "Diduro/Tools/EquationStore.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "Diduro/Notation/Pretty.hpp"
#include "term/Pretty.hpp"
#include "term/Rename.hpp"
#include "term/Unify.hpp"
#include "term/Walk.hpp"
#include "utils/Fatal.hpp"
#include "utils/Show.hpp"
#include "utils/Stop.hpp"

namespace diduro {

using term::LNSubst;
using term::LNSubstVFresh;
using term::LNTerm;
using term::LVar;

EqStore emptyEqStore() {
  return EqStore{};
}

EqConj falseEqConstrConj() {
  EqConj c;
  c.getConj.emplace_back(SplitId{-1}, EqAlternatives{});
  return c;
}

// ---- Splits ------------------------------------------------------------------------------------

std::vector<SplitId> splits(const EqStore& s) {
  std::vector<std::pair<SplitId, std::size_t>> sized;
  sized.reserve(s._eqsConj.size());
  for (const auto& [n, alts] : s._eqsConj) sized.emplace_back(n, alts.size());
  std::stable_sort(sized.begin(), sized.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  std::vector<SplitId> out;
  out.reserve(sized.size());
  for (std::size_t i = 0; i < sized.size(); ++i) {
    // Equal pairs sit in one run of equal sizes after the sort; look back within it only.
    bool seen = false;
    for (std::size_t j = i; j-- > 0 && sized[j].second == sized[i].second;)
      if (sized[j].first == sized[i].first) {
        seen = true;
        break;
      }
    if (!seen) out.push_back(sized[i].first);
  }
  return out;
}

std::pair<EqStore, SplitId> addDisj(const EqStore& s, EqAlternatives alts) {
  SplitId n = s._eqsNextSplitId;
  EqStore out;
  out._eqsFree = s._eqsFree;
  out._eqsConj.getConj.reserve(s._eqsConj.size() + 1);
  out._eqsConj.getConj.emplace_back(n, std::move(alts));
  out._eqsConj.getConj.insert(out._eqsConj.getConj.end(), s._eqsConj.begin(), s._eqsConj.end());
  out._eqsNextSplitId = succ(n);
  return {std::move(out), n};
}

namespace {

const EqDisjunction* findDisj(const EqStore& s, const SplitId& id) {
  for (const auto& d : s._eqsConj)
    if (d.first == id) return &d;
  return nullptr;
}

}  // namespace

std::optional<std::vector<EqStore>> performSplit(const EqStore& s, const SplitId& id) {
  const auto& conj = s._eqsConj.getConj;
  auto it = std::find_if(conj.begin(), conj.end(), [&](const auto& d) { return d.first == id; });
  if (it == conj.end()) return std::nullopt;
  const SplitId& n = s._eqsNextSplitId;
  std::vector<EqStore> out;
  out.reserve(it->second.size());
  for (const auto& alt : it->second) {
    EqStore c;
    c._eqsFree = s._eqsFree;
    c._eqsConj.getConj.reserve(conj.size());
    c._eqsConj.getConj.emplace_back(n, EqAlternatives{alt});
    c._eqsConj.getConj.insert(c._eqsConj.getConj.end(), conj.begin(), it);
    c._eqsConj.getConj.insert(c._eqsConj.getConj.end(), it + 1, conj.end());
    c._eqsNextSplitId = succ(n);
    out.push_back(std::move(c));
  }
  return out;
}

bool eqsIsFalse(const EqStore& s) {
  return std::any_of(s._eqsConj.begin(), s._eqsConj.end(),
                     [](const auto& d) { return d.second.empty(); });
}

std::optional<std::size_t> splitSize(const EqStore& s, const SplitId& id) {
  if (const EqDisjunction* d = findDisj(s, id)) return d->second.size();
  return std::nullopt;
}

bool splitExists(const EqStore& s, const SplitId& id) {
  return findDisj(s, id) != nullptr;
}

// ---- Adding equations and variants -------------------------------------------------------------

namespace {

// The free unifier lists the variables it leaves open as bindings to themselves; such a fresh
// substitution constrains nothing, like the empty one, and must not open a split.
bool constrainsNothing(const LNSubstVFresh& u) {
  return std::all_of(u.svMap.begin(), u.svMap.end(), [](const auto& b) {
    auto w = term::getVar(b.second);
    return w && *w == b.first;
  });
}

// One equation whose resolved sides are an open variable and a term: the free unifier binds the
// variable (of two variables, the one of the larger sort) and nothing else, so the store takes
// that binding directly instead of walking the resolved term, which can be as large as the
// substitution. Nothing when the store cannot tell so cheaply, or the unifier would fail.
std::optional<FreeSubst> bindOpenVariable(const FreeSubst& free, const term::Equal<LNTerm>& e,
                                          const LNTerm& l, const LNTerm& r) {
  if (l == r) return std::nullopt;
  auto bind = [&](const LNTerm& x, const LNTerm& t, const LNTerm& src) -> std::optional<FreeSubst> {
    const LVar v = term::leafVar(x);
    if (!term::isVarTerm(t) && !term::sortGeq(v.sort, term::sortOfLNTerm(t))) return std::nullopt;
    return free.boundDirectly(v, t, src);
  };
  if (term::isVarTerm(l)) {
    if (term::isVarTerm(r) && !term::sortGeq(term::varSortOfLeaf(l), term::varSortOfLeaf(r))) {
      if (!term::sortGeq(term::varSortOfLeaf(r), term::varSortOfLeaf(l))) return std::nullopt;
      return bind(r, l, e.eqLHS);
    }
    return bind(l, r, e.eqRHS);
  }
  if (term::isVarTerm(r)) return bind(r, l, e.eqLHS);
  return std::nullopt;
}

EqStore resolveConj(const term::EqTheorySolver& h, FreeSubst free, const EqStore& s);

}  // namespace

std::pair<EqStore, std::optional<SplitId>> addEqs(const term::EqTheorySolver& h,
                                                  const std::vector<term::Equal<LNTerm>>& eqs,
                                                  const EqStore& s) {
  std::vector<term::Equal<LNTerm>> rewritten;
  rewritten.reserve(eqs.size());
  for (const auto& e : eqs)
    rewritten.push_back({s._eqsFree.applyTo(e.eqLHS), s._eqsFree.applyTo(e.eqRHS)});
  if (rewritten.size() == 1)
    if (auto free = bindOpenVariable(s._eqsFree, eqs[0], rewritten[0].eqLHS, rewritten[0].eqRHS))
      return {resolveConj(h, std::move(*free), s), std::nullopt};
  auto [sigma, us] = term::unifyLNTermFactored(rewritten, &h);
  if (us.empty()) {
    EqStore out = s;
    out._eqsConj = falseEqConstrConj();
    return {std::move(out), std::nullopt};
  }
  if (us.size() == 1 && constrainsNothing(us.front()))
    return {applyEqStore(h, sigma, s), std::nullopt};
  EqStore s1 = applyEqStore(h, sigma, s);
  auto [out, n] = addDisj(s1, EqAlternatives(us.begin(), us.end()));
  return {std::move(out), n};
}

namespace {

// Whether some variable bound by s occurs in an image of s. The domain is a sorted map: asking it
// per range variable spares building the set of range variables on every equation. The images
// may share their subterms (those of a chain of bindings nest in each other): one walk over all
// of them meets a shared node once.
bool bindsRangeVar(const LNSubst& s) {
  const std::uint64_t dom = term::domainFingerprint(s.sMap);
  term::detail::NodeWalk<LNTerm::Literal> walk;
  for (const auto& [_, t] : s.sMap) {
    const bool found = walk.run(t, [&](const LNTerm& x) {
      if (!(x.varFingerprint() & dom)) return term::detail::Step::Skip;
      if (x.isApp()) return term::detail::Step::Descend;
      return term::findLeafVar(s.sMap, x) != s.sMap.end() ? term::detail::Step::Stop
                                                          : term::detail::Step::Skip;
    });
    if (found) return true;
  }
  return false;
}

// Solves one alternative again under the new free substitution; every result goes to `out`. Only
// the images of the alternative's own variables are resolved, and the range variables are asked
// one by one: the substitution itself is never walked.
void resolveAlternative(const term::EqTheorySolver& h, const FreeSubst& s1,
                        const utils::Integer* maxRangeIdx, const LNSubstVFresh& x,
                        EqAlternatives& out) {
  const utils::Integer* maxIdx = maxRangeIdx;
  if (!x.svMap.empty()) {
    // Variables are ordered by index first, so the last key has the largest one.
    const utils::Integer& d = std::prev(x.svMap.end())->first.idx;
    if (!maxIdx || *maxIdx < d) maxIdx = &d;
  }
  utils::FreshState supply(maxIdx ? *maxIdx + 1 : term::avoid_n());
  std::vector<LNTerm> terms;
  terms.reserve(x.svMap.size());
  for (const auto& [_, t] : x.svMap) terms.push_back(t);
  terms = term::rename(terms, supply);
  std::vector<term::Equal<LNTerm>> eqs;
  eqs.reserve(terms.size());
  std::size_t i = 0;
  for (const auto& [v, _] : x.svMap)
    eqs.push_back({s1.image(v).value_or(term::varTerm(v)), terms[i++]});
  auto [sigma2, us2] = term::unifyLNTermFactored(eqs, &h);
  const auto keep = [&](const LVar& v) { return x.svMap.count(v) > 0 || s1.rangeHas(v); };
  for (const auto& u : us2) out.insert(term::composeVFreshKept(u, sigma2, keep));
}

}  // namespace

EqStore applyEqStore(const term::EqTheorySolver& h, const LNSubst& sigma, const EqStore& s) {
  if (bindsRangeVar(sigma)) {
    std::string msg = "applyEqStore: dom and vrange not disjoint for `";
    utils::showsPrec(msg, 0, sigma);
    msg += "'";
    utils::fatal(msg);
  }
  return resolveConj(h, s._eqsFree.composedWith(sigma), s);
}

namespace {

// The store with the free substitution `free`, which extends s's, and every alternative solved
// again under it.
EqStore resolveConj(const term::EqTheorySolver& h, FreeSubst free, const EqStore& s) {
  EqStore out;
  out._eqsFree = std::move(free);
  out._eqsNextSplitId = s._eqsNextSplitId;
  if (s._eqsConj.empty()) return out;
  const utils::Integer* maxRangeIdx = out._eqsFree.maxRangeIdx();
  out._eqsConj.getConj.reserve(s._eqsConj.size());
  for (const auto& [n, alts] : s._eqsConj) {
    EqAlternatives solved;
    for (const auto& x : alts) {
      // A split's alternatives may number tens of thousands, each unified again: the step looks
      // up between them.
      utils::stopPoint();
      resolveAlternative(h, out._eqsFree, maxRangeIdx, x, solved);
    }
    out._eqsConj.getConj.emplace_back(n, std::move(solved));
  }
  return out;
}

}  // namespace

std::pair<EqStore, SplitId> addRuleVariants(const std::vector<LNSubstVFresh>& variants,
                                            const EqStore& s) {
  for (const auto& x : variants)
    for (const auto& [v, _] : x.svMap)
      if (s._eqsFree.binds(v))
        utils::fatal(
            "addRuleVariants: Nonempty intersection between domain of variants and free "
            "substitution. This case has not been implemented, add rule variants earlier.");
  return addDisj(s, EqAlternatives(variants.begin(), variants.end()));
}

EqStore dropNameHintsBound(const EqStore& s) {
  EqStore out;
  out._eqsFree = s._eqsFree;
  out._eqsNextSplitId = s._eqsNextSplitId;
  out._eqsConj.getConj.reserve(s._eqsConj.size());
  for (const auto& [n, alts] : s._eqsConj) {
    EqAlternatives renamed;
    for (const auto& x : alts) {
      std::vector<LNTerm> terms;
      terms.reserve(x.svMap.size());
      for (const auto& [_, t] : x.svMap) terms.push_back(t);
      utils::FreshState supply = utils::nothingUsed();
      std::map<LVar, LVar> bindings;
      terms = term::renameDropNamehint(terms, supply, bindings);
      LNSubstVFresh y;
      std::size_t i = 0;
      for (const auto& [v, _] : x.svMap) y.svMap.emplace_hint(y.svMap.end(), v, terms[i++]);
      renamed.insert(std::move(y));
    }
    out._eqsConj.getConj.emplace_back(n, std::move(renamed));
  }
  return out;
}

// ---- Printing ----------------------------------------------------------------------------------

namespace {

utils::Doc varDoc(const LVar& v) {
  return utils::text(utils::show(v));
}

utils::Doc litDoc(const term::Lit<term::Name, LVar>& l) {
  if (const LVar* v = l.varIf()) return varDoc(*v);
  return utils::text(utils::show(l.getCon()));
}

utils::Doc section(std::string_view heading, const utils::Doc& content) {
  return utils::fsep(
      {utils::beside(utils::keyword_(heading), utils::colon()), utils::nest(2, content)});
}

// The resolved substitution repeats the images it is built from (x0 <~ h(h(x2)), x1 <~ h(x2)):
// printed term by term its document grows with the square of a chain. Terms are shared, so one
// document per distinct subterm, reused wherever it occurs, keeps the document linear; only the
// text, which must spell every image out, is longer. Built like `term::prettyTerm`, bottom-up
// with an explicit stack, and giving the same documents.
class SharedTermDocs {
 public:
  utils::Doc operator()(const LNTerm& t) {
    using term::detail::TermCtx;
    struct Frame {
      const LNTerm* t;
      TermCtx ctx;
      TermCtx partCtx;
      std::vector<const LNTerm*> parts;
      std::size_t next;
      std::size_t base;
    };
    std::vector<Frame> frames;
    std::vector<utils::Doc> docs;
    auto enter = [&](const LNTerm& x, TermCtx c) {
      if (x.isLit()) return docs.push_back(litDoc(x.getLit()));
      if (auto it = memo_[static_cast<int>(c)].find(x); it != memo_[static_cast<int>(c)].end())
        return docs.push_back(it->second);
      Frame fr{&x, c, TermCtx::Arg, {}, 0, docs.size()};
      const term::detail::SymRec* r = x.symRec();
      if (r == term::detail::pairRec()) {
        const LNTerm* cur = &x;
        while (cur->isApp() && cur->symRec() == term::detail::pairRec()) {
          fr.parts.push_back(&cur->args()[0]);
          cur = &cur->args()[1];
        }
        fr.parts.push_back(cur);
      } else {
        for (const auto& a : x.args()) fr.parts.push_back(&a);
        if (r == term::detail::expRec()) {
          fr.partCtx = TermCtx::ExpOperand;
        } else if (term::isAC(r->sym)) {
          fr.partCtx = TermCtx::InfixOperand;
        }
      }
      frames.push_back(std::move(fr));
    };
    enter(t, TermCtx::Arg);
    while (!frames.empty()) {
      Frame& f = frames.back();
      if (f.next < f.parts.size()) {
        const LNTerm& x = *f.parts[f.next++];
        enter(x, f.partCtx);
        continue;
      }
      std::vector<utils::Doc> parts(
          std::make_move_iterator(docs.begin() + static_cast<std::ptrdiff_t>(f.base)),
          std::make_move_iterator(docs.end()));
      docs.resize(f.base);
      docs.push_back(term::detail::prettyAppDoc(*f.t, f.ctx, std::move(parts)));
      memo_[static_cast<int>(f.ctx)].emplace(*f.t, docs.back());
      frames.pop_back();
    }
    return std::move(docs.back());
  }

 private:
  std::unordered_map<LNTerm, utils::Doc> memo_[3];  // by TermCtx
};

utils::Doc prettyBinding(const LVar& v, const LNTerm& t) {
  return utils::above(term::prettyTerm(litDoc, term::varTerm(v)),
                      utils::nest(6, utils::besideSp(opEqual(), term::prettyTerm(litDoc, t))));
}

utils::Doc prettyAlternative(const LNSubstVFresh& x) {
  std::vector<utils::Doc> quant{opExists()};
  const auto rangeVars = term::varsRangeVFresh(x);
  for (const auto& v : std::set<LVar>(rangeVars.begin(), rangeVars.end()))
    quant.push_back(term::prettyNodeId(v));
  std::vector<utils::Doc> body;
  for (const auto& [v, t] : x.svMap) {
    if (!body.empty()) body.push_back(opLAnd());
    body.push_back(prettyBinding(v, t));
  }
  return utils::sep(
      {utils::beside(utils::hsep(quant), opDot()), utils::nest(2, utils::fsep(body))});
}

// As `term::prettySubst`: one "x <~ t" per binding, in ascending order of the variables.
utils::Doc prettyResolvedSubst(const term::LNSubst& s) {
  SharedTermDocs termDoc;
  std::vector<utils::Doc> lines;
  lines.reserve(s.sMap.size());
  for (const auto& [v, t] : s.sMap)
    lines.push_back(utils::hsep({varDoc(v), utils::text("<~"), termDoc(t)}));
  return utils::vcat(lines);
}

}  // namespace

utils::Doc prettyEqStore(const EqStore& s) {
  std::vector<utils::Doc> lines;
  lines.reserve(s._eqsConj.size());
  for (const auto& [n, alts] : s._eqsConj) {
    std::vector<utils::Doc> docs;
    docs.reserve(alts.size());
    for (const auto& x : alts) docs.push_back(prettyAlternative(x));
    lines.push_back(
        utils::besideSp(utils::text(n.unSplitId.toString() + "."), utils::numbered_(docs)));
  }
  return utils::vcat({eqsIsFalse(s) ? utils::text("CONTRADICTORY") : utils::emptyDoc(),
                      section("subst", prettyResolvedSubst(s._eqsSubst())),
                      section("conj", utils::vcat(lines))});
}

void showsPrec(std::string& out, int, const EqStore& s) {
  out += utils::render(prettyEqStore(s));
}

}  // namespace diduro

namespace term {

diduro::EqStore Apply<diduro::EqStore>::apply(const LNSubst& sigma, const diduro::EqStore& s) {
  diduro::EqStore out;
  out._eqsFree = diduro::FreeSubst(compose(sigma, s._eqsSubst()));
  out._eqsConj.getConj.reserve(s._eqsConj.size());
  for (const auto& [n, alts] : s._eqsConj) {
    diduro::EqAlternatives next;
    for (const auto& x : alts) next.insert(composeVFresh(x, sigma));
    out._eqsConj.getConj.emplace_back(n, std::move(next));
  }
  out._eqsNextSplitId = s._eqsNextSplitId;
  return out;
}

}  // namespace term
