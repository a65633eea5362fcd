/*
 * Maps the short identifiers of heuristic texts to goal rankings and back, and gives rankings
 * their descriptions, tactic names and oracle paths. The identifier tables are the base: the
 * listings, the lookups and the search in prettyGoalRanking read them, and filterHeuristic cuts a
 * text into identifiers and looks each one up in the table of its theory kind. Rankings come out
 * of the tables with the default oracle or the default tactic, and the map functions below replace
 * that payload later. Tables and listings are function-local statics, built on first use and
 * constant afterwards, so call order does not matter and returned references stay valid.
 */
#include "Diduro/Constraint/Heuristics.hpp"

#include <filesystem>
#include <system_error>

#include "utils/Fatal.hpp"
#include "utils/Utf8.hpp"

namespace diduro {

// ---- tactic blocks --------------------------------------------------------------------------

namespace {

template <class Block>
void showBlock(std::string& out, const std::string& ranking, const std::vector<std::string>& preds,
               bool quote) {
  // The separator is written even when there is nothing on either side of it, so an empty block
  // gives " _ ". With ranking "r" and texts a and b the result is "r _ a, b", or with quote set "r
  // _ \"a\", \"b\"".
  out += ranking;
  out += " _ ";
  bool first = true;
  for (const auto& p : preds) {
    if (!first) out += ", ";
    first = false;
    if (quote) {
      utils::showString(out, p);
    } else {
      out += p;
    }
  }
}

}  // namespace

void showsPrec(std::string& out, int, const Prio& p) {
  showBlock<Prio>(out, p.stringRankingPrio, p.stringsPrio, false);
}
void showsPrec(std::string& out, int, const Deprio& p) {
  showBlock<Deprio>(out, p.stringRankingDeprio, p.stringsDeprio, true);
}

// The functions of a block cannot be written out, so the shown text is the whole encoding.
void encode(utils::Encoder& e, const Prio& p) {
  e.text(utils::show(p));
}
// The text is read and dropped. The read must stay, because it moves the decoder past this block
// to whatever was encoded after it.
Prio decode(utils::Decoder& d, utils::Tag<Prio>) {
  (void)d.text();
  return Prio{};
}
void encode(utils::Encoder& e, const Deprio& p) {
  e.text(utils::show(p));
}
// As for Prio: the text is consumed only to keep the decoder in step.
Deprio decode(utils::Decoder& d, utils::Tag<Deprio>) {
  (void)d.text();
  return Deprio{};
}

// ---- tactics --------------------------------------------------------------------------------

const Tactic& defaultTactic() {
  // Shared by every caller as a constant, so code that wants another name copies it first, as
  // filterHeuristic does.
  static const Tactic t{"default", SmartRanking{false}, {}, {}};
  return t;
}

// ---- identifier tables ----------------------------------------------------------------------

namespace {

GoalRanking tacticTemplate() {
  return InternalTacticRanking{false, defaultTactic()};
}

// Takes the table by value, so the erasures hit a copy and the shared static table passed in keeps
// its entries. A key that is not in the table is simply skipped.
GoalRankingTable without(GoalRankingTable t, std::initializer_list<const char*> keys) {
  for (const char* k : keys) t.erase(k);
  return t;
}

}  // namespace

// The key "{.}" is found only by a lookup of that exact text. In a heuristic text filterHeuristic
// handles the brace before any lookup, so "{.}" there is a call of a tactic named ".".
const GoalRankingTable& goalRankingIdentifiers() {
  static const GoalRankingTable t{
      {"s", SmartRanking{false}},
      {"S", SmartRanking{true}},
      {"o", OracleRanking{false, defaultOracle()}},
      {"O", OracleSmartRanking{false, defaultOracle()}},
      {"p", PlicoRanking{}},
      {"P", PlicoPKCS11Ranking{}},
      {"c", UsefulGoalNrRanking{}},
      {"C", GoalNrRanking{}},
      {"i", InjRanking{false}},
      {"I", InjRanking{true}},
      {"{.}", tacticTemplate()},
  };
  return t;
}

const GoalRankingTable& goalRankingIdentifiersNoOracle() {
  // Derived from the full table, so a ranking added there shows up here too unless its key is in
  // this list. A new ranking with an oracle or a tactic needs its key added.
  static const GoalRankingTable t = without(goalRankingIdentifiers(), {"o", "O", "{.}"});
  return t;
}

const GoalRankingTable& goalRankingIdentifiersDiff() {
  // Differs from the regular table in "s", which stands for SmartDiffRanking here, and in having
  // no "p", "P", "i" or "I"; those four are unknown identifiers in a diff theory.
  static const GoalRankingTable t{
      {"s", SmartDiffRanking{}},
      {"S", SmartRanking{true}},
      {"o", OracleRanking{false, defaultOracle()}},
      {"O", OracleSmartRanking{false, defaultOracle()}},
      {"c", UsefulGoalNrRanking{}},
      {"C", GoalNrRanking{}},
      {"{.}", tacticTemplate()},
  };
  return t;
}

const GoalRankingTable& goalRankingIdentifiersDiffNoOracle() {
  static const GoalRankingTable t = without(goalRankingIdentifiersDiff(), {"o", "O", "{.}"});
  return t;
}

const std::map<GoalRanking, char>& goalRankingToIdentifiersNoOracle() {
  // Not reversible: SmartRanking{false} and SmartDiffRanking share 's', so the character alone
  // does not tell which theory kind it came from.
  static const std::map<GoalRanking, char> t{
      {SmartRanking{false}, 's'}, {SmartDiffRanking{}, 's'},  {SmartRanking{true}, 'S'},
      {PlicoRanking{}, 'p'},      {PlicoPKCS11Ranking{}, 'P'}, {UsefulGoalNrRanking{}, 'c'},
      {GoalNrRanking{}, 'C'},     {InjRanking{false}, 'i'},    {InjRanking{true}, 'I'},
  };
  return t;
}

const std::vector<std::pair<std::string, GoalRanking>>& combinedIdentifiers() {
  static const std::vector<std::pair<std::string, GoalRanking>> t = [] {
    // Identifiers in both tables appear twice, which is harmless because the search takes the
    // first match. SmartDiffRanking is found only in the second part, and its identifier is "s" as
    // well.
    std::vector<std::pair<std::string, GoalRanking>> v(goalRankingIdentifiers().begin(),
                                                       goalRankingIdentifiers().end());
    v.insert(v.end(), goalRankingIdentifiersDiff().begin(), goalRankingIdentifiersDiff().end());
    return v;
  }();
  return t;
}

// ---- descriptions and listings --------------------------------------------------------------

namespace {

// The closing parenthesis belongs to the text; the callers open it with "(loop breakers ".
const char* loopBreakers(bool allowed) {
  return allowed ? "allowed)" : "delayed)";
}

// The oracle's path when it has a relative path; else the placeholder file name, under the
// working directory when there is one.
std::string oracleLocation(const Oracle& o) {
  static const std::string placeholder = "diduro_filename.oracle";
  if (o.oracleRelPath) return oraclePath(o);
  if (o.oracleWorkDir) return joinPosixPath(*o.oracleWorkDir, placeholder);
  return placeholder;
}

// Lines follow the key order of the map, so upper-case identifiers come before lower-case ones and
// "{.}" is last. One line reads "'C': Goals sorted according to their order of creation".
std::string listing(const GoalRankingTable& t) {
  std::string out;
  for (const auto& [id, r] : t) out += "'" + id + "': " + goalRankingName(r) + "\n";
  return out;
}

// The message laid out line by line: the lines of a listing never fit on one line together.
std::string unknownRanking(std::string_view id, const std::string& list) {
  std::string out = "Unknown proof method ranking '";
  out += id;
  out += "'. Use one of the following:\n";
  out += list;
  // The listing ends in a line feed, which is dropped so that the message does not end in an empty
  // line.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace

std::string goalRankingName(const GoalRanking& r) {
  std::string out = "Goals sorted according to ";
  std::visit(
      [&]<class R>(const R& x) {
        if constexpr (std::is_same_v<R, GoalNrRanking>) {
          out += "their order of creation";
        } else if constexpr (std::is_same_v<R, OracleRanking>) {
          out += "an oracle for ranking, located at " + oracleLocation(x.oracle);
        } else if constexpr (std::is_same_v<R, OracleSmartRanking>) {
          out += "an oracle for ranking based on 'smart' heuristic, located at " +
                 oracleLocation(x.oracle);
        } else if constexpr (std::is_same_v<R, InternalTacticRanking>) {
          out += "the tactic written in the theory file: " + x.tactic->_name;
        } else if constexpr (std::is_same_v<R, PlicoRanking>) {
          out += "heuristics adapted for processes";
        } else if constexpr (std::is_same_v<R, PlicoPKCS11Ranking>) {
          out += "heuristics adapted to a specific model of PKCS#11 expressed using PLICO. "
                 "deprecated.";
        } else if constexpr (std::is_same_v<R, UsefulGoalNrRanking>) {
          out += "their usefulness and order of creation";
        } else if constexpr (std::is_same_v<R, SmartRanking>) {
          // The explicit std::string is needed: the literal and the result of loopBreakers are
          // both character pointers, which cannot be added.
          out += std::string("the 'smart' heuristic (loop breakers ") +
                 loopBreakers(x.allowLoopBreakers);
        } else if constexpr (std::is_same_v<R, SmartDiffRanking>) {
          out += "the 'smart' heuristic (for diff proofs)";
        } else {
          // Makes a new alternative of GoalRanking fail to compile until it has a branch of its
          // own, instead of being described as an injective ranking.
          static_assert(std::is_same_v<R, InjRanking>);
          out += std::string("heuristics adapted to stateful injective protocols (loop breakers ") +
                 loopBreakers(x.allowLoopBreakers);
        }
      },
      r);
  return out;
}

const std::string& listGoalRankings(bool noOracle) {
  // Both texts are built on the first call, whichever one is asked for; later calls only choose
  // between them.
  static const std::string full = listing(goalRankingIdentifiers());
  static const std::string plain = listing(goalRankingIdentifiersNoOracle());
  return noOracle ? plain : full;
}

const std::string& listGoalRankingsDiff(bool noOracle) {
  static const std::string full = listing(goalRankingIdentifiersDiff());
  static const std::string plain = listing(goalRankingIdentifiersDiffNoOracle());
  return noOracle ? plain : full;
}

// ---- lookups --------------------------------------------------------------------------------

namespace {

std::optional<GoalRanking> lookup(const GoalRankingTable& t, std::string_view id) {
  // The map compares with the plain string order, which accepts no string_view as a key, so a
  // string is built for the search.
  auto it = t.find(std::string(id));
  if (it == t.end()) return std::nullopt;
  // The entry is copied out, so a caller may change its oracle or tactic without touching the
  // table.
  return it->second;
}

}  // namespace

std::optional<GoalRanking> stringToGoalRankingMay(bool noOracle, std::string_view id) {
  return lookup(noOracle ? goalRankingIdentifiersNoOracle() : goalRankingIdentifiers(), id);
}

std::optional<GoalRanking> stringToGoalRankingDiffMay(bool noOracle, std::string_view id) {
  return lookup(noOracle ? goalRankingIdentifiersDiffNoOracle() : goalRankingIdentifiersDiff(),
                id);
}

GoalRanking stringToGoalRanking(bool noOracle, std::string_view id) {
  if (auto r = stringToGoalRankingMay(noOracle, id)) return *r;
  throw RankingError(unknownRanking(id, listGoalRankings(noOracle)), 0);
}

GoalRanking stringToGoalRankingDiff(bool noOracle, std::string_view id) {
  if (auto r = stringToGoalRankingDiffMay(noOracle, id)) return *r;
  throw RankingError(unknownRanking(id, listGoalRankingsDiff(noOracle)), 0);
}

// ---- written forms --------------------------------------------------------------------------

std::string prettyGoalRanking(const GoalRanking& r) {
  // Tactics are answered before the search, since the table holds only the template named
  // "default" and a comparison by value would miss a tactic with any other name.
  if (const auto* t = std::get_if<InternalTacticRanking>(&r)) return "{" + t->tactic->_name + "}";
  const Oracle* oracle = nullptr;
  if (const auto* o = std::get_if<OracleRanking>(&r)) oracle = &o->oracle;
  if (const auto* o = std::get_if<OracleSmartRanking>(&r)) oracle = &o->oracle;
  for (const auto& [id, entry] : combinedIdentifiers()) {
    // An oracle ranking is matched by its alternative alone, because its path and quit flag may
    // differ from those of the table entry. Other rankings are compared by value, which is what
    // separates "s" from "S". An OracleRanking with the path "x" gives o "x", and one without a
    // path gives o "".
    if (oracle ? entry.index() == r.index() : entry == r) {
      if (!oracle) return id;
      return id + " \"" + oracle->oracleRelPath.value_or("") + "\"";
    }
  }
  // Not reached while the two tables together cover every ranking other than a tactic. A new
  // alternative without an identifier would end here.
  utils::unreachable("prettyGoalRanking");
}

std::string prettyGoalRankings(const std::vector<GoalRanking>& rs) {
  std::string out;
  for (std::size_t i = 0; i < rs.size(); ++i) {
    if (i > 0) out += ' ';
    out += prettyGoalRanking(rs[i]);
  }
  return out;
}

char goalRankingToChar(const GoalRanking& r) {
  const auto& t = goalRankingToIdentifiersNoOracle();
  // Oracle and tactic rankings have no entry, so they fall through to the fatal error below.
  if (auto it = t.find(r); it != t.end()) return it->second;
  utils::fatal("Unknown proof method ranking." + utils::show(r));
}

// ---- heuristic texts ------------------------------------------------------------------------

std::vector<GoalRanking> filterHeuristic(bool diff, std::string_view text) {
  std::vector<GoalRanking> out;
  std::size_t i = 0;
  std::size_t cp = 0;  // code points before i: the offset errors report
  while (i < text.size()) {
    // Tested before the lookup, because a lone "{" is no identifier of either table.
    if (text[i] == '{') {
      // The first closing brace ends the call, so a name cannot contain one, and braces do not
      // nest: "{a{b}" calls the tactic "a{b". When none follows, the error points at the opening
      // brace, since cp has not moved yet.
      const std::size_t close = text.find('}', i + 1);
      if (close == std::string_view::npos)
        throw RankingError("A call to a tactic is supposed to end by '}' ", cp);
      // In "s{ab}C" the brace is at i = 1 and close is 4, so the name is the 4 - 1 - 1 = 2 bytes
      // from position 2, "ab". An empty name, as in "{}", is accepted.
      const std::string_view name = text.substr(i + 1, close - i - 1);
      Tactic t = defaultTactic();
      t._name = std::string(name);
      out.push_back(InternalTacticRanking{false, std::move(t)});
      // Counts the code points of the whole call, both braces included, because a name outside
      // ASCII has more bytes than code points. In "s{ab}C" this takes cp from 1 to 5, the offset
      // of "C".
      std::size_t k = i;
      while (k <= close) {
        utils::nextCodePointLenient(text, k);
        ++cp;
      }
      i = close + 1;
      continue;
    }
    const std::size_t start = i;
    // Takes one whole code point, so an unknown character of several bytes appears complete in the
    // error message.
    utils::nextCodePointLenient(text, i);
    const std::string_view id = text.substr(start, i - start);
    // The argument false keeps the oracle identifiers available. Blanks are not skipped: "s C"
    // fails at offset 1, since a blank is in neither table.
    auto r = diff ? stringToGoalRankingDiffMay(false, id) : stringToGoalRankingMay(false, id);
    if (!r)
      throw RankingError(
          unknownRanking(id, diff ? listGoalRankingsDiff(false) : listGoalRankings(false)), cp);
    out.push_back(std::move(*r));
    ++cp;
  }
  return out;
}

const std::vector<GoalRanking>& defaultRankings(bool diff) {
  static const std::vector<GoalRanking> plain{SmartRanking{false}};
  static const std::vector<GoalRanking> forDiff{SmartDiffRanking{}};
  return diff ? forDiff : plain;
}

Heuristic defaultHeuristic(bool diff) {
  return Heuristic{defaultRankings(diff)};
}

// ---- ranking settings -----------------------------------------------------------------------

GoalRanking mapInternalTacticRanking(const std::function<Tactic(const Tactic&)>& f,
                                     const GoalRanking& r) {
  // Builds a new ranking around the result of f and carries the quit flag over. The old tactic is
  // passed as a constant, so other rankings that share it are not affected.
  if (const auto* t = std::get_if<InternalTacticRanking>(&r))
    return InternalTacticRanking{t->quit, f(*t->tactic)};
  return r;
}

GoalRanking mapOracleRanking(const std::function<Oracle(const Oracle&)>& f, const GoalRanking& r) {
  // The two oracle alternatives are handled apart so that each keeps its own kind and quit flag.
  if (const auto* o = std::get_if<OracleRanking>(&r)) return OracleRanking{o->quit, f(o->oracle)};
  if (const auto* o = std::get_if<OracleSmartRanking>(&r))
    return OracleSmartRanking{o->quit, f(o->oracle)};
  return r;
}

Tactic maybeSetInternalTacticName(const std::optional<std::string>& name, Tactic t) {
  if (name) t._name = *name;
  return t;
}

namespace {

// The last path component up to (not including) the first "." after its first character, then
// ".oracle": "dir/nsl.alt.lorx" and ".hidden.lorx" give "nsl.oracle" and ".hidden.oracle".
std::string derivedOracleName(std::string_view path) {
  // Without a slash the whole path is the component. A path that ends in a slash has an empty
  // component and gives ".oracle".
  const std::size_t slash = path.rfind('/');
  const std::string_view comp = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string_view stem = comp;
  if (!comp.empty()) {
    const std::size_t dot = comp.find('.', 1);
    if (dot != std::string_view::npos) stem = comp.substr(0, dot);
  }
  return std::string(stem) + ".oracle";
}

bool isNonDirectory(const std::string& name) {
  // status follows links, so a link to a directory is turned down and a link to a file is
  // accepted. The form with an error code reports failures through ec instead of throwing, and a
  // failed query gives the same answer as a missing file.
  std::error_code ec;
  const auto st = std::filesystem::status(name, ec);
  if (ec) return false;
  return std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

}  // namespace

std::vector<GoalRanking> defaultOracleNames(const std::string& theoryPath,
                                            const std::vector<GoalRanking>& rs) {
  // Without the test, an empty path would derive the name ".oracle" rather than leave the choice
  // to the fallback "oracle".
  const std::optional<std::string> derived =
      theoryPath.empty() ? std::nullopt : std::optional(derivedOracleName(theoryPath));
  const auto fill = [&](const Oracle& o) {
    // A path already set is kept, and returning here avoids the file query. For the theory
    // "dir/nsl.lorx" the name tested below is "nsl.oracle" in the working directory, not in dir.
    if (o.oracleRelPath) return o;
    const bool found = derived && isNonDirectory(*derived);
    return maybeSetOracleRelPath(found ? *derived : std::string("oracle"), o);
  };
  std::vector<GoalRanking> out;
  out.reserve(rs.size());
  for (const auto& r : rs) out.push_back(mapOracleRanking(fill, r));
  return out;
}

std::function<std::vector<GoalRanking>(const std::vector<GoalRanking>&)> defaultOracleNames(
    std::string theoryPath) {
  // The closure owns its copy of the path, so the returned function may outlive the caller's
  // string.
  return [p = std::move(theoryPath)](const std::vector<GoalRanking>& rs) {
    return defaultOracleNames(p, rs);
  };
}

bool usesOracle(const Heuristic& h) {
  // The first ranking of another kind settles the answer; with no rankings the loop does not run
  // and the result is true.
  for (const auto& r : h.rankings)
    if (!std::holds_alternative<OracleRanking>(r) && !std::holds_alternative<OracleSmartRanking>(r) &&
        !std::holds_alternative<InternalTacticRanking>(r))
      return false;
  return true;
}

}  // namespace diduro
