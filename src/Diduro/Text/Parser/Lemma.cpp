// Lemma attributes, trace quantifiers, lemmas and diff lemmas.
#include "Diduro/Text/Parser/Lemma.hpp"

#include <map>
#include <mutex>

#include "Diduro/Constraint/Heuristics.hpp"
#include "Diduro/Text/Parser/Signature.hpp"
#include "Diduro/Theory/Module.hpp"

namespace diduro::text::parser {

namespace ps = utils::parsec;
using S = ParserState;

namespace lemma_parser {

// Reads lemmas of theory files: name, bracketed attributes and the parts that follow, for trace
// lemmas and diff lemmas. The attribute parsers are built from the working directory, which the
// heuristic attribute passes on to its rankings. Trace lemma parsers are therefore kept per
// directory and reused, while a diff lemma parser is built on each call. Separate helpers cut a
// stretch of the source text and strip its comments, leaving quoted text as written.
Parser<ModuleType> moduleName() {
  static const Parser<ModuleType> p = [] {
    std::vector<Parser<ModuleType>> alts;
    // In declaration order: "lorxtyped" before "lorx", "proverifequiv" before "proverif".
    for (ModuleType m : allModuleTypes()) alts.push_back(ps::as(m, symbol_(moduleTypeText(m))));
    return ps::choice(std::move(alts));
  }();
  return p;
}

// Reads the keyword "typing" as another spelling of "sources". The warning sits in the mapping
// function, so it is given when the keyword has been read, not when the parser is built, and the
// static guard keeps it to one time however many lemmas use it.
Parser<LemmaAttribute> typing() {
  static const Parser<LemmaAttribute> p = ps::fmap(
      [](Unit) {
        static utils::WarnOnce once;
        once.warn(std::string(kTypingWarning) + "\n");
        return LemmaAttribute(SourceLemma{});
      },
      symbol_("typing"));
  return p;
}

// The positions count characters of the decoded text, not bytes. An empty or reversed range gives
// an empty string, which also keeps the unsigned `to - from` from wrapping round.
std::string sourceText(const char32_t* text, std::size_t from, std::size_t to) {
  if (to <= from) return {};
  return stripComments(ps::encodeUtf8(std::u32string_view(text + from, to - from)));
}

}  // namespace lemma_parser

// Of all the attributes only the heuristic one depends on `diff` and the working directory. The
// flag picks the ranking table but does not restrict which attributes are accepted.
Parser<LemmaAttribute> lemmaAttribute(bool diff, WorkDir workDir) {
  using A = LemmaAttribute;
  Parser<A> hide = ps::fmap([](std::string&& n) { return A(HideLemma{std::move(n)}); },
                            ps::then(symbol_("hide_lemma"), ps::then(opEqual(), identifier())));
  Parser<A> heuristic = ps::fmap(
      [](std::vector<std::vector<GoalRanking>>&& words) {
        // Each ranking item gives a list of its own, so the lists are joined in reading order:
        // items of 2 and 1 rankings become one list of 3.
        std::vector<GoalRanking> all;
        for (auto& w : words) all.insert(all.end(), w.begin(), w.end());
        return A(LemmaHeuristic{std::move(all)});
      },
      ps::then(symbol_("heuristic"),
               ps::then(opEqual(), ps::many1(goalRanking(diff, std::move(workDir))))));
  Parser<A> output = ps::fmap([](std::vector<ModuleType>&& ms) { return A(LemmaModule{std::move(ms)}); },
                              ps::then(symbol_("output"), ps::then(opEqual(), list(lemma_parser::moduleName()))));
  return ps::choice<A, S>({lemma_parser::typing(), ps::as(A(SourceLemma{}), symbol_("sources")),
                           ps::as(A(ReuseLemma{}), symbol_("reuse")), ps::as(A(ReuseDiffLemma{}), symbol_("diff_reuse")),
                           ps::as(A(InvariantLemma{}), symbol_("use_induction")), hide, heuristic, output,
                           ps::as(A(LHSLemma{}), symbol_("left")), ps::as(A(RHSLemma{}), symbol_("right"))});
}

// A lemma without an attribute list gets an empty vector, so callers need not tell a missing list
// from an empty one.
Parser<std::vector<LemmaAttribute>> lemmaAttributes(bool diff, WorkDir workDir) {
  return ps::option(std::vector<LemmaAttribute>{}, list(lemmaAttribute(diff, std::move(workDir))));
}

// With neither keyword present the quantifier is `AllTraces`, and nothing is read.
Parser<TraceQuantifier> traceQuantifier() {
  static const Parser<TraceQuantifier> p =
      ps::option(AllTraces, ps::alt(ps::as(AllTraces, symbol_("all-traces")), ps::as(ExistsTrace, symbol_("exists-trace"))));
  return p;
}

// Walks the text once, copying quoted stretches whole and dropping comments. For "a // x", a line
// break and "b", the result is "a ", the line break and "b".
std::string stripComments(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  // Checks the length first, so it may be asked about an index at or past the end, as happens for
  // a line break that is the last character.
  auto startsComment = [&](std::size_t i) {
    return i + 1 < t.size() && t[i] == '/' && (t[i + 1] == '/' || t[i + 1] == '*');
  };
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '"') {
      // Quotes are handled before comments, so "//" inside a formula's quotes is kept. A quote
      // that never closes takes the rest of the text with it.
      const std::size_t close = t.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? t.size() : close + 1;
      out.append(t.substr(i, end - i));
      i = end;
    } else if (c == '\n' && startsComment(i + 1)) {
      ++i;  // the line break goes with the comment after it
    } else if (startsComment(i) && t[i + 1] == '/') {
      // The line break itself is not skipped: the next round sees it and either copies it or drops
      // it when another comment follows directly.
      const std::size_t nl = t.find('\n', i);
      i = nl == std::string_view::npos ? t.size() : nl;
    } else if (startsComment(i)) {
      const std::size_t close = t.find("*/", i + 2);
      if (close == std::string_view::npos) break;
      i = close + 2;
      if (i < t.size() && t[i] == '\n') ++i;
    } else {
      // Up to the next character that may open a quote or a comment, at once.
      std::size_t j = i + 1;
      while (j < t.size() && t[j] != '"' && t[j] != '\n' && t[j] != '/') ++j;
      // At least the character at `i` is copied, because the scan began one further on. A lone "/"
      // or a plain line break therefore cannot stall the loop.
      out.append(t.substr(i, j - i));
      i = j;
    }
  }
  return out;
}

namespace lemma_parser {
// One parser per working directory: the theory reader asks again for every lemma.
template <class L, class Make>
Parser<L> perWorkDir(const WorkDir& workDir, Make make) {
  // These statics belong to one instantiation of the template, so each result type and maker has a
  // map and a lock of its own.
  static std::mutex m;
  static std::map<WorkDir, Parser<L>> built;
  // The lock is held while `make` runs. A maker that came back to this same instantiation would
  // lock the mutex a second time, so it must not do so.
  const std::lock_guard<std::mutex> lock(m);
  auto it = built.find(workDir);
  if (it == built.end()) it = built.emplace(workDir, make()).first;
  return it->second;
}
}  // namespace lemma_parser

Parser<ProtoLemma<SyntacticLNFormula, ProofSkeleton>> lemma(WorkDir workDir) {
  using L = ProtoLemma<SyntacticLNFormula, ProofSkeleton>;
  // Capturing by reference is enough, since the maker is called, if at all, before `perWorkDir`
  // returns.
  return lemma_parser::perWorkDir<L>(workDir, [&] { return protoLemma(lnFormula(), workDir); });
}

Parser<ProtoLemma<LNFormula, ProofSkeleton>> plainLemma(WorkDir workDir) {
  using L = ProtoLemma<LNFormula, ProofSkeleton>;
  return lemma_parser::perWorkDir<L>(workDir, [&] { return protoLemma(plainFormula(), workDir); });
}

// The signature is ignored: the result is the same parser as `plainLemma` gives for that
// directory.
Parser<ProtoLemma<LNFormula, ProofSkeleton>> lemmaWithMsig(const term::MaudeSig&, WorkDir workDir) {
  return plainLemma(std::move(workDir));
}

// The attributes are read with the diff rankings, and a lemma with no proof after the colon gets
// the unproven diff proof.
Parser<DiffLemma<DiffProofSkeleton>> diffLemma(WorkDir workDir, std::optional<utils::TraceChannels> channels) {
  using L = DiffLemma<DiffProofSkeleton>;
  return ps::doP<L, S>([channels = std::move(channels), kw = symbol_("diffLemma"), name = identifier(),
                        attrs = lemmaAttributes(true, std::move(workDir)), colon = colon(),
                        proof = ps::option(unprovenDiffProof(), diffProofSkeleton())](ps::Do<S>& d) -> std::optional<L> {
    // This runs as soon as the parser is tried, ahead of the keyword, so the trace text can appear
    // even where no diff lemma follows.
    if (channels && channels->enabled("parser")) {
      static utils::WarnOnce once;
      once.warn("diffLemma");
    }
    if (!d.skip(kw)) return std::nullopt;
    auto n = d(name);
    if (!n) return std::nullopt;
    auto as = d(attrs);
    if (!as || !d.skip(colon)) return std::nullopt;
    auto p = d(proof);
    if (!p) return std::nullopt;
    return L{std::move(*n), std::move(*as), std::move(*p)};
  });
}

}  // namespace diduro::text::parser
