// Lemma attributes, trace quantifiers, lemmas and diff lemmas.
#include "Diduro/Reader/Lemma.hpp"

#include <map>
#include <mutex>

#include "Diduro/Constraint/Heuristics.hpp"
#include "Diduro/Reader/Signature.hpp"
#include "Diduro/Theory/Module.hpp"
#include "utils/Utf8.hpp"

namespace diduro::reader {

namespace ps = utils::parsec;
using S = ParserState;

namespace lemma_parser {

namespace {

// `stripComments` over code units of any width: `keep(a, b)` is called for each range of the text
// kept, in order.
template <class Ch, class Keep>
void stripCommentsWith(std::basic_string_view<Ch> t, Keep keep) {
  auto startsComment = [&](std::size_t i) {
    return i + 1 < t.size() && t[i] == Ch('/') && (t[i + 1] == Ch('/') || t[i + 1] == Ch('*'));
  };
  std::size_t i = 0;
  while (i < t.size()) {
    const Ch c = t[i];
    if (c == Ch('"')) {
      std::size_t end = i + 1;
      while (end < t.size() && t[end] != Ch('"')) ++end;
      if (end < t.size()) ++end;
      keep(i, end);
      i = end;
    } else if (c == Ch('\n') && startsComment(i + 1)) {
      ++i;  // the line break goes with the comment after it
    } else if (startsComment(i) && t[i + 1] == Ch('/')) {
      while (i < t.size() && t[i] != Ch('\n')) ++i;
    } else if (startsComment(i)) {
      std::size_t close = i + 2;
      while (close + 1 < t.size() && !(t[close] == Ch('*') && t[close + 1] == Ch('/'))) ++close;
      if (close + 1 >= t.size()) break;
      i = close + 2;
      if (i < t.size() && t[i] == Ch('\n')) ++i;
    } else {
      // Up to the next character that may open a quote or a comment, at once.
      std::size_t j = i + 1;
      while (j < t.size() && t[j] != Ch('"') && t[j] != Ch('\n') && t[j] != Ch('/')) ++j;
      keep(i, j);
      i = j;
    }
  }
}

}  // namespace

Parser<ModuleType> moduleName() {
  static const Parser<ModuleType> p = [] {
    std::vector<Parser<ModuleType>> alts;
    // In declaration order: "lorxtyped" before "lorx", "proverifequiv" before "proverif".
    for (ModuleType m : allModuleTypes()) alts.push_back(ps::as(m, symbol_(moduleTypeText(m))));
    return ps::choice(std::move(alts));
  }();
  return p;
}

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

std::string sourceText(const char32_t* text, std::size_t from, std::size_t to) {
  if (to <= from) return {};
  // Stripped straight from the decoded input: the comment and quote marks are ASCII, which no
  // byte of a longer UTF-8 sequence is, so stripping before encoding keeps what stripping the
  // encoded text keeps, without encoding the comments and copying the text twice.
  // Written to a buffer of the thread's that holds the longest encoding, then copied once into a
  // string of its size: the lemma keeps the text, so it should not keep the slack.
  const std::u32string_view t(text + from, to - from);
  thread_local std::string buffer;
  if (buffer.size() < 4 * t.size()) buffer.resize(4 * t.size());
  char* o = buffer.data();
  stripCommentsWith(t, [&](std::size_t a, std::size_t b) {
    for (; a < b; ++a) o = utils::putUtf8(o, t[a]);
  });
  return std::string(buffer.data(), static_cast<std::size_t>(o - buffer.data()));
}

}  // namespace lemma_parser

Parser<LemmaAttribute> lemmaAttribute(bool diff, WorkDir workDir) {
  using A = LemmaAttribute;
  Parser<A> hide = ps::fmap([](std::string&& n) { return A(HideLemma{std::move(n)}); },
                            ps::then(symbol_("hide_lemma"), ps::then(opEqual(), identifier())));
  Parser<A> heuristic = ps::fmap(
      [](std::vector<std::vector<GoalRanking>>&& words) {
        std::vector<GoalRanking> all;
        for (auto& w : words) all.insert(all.end(), w.begin(), w.end());
        return A(LemmaHeuristic{std::move(all)});
      },
      ps::then(symbol_("heuristic"),
               ps::then(opEqual(), ps::many1(goalRanking(diff, std::move(workDir))))));
  Parser<A> output =
      ps::fmap([](std::vector<ModuleType>&& ms) { return A(LemmaModule{std::move(ms)}); },
               ps::then(symbol_("output"), ps::then(opEqual(), list(lemma_parser::moduleName()))));
  return ps::choice<A, S>({lemma_parser::typing(), ps::as(A(SourceLemma{}), symbol_("sources")),
                           ps::as(A(ReuseLemma{}), symbol_("reuse")),
                           ps::as(A(ReuseDiffLemma{}), symbol_("diff_reuse")),
                           ps::as(A(InvariantLemma{}), symbol_("use_induction")), hide, heuristic,
                           output, ps::as(A(LHSLemma{}), symbol_("left")),
                           ps::as(A(RHSLemma{}), symbol_("right"))});
}

namespace lemma_parser {
namespace {

// The bracketed attribute list as the choice above reads it, for the attributes written as one
// word and "hide_lemma=": nothing (give up) at any other attribute, at "typing" (it warns), and at
// anything the list would not read on from. What follows a word must end it, so that no
// alternative could have read a prefix of it.
std::optional<std::vector<LemmaAttribute>> fastAttributes(ps::State<S>& s, std::size_t& errOffset) {
  using A = LemmaAttribute;
  auto at = [&s](char32_t c) { return !s.atEnd() && s.peek() == c; };
  if (!at(U'[')) return std::nullopt;
  ++s.pos;
  if (!fast::skipSpaces(s)) return std::nullopt;
  std::vector<A> out;
  while (!at(U']')) {
    const std::size_t start = s.pos;
    s.pos = fast::nameEnd(s, s.pos);
    const std::u32string_view word(s.text + start, s.pos - start);
    if (!fast::skipSpaces(s)) return std::nullopt;
    if (word == U"sources") {
      out.emplace_back(SourceLemma{});
    } else if (word == U"reuse") {
      out.emplace_back(ReuseLemma{});
    } else if (word == U"diff_reuse") {
      out.emplace_back(ReuseDiffLemma{});
    } else if (word == U"use_induction") {
      out.emplace_back(InvariantLemma{});
    } else if (word == U"left") {
      out.emplace_back(LHSLemma{});
    } else if (word == U"right") {
      out.emplace_back(RHSLemma{});
    } else if (word == U"hide_lemma" && at(U'=')) {
      ++s.pos;
      if (!fast::skipSpaces(s) || s.atEnd() || !ps::isAlphaNum(s.peek())) return std::nullopt;
      const std::size_t nameStart = s.pos;
      s.pos = fast::nameEnd(s, s.pos);
      const std::u32string_view name(s.text + nameStart, s.pos - nameStart);
      if (fast::isReservedName(name)) return std::nullopt;
      out.emplace_back(HideLemma{ps::encodeUtf8(name)});
      if (!fast::skipSpaces(s)) return std::nullopt;
    } else {
      return std::nullopt;
    }
    if (at(U',')) {
      ++s.pos;
      if (!fast::skipSpaces(s)) return std::nullopt;
    } else if (!at(U']')) {
      return std::nullopt;
    }
  }
  ++s.pos;
  if (!fast::skipSpaces(s)) return std::nullopt;
  errOffset = s.pos;
  return out;
}

}  // namespace
}  // namespace lemma_parser

Parser<std::vector<LemmaAttribute>> lemmaAttributes(bool diff, WorkDir workDir) {
  return ps::withFastPath<std::vector<LemmaAttribute>, S>(
      &lemma_parser::fastAttributes,
      ps::option(std::vector<LemmaAttribute>{}, list(lemmaAttribute(diff, std::move(workDir)))));
}

Parser<TraceQuantifier> traceQuantifier() {
  static const Parser<TraceQuantifier> p =
      ps::option(AllTraces, ps::alt(ps::as(AllTraces, symbol_("all-traces")),
                                    ps::as(ExistsTrace, symbol_("exists-trace"))));
  return p;
}

std::string stripComments(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  lemma_parser::stripCommentsWith(
      t, [&](std::size_t a, std::size_t b) { out.append(t.substr(a, b - a)); });
  return out;
}

namespace lemma_parser {
// One parser per working directory: the theory reader asks again for every lemma.
template <class L, class Make>
Parser<L> perWorkDir(const WorkDir& workDir, Make make) {
  static std::mutex m;
  static std::map<WorkDir, Parser<L>> built;
  const std::lock_guard<std::mutex> lock(m);
  auto it = built.find(workDir);
  if (it == built.end()) it = built.emplace(workDir, make()).first;
  return it->second;
}
}  // namespace lemma_parser

Parser<ProtoLemma<SyntacticLNFormula, ProofSkeleton>> lemma(WorkDir workDir) {
  using L = ProtoLemma<SyntacticLNFormula, ProofSkeleton>;
  return lemma_parser::perWorkDir<L>(workDir, [&] { return protoLemma(lnFormula(), workDir); });
}

Parser<ProtoLemma<LNFormula, ProofSkeleton>> plainLemma(WorkDir workDir) {
  using L = ProtoLemma<LNFormula, ProofSkeleton>;
  return lemma_parser::perWorkDir<L>(workDir, [&] { return protoLemma(plainFormula(), workDir); });
}

Parser<ProtoLemma<LNFormula, ProofSkeleton>> lemmaWithMsig(const term::MaudeSig&, WorkDir workDir) {
  return plainLemma(std::move(workDir));
}

Parser<DiffLemma<DiffProofSkeleton>> diffLemma(WorkDir workDir,
                                               std::optional<utils::TraceChannels> channels) {
  using L = DiffLemma<DiffProofSkeleton>;
  return ps::doP<L, S>(
      [channels = std::move(channels), kw = symbol_("diffLemma"), name = identifier(),
       attrs = lemmaAttributes(true, std::move(workDir)), colon = colon(),
       proof =
           ps::option(unprovenDiffProof(), diffProofSkeleton())](ps::Do<S>& d) -> std::optional<L> {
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

}  // namespace diduro::reader
