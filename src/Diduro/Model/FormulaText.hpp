// Trace formulas in the concrete syntax. Every run of quantifiers of one kind is opened with fresh
// variables named after the binders' hints and distinct from the formula's free variables; names
// drawn for a block are free again after it, so sibling blocks reuse them. Both operands of every
// connective and the operand of a negation are parenthesised.
#pragma once

#include <string>
#include <vector>

#include "Diduro/Model/AtomText.hpp"
#include "Diduro/Model/Formula.hpp"
#include "Diduro/Text/Pretty.hpp"
#include "term/Rename.hpp"
#include "utils/Doc.hpp"

namespace diduro {

// The formula's document; `atomDoc` prints atoms whose variables are all free. Fresh names come
// from `supply`, which is as before when the printer returns. Quantifiers are opened by keeping
// the drawn variables on a stack and resolving indices against it when an atom is printed, which
// names every variable as opening the binders one by one would, in one pass.
template <class F, class AtomP, class S>
utils::Doc prettyLFormula(AtomP&& atomDoc, S& supply, const F& f) {
  using K = typename F::Const;
  using NL = term::Lit<K, term::LVar>;
  using NT = term::Term<NL>;
  // The variables drawn for each open quantifier block and the supply before it, innermost last:
  // kept beside the walk, so that its frames stay small on a long chain.
  struct Block {
    std::vector<term::LVar> vars;
    S saved;
  };
  std::vector<Block> blocks;
  std::vector<term::LVar> env;
  auto toFree = [&](const typename F::TermT& t) -> NT {
    return term::mapLits<NL>(t, [&](const typename F::Lit& l) -> NL {
      if (l.isCon()) return NL::con(l.getCon());
      if (const auto* v = std::get_if<term::Free<term::LVar>>(&l.getVar())) return NL::var(v->var);
      const utils::Integer& i = std::get<term::Bound>(l.getVar()).index;
      if (i < 0 || i >= static_cast<std::int64_t>(env.size()))
        utils::fatal("prettyFormula: illegal bound variable '" + i.toString() + "'");
      return NL::var(env[env.size() - 1 - static_cast<std::size_t>(i.asInt64())]);
    });
  };
  std::vector<utils::Doc> sides(2);
  auto connDoc = [](Connective c) {
    switch (c) {
      case Connective::And: return opLAnd();
      case Connective::Or: return opLOr();
      case Connective::Imp: return opImp();
      case Connective::Iff: return opIff();
    }
    utils::unreachable("prettyFormula");
  };
  return *walkFormula<utils::Doc>(
      f, NoInh{},
      [&](const F& g, NoInh&, formula_detail::Kids<F, NoInh>& kids) {
        const auto* q = g.ifQua();
        if (!q) {
          pushOperands(g, NoInh{}, kids);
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
        kids.push(*cur, NoInh{});
      },
      [&](const F& g, NoInh&, KidResults<utils::Doc> rs) -> std::optional<utils::Doc> {
        switch (g.index()) {
          case 0: return atomDoc(mapAtomTerms<NT>(toFree, *g.ifAto()));
          case 1: return utils::operator_(g.ifTF()->value ? "⊤" : "⊥");
          case 2: return utils::beside(utils::operator_("¬"), utils::opParens(rs[0]));
          case 3:
            // One list reused for the two operands: a long chain of connectives then builds few
            // pieces per connective.
            sides[0] = utils::besideSp(utils::opParens(rs[0]), connDoc(g.ifConn()->conn));
            sides[1] = utils::opParens(rs[1]);
            return utils::sep(sides);
          default: {
            Block& block = blocks.back();
            std::vector<utils::Doc> vs;
            vs.reserve(block.vars.size());
            for (const auto& v : block.vars) vs.push_back(utils::text(utils::show(v)));
            utils::Doc head = utils::beside(
                utils::beside(g.ifQua()->qua == Quantifier::All ? opForall() : opExists(), utils::fsep(vs)),
                opDot());
            env.resize(env.size() - block.vars.size());
            supply = std::move(block.saved);
            blocks.pop_back();
            return utils::sep({head, utils::nest(1, rs[0])});
          }
        }
      });
}

// An equality of two literals given by their texts, as the atom printers print it, built without
// the lists the term printer keeps: the common atom of a long chain ("x = 'c'").
utils::Doc prettyLiteralEquality(const std::string& left, const std::string& right);

utils::Doc prettyLNFormula(const LNFormula& f);
utils::Doc prettySyntacticLNFormula(const SyntacticLNFormula& f);

}  // namespace diduro
