// The signature, item and heuristic declarations of theory files.
#include "Diduro/Text/Parser/Signature.hpp"

#include "utils/Fatal.hpp"

namespace diduro::text::parser {

namespace signature_detail {

namespace ps = utils::parsec;
using St = ps::State<ParserState>;

// ---- heuristics ---------------------------------------------------------------------------------

// Zero or more plain blanks: tabs and line breaks end a heuristic line.
Parser<Unit> blanks() {
  static const Parser<Unit> p = ps::skipMany(ps::char_<ParserState>(U' '));
  return p;
}

// `id` must be a key of the chosen table, since there is no fallback for a missing one.
const GoalRanking& rankingEntry(bool diff, const std::string& id) {
  const GoalRankingTable& t = diff ? goalRankingIdentifiersDiff() : goalRankingIdentifiers();
  return t.at(id);
}

// "\"path\"" and the blanks after it; a path without its closing quote fails after consuming.
Parser<std::string> oraclePath() {
  // At least one character is needed between the quotes, so an empty path fails too. Line breaks
  // are excluded, which keeps a path on a single line.
  static const Parser<std::string> p = ps::skipAfter(
      ps::between(ps::char_<ParserState>(U'"'), ps::char_<ParserState>(U'"'),
                  ps::fmap([](std::vector<char32_t>&& cs) { return ps::encodeUtf8(std::u32string(cs.begin(), cs.end())); },
                           ps::many1(ps::noneOf<ParserState>(U"\"\r\n")))),
      blanks());
  return p;
}

// Only the two oracle rankings carry an oracle; any other ranking comes back unchanged. A variant
// holds one alternative at a time, so at most one of the two branches runs and `path` is moved
// from only once.
GoalRanking withOracle(GoalRanking r, const std::optional<std::string>& workDir, std::optional<std::string> path) {
  if (auto* o = std::get_if<OracleRanking>(&r)) o->oracle = Oracle{workDir, std::move(path)};
  if (auto* o = std::get_if<OracleSmartRanking>(&r)) o->oracle = Oracle{workDir, std::move(path)};
  return r;
}

// The oracle item, as one unit: a malformed path gives the letter back to the letter run.
Parser<std::vector<GoalRanking>> oracleItem(bool diff, std::optional<std::string> workDir) {
  return ps::try_(ps::doP<std::vector<GoalRanking>, ParserState>(
      [diff, workDir](ps::Do<ParserState>& d) -> std::optional<std::vector<GoalRanking>> {
        // One letter is taken here, not a run: in "oo" each letter becomes an item of its own.
        auto c = d(ps::oneOf<ParserState>(U"oO"));
        if (!c) return {};
        if (!d.skip(blanks())) return {};
        // The path may be missing, and the oracle then holds the working directory and no path. A
        // path that opens but does not close has consumed input, so it fails the whole item
        // instead of counting as missing.
        auto path = d(ps::optionMaybe(oraclePath()));
        if (!path) return {};
        // Only "o" or "O" gets this far, so narrowing to `char` loses nothing. The letter is the
        // table key, and its case selects the entry.
        const std::string id(1, static_cast<char>(*c));
        return std::vector<GoalRanking>{withOracle(rankingEntry(diff, id), workDir, std::move(*path))};
      }));
}

// "{", blanks, then optionally a name closed by "}" and the blanks after it.
Parser<std::vector<GoalRanking>> tacticItem(bool diff) {
  // The name may contain blanks, and those just before the "}" stay part of it. Quotes, braces and
  // line breaks cannot occur in it.
  static const Parser<std::string> name = ps::skipAfter(
      ps::skipAfter(ps::fmap([](std::vector<char32_t>&& cs) { return ps::encodeUtf8(std::u32string(cs.begin(), cs.end())); },
                             ps::many1(ps::noneOf<ParserState>(U"\"\r\n{}"))),
                    ps::char_<ParserState>(U'}')),
      blanks());
  return ps::doP<std::vector<GoalRanking>, ParserState>(
      [diff](ps::Do<ParserState>& d) -> std::optional<std::vector<GoalRanking>> {
        if (!d(ps::char_<ParserState>(U'{'))) return {};
        if (!d.skip(blanks())) return {};
        // A name that starts but is not closed by "}" fails after consuming input, so the item is
        // rejected and not treated as nameless.
        auto n = d(ps::optionMaybe(name));
        if (!n) return {};
        // The table entry under "{.}" serves as the pattern: its `quit` value is kept, and its
        // tactic is passed on together with the name just read.
        GoalRanking r = rankingEntry(diff, "{.}");
        if (auto* t = std::get_if<InternalTacticRanking>(&r)) {
          // The right-hand side is built in full before `r` is overwritten. That order matters,
          // because `t` points into `r`.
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
    std::size_t end = start;
    while (end < s.size && ps::isAlpha(s.text[end])) ++end;
    // With no letter here the parser fails without consuming, which lets a repetition of items end
    // normally at this place.
    if (end == start) {
      ps::Error e = ps::Error::at(start, ps::MessageKind::SysUnExpect,
                                  s.atEnd() ? ps::Text() : ps::Text::quoted(s.peek()));
      return R::failure(false, std::move(e));
    }
    const std::string run = ps::encodeUtf8(std::u32string_view(s.text + start, end - start));
    std::vector<GoalRanking> out;
    try {
      // The whole run is translated at once, and a letter without a ranking is reported by an
      // exception, turned below into an ordinary parse failure.
      out = filterHeuristic(diff, run);
    } catch (const RankingError& e) {
      // The offset is counted from the start of the run: a run starting at position 10 with a bad
      // letter at offset 2 puts the error at 12. Failing as consumed keeps the caller from trying
      // something else instead.
      s.pos = start + e.offset();
      return R::failure(true, ps::Error::at(s.pos, ps::MessageKind::Message, s.run->text(e.what())));
    }
    s.pos = end;
    R after = ps::as(std::move(out), blanks())(s);
    // Letters were read even when no blank follows, but the reply of `blanks` knows only of
    // blanks. Without this the item could look as if it had read nothing, which a repetition must
    // not be given.
    after.consumed = true;
    return after;
  });
}

// The oracle item comes before the letter run, which would otherwise take the "o" and leave the
// path unread. It can come first because it gives back its input on failure.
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
        // The colon is read as a bare character followed by blanks only, so the first ranking must
        // stand on the same line.
        if (!d.skip(ps::char_<ParserState>(U':'))) return {};
        if (!d.skip(blanks())) return {};
        auto items = d(ps::many1(item));
        if (!items) return {};
        // Only after the last item may line breaks be skipped. Skipping them earlier would let a
        // ranking continue on the next line.
        if (!d.skip(ps::spaces<ParserState>())) return {};
        if (!d.skip(whiteSpace())) return {};
        // The items are flattened in the order written: an oracle item followed by a run of three
        // letters gives four rankings, the oracle first.
        std::vector<GoalRanking> out;
        for (auto& xs : *items)
          for (auto& x : xs) out.push_back(std::move(x));
        return out;
      });
}

}  // namespace signature_detail

// Reads a single item, which may still yield several rankings when it is a run of letters.
Parser<std::vector<GoalRanking>> goalRanking(bool diff, std::optional<std::string> workDir) {
  return signature_detail::goalRankingP(diff, std::move(workDir));
}
// Reads the whole declaration with its keyword, and fails unless at least one item follows the
// colon.
Parser<std::vector<GoalRanking>> heuristic(bool diff, std::optional<std::string> workDir) {
  return signature_detail::heuristicP(diff, std::move(workDir));
}

// ---- not yet written ----------------------------------------------------------------------------

Parser<OpenDiduro> preddeclaration(OpenDiduro) { utils::fatal("preddeclaration: not yet written"); }
OpenDiduro liftedAddPredicate(OpenDiduro, Predicate) { utils::fatal("liftedAddPredicate: not yet written"); }
Parser<std::vector<FunctionTyping>> functions() { utils::fatal("functions: not yet written"); }
const std::vector<BuiltinRow>& builtinTable() { utils::fatal("builtinTable: not yet written"); }
const std::vector<std::pair<std::string, const term::MaudeSig*>>& builtinsDiffNames() {
  utils::fatal("builtinsDiffNames: not yet written");
}
const std::vector<std::pair<std::string, std::vector<std::string>>>& reservedBuiltinTable() {
  utils::fatal("reservedBuiltinTable: not yet written");
}
Parser<OpenDiduro> builtins(OpenDiduro) { utils::fatal("builtins: not yet written"); }
Parser<Unit> diffbuiltins() { utils::fatal("diffbuiltins: not yet written"); }
Parser<OpenDiduro> options(OpenDiduro) { utils::fatal("options: not yet written"); }
Parser<Unit> equations() { utils::fatal("equations: not yet written"); }
Parser<OpenDiduro> export_(OpenDiduro) { utils::fatal("export_: not yet written"); }

}  // namespace diduro::text::parser
