// Tactic declarations, their filter and ranking tables, and the noise filters.
#include "Diduro/Reader/Tactics.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "Diduro/Guarded/ConstraintsPretty.hpp"
#include "Diduro/Guarded/Guarded.hpp"
#include "Diduro/Model/FactText.hpp"
#include "Diduro/Reader/Token.hpp"
#include "utils/Doc.hpp"
#include "utils/Regex.hpp"

namespace diduro::reader {

namespace ps = utils::parsec;
using S = ParserState;

namespace tactics_parser {

using Args = std::vector<std::string>;

// A pattern that does not compile is reported with the index of its argument, which `functionTerm`
// turns back into a position in the text. The caller must make sure that `i` is within `args`.
utils::Regex compileArg(const Args& args, std::size_t i) {
  try {
    return utils::Regex(args[i]);
  } catch (const utils::RegexError& e) {
    throw FilterArgumentError(i, "invalid regular expression: " + e.message() + " at offset " +
                                     std::to_string(e.offset()));
  }
}

// A pattern made from the system's names; one that does not compile matches nothing.
bool searchBuilt(const std::string& pattern, const std::string& text) {
  // The pattern is compiled on each call, because the names in it depend on the system the goal is
  // judged in.
  try {
    return utils::Regex(pattern).search(text);
  } catch (const utils::RegexError&) {
    return false;
  }
}

// The fact of an action goal or, unless `actionOnly` is set, of a premise goal; null for other
// goals. The pointer refers into `g` and must not outlive it.
const LNFact* goalFact(const Goal& g, bool actionOnly) {
  if (const auto* a = std::get_if<ActionG>(&g)) return &a->action;
  if (const auto* p = std::get_if<PremiseG>(&g); p && !actionOnly) return &p->fact;
  return nullptr;
}

// Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 only continuation bytes
// have. "¬a" is the bytes C2 AC 61, and AC is skipped, so the result is 2.
std::size_t codePoints(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// ---- general filters ---------------------------------------------------------------------------

GoalPredicate regexFilter(const Args& args) {
  // `functionTerm` demands at least one quoted argument, so an empty list can only come from a
  // direct use of the table. It gives a predicate that matches nothing instead of reading a
  // missing element.
  if (args.empty())
    return [](const AnnotatedGoal&, const ProofContext&, const System&) { return false; };
  // Compiled here and not inside the predicate, so that a bad pattern fails while the tactic is
  // read and the goals share one compiled pattern.
  utils::Regex re = compileArg(args, 0);
  return [re](const AnnotatedGoal& g, const ProofContext&, const System&) {
    return re.search(goalText(g.first));
  };
}

GoalPredicate isFactNameFilter(const Args& args) {
  if (args.empty())
    return [](const AnnotatedGoal&, const ProofContext&, const System&) { return false; };
  // The two kinds of goal are compared differently. An action goal matches on the display text of
  // its fact tag, whatever the kind of fact; a premise goal matches on the bare name, and only for
  // a linear protocol fact.
  return [name = args[0]](const AnnotatedGoal& g, const ProofContext&, const System&) {
    if (const auto* a = std::get_if<ActionG>(&g.first))
      return utils::show(a->action.factTag) == name;
    if (const auto* p = std::get_if<PremiseG>(&g.first)) {
      const auto* proto = std::get_if<ProtoFact>(&p->fact.factTag);
      return proto && proto->multiplicity == Linear && proto->name == name;
    }
    return false;
  };
}

GoalPredicate isInFactTermsFilter(const Args& args) {
  if (args.empty())
    return [](const AnnotatedGoal&, const ProofContext&, const System&) { return false; };
  utils::Regex re = compileArg(args, 0);
  return [re](const AnnotatedGoal& g, const ProofContext&, const System&) {
    // Only an action goal whose fact has exactly one term can match. Premise goals give null here,
    // and a fact with two terms is refused before the pattern is tried.
    const LNFact* f = goalFact(g.first, true);
    return f && f->factTerms.size() == 1 && re.search(utils::show(f->factTerms.front()));
  };
}

// ---- noise filters ------------------------------------------------------------------------------

const std::string kCurveClose = ")(?![.0-9a-zA-Z])";

// Names ~a and ~b with close ")" give (~n|~a|~b), and no names give (~n|), whose second branch is
// empty. `kCurveClose` adds a lookahead that stops a name from matching as the start of a longer
// one: ~a is then not found in ~a1.
std::string nameAlternation(const std::vector<std::string>& names, const std::string& close) {
  std::string x = "(~n|";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) x += '|';
    x += names[i];
  }
  return x + close;
}

// Matches a parenthesised product of at least two factors from `x`, or the inverse of one. With ~a
// and ~b in `x`, "(~a*~b)" and "inv(~a)" match, while "(~a)" does not, because the repeated group
// needs at least one "*".
std::string productPattern(const std::string& x) {
  return ".*(\\((" + x + "\\*)+" + x + "\\)|inv\\(" + x + "\\))";
}

GoalPredicate dhreNoise(const Args& args) {
  const std::string a1 = args[0];
  // For "diff" a factor is anything written as "~" and a run of letters, digits and dots. The
  // system is not consulted, so one pattern, compiled on first use, serves all goals.
  if (a1 == "diff") {
    static const utils::Regex diffPattern(productPattern("(~[a-zA-Z0-9.]*)"));
    return [](const AnnotatedGoal& g, const ProofContext&, const System&) {
      return diffPattern.search(goalText(g.first));
    };
  }
  return [a1](const AnnotatedGoal& g, const ProofContext&, const System& sys) {
    // Otherwise the factors are the nonce names of the current system, so the pattern has to be
    // built again for each goal. The same argument also selects what `nonceNames` looks for.
    const std::string x = nameAlternation(nonceNames(a1, sys), a1 == "curve" ? kCurveClose : ")");
    return searchBuilt(productPattern(x), goalText(g.first));
  };
}

GoalPredicate defaultNoise(const Args& args) {
  // The first argument is a pattern for the goal text, the second the parameter handed to
  // `nonceNames`. Only the first is compiled, so only it can fail here.
  utils::Regex re = compileArg(args, 0);
  return [re, a2 = args[1]](const AnnotatedGoal& g, const ProofContext&, const System& sys) {
    const auto found = re.matches(goalText(g.first));
    // Leaving early avoids the walk over the system's formulas when the pattern finds nothing.
    if (found.empty()) return false;
    const auto names = nonceNames(a2, sys);
    // Each match is compared whole with the names: if ~a is a name, the match "~a" counts and
    // "h(~a)" does not.
    return std::any_of(found.begin(), found.end(), [&](const std::string& m) {
      return std::find(names.begin(), names.end(), m) != names.end();
    });
  };
}

GoalPredicate reasonableNoncesNoise(const Args& args) {
  return [a1 = args[0]](const AnnotatedGoal& g, const ProofContext&, const System& sys) {
    const LNFact* f = goalFact(g.first, true);
    if (!f) return false;
    // The names are computed at the first term that is not "~n" and kept for the remaining terms,
    // so a fact that starts with "~n" costs no walk over the formulas.
    std::optional<std::vector<std::string>> names;
    for (const auto& t : f->factTerms) {
      const std::string shown = utils::show(t);
      if (shown == "~n") return true;
      if (!names) names = nonceNames(a1, sys);
      if (std::find(names->begin(), names->end(), shown) != names->end()) return true;
    }
    return false;
  };
}

GoalPredicate nonAbsurdConstraint(const Args& args) {
  return [a1 = args[0]](const AnnotatedGoal& g, const ProofContext&, const System& sys) {
    static const utils::Regex functionName("[^A-Za-z0-9][A-Za-z0-9]+\\(");
    const std::string text = goalText(g.first);
    // The test is negative: a nonce name in the goal rules it out, and so does any function
    // application found below other than Ku and inv. What remains is accepted.
    if (searchBuilt(nameAlternation(nonceNames(a1, sys), kCurveClose), text)) return false;
    for (const std::string& m : functionName.matches(text)) {
      // A match holds one character before the name and the parenthesis after it, and both are cut
      // off: " inv(" has size 5, and substr(1, 3) gives "inv". A name at the very start of the
      // text has no character before it and is not examined.
      const std::string name = m.substr(1, m.size() - 2);
      if (name != "Ku" && name != "inv") return false;
    }
    return true;
  };
}

// ---- rankings --------------------------------------------------------------------------------

std::vector<AnnotatedGoal> identityRanking(const std::vector<AnnotatedGoal>& gs) {
  return gs;
}

// Smallest means the shortest goal text, not the first in alphabetical order. Each text is
// rendered once and kept as a length with the goal's index; the stable sort leaves goals of equal
// length in their given order. Lengths 7, 3, 3 give the goals 1, 2, 0.
std::vector<AnnotatedGoal> smallestRanking(const std::vector<AnnotatedGoal>& gs) {
  std::vector<std::pair<std::size_t, std::size_t>> keyed;
  keyed.reserve(gs.size());
  for (std::size_t i = 0; i < gs.size(); ++i)
    keyed.emplace_back(codePoints(goalText(gs[i].first)), i);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<AnnotatedGoal> out;
  out.reserve(gs.size());
  for (const auto& k : keyed) out.push_back(gs[k.second]);
  return out;
}

template <class Entry>
std::string listing(const std::map<std::string, Entry>& table) {
  std::string out;
  for (const auto& [name, e] : table) out += "'" + name + "': " + e.description;
  return out;
}

// ---- the grammar -------------------------------------------------------------------------------

using Filter = std::pair<GoalPredicate, std::string>;

// A quoted argument and where its text starts.
Parser<std::pair<std::size_t, std::string>> quotedArgument() {
  // There is no escape inside the quotes: the argument ends at the next quote, and a backslash
  // stays in the text, so a pattern such as "\(" reaches the filter unchanged.
  static const Parser<std::pair<std::size_t, std::string>> p =
      ps::doP<std::pair<std::size_t, std::string>, S>(
          [quote = symbol_("\""), chars = ps::many(ps::noneOf<S>(U"\""))](
              ps::Do<S>& d) -> std::optional<std::pair<std::size_t, std::string>> {
            if (!d.skip(quote)) return std::nullopt;
            const std::size_t at = d.offset();
            auto cs = d(chars);
            if (!cs || !d.skip(quote)) return std::nullopt;
            return std::pair{at, ps::encodeUtf8(std::u32string(cs->begin(), cs->end()))};
          });
  return p;
}

// The failure counts as having consumed input, so it is final for the alternatives around it, and
// it is placed at `at`, which lies before the point already reached.
ps::Reply<Filter> failAt(ps::State<S>& s, std::size_t at, std::string text) {
  return ps::Reply<Filter>::failure(
      true, ps::Error::at(at, ps::MessageKind::Message, s.run->text(std::move(text))));
}

// A name with its quoted arguments; absent, consuming nothing, when no quoted argument follows
// the name.
Parser<Filter> functionTerm() {
  static const Parser<Filter> p = [] {
    // The look-ahead for a quote is what ends a list of filters. After the last filter of a prio
    // block the name "deprio" is read, no quote follows it, and `try_` gives the name back for the
    // next block to read.
    Parser<std::pair<std::size_t, std::string>> head = ps::try_(ps::skipAfter(
        ps::pairP(ps::getOffset<S>(), identifier()), ps::lookAhead(ps::char_<S>(U'"'))));
    Parser<std::vector<std::pair<std::size_t, std::string>>> args = ps::many1(quotedArgument());
    return Parser<Filter>([head, args](ps::State<S>& s) -> ps::Reply<Filter> {
      auto h = head(s);
      if (!h.value) return ps::Reply<Filter>::failure(h.consumed, std::move(h.err));
      auto as = args(s);
      if (!as.value) return ps::Reply<Filter>::failure(true, std::move(as.err));
      const auto& [at, name] = *h.value;
      const auto& table = tacticFunctions();
      const auto it = table.find(name);
      if (it == table.end()) return failAt(s, at, notDefinedText(name, tacticFunctionListing()));
      // The noise filters index their arguments without a check of their own and rely on this one:
      // `defaultNoise` reads args[1] and is listed with arity 2. Surplus arguments are accepted
      // and stay in the display text.
      if (as.value->size() < it->second.arity)
        return failAt(s, at,
                      "The function " + name + " needs " + std::to_string(it->second.arity) +
                          (it->second.arity == 1 ? " argument" : " arguments"));
      Args texts;
      // The display text is rebuilt from the parts, with one blank before each quoted argument
      // whatever the spacing in the source. It ends up in the tactic next to the predicate.
      std::string shown = name;
      for (const auto& [argAt, text] : *as.value) {
        texts.push_back(text);
        shown += " \"" + text + "\"";
      }
      try {
        GoalPredicate pred = it->second.filter(texts);
        return ps::Reply<Filter>::success(Filter{std::move(pred), std::move(shown)}, true,
                                          std::move(as.err));
      } catch (const FilterArgumentError& e) {
        // The index in the exception selects the offset recorded for that argument, so the error
        // points into the quoted text and not at the function name.
        return failAt(s, (*as.value)[e.argument()].first, e.what());
      }
    });
  }();
  return p;
}

Parser<Filter> filterExpression() {
  static const Parser<Filter> p = [] {
    using Op = std::function<Filter(Filter, Filter)>;
    Parser<Unit> notP = ps::alt(symbol_("¬"), ps::void_(keyword("not")));
    // A negation applies to one function term and cannot be repeated, and the grammar has no
    // parentheses.
    Parser<Filter> negation = ps::alt(
        ps::fmap(
            [](Filter&& f) {
              return Filter{[g = std::move(f.first)](const AnnotatedGoal& a, const ProofContext& c,
                                                     const System& s) { return !g(a, c, s); },
                            "not " + f.second};
            },
            ps::then(notP, functionTerm())),
        functionTerm());
    Op conj = [](Filter a, Filter b) {
      return Filter{[f = std::move(a.first), g = std::move(b.first)](
                        const AnnotatedGoal& x, const ProofContext& c, const System& s) {
                      return f(x, c, s) && g(x, c, s);
                    },
                    a.second + " & " + b.second};
    };
    Op disj = [](Filter a, Filter b) {
      return Filter{[f = std::move(a.first), g = std::move(b.first)](
                        const AnnotatedGoal& x, const ProofContext& c, const System& s) {
                      return f(x, c, s) || g(x, c, s);
                    },
                    a.second + " | " + b.second};
    };
    // The inner chain makes "&" bind tighter than "|": `a | b & c` is read as a or (b and c). Both
    // chains group to the left, and the right operand is evaluated only if the left one does not
    // settle the result.
    return ps::chainl1(ps::chainl1(negation, ps::as(conj, opLAnd())), ps::as(disj, opLOr()));
  }();
  return p;
}

// "{" name "}" or "id"; an unknown name fails at the name.
Parser<std::pair<std::string, GoalListRanking>> blockRanking() {
  static const Parser<std::pair<std::string, GoalListRanking>> p = [] {
    Parser<std::pair<std::size_t, std::string>> named =
        braced(ps::pairP(ps::getOffset<S>(), identifier()));
    using R = std::pair<std::string, GoalListRanking>;
    return Parser<R>([named](ps::State<S>& s) -> ps::Reply<R> {
      const std::size_t start = s.pos;
      auto n = named(s);
      if (!n.value) {
        // Once input was consumed, a malformed name in braces is an error. Only when nothing was
        // consumed is the ranking taken as left out, and then "id" is used.
        if (n.consumed) return ps::Reply<R>::failure(true, std::move(n.err));
        s.pos = start;
        return ps::Reply<R>::success(R{"id", tacticRankings().at("id").ranking}, false,
                                     std::move(n.err));
      }
      const auto& [at, name] = *n.value;
      const auto it = tacticRankings().find(name);
      if (it == tacticRankings().end())
        return ps::Reply<R>::failure(
            true, ps::Error::at(at, ps::MessageKind::Message,
                                s.run->text(notDefinedText(name, tacticRankingListing()))));
      return ps::Reply<R>::success(R{name, it->second.ranking}, true, std::move(n.err));
    });
  }();
  return p;
}

// Common form of prio and deprio blocks, which `tactic` converts to the one or the other. Each
// filter carries its predicate and its display text.
struct Block {
  std::string rankingName;
  GoalListRanking ranking;
  std::vector<Filter> filters;
};

// At least one filter is required. Filters follow each other without a separator: two expressions
// side by side stay two entries, while "&" or "|" would join them into one.
Parser<Block> block(const char* keyword) {
  return ps::doP<Block, S>(
      [kw = symbol_(keyword), colon = colon(), ranking = blockRanking(),
       filters = ps::many1(filterExpression())](ps::Do<S>& d) -> std::optional<Block> {
        if (!d.skip(kw) || !d.skip(colon)) return std::nullopt;
        auto r = d(ranking);
        if (!r) return std::nullopt;
        auto fs = d(filters);
        if (!fs) return std::nullopt;
        return Block{std::move(r->first), std::move(r->second), std::move(*fs)};
      });
}

// "presort:" letters; the ranking they name in the table without oracles.
Parser<GoalRanking> presort(bool diff) {
  Parser<std::u32string> letters = ps::label(
      ps::skipAfter(
          ps::fmap([](std::vector<char32_t>&& cs) { return std::u32string(cs.begin(), cs.end()); },
                   ps::many1(ps::satisfy<S>(ps::isAlpha))),
          ps::skipMany(ps::char_<S>(U' '))),
      "proof method ranking");
  return ps::doP<GoalRanking, S>([diff, kw = symbol_("presort"), colon = colon(), letters,
                                  ws = whiteSpace()](ps::Do<S>& d) -> std::optional<GoalRanking> {
    if (!d.skip(kw) || !d.skip(colon)) return std::nullopt;
    auto ls = d(letters);
    if (!ls || !d.skip(ws)) return std::nullopt;
    const std::string id = ps::encodeUtf8(*ls);
    // Letters that name no ranking make the lookup throw; the exception is turned into a parse
    // failure here so that it does not leave the parser.
    try {
      return diff ? stringToGoalRankingDiff(true, id) : stringToGoalRanking(true, id);
    } catch (const RankingError& e) {
      d.fail(std::string(e.what()));
      return std::nullopt;
    }
  });
}

}  // namespace tactics_parser

const std::map<std::string, TacticFunction>& tacticFunctions() {
  using namespace tactics_parser;
  // Built on first use and constant afterwards. The first three filters have arity 0 because they
  // handle an empty list themselves. The others index their arguments, so their arity must cover
  // the highest index they read.
  static const std::map<std::string, TacticFunction> table{
      {"regex",
       {regexFilter, "match between the pretty printed proof method and the given regex\n", 0}},
      {"isFactName", {isFactNameFilter, "match against the fact name\n", 0}},
      {"isInFactTerms", {isInFactTermsFilter, "match against the fact terms\n", 0}},
      {"dhreNoise", {dhreNoise, "match diffie-hellman (noise oracle)\n", 1}},
      {"defaultNoise", {defaultNoise, "match default facts (noise oracle)\n", 2}},
      {"reasonableNoncesNoise",
       {reasonableNoncesNoise, "match reasonable noncesNoise (noise oracle)\n", 1}},
      {"nonAbsurdConstraint",
       {nonAbsurdConstraint, "match non absurd constraints (noise oracle)\n", 1}},
  };
  return table;
}

const std::map<std::string, TacticRanking>& tacticRankings() {
  using namespace tactics_parser;
  // "id" has to stay in the table: `blockRanking` fetches it with at(), which throws if the key is
  // missing.
  static const std::map<std::string, TacticRanking> table{
      {"smallest", {smallestRanking, "return the smallest string first (pretty printing)\n"}},
      {"id", {identityRanking, "\n"}},
      {"", {identityRanking, "\n"}},
  };
  return table;
}

std::string tacticFunctionListing() {
  return tactics_parser::listing(tacticFunctions());
}

std::string tacticRankingListing() {
  return tactics_parser::listing(tacticRankings());
}

std::string notDefinedText(const std::string& name, const std::string& listing) {
  return "\nThe function " + name + " is not defined.\nUse one of the following:\n" + listing;
}

std::string goalText(const Goal& g) {
  std::string text = utils::render(prettyGoal(g));
  // A line break is removed without putting a blank in its place, so "a", a break and "  b" become
  // "a  b". If it stayed, a dot in a pattern would by default not match across it.
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return text;
}

std::vector<std::string> nonceNames(std::string_view parameter, const System& sys) {
  using NLit = term::Lit<term::Name, term::LVar>;
  using BLit = term::Lit<term::Name, term::BVar<term::LVar>>;
  const std::string check = parameter == "curve" ? "grpid,exp('g'" : "exp('g'";
  std::vector<std::string> names;
  for (const LNGuarded& f : *sys._sFormulas) {
    const auto tags = guardFactTags(f);
    if (std::none_of(tags.begin(), tags.end(), [](const FactTag& t) {
          return factTagName(t).find("Reveal") != std::string::npos;
        }))
      continue;
    // Stays null unless the formula has exactly one guard and that guard is an action. Such a
    // formula then adds no names, even if it guards on a matching fact.
    const std::vector<term::BLTerm>* terms = nullptr;
    if (const auto* q = f.ifGGuarded(); q && q->guards.size() == 1)
      if (const auto* a = std::get_if<Action<term::BLTerm>>(&q->guards.front()))
        terms = &a->fact.factTerms;
    // The display of the guard's terms: bound variables as "#" and their index.
    std::string shown = "[";
    if (terms) {
      for (std::size_t i = 0; i < terms->size(); ++i) {
        // The separator must be a comma without a blank, because the text searched for with
        // "curve" contains one: a guard term ending in grpid followed by one starting with exp('g'
        // is found across the boundary.
        if (i > 0) shown += ',';
        shown += utils::show(term::mapLits<NLit>((*terms)[i], [](const BLit& l) {
          if (l.isCon()) return NLit::con(l.getCon());
          // The literals are converted only to obtain a term that can be displayed: constants
          // stay, free variables are unwrapped, and a bound variable becomes a placeholder with
          // its index. The names below are taken from the original terms.
          const auto v = l.getVar();
          if (const auto* fr = std::get_if<term::Free<term::LVar>>(&v)) return NLit::var(fr->var);
          return NLit::var(term::LVar("#", term::LSortMsg, std::get<term::Bound>(v).index));
        }));
      }
    }
    shown += ']';
    if (!terms || shown.find(check) == std::string::npos) continue;
    // Bound variables are passed over. A variable found in several formulas is listed once for
    // each; the callers only test membership or build alternatives, so repeats do not change their
    // answers.
    for (const auto& t : *terms)
      for (const auto& v : term::varsVTerm(t))
        if (const auto* fr = std::get_if<term::Free<term::LVar>>(&v))
          names.push_back(utils::show(fr->var));
  }
  return names;
}

Parser<Tactic> tactic(bool diff) {
  using namespace tactics_parser;
  // The filters are split into two parallel lists: entry i of `stringsPrio` is the display text of
  // the predicate at entry i of `functionsPrio`. `toDeprio` keeps the same pairing.
  auto toPrio = [](Block&& b) {
    Prio p{std::move(b.ranking), std::move(b.rankingName), {}, {}};
    for (auto& [f, t] : b.filters) {
      p.functionsPrio.push_back(std::move(f));
      p.stringsPrio.push_back(std::move(t));
    }
    return p;
  };
  auto toDeprio = [](Block&& b) {
    Deprio p{std::move(b.ranking), std::move(b.rankingName), {}, {}};
    for (auto& [f, t] : b.filters) {
      p.functionsDeprio.push_back(std::move(f));
      p.stringsDeprio.push_back(std::move(t));
    }
    return p;
  };
  // Used when the tactic has no presort line.
  GoalRanking fallback = diff ? GoalRanking(SmartDiffRanking{}) : GoalRanking(SmartRanking{false});
  // The order of the parts is fixed, and only the name is required. Since all prio blocks are read
  // before the first deprio block, a prio block after a deprio block is not taken as part of this
  // tactic.
  return ps::doP<Tactic, S>(
      [kw = symbol_("tactic"), colon = colon(), name = identifier(),
       pre = ps::option(fallback, presort(diff)), prios = ps::many(ps::fmap(toPrio, block("prio"))),
       deprios =
           ps::many(ps::fmap(toDeprio, block("deprio")))](ps::Do<S>& d) -> std::optional<Tactic> {
        if (!d.skip(kw) || !d.skip(colon)) return std::nullopt;
        auto n = d(name);
        if (!n) return std::nullopt;
        auto p = d(pre);
        if (!p) return std::nullopt;
        auto ps_ = d(prios);
        if (!ps_) return std::nullopt;
        auto ds = d(deprios);
        if (!ds) return std::nullopt;
        return Tactic{std::move(*n), std::move(*p), std::move(*ps_), std::move(*ds)};
      });
}

}  // namespace diduro::reader
