// The signature, item and heuristic declarations of theory files.
#include "Diduro/Reader/Signature.hpp"

#include <algorithm>
#include <limits>

#include "Diduro/Reader/Fact.hpp"
#include "Diduro/Reader/Formula.hpp"
#include "Diduro/Reader/Term.hpp"
#include "Diduro/Reader/Token.hpp"
#include "Diduro/Reader/Variable.hpp"
#include "term/Codec.hpp"
#include "utils/Fatal.hpp"
#include "utils/Show.hpp"

namespace diduro::reader {

namespace signature_detail {

namespace ps = utils::parsec;
using St = ps::State<ParserState>;

// ---- heuristics ---------------------------------------------------------------------------------

// Zero or more plain blanks: tabs and line breaks end a heuristic line. Never fails, and never
// shows up among the expected items.
Parser<Unit> blanks() {
  // The consumed flag is set only when a blank was really taken, so a caller that found none still
  // counts as standing on untouched input.
  static const Parser<Unit> p([](St& s) {
    const std::size_t start = s.pos;
    while (!s.atEnd() && s.peek() == U' ') ++s.pos;
    return ps::Reply<Unit>::success(Unit{}, s.pos > start, ps::Error::unknown(s.pos));
  });
  return p;
}

// The callers here ask for "o", "O" and "{.}", so the table picked by `diff` must hold these three
// keys whichever of the two it is.
const GoalRanking& rankingEntry(bool diff, const std::string& id) {
  const GoalRankingTable& t = diff ? goalRankingIdentifiersDiff() : goalRankingIdentifiers();
  return t.at(id);
}

// "\"path\"" and the blanks after it; a path without its closing quote fails after consuming.
Parser<std::string> oraclePath() {
  // At least one character is needed between the quotes, and a line break ends the run, so `""`
  // and a path broken over two lines both fail with the opening quote already read.
  static const Parser<std::string> p =
      ps::skipAfter(ps::between(ps::char_<ParserState>(U'"'), ps::char_<ParserState>(U'"'),
                                ps::fmap(
                                    [](std::vector<char32_t>&& cs) {
                                      return ps::encodeUtf8(std::u32string(cs.begin(), cs.end()));
                                    },
                                    ps::many1(ps::noneOf<ParserState>(U"\"\r\n")))),
                    blanks());
  return p;
}

// A ranking that holds neither oracle kind comes back unchanged. At most one of the two tests
// matches, so `path` is moved from at most once; an absent path is stored as absent beside the
// working directory.
GoalRanking withOracle(GoalRanking r, const std::optional<std::string>& workDir,
                       std::optional<std::string> path) {
  if (auto* o = std::get_if<OracleRanking>(&r)) o->oracle = Oracle{workDir, std::move(path)};
  if (auto* o = std::get_if<OracleSmartRanking>(&r)) o->oracle = Oracle{workDir, std::move(path)};
  return r;
}

// The oracle item, as one unit: a malformed path gives the letter back to the letter run.
Parser<std::vector<GoalRanking>> oracleItem(bool diff, std::optional<std::string> workDir) {
  // Only an "o" or "O" that starts an item is read here. In "oS" this parser takes the "o" with no
  // path and the "S" is left for the next item; in "So" the letter run takes both letters.
  return ps::try_(ps::doP<std::vector<GoalRanking>, ParserState>(
      [diff, workDir](ps::Do<ParserState>& d) -> std::optional<std::vector<GoalRanking>> {
        auto c = d(ps::oneOf<ParserState>(U"oO"));
        if (!c) return {};
        if (!d.skip(blanks())) return {};
        auto path = d(ps::optionMaybe(oraclePath()));
        if (!path) return {};
        // The character is one of the two ASCII letters accepted above, so narrowing it to char
        // loses nothing.
        const std::string id(1, static_cast<char>(*c));
        return std::vector<GoalRanking>{
            withOracle(rankingEntry(diff, id), workDir, std::move(*path))};
      }));
}

// "{", blanks, then optionally a name closed by "}" and the blanks after it.
Parser<std::vector<GoalRanking>> tacticItem(bool diff) {
  // Blanks before the name are skipped by the caller, but those inside and after it belong to it:
  // "{ a b }" gives the name "a b " with its last blank.
  static const Parser<std::string> name =
      ps::skipAfter(ps::skipAfter(ps::fmap(
                                      [](std::vector<char32_t>&& cs) {
                                        return ps::encodeUtf8(std::u32string(cs.begin(), cs.end()));
                                      },
                                      ps::many1(ps::noneOf<ParserState>(U"\"\r\n{}"))),
                                  ps::char_<ParserState>(U'}')),
                    blanks());
  return ps::doP<std::vector<GoalRanking>, ParserState>(
      [diff](ps::Do<ParserState>& d) -> std::optional<std::vector<GoalRanking>> {
        if (!d(ps::char_<ParserState>(U'{'))) return {};
        if (!d.skip(blanks())) return {};
        // Once one character of a name has been read, a missing "}" is an error and not an absent
        // name, because optionMaybe recovers only from failures that consumed nothing.
        auto n = d(ps::optionMaybe(name));
        if (!n) return {};
        // The table entry serves as a template: its quit setting is kept, and its tactic is
        // replaced by one that carries the name just read, if there was one.
        GoalRanking r = rankingEntry(diff, "{.}");
        if (auto* t = std::get_if<InternalTacticRanking>(&r)) {
          r = InternalTacticRanking{t->quit, maybeSetInternalTacticName(*n, *t->tactic)};
        }
        return std::vector<GoalRanking>{std::move(r)};
      });
}

// A run of letters and the blanks after it: one ranking per letter. A letter the table lacks is
// an error at that letter, after consumed input.
Parser<std::vector<GoalRanking>> letterRun(bool diff) {
  return Parser<std::vector<GoalRanking>>([diff](St& s) -> ps::Reply<std::vector<GoalRanking>> {
    using R = ps::Reply<std::vector<GoalRanking>>;
    const std::size_t start = s.pos;
    // The scan works on a local index and leaves `s.pos` alone until the run is accepted or its
    // bad letter is known.
    std::size_t end = start;
    while (end < s.size && ps::isAlpha(s.text[end])) ++end;
    // No letter here is a failure without consumption, which is how the enclosing many1 learns
    // that the list of rankings has ended. At the end of the input the unexpected item is the
    // empty text.
    if (end == start) {
      ps::Error e = ps::Error::at(start, ps::MessageKind::SysUnExpect,
                                  s.atEnd() ? ps::Text() : ps::Text::quoted(s.peek()));
      return R::failure(false, std::move(e));
    }
    const std::string run = ps::encodeUtf8(std::u32string_view(s.text + start, end - start));
    std::vector<GoalRanking> out;
    try {
      out = filterHeuristic(diff, run);
    } catch (const RankingError& e) {
      // The exception's offset counts from the start of the run: a run starting at 10 with an
      // offset of 2 puts the error at 12. Reporting it as consumed keeps many1 from taking the bad
      // letter for the end of the list.
      s.pos = start + e.offset();
      return R::failure(true,
                        ps::Error::at(s.pos, ps::MessageKind::Message, s.run->text(e.what())));
    }
    s.pos = end;
    // `blanks` reports consumption only for blanks, so for "s" directly before a line break it
    // would say that nothing was read. The letters were read, hence the flag is set by hand;
    // repeating a parser that succeeds without consuming would have no end.
    R after = ps::as(std::move(out), blanks())(s);
    after.consumed = true;
    return after;
  });
}

// The oracle item comes before the letter run because the run would also accept "o" and "O" and
// leave the quoted path unread. When the oracle item gives its letter back, the run gets its
// chance at the same position.
Parser<std::vector<GoalRanking>> goalRankingP(bool diff, std::optional<std::string> workDir) {
  return ps::label(ps::choice<std::vector<GoalRanking>, ParserState>(
                       {oracleItem(diff, std::move(workDir)), tacticItem(diff), letterRun(diff)}),
                   "proof method ranking");
}

Parser<std::vector<GoalRanking>> heuristicP(bool diff, std::optional<std::string> workDir) {
  const Parser<std::vector<GoalRanking>> item = goalRankingP(diff, std::move(workDir));
  return ps::doP<std::vector<GoalRanking>, ParserState>(
      [item](ps::Do<ParserState>& d) -> std::optional<std::vector<GoalRanking>> {
        if (!d.skip(symbol("heuristic"))) return {};
        // The colon is read as a bare character followed by plain blanks, since a token would also
        // skip line breaks and the rankings have to start on the line of the keyword.
        if (!d.skip(ps::char_<ParserState>(U':'))) return {};
        if (!d.skip(blanks())) return {};
        auto items = d(ps::many1(item));
        if (!items) return {};
        // The items stop at the line break, so the rest of the white space and any comments are
        // skipped here to leave the input at the next token, as the other declarations do.
        if (!d.skip(ps::spaces<ParserState>())) return {};
        if (!d.skip(whiteSpace())) return {};
        // Each item gives a list, and the lists are joined in source order: `o "x" sS` is read as
        // one oracle ranking and a run of two, which makes three rankings.
        std::vector<GoalRanking> out;
        for (auto& xs : *items)
          for (auto& x : xs) out.push_back(std::move(x));
        return out;
      });
}

// ---- predicates ---------------------------------------------------------------------------------

Parser<Predicate> predicateDef() {
  // The parser is built once and shared. Its parts are made in the capture list, so they are not
  // rebuilt for each predicate.
  static const Parser<Predicate> p =
      ps::label(ps::doP<Predicate, ParserState>(
                    [head = fact_(lvar()), iff = symbol_("<=>"),
                     formula = plainFormula()](ps::Do<ParserState>& d) -> std::optional<Predicate> {
                      auto h = d(head);
                      if (!h) return {};
                      if (!d.skip(iff)) return {};
                      auto f = d(formula);
                      if (!f) return {};
                      return Predicate{std::move(*h), std::move(*f)};
                    }),
                "predicate declaration");
  return p;
}

// The longer keyword is tried first: "predicate" also matches the start of "predicates" and would
// leave an "s" where the colon is expected.
const Parser<std::vector<Predicate>>& predicateBlockP() {
  static const Parser<std::vector<Predicate>> block =
      ps::then(ps::alt(symbol_("predicates"), symbol_("predicate")),
               ps::then(colon(), commaSep1(predicateDef())));
  return block;
}

// The theory is captured by value and copied on each run, so the parser can run again, after
// backtracking for instance, and start from the same theory. Predicates are added one after
// another, so a duplicate inside the block is refused just like one declared earlier.
Parser<OpenDiduro> preddeclarationP(OpenDiduro thy) {
  const Parser<std::vector<Predicate>>& block = predicateBlockP();
  return ps::label(ps::bind(block,
                            [thy = std::move(thy)](std::vector<Predicate>&& ps_) {
                              return liftParsing([thy, ps_ = std::move(ps_)]() {
                                OpenDiduro t = thy;
                                for (const Predicate& p : ps_)
                                  t = liftedAddPredicate(std::move(t), p);
                                return t;
                              });
                            }),
                   "predicate block");
}

// ---- functions ----------------------------------------------------------------------------------

using Attribute = std::variant<term::Privacy, term::Constructability>;

// The result is a variant of two unrelated kinds, so one bracketed list can mix privacy and
// constructability in any order; functionDecl sorts them out.
Parser<Attribute> functionAttribute() {
  static const Parser<Attribute> p = ps::choice<Attribute, ParserState>(
      {ps::as(Attribute(term::Private), symbol_("private")),
       ps::as(Attribute(term::Constructor), symbol_("constructor")),
       ps::as(Attribute(term::Destructor), symbol_("destructor"))});
  return p;
}

// Used for both sides of the conflict message, so that a difference in arity, privacy or
// constructability shows up in the same place of each triple.
std::string showTriple(const term::NoEq& f) {
  return "(" + std::to_string(f.arity) + "," + utils::show(f.privacy) + "," +
         utils::show(f.constructability) + ")";
}

std::string showTextList(const std::vector<std::string>& xs) {
  std::string out = "[";
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (i > 0) out += ',';
    utils::showString(out, xs[i]);
  }
  return out + "]";
}

using Shape = std::pair<std::vector<std::optional<std::string>>, std::optional<std::string>>;

// One declaration with its checks against the builtins and the signature.
Parser<FunctionTyping> functionDecl() {
  using R = ps::Reply<FunctionTyping>;
  static const Parser<std::string> name = identifier();
  // The try_ gives the "/" back when no number follows, so the typed shape is then tried from the
  // same position.
  static const Parser<utils::Integer> arityShape = ps::try_(ps::then(opSlash(), natural()));
  // The typed form is the argument types in parentheses, a colon and the result type; the arity is
  // the number of argument types.
  static const Parser<Shape> typedShape =
      ps::pairP(parens(commaSep(typep())), ps::then(colon(), typep()));
  static const Parser<std::vector<Attribute>> attrs =
      ps::option(std::vector<Attribute>{}, list(functionAttribute()));
  // The checks run in a fixed order: arity bound, names of the builtins in use, names reserved in
  // general, then the symbols already in the signature. The signature changes only after the last
  // of them, so a refused declaration leaves it as it was.
  static const Parser<FunctionTyping> p([](St& s) -> R {
    ps::Do<ParserState> d(s);
    auto n = d(name);
    if (!n) return d.finish<FunctionTyping>(std::nullopt);
    Shape shape;
    // The identifier has already skipped the white space after it, so this is the position of the
    // "/" when there is one.
    const std::size_t numberAt = s.pos;
    auto k = d(ps::optionMaybe(arityShape));
    if (!k) return d.finish<FunctionTyping>(std::nullopt);
    if (*k) {
      // The bound is tested on the big integer, before the conversion to a machine integer and
      // before a vector of that size is made. For "f/ 999999" the error is moved past the slash
      // and the blank to the first digit.
      if (**k > utils::Integer(kMaxArity)) {
        // The number itself starts after the "/" and its white space.
        std::size_t at = numberAt + 1;
        while (at < s.size && !ps::isDigit(s.text[at])) ++at;
        return R::failure(
            true, ps::Error::at(at, ps::MessageKind::Message,
                                s.run->text("arity of " + *n + " too large: " + (**k).toString() +
                                            " (at most " + std::to_string(kMaxArity) + ")")));
      }
      // The short form says nothing about types: "/2" becomes two absent argument types and an
      // absent result type.
      shape.first.assign(static_cast<std::size_t>(*(**k).toInt64()), std::nullopt);
    } else {
      auto t = d(typedShape);
      if (!t) return d.finish<FunctionTyping>(std::nullopt);
      shape = std::move(*t);
    }
    auto as = d(attrs);
    if (!as) return d.finish<FunctionTyping>(std::nullopt);
    // A symbol is public and a constructor unless an attribute says otherwise. That is why
    // "constructor" needs no case in the loop, and why "destructor" wins when both are given, in
    // either order.
    term::NoEq entry{*n, static_cast<std::int64_t>(shape.first.size()), term::Public,
                     term::Constructor};
    for (const Attribute& a : *as) {
      if (a == Attribute(term::Private)) entry.privacy = term::Private;
      if (a == Attribute(term::Destructor)) entry.constructability = term::Destructor;
    }
    const ParserState& st = d.user();
    const std::vector<std::string>& reservedHere = st.reservedBuiltinNames;
    // These are the names taken by builtins that were read before this declaration; builtinName
    // records them. The message lists every builtin that owns the name, whether or not it was
    // declared.
    if (std::find(reservedHere.begin(), reservedHere.end(), *n) != reservedHere.end()) {
      std::vector<std::string> from;
      for (const auto& [builtin, names] : reservedBuiltinTable())
        if (std::find(names.begin(), names.end(), *n) != names.end()) from.push_back(builtin);
      d.fail("`" + *n +
             "` is a reserved function name from the following builtins: " + showTextList(from));
      return d.finish<FunctionTyping>(std::nullopt);
    }
    // These names are refused whatever builtins are in use. The test comes second so that a name
    // owned by a declared builtin gets the message that says which builtin it is.
    const auto& reserved = reservedBuiltins();
    if (std::find(reserved.begin(), reserved.end(), *n) != reserved.end()) {
      d.fail("`" + *n + "` is a reserved function name for builtins.");
      return d.finish<FunctionTyping>(std::nullopt);
    }
    // A macro occupies its name just like a function, so it is looked up as well when no function
    // has the name.
    std::optional<term::NoEq> existing = term::lookupFunSym(st.sig, *n);
    if (!existing) existing = term::lookupMacroSym(st.sig, *n);
    // The closure moves the types out of `shape`, so it may run only once per declaration. `entry`
    // took its arity from `shape.first` earlier, before that move.
    auto typing = [&](const term::NoEq& f) {
      return functionTyping(f.name, f.arity, f.privacy, f.constructability, std::move(shape.first),
                            std::move(shape.second));
    };
    // For the two projections a symbol already present wins: its own privacy and constructability
    // are returned, the attributes written here have no effect, and nothing is added to the
    // signature.
    const bool projection = *n == "fst" || *n == "snd";
    if (existing && projection) return d.finish(std::optional<FunctionTyping>(typing(*existing)));
    // Repeating the same declaration is no conflict. "f/2, f/2" passes, while "f/2, f/2 [private]"
    // fails because the entries differ in privacy.
    if (existing && *existing != entry) {
      d.fail("conflicting arities/private " + showTriple(*existing) + " and " + showTriple(entry) +
             " for `" + *n);
      return d.finish<FunctionTyping>(std::nullopt);
    }
    // The state is changed on a copy and then put back as a whole; `st` refers to the current
    // state and must not be used after putUser.
    ParserState next = st;
    next.sig.add(SigStep::funSym(entry));
    d.putUser(std::move(next));
    return d.finish(std::optional<FunctionTyping>(typing(entry)));
  });
  return p;
}

// Each declaration updates the parser state before the next one is read, so a clash between two
// entries of the same list is found too.
Parser<std::vector<FunctionTyping>> functionsP() {
  static const Parser<std::vector<FunctionTyping>> p =
      ps::then(ps::alt(symbol_("functions"), symbol_("function")),
               ps::then(colon(), commaSep1(functionDecl())));
  return p;
}

// ---- builtins -----------------------------------------------------------------------------------

using BuiltinRead = std::pair<bool Option::*, std::string>;

// One row's name with its clash test; a clash fails past the name, so that its message is the
// furthest error once every row has been tried.
Parser<BuiltinRead> builtinName(const BuiltinRow& row) {
  // The row is captured by reference, which holds because builtinTable keeps its rows for the
  // whole run of the program. The try_ lets the choice go on to the next row when this name does
  // not match.
  return ps::try_(ps::doP<BuiltinRead, ParserState>(
      [&row, kw = symbol_(row.name)](ps::Do<ParserState>& d) -> std::optional<BuiltinRead> {
        if (!d.skip(kw)) return {};
        // A row without a signature brings no function symbols, so there is nothing to clash with
        // or to merge; only its name and option are handed on.
        if (!row.sig) return BuiltinRead{row.option, row.name};
        const ParserState& st = d.user();
        const term::NoEqFunSig& declared = st.sig->stFunSyms;
        std::vector<std::string> clashes;
        // The search key has the smallest possible arity, so it stands before every symbol of that
        // name. With f/1 and f/2 declared and a builtin that brings f/2, the scan meets both and
        // reports only f/1. Whole symbols are compared, so a different privacy counts as a clash
        // too.
        for (const term::NoEq& f : row.sig->stFunSyms) {
          // Declared symbols are ordered by name first: those of f's name stand together.
          auto g = declared.lower_bound(term::NoEq{f.name, std::numeric_limits<std::int64_t>::min(),
                                                   term::Private, term::Constructor});
          for (; g != declared.end() && g->name == f.name; ++g)
            if (*g != f) clashes.push_back(g->name);
        }
        if (!clashes.empty()) {
          d.fail("Builtin '" + row.name +
                 "' conflicts with existing function(s) (same name, different arity): " +
                 showTextList(clashes) +
                 ". Please remove these function definitions or use different names.");
          return {};
        }
        ParserState next = st;
        next.sig.add(SigStep::merge(*row.sig));
        // Only the address of the name list is stored, which is valid because the table is static.
        // From here on functionDecl refuses these names.
        for (const auto& [builtin, names] : reservedBuiltinTable())
          if (builtin == row.name) next.reservedBuiltinNames.add(&names);
        d.putUser(std::move(next));
        return BuiltinRead{row.option, row.name};
      }));
}

Parser<std::vector<BuiltinRead>> builtinBlock() {
  static const Parser<std::vector<BuiltinRead>> p = [] {
    std::vector<Parser<BuiltinRead>> names;
    for (const BuiltinRow& row : builtinTable()) names.push_back(builtinName(row));
    return ps::then(
        symbol_("builtins"),
        ps::then(colon(), commaSep1(ps::choice<BuiltinRead, ParserState>(std::move(names)))));
  }();
  return p;
}

// Yields no value: the whole effect is on the signature in the parser state, one merge per name,
// so later names and declarations see the earlier ones.
Parser<Unit> diffbuiltinsP() {
  static const Parser<Unit> p = [] {
    std::vector<Parser<Unit>> names;
    // The pointer is copied into the closure with `sig = sig` because a structured binding cannot
    // be captured by its plain name in C++17.
    for (const auto& [name, sig] : builtinsDiffNames())
      names.push_back(
          ps::then(symbol_(name), ps::modifyState<ParserState>([sig = sig](const ParserState& s) {
                     ParserState next = s;
                     next.sig.add(SigStep::merge(*sig));
                     return next;
                   })));
    return ps::void_(
        ps::then(symbol_("builtins"),
                 ps::then(colon(), commaSep1(ps::choice<Unit, ParserState>(std::move(names))))));
  }();
  return p;
}

// ---- options ------------------------------------------------------------------------------------

Parser<std::vector<bool Option::*>> optionBlock() {
  // Each keyword yields a pointer to the flag it stands for. No flag is set here: addOptions
  // applies the list to a theory later, in source order.
  static const Parser<std::vector<bool Option::*>> p = [] {
    using F = bool Option::*;
    const std::vector<std::pair<const char*, F>> table{
        {"translation-progress", &Option::_transProgress},
        {"translation-allow-pattern-lookups", &Option::_transAllowPatternMatchinginLookup},
        {"translation-state-optimisation", &Option::_stateChannelOpt},
        {"translation-asynchronous-channels", &Option::_asynchronousChannels},
        {"translation-compress-events", &Option::_compressEvents},
    };
    std::vector<Parser<F>> names;
    for (const auto& [kw, field] : table) names.push_back(ps::as(field, symbol_(kw)));
    return ps::then(symbol_("options"),
                    ps::then(colon(), commaSep1(ps::choice<F, ParserState>(std::move(names)))));
  }();
  return p;
}

// ---- equations ----------------------------------------------------------------------------------

// A rule whose right side is built anew from the left side's variables (unblinding a blind
// signature, say) lies outside the subterm-convergent class: read only in a block declared
// convergent, where the user vouches for the whole set.
std::optional<term::CtxtStRule> declaredConvergentRule(const term::RRule& rule) {
  // Each variable on the right must occur on the left. "g(h(x,y),y) = x" passes, "g(x) = y" does
  // not, since y would come from nowhere. The accepted rule carries an empty position list, as its
  // right side is not located inside the left one.
  const std::vector<term::LVar> left = term::varsVTerm(rule.lhs);
  for (const term::LVar& v : term::varsVTerm(rule.rhs))
    if (std::find(left.begin(), left.end(), v) == left.end()) return std::nullopt;
  return term::CtxtStRule{rule.lhs, term::StRhs{{}, rule.rhs}};
}

// The strict and the convergent reader are each built once and then shared, as the flag has only
// these two values.
Parser<term::CtxtStRule> equation(bool declaredConvergent) {
  using R = ps::Reply<term::CtxtStRule>;
  static const Parser<term::LNTerm> side = term(llitNoPub(), true);
  static const Parser<Unit> eq = equalSign();
  auto make = [](bool convergent) {
    return Parser<term::CtxtStRule>([convergent](St& s) -> R {
      // The tokens read the white space after them: a mistake found once the equation is read
      // stands at the equation, not at the next line.
      const std::size_t start = s.pos;
      auto failAt = [&](std::size_t at, std::string message) {
        return R::failure(
            true, ps::Error::at(at, ps::MessageKind::Message, s.run->text(std::move(message))));
      };
      ps::Do<ParserState> d(s);
      auto l = d(side);
      if (!l) return d.finish<term::CtxtStRule>(std::nullopt);
      if (!d.skip(eq)) return d.finish<term::CtxtStRule>(std::nullopt);
      // Goes back over the white space that the "=" token skipped, so `eqEnd` is the position
      // right after the sign. For "a = b" with the sign at 2, it goes from 4 back to 3.
      std::size_t eqEnd = s.pos;
      while (eqEnd > start && ps::isSpace(s.text[eqEnd - 1])) --eqEnd;
      auto r = d(side);
      if (!r) {
        // The gap runs from the "=" to the place where the term parser stopped. If it holds a line
        // break or reaches the end of the input, the right side is reported as absent, at the
        // sign; otherwise the term parser's own error says more and is kept.
        const std::u32string_view gap(s.text + eqEnd, s.pos > eqEnd ? s.pos - eqEnd : 0);
        if (gap.find(U'\n') != std::u32string_view::npos || s.pos >= s.size)
          return failAt(eqEnd, "the equation has no right side: a term follows its \"=\"");
        return d.finish<term::CtxtStRule>(std::nullopt);
      }
      const term::RRule rule{std::move(*l), std::move(*r)};
      // The strict conversion is tried first in both kinds of block, so a subterm rule gets the
      // same form in each. The looser reading is only a fallback for what the strict one refuses.
      std::optional<term::CtxtStRule> c = term::rRuleToCtxtStRule(rule);
      if (!c && convergent) c = declaredConvergentRule(rule);
      if (!c) return failAt(start, "Not a correct equation: " + utils::show(rule));
      return d.finish(std::move(c));
    });
  };
  static const Parser<term::CtxtStRule> plain = make(false);
  static const Parser<term::CtxtStRule> convergent = make(true);
  return declaredConvergent ? convergent : plain;
}

Parser<Unit> equationsP() {
  static const Parser<Unit> p = [] {
    // Both heads start with the same keyword, so the first must give it back when no
    // "[convergent]" follows. The flag chosen here decides how each equation of the block is read.
    const Parser<bool> head = ps::alt(
        ps::try_(ps::as(true, ps::then(symbol_("equations"),
                                       ps::then(brackets(symbol_("convergent")), colon())))),
        ps::as(false, ps::then(symbol_("equations"), colon())));
    const Parser<Unit> block =
        ps::bind(ps::bind(head,
                          [](bool&& convergent) {
                            return ps::pairP(ps::pure<ParserState>(convergent),
                                             commaSep1(equation(convergent)));
                          }),
                 [](std::pair<bool, std::vector<term::CtxtStRule>>&& b) {
                   // The signature is changed only after the whole list has been read, so a block
                   // that fails halfway adds none of its equations. The block is captured by value
                   // because the change may run more than once.
                   return modifyStateSig([b = std::move(b)](const term::MaudeSig& s0) {
                     term::MaudeSig s = s0;
                     for (const auto& r : b.second) s = term::mappend(s, term::ruleMaudeSig(r));
                     // Set after the merges so that none of them can overwrite it; the flag is
                     // that of the block just read.
                     s.convergent = b.first;
                     return s;
                   });
                 });
    // A builtin's name at the head of an application ends the term parser at once; here it is a
    // parse error at the name.
    return Parser<Unit>([block](St& s) -> ps::Reply<Unit> {
      // The exception is caught around the whole block, since the name can stand in any equation.
      // The failure counts as consumed, so no other declaration kind is tried in its place.
      try {
        return block(s);
      } catch (const ReservedBuiltinError& e) {
        return ps::Reply<Unit>::failure(
            true, ps::Error::at(e.offset(), ps::MessageKind::Message, s.run->text(e.what())));
      }
    });
  }();
  return p;
}

// ---- export blocks ------------------------------------------------------------------------------

// The text up to the closing quote, the end of the input or a backslash that escapes neither a
// backslash nor a quote; never fails.
Parser<std::string> exportText() {
  // Line breaks are ordinary text here, so a block may span many lines. The closing quote is left
  // unread for the caller.
  static const Parser<std::string> p([](St& s) -> ps::Reply<std::string> {
    std::u32string text;
    const std::size_t start = s.pos;
    while (!s.atEnd()) {
      const char32_t c = s.peek();
      if (c == U'"') break;
      if (c == U'\\') {
        // Backslash and quote are taken in one step, so an escaped quote does not end the text:
        // `a\"b` gives `a"b`. In `a\nb`, written with a backslash and an n, reading stops at the
        // backslash and the caller's closing quote then fails there.
        if (s.pos + 1 >= s.size || (s.text[s.pos + 1] != U'\\' && s.text[s.pos + 1] != U'"')) break;
        text += s.text[s.pos + 1];
        s.pos += 2;
        continue;
      }
      text += c;
      ++s.pos;
    }
    return ps::Reply<std::string>::success(ps::encodeUtf8(text), s.pos > start,
                                           ps::Error::unknown(s.pos));
  });
  return p;
}

// The opening quote is a bare character and not a token, so white space and comment signs at the
// start of the text are kept. The closing quote is a token and skips what follows it.
Parser<ExportInfo> exportBlock() {
  static const Parser<ExportInfo> p =
      ps::label(ps::doP<ExportInfo, ParserState>(
                    [kw = symbol_("export"), tag = identifier(), c = colon(),
                     open = ps::char_<ParserState>(U'"'), text = exportText(),
                     close = symbol_("\"")](ps::Do<ParserState>& d) -> std::optional<ExportInfo> {
                      if (!d.skip(kw)) return {};
                      auto t = d(tag);
                      if (!t) return {};
                      if (!d.skip(c)) return {};
                      if (!d.skip(open)) return {};
                      auto x = d(text);
                      if (!x) return {};
                      if (!d.skip(close)) return {};
                      return ExportInfo{std::move(*t), std::move(*x)};
                    }),
                "export block");
  return p;
}

}  // namespace signature_detail

Parser<std::vector<GoalRanking>> goalRanking(bool diff, std::optional<std::string> workDir) {
  return signature_detail::goalRankingP(diff, std::move(workDir));
}
Parser<std::vector<GoalRanking>> heuristic(bool diff, std::optional<std::string> workDir) {
  return signature_detail::heuristicP(diff, std::move(workDir));
}

// The exception is built first, from a copy of the predicate, because the next line moves the
// original into the theory.
OpenDiduro liftedAddPredicate(OpenDiduro thy, Predicate p) {
  const ParsingException refused{DuplicateItem{PredicateItem{p}}};
  return liftMaybeToEx(refused, addPredicate(std::move(p), std::move(thy)));
}

Parser<OpenDiduro> preddeclaration(OpenDiduro thy) {
  return signature_detail::preddeclarationP(std::move(thy));
}
Parser<std::vector<Predicate>> predicateBlock() {
  static const Parser<std::vector<Predicate>> p =
      utils::parsec::label(signature_detail::predicateBlockP(), "predicate block");
  return p;
}

Parser<std::vector<FunctionTyping>> functions() {
  return signature_detail::functionsP();
}

// Built once and never changed: the parsers keep references to its rows, and the other tables here
// are derived from it. A null `sig` marks a row that brings no symbols, a null `option` one that
// sets no flag.
const std::vector<BuiltinRow>& builtinTable() {
  static const std::vector<BuiltinRow> rows = [] {
    std::vector<BuiltinRow> out;
    for (const term::Builtin& b : term::builtinMaudeSigs()) {
      bool Option::*option = nullptr;
      if (b.name == "locations-report") option = &Option::_transReport;
      if (b.name == "reliable-channel") option = &Option::_transReliable;
      out.push_back(BuiltinRow{std::string(b.name), b.sig, option});
    }
    return out;
  }();
  return rows;
}

// Takes only the rows that consist of a signature alone. A row that sets an option is left out,
// because the reader of this list changes nothing but the signature.
const std::vector<std::pair<std::string, const term::MaudeSig*>>& builtinsDiffNames() {
  static const std::vector<std::pair<std::string, const term::MaudeSig*>> rows = [] {
    std::vector<std::pair<std::string, const term::MaudeSig*>> out;
    for (const BuiltinRow& r : builtinTable())
      if (r.sig && !r.option) out.emplace_back(r.name, r.sig);
    return out;
  }();
  return rows;
}

// Unlike the list for diff theories, this one keeps rows that also set an option, since their
// symbols are just as much taken.
const std::vector<std::pair<std::string, std::vector<std::string>>>& reservedBuiltinTable() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> rows = [] {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const BuiltinRow& r : builtinTable()) {
      if (!r.sig) continue;
      std::vector<std::string> names;
      for (const term::NoEq& f : r.sig->stFunSyms) names.push_back(f.name);
      out.emplace_back(r.name, std::move(names));
    }
    return out;
  }();
  return rows;
}

Parser<BuiltinNames> builtinNames() {
  return signature_detail::builtinBlock();
}

// Every name leaves an item in the theory, even one without an option, so the items keep the order
// of the declaration. The signature is not touched here; builtinName has already extended the one
// in the parser state.
void addBuiltins(OpenDiduro& thy, const BuiltinNames& names) {
  for (const auto& [option, name] : names) {
    thy._thyItems.push_back(TranslationItem<TranslationElement>{SignatureBuiltin{name}});
    if (option) thy = setOption(utils::field(option), std::move(thy));
  }
}

// Works on two places: the block parser changes the signature in the parser state, and the closure
// then adds the items and options to a copy of the captured theory.
Parser<OpenDiduro> builtins(OpenDiduro thy) {
  return utils::parsec::fmap(
      [thy = std::move(thy)](BuiltinNames&& names) {
        OpenDiduro t = thy;
        addBuiltins(t, names);
        return t;
      },
      signature_detail::builtinBlock());
}

Parser<Unit> diffbuiltins() {
  return signature_detail::diffbuiltinsP();
}

Parser<std::vector<bool Option::*>> optionNames() {
  return signature_detail::optionBlock();
}

// Moves the theory through setOption once per flag; an empty list leaves it as it is, and naming
// an option twice sets it again.
void addOptions(OpenDiduro& thy, const std::vector<bool Option::*>& fields) {
  for (bool Option::*f : fields) thy = setOption(utils::field(f), std::move(thy));
}

Parser<OpenDiduro> options(OpenDiduro thy) {
  return utils::parsec::fmap(
      [thy = std::move(thy)](std::vector<bool Option::*>&& fields) {
        OpenDiduro t = thy;
        addOptions(t, fields);
        return t;
      },
      signature_detail::optionBlock());
}

Parser<Unit> equations() {
  return signature_detail::equationsP();
}

Parser<ExportInfo> exportInfo() {
  return signature_detail::exportBlock();
}

// The captured theory is passed on without a move, so the parser still holds it for another run.
Parser<OpenDiduro> export_(OpenDiduro thy) {
  return utils::parsec::fmap(
      [thy = std::move(thy)](ExportInfo&& e) { return addExportInfo(std::move(e), thy); },
      signature_detail::exportBlock());
}

}  // namespace diduro::reader
