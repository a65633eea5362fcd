// A thin example front end over the library: proves the lemmas of a theory file, or reads a term
// or a lemma formula under a signature made of builtins and prints what the library makes of it.
//
//   orvel prove FILE [options]
//   orvel term TEXT [--builtins a,b,...]
//   orvel formula TEXT [--builtins a,b,...]
//
// TEXT "-" reads standard input (a command-line argument holds at most 128 KiB). The exit
// statuses are in the usage text below.
#include <fcntl.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Diduro/Checks/Flags.hpp"
#include "Diduro/Checks/MessageDerivationChecks.hpp"
#include "Diduro/Checks/Verdicts.hpp"
#include "Diduro/Checks/Wellformedness/Wellformedness.hpp"
#include "Diduro/Constraint/Solver/SourcesPrecompute.hpp"
#include "Diduro/Constraint/System/GuardedConvert.hpp"
#include "Diduro/Constraint/System/GuardedOps.hpp"
#include "Diduro/Constraint/System/GuardedPretty.hpp"
#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Driver/DriverDiff.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Model/Signature.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Proof/Status.hpp"
#include "Diduro/Render/Dot.hpp"
#include "Diduro/Render/Graph/Graph.hpp"
#include "Diduro/Render/JSON.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Text/Parser/Formula.hpp"
#include "Diduro/Text/Parser/Parser.hpp"
#include "Diduro/Text/Parser/Preprocessor.hpp"
#include "Diduro/Text/Parser/Term.hpp"
#include "Diduro/Text/Parser/TextAfterEnd.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "Diduro/Tools/RuleVariants.hpp"
#include "term/Pretty.hpp"
#include "term/maude/Deadline.hpp"
#include "tools/support/Memory.hpp"
#include "tools/support/Output.hpp"
#include "tools/support/Places.hpp"
#include "tools/support/Render.hpp"
#include "utils/Doc.hpp"
#include "utils/Dot.hpp"
#include "utils/Fatal.hpp"
#include "utils/Process.hpp"
#include "utils/Stack.hpp"
#include "utils/StackSize.hpp"

namespace {

namespace ps = utils::parsec;
namespace tp = diduro::text::parser;

constexpr const char* kUsage =
    "usage: orvel prove FILE [-D FLAG]... [--lemma NAME]... [-c=N] [-s=N] [--maude PATH]\n"
    "                        [--summary] [--output FILE] [--diff] [--no-check] [--derivcheck]\n"
    "                        [--quit-on-warning] [--auto-sources] [--bound=N]\n"
    "                        [--stop-on-trace=dfs|bfs|seqdfs|none] [--heuristic=LETTERS]\n"
    "                        [--max-memory=SIZE] [--maude-timeout=SECONDS] [--threads=N]\n"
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
    "  --stop-on-trace=dfs|bfs|seqdfs|none\n"
    "                          how a proof search looks for a trace: depth-first on several "
    "threads\n"
    "                          (default), breadth-first, depth-first on one thread, or not at all\n"
    "                          (the whole tree is searched)\n"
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
    "cannot be started, fails or passes its deadline; 4 internal error; 128 + the signal after\n"
    "SIGINT, SIGTERM, SIGHUP or SIGPIPE (during the proofs after the verdicts found so far, on\n"
    "standard output).\n";

// A bad command line: after the reason, where the options are told.
int usage() {
  std::cerr << "orvel: see `orvel --help' for the commands and their options\n";
  return 2;
}

// When the run started: its end says how long it took.
std::chrono::steady_clock::time_point runStart;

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
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// The signature of pairing and the named builtins; false for an unknown name.
bool signatureOf(const std::vector<std::string>& names, term::MaudeSig& sig) {
  sig = term::pairMaudeSig();
  for (const auto& n : names) {
    bool found = false;
    for (const auto& b : term::builtinMaudeSigs()) {
      if (b.name != n) continue;
      found = true;
      if (b.sig) sig = term::mappend(sig, *b.sig);
    }
    if (!found) {
      std::cerr << "orvel: unknown builtin `" << n << "'\n";
      return false;
    }
  }
  return true;
}

// Reads the whole text with p (nothing may follow), or prints the parse error.
template <class T>
std::optional<T> parseAll(const term::MaudeSig& sig, const tp::Parser<T>& p,
                          const std::string& text) {
  auto r = tp::parseStringWState(tp::mkStateSig(sig), "<argument>",
                                 ps::skipAfter(p, ps::eof<tp::ParserState>()), text);
  if (r.index() == 0) {
    const auto& e = std::get<0>(r);
    std::cerr << e.str() << "\n";
    return std::nullopt;
  }
  return std::get<1>(std::move(r));
}

int runTerm(const term::MaudeSig& sig, const std::string& text) {
  auto t = parseAll(sig, tp::lnterm(), text);
  if (!t) return 1;
  std::cout << utils::render(term::prettyLNTerm(*t)) << "\n";
  return 0;
}

int runFormula(const term::MaudeSig& sig, const std::string& text) {
  auto f = parseAll(sig, tp::plainFormula(), text);
  if (!f) return 1;
  std::cout << "formula:  " << utils::render(diduro::prettyLNFormula(*f)) << "\n";
  auto g = diduro::formulaToGuarded(*f);
  if (g.index() == 0) {
    std::cerr << utils::render(std::get<0>(g)) << "\n";
    return 1;
  }
  const auto& guarded = std::get<1>(g);
  std::cout << "guarded:  " << utils::render(diduro::prettyGuarded(guarded)) << "\n";
  std::cout << "negation: " << utils::render(diduro::prettyGuarded(diduro::gnot(guarded))) << "\n";
  return 0;
}

// The text of the argument, standard input for "-"; false when it cannot be read.
bool textOf(const std::string& arg, std::string& text) {
  if (arg != "-") {
    text = arg;
    return true;
  }
  text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  if (std::cin.bad()) {
    std::cerr << "orvel: cannot read standard input\n";
    return false;
  }
  return true;
}

int run(const std::string& command, const term::MaudeSig& sig, const std::string& arg) {
  std::string text;
  if (!textOf(arg, text)) return 1;
  if (command == "term") return runTerm(sig, text);
  return runFormula(sig, text);
}

// ---- prove ------------------------------------------------------------------------------------

struct ProveArgs {
  std::string file;
  std::vector<std::string> flags;
  std::vector<std::string> lemmas;
  std::optional<utils::Integer> openChains;
  std::optional<utils::Integer> saturation;
  std::string maude = diduro::defaultMaudePath();
  bool summary = false;
  std::optional<std::string> output;
  // Wellformedness checks before closing; stop there when they warn.
  bool check = true;
  bool quitOnWarning = false;
  bool autoSources = false;
  std::optional<std::int64_t> bound;
  diduro::SolutionExtractor cut = diduro::SolutionExtractor::CutDFS;
  // The ranking letters of --heuristic, read against the theory's kind once it is known.
  std::optional<std::string> heuristic;
  std::optional<std::size_t> maxMemory;
  std::optional<std::chrono::milliseconds> maudeTimeout;
  // The threads of the whole run; all cores when absent.
  std::optional<std::size_t> threads;
  // The message-derivation checks before closing.
  bool derivcheck = false;
  // --render: the lemma and the cases down to the step, and how to draw its system.
  struct Render {
    std::optional<std::string> step;
    std::string format = "dot";
    diduro::graph::GraphOptions graph = orvel::RenderOptions{}.graph;
    bool fullNodes = false;
    // The first drawing option seen, which needs --render.
    std::optional<std::string> option;
  };
  Render render;
  bool diff = false;
  // prove --help: the usage, nothing else.
  bool help = false;
};

// The options of --render; false when `args[i]` is none of them. Reads a value into `i`.
bool readRenderArg(const std::vector<std::string>& args, std::size_t& i, ProveArgs::Render& r,
                   std::optional<std::string>& error) {
  const std::string& a = args[i];
  // A value never starts with "-": `--render --format` lacks its lemma.
  auto value = [&](const std::string& opt) -> std::optional<std::string> {
    if (a != opt) return a.substr(opt.size() + 1);
    if (i + 1 >= args.size() || args[i + 1].rfind('-', 0) == 0) return std::nullopt;
    return args[++i];
  };
  auto is = [&](const std::string& opt) { return a == opt || a.rfind(opt + "=", 0) == 0; };
  if (is("--render")) {
    r.step = value("--render");
    if (!r.step || r.step->empty()) error = "--render needs a lemma";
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
    return false;
  }
  if (!r.option) r.option = a.substr(0, a.find('='));
  return true;
}

bool isFlagName(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// A decimal limit, at least 0.
std::optional<utils::Integer> limitOf(const std::string& s) {
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  return utils::Integer::fromString(s);
}

// A size in bytes: digits, then optionally K, M or G (powers of 1024).
std::optional<std::size_t> sizeOf(const std::string& s) {
  std::size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  if (digits == 0 || digits > 15 || s.size() > digits + 1) return std::nullopt;
  std::size_t n = std::stoull(s.substr(0, digits));
  if (digits < s.size()) {
    const std::string units = "KMG";
    const std::size_t at =
        units.find(static_cast<char>(std::toupper(static_cast<unsigned char>(s[digits]))));
    if (at == std::string::npos) return std::nullopt;
    n <<= 10 * (at + 1);
  }
  if (n == 0) return std::nullopt;
  return n;
}

// Seconds, with a fraction or without, more than 0.
std::optional<std::chrono::milliseconds> secondsOf(const std::string& s) {
  if (s.empty() || s.size() > 12 || s.find_first_not_of("0123456789.") != std::string::npos ||
      s.find('.') != s.rfind('.') || s == ".")
    return std::nullopt;
  const double x = std::stod(s);
  const auto ms = std::chrono::milliseconds(static_cast<long long>(x * 1000 + 0.5));
  if (ms.count() <= 0) return std::nullopt;
  return ms;
}

// A number of threads: decimal, from 1 to 4096.
std::optional<std::size_t> threadsOf(const std::string& s) {
  if (s.empty() || s.size() > 4 || s.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const std::size_t n = std::stoul(s);
  if (n < 1 || n > 4096) return std::nullopt;
  return n;
}

// The solution extractor a --stop-on-trace value names.
std::optional<diduro::SolutionExtractor> extractorOf(const std::string& s) {
  using diduro::SolutionExtractor;
  if (s == "dfs") return SolutionExtractor::CutDFS;
  if (s == "bfs") return SolutionExtractor::CutBFS;
  if (s == "seqdfs") return SolutionExtractor::CutSingleThreadDFS;
  if (s == "none") return SolutionExtractor::CutNothing;
  return std::nullopt;
}

// The goal rankings of --heuristic's letters, one per letter, from the table of the theory's kind.
std::optional<std::vector<diduro::GoalRanking>> rankingsOf(const std::string& letters, bool diff) {
  if (letters.empty()) return std::nullopt;
  std::vector<diduro::GoalRanking> out;
  for (char c : letters) {
    const std::string id(1, c);
    auto r = diff ? diduro::stringToGoalRankingDiffMay(false, id)
                  : diduro::stringToGoalRankingMay(false, id);
    if (!r) return std::nullopt;
    out.push_back(std::move(*r));
  }
  return out;
}

// The rankings of --heuristic as a "heuristic:" line of the theory gives them: an oracle is looked
// for where the theory's own heuristic looks for it, in the theory's folder.
std::vector<diduro::GoalRanking> commandLineRankings(const std::string& letters, bool diff,
                                                     const std::string& file) {
  std::vector<diduro::GoalRanking> rs = *rankingsOf(letters, diff);
  if (file == "-") return diduro::defaultOracleNames("", rs);
  const std::string dir = tp::reader::directoryOf(file);
  for (auto& r : rs)
    r = diduro::mapOracleRanking(
        [&dir](const diduro::Oracle& o) { return diduro::maybeSetOracleWorkDir(dir, o); }, r);
  return diduro::defaultOracleNames(file, rs);
}

// The prove options after "prove"; false (with the reason on standard error) for a bad line.
bool readProveArgs(const std::vector<std::string>& args, ProveArgs& out) {
  bool haveFile = false;
  bool optionsEnded = false;
  auto bad = [](const std::string& why) {
    std::cerr << "orvel: " << why << "\n";
    return false;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A value that starts with "-" is the next option, not this one's value (`--lemma --summary`).
    auto valueOf = [&](const std::string& opt, std::string& v) {
      if (a == opt) {
        if (i + 1 >= args.size()) return false;
        v = args[++i];
      } else {
        v = a.substr(opt.size() + 1);
      }
      return !v.empty() && v[0] != '-';
    };
    auto is = [&](const std::string& opt) { return a == opt || a.rfind(opt + "=", 0) == 0; };
    std::string v;
    if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
      if (haveFile) return bad("more than one theory file");
      out.file = a;
      haveFile = true;
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "--help" || a == "-h") {
      out.help = true;
      return true;
    } else if (a == "-D" || (a.rfind("-D", 0) == 0 && a.size() > 2)) {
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
      out.lemmas.push_back(a.substr(8));
    } else if (a.rfind("-c=", 0) == 0 || a.rfind("-s=", 0) == 0) {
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
      if (!valueOf("--bound", v) || !limitOf(v) || v.size() > 12)
        return bad("--bound needs a number of steps");
      out.bound = std::stoll(v);
    } else if (is("--stop-on-trace")) {
      const auto c = valueOf("--stop-on-trace", v) ? extractorOf(v) : std::nullopt;
      if (!c) return bad("--stop-on-trace needs dfs, bfs, seqdfs or none");
      out.cut = *c;
    } else if (is("--heuristic")) {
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
    } else if (is("--threads")) {
      const auto n = valueOf("--threads", v) ? threadsOf(v) : std::nullopt;
      if (!n) return bad("--threads needs a number of threads, from 1 to 4096");
      out.threads = *n;
    } else if (a == "--derivcheck") {
      out.derivcheck = true;
    } else if (a == "--quit-on-warning") {
      out.check = out.quitOnWarning = true;
    } else if (a == "--diff") {
      out.diff = true;
    } else if (is("--output")) {
      if (!valueOf("--output", v) || v.empty()) return bad("--output needs a file");
      out.output = v;
    } else if (std::optional<std::string> error; readRenderArg(args, i, out.render, error)) {
      if (error) return bad(*error);
    } else {
      return bad("unknown option `" + a + "'");
    }
  }
  if (!haveFile) return bad("prove needs a theory file");
  if (out.heuristic && !rankingsOf(*out.heuristic, out.diff))
    return bad("--heuristic: not ranking letters of " + std::string(out.diff ? "diff" : "trace") +
               " theories: `" + *out.heuristic + "'");
  if (out.render.option && !out.render.step) return bad(*out.render.option + " goes with --render");
  if (out.summary && out.render.step) return bad("--summary does not go with --render");
  return true;
}

// A lemma argument designates a lemma when it equals its name, or when it ends in "*" and the rest
// is a prefix of the name.
bool lemmaArgMatches(const std::string& arg, const std::string& name) {
  if (!arg.empty() && arg.back() == '*') return name.rfind(arg.substr(0, arg.size() - 1), 0) == 0;
  return arg == name;
}

bool holdsProcesses(const diduro::OpenDiduro& thy) {
  for (const auto& item : thy._thyItems)
    if (const auto* t = std::get_if<diduro::TranslationItem<diduro::TranslationElement>>(&item))
      if (std::holds_alternative<diduro::ProcessItem>(t->element) ||
          std::holds_alternative<diduro::ProcessDefItem>(t->element))
        return true;
  return false;
}

std::string seconds(std::chrono::steady_clock::duration d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", std::chrono::duration<double>(d).count());
  return buf;
}

// "12,400".
std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// "1.9 GB", "212 MB".
std::string megabytes(std::size_t bytes) {
  char buf[32];
  if (bytes >= (std::size_t{1} << 30)) {
    std::snprintf(buf, sizeof buf, "%.1f GB", static_cast<double>(bytes) / (1 << 30));
  } else {
    std::snprintf(buf, sizeof buf, "%zu MB", bytes >> 20);
  }
  return buf;
}

}  // namespace

// jemalloc's control, where the program is linked with it: handing freed pages back after a search
// stopped at the memory limit lets the next lemma start below it.
extern "C" int mallctl(const char*, void*, std::size_t*, void*, std::size_t) __attribute__((weak));

namespace {

void releaseFreedMemory() {
  if (mallctl != nullptr) mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
}

// The proof search of the lemma being proved, watched from a thread of its own: a progress line
// on standard error (rewritten in place every 2 s on a terminal, elsewhere a new line after 5 s
// and then every 30 s), and the memory limits, which stop the search. Where no thread can start,
// the searches go unwatched.
class SearchWatch {
 public:
  explicit SearchWatch(std::optional<std::size_t> maxMemory)
      : limits_(orvel::memoryLimits(maxMemory)),
        tty_(::isatty(STDERR_FILENO) == 1),
        every_(tty_ ? std::chrono::seconds(2) : std::chrono::seconds(30)) {
    try {
      thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error&) {
      std::cerr << "orvel: warning: no thread could be started to watch the proof searches: no "
                   "progress lines, no memory limit"
                << std::endl;
    }
  }
  ~SearchWatch() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  const std::shared_ptr<diduro::SearchMonitor>& monitor() const { return monitor_; }

  void begin(std::string label) {
    std::lock_guard lock(mutex_);
    monitor_->steps = 0;
    monitor_->depth = 0;
    monitor_->open = 0;
    monitor_->stop = interrupted_;
    memoryHit_ = false;
    label_ = std::move(label);
    start_ = last_ = std::chrono::steady_clock::now();
    active_ = true;
  }
  // A stop signal: the search stops, and no other one starts.
  void interrupt() {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    monitor_->stop = true;
  }
  bool interrupted() {
    std::lock_guard lock(mutex_);
    return interrupted_;
  }

  // Whether the memory limit stopped the search. A progress line in place is cleared.
  bool end() {
    std::lock_guard lock(mutex_);
    active_ = false;
    if (shown_ && tty_) std::cerr << "\r\x1b[K" << std::flush;
    shown_ = false;
    return memoryHit_;
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
      wake_.wait_for(lock, std::chrono::milliseconds(100));
      if (quit_ || !active_) continue;
      const std::size_t rss = orvel::residentBytes();
      if (!memoryHit_ && overLimit(rss)) {
        memoryHit_ = true;
        monitor_->stop = true;
      }
      const auto now = std::chrono::steady_clock::now();
      // The first line of a lemma comes soon, so that no search goes long unnamed.
      if (now - last_ < (shown_ ? every_ : std::min(every_, kFirstLine))) continue;
      last_ = now;
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now - start_).count();
      const std::string line = label_ + ": " + grouped(monitor_->steps.load()) + " steps, depth " +
                               std::to_string(monitor_->depth.load()) + ", " +
                               std::to_string(std::max<std::int64_t>(0, monitor_->open.load())) +
                               " open, " + std::to_string(secs) + " s, " + megabytes(rss) +
                               unfoldedNote(monitor_->unfolded());
      if (tty_) {
        std::cerr << "\r" << line << "\x1b[K" << std::flush;
      } else {
        std::cerr << line << std::endl;
      }
      shown_ = true;
    }
  }

  // A state unfolded this often in one case is what a search caught in a state loop shows;
  // fewer instances are an ordinary protocol run.
  static std::string unfoldedNote(const diduro::SearchMonitor::Unfolded& u) {
    if (u.times < 4) return "";
    return ", state " + u.fact + " unfolded " + std::to_string(u.times) + " times";
  }

  bool overLimit(std::size_t rss) const {
    if (limits_.resident && rss >= *limits_.resident) return true;
    if (limits_.mapped && orvel::mappedBytes() >= *limits_.mapped) return true;
    if (limits_.availableFloor) {
      const std::size_t left = orvel::availableBytes();
      if (left > 0 && left < *limits_.availableFloor) return true;
    }
    return false;
  }

  static constexpr std::chrono::steady_clock::duration kFirstLine = std::chrono::seconds(5);

  orvel::MemoryLimits limits_;
  bool tty_;
  std::chrono::steady_clock::duration every_;
  std::shared_ptr<diduro::SearchMonitor> monitor_ = std::make_shared<diduro::SearchMonitor>();
  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  bool active_ = false;
  bool memoryHit_ = false;
  bool interrupted_ = false;
  bool shown_ = false;
  std::string label_;
  std::chrono::steady_clock::time_point start_, last_;
  std::thread thread_;
};

// Closing, the source precomputation included, under a watch: past five seconds a line says that
// it is still at work, and then one every thirty seconds (in place on a terminal), so that a long
// precomputation is not taken for a hang.
class ClosingWatch {
 public:
  ClosingWatch()
      : tty_(::isatty(STDERR_FILENO) == 1),
        start_(std::chrono::steady_clock::now()),
        thread_([this] { loop(); }) {}
  ~ClosingWatch() { stop(); }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (quit_) return;
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (shown_ && tty_) std::cerr << "\r\x1b[K" << std::flush;
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    auto next = start_ + std::chrono::seconds(5);
    while (!quit_) {
      if (wake_.wait_until(lock, next, [this] { return quit_; })) break;
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(next - start_).count();
      const std::string line = "closing: precomputing the sources, " + std::to_string(secs) + " s";
      if (tty_) {
        std::cerr << "\r" << line << "\x1b[K" << std::flush;
      } else {
        std::cerr << line << std::endl;
      }
      shown_ = true;
      next += std::chrono::seconds(30);
    }
  }

  bool tty_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  bool shown_ = false;
  std::thread thread_;
};

// The work of the search that just ended, beside the count of what it found: "search 2,636 steps".
std::string searched(const SearchWatch& watch) {
  const std::uint64_t n = watch.monitor()->steps.load();
  return "search " + grouped(n) + (n == 1 ? " step" : " steps");
}

// A Maude query during a proof search that passed its deadline: the message names the lemma.
[[noreturn]] void rethrowNamingLemma(term::maude::DeadlineError& e, const std::string& lemma) {
  e.setTask(e.task() + " while proving lemma " + lemma);
  throw;
}

// A lemma's search under the watch, which the caller then ends (its answer: whether the memory
// limit stopped the search); a search that throws ends the watch itself.
template <class Search>
auto watchedSearch(SearchWatch& watch, const std::string& label, const std::string& lemma,
                   Search&& search) {
  watch.begin(label);
  try {
    return search();
  } catch (term::maude::DeadlineError& e) {
    watch.end();
    rethrowNamingLemma(e, lemma);
  } catch (...) {
    watch.end();
    throw;
  }
}

// The lemmas a run left without a verdict of its own: stopped at the memory limit, stopped by a
// stop signal, or not started after one.
struct Unfinished {
  std::set<std::string> memory;
  std::set<std::string> interrupted;
  std::set<std::string> notStarted;
};

// Wraps the automatic prover: each proved lemma's result line, with its time, as soon as it is
// done, and the watch over its search. A search stopped at the memory limit, or by a lack of
// memory, leaves the lemma a sorry step at its root, its verdict "analysis incomplete (memory
// limit)"; one stopped by a stop signal a sorry step "interrupted", and the lemmas after it keep
// the proofs they came with.
diduro::Roveru reportingRoveru(
    diduro::Roveru inner, SearchWatch& watch, Unfinished& unfinished,
    std::function<std::string(const diduro::ProofContext&)> prefix = {}) {
  return diduro::Roveru{[inner = std::move(inner), &watch, &unfinished, prefix](
                            const diduro::ProofContext& ctx, int depth, const diduro::System& sys,
                            const diduro::IncrementalProof& old)
                            -> std::optional<diduro::IncrementalProof> {
    const auto start = std::chrono::steady_clock::now();
    const auto q = ctx._pcTraceQuantifier.value_or(diduro::SystemTraceQuantifier::ExistsNoTrace);
    const std::string name = ctx._pcLemmaName.value_or("");
    const std::string label =
        name + " (" +
        (q == diduro::SystemTraceQuantifier::ExistsSomeTrace ? "exists-trace" : "all-traces") + ")";
    if (watch.interrupted()) {
      unfinished.notStarted.insert(name);
      return std::nullopt;
    }
    std::optional<diduro::IncrementalProof> proof;
    bool outOfMemory = false;
    try {
      proof =
          watchedSearch(watch, label, name, [&] { return inner.runRoveru(ctx, depth, sys, old); });
    } catch (const std::bad_alloc&) {
      // What the search held is freed by now: the run goes on with the next lemma.
      outOfMemory = true;
    }
    if (watch.interrupted()) {
      watch.end();
      unfinished.interrupted.insert(name);
      std::cerr << label << ": interrupted, " << seconds(std::chrono::steady_clock::now() - start)
                << " s" << std::endl;
      return diduro::sorry(std::optional<std::string>("interrupted"), diduro::StepSystem(sys));
    }
    if (watch.end() || outOfMemory) {
      proof.reset();
      releaseFreedMemory();
      unfinished.memory.insert(name);
      std::cerr << label << ": analysis incomplete (memory limit), "
                << seconds(std::chrono::steady_clock::now() - start) << " s" << std::endl;
      return diduro::sorry(std::optional<std::string>("memory limit"), diduro::StepSystem(sys));
    }
    if (proof) {
      const std::string status = diduro::showProofStatus(q, diduro::incrementalProofStatus(*proof));
      std::cerr << (prefix ? prefix(ctx) : "") << label << ": " << status << " ("
                << diduro::verdictCount(*proof) << ", " << searched(watch) << "), "
                << seconds(std::chrono::steady_clock::now() - start) << " s" << std::endl;
    }
    return proof;
  }};
}

// A report of the checks, on standard error when it is not empty; with `places`, each message that
// names an item with the line of that item. 0 goes on to closing; 1 stops at a warning under
// --quit-on-warning; 3 when Maude failed while checking. `failed` counts the checks that warned (a
// check may warn more than once).
template <class Check>
int reportChecks(const ProveArgs& a, const orvel::TheoryPlaces* places, std::size_t& failed,
                 Check&& check) {
  diduro::WfErrorReport report;
  try {
    report = check();
  } catch (const utils::ProcessError& e) {
    std::cerr << "orvel: " << e.what() << "\n";
    return 3;
  }
  if (report.empty()) return 0;
  std::set<std::string> topics;
  for (const auto& w : report) topics.insert(w.topic);
  failed += topics.size();
  for (auto& w : report) {
    if (!places) break;
    const std::string message = utils::render(w.message);
    const std::string placed = places->placeMessage(message);
    if (placed == message) continue;
    std::vector<utils::Doc> lines;
    for (std::size_t from = 0; from <= placed.size();) {
      const std::size_t eol = std::min(placed.find('\n', from), placed.size());
      lines.push_back(utils::text(placed.substr(from, eol - from)));
      from = eol + 1;
    }
    w.message = utils::vcat(lines);
  }
  std::cerr << utils::render(diduro::prettyWfErrorReport(report)) << std::endl;
  return a.quitOnWarning ? 1 : 0;
}

// The wellformedness report of the theory as read, with the action checks on.
int checkTheory(const ProveArgs& a, const orvel::TheoryPlaces& places,
                const diduro::OpenDiduro& thy, const diduro::SignatureWithMaude& sig,
                std::size_t& failed) {
  return reportChecks(a, &places, failed,
                      [&] { return diduro::checkWellformedness(true, thy, sig); });
}

// ---- render ------------------------------------------------------------------------------------

using orvel::OutputFile;
using orvel::stepParts;

orvel::RenderOptions renderOptions(const ProveArgs& a) {
  return orvel::RenderOptions{a.render.format, a.render.graph, a.render.fullNodes};
}

int runProveDiff(const ProveArgs& a, std::optional<OutputFile>& out,
                 const std::optional<std::string>& text, const orvel::TheoryPlaces& places);

// The output file of --output, opened before any work so that an unwritable place fails at once;
// false when it cannot be opened.
bool openOutput(const ProveArgs& a, std::optional<OutputFile>& out) {
  if (!a.output) return true;
  out.emplace();
  return out->open(*a.output);
}

int emit(std::optional<OutputFile>& out, const std::string& text) {
  if (out) return out->write(text) ? 0 : 1;
  std::cout << text;
  return 0;
}

// A lemma argument that matches no lemma is most likely a typo: the run stops (status 2) with the
// lemmas the theory has, before any work.
int checkLemmaArgs(const ProveArgs& a, const std::vector<std::string>& lemmaNames) {
  for (const auto& arg : a.lemmas) {
    bool found = false;
    for (const auto& n : lemmaNames) found = found || lemmaArgMatches(arg, n);
    if (found) continue;
    std::cerr << "orvel: no lemma of the theory matches `" << arg << "'";
    if (lemmaNames.empty()) {
      std::cerr << "; it has no lemmas\n";
    } else {
      std::cerr << "; its lemmas:";
      for (std::size_t i = 0; i < lemmaNames.size(); ++i)
        std::cerr << (i == 0 ? " " : ", ") << lemmaNames[i];
      std::cerr << "\n";
    }
    return 2;
  }
  return 0;
}

// The command line's choices in a theory's options (trace and diff options name them alike).
template <class Options>
void setOptions(const ProveArgs& a, Options& options) {
  options._lemmasToProve = a.lemmas;
  if (a.openChains) options._openChainsLimit = *a.openChains;
  if (a.saturation) options._saturationLimit = *a.saturation;
}

// The one Maude that serves the checks, the intruder's variant rules and the whole closing. A Maude
// failing later goes up as a ProcessError, which `finish` reports with status 3.
std::optional<diduro::SignatureWithMaude> startMaude(const ProveArgs& a,
                                                     const diduro::SignaturePure& sig) {
  try {
    return diduro::toSignatureWithMaude(a.maude, sig);
  } catch (const utils::ProcessError& e) {
    std::cerr << "orvel: cannot start Maude: " << e.what() << "\n";
    return std::nullopt;
  }
}

const diduro::AutoRoveru kAutoRoveru(std::nullopt, std::nullopt, std::nullopt,
                                     diduro::SolutionExtractor::CutDFS, false);

// The prover the command line asks for: its bound and its extractor.
diduro::AutoRoveru autoRoveruOf(const ProveArgs& a) {
  return diduro::AutoRoveru(std::nullopt, std::nullopt, a.bound, a.cut, false);
}

// The theory's text: the file's bytes, or standard input's for "-"; the messages about items find
// their places in it.
std::optional<std::string> theoryText(const ProveArgs& a) {
  if (a.file == "-") {
    std::string text(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>{});
    if (std::cin.bad()) throw ps::InputError("cannot read standard input");
    return text;
  }
  // Anything but a regular file is left to the reader, which refuses it with its own message.
  struct stat st {};
  if (::stat(a.file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::ifstream in(a.file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
}

// A lemma or restriction whose formula has no guarded form is the user's mistake: its message
// names the file, the line and column where the formula starts (an embedded restriction's inside
// its rule) and the item, with the library's text (which quotes the formula); status 1 before
// closing.
struct FormulaItem {
  std::string keyword;
  std::string name;
  const diduro::LNFormula* formula;
};
int checkGuarded(const orvel::TheoryPlaces& places, const std::vector<FormulaItem>& items) {
  for (const FormulaItem& item : items) {
    const auto g = diduro::formulaToGuarded(*item.formula);
    if (g.index() != 0) continue;
    const std::optional<orvel::Place> at = places.formula(item.keyword, item.name);
    std::cerr << places.file() << ":"
              << (at ? std::to_string(at->line) + ":" + std::to_string(at->column) + ":" : "")
              << " " << item.keyword << " " << item.name << ": " << utils::render(std::get<0>(g))
              << "\n";
    return 1;
  }
  return 0;
}

// The first place where a lemma's stored proof did not replay: the path of cases down to it and
// the stored step; nothing when it replayed in full.
std::optional<std::pair<std::string, std::string>> firstUnreplayed(
    const diduro::IncrementalProof& p) {
  struct Visit {
    const diduro::IncrementalProof* tree;
    std::string path;
  };
  std::vector<Visit> todo{{&p, ""}};
  while (!todo.empty()) {
    const Visit v = todo.back();
    todo.pop_back();
    const auto& step = diduro::root(*v.tree);
    const auto& cases = diduro::children(*v.tree);
    const auto* sorry = std::get_if<diduro::Sorry>(&step.psMethod);
    if (sorry && sorry->reason == std::optional<std::string>("invalid proof step encountered") &&
        cases.size() == 1 && cases.begin()->first.empty())
      return std::pair(
          v.path,
          utils::render(diduro::prettyProofMethod(diduro::root(cases.begin()->second).psMethod)));
    // A stored case the solver no longer makes keeps its steps without a system.
    if (!step.psInfo)
      return std::pair(v.path, utils::render(diduro::prettyProofMethod(step.psMethod)));
    if (sorry) continue;
    for (auto it = cases.rbegin(); it != cases.rend(); ++it)
      todo.push_back({&it->second, it->first.empty()
                                       ? v.path
                                       : v.path + (v.path.empty() ? "" : "/") + it->first});
  }
  return std::nullopt;
}

// One line per lemma whose stored proof does not replay in full.
void reportUnreplayed(const diduro::ClosedDiduro& closed,
                      const std::function<bool(const diduro::ClosedLemma&)>& select) {
  for (const auto& item : closed._thyItems) {
    const auto* l = std::get_if<diduro::LemmaItem<diduro::IncrementalProof>>(&item);
    if (!l) continue;
    const auto at = firstUnreplayed(l->lemma._lProof);
    if (!at) continue;
    std::cerr << "lemma " << l->lemma._lName << ": stored proof does not replay at "
              << (at->first.empty() ? "its root" : at->first) << ": " << at->second << "; "
              << (select(l->lemma) ? "proved again" : "kept as sorry") << std::endl;
  }
}

// The hint after the precomputation report when the sources the search uses are left with partial
// deconstructions, with the rule and the term of the first few. Several sources often take apart
// the same message of the same rule, each with variables of its own: a message is named once, by
// its rule and its place among the rule's conclusions, and "..." stands for whatever is not named.
void hintPartialDeconstructions(const diduro::ClosedDiduro& closed) {
  constexpr std::size_t kShown = 3;
  const std::vector<diduro::Source>& sources = closed._thyCache._crcRefinedSources.get();
  std::size_t count = 0;
  std::vector<std::pair<std::string, std::size_t>> seen;
  std::vector<std::string> shown;
  bool more = false;
  for (const diduro::Source& src : sources)
    for (const auto& c : src._cdCases.getDisj) {
      const std::size_t open = diduro::unsolvedChains(c.second).size();
      if (open == 0) continue;
      count += open;
      // The protocol rule whose message the intruder takes apart, and that message.
      bool named = false;
      for (const auto& [node, rule] : c.second._sNodes) {
        if (!diduro::isProtocolRuleName(diduro::ruleName(rule))) continue;
        for (std::size_t k = 0; k < rule._rConcs.size() && !named; ++k) {
          const auto sent = diduro::outFactView(rule._rConcs[k]);
          if (!sent) continue;
          named = true;
          std::pair<std::string, std::size_t> key(diduro::getRuleName(rule), k);
          if (std::find(seen.begin(), seen.end(), key) != seen.end()) break;
          seen.push_back(key);
          if (shown.size() < kShown) {
            shown.push_back("  " + key.first + " sends " +
                            utils::render(term::prettyLNTerm(*sent)));
          } else {
            more = true;
          }
        }
        break;
      }
      if (!named) more = true;
    }
  if (count == 0) return;
  std::cerr << count
            << " partial deconstructions left: the proof search may not terminate. Add a [sources] "
               "lemma, or try "
               "--auto-sources or --heuristic=S.\n";
  for (const auto& line : shown) std::cerr << line << "\n";
  if (more) std::cerr << "  ...\n";
  std::cerr << std::flush;
}

// Maude's deadlines: none while closing (variants take what they take) unless --maude-timeout
// sets one; during proof search a CPU limit that honest queries do not come near.
constexpr std::chrono::milliseconds kProofSearchMaudeCpu{600000};

term::maude::Limits maudeLimits(const ProveArgs& a, bool closing) {
  const std::chrono::milliseconds d = a.maudeTimeout ? *a.maudeTimeout
                                      : closing      ? std::chrono::milliseconds::max()
                                                     : kProofSearchMaudeCpu;
  term::maude::Limits l;
  l.unify = l.variants = l.normalise = d;
  return l;
}

// Text after the theory's "end" is never read: a warning naming its place, which counts as a
// failed check (1) or none (0). Under --quit-on-warning the checks' stop follows.
std::size_t warnTextAfterEnd(const ProveArgs& a, const std::optional<ps::SourcePos>& at) {
  if (!at) return 0;
  std::cerr << "orvel: warning: " << (a.file == "-" ? "<stdin>" : a.file) << ":" << at->line << ":"
            << at->column << ": text after the theory's `end' is not read\n";
  return 1;
}

// A -D flag that no "#ifdef" of the theory tests is most likely misspelt: a warning naming the
// flags it does test, counted as a failed check.
std::size_t warnUntestedFlags(const ProveArgs& a, const std::optional<std::string>& text) {
  if (a.flags.empty() || !text) return 0;
  const std::set<std::string> tested =
      diduro::flagsTested(*text, a.file == "-" ? std::nullopt : std::optional(a.file));
  std::size_t warned = 0;
  for (const auto& flag : a.flags) {
    if (tested.contains(flag)) continue;
    std::cerr << "orvel: warning: no #ifdef of the theory tests the flag `" << flag << "'";
    if (tested.empty()) {
      std::cerr << "; it tests none\n";
    } else {
      std::cerr << "; it tests:";
      for (const auto& t : tested) std::cerr << " " << t;
      std::cerr << "\n";
    }
    warned = 1;
  }
  return warned;
}

// The run's time, then the final line of a run whose checks warned or whose verdicts carry notes.
void finalWarning(std::size_t failed, std::size_t noted = 0) {
  std::cerr << "finished in " << seconds(std::chrono::steady_clock::now() - runStart) << " s\n";
  if (failed == 0 && noted == 0) {
    std::cerr << std::flush;
    return;
  }
  std::cerr << "WARNING: ";
  if (failed > 0) std::cerr << failed << " wellformedness check(s) failed";
  if (failed > 0 && noted > 0) std::cerr << " and ";
  if (noted > 0)
    std::cerr << noted
              << " verdict(s) rest on lemmas that are not proven or on actions no rule has";
  std::cerr << "; the verdicts above may be wrong (see the "
            << (failed > 0 && noted > 0 ? "report and the notes"
                : failed > 0            ? "report"
                                        : "notes beside them")
            << " above)" << std::endl;
}

// The summary with the verdicts of the lemmas a run left unfinished said as such: "(memory limit)"
// or "(interrupted)" for the steps, "not done (interrupted)" for the verdict of a lemma not
// started.
std::string summaryText(std::string text, const Unfinished& unfinished) {
  std::string out;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t eol = text.find('\n', from);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(from, eol - from);
    const std::size_t space = line.find(' ');
    const std::size_t paren = line.rfind(" (");
    const std::string name = space == std::string::npos ? "" : line.substr(0, space);
    const bool steps =
        paren != std::string::npos && (line.ends_with(" steps)") || line.ends_with(" step)"));
    if (steps && unfinished.memory.contains(name)) line = line.substr(0, paren) + " (memory limit)";
    if (steps && unfinished.interrupted.contains(name))
      line = line.substr(0, paren) + " (interrupted)";
    if (const std::size_t colon = line.find("): ");
        unfinished.notStarted.contains(name) && colon != std::string::npos)
      line = line.substr(0, colon + 3) + "not done (interrupted)";
    out += line;
    if (eol < text.size()) out += "\n";
    from = eol + 1;
  }
  return out;
}

// Stop signals deferred while the lemmas are proved: a signal stops the search under the watch.
class DeferredStops {
 public:
  explicit DeferredStops(SearchWatch& watch) {
    orvel::deferStops([&watch](int) { watch.interrupt(); });
  }
  ~DeferredStops() { orvel::deferStops({}); }
  DeferredStops(const DeferredStops&) = delete;
  DeferredStops& operator=(const DeferredStops&) = delete;
};

// After a stop signal, what the run found goes to standard output (never to --output, which stays
// as it was), and the run ends with the signal's status.
[[noreturn]] void endWithFound(const std::string& text) {
  std::cout << text << std::flush;
  orvel::endAfterStop(orvel::deferredStop());
}

int runProveTrace(const ProveArgs& a, std::optional<OutputFile>& out,
                  const std::optional<std::string>& text, const orvel::TheoryPlaces& places) {
  std::optional<ps::SourcePos> afterEnd;
  diduro::OpenDiduro thy = [&] {
    if (a.file != "-") return tp::parseOpenDiduro(a.flags, a.file, afterEnd);
    auto r = tp::parseOpenDiduroString(a.flags, *text, afterEnd);
    if (r.index() == 0) throw tp::ParseFailure(std::move(std::get<0>(r)));
    return std::move(std::get<1>(r));
  }();
  std::vector<std::string> lemmaNames;
  std::vector<FormulaItem> formulas;
  for (const auto& item : thy._thyItems) {
    if (const auto* l = std::get_if<diduro::LemmaItem<diduro::ProofSkeleton>>(&item)) {
      lemmaNames.push_back(l->lemma._lName);
      formulas.push_back({"lemma", l->lemma._lName, &l->lemma._lFormula});
    } else if (const auto* r = std::get_if<diduro::RestrictionItem>(&item)) {
      formulas.push_back({"restriction", r->restriction._rstrName, &r->restriction._rstrFormula});
    }
  }
  if (const int status = checkLemmaArgs(a, lemmaNames); status != 0) return status;
  if (a.render.step) {
    const std::string lemma = stepParts(*a.render.step)[0];
    if (std::find(lemmaNames.begin(), lemmaNames.end(), lemma) == lemmaNames.end()) {
      std::cerr << "orvel: --render: the theory has no lemma `" << lemma << "'\n";
      return 1;
    }
  }
  setOptions(a, thy._thyOptions);
  if (a.heuristic) thy._thyHeuristic = commandLineRankings(*a.heuristic, false, a.file);
  if (holdsProcesses(thy))
    std::cerr
        << "orvel: warning: the theory's processes are not translated into rules (that translation "
           "is outside the library); its lemmas are proved over its rules alone\n";

  const auto start = std::chrono::steady_clock::now();
  std::optional<diduro::SignatureWithMaude> sig = startMaude(a, thy._thySignature);
  if (!sig) return 3;
  sig->_sigMaudeInfo = sig->_sigMaudeInfo.withLimits(maudeLimits(a, true));
  std::size_t failedChecks = warnTextAfterEnd(a, afterEnd) + warnUntestedFlags(a, text);
  if (a.check) {
    if (const int status = checkTheory(a, places, thy, *sig, failedChecks); status != 0)
      return status;
  }
  if (a.quitOnWarning && failedChecks > 0) return 1;
  // After the report, which says more of a formula's faults; before closing, which would fail on
  // it.
  if (const int status = checkGuarded(places, formulas); status != 0) return status;
  thy = diduro::addIntrRuleACs(diduro::builtinIntruderRules(false, sig->_sigMaudeInfo),
                               std::move(thy));
  // The auxiliary theories need the intruder's rules that the theory itself is closed with.
  if (a.derivcheck) {
    std::size_t failed = 0;
    const int status = reportChecks(a, nullptr, failed, [&] {
      return diduro::checkVariableDeducability(thy, *sig, false,
                                               diduro::runAutoRoveru(kAutoRoveru));
    });
    if (status != 0) return status;
  }
  // The report forces the sources, which closing leaves to be computed when first needed: the
  // time said is that of closing with the precomputation.
  ClosingWatch closingWatch;
  diduro::ClosedDiduro closed = diduro::closeDiduroWithMaude(*sig, thy, a.autoSources, true);
  const std::string precomputation = utils::render(diduro::prettyPrecomputation(closed));
  closingWatch.stop();
  std::cerr << "closed in " << seconds(std::chrono::steady_clock::now() - start) << " s\n"
            << precomputation << std::endl;
  hintPartialDeconstructions(closed);

  // Rendering one lemma's step needs no other lemma's proof.
  const std::vector<std::string> wanted =
      a.lemmas.empty() && a.render.step ? std::vector<std::string>{stepParts(*a.render.step)[0]}
                                        : a.lemmas;
  auto select = [wanted](const diduro::ClosedLemma& l) {
    if (wanted.empty()) return true;
    for (const auto& arg : wanted)
      if (lemmaArgMatches(arg, l._lName)) return true;
    return false;
  };
  reportUnreplayed(closed, select);
  closed._thySignature._sigMaudeInfo =
      closed._thySignature._sigMaudeInfo.withLimits(maudeLimits(a, false));
  Unfinished unfinished;
  {
    SearchWatch watch(a.maxMemory);
    const DeferredStops stops(watch);
    closed = diduro::proveDiduro(
        select,
        reportingRoveru(diduro::runAutoRoveru(autoRoveruOf(a), watch.monitor()), watch, unfinished),
        closed);
  }

  // The verdicts of this run only: a lemma not selected keeps the proof it came with.
  diduro::VerdictNotes notes = diduro::verdictNotes(closed);
  for (const auto& lemma : diduro::getLemmas(closed))
    if (!select(lemma)) notes.erase(lemma._lName);
  const auto summary = [&] {
    return summaryText(utils::render(diduro::prettyClosedSummary(closed, notes, select)),
                       unfinished) +
           "\n";
  };
  if (orvel::deferredStop() != 0) {
    diduro::VerdictNotes stopped = notes;
    for (const auto& name : unfinished.interrupted) stopped[name] = "interrupted";
    for (const auto& name : unfinished.notStarted) stopped[name] = "not done (interrupted)";
    endWithFound(a.summary ? summary()
                           : utils::render(diduro::prettyClosedDiduro(closed, stopped)) + "\n");
  }
  int status;
  if (a.render.step) {
    status = orvel::renderStep(*a.render.step, renderOptions(a), closed, out ? &*out : nullptr);
  } else {
    status = emit(out, a.summary ? summary()
                                 : utils::render(diduro::prettyClosedDiduro(closed, notes)) + "\n");
  }
  if (status == 0) {
    std::cout.flush();
    finalWarning(failedChecks, notes.size());
    if (a.quitOnWarning && !notes.empty()) return 1;
  }
  return status;
}

// ---- diff theories ----------------------------------------------------------------------------

// The intruder rules of a diff theory: those of a trace theory in the two side caches, and in the
// two diff caches the diff-mode rules (the equality test among them) labelled for the diff proofs.
diduro::OpenDiffDiduro withDiffIntruderRules(const term::MaudeHandle& maude,
                                             diduro::OpenDiffDiduro thy) {
  std::vector<diduro::IntrRuleAC> labelled = diduro::builtinIntruderRules(true, maude);
  for (auto& r : labelled) r = diduro::addIntrRuleLabels_addRuleLabel(std::move(r));
  return diduro::addIntrRuleACsDiffBothDiff(
      labelled,
      diduro::addIntrRuleACsDiffBoth(diduro::builtinIntruderRules(false, maude), std::move(thy)));
}

// Each diff lemma's result line, with its time, as soon as it is done, and the watch over its
// search. A search stopped at the memory limit keeps the tree it had, its open cases sorry leaves.
diduro::DiffRoveru reportingDiffRoveru(diduro::DiffRoveru inner, SearchWatch& watch) {
  return diduro::DiffRoveru{
      [inner = std::move(inner), &watch](const diduro::DiffProofContext& ctx, int depth,
                                         const diduro::DiffSystem& sys,
                                         const diduro::IncrementalDiffProof& old) {
        const auto start = std::chrono::steady_clock::now();
        const std::string name = ctx._dpcPCLeft._pcLemmaName.value_or("");
        std::optional<diduro::IncrementalDiffProof> proof;
        bool outOfMemory = false;
        try {
          proof = watchedSearch(watch, name + " (diff)", name,
                                [&] { return inner.runDiffRoveru(ctx, depth, sys, old); });
        } catch (const std::bad_alloc&) {
          // Nothing of the search is left: the lemma keeps the proof it came with.
          outOfMemory = true;
        }
        if (watch.end() || outOfMemory)
          std::cerr << name << " (diff): analysis incomplete (memory limit), "
                    << seconds(std::chrono::steady_clock::now() - start) << " s" << std::endl;
        else if (proof)
          std::cerr << name << " (diff): "
                    << diduro::showDiffProofStatus(diduro::incrementalDiffProofStatus(*proof))
                    << " (" << diduro::diffVerdictCount(*proof) << ", " << searched(watch) << "), "
                    << seconds(std::chrono::steady_clock::now() - start) << " s" << std::endl;
        return proof;
      }};
}

int runProveDiff(const ProveArgs& a, std::optional<OutputFile>& out,
                 const std::optional<std::string>& text, const orvel::TheoryPlaces& places) {
  std::vector<std::string> flags = a.flags;
  flags.push_back("diff");
  std::optional<ps::SourcePos> afterEnd;
  diduro::OpenDiffDiduro thy = diduro::addDefaultDiffLemma([&] {
    if (a.file != "-") return tp::parseOpenDiffDiduro(flags, a.file, afterEnd);
    auto r = tp::parseOpenDiffDiduroString(flags, *text, afterEnd);
    if (r.index() == 0) throw tp::ParseFailure(std::move(std::get<0>(r)));
    return std::move(std::get<1>(r));
  }());
  std::vector<std::string> lemmaNames;
  std::vector<std::string> sideNames;
  for (const auto& item : thy._diffThyItems) {
    if (const auto* l = std::get_if<diduro::EitherLemmaItem<diduro::ProofSkeleton>>(&item)) {
      lemmaNames.push_back(l->lemma.second._lName);
      sideNames.push_back(l->lemma.second._lName);
    }
    if (const auto* d = std::get_if<diduro::DiffLemmaItem<diduro::DiffProofSkeleton>>(&item))
      lemmaNames.push_back(d->lemma._lDiffName);
  }
  // The formulas of the theory as it stands when they are checked (pointers into its items).
  auto formulasOf = [](const diduro::OpenDiffDiduro& t) {
    std::vector<FormulaItem> formulas;
    for (const auto& item : t._diffThyItems) {
      if (const auto* l = std::get_if<diduro::EitherLemmaItem<diduro::ProofSkeleton>>(&item))
        formulas.push_back({"lemma", l->lemma.second._lName, &l->lemma.second._lFormula});
      if (const auto* r = std::get_if<diduro::EitherRestrictionItem>(&item))
        formulas.push_back(
            {"restriction", r->restriction.second._rstrName, &r->restriction.second._rstrFormula});
    }
    return formulas;
  };
  if (const int status = checkLemmaArgs(a, lemmaNames); status != 0) return status;
  if (a.render.step) {
    const std::string lemma = stepParts(*a.render.step)[0];
    if (std::find(lemmaNames.begin(), lemmaNames.end(), lemma) == lemmaNames.end()) {
      std::cerr << "orvel: --render: the theory has no lemma `" << lemma << "'\n";
      return 1;
    }
  }
  setOptions(a, thy._diffThyOptions);
  // The checks match the arguments against the side lemmas only; one that names a diff lemma was
  // matched above.
  std::erase_if(thy._diffThyOptions._lemmasToProve, [&](const std::string& arg) {
    return std::none_of(sideNames.begin(), sideNames.end(),
                        [&](const std::string& n) { return lemmaArgMatches(arg, n); });
  });
  if (a.heuristic) thy._diffThyHeuristic = commandLineRankings(*a.heuristic, true, a.file);

  const auto start = std::chrono::steady_clock::now();
  std::optional<diduro::SignatureWithMaude> sig = startMaude(a, thy._diffThySignature);
  if (!sig) return 3;
  sig->_sigMaudeInfo = sig->_sigMaudeInfo.withLimits(maudeLimits(a, true));
  thy = withDiffIntruderRules(sig->_sigMaudeInfo, std::move(thy));
  // Checked with the intruder's rules in place: lemmas may name the labels of their rules.
  std::size_t failedChecks = warnTextAfterEnd(a, afterEnd) + warnUntestedFlags(a, text);
  if (a.check) {
    const int status = reportChecks(a, &places, failedChecks,
                                    [&] { return diduro::checkWellformednessDiff(thy, *sig); });
    if (status != 0) return status;
  }
  if (a.quitOnWarning && failedChecks > 0) return 1;
  if (const int status = checkGuarded(places, formulasOf(thy)); status != 0) return status;
  if (a.derivcheck) {
    std::size_t failed = 0;
    const int status = reportChecks(a, nullptr, failed, [&] {
      return diduro::diffCheckVariableDeducability(thy, *sig, false,
                                                   diduro::runAutoRoveru(kAutoRoveru),
                                                   diduro::runAutoDiffRoveru(kAutoRoveru));
    });
    if (status != 0) return status;
  }
  ClosingWatch closingWatch;
  diduro::ClosedDiffDiduro closed = diduro::closeDiffDiduroWithMaude(*sig, thy, a.autoSources);
  const std::string precomputation = utils::render(diduro::prettyDiffPrecomputation(closed));
  closingWatch.stop();
  std::cerr << "closed in " << seconds(std::chrono::steady_clock::now() - start) << " s\n"
            << precomputation << std::endl;

  const std::vector<std::string> wanted =
      a.lemmas.empty() && a.render.step ? std::vector<std::string>{stepParts(*a.render.step)[0]}
                                        : a.lemmas;
  auto select = [wanted](const std::string& name, const std::vector<diduro::LemmaAttribute>&) {
    if (wanted.empty()) return true;
    for (const auto& arg : wanted)
      if (lemmaArgMatches(arg, name)) return true;
    return false;
  };
  closed._diffThySignature._sigMaudeInfo =
      closed._diffThySignature._sigMaudeInfo.withLimits(maudeLimits(a, false));
  // A side lemma is proved with its side's rules, which tell the two sides apart.
  const diduro::ClassifiedRules* leftRules = &closed._diffThyCacheLeft._crcRules.get();
  auto side = [leftRules](const diduro::ProofContext& ctx) {
    return std::string(&ctx._pcRules.get() == leftRules ? "LHS: " : "RHS: ");
  };
  Unfinished unfinished;
  {
    SearchWatch watch(a.maxMemory);
    const DeferredStops stops(watch);
    closed = diduro::proveDiffDiduro(
        select,
        reportingRoveru(diduro::runAutoRoveru(autoRoveruOf(a), watch.monitor()), watch, unfinished,
                        side),
        reportingDiffRoveru(diduro::runAutoDiffRoveru(autoRoveruOf(a), watch.monitor()), watch),
        closed,
        [](const std::string& name, const std::string& searchedFor,
           const diduro::IncrementalDiffProof& proof) {
          std::cerr << name << " (diff): "
                    << diduro::showDiffProofStatus(diduro::incrementalDiffProofStatus(proof))
                    << " (" << diduro::diffVerdictCount(proof) << "), the proof of " << searchedFor
                    << std::endl;
        });
  }
  const std::string shown =
      utils::render(a.summary
                        ? diduro::prettyClosedDiffSummary(
                              closed, [&](const std::string& name) { return select(name, {}); })
                        : diduro::prettyClosedDiffDiduro(closed)) +
      "\n";
  if (orvel::deferredStop() != 0) endWithFound(shown);
  int status;
  if (a.render.step) {
    status = orvel::renderDiffStep(*a.render.step, renderOptions(a), closed, out ? &*out : nullptr);
  } else {
    status = emit(out, shown);
  }
  if (status == 0) {
    std::cout.flush();
    finalWarning(failedChecks);
  }
  return status;
}

// The output file opened and the theory's text read before any work; a rule that closing finds
// ill-sorted is the user's mistake, with the rule's place.
int runProve(const ProveArgs& a) {
  diduro::sayEachSaturationTextOnce();
  std::optional<OutputFile> out;
  if (!openOutput(a, out)) return 1;
  const std::optional<std::string> text = theoryText(a);
  const orvel::TheoryPlaces places(a.file == "-" ? "<stdin>" : a.file, text);
  try {
    return a.diff ? runProveDiff(a, out, text, places) : runProveTrace(a, out, text, places);
  } catch (const diduro::IllSortedSumError& e) {
    const std::optional<orvel::Place> at = places.item("rule", e.rule());
    std::cerr << places.file() << ":"
              << (at ? std::to_string(at->line) + ":" + std::to_string(at->column) + ":" : "")
              << " " << e.what() << "\n";
    return 1;
  }
}

// Runs a command on the parser's stack (what the parser accepts nests up to its limit; printing and
// converting recurse as deep), turns the library's errors into statuses and flushes the output.
int finish(const std::function<int()>& command) {
  int status;
  try {
    status = utils::withStack(tp::parseStack(ps::kMaxNesting), [&] { return command(); });
  } catch (const tp::ReservedBuiltinError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  } catch (const tp::ParseFailure& e) {  // the text holds its position
    std::cerr << e.what() << "\n";
    return 1;
  } catch (const ps::InputError& e) {
    std::cerr << "orvel: " << e.what() << "\n";
    return 1;
  } catch (const utils::ProcessError& e) {
    std::cerr << "orvel: " << e.what() << "\n";
    return 3;
  } catch (const term::maude::DeadlineError& e) {
    // The raw query is for debugging only: the user is told what it served.
    if (std::getenv("ORVEL_DEBUG") != nullptr) std::cerr << "orvel: debug: " << e.what() << "\n";
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", std::chrono::duration<double>(e.limit()).count());
    std::cerr << "orvel: Maude did not finish "
              << (e.task().empty() ? std::string("a query") : e.task()) << " within " << limit
              << " s of CPU (--maude-timeout)\n";
    return 3;
  } catch (const utils::FatalError& e) {
    std::cerr << "orvel: internal error: " << e.what() << "\n";
    return 4;
  } catch (const std::bad_alloc&) {
    // Outside a lemma's search (which ends that lemma only): reading, closing, printing.
    std::cerr << "orvel: out of memory (raise ulimit -v, or free memory)\n";
    return 1;
  } catch (const std::system_error& e) {
    if (e.code() != std::errc::resource_unavailable_try_again) {
      std::cerr << "orvel: internal error: " << e.what() << "\n";
      return 4;
    }
    std::cerr << "orvel: out of memory: no thread could be started (raise ulimit -v, or use "
                 "--threads)\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "orvel: internal error: " << e.what() << "\n";
    return 4;
  }
  errno = 0;
  std::cout.flush();
  if (!std::cout) {
    const int err = errno;
    std::cerr << "orvel: cannot write the output"
              << (err ? std::string(": ") + std::strerror(err) : "") << "\n";
    return 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  runStart = std::chrono::steady_clock::now();
  orvel::takeStopSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage << std::flush;
    return std::cout ? 0 : 1;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "orvel " ORVEL_VERSION "\n" << std::flush;
    return std::cout ? 0 : 1;
  }
  if (!args.empty() && args[0] == "prove") {
    ProveArgs pa;
    if (!readProveArgs({args.begin() + 1, args.end()}, pa)) return usage();
    if (pa.help) {
      std::cout << kUsage << std::flush;
      return std::cout ? 0 : 1;
    }
    // Every parallel step of the run, closing's and the proof searches', stays under the limit;
    // under an address-space limit no more threads than can start (a worker that cannot start
    // would end the run).
    std::optional<tbb::global_control> threads;
    const std::size_t wanted = pa.threads ? *pa.threads : tbb::this_task_arena::max_concurrency();
    const std::size_t startable = orvel::startableThreads(wanted, utils::deepStack());
    if (pa.threads || startable < wanted)
      threads.emplace(tbb::global_control::max_allowed_parallelism, startable);
    orvel::startWorkersEarly(startable);
    return finish([&] { return runProve(pa); });
  }
  std::vector<std::string> builtins;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--builtins" && i + 1 < args.size()) {
      auto bs = splitCommas(args[++i]);
      builtins.insert(builtins.end(), bs.begin(), bs.end());
    } else if (args[i].rfind("--builtins=", 0) == 0) {
      auto bs = splitCommas(args[i].substr(11));
      builtins.insert(builtins.end(), bs.begin(), bs.end());
    } else {
      rest.push_back(args[i]);
    }
  }
  if (rest.empty()) {
    std::cerr << "orvel: no command (prove, term or formula)\n";
    return usage();
  }
  if (rest[0] != "term" && rest[0] != "formula") {
    std::cerr << "orvel: unknown command `" << rest[0] << "'\n";
    return usage();
  }
  if (rest.size() != 2) {
    std::cerr << "orvel: " << rest[0] << " needs one TEXT\n";
    return usage();
  }
  term::MaudeSig sig;
  if (!signatureOf(builtins, sig)) return 2;
  return finish([&] { return run(rest[0], sig, rest[1]); });
}
