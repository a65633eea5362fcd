// The process grammar: action processes and their alternatives, the chains of combinators, the
// let, conditional and lookup constructs, parentheses, replication and process calls, and the
// process items of a theory.
#include "Diduro/Reader/Plico.hpp"

#include <deque>
#include <map>
#include <memory>

#include "Diduro/Plico/ProcessSubst.hpp"
#include "Diduro/Plico/Substitution.hpp"
#include "Diduro/Reader/Formula.hpp"
#include "Diduro/Reader/Let.hpp"
#include "Diduro/Reader/Variable.hpp"

namespace diduro::reader {

namespace ps = utils::parsec;

Parser<PlicoFormula> plicoCondition() {
  static const Parser<PlicoFormula> p = standardFormula(plicovar(), pliconodevar());
  return p;
}

namespace plico_grammar {

using St = ps::State<ParserState>;
using PP = PlainProcess;

PP null() {
  return nullProcess();
}

// The grammar over the process definitions of one theory. Its parsers refer to each other through
// `this`; the parsers handed out keep the grammar alive, and nothing inside holds it.
//
// Long sequences of actions are read in a loop, never by recursion per action; every construct
// that holds whole processes of its own (replication, parentheses, let, if, lookup) opens one
// level of the run's nesting counter once its keyword is read.
class Grammar {
 public:
  explicit Grammar(const OpenDiduro& thy) {
    // The first definition of a name in item order, as the theory's own lookup finds it.
    for (const ProcessDef& d : diduroProcessDefs(thy)) defs_.try_emplace(d._pName, d);

    auto self = this;
    Parser<PP> actionR([self](St& s) { return self->actionProcess(s); });
    process_ = ps::chainl1(actionR, process2());
    Parser<PP> processR([self](St& s) { return self->process_(s); });

    Parser<PP> elseBranch = ps::alt(ps::then(elseToken(), processR), ps::pure<ParserState>(null()));

    Parser<PP> replication = ps::label(
        ps::nested(opBang(), ps::fmap(
                                 [](PP&& p) {
                                   return processAction<ProcessParsedAnnotation, PlicoLVar>(
                                       Rep{}, emptyAnnotation(), std::move(p));
                                 },
                                 processR)),
        "replication");
    Parser<PP> lookup = ps::label(ps::nested(symbol_("lookup"), lookupBody(processR, elseBranch)),
                                  "lookup process");
    Parser<PP> conditional = ps::label(
        ps::nested(symbol_("if"), conditionalBody(processR, elseBranch)), "conditional process");
    Parser<PP> let =
        ps::label(ps::nested(symbol_("let"), letBody(processR, elseBranch)), "let binding");
    Parser<PP> nullP = ps::as(null(), opNull());
    front_ = ps::choice<PP, ParserState>({replication, lookup, conditional, let, nullP});

    auto keyed = [](const char* kw, const Parser<ActionPair>& body) {
      return ps::then(symbol_(kw), body);
    };
    // "insert" before "in", which would read its first two letters.
    actions_ = ps::try_(ps::choice<ActionPair, ParserState>(
        {keyed("new", newBody()), keyed("insert", insertBody()), keyed("in", inBody()),
         keyed("out", outBody()), keyed("delete", deleteBody()), keyed("lock", lockBody()),
         keyed("unlock", unlockBody()), keyed("event", eventBody()), embeddedRule()}));

    Parser<PP> parenthesised = ps::nested(symbol_("("), parenthesisedBody(processR));
    rest_ = ps::choice<PP, ParserState>({parenthesised, callBody()});
  }
  Grammar(const Grammar&) = delete;
  Grammar& operator=(const Grammar&) = delete;

  // A definition added to the theory after the grammar was built; the first of a name stays.
  void define(const ProcessDef& d) { defs_.try_emplace(d._pName, d); }

  ps::Reply<PP> process(St& s) const { return process_(s); }

  // The alternatives of one action process at each step. An action and ";" go on to the next
  // step; the actions read on the way are folded onto the process that ends the chain. The replies
  // are sequenced as the nested reading would sequence them.
  ps::Reply<PP> actionProcess(St& s) const {
    std::deque<ActionPair> chain;  // grows without moving what it holds
    bool consumed = false;
    ps::Error err = ps::Error::unknown(s.pos);
    auto absorb = [&](bool c, ps::Error&& e) {
      ps::sequenceInto(consumed, std::move(err), c, e);
      consumed = c;
      err = std::move(e);
    };
    std::optional<PP> end;
    while (!end) {
      const ps::Mark m = ps::mark(s);
      ps::Reply<PP> r = front_(s);
      if (r.consumed || r.value) {
        absorb(r.consumed, std::move(r.err));
        if (!r.value) return ps::Reply<PP>::failure(consumed, std::move(err));
        end = std::move(*r.value);
        break;
      }
      ps::Error level = std::move(r.err);
      ps::reset(s, m);
      ps::Reply<ActionPair> a = actions_(s);
      if (a.value) {
        // An action always reads its keyword; the errors of the alternatives before it go.
        absorb(a.consumed, std::move(a.err));
        chain.push_back(std::move(*a.value));
        const ps::Mark afterAction = ps::mark(s);
        ps::Reply<Unit> sq = opSeq()(s);
        if (!sq.value) {
          // No ";": the action ends here, and ";" stays among the expected items.
          ps::reset(s, afterAction);
          absorb(false, std::move(sq.err));
          end = null();
          break;
        }
        absorb(sq.consumed, std::move(sq.err));
        continue;
      }
      level = ps::merge(std::move(level), std::move(a.err));
      ps::reset(s, m);
      ps::Reply<PP> q = rest_(s);
      if (!q.consumed) q.err = ps::merge(std::move(level), std::move(q.err));
      absorb(q.consumed, std::move(q.err));
      if (!q.value) return ps::Reply<PP>::failure(consumed, std::move(err));
      end = std::move(*q.value);
    }
    PP p = std::move(*end);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      p = processAction<ProcessParsedAnnotation, PlicoLVar>(std::move(it->first),
                                                            std::move(it->second), std::move(p));
    return ps::Reply<PP>::success(std::move(p), consumed, std::move(err));
  }

 private:
  // After "lookup": a term, "as", a typed variable, "in", a process and the else branch.
  static Parser<PP> lookupBody(const Parser<PP>& processR, const Parser<PP>& elseBranch) {
    return ps::doP<PP, ParserState>(
        [processR, elseBranch, t = plicoTerm(), as = symbol_("as"), v = plicovar(),
         in = symbol_("in")](ps::Do<ParserState>& d) -> std::optional<PP> {
          auto key = d(t);
          if (!key || !d.skip(as)) return std::nullopt;
          auto var = d(v);
          if (!var || !d.skip(in)) return std::nullopt;
          auto then = d(processR);
          if (!then) return std::nullopt;
          auto otherwise = d(elseBranch);
          if (!otherwise) return std::nullopt;
          return processComb<ProcessParsedAnnotation, PlicoLVar>(
              Lookup<PlicoLVar>{std::move(*key), std::move(*var)}, emptyAnnotation(),
              std::move(*then), std::move(*otherwise));
        });
  }

  // After "if": an equality of two terms (tried whole first) or a formula, "then", a process and
  // the else branch.
  static Parser<PP> conditionalBody(const Parser<PP>& processR, const Parser<PP>& elseBranch) {
    Parser<PlainCombinator> equality = ps::label(
        ps::try_(ps::fmap(
            [](std::pair<PlicoTerm, PlicoTerm>&& lr) {
              return PlainCombinator(CondEq<PlicoLVar>{std::move(lr.first), std::move(lr.second)});
            },
            ps::pairP(ps::skipAfter(plicoTerm(), symbol_("=")), plicoTerm()))),
        "equality between two terms");
    Parser<PlainCombinator> formula =
        ps::fmap([](PlicoFormula&& f) { return PlainCombinator(Cond<PlicoLVar>{std::move(f)}); },
                 plicoCondition());
    return ps::doP<PP, ParserState>(
        [processR, elseBranch, cond = ps::alt(equality, formula),
         then_ = symbol_("then")](ps::Do<ParserState>& d) -> std::optional<PP> {
          auto c = d(cond);
          if (!c || !d.skip(then_)) return std::nullopt;
          auto then = d(processR);
          if (!then) return std::nullopt;
          auto otherwise = d(elseBranch);
          if (!otherwise) return std::nullopt;
          return processComb<ProcessParsedAnnotation, PlicoLVar>(
              std::move(*c), emptyAnnotation(), std::move(*then), std::move(*otherwise));
        });
  }

  // After "let": definitions "pattern = term", "in", a process and the else branch; one Let node
  // per definition, the first outermost, all sharing the else branch.
  static Parser<PP> letBody(const Parser<PP>& processR, const Parser<PP>& elseBranch) {
    return ps::doP<PP, ParserState>(
        [processR, elseBranch, defs = genericletBlock(plicoPatternTerm(), plicoTerm()),
         in = symbol_("in")](ps::Do<ParserState>& d) -> std::optional<PP> {
          auto ds = d(defs);
          if (!ds || !d.skip(in)) return std::nullopt;
          auto then = d(processR);
          if (!then) return std::nullopt;
          auto otherwise = d(elseBranch);
          if (!otherwise) return std::nullopt;
          PP p = std::move(*then);
          for (auto it = ds->rbegin(); it != ds->rend(); ++it)
            p = processComb<ProcessParsedAnnotation, PlicoLVar>(
                Let<PlicoLVar>{unpattern(it->first), it->second,
                               extractMatchingVariables(it->first)},
                emptyAnnotation(), std::move(p), *otherwise);
          return p;
        });
  }

  // After "(": a process, ")" and an optional location after "@", which goes to the top node only.
  static Parser<PP> parenthesisedBody(const Parser<PP>& processR) {
    return ps::doP<PP, ParserState>(
        [processR, close = symbol_(")"), at = ps::optionMaybe(ps::then(opAt(), plicoTerm()))](
            ps::Do<ParserState>& d) -> std::optional<PP> {
          auto p = d(processR);
          if (!p || !d.skip(close)) return std::nullopt;
          auto loc = d(at);
          if (!loc) return std::nullopt;
          if (!*loc) return p;
          return processAddAnnotation(*p, ProcessParsedAnnotation{{}, std::move(**loc), {}});
        });
  }

  // A name, optional arguments, and the called definition's body with the arguments substituted
  // for its parameters, under a call node.
  Parser<PP> callBody() const {
    return ps::doP<PP, ParserState>(
        [self = this, name = identifier(),
         args = ps::option(std::vector<PlicoTerm>{}, parens(commaSep(plicoTerm())))](
            ps::Do<ParserState>& d) -> std::optional<PP> {
          auto n = d(name);
          if (!n) return std::nullopt;
          auto as = d(args);
          if (!as) return std::nullopt;
          auto it = self->defs_.find(*n);
          if (it == self->defs_.end()) {
            d.fail("process not defined: " + *n);
            return std::nullopt;
          }
          return expand(d, *n, std::move(*as), it->second);
        });
  }

  static std::optional<PP> expand(ps::Do<ParserState>& d, const std::string& name,
                                  std::vector<PlicoTerm> args, const ProcessDef& def) {
    static const std::vector<PlicoLVar> none;
    const std::vector<PlicoLVar>& params = def._pVars ? *def._pVars : none;
    // A parameter left free or an argument dropped would bind the wrong values without a word.
    if (params.size() != args.size()) {
      d.fail("wrong number of arguments for process " + name + ": expected " +
             std::to_string(params.size()) + ", got " + std::to_string(args.size()));
      return std::nullopt;
    }
    // Last parameter first; a typed parameter also replaces its occurrences written without type.
    std::vector<std::pair<PlicoLVar, PlicoTerm>> entries;
    for (std::size_t i = params.size(); i-- > 0;) {
      entries.emplace_back(params[i], args[i]);
      if (params[i].stype) entries.emplace_back(PlicoLVar{params[i].slvar, std::nullopt}, args[i]);
    }
    const PlicoSubst subst = term::substFromList<term::Name, PlicoLVar>(entries);
    std::optional<PP> body;
    try {
      body = applyM(subst, def._pBody);
    } catch (const LetExceptions& e) {
      d.fail(prettyLetExceptions(e.value()));
      return std::nullopt;
    } catch (const PlicoApplyException& e) {
      d.fail(std::string(e.what()));
      return std::nullopt;
    }
    PP marked = processAddAnnotation(*body, ProcessParsedAnnotation{{name}, std::nullopt, {}});
    return processComb<ProcessParsedAnnotation, PlicoLVar>(
        ProcessCall<PlicoLVar>{name, std::move(args)}, emptyAnnotation(), std::move(marked),
        null());
  }

  std::map<std::string, ProcessDef> defs_;
  Parser<PP> process_, front_, rest_;
  Parser<ActionPair> actions_;
};

}  // namespace plico_grammar

ProcessGrammar::ProcessGrammar(const OpenDiduro& thy)
    : g_(std::make_shared<plico_grammar::Grammar>(thy)) {}

void ProcessGrammar::define(const ProcessDef& d) {
  g_->define(d);
}

Parser<PlainProcess> ProcessGrammar::process() const {
  std::shared_ptr<const plico_grammar::Grammar> g = g_;
  return Parser<PlainProcess>([g](plico_grammar::St& s) { return g->process(s); });
}

Parser<PlainProcess> ProcessGrammar::actionprocess() const {
  std::shared_ptr<const plico_grammar::Grammar> g = g_;
  return Parser<PlainProcess>([g](plico_grammar::St& s) { return g->actionProcess(s); });
}

Parser<PlainProcess> ProcessGrammar::toplevelprocess() const {
  return ps::label(ps::then(symbol_("process"), ps::then(colon(), process())), "top-level process");
}

Parser<ProcessDef> ProcessGrammar::processDef() const {
  return ps::doP<ProcessDef, ParserState>(
      [kw = symbol_("let"), name = identifier(), params = ps::optionMaybe(plicoParameters()),
       eq = equalSign(), body = process()](ps::Do<ParserState>& d) -> std::optional<ProcessDef> {
        if (!d.skip(kw)) return std::nullopt;
        auto n = d(name);
        if (!n) return std::nullopt;
        auto vs = d(params);
        if (!vs || !d.skip(eq)) return std::nullopt;
        auto b = d(body);
        if (!b) return std::nullopt;
        return ProcessDef{std::move(*n), std::move(*b), std::move(*vs)};
      });
}

Parser<TranslationElement> ProcessGrammar::equivLemma() const {
  Parser<PlainProcess> p = process();
  return ps::then(
      symbol_("equivLemma"),
      ps::then(
          colon(),
          ps::fmap(
              [](std::pair<PlainProcess, PlainProcess>&& ab) {
                return TranslationElement(EquivLemma{std::move(ab.first), std::move(ab.second)});
              },
              ps::pairP(p, p))));
}

Parser<TranslationElement> ProcessGrammar::diffEquivLemma() const {
  return ps::then(symbol_("diffEquivLemma"),
                  ps::then(colon(), ps::then(diffSwitch(), ps::fmap(
                                                               [](PlainProcess&& p) {
                                                                 return TranslationElement(
                                                                     DiffEquivLemma{std::move(p)});
                                                               },
                                                               process()))));
}

Parser<PlainProcess> process(const OpenDiduro& thy) {
  return ProcessGrammar(thy).process();
}
Parser<PlainProcess> actionprocess(const OpenDiduro& thy) {
  return ProcessGrammar(thy).actionprocess();
}
Parser<PlainProcess> toplevelprocess(const OpenDiduro& thy) {
  return ProcessGrammar(thy).toplevelprocess();
}
Parser<ProcessDef> processDef(const OpenDiduro& thy) {
  return ProcessGrammar(thy).processDef();
}
Parser<TranslationElement> equivLemma(const OpenDiduro& thy) {
  return ProcessGrammar(thy).equivLemma();
}
Parser<TranslationElement> diffEquivLemma(const OpenDiduro& thy) {
  return ProcessGrammar(thy).diffEquivLemma();
}

}  // namespace diduro::reader
