#include "Diduro/Reader/ProofScript.hpp"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Diduro/Reader/Fact.hpp"
#include "Diduro/Reader/Formula.hpp"
#include "Diduro/Reader/Term.hpp"
#include "Diduro/Reader/Token.hpp"
#include "Diduro/Reader/Variable.hpp"

namespace diduro::reader {

namespace ps = utils::parsec;
using S = ParserState;
using utils::Integer;

namespace {

// ---- goals ------------------------------------------------------------------------------------

// "(", a timepoint variable, ",", an index: the variable, where the index starts, and the index.
using ScriptNodeRef = std::tuple<term::LVar, std::size_t, Integer>;

Parser<ScriptNodeRef> scriptNodeRef() {
  static const Parser<ScriptNodeRef> p = parens(
      ps::doP<ScriptNodeRef, S>([v = nodevar(), sep = comma(), at = ps::getOffset<S>(),
                                 n = natural()](ps::Do<S>& d) -> std::optional<ScriptNodeRef> {
        auto var = d(v);
        if (!var || !d.skip(sep)) return std::nullopt;
        auto offset = d(at);
        auto index = d(n);
        if (!offset || !index) return std::nullopt;
        return ScriptNodeRef{*var, *offset, *index};
      }));
  return p;
}

// An index that the rule's index type cannot hold is an error at the number, never a wrapped value.
std::optional<ps::Error> scriptIndexOutOfRange(ps::State<S>& s, const ScriptNodeRef& r,
                                               const char* what) {
  const Integer& n = std::get<2>(r);
  if (n.fitsInt64()) return std::nullopt;
  return ps::Error::at(std::get<1>(r), ps::MessageKind::Message,
                       s.run->text(std::string(what) + " index too large: " + n.toString()));
}

// "(#i, 0) ~~> (#j, 1)": the first reference and the arrow are speculative.
Parser<Goal> scriptChainGoal() {
  static const Parser<Goal> p =
      Parser<Goal>([first = ps::try_(ps::skipAfter(scriptNodeRef(), opChain())),
                    second = scriptNodeRef()](ps::State<S>& s) -> ps::Reply<Goal> {
        ps::Reply<ScriptNodeRef> r1 = first(s);
        if (!r1.value) return ps::Reply<Goal>::failure(r1.consumed, std::move(r1.err));
        if (auto e = scriptIndexOutOfRange(s, *r1.value, "conclusion"))
          return ps::Reply<Goal>::failure(true, std::move(*e));
        ps::Reply<ScriptNodeRef> r2 = second(s);
        ps::sequenceInto(r1.consumed, std::move(r1.err), r2.consumed, r2.err);
        if (!r2.value) return ps::Reply<Goal>::failure(r2.consumed, std::move(r2.err));
        if (auto e = scriptIndexOutOfRange(s, *r2.value, "premise"))
          return ps::Reply<Goal>::failure(true, std::move(*e));
        const auto& [cv, ca, cn] = *r1.value;
        const auto& [pv, pa, pn] = *r2.value;
        Goal g = ChainG{NodeConc{cv, ConcIdx{cn.asInt64()}}, NodePrem{pv, PremIdx{pn.asInt64()}}};
        return ps::Reply<Goal>::success(std::move(g), r2.consumed, std::move(r2.err));
      });
  return p;
}

Parser<Goal> scriptSubtermGoal() {
  return ps::doP<Goal, S>([first = ps::try_(ps::skipAfter(lnterm(), opSubterm())),
                           second = lnterm()](ps::Do<S>& d) -> std::optional<Goal> {
    auto a = d(first);
    if (!a) return std::nullopt;
    auto b = d(second);
    if (!b) return std::nullopt;
    return Goal{SubtermG{{*a, *b}}};
  });
}

Parser<Goal> scriptPremiseGoal() {
  return ps::doP<Goal, S>([first = ps::try_(ps::pairP(fact_(lnterm()), opRequires())),
                           var = nodevar()](ps::Do<S>& d) -> std::optional<Goal> {
    auto fi = d(first);
    if (!fi) return std::nullopt;
    auto v = d(var);
    if (!v) return std::nullopt;
    return Goal{PremiseG{NodePrem{*v, PremIdx{fi->second}}, fi->first}};
  });
}

Parser<Goal> scriptActionGoal() {
  return ps::doP<Goal, S>([first = ps::try_(ps::skipAfter(fact_(lnterm()), opAt())),
                           var = nodevar()](ps::Do<S>& d) -> std::optional<Goal> {
    auto f = d(first);
    if (!f) return std::nullopt;
    auto v = d(var);
    if (!v) return std::nullopt;
    return Goal{ActionG{*v, *f}};
  });
}

// Each formula is read speculatively by `guardedFormula`: where none stands, the alternative
// fails without consuming and the split goal is tried.
Parser<Goal> scriptDisjGoal() {
  return ps::fmap(
      [](std::vector<LNGuarded> fs) { return Goal{DisjG{utils::Disj<LNGuarded>{std::move(fs)}}}; },
      ps::sepBy1(guardedFormula(), symbol_("∥")));
}

Parser<Goal> scriptSplitGoal() {
  return ps::fmap([](Integer n) { return Goal{SplitG{SplitId{std::move(n)}}}; },
                  ps::try_(ps::then(symbol_("splitEqs"), parens(natural()))));
}

// ---- methods ----------------------------------------------------------------------------------

template <class M>
Parser<M> scriptWord(const char* w, M m) {
  return ps::as(std::move(m), symbol_(w));
}

// A choice of methods, each introduced by its keyword, in order. Only the method whose keyword
// stands here runs (a keyword that does not stand here fails without consuming); where none reads
// on, the whole choice runs for its error.
template <class M>
Parser<M> keywordChoice(std::vector<std::pair<const char*, Parser<M>>> methods) {
  std::vector<ps::Alternative<M, S>> alts;
  std::vector<Parser<M>> all;
  for (auto& [word, p] : methods) {
    alts.push_back({p, [w = ps::decodeUtf8("<keyword>", word)](const ps::State<S>& s) {
                      return fast::startsWith(s, w);
                    }});
    all.push_back(std::move(p));
  }
  return ps::choiceBy<M, S>(std::move(alts), ps::choice<M, S>(std::move(all)));
}

// ---- proofs -----------------------------------------------------------------------------------

// What distinguishes the trace and the diff grammar.
template <class Step, class M>
struct ScriptGrammar {
  using Tree = LTree<CaseName, Step>;
  const char* leafWord;  // the one-word leaf
  M leafMethod;
  Parser<M> (*method)();
  Parser<Tree> (*subproof)();
  // The common methods read by hand, for the proofs' fast path: nothing, the place kept, where
  // `method` must read.
  std::optional<M> (*fastMethod)(ps::State<S>&) = nullptr;
};

template <class Step, class M>
Parser<typename LTree<CaseName, Step>::Children> scriptCaseBlock(const ScriptGrammar<Step, M>& g) {
  using Children = typename LTree<CaseName, Step>::Children;
  return ps::doP<Children, S>([g, caseKw = symbol_("case"),
                               caseOpt = ps::optionMaybe(symbol_("case")),
                               nextOpt = ps::optionMaybe(symbol_("next")), qedKw = symbol_("qed"),
                               name = caseName()](ps::Do<S>& d) -> std::optional<Children> {
    Children cs;
    auto first = d(caseOpt);
    if (!first) return std::nullopt;
    if (*first) {
      for (;;) {
        const std::size_t start = d.offset();
        auto n = d(name);
        if (!n) return std::nullopt;
        std::optional<typename ScriptGrammar<Step, M>::Tree> sub;
        {
          const ps::Nesting level(d.state(), start);
          if (!level) {
            d.fail(ps::Text(ps::kNestingMessage));
            return std::nullopt;
          }
          sub = d(g.subproof());
        }
        if (!sub) return std::nullopt;
        cs.insert_or_assign(std::move(*n), std::move(*sub));  // a repeated name: the later case
        auto more = d(nextOpt);
        if (!more) return std::nullopt;
        if (!*more) break;
        if (!d.skip(caseKw)) return std::nullopt;
      }
    }
    if (!d.skip(qedKw)) return std::nullopt;
    return cs;
  });
}

// The chained methods before `end`, each the single child of the one before, linked from the end.
template <class Step, class M>
LTree<CaseName, Step> linkChain(std::vector<M> chain, LTree<CaseName, Step> end) {
  using Tree = LTree<CaseName, Step>;
  Tree t = std::move(end);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    typename Tree::Children cs;
    cs.emplace(CaseName(), std::move(t));
    t = Tree(Step{std::move(*it), {}}, std::move(cs));
  }
  return t;
}

// One proof. A method followed by another proof is a chained step; such chains are read in a loop
// and linked from the end, so their length costs no stack.
template <class Step, class M>
Parser<LTree<CaseName, Step>> scriptProofOf(const ScriptGrammar<Step, M>& g) {
  using Tree = LTree<CaseName, Step>;
  return ps::doP<Tree, S>(
      [g, leaf = ps::optionMaybe(symbol_(g.leafWord)), by = ps::optionMaybe(symbol_("by")),
       block = ps::optionMaybe(scriptCaseBlock(g))](ps::Do<S>& d) -> std::optional<Tree> {
        std::vector<M> chain;
        std::optional<Tree> end;
        while (!end) {
          auto l = d(leaf);
          if (!l) return std::nullopt;
          if (*l) {
            end.emplace(Step{g.leafMethod, {}});
            break;
          }
          auto b = d(by);
          if (!b) return std::nullopt;
          if (*b) {
            auto m = d(g.method());
            if (!m) return std::nullopt;
            end.emplace(Step{std::move(*m), {}});
            break;
          }
          auto m = d(g.method());
          if (!m) return std::nullopt;
          auto cases = d(block);
          if (!cases) return std::nullopt;
          if (*cases) {
            end.emplace(Step{std::move(*m), {}}, std::move(**cases));
          } else {
            chain.push_back(std::move(*m));
          }
        }
        return linkChain(std::move(chain), std::move(*end));
      });
}

// ---- the fast path ----------------------------------------------------------------------------

// `caseName`: the characters up to white space or a comment, then white space.
std::optional<CaseName> fastCaseName(ps::State<S>& s) {
  const std::size_t start = s.pos;
  auto opensComment = [&](std::size_t k) {
    return s.text[k] == U'/' && k + 1 < s.size && (s.text[k + 1] == U'/' || s.text[k + 1] == U'*');
  };
  while (s.pos < s.size && !ps::isSpace(s.text[s.pos]) && !opensComment(s.pos)) ++s.pos;
  if (s.pos == start) return std::nullopt;
  CaseName name = ps::encodeUtf8(std::u32string_view(s.text + start, s.pos - start));
  if (!fast::skipSpaces(s)) return std::nullopt;
  return name;
}

// `scriptProofOf` read by hand: the keywords and the case blocks here, each method by its own
// parser. Case blocks open a nesting level as there; deeper than fast::kMaxDepth blocks the
// combinator parser reads. A proof ends after the white space of its last token, where the
// combinator parser's error stands too.
template <class Step, class M>
std::optional<LTree<CaseName, Step>> fastProof(const ScriptGrammar<Step, M>& g,
                                               const std::u32string& leafWord,
                                               const Parser<M>& method, ps::State<S>& s,
                                               unsigned depth) {
  using Tree = LTree<CaseName, Step>;
  if (depth > fast::kMaxDepth) return std::nullopt;
  auto readMethod = [&]() -> std::optional<M> {
    if (g.fastMethod)
      if (std::optional<M> m = g.fastMethod(s)) return m;
    ps::Reply<M> r = method(s);
    if (!r.value) return std::nullopt;
    return std::move(*r.value);
  };
  std::vector<M> chain;
  std::optional<Tree> end;
  while (!end) {
    int w = fast::word(s, leafWord);
    if (w < 0) return std::nullopt;
    if (w > 0) {
      end.emplace(Step{g.leafMethod, {}});
      break;
    }
    if ((w = fast::word(s, U"by")) < 0) return std::nullopt;
    std::optional<M> m = readMethod();
    if (!m) return std::nullopt;
    if (w > 0) {
      end.emplace(Step{std::move(*m), {}});
      break;
    }
    // A case block, an empty one ("qed" alone), or else the next step of a chain.
    if ((w = fast::word(s, U"case")) < 0) return std::nullopt;
    typename Tree::Children cs;
    if (w > 0) {
      for (;;) {
        const std::size_t start = s.pos;
        std::optional<CaseName> name = fastCaseName(s);
        if (!name) return std::nullopt;
        std::optional<Tree> sub;
        {
          // The level opens only where it can: reaching the limit is the combinator parser's.
          if (ps::fastNestingRoom(*s.run) == 0) return std::nullopt;
          const ps::Nesting level(s, start);
          sub = fastProof(g, leafWord, method, s, depth + 1);
        }
        if (!sub) return std::nullopt;
        cs.insert_or_assign(std::move(*name), std::move(*sub));  // a repeated name: the later case
        if ((w = fast::word(s, U"next")) < 0) return std::nullopt;
        if (w == 0) break;
        if (fast::word(s, U"case") <= 0) return std::nullopt;
      }
      if (fast::word(s, U"qed") <= 0) return std::nullopt;
      end.emplace(Step{std::move(*m), {}}, std::move(cs));
    } else {
      if ((w = fast::word(s, U"qed")) < 0) return std::nullopt;
      if (w > 0) {
        end.emplace(Step{std::move(*m), {}}, std::move(cs));
      } else {
        chain.push_back(std::move(*m));
      }
    }
  }
  return linkChain(std::move(chain), std::move(*end));
}

// The proofs of a grammar, the fast path in front of the combinator parser.
template <class Step, class M>
Parser<LTree<CaseName, Step>> scriptProofs(const ScriptGrammar<Step, M>& g) {
  using Tree = LTree<CaseName, Step>;
  return ps::withFastPath<Tree, S>(
      [&g, leaf = ps::decodeUtf8("<keyword>", g.leafWord)](
          ps::State<S>& s, std::size_t& errOffset) -> std::optional<Tree> {
        static const Parser<M> method = g.method();
        std::optional<Tree> t = fastProof(g, leaf, method, s, 0);
        errOffset = s.pos;
        return t;
      },
      scriptProofOf(g));
}

std::optional<ProofMethod> fastTraceMethod(ps::State<S>& s);

const ScriptGrammar<ProofStep<NoInfo>, ProofMethod>& scriptTraceGrammar() {
  static const ScriptGrammar<ProofStep<NoInfo>, ProofMethod> g{
      "SOLVED", Finished{Solved{}}, &proofMethod, &proofSkeleton, &fastTraceMethod};
  return g;
}
const ScriptGrammar<DiffProofStep<NoInfo>, DiffProofMethod>& scriptDiffGrammar() {
  static const ScriptGrammar<DiffProofStep<NoInfo>, DiffProofMethod> g{
      "MIRRORED", DiffMirrored{}, &diffProofMethod, &diffProofSkeleton};
  return g;
}

}  // namespace

Parser<CaseName> caseName() {
  static const Parser<CaseName> p = Parser<CaseName>([ws = whiteSpace()](ps::State<S>& s) {
    const std::size_t start = s.pos;
    std::size_t i = start;
    auto opensComment = [&](std::size_t k) {
      return s.text[k] == U'/' && k + 1 < s.size &&
             (s.text[k + 1] == U'/' || s.text[k + 1] == U'*');
    };
    while (i < s.size && !ps::isSpace(s.text[i]) && !opensComment(i)) ++i;
    if (i == start) {
      ps::Error e = ps::Error::at(start, ps::MessageKind::SysUnExpect,
                                  s.atEnd() ? ps::Text() : ps::Text::quoted(s.peek()));
      e.add(ps::MessageKind::Expect, "case name");
      return ps::Reply<CaseName>::failure(false, std::move(e));
    }
    CaseName name = ps::encodeUtf8(std::u32string_view(s.text + start, i - start));
    s.pos = i;
    ps::Reply<Unit> r = ws(s);
    if (!r.value) return ps::Reply<CaseName>::failure(true, std::move(r.err));
    return ps::Reply<CaseName>::success(std::move(name), true, std::move(r.err));
  });
  return p;
}

namespace {
// Whether a subterm goal may stand here. Most goals start with a fact, a name the signature does
// not know before "(": its term is that name alone, no "⊏" follows it, and the subterm goal fails
// without consuming, but only after the term parser has worked out why the name is no application.
bool mayBeSubtermGoal(const ps::State<S>& s) {
  if (s.atEnd() || !ps::isAlphaNum(s.peek())) return true;
  const std::size_t end = fast::nameEnd(s, s.pos + 1);
  std::size_t p = end;
  while (p < s.size && ps::isSpace(s.text[p])) ++p;
  if (p >= s.size || s.text[p] != U'(') return true;
  const std::u32string_view name(s.text + s.pos, end - s.pos);
  return fast::isReservedName(name) || lookupArity(s.user->sig, ps::encodeUtf8(name)).has_value();
}

// A fact's argument that is a message variable alone: the term `lnterm` reads there, without its
// levels (see `fast::loneVariable`).
std::optional<term::LNTerm> fastVarArgument(ps::State<S>& s) {
  std::optional<term::LVar> v = fast::loneVariable(s, &fast::msgVar);
  if (!v) return std::nullopt;
  return term::LNTerm::lit(LNLit::var(std::move(*v)));
}

// The goals a proof names most, a premise ("F(t) ▶₀ #i") and an action ("F(t) @ #i"), read by
// hand where `goal` reads them by its premise or action alternative: no subterm goal may stand
// here, the fact has the plain shape `fastFact` reads, and ")" follows the time point, as it does
// inside "solve(". Nothing (give up) anywhere else.
std::optional<Goal> fastGoal(ps::State<S>& s, std::size_t& errOffset) {
  if (mayBeSubtermGoal(s)) return std::nullopt;
  static const Parser<term::LNTerm> termP = lnterm();
  const ParserState* user = s.user;
  std::optional<LNFact> f = fact_detail::fastFact<term::LNTerm>(
      s, [user](ps::State<S>& st) -> std::optional<term::LNTerm> {
        if (std::optional<term::LNTerm> v = fastVarArgument(st)) return v;
        ps::Reply<term::LNTerm> t = termP(st);
        if (!t.value || st.user != user) return std::nullopt;
        return std::move(t.value);
      });
  if (!f || s.atEnd()) return std::nullopt;
  std::optional<Goal> g;
  if (s.peek() == U'@') {
    ++s.pos;
    if (!fast::skipSpaces(s)) return std::nullopt;
    std::optional<term::LVar> v = fast::nodeVar(s);
    if (!v) return std::nullopt;
    g.emplace(ActionG{std::move(*v), std::move(*f)});
  } else if (s.peek() == U'▶') {
    ++s.pos;
    if (!fast::skipSpaces(s)) return std::nullopt;
    // Up to 18 digits always fit the index; a longer one is left for its range check.
    std::int64_t n = 0;
    const std::size_t digits = s.pos;
    for (; !s.atEnd() && s.peek() >= U'₀' && s.peek() <= U'₉'; ++s.pos)
      if (s.pos - digits < 18) n = n * 10 + (s.peek() - U'₀');
    if (s.pos == digits || s.pos - digits > 18 || !fast::skipSpaces(s)) return std::nullopt;
    std::optional<term::LVar> v = fast::nodeVar(s);
    if (!v) return std::nullopt;
    g.emplace(PremiseG{NodePrem{std::move(*v), PremIdx{n}}, std::move(*f)});
  } else {
    return std::nullopt;
  }
  if (s.atEnd() || s.peek() != U')') return std::nullopt;
  errOffset = s.pos;
  return g;
}

// `proofMethod` where it reads a method of one word, or "solve(" and a goal `fastGoal` reads, then
// ")". The keywords are tried in the order of `proofMethod`, which runs the first that stands here.
std::optional<ProofMethod> fastTraceMethod(ps::State<S>& s) {
  static const std::pair<std::u32string_view, ProofMethod> words[] = {
      {U"sorry", Sorry{}},
      {U"simplify", Simplify{}},
      {U"solve", Sorry{}},  // its goal is read below
      {U"contradiction", Finished{Contradictory{}}},
      {U"induction", Induction{}},
      {U"INVALIDATED", Invalidated{}},
      {U"UNFINISHABLE", Finished{Unfinishable{}}},
  };
  const std::size_t start = s.pos;
  for (const auto& [word, method] : words) {
    if (s.size - s.pos < word.size() || std::u32string_view(s.text + s.pos, word.size()) != word)
      continue;
    if (fast::word(s, word) <= 0) break;
    if (word != U"solve") return method;
    if (s.atEnd() || s.peek() != U'(') break;
    ++s.pos;
    std::size_t errOffset = 0;
    std::optional<Goal> g;
    if (!fast::skipSpaces(s) || !(g = fastGoal(s, errOffset))) break;
    ++s.pos;  // the ")" that `fastGoal` saw
    if (!fast::skipSpaces(s)) break;
    return ProofMethod{SolveGoal{std::move(*g)}};
  }
  s.pos = start;
  return std::nullopt;
}

}  // namespace

Parser<Goal> goal() {
  static const Parser<Goal> p = [] {
    using Alt = ps::Alternative<Goal, S>;
    const std::vector<Parser<Goal>> goals{scriptSubtermGoal(), scriptPremiseGoal(),
                                          scriptActionGoal(),  scriptChainGoal(),
                                          scriptDisjGoal(),    scriptSplitGoal()};
    std::vector<Alt> alts{Alt{goals[0], mayBeSubtermGoal}};
    for (std::size_t i = 1; i < goals.size(); ++i) alts.push_back(Alt{goals[i], {}});
    return ps::withFastPath<Goal, S>(
        &fastGoal, ps::choiceBy<Goal, S>(std::move(alts), ps::choice<Goal, S>(goals)));
  }();
  return p;
}

Parser<ProofMethod> proofMethod() {
  static const Parser<ProofMethod> p = keywordChoice<ProofMethod>({
      {"sorry", scriptWord<ProofMethod>("sorry", Sorry{})},
      {"simplify", scriptWord<ProofMethod>("simplify", Simplify{})},
      {"solve",
       ps::then(symbol_("solve"),
                parens(ps::fmap([](Goal g) { return ProofMethod{SolveGoal{std::move(g)}}; },
                                ps::lazy<Goal, S>([] { return goal(); }))))},
      {"contradiction", scriptWord<ProofMethod>("contradiction", Finished{Contradictory{}})},
      {"induction", scriptWord<ProofMethod>("induction", Induction{})},
      {"INVALIDATED", scriptWord<ProofMethod>("INVALIDATED", Invalidated{})},
      {"UNFINISHABLE", scriptWord<ProofMethod>("UNFINISHABLE", Finished{Unfinishable{}})},
  });
  return p;
}

Parser<DiffProofMethod> diffProofMethod() {
  static const Parser<DiffProofMethod> p = keywordChoice<DiffProofMethod>({
      {"sorry", scriptWord<DiffProofMethod>("sorry", DiffSorry{})},
      {"rule-equivalence", scriptWord<DiffProofMethod>("rule-equivalence", DiffRuleEquivalence{})},
      {"backward-search", scriptWord<DiffProofMethod>("backward-search", DiffBackwardSearch{})},
      // The printer writes a solved step inside "step(" as "SOLVED", which no trace method
      // keyword reads: accepted here so that printed diff proofs read back.
      {"step",
       ps::then(
           symbol_("step"),
           parens(ps::fmap(
               [](ProofMethod m) { return DiffProofMethod{DiffBackwardSearchStep{std::move(m)}}; },
               ps::alt(proofMethod(), scriptWord<ProofMethod>("SOLVED", Finished{Solved{}})))))},
      {"ATTACK", scriptWord<DiffProofMethod>("ATTACK", DiffAttack{})},
      {"UNFINISHABLEdiff", scriptWord<DiffProofMethod>("UNFINISHABLEdiff", DiffUnfinishable{})},
  });
  return p;
}

Parser<ProofSkeleton> proofSkeleton() {
  static const Parser<ProofSkeleton> p = scriptProofs(scriptTraceGrammar());
  return p;
}

Parser<DiffProofSkeleton> diffProofSkeleton() {
  static const Parser<DiffProofSkeleton> p = scriptProofs(scriptDiffGrammar());
  return p;
}

Parser<ProofSkeleton> startProofSkeleton() {
  static const Parser<ProofSkeleton> p =
      Parser<ProofSkeleton>([solved = symbol_("SOLVED"), proof = proofSkeleton()](ps::State<S>& s) {
        const ps::Mark m = ps::mark(s);
        if (solved(s).value) {
          return ps::Reply<ProofSkeleton>::failure(
              true,
              ps::Error::at(m.pos, ps::MessageKind::Message, "SOLVED without a proof was found."));
        }
        ps::reset(s, m);
        return proof(s);
      });
  return p;
}

}  // namespace diduro::reader
