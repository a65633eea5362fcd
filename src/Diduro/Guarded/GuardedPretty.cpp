// The fresh-name state is threaded left to right through junctions and restored after each
// quantified formula, so sibling quantifiers may reuse names while nested ones never share one.
#include "Diduro/Guarded/GuardedPretty.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Diduro/Model/AtomText.hpp"
#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Model/TermFrees.hpp"
#include "term/Rename.hpp"
#include "utils/DocChain.hpp"

namespace diduro {

namespace {

using G = LNGuarded;

using BL = term::Lit<term::Name, term::BVar<term::LVar>>;
using NL = term::Lit<term::Name, term::LVar>;

// A literal of a guard of a block opened with the block's variables xs: index j stands for
// xs[k - 1 - j].
NL openLit(const std::vector<term::LVar>& xs, const BL& l) {
  if (l.isCon()) return NL::con(l.getCon());
  const auto& bv = l.getVar();
  if (const auto* b = std::get_if<term::Bound>(&bv)) {
    const std::size_t k = xs.size();
    if (!(b->index < static_cast<std::int64_t>(k))) leftOverBoundVariable(b->index);
    return NL::var(xs[k - 1 - static_cast<std::size_t>(b->index.asInt64())]);
  }
  return NL::var(std::get<1>(bv).var);
}

// The guard opened, in one rebuild of each term (opening and then dropping the binder convention
// would rebuild the terms twice).
LNTermAtom openGuard(const std::vector<term::LVar>& xs, const BLAtom& a) {
  return mapAtomTerms<term::LNTerm>(
      [&](const term::BLTerm& t) {
        return term::mapLits<NL>(t, [&](const BL& l) { return openLit(xs, l); });
      },
      a);
}

// The texts of the two sides when the guard is an equality of two literals: the common guard of a
// long chain ("x = 'c'"), which is then printed from the guard itself, without rebuilding or
// interning its terms.
std::optional<std::pair<std::string, std::string>> literalEquality(
    const std::vector<term::LVar>& xs, const BLAtom& a) {
  const auto* e = std::get_if<1>(&a);
  if (!e || !e->left.isLit() || !e->right.isLit()) return std::nullopt;
  return std::pair{utils::show(openLit(xs, e->left.getLit())),
                   utils::show(openLit(xs, e->right.getLit()))};
}

// The operands of a junction, each parenthesised and followed by the connective but the last,
// laid out as a sep. An equality of two literals is written as its line ("(x = 'c') ∧"); its
// document is made only where the line does not fit.
class Junction {
 public:
  Junction(bool conj, std::size_t n)
      : conj_(conj),
        n_(n),
        chain_([conj, n](std::size_t i, const std::vector<std::string_view>& f) {
          return operand(conj, i + 1 == n,
                         prettyLiteralEquality(std::string(f[0]), std::string(f[1])));
        }) {
    chain_.reserve(n);
  }

  void equality(const std::string& left, const std::string& right) {
    chain_.styled(utils::Style::Operator, "(");
    chain_.field(left);
    chain_.text(" ");
    chain_.styled(utils::Style::Operator, "=");
    chain_.text(" ");
    chain_.field(right);
    chain_.styled(utils::Style::Operator, ")");
    if (++i_ < n_) chain_.styled(utils::Style::Operator, conj_ ? " ∧" : " ∨");
    chain_.endItem();
  }
  void add(const utils::Doc& d) {
    ++i_;
    chain_.item(operand(conj_, i_ == n_, d));
  }
  // "⊤" or "⊥" when there are no operands.
  utils::Doc build() {
    if (n_ == 0) return utils::operator_(conj_ ? "⊤" : "⊥");
    utils::Doc d = chain_.build();
    return conj_ ? d : utils::parens(d);
  }

 private:
  // An operand is two side-by-side joins around shared pieces (the text `opParens` and
  // `punctuate` give, without their lists).
  static utils::Doc operand(bool conj, bool last, const utils::Doc& d) {
    static const utils::Doc open = utils::highlight(utils::Style::Operator, utils::char_('('));
    static const utils::Doc close = utils::highlight(utils::Style::Operator, utils::char_(')'));
    static const utils::Doc closeAnd = utils::beside(close, utils::operator_(" ∧"));
    static const utils::Doc closeOr = utils::beside(close, utils::operator_(" ∨"));
    return utils::beside(open, utils::beside(d, last ? close : conj ? closeAnd : closeOr));
  }

  bool conj_;
  std::size_t n_;
  std::size_t i_ = 0;
  utils::ChainBuilder chain_;
};

// The free variables of a guarded formula appended to out, each at least once.
void addFrees(const G& g, std::vector<term::LVar>& out, std::vector<const term::BLTerm*>& work) {
  auto onAtom = [&](const BLAtom& a) {
    forEachAtomTerm([&](const term::BLTerm& t) { addTermFrees(t, out, work); }, a);
  };
  switch (g.index()) {
    case 0:
      onAtom(*g.ifGAto());
      return;
    case 1:
      for (const auto& x : *g.ifGDisj()) addFrees(x, out, work);
      return;
    case 2:
      for (const auto& x : *g.ifGConj()) addFrees(x, out, work);
      return;
    default: {
      const auto& q = *g.ifGGuarded();
      for (const auto& a : q.guards) onAtom(a);
      addFrees(q.body, out, work);
      return;
    }
  }
}

// `freesSorted`, by the walk above.
std::vector<term::LVar> distinctFrees(const G& g) {
  std::vector<term::LVar> out;
  std::vector<const term::BLTerm*> work;
  addFrees(g, out, work);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

class Printer {
 public:
  // `plain`: the atoms print as `prettyGuardedAtom` prints them.
  Printer(const GuardedAtomPrinter& atomDoc, bool plain) : atomDoc_(atomDoc), plain_(plain) {}

  utils::Doc print(const G& g, utils::PreciseFreshState& s) {
    switch (g.index()) {
      case 0:
        return atomDoc_(bvarToLVar<term::Name>(*g.ifGAto()));
      case 1:
      case 2: {
        const bool conj = g.index() == 2;
        const auto& xs = conj ? *g.ifGConj() : *g.ifGDisj();
        Junction j(conj, xs.size());
        for (const auto& x : xs) j.add(print(x, s));
        return j.build();
      }
      default:
        return quantified(g, s);
    }
  }

 private:
  utils::Doc quantified(const G& g, utils::PreciseFreshState& s) {
    const utils::PreciseFreshState s0 = s;
    const auto& q = *g.ifGGuarded();
    // The block opened as `openGuarded` opens it: variables drawn in hint order.
    std::vector<term::LVar> xs;
    xs.reserve(q.hints.size());
    for (const auto& h : q.hints) xs.push_back(term::freshLVar(s, h.first, h.second));
    // The guards print as the conjunction of their atoms would.
    Junction junction(true, q.guards.size());
    for (const auto& a : q.guards) {
      std::optional<std::pair<std::string, std::string>> e;
      if (plain_) e = literalEquality(xs, a);
      if (e)
        junction.equality(e->first, e->second);
      else
        junction.add(atomDoc_(openGuard(xs, a)));
    }
    utils::Doc guards = utils::nest(1, junction.build());
    const bool isAll = q.qua == Quantifier::All;
    utils::Doc result;
    if (isAll && xs.empty() && q.body.isFalse()) {
      result = utils::beside(utils::operator_("¬"), guards);
    } else {
      std::vector<utils::Doc> vars;
      vars.reserve(xs.size());
      for (const auto& v : xs) vars.push_back(utils::text(utils::show(v)));
      utils::Doc line = utils::besideSp(utils::operator_(isAll ? "∀" : "∃"),
                                        utils::beside(utils::fsep(vars), utils::operator_(".")));
      if (!isAll && q.body.isTrue()) {
        result = utils::sep({line, guards});
      } else {
        IndexList open;
        open.reserve(xs.size());
        for (std::size_t j = 0; j < xs.size(); ++j)
          open.emplace_back(utils::Integer(static_cast<std::int64_t>(j)), xs[xs.size() - 1 - j]);
        utils::Doc body = utils::nest(1, print(substBound(open, q.body), s));
        result =
            utils::sep({line, utils::sep({guards, utils::operator_(isAll ? "⇒" : "∧"), body})});
      }
    }
    s = s0;
    return result;
  }

  const GuardedAtomPrinter& atomDoc_;
  bool plain_;
};

}  // namespace

utils::Doc prettyGuardedWith(const GuardedAtomPrinter& atomDoc, const LNGuarded& f) {
  utils::PreciseFreshState s = term::avoidPrecise(distinctFrees(f));
  return Printer(atomDoc, false).print(f, s);
}

utils::Doc prettyGuardedAtom(const LNTermAtom& a) {
  return prettyNAtom(a);
}

utils::Doc prettyGuarded(const LNGuarded& f) {
  static const GuardedAtomPrinter atomDoc = prettyGuardedAtom;
  utils::PreciseFreshState s = term::avoidPrecise(distinctFrees(f));
  return Printer(atomDoc, true).print(f, s);
}

}  // namespace diduro
