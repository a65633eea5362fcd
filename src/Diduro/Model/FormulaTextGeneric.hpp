// The generic trace-formula printer behind FormulaText.hpp, over any variable type whose
// variables `untyped` turns into plain ones (found by argument-dependent lookup): for the layers
// above whose formulas hold variables of their own, such as the process language's conditions.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Model/AtomText.hpp"
#include "Diduro/Model/Formula.hpp"
#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Model/TermFrees.hpp"
#include "Diduro/Notation/Pretty.hpp"
#include "utils/DocChain.hpp"

namespace diduro::formula_text {

using ChainPtr = std::unique_ptr<utils::NestedChainBuilder>;
// A chain of conjunctions or of disjunctions down the left operands, printed as the reader reads
// it back without the inner parentheses: its operands side by side, or one below the other, never
// indented by their depth.
struct FlatChain {
  Connective conn;
  std::unique_ptr<utils::ChainBuilder> items;
};
// What a node prints as: its document, or the chain of connectives down its left operands, still
// open for the connectives above it (a left-nested chain is one document, not one per level).
using Printed = std::variant<utils::Doc, ChainPtr, FlatChain>;

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
// g++ 12, inlining this into `prettyLFormula`, reports the pointer of the chain alternative as
// maybe uninitialized, though it is read only when the variant holds that alternative (a false
// positive of std::variant's storage under inlining).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
inline utils::Doc finish(Printed& p) {
  if (auto* c = std::get_if<ChainPtr>(&p)) return (*c)->build();
  if (auto* c = std::get_if<FlatChain>(&p)) return c->items->build();
  return std::move(std::get<utils::Doc>(p));
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

inline utils::Doc connDoc(Connective c) {
  switch (c) {
    case Connective::And:
      return opLAnd();
    case Connective::Or:
      return opLOr();
    case Connective::Imp:
      return opImp();
    case Connective::Iff:
      return opIff();
  }
  utils::unreachable("prettyFormula");
}

// Bound variables are drawn untyped; free ones keep their types, but their names are kept apart
// from the bound ones' by the untyped variable.
template <class V>
V drawn(const term::LVar& v) {
  if constexpr (std::is_same_v<V, term::LVar>) {
    return v;
  } else {
    return V{v, std::nullopt};
  }
}
inline const term::LVar& untyped(const term::LVar& v) {
  return v;
}

template <class A>
bool isLiteralEquality(const A& a) {
  const auto* e = std::get_if<1>(&a);
  return e && e->left.isLit() && e->right.isLit();
}

// The formula's document; `atomDoc` prints atoms whose variables are all free, but for equalities
// of two literals, which take the short way (the document is the same). Fresh names come from
// `supply`, which is as before when the printer returns. Quantifiers are opened by keeping the
// drawn variables on a stack and resolving indices against it when an atom is printed, which names
// every variable as opening the binders one by one would, in one pass.
// With `flat`, chains of one connective print as `FlatChain`s.
template <class F, class AtomP, class S>
utils::Doc prettyLFormula(AtomP&& atomDoc, S& supply, const F& f, bool flat = false) {
  using K = typename F::Const;
  using V = typename F::Var;
  using NL = term::Lit<K, V>;
  using NT = term::Term<NL>;
  // The variables drawn for each open quantifier block and the supply before it, innermost last:
  // kept beside the walk, so that its frames stay small on a long chain.
  struct Block {
    std::vector<term::LVar> vars;
    S saved;
  };
  std::vector<Block> blocks;
  std::vector<term::LVar> env;
  auto toFreeLit = [&](const typename F::Lit& l) -> NL {
    if (l.isCon()) return NL::con(l.getCon());
    if (const auto* v = std::get_if<term::Free<V>>(&l.getVar())) return NL::var(v->var);
    const utils::Integer& i = std::get<term::Bound>(l.getVar()).index;
    if (i < 0 || i >= static_cast<std::int64_t>(env.size()))
      utils::fatal("prettyFormula: illegal bound variable '" + i.toString() + "'");
    return NL::var(drawn<V>(env[env.size() - 1 - static_cast<std::size_t>(i.asInt64())]));
  };
  auto toFree = [&](const typename F::TermT& t) -> NT { return term::mapLits<NL>(t, toFreeLit); };
  // The texts of the two sides of an equality of two literals.
  auto literalSides = [&](const typename F::Atom& a) {
    const auto& e = std::get<1>(a);
    return std::pair{utils::show(toFreeLit(e.left.getLit())),
                     utils::show(toFreeLit(e.right.getLit()))};
  };
  auto literalRight = [](const F& g) {
    const auto* a = g.ifConn()->right.ifAto();
    return a && isLiteralEquality(*a);
  };
  // The number of connectives down the left operands from the top of each chain being walked,
  // innermost chain last: its builder is made at the bottom, sized for the whole chain.
  std::vector<std::size_t> spines;
  static const utils::ChainBuilder::Expand expandEquality =
      [](std::size_t, const std::vector<std::string_view>& f) {
        return prettyLiteralEquality(std::string(f[0]), std::string(f[1]));
      };
  // The inherited value says whether the node is the left operand of a connective.
  Printed out = *walkFormula<Printed>(
      f, false,
      [&](const F& g, bool& leftOperand, formula_detail::Kids<F, bool>& kids) {
        if (const auto* c = g.ifConn()) {
          if (!flat && !leftOperand) {
            std::size_t n = 1;
            for (const F* l = &c->left; l->ifConn(); l = &l->ifConn()->left) ++n;
            spines.push_back(n);
          }
          kids.push(c->left, true);
          // An equality of two literals on the right goes into the chain as its line.
          if (flat || !literalRight(g)) kids.push(c->right, false);
          return;
        }
        const auto* q = g.ifQua();
        if (!q) {
          pushOperands(g, false, kids);
          return;
        }
        Block& block = blocks.emplace_back(Block{{}, supply});
        const F* cur = &g;
        while (const auto* r = cur->ifQua()) {
          if (r->qua != q->qua) break;
          term::LVar v = term::freshLVar(supply, r->hint.first, r->hint.second);
          env.push_back(v);
          block.vars.push_back(std::move(v));
          cur = &r->body;
        }
        kids.push(*cur, false);
      },
      [&](const F& g, bool&, KidResults<Printed> rs) -> std::optional<Printed> {
        switch (g.index()) {
          case 0: {
            const auto& a = *g.ifAto();
            if (isLiteralEquality(a)) {
              auto [l, r] = literalSides(a);
              return Printed(prettyLiteralEquality(l, r));
            }
            return Printed(atomDoc(mapAtomTerms<NT>(toFree, a)));
          }
          case 1:
            return Printed(utils::operator_(g.ifTF()->value ? "⊤" : "⊥"));
          case 2:
            return Printed(utils::beside(utils::operator_("¬"), utils::opParens(finish(rs[0]))));
          case 3: {
            if (flat) {
              const Connective conn = g.ifConn()->conn;
              auto* left = std::get_if<FlatChain>(&rs[0]);
              FlatChain chain;
              if (left && left->conn == conn &&
                  (conn == Connective::And || conn == Connective::Or)) {
                chain = std::move(*left);
              } else {
                chain = FlatChain{conn, std::make_unique<utils::ChainBuilder>(expandEquality)};
                chain.items->item(utils::opParens(finish(rs[0])));
              }
              chain.items->item(utils::besideSp(connDoc(conn), utils::opParens(finish(rs[1]))));
              return Printed(std::move(chain));
            }
            ChainPtr chain;
            if (auto* c = std::get_if<ChainPtr>(&rs[0])) {
              chain = std::move(*c);
            } else {
              chain = std::make_unique<utils::NestedChainBuilder>(std::get<utils::Doc>(rs[0]),
                                                                  expandEquality);
              chain->reserve(spines.back());
              spines.pop_back();
            }
            chain->op(connDoc(g.ifConn()->conn));
            if (literalRight(g)) {
              auto [l, r] = literalSides(*g.ifConn()->right.ifAto());
              chain->field(l);
              chain->text(" ");
              chain->styled(utils::Style::Operator, "=");
              chain->text(" ");
              chain->field(r);
              chain->endItem();
            } else {
              chain->item(finish(rs[1]));
            }
            return Printed(std::move(chain));
          }
          default: {
            Block& block = blocks.back();
            std::vector<utils::Doc> vs;
            vs.reserve(block.vars.size());
            for (const auto& v : block.vars) vs.push_back(utils::text(utils::show(v)));
            utils::Doc head = utils::beside(
                utils::beside(g.ifQua()->qua == Quantifier::All ? opForall() : opExists(),
                              utils::fsep(vs)),
                opDot());
            env.resize(env.size() - block.vars.size());
            supply = std::move(block.saved);
            blocks.pop_back();
            return Printed(utils::sep({head, utils::nest(1, finish(rs[0]))}));
          }
        }
      });
  return finish(out);
}

// `freesSorted`, by `addTermFrees` over every atom.
template <class F>
std::vector<typename F::Var> distinctFrees(const F& f) {
  using T = typename F::TermT;
  std::vector<typename F::Var> out;
  std::vector<const T*> work;
  std::vector<const F*> todo{&f};
  while (!todo.empty()) {
    const F* g = todo.back();
    todo.pop_back();
    switch (g->index()) {
      case 0:
        forEachAtomTerm([&](const T& t) { addTermFrees(t, out, work); }, *g->ifAto());
        break;
      case 1:
        break;
      case 2:
        todo.push_back(&g->ifNot()->operand);
        break;
      case 3:
        todo.push_back(&g->ifConn()->right);
        todo.push_back(&g->ifConn()->left);
        break;
      default:
        todo.push_back(&g->ifQua()->body);
        break;
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

template <class F, class AtomP>
utils::Doc prettyWithAvoidance(AtomP&& atomDoc, const F& f, bool flat = false) {
  std::vector<term::LVar> frees;
  for (const auto& v : distinctFrees(f)) frees.push_back(untyped(v));
  utils::PreciseFreshState supply = term::avoidPrecise(frees);
  return prettyLFormula(atomDoc, supply, f, flat);
}

}  // namespace diduro::formula_text
