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

// A pattern is held as a plain term plus the set of its match variables, so the two are merged
// back into one term before printing.
std::string renderPlicoPattern(const MatchVars& m, const PlicoTerm& t) {
  return utils::render(prettyPlicoTerm(unextractMatchingVariables(m, t)));
}

namespace {

// The opening text must bring its own "(", since only the closing one is added here. With a
// channel c and body m, "out(" gives "out(c,m)"; without a channel it gives "out(m)".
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
          // Only MSR is left for this branch. An alternative added to PlicoAction lands here too
          // and fails to compile unless it has these five fields.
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
  // Replication is caught before the general case, which would put a ";" after the "!".
  if (std::holds_alternative<Rep>(a->act)) return "!";
  return prettyPlicoAction_(rulePrinter, a->act) + ";";
}

namespace {

// `$-$` is associative: joining the lines of a long action sequence as a balanced tree keeps the
// document shallow.
utils::Doc aboveBalanced(const std::vector<utils::Doc>& ds, std::size_t from, std::size_t to) {
  // The range is half open and must hold at least one line: an empty one would split into itself
  // without end. Five lines split into 0 to 2 and 2 to 5, so the depth grows with the logarithm of
  // the count. The caller meets this because each way out of its loop pushes a line first.
  if (to - from == 1) return ds[from];
  std::size_t mid = from + (to - from) / 2;
  return utils::aboveNoOverlap(aboveBalanced(ds, from, mid), aboveBalanced(ds, mid, to));
}

// The layout reads back to the same process: the process reader lets ";" bind tighter than every
// operator, lets "!", "else" and the branches of let, if and lookup reach over the operators that
// follow, and gives a location only to a parenthesised process. So every operand, branch or
// continuation that could take in what follows it stands in parentheses, and a located node is
// printed as "(P)@t".
class Layout {
 public:
  explicit Layout(const PlicoRulePrinter& rulePrinter) : rules_(rulePrinter) {}

  // Walks the continuations in a loop, one line per action, and recurses only for what ends the
  // sequence. The first node is told apart by its address, because a caller has already dealt with
  // its parentheses, while later nodes still need that decision.
  utils::Doc process(const PlainProcess& p) const {
    // The lines of the action sequence starting at p, then the layout of what ends it.
    std::vector<utils::Doc> lines;
    const PlainProcess* cur = &p;
    while (true) {
      // Applies to continuations only. For the start node it would loop for ever, as enclosed
      // calls process on the same node again. After "new x;" a parallel composition therefore
      // comes out as "(P | Q)" on the next line, indented by one.
      if (cur != &p && (located(*cur) || !chains(*cur))) {
        lines.push_back(utils::nest(1, enclosed(*cur)));
        break;
      }
      // A located start node is handed over whole. The recursion ends because locatedDoc calls
      // back with a copy that has no location.
      if (cur == &p && located(*cur)) {
        lines.push_back(locatedDoc(*cur));
        break;
      }
      // Reached only when the whole process is an unlocated null: a plain null continuation ends
      // the loop at its action, and a located one is enclosed above.
      if (cur->nullIf()) {
        lines.push_back(utils::text("0"));
        break;
      }
      // As a continuation, only a call gets this far; the other combinators do so only as the
      // start node.
      if (const auto* c = cur->combIf()) {
        lines.push_back(comb(*c));
        break;
      }
      const auto* a = cur->actionIf();
      if (std::holds_alternative<Rep>(a->act)) {
        // The continuation is enclosed even when it is a lone action or null, giving "!(0)", so
        // that "!" cannot reach over an operator printed after it.
        lines.push_back(utils::beside(utils::text("!"), enclosed(a->cont)));
        break;
      }
      utils::Doc line = utils::text(prettyPlicoAction_(rules_, a->act));
      // A closing null is left out together with the ";", so an action x followed by null prints
      // as "x". A located null is kept, since dropping it would lose its location; the next round
      // prints it as "(0)@t".
      if (plainNull(a->cont)) {
        lines.push_back(line);
        break;
      }
      lines.push_back(utils::beside(line, utils::char_(';')));
      cur = &a->cont;
    }
    return aboveBalanced(lines, 0, lines.size());
  }

 private:
  static bool located(const PlainProcess& p) {
    return processGetAnnotation(p).location.has_value();
  }
  static bool plainNull(const PlainProcess& p) { return p.nullIf() && !located(p); }
  static bool isCall(const PlainProcess& p) {
    const auto* c = p.combIf();
    return c && std::holds_alternative<ProcessCall<PlicoLVar>>(c->comb);
  }
  // What may follow an action's ";" or stand as an operand as it is: an action other than "!"
  // (its own continuation is laid out by the same rules), a call or the null process.
  static bool chains(const PlainProcess& p) {
    if (p.nullIf() || isCall(p)) return true;
    const auto* a = p.actionIf();
    return a && !std::holds_alternative<Rep>(a->act);
  }

  // The process as one unit that takes in nothing after it.
  utils::Doc enclosed(const PlainProcess& p) const {
    // locatedDoc brings its own parentheses, so a second pair is not needed.
    if (located(p)) return locatedDoc(p);
    return utils::parens(process(p));
  }
  // An action sequence can stand bare beside an operator because ";" binds tighter: "new x; new y
  // | 0" has the whole sequence as its left operand. Combinators other than calls, and "!", are
  // enclosed.
  utils::Doc operand(const PlainProcess& p) const {
    return !located(p) && chains(p) ? process(p) : enclosed(p);
  }

  // The process must have a location, as the optional is dereferenced unchecked. The term is
  // copied out before the reset, which would otherwise destroy it.
  utils::Doc locatedDoc(const PlainProcess& p) const {
    ProcessParsedAnnotation without = processGetAnnotation(p);
    const PlicoTerm loc = *without.location;
    without.location.reset();
    const PlainProcess inner = std::visit(
        [&](const auto& n) -> PlainProcess {
          // Only the root node is copied, with the rest of its annotation kept. Its subprocesses
          // are shared handles, so the given process stays unchanged and locations deeper down are
          // still printed.
          auto copy = n;
          copy.ann = without;
          return PlainProcess(std::move(copy));
        },
        p.node());
    return utils::beside(utils::parens(process(inner)), utils::text("@" + renderPlicoTerm(loc)));
  }

  // "head" with the branch below it, and "else" with the other branch unless that is "0".
  utils::Doc branches(const std::string& head, const PlainProcess::Comb& c) const {
    // A conditional inside the first branch gets parentheses from operand, so the "else" that
    // follows cannot be read as belonging to the inner one.
    utils::Doc d = utils::aboveNoOverlap(utils::text(head), utils::nest(2, operand(c.left)));
    // Only an unlocated null may be dropped; a located one still prints as "else" with "(0)@t"
    // below it.
    if (plainNull(c.right)) return d;
    return utils::aboveNoOverlap(
        d, utils::aboveNoOverlap(utils::text("else"), utils::nest(2, operand(c.right))));
  }

  utils::Doc comb(const PlainProcess::Comb& c) const {
    using V = PlicoLVar;
    return std::visit(
        [&](const auto& x) -> utils::Doc {
          using X = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<X, ProcessCall<V>>) {
            // Prints the name and arguments only; the subprocesses of a call node do not appear in
            // the text.
            return utils::text(prettyPlicoComb(c.comb));
          } else if constexpr (std::is_same_v<X, Parallel> || std::is_same_v<X, NDC>) {
            // Nested operators keep their grouping through operand: a parallel composition whose
            // left side is another one prints as "(0 | 0) | 0".
            return utils::besideSp(
                operand(c.left),
                utils::besideSp(utils::text(prettyPlicoComb(c.comb)), operand(c.right)));
          } else if constexpr (std::is_same_v<X, CondEq<V>>) {
            // The heads of the branching combinators are built here instead of taken from
            // prettyPlicoComb, whose text has no closing "then" or "in" and puts no spaces round
            // "=".
            return branches(
                "if " + renderPlicoTerm(x.left) + " = " + renderPlicoTerm(x.right) + " then", c);
          } else if constexpr (std::is_same_v<X, Cond<V>>) {
            return branches("if " + utils::render(prettySyntacticPlicoFormula(x.formula)) + " then",
                            c);
          } else if constexpr (std::is_same_v<X, Lookup<V>>) {
            return branches(
                "lookup " + renderPlicoTerm(x.key) + " as " + utils::show(x.var) + " in", c);
          } else {
            return branches("let " + renderPlicoPattern(x.letMatch, x.letLeft) + " = " +
                                renderPlicoTerm(x.letRight) + " in",
                            c);
          }
        },
        c.comb);
  }

  // Held by reference, so the printer must outlive the layout. The one use below satisfies this,
  // with a temporary Layout that ends within the call.
  const PlicoRulePrinter& rules_;
};

}  // namespace

utils::Doc prettyPlico_(const PlicoRulePrinter& rulePrinter, const PlainProcess& p) {
  return Layout(rulePrinter).process(p);
}

}  // namespace diduro
