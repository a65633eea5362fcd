// The diff theory reader: its entry points and the item alternatives of its loop. Its terms are
// always read in diff mode, oracles without a program are named after the file as the trace reader
// names them, and the theory directory is that of the top-level file also inside included files.
#include <optional>
#include <utility>

#include "Diduro/Reader/Lemma.hpp"
#include "Diduro/Reader/Macro.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Reader/Preprocessor.hpp"
#include "Diduro/Reader/Restriction.hpp"
#include "Diduro/Reader/Rule.hpp"
#include "Diduro/Reader/Signature.hpp"
#include "Diduro/Reader/Tactics.hpp"
#include "Diduro/Reader/TextAfterEnd.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"

namespace diduro::reader {

namespace diff_theory_reader {

using namespace preprocessor;

// Reads a diff theory item by item, passing one `OpenDiffDiduro` along by move. The public entry
// points all go through `read`, which prepares the parser state, the name index and a `DiffItems`,
// and lets the item loop drive them. `alternatives` picks a parser by the item's first word and
// hands the result to an adder that checks names against the index, which `item` then brings up to
// date. Declarations change the parser state's signature rather than the theory, so `finish` has
// to run once after the last item.
class DiffItems : Steps<OpenDiffDiduro> {
 public:
  using Thy = OpenDiffDiduro;
  // The index is held by reference and must outlive this object. `try_` lets a lemma that fails
  // partway count as having consumed nothing, so `alternatives` can go on to the later readers
  // from the same place.
  DiffItems(DiffDiduroIndex& idx, WorkDir dir)
      : idx_(idx),
        heuristic_(heuristic(true, dir)),
        lemma_(ps::try_(plainLemma(dir))),
        diffLemma_(diffLemma(dir)) {}

  // Syncs from the theory in the reply, not from `thy`, which has been moved from by then. Syncing
  // here also covers the items appended without an indexed adder, such as macros and formal
  // comments.
  ps::Reply<Thy> item(St& s, const std::optional<std::string>& path, Thy& thy) {
    ps::Reply<Thy> r = alternatives(s, path, thy);
    if (r.value) idx_.sync(*r.value);
    return r;
  }

  // The words an item starts with, the likely ones first: what a misspelt word is held against.
  static const std::vector<std::string_view>& itemKeywords() {
    // Keep in step with the words tested in `alternatives`. "functions" and "function" share one
    // test there, and "end" has no alternative of its own.
    static const std::vector<std::string_view> words = {
        "rule",      "lemma",  "diffLemma", "restriction", "builtins", "functions", "function",
        "equations", "macros", "heuristic", "tactic",      "axiom",    "end"};
    return words;
  }

  ps::Error itemsError(St& s) const {
    // Same order as in `alternatives`. The list is static and shared by all instances, so it
    // cannot use the directory of one of them and passes none; the values read are dropped by
    // `void_`.
    static const std::vector<Parser<Unit>> probes = {ps::void_(heuristic(true, std::nullopt)),
                                                     ps::void_(tactic(true)),
                                                     diffbuiltins(),
                                                     ps::void_(functions()),
                                                     equations(),
                                                     ps::void_(macros()),
                                                     ps::void_(diffRestriction()),
                                                     ps::void_(legacyDiffAxiom()),
                                                     ps::void_(ps::try_(plainLemma(std::nullopt))),
                                                     ps::void_(diffLemma(std::nullopt)),
                                                     ps::void_(diffRule()),
                                                     ps::void_(intrRule()),
                                                     ps::void_(formalComment())};
    return probeError(s, probes);
  }

  // As the trace reader: the signature of the last declaring item or included file, copied into the
  // theory once at the end.
  void adopt(Thy&, const ParserState& st) { sig_ = st.sig; }
  // With no declaring item and no included file `sig_` is empty, and the theory keeps the
  // signature it was created with.
  void finish(Thy& thy) const {
    if (sig_) thy._diffThySignature = SignaturePure{*sig_};
  }

 private:
  // Overwrites instead of merging, since the parser state's signature already includes the earlier
  // declarations.
  void refresh(St& s, Thy&) { sig_ = s.user->sig; }
  std::optional<StateSig> sig_;

  // On success the theory is in the reply and `thy` is left moved from. A failure that consumed
  // nothing means that no alternative fitted; one that consumed input ends the search at once.
  ps::Reply<Thy> alternatives(St& s, const std::optional<std::string>& path, Thy& thy) {
    if (s.atEnd()) return ps::Reply<Thy>::failure(false, ps::Error::unknown(s.pos));
    const ps::Mark m = ps::mark(s);
    // Oracle rankings without a program get the default name for the file, as the trace reader
    // gives them: a theory printed with the name reads back with it.
    static const std::string noPath;
    const std::string& base = path ? *path : noPath;
    ps::Reply<Thy> r = ps::Reply<Thy>::failure(false, ps::Error::unknown(s.pos));
    // True means that `r` is final, either a success or a failure after consuming input, and the
    // caller returns it. Otherwise the input goes back to the item's start, so the next
    // alternative sees the same text.
    auto attempt = [&](bool starts, auto&& run) {
      if (!starts) return false;
      r = run();
      if (r.consumed || r.value) return true;
      ps::reset(s, m);
      return false;
    };
    auto at = [&](std::u32string_view word) { return startsWith(s, word); };

    if (attempt(at(U"heuristic"), [&] {
          auto h = heuristic_(s);
          if (!h.value) return fail(h);
          // Checked after the parse but before the assignment, so a second heuristic leaves the
          // first in place.
          if (!thy._diffThyHeuristic.empty())
            return refuse(s, h, "default heuristic already defined");
          thy._diffThyHeuristic = defaultOracleNames(base, *h.value);
          return accept(h, std::move(thy));
        }))
      return r;
    if (attempt(at(U"tactic"), [&] {
          static const Parser<Tactic> p = tactic(true);
          auto t = p(s);
          if (!t.value) return fail(t);
          thy._diffThyTactic.push_back(std::move(*t.value));
          return accept(t, std::move(thy));
        }))
      return r;
    // Declarations that only add to the signature.
    static const std::vector<std::pair<std::u32string_view, Parser<Unit>>> declarations = {
        {U"builtins", diffbuiltins()},
        {U"function", ps::void_(functions())},
        {U"equations", equations()}};
    // The theory passes through unchanged; only the signature copy is renewed, and only after a
    // successful read.
    for (const auto& declaration : declarations) {
      if (attempt(at(declaration.first), [&] {
            auto d = declaration.second(s);
            if (!d.value) return fail(d);
            refresh(s, thy);
            return accept(d, std::move(thy));
          }))
        return r;
    }
    if (attempt(at(U"macros"), [&] {
          static const Parser<std::vector<term::LNMacro>> p = macros();
          auto ms = p(s);
          if (!ms.value) return fail(ms);
          thy._diffThyItems.push_back(DiffMacroItem{std::move(*ms.value)});
          return accept(ms, std::move(thy));
        }))
      return r;
    static const std::vector<std::pair<std::u32string_view, Parser<ParseRestriction>>>
        restrictions = {{U"restriction", diffRestriction()}, {U"axiom", legacyDiffAxiom()}};
    // Both words yield a `ParseRestriction`, so they share the adder and its choice of sides. The
    // adder takes the theory by move and answers either a message or the theory, so a refusal
    // gives no theory back.
    for (const auto& reader : restrictions) {
      if (attempt(at(reader.first), [&] {
            auto x = reader.second(s);
            if (!x.value) return fail(x);
            return lifted(s, x, addParsedRestrictionDiff(idx_, std::move(thy), *x.value));
          }))
        return r;
    }
    if (attempt(at(U"lemma"), [&] {
          auto l = lemma_(s);
          if (!l.value) return fail(l);
          // Done before the lemma is added, so that when it goes to both sides each copy carries
          // the completed oracle names.
          for (auto& a : l.value->_lAttributes)
            if (auto* h = std::get_if<LemmaHeuristic>(&a))
              h->rankings = defaultOracleNames(base, h->rankings);
          return lifted(s, l, addParsedLemmaDiff(idx_, std::move(thy), *l.value));
        }))
      return r;
    if (attempt(at(U"diffLemma"), [&] {
          auto l = diffLemma_(s);
          if (!l.value) return fail(l);
          for (auto& a : l.value->_lDiffAttributes)
            if (auto* h = std::get_if<LemmaHeuristic>(&a))
              h->rankings = defaultOracleNames(base, h->rankings);
          return lifted(s, l, addParsedDiffLemma(idx_, std::move(thy), std::move(*l.value)));
        }))
      return r;
    if (attempt(at(U"rule"), [&] {
          static const Parser<DiffProtoRule> p = diffRule();
          auto x = p(s);
          if (!x.value) return fail(x);
          return lifted(s, x, addParsedDiffRule(idx_, std::move(thy), std::move(*x.value)));
        }))
      return r;
    // Reached for the same word when `diffRule` failed without consuming input: the text is then
    // tried as an intruder rule. Its adder returns the theory itself and has no refusal to lift.
    if (attempt(at(U"rule"), [&] {
          static const Parser<IntrRuleAC> p = intrRule();
          auto x = p(s);
          if (!x.value) return fail(x);
          return accept(x, addIntrRuleACsDiffAll({std::move(*x.value)}, std::move(thy)));
        }))
      return r;
    // Comes last because any letter can start a formal comment; placed earlier, it would be tried
    // on the text of every keyword item.
    if (attempt(ps::isAlpha(s.peek()), [&] {
          auto c = formalComment()(s);
          if (!c.value) return fail(c);
          return accept(c, addFormalCommentDiff(std::move(*c.value), std::move(thy)));
        }))
      return r;
    return ps::Reply<Thy>::failure(false, ps::Error::unknown(m.pos));
  }

  DiffDiduroIndex& idx_;
  // These three parsers depend on the theory directory, so they are built per instance, unlike the
  // static ones inside `alternatives`.
  Parser<std::vector<GoalRanking>> heuristic_;
  Parser<ProtoLemma<LNFormula, ProofSkeleton>> lemma_;
  Parser<DiffLemma<DiffProofSkeleton>> diffLemma_;
};

// `afterEnd` is written only when a theory was read and input remains, so callers clear it
// beforehand.
ParseResult<OpenDiffDiduro> read(ParserState state, const std::optional<std::string>& path,
                                 const std::string& sourceName, std::string_view bytes,
                                 std::optional<ps::SourcePos>* afterEnd = nullptr) {
  return runRead<OpenDiffDiduro>(
      std::move(state), path, sourceName, bytes, [&](St& s, ReadShared& shared) {
        // Taken from the flags alone and used just for the default theory; the signature below
        // gets diff mode in either case.
        const bool diff = s.user->flags->contains("diff");
        // The terms of a diff theory are read in diff mode whatever the flags say.
        ParserState next = *s.user;
        next.sig = term::mappend(next.sig, term::enableDiffMaudeSig(term::memptyMaudeSig()));
        s.user = s.run->keep(std::move(next));
        // Declared before `kind`, which keeps a reference to it.
        DiffDiduroIndex idx;
        DiffItems kind(idx, path ? WorkDir(directoryOf(*path)) : std::nullopt);
        ItemLoop<DiffItems> loop(kind, shared);
        auto whole =
            wholeTheory(s, loop, path, [&](std::string name, std::optional<std::string> config) {
              OpenDiffDiduro thy = defaultOpenDiffDiduro(diff);
              thy._diffThyName = std::move(name);
              thy._diffThyInFile = path.value_or("");
              if (config) thy._diffThyItems.push_back(DiffConfigBlockItem{std::move(*config)});
              // Indexes what the new theory already holds, the configuration block included,
              // before the first item is checked against it.
              idx.sync(thy);
              return thy;
            });
        if (whole.value) kind.finish(*whole.value);
        // "end" is read with the white space and comments after it: what is left was never read.
        if (whole.value && afterEnd && s.pos < s.size) *afterEnd = s.run->input->position(s.pos);
        return whole;
      });
}

}  // namespace diff_theory_reader

// Throws `ParseFailure` when reading fails, where the string versions return the error in the
// result.
OpenDiffDiduro parseOpenDiffDiduro(const std::vector<std::string>& flags, const std::string& path) {
  const std::string bytes = preprocessor::readTopLevelFile(path);
  auto r = diff_theory_reader::read(initialState(flags), path, path, bytes);
  if (r.index() == 0) throw ParseFailure(std::move(std::get<0>(r)));
  return std::move(std::get<1>(r));
}

// Without a path there is no theory directory, and positions are reported under a placeholder
// source name.
ParseResult<OpenDiffDiduro> parseOpenDiffDiduroString(const std::vector<std::string>& flags,
                                                      std::string_view text) {
  return diff_theory_reader::read(initialState(flags), std::nullopt, "<unknown source>", text);
}

// Clears `textAfterEnd` first, so a position from an earlier call cannot be taken for one of this
// file; it stays empty when nothing follows the theory.
OpenDiffDiduro parseOpenDiffDiduro(const std::vector<std::string>& flags, const std::string& path,
                                   std::optional<utils::parsec::SourcePos>& textAfterEnd) {
  const std::string bytes = preprocessor::readTopLevelFile(path);
  textAfterEnd.reset();
  auto r = diff_theory_reader::read(initialState(flags), path, path, bytes, &textAfterEnd);
  if (r.index() == 0) throw ParseFailure(std::move(std::get<0>(r)));
  return std::move(std::get<1>(r));
}

ParseResult<OpenDiffDiduro> parseOpenDiffDiduroString(
    const std::vector<std::string>& flags, std::string_view text,
    std::optional<utils::parsec::SourcePos>& textAfterEnd) {
  textAfterEnd.reset();
  return diff_theory_reader::read(initialState(flags), std::nullopt, "<unknown source>", text,
                                  &textAfterEnd);
}

}  // namespace diduro::reader
