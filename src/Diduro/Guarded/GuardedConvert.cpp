// The conversion runs with a flag saying whether the negation of the subformula is wanted, so
// negations are pushed to the atoms in the same pass that finds the guards of each quantifier.
#include "Diduro/Guarded/GuardedConvert.hpp"

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Model/FormulaText.hpp"
#include "term/Rename.hpp"

namespace diduro {

namespace {

using F = LNFormula;
using G = LNGuarded;

// Ends a conversion with its error document.
struct ConversionFailure {
  utils::Doc doc;
};

using BLit = F::Lit;

// Calls fn on the index of every bound leaf of the atom's terms, in field order.
template <class Fn>
void forEachBoundIndex(const LNAtom& a, Fn&& fn) {
  forEachAtomTerm(
      [&](const term::BLTerm& t) {
        if (!t.hasVars()) return;
        term::foldLits(t, [&](const BLit& l) {
          if (const auto* bv = l.varIf())
            if (const auto* b = std::get_if<term::Bound>(bv)) fn(b->index);
        });
      },
      a);
}

// The variables of xs that the guards leave unguarded, in the order of xs. The guards are atoms of
// the block's body, whose index j (at the top of the body) stands for xs[k - 1 - j]. One pass over
// the guards, actions first, then equalities, each in its order; an equality guards the variables
// of one side when the other side holds no unguarded one.
std::vector<term::LVar> unguarded(const std::vector<term::LVar>& xs,
                                  const std::vector<const LNAtom*>& guards) {
  const std::size_t k = xs.size();
  std::vector<char> open(k, 1);
  std::size_t left = k;
  auto slot = [&](const utils::Integer& i) { return static_cast<std::size_t>(i.asInt64()); };
  auto anyOpen = [&](const term::BLTerm& t) {
    bool found = false;
    if (!t.hasVars()) return false;
    term::foldLits(t, [&](const BLit& l) {
      if (found) return;
      if (const auto* bv = l.varIf())
        if (const auto* b = std::get_if<term::Bound>(bv)) found = open[slot(b->index)] != 0;
    });
    return found;
  };
  auto close = [&](const term::BLTerm& t) {
    if (!t.hasVars()) return;
    term::foldLits(t, [&](const BLit& l) {
      if (const auto* bv = l.varIf())
        if (const auto* b = std::get_if<term::Bound>(bv)) {
          char& o = open[slot(b->index)];
          left -= o;
          o = 0;
        }
    });
  };
  for (const LNAtom* g : guards) {
    if (left == 0) break;
    if (const auto* a = std::get_if<Action<term::BLTerm>>(g)) {
      close(a->time);
      for (const auto& t : a->fact.factTerms) close(t);
    }
  }
  for (const LNAtom* g : guards) {
    if (left == 0) break;
    if (const auto* e = std::get_if<EqE<term::BLTerm>>(g)) {
      if (!anyOpen(e->left)) {
        close(e->right);
      } else if (!anyOpen(e->right)) {
        close(e->left);
      }
    }
  }
  std::vector<term::LVar> rem;
  for (std::size_t i = 0; i < k; ++i)
    if (open[k - 1 - i]) rem.push_back(xs[i]);
  return rem;
}

// The indices of the run of quantifiers just above f replaced by vars (drawn outermost first), f
// being a part of the run's body: at depth d inside f, index d + j stands for vars[k - 1 - j].
F openIn(const std::vector<term::LVar>& vars, const F& f) {
  using T = F::TermT;
  const utils::Integer k(static_cast<std::int64_t>(vars.size()));
  return mapAtoms(
      [&](const utils::Integer& depth, const LNAtom& a) {
        auto leaf = [&](const BLit& l) -> BLit {
          if (l.isVar()) {
            if (const auto* b = std::get_if<term::Bound>(&l.getVar()); b && b->index >= depth) {
              const utils::Integer j = b->index - depth;
              if (j < k)
                return BLit::var(F::BV(term::Free<term::LVar>{
                    vars[vars.size() - 1 - static_cast<std::size_t>(j.asInt64())]}));
            }
          }
          return l;
        };
        return mapAtomTermsSame(
            [&](const T& t) { return t.hasVars() ? term::mapLits<BLit>(t, leaf) : t; }, a);
      },
      f);
}

// The operands of a chain of conjunctions, in order. Chains are as long as the lemma's author
// made them, so the walk keeps its pending right operands on the heap.
void conjuncts(const F& f, std::vector<const F*>& out) {
  std::vector<const F*> todo{&f};
  while (!todo.empty()) {
    const F* g = todo.back();
    todo.pop_back();
    if (const auto* c = g->ifConn(); c && c->conn == Connective::And) {
      todo.push_back(&c->right);
      todo.push_back(&c->left);
    } else {
      out.push_back(g);
    }
  }
}

class Converter {
 public:
  Converter(const LNFormulaPrinter& pretty, utils::PreciseFreshState supply)
      : pretty_(pretty), supply_(std::move(supply)) {}

  G convert(bool neg, const F& g0) {
    const F* g = &g0;
    while (const auto* n = g->ifNot()) {
      neg = !neg;
      g = &n->operand;
    }
    switch (g->index()) {
      case 0: {
        const auto& a = *g->ifAto();
        return neg ? gnotAtom(a) : G::gAto(a);
      }
      case 1:
        return g->ifTF()->value != neg ? G::gtrue() : G::gfalse();
      case 3:
        return junction(neg, *g);
      default:
        return quantified(neg, *g);
    }
  }

 private:
  // Whether a connective, with the negation wanted or not, gives a conjunction (else a
  // disjunction).
  static bool givesConj(bool neg, Connective c) {
    return (c == Connective::And || c == Connective::Iff) != neg;
  }

  // A connective with every operand below it that gives the same kind of junction (through
  // negations too) converted left to right into one list, built once. Converting operand by
  // operand would recurse once per connective and flatten the growing list again at every level;
  // the normalising constructor splices nested junctions, so the result is the same.
  G junction(bool neg, const F& top) {
    const bool conj = givesConj(neg, top.ifConn()->conn);
    struct Item {
      bool neg;
      const F* f;
    };
    std::vector<G> parts;
    std::deque<F> implications;  // the two directions of each equivalence (stable addresses)
    std::vector<Item> todo{{neg, &top}};
    while (!todo.empty()) {
      Item it = todo.back();
      todo.pop_back();
      while (const auto* n = it.f->ifNot()) {
        it.neg = !it.neg;
        it.f = &n->operand;
      }
      const auto* c = it.f->ifConn();
      if (!c || givesConj(it.neg, c->conn) != conj) {
        // The left operand first: the fresh-name supply is threaded left to right.
        parts.push_back(convert(it.neg, *it.f));
        continue;
      }
      switch (c->conn) {
        case Connective::And:
        case Connective::Or:
          todo.push_back({it.neg, &c->right});
          todo.push_back({it.neg, &c->left});
          break;
        case Connective::Imp:
          todo.push_back({it.neg, &c->right});
          todo.push_back({!it.neg, &c->left});
          break;
        case Connective::Iff: {
          implications.push_back(fImp(c->right, c->left));
          todo.push_back({it.neg, &implications.back()});
          implications.push_back(fImp(c->left, c->right));
          todo.push_back({it.neg, &implications.back()});
          break;
        }
      }
    }
    return conj ? gconj(std::move(parts)) : gdisj(std::move(parts));
  }

 private:
  utils::Doc quoted(const F& phi) const {
    return utils::nest(2, utils::doubleQuotes(pretty_(phi)));
  }

  // The block of quantifiers of one kind at the top of phi, its guards and the rest of its body.
  // The guards are taken from phi as they are: opening the block and closing it again with the
  // same variables gives back the same atoms, so only the rest is opened (its quantifiers draw
  // their own variables after the block's) and closed again after its conversion.
  G quantified(bool neg, const F& phi) {
    const Quantifier q = phi.ifQua()->qua;
    const bool isEx = q == Quantifier::Ex;
    const Quantifier q2 = isEx != neg ? Quantifier::Ex : Quantifier::All;
    std::vector<term::LVar> xs;
    const F* body = &phi;
    while (const auto* r = body->ifQua()) {
      if (r->qua != q) break;
      xs.push_back(term::freshLVar(supply_, r->hint.first, r->hint.second));
      body = &r->body;
    }
    std::vector<const F*> parts;
    const F* consequent = nullptr;
    if (!isEx) {
      const auto* c = body->ifConn();
      if (!c || c->conn != Connective::Imp)
        throw ConversionFailure{utils::aboveNoOverlap(
            utils::text("universal quantifier without toplevel implication"), quoted(phi))};
      conjuncts(c->left, parts);
      consequent = &c->right;
    } else {
      conjuncts(*body, parts);
    }
    std::vector<const LNAtom*> guards;
    std::vector<const F*> rest;
    for (const F* p : parts) {
      const auto* a = p->ifAto();
      if (a && (isActionAtom(*a) || isEqAtom(*a))) {
        guards.push_back(a);
      } else {
        rest.push_back(p);
      }
    }
    // An index past the block in a guard points at no quantifier (the blocks around were opened).
    const utils::Integer k(static_cast<std::int64_t>(xs.size()));
    for (const LNAtom* a : guards)
      forEachBoundIndex(*a, [&](const utils::Integer& i) {
        if (!(i < k)) leftOverBoundVariable(i);
      });
    if (auto rem = unguarded(xs, guards); !rem.empty()) {
      std::vector<utils::Doc> names;
      names.reserve(rem.size());
      // As written: the index tells the quantifier's variable from a free one of its name only
      // to the conversion.
      for (const auto& v : rem)
        names.push_back(utils::text("'" + utils::show(term::LVar(v.name, v.sort, 0)) + "'"));
      std::vector<utils::Doc> words{utils::text("unguarded variable(s)")};
      for (auto& d : utils::punctuate(utils::char_(','), names)) words.push_back(std::move(d));
      words.push_back(utils::text("in"));
      words.push_back(utils::text("the"));
      words.push_back(utils::text("subformula"));
      throw ConversionFailure{utils::vcat({utils::fsep(words), quoted(phi)})};
    }
    // ∃: guards ∧ rest; ∀: guards ⇒ ¬rest ∨ consequent; and the negations of both.
    const bool restNeg = isEx ? neg : !neg;
    std::vector<G> conv;
    conv.reserve(rest.size() + 1);
    for (const F* r : rest) conv.push_back(convert(restNeg, openIn(xs, *r)));
    if (consequent) conv.push_back(convert(neg, openIn(xs, *consequent)));
    G body2 = q2 == Quantifier::Ex ? gconj(std::move(conv)) : gdisj(std::move(conv));
    return close(q2, xs, guards, body2);
  }

  // The block bound again around its guards and converted body: the variables become the indices
  // they were opened from, and name the hints.
  static G close(Quantifier q, const std::vector<term::LVar>& ys,
                 const std::vector<const LNAtom*>& guards, const G& body) {
    const std::size_t k = ys.size();
    AbstractionList a;
    a.reserve(k);
    for (std::size_t j = 0; j < k; ++j)
      a.emplace_back(ys[k - 1 - j], utils::Integer(static_cast<std::int64_t>(j)));
    std::vector<LNAtom> gs;
    gs.reserve(guards.size());
    for (const LNAtom* g : guards) gs.push_back(*g);
    G b = substFree(a, body);
    std::vector<Hint> hs;
    hs.reserve(k);
    for (const auto& y : ys) hs.emplace_back(y.name, y.sort);
    if (q == Quantifier::All)
      return guarded_detail::gallNamed("closeGuarded", std::move(hs), std::move(gs), std::move(b));
    return gex(std::move(hs), std::move(gs), std::move(b));
  }

  const LNFormulaPrinter& pretty_;
  utils::PreciseFreshState supply_;
};

}  // namespace

std::variant<utils::Doc, LNGuarded> formulaToGuardedWith(const LNFormulaPrinter& pretty,
                                                         const LNFormula& f) {
  Converter c(pretty, term::avoidPrecise(freesSorted(f)));
  try {
    return c.convert(false, f);
  } catch (ConversionFailure& e) {
    return utils::aboveNoOverlap(utils::aboveNoOverlap(e.doc, utils::text("in the formula")),
                                 utils::nest(2, utils::doubleQuotes(pretty(f))));
  }
}

LNGuarded formulaToGuardedWith_(const LNFormulaPrinter& pretty, const LNFormula& f) {
  auto r = formulaToGuardedWith(pretty, f);
  if (r.index() == 0) utils::fatal(utils::render(std::get<0>(r)));
  return std::get<1>(std::move(r));
}

namespace {

// A formula longer than this on one line is quoted by its start only: a message that quotes a
// formula of many thousand disjuncts whole is as long as the theory, and laid out on a page
// (every level of a chain indented one column more) grows with the square of its length.
constexpr std::size_t wholeQuoteLimit = 4000;
// The start: this many lines of the page at most, and this many bytes.
constexpr std::size_t startLines = 20;
constexpr std::size_t startBytes = 2000;

// The formula as the error messages quote it: whole when short, else the first lines of its
// page with chains written flat, followed by "...".
utils::Doc quotedFormula(const LNFormula& f) {
  utils::Doc d = prettyLNFormula(f);
  if (utils::renderOneLine(d).size() <= wholeQuoteLimit) return d;
  const std::string page = utils::render(prettyLNFormulaFlat(f));
  std::vector<utils::Doc> lines;
  std::size_t from = 0, taken = 0, indent = 0;
  while (from < page.size() && lines.size() < startLines && taken < startBytes) {
    std::size_t to = std::min({page.find('\n', from), page.size(), from + (startBytes - taken)});
    // A line cut short is never cut inside a character of several bytes.
    while (to > from && to < page.size() && (static_cast<unsigned char>(page[to]) & 0xC0) == 0x80)
      --to;
    const std::string line = page.substr(from, to - from);
    indent = std::min(line.find_first_not_of(' '), line.size());
    lines.push_back(utils::text(line));
    taken += line.size();
    from = to < page.size() && page[to] == '\n' ? to + 1 : to;
  }
  // Below the last line shown, as far in.
  if (from < page.size()) lines.push_back(utils::text(std::string(indent, ' ') + "..."));
  return utils::vcat(lines);
}

}  // namespace

std::variant<utils::Doc, LNGuarded> formulaToGuarded(const LNFormula& f) {
  return formulaToGuardedWith(quotedFormula, f);
}

LNGuarded formulaToGuarded_(const LNFormula& f) {
  return formulaToGuardedWith_(quotedFormula, f);
}

}  // namespace diduro
