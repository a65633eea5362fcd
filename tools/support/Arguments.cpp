/*
 * Reads the front end's command line and holds its usage text. readProveArgs walks the arguments
 * once, has small readers turn each value into a number, size, time or ranking (or nothing when it
 * is malformed), and leaves the rendering options to readRenderArg. Rules that join two options
 * are checked after the walk, because options may come in any order. commandLineRankings runs
 * later and relies on the heuristic letters having passed that check. Errors in the prove
 * arguments are told on standard error and returned as false, not thrown.
 */
#include "tools/support/Arguments.hpp"

#include <cctype>
#include <filesystem>
#include <iostream>

#include "Diduro/Reader/Preprocessor.hpp"

namespace orvel {

namespace tp = diduro::reader;

// Adjacent literals join with nothing between them, so each printed line needs its own \n; where a
// line is split over two literals only the second has it. The option names, accepted values and
// limits are written out by hand here and read by the code below, so a change to an option belongs
// in both places.
const char* const kUsage =
    "usage: orvel prove FILE [-D FLAG]... [--lemma NAME]... [-c=N] [-s=N] [--maude PATH]\n"
    "                        [--summary] [--output FILE] [--diff] [--no-check] [--derivcheck]\n"
    "                        [--quit-on-warning] [--auto-sources] [--bound=N]\n"
    "                        [--stop-on-trace=mixed|dfs|bfs|seqdfs|none]\n"
    "                        [--heuristic=LETTERS]\n"
    "                        [--max-memory=SIZE] [--maude-timeout=SECONDS] [--threads=N]\n"
    "                        [--oracle-timeout=SECONDS|none]\n"
    "                        [--render LEMMA[/CASE/...] [--format dot|json|json-compact]\n"
    "                         [--level SLn] [--clustering] [--no-abbreviate] [--no-compress]\n"
    "                         [--show-auto-source] [--full-nodes]]\n"
    "       orvel term TEXT [--builtins a,b,...]\n"
    "       orvel formula TEXT [--builtins a,b,...]\n"
    "       orvel --help | --version\n"
    "prove: reads the theory FILE, closes it with Maude, proves its lemmas and prints the theory\n"
    "  with its proofs; the progress goes to standard error.\n"
    "  -D FLAG, -DFLAG         preprocessor flag (repeatable)\n"
    "  --lemma NAME, --lemma=NAME, --prove=NAME\n"
    "                          prove only this lemma (repeatable; a final * matches a prefix);\n"
    "                          none, or --prove alone: every lemma; one that matches no lemma\n"
    "                          is a bad command line\n"
    "  -c=N, -s=N              open-chains and saturation limits of the source precomputation\n"
    "  --maude PATH            the Maude program (default: maude)\n"
    "  --summary               one result line per lemma instead of the theory\n"
    "  --output FILE           write the output to FILE (left as it was when the run fails; a\n"
    "                          link's target is written, a FIFO or device in place)\n"
    "  --check                 check the theory's wellformedness before closing it (the default);\n"
    "                          the report goes to standard error, the run goes on and ends with\n"
    "                          one WARNING line\n"
    "  --no-check              skip the wellformedness checks\n"
    "  --derivcheck            before closing, report the rules whose variables the adversary "
    "cannot\n"
    "                          derive from their premises (one proof search per rule), on "
    "standard\n"
    "                          error\n"
    "  --quit-on-warning       the same as --check, but stop with status 1 after the warnings of\n"
    "                          either kind\n"
    "  --auto-sources          close with the automatic sources lemma where the sources are left\n"
    "                          with partial deconstructions\n"
    "  --bound=N               proof steps N steps below a lemma's root become sorry leaves\n"
    "  --stop-on-trace=mixed|dfs|bfs|seqdfs|none\n"
    "                          how a proof search looks for a trace. mixed (the default): the\n"
    "                          dfs search and depth-first dives (limit 4, doubled) take turns on\n"
    "                          one tree, a node deep in first cases, or in a diff proof one\n"
    "                          with a large graph, costing more turns; the trace shown is the\n"
    "                          first either meets, the same for every --threads.\n"
    "                          dfs: a level deeper each round, on all threads (its trace has\n"
    "                          the fewest steps); bfs: level by level, the tree cut at the\n"
    "                          first level with a trace; seqdfs: depth first without a limit\n"
    "                          on one thread (the first trace in case order); none: the whole\n"
    "                          tree is searched\n"
    "  --heuristic=LETTERS     the goal rankings of every lemma without a heuristic of its own\n"
    "  --threads=N             the threads closing and proving work on, at least 1 (default: all\n"
    "                          cores); the output is the same for every N\n"
    "  --max-memory=SIZE       stop a lemma's proof search when the resident memory reaches SIZE\n"
    "                          (bytes, or a number with K, M or G): the lemma's verdict is\n"
    "                          \"analysis incomplete (memory limit)\" and the run goes on\n"
    "                          (default: 9/10 of the physical memory or of the cgroup's limit,\n"
    "                          and before the system's memory or ulimit -v runs out)\n"
    "  --maude-timeout=SECONDS the CPU time one Maude query may take (default: none while "
    "closing,\n"
    "                          600 s while proving); past it the run stops with status 3\n"
    "  --oracle-timeout=SECONDS|none\n"
    "                          the time one call of an oracle program may take (default: 60 s);\n"
    "                          past it the oracle is killed and the run stops with status 3\n"
    "  --render LEMMA[/CASE/...]\n"
    "                          print only the constraint system of that proof step of the lemma,\n"
    "                          after proving; the lemma alone: where its proof found a trace (a\n"
    "                          diff lemma's attack: the side that has it), else where its proof\n"
    "                          splits into its cases; without --lemma only that lemma is proved;\n"
    "                          --output FILE then receives the rendering; not with --summary\n"
    "  --format dot|json|json-compact\n"
    "                          the rendering: Graphviz dot (default), indented or compact JSON\n"
    "  --level SLn             how far ordering atoms are reduced for display, SL0 to SL3 (SL2)\n"
    "  --clustering            cluster by similar rule names instead of by role\n"
    "  --no-abbreviate, --no-compress, --show-auto-source, --full-nodes\n"
    "                          no legend of abbreviated terms; keep the intruder's and fresh\n"
    "                          values' plumbing; show the AUTO_ actions of the automatic sources\n"
    "                          lemma (hidden by default); full nodes for intruder steps\n"
    "  --diff                  read FILE as a diff theory (flag diff set) and prove its side "
    "lemmas\n"
    "                          and diff lemmas, the default diff lemma Observational_equivalence\n"
    "                          among them (alongside the theory's own, unless one of them has "
    "that\n"
    "                          name); progress lines of side lemmas start with LHS: or RHS:\n"
    "FILE or TEXT - reads standard input (a theory's includes are then relative to the working\n"
    "  directory); -- ends the options.\n"
    "Exit status: 0 the run went through, whatever the verdicts; 1 unreadable theory or input, a\n"
    "lemma or restriction that is no guarded formula, output that cannot be written, or memory\n"
    "that ran out outside a lemma's search; 2 bad command line; 3 Maude or an oracle program\n"
    "cannot be started, fails or passes its deadline; 4 internal error; 128 + the first signal\n"
    "after SIGINT, SIGTERM, SIGHUP or SIGPIPE (during the proofs at once after the verdicts found\n"
    "so far, on standard output, the lemma being proved \"interrupted\").\n";

// A bad command line: after the reason, where the options are told.
int usage() {
  std::cerr << "orvel: see `orvel --help' for the commands and their options\n";
  // The exit status of a bad command line, so that a caller can simply return usage().
  return 2;
}

// Empty pieces are dropped, so "a,,b," gives a and b, and an empty string gives an empty list.
std::vector<std::string> splitCommas(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == ',') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last piece has no comma behind it to push it.
  if (!cur.empty()) out.push_back(cur);
  return out;
}

namespace {

// The options of --render; false when `args[i]` is none of them. Reads a value into `i`.
bool readRenderArg(const std::vector<std::string>& args, std::size_t& i, ProveArgs::Render& r,
                   std::optional<std::string>& error) {
  // Stays bound to the option itself while value() moves `i` on to the next argument.
  const std::string& a = args[i];
  // A value never starts with "-": `--render --format` lacks its lemma.
  auto value = [&](const std::string& opt) -> std::optional<std::string> {
    // To be called only once is() has matched: anything other than the bare option is then
    // `opt=...`, and the text behind the = is taken as it stands. `--format=json` gives "json",
    // `--render=` an empty string.
    if (a != opt) return a.substr(opt.size() + 1);
    if (i + 1 >= args.size() || args[i + 1].rfind('-', 0) == 0) return std::nullopt;
    // Leaves `i` on the value, so the caller's loop steps past it with its own increment.
    return args[++i];
  };
  // The = is part of the prefix, so `--formats` is not taken for `--format`.
  auto is = [&](const std::string& opt) { return a == opt || a.rfind(opt + "=", 0) == 0; };
  if (is("--render")) {
    r.step = value("--render");
    if (!r.step || r.step->empty()) error = "--render needs a lemma";
    // Returns before r.option is set at the end: --render is not one of the options that need
    // --render.
    return true;
  }
  if (is("--format")) {
    const auto v = value("--format");
    if (!v || (*v != "dot" && *v != "json" && *v != "json-compact")) {
      error = "--format needs dot, json or json-compact";
    } else {
      r.format = *v;
    }
  } else if (is("--level")) {
    const auto v = value("--level");
    // A missing value and an unreadable one both end as an empty level, so one message serves the
    // two.
    const auto level = v ? diduro::graph::readSimplificationLevel(*v) : std::nullopt;
    if (!level) {
      error = "--level needs a level SL0, SL1, SL2 or SL3";
    } else {
      r.graph._goSimplificationLevel = *level;
    }
  } else if (a == "--clustering") {
    r.graph._goClustering = true;
  } else if (a == "--no-abbreviate") {
    r.graph._goAbbreviate = false;
  } else if (a == "--no-compress") {
    r.graph._goCompress = false;
  } else if (a == "--show-auto-source") {
    r.graph._goShowAutoSource = false;  // the graph option hides them
  } else if (a == "--full-nodes") {
    r.fullNodes = true;
  } else {
    // Neither `i` nor `r` has changed here, so the caller can still report the argument as an
    // unknown option.
    return false;
  }
  // Keeps the first rendering option, without its value (`--format=json` is kept as `--format`),
  // for readProveArgs to name when no --render was given.
  if (!r.option) r.option = a.substr(0, a.find('='));
  return true;
}

// Accepts a letter or underscore, then letters, digits and underscores. The casts matter because
// the <cctype> functions are undefined for negative values, which a plain char above 127 may have.
bool isFlagName(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// A decimal limit, at least 0.
std::optional<utils::Integer> limitOf(const std::string& s) {
  // Signs and spaces are refused along with any other non-digit. The length is not bounded here,
  // so a caller that needs a machine integer has to bound it itself, as --bound does.
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  return utils::Integer::fromString(s);
}

// A size in bytes: digits, then optionally K, M or G (powers of 1024).
std::optional<std::size_t> sizeOf(const std::string& s) {
  std::size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  // At most 15 digits keep std::stoull within range, and at most one character may follow them:
  // "4K" passes, "4KB" does not.
  if (digits == 0 || digits > 15 || s.size() > digits + 1) return std::nullopt;
  std::size_t n = std::stoull(s.substr(0, digits));
  if (digits < s.size()) {
    const std::string units = "KMG";
    const std::size_t at =
        units.find(static_cast<char>(std::toupper(static_cast<unsigned char>(s[digits]))));
    if (at == std::string::npos) return std::nullopt;
    // K, M and G sit at 0, 1 and 2, giving shifts of 10, 20 and 30 bits: "4K" has at = 0 and
    // becomes 4 << 10 = 4096. Lower case works as well, through toupper.
    n <<= 10 * (at + 1);
  }
  // Zero is refused with or without a unit, so "0" and "0G" both fail.
  if (n == 0) return std::nullopt;
  return n;
}

// Seconds, with a fraction or without, more than 0.
std::optional<std::chrono::milliseconds> secondsOf(const std::string& s) {
  // Leaves only digits with at most one point and at least one digit, so std::stod has a number to
  // read: "5." and ".5" pass, "1e3", "-1" and "." do not.
  if (s.empty() || s.size() > 12 || s.find_first_not_of("0123456789.") != std::string::npos ||
      s.find('.') != s.rfind('.') || s == ".")
    return std::nullopt;
  const double x = std::stod(s);
  // Rounds to the nearest millisecond: "1.5" gives 1500. A value that rounds to nothing is refused
  // below, so "0.0004" (0.4 + 0.5, cut to 0) fails although it is more than 0.
  const auto ms = std::chrono::milliseconds(static_cast<long long>(x * 1000 + 0.5));
  if (ms.count() <= 0) return std::nullopt;
  return ms;
}

// A number of threads: decimal, from 1 to 4096.
std::optional<std::size_t> threadsOf(const std::string& s) {
  // Four digits at most keep std::stoul within range; the limits themselves are checked on the
  // number, so "0" and "5000" get this far and fail there.
  if (s.empty() || s.size() > 4 || s.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const std::size_t n = std::stoul(s);
  if (n < 1 || n > 4096) return std::nullopt;
  return n;
}

// The solution extractor a --stop-on-trace value names.
std::optional<diduro::SolutionExtractor> extractorOf(const std::string& s) {
  using diduro::SolutionExtractor;
  // These words also stand in the usage text and in the error message of --stop-on-trace.
  if (s == "mixed") return SolutionExtractor::CutMixed;
  if (s == "dfs") return SolutionExtractor::CutDFS;
  if (s == "bfs") return SolutionExtractor::CutBFS;
  if (s == "seqdfs") return SolutionExtractor::CutSingleThreadDFS;
  if (s == "none") return SolutionExtractor::CutNothing;
  return std::nullopt;
}

// The goal rankings of --heuristic's letters, one per letter, from the table of the theory's kind.
std::optional<std::vector<diduro::GoalRanking>> rankingsOf(const std::string& letters, bool diff) {
  // Without this an empty text would pass as a valid, empty list of rankings.
  if (letters.empty()) return std::nullopt;
  std::vector<diduro::GoalRanking> out;
  for (char c : letters) {
    // The lookups take a string, so each letter is looked up as a text of its own.
    const std::string id(1, c);
    auto r = diff ? diduro::stringToGoalRankingDiffMay(false, id)
                  : diduro::stringToGoalRankingMay(false, id);
    // One unknown letter refuses the whole text; the order of the letters is kept in the result.
    if (!r) return std::nullopt;
    out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace

namespace {

// The error_code overload makes a missing or unreachable path count as no file instead of
// throwing.
bool isFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// A bare `o` takes NAME.oracle from the working directory only, and runs the oracle in the
// theory's folder: from another folder the NAME.oracle beside the theory is passed over for
// that folder's `oracle`. Said where it would surprise: the file beside the theory exists, or
// the `oracle` run instead does not.
void explainOracleChoice(const std::string& file, const std::string& dir) {
  const std::size_t slash = file.rfind('/');
  const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  // The search starts at 1 so that a leading dot does not count as the start of an extension. The
  // name is cut at the first dot after that: `dir/a.b.spthy` gives `a.oracle`.
  const std::size_t dot = base.find('.', 1);
  const std::string name = (dot == std::string::npos ? base : base.substr(0, dot)) + ".oracle";
  // This path is relative, so it is looked up in the working directory; when it exists there, the
  // bare o takes it and there is nothing to explain.
  if (isFile(name)) return;
  // An empty dir means the theory was named without a folder, so the file name is used alone
  // rather than as `/oracle`, which would be the root directory.
  const auto in = [&dir](const std::string& f) { return dir.empty() ? f : dir + "/" + f; };
  const bool beside = isFile(in(name));
  // The plain case stays silent: no NAME.oracle was passed over and the `oracle` that will run
  // exists.
  if (!beside && isFile(in("oracle"))) return;
  std::cerr << "orvel: --heuristic: the oracle is " << in("oracle") << ", not " << name
            << ": a bare o takes NAME.oracle only from the working directory, which has no "
            << name;
  // Only where the file lies beside the theory does changing the working directory help, so only
  // then is it advised.
  if (beside)
    std::cerr << " (run orvel from " << (dir.empty() ? "." : dir) << " to use " << in(name) << ")";
  std::cerr << "\n";
}

}  // namespace

std::vector<diduro::GoalRanking> commandLineRankings(const std::string& letters, bool diff,
                                                     const std::string& file) {
  // The dereference relies on readProveArgs having accepted these letters for the same kind of
  // theory; letters that were not checked must not be passed in.
  std::vector<diduro::GoalRanking> rs = *rankingsOf(letters, diff);
  // Standard input has no folder or file name, so no working directory is set for the oracles and
  // no choice is explained.
  if (file == "-") return diduro::defaultOracleNames("", rs);
  const std::string dir = tp::preprocessor::directoryOf(file);
  bool bare = false;
  for (auto& r : rs)
    r = diduro::mapOracleRanking(
        [&dir, &bare](const diduro::Oracle& o) {
          // Noted while each oracle still is as its letter gave it, before defaultOracleNames runs
          // over the rankings; one oracle without a path is enough to set it for good.
          bare = bare || !o.oracleRelPath;
          return diduro::maybeSetOracleWorkDir(dir, o);
        },
        r);
  rs = diduro::defaultOracleNames(file, rs);
  // Told once for the whole list, however many bare oracles it holds.
  if (bare) explainOracleChoice(file, dir);
  return rs;
}

// The reasons name the option and what it needs.
bool readProveArgs(const std::vector<std::string>& args, ProveArgs& out) {
  bool haveFile = false;
  bool optionsEnded = false;
  // Returns false so that each check can print its reason and leave in one statement. The caller
  // adds the pointer to --help through usage().
  auto bad = [](const std::string& why) {
    std::cerr << "orvel: " << why << "\n";
    return false;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    // valueOf may move `i` on to the value, but this reference stays on the option, so the
    // messages below can still name it.
    const std::string& a = args[i];
    // A value that starts with "-" is the next option, not this one's value (`--lemma --summary`).
    auto valueOf = [&](const std::string& opt, std::string& v) {
      if (a == opt) {
        if (i + 1 >= args.size()) return false;
        v = args[++i];
      } else {
        v = a.substr(opt.size() + 1);
      }
      // The test covers the = form too, so `--threads=-1` is refused here, before threadsOf sees
      // it.
      return !v.empty() && v[0] != '-';
    };
    auto is = [&](const std::string& opt) { return a == opt || a.rfind(opt + "=", 0) == 0; };
    std::string v;
    // A lone "-" is the theory on standard input, not an option. After `--` each argument counts
    // as a file, even one that starts with "-". Testing for an empty argument first makes a[0]
    // valid in the branches below.
    if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
      if (haveFile) return bad("more than one theory file");
      out.file = a;
      haveFile = true;
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "--help" || a == "-h") {
      // Returns at once, so neither the remaining arguments nor the need for a file is checked.
      // The caller has to look at help before it uses any other field.
      out.help = true;
      return true;
    } else if (a == "-D" || (a.rfind("-D", 0) == 0 && a.size() > 2)) {
      // Both `-D FLAG` and `-DFLAG` are read; the flag's name is checked the same way for either.
      if (a == "-D") {
        if (i + 1 >= args.size()) return bad("-D needs a flag");
        v = args[++i];
      } else {
        v = a.substr(2);
      }
      if (!isFlagName(v)) return bad("not a flag name: `" + v + "'");
      out.flags.push_back(v);
    } else if (is("--lemma")) {
      if (!valueOf("--lemma", v)) return bad("--lemma needs a name");
      out.lemmas.push_back(v);
    } else if (a == "--prove") {
    } else if (a.rfind("--prove=", 0) == 0) {
      // --prove takes a name only behind an =; alone it adds none, and an empty list stands for
      // every lemma.
      out.lemmas.push_back(a.substr(8));
    } else if (a.rfind("-c=", 0) == 0 || a.rfind("-s=", 0) == 0) {
      // The text behind `-c=` or `-s=` starts at 3, and the letter at 1 tells which of the two
      // limits it sets.
      auto n = limitOf(a.substr(3));
      if (!n) return bad("not a limit (a decimal number, at least 0): `" + a + "'");
      (a[1] == 'c' ? out.openChains : out.saturation) = *n;
    } else if (is("--maude")) {
      if (!valueOf("--maude", v)) return bad("--maude needs a path");
      out.maude = v;
    } else if (a == "--summary") {
      out.summary = true;
    } else if (a == "--check") {
      out.check = true;
    } else if (a == "--no-check") {
      out.check = false;
    } else if (a == "--auto-sources") {
      out.autoSources = true;
    } else if (is("--bound")) {
      // Twelve digits at most keep std::stoll below within range, which limitOf alone would not
      // ensure.
      if (!valueOf("--bound", v) || !limitOf(v) || v.size() > 12)
        return bad("--bound needs a number of steps");
      out.bound = std::stoll(v);
    } else if (is("--stop-on-trace")) {
      const auto c = valueOf("--stop-on-trace", v) ? extractorOf(v) : std::nullopt;
      if (!c) return bad("--stop-on-trace needs mixed, dfs, bfs, seqdfs or none");
      out.cut = *c;
    } else if (is("--heuristic")) {
      // Whether the theory is a diff theory may not be known yet, as --diff can follow. Letters
      // that either table reads pass for now and are checked against the right one after the loop.
      if (!valueOf("--heuristic", v) || (!rankingsOf(v, false) && !rankingsOf(v, true)))
        return bad("--heuristic needs ranking letters");
      out.heuristic = v;
    } else if (is("--max-memory")) {
      const auto n = valueOf("--max-memory", v) ? sizeOf(v) : std::nullopt;
      if (!n) return bad("--max-memory needs a size (bytes, or a number with K, M or G)");
      out.maxMemory = *n;
    } else if (is("--maude-timeout")) {
      const auto t = valueOf("--maude-timeout", v) ? secondsOf(v) : std::nullopt;
      if (!t) return bad("--maude-timeout needs a number of seconds, more than 0");
      out.maudeTimeout = *t;
    } else if (is("--oracle-timeout")) {
      if (!valueOf("--oracle-timeout", v))
        return bad("--oracle-timeout needs a number of seconds, more than 0, or none");
      if (v == "none") {
        // Sets the option to an explicit "no limit": the outer value is present and the inner one
        // empty. That keeps `none` apart from an option never given, which leaves the default.
        out.oracleTimeout.emplace(std::nullopt);
      } else {
        const auto t = secondsOf(v);
        if (!t) return bad("--oracle-timeout needs a number of seconds, more than 0, or none");
        out.oracleTimeout.emplace(*t);
      }
    } else if (is("--threads")) {
      const auto n = valueOf("--threads", v) ? threadsOf(v) : std::nullopt;
      if (!n) return bad("--threads needs a number of threads, from 1 to 4096");
      out.threads = *n;
    } else if (a == "--derivcheck") {
      out.derivcheck = true;
    } else if (a == "--quit-on-warning") {
      // Stopping after warnings needs the checks that produce them, so this turns them on even
      // after an earlier --no-check.
      out.check = out.quitOnWarning = true;
    } else if (a == "--diff") {
      out.diff = true;
    } else if (a == "--debug-checks") {
      out.debugChecks = true;
    } else if (is("--output")) {
      // A lone "-" fails here like any value that starts with one, so it cannot be used to name
      // standard output.
      if (!valueOf("--output", v) || v.empty()) return bad("--output needs a file");
      out.output = v;
    } else if (std::optional<std::string> error; readRenderArg(args, i, out.render, error)) {
      // An error means the option is known but its value is not usable; without one it has been
      // stored. Being tried last, readRenderArg sees only what no branch above has matched.
      if (error) return bad(*error);
    } else {
      return bad("unknown option `" + a + "'");
    }
  }
  if (!haveFile) return bad("prove needs a theory file");
  // The check put off in the loop: now that diff is final, the letters must all be in the table of
  // that kind. commandLineRankings builds on this.
  if (out.heuristic && !rankingsOf(*out.heuristic, out.diff))
    return bad("--heuristic: not ranking letters of " + std::string(out.diff ? "diff" : "trace") +
               " theories: `" + *out.heuristic + "'");
  // Also waits for the end, since `--format json --render NAME` is as good as the other order.
  if (out.render.option && !out.render.step) return bad(*out.render.option + " goes with --render");
  if (out.summary && out.render.step) return bad("--summary does not go with --render");
  return true;
}

}  // namespace orvel
