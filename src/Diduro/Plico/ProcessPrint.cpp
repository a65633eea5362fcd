// Process printers.
#include "Diduro/Plico/ProcessPrint.hpp"

#include "Diduro/Model/FactText.hpp"
#include "Diduro/Model/FormulaText.hpp"

namespace diduro {

utils::Doc prettySyntacticPlicoFormula(const PlicoFormula& f) {
  return prettySyntacticLNFormula(toLFormula(f));
}

std::string renderPlicoTerm(const PlicoTerm& t) {
  return utils::render(prettyPlicoTerm(t));
}

std::string renderPlicoPattern(const MatchVars& m, const PlicoTerm& t) {
  return utils::render(prettyPlicoTerm(unextractMatchingVariables(m, t)));
}

namespace {

std::string withChannel(const char* opening, const std::optional<PlicoTerm>& ch,
                        const std::string& body) {
  std::string out = opening;
  if (ch) {
    out += renderPlicoTerm(*ch);
    out += ',';
  }
  out += body;
  out += ')';
  return out;
}

}  // namespace

std::string prettyPlicoAction_(const PlicoRulePrinter& rulePrinter, const PlainAction& a) {
  using V = PlicoLVar;
  return std::visit(
      [&](const auto& x) -> std::string {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, Rep>) {
          return "!";
        } else if constexpr (std::is_same_v<X, New<V>>) {
          return "new " + utils::show(x.var);
        } else if constexpr (std::is_same_v<X, ChIn<V>>) {
          return withChannel("in(", x.inChan, renderPlicoPattern(x.inMatch, x.inMsg));
        } else if constexpr (std::is_same_v<X, ChOut<V>>) {
          return withChannel("out(", x.chan, renderPlicoTerm(x.msg));
        } else if constexpr (std::is_same_v<X, Insert<V>>) {
          return "insert " + renderPlicoTerm(x.key) + "," + renderPlicoTerm(x.value);
        } else if constexpr (std::is_same_v<X, Delete<V>>) {
          return "delete " + renderPlicoTerm(x.key);
        } else if constexpr (std::is_same_v<X, Lock<V>>) {
          return "lock " + renderPlicoTerm(x.term);
        } else if constexpr (std::is_same_v<X, Unlock<V>>) {
          return "unlock " + renderPlicoTerm(x.term);
        } else if constexpr (std::is_same_v<X, Event<V>>) {
          return "event " + utils::render(prettyPlicoFact(x.fact));
        } else {
          return rulePrinter(x.iPrems, x.iActs, x.iConcs, x.iRest, x.iMatch);
        }
      },
      a);
}

std::string prettyPlicoComb(const PlainCombinator& c) {
  using V = PlicoLVar;
  return std::visit(
      [&](const auto& x) -> std::string {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, Parallel>) {
          return "|";
        } else if constexpr (std::is_same_v<X, NDC>) {
          return "+";
        } else if constexpr (std::is_same_v<X, Cond<V>>) {
          return "if " + utils::render(prettySyntacticPlicoFormula(x.formula));
        } else if constexpr (std::is_same_v<X, CondEq<V>>) {
          return "if " + renderPlicoTerm(x.left) + "=" + renderPlicoTerm(x.right);
        } else if constexpr (std::is_same_v<X, Lookup<V>>) {
          return "lookup " + renderPlicoTerm(x.key) + " as " + utils::show(x.var);
        } else if constexpr (std::is_same_v<X, Let<V>>) {
          return "let " + renderPlicoPattern(x.letMatch, x.letLeft) + "=" +
                 renderPlicoTerm(x.letRight);
        } else {
          std::vector<utils::Doc> args;
          args.reserve(x.args.size());
          for (const auto& t : x.args) args.push_back(prettyPlicoTerm(t));
          return x.name + "(" + utils::render(utils::fsep(utils::punctuate(utils::comma(), args))) +
                 ")";
        }
      },
      c);
}

std::string prettyPlicoTopLevel_(const PlicoRulePrinter& rulePrinter, const PlainProcess& p) {
  if (p.nullIf()) return "0";
  if (const auto* c = p.combIf()) return prettyPlicoComb(c->comb);
  const auto* a = p.actionIf();
  if (std::holds_alternative<Rep>(a->act)) return "!";
  return prettyPlicoAction_(rulePrinter, a->act) + ";";
}

namespace {

// `$-$` is associative: joining the lines of a long action sequence as a balanced tree keeps the
// document shallow.
utils::Doc aboveBalanced(const std::vector<utils::Doc>& ds, std::size_t from, std::size_t to) {
  if (to - from == 1) return ds[from];
  std::size_t mid = from + (to - from) / 2;
  return utils::aboveNoOverlap(aboveBalanced(ds, from, mid), aboveBalanced(ds, mid, to));
}

}  // namespace

utils::Doc prettyPlico_(const PlicoRulePrinter& rulePrinter, const PlainProcess& p) {
  // The lines of the action sequence starting at p, then the layout of what ends it.
  std::vector<utils::Doc> lines;
  const PlainProcess* cur = &p;
  while (true) {
    if (cur->nullIf()) {
      lines.push_back(utils::text("0"));
      break;
    }
    if (const auto* c = cur->combIf()) {
      if (std::holds_alternative<ProcessCall<PlicoLVar>>(c->comb)) {
        lines.push_back(utils::text(prettyPlicoComb(c->comb)));
      } else {
        lines.push_back(utils::besideSp(prettyPlico_(rulePrinter, c->left),
                                        utils::besideSp(utils::text(prettyPlicoComb(c->comb)),
                                                        prettyPlico_(rulePrinter, c->right))));
      }
      break;
    }
    const auto* a = cur->actionIf();
    if (std::holds_alternative<Rep>(a->act)) {
      lines.push_back(
          utils::beside(utils::text("!"), utils::parens(prettyPlico_(rulePrinter, a->cont))));
      break;
    }
    utils::Doc line = utils::text(prettyPlicoAction_(rulePrinter, a->act));
    if (a->cont.nullIf()) {
      lines.push_back(line);
      break;
    }
    line = utils::beside(line, utils::char_(';'));
    if (a->cont.combIf()) {
      lines.push_back(utils::aboveNoOverlap(
          line, utils::nest(1, utils::parens(prettyPlico_(rulePrinter, a->cont)))));
      break;
    }
    lines.push_back(line);
    cur = &a->cont;
  }
  return aboveBalanced(lines, 0, lines.size());
}

}  // namespace diduro
