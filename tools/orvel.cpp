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
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Diduro/Constraint/System/Dot.hpp"
#include "Diduro/Constraint/System/Graph/Graph.hpp"
#include "Diduro/Constraint/System/GuardedConvert.hpp"
#include "Diduro/Constraint/System/GuardedOps.hpp"
#include "Diduro/Constraint/System/GuardedPretty.hpp"
#include "Diduro/Constraint/System/JSON.hpp"
#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Driver/DriverDiff.hpp"
#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Model/Signature.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Proof/Status.hpp"
#include "Diduro/Text/Parser.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "Diduro/Tools/MessageDerivationChecks.hpp"
#include "Diduro/Tools/Wellformedness.hpp"
#include "Diduro/Text/Parser/Formula.hpp"
#include "Diduro/Text/Parser/Term.hpp"
#include "term/Pretty.hpp"
#include "utils/Doc.hpp"
#include "utils/Dot.hpp"
#include "utils/Fatal.hpp"
#include "utils/Process.hpp"
#include "utils/Stack.hpp"
#include "tools/support/Output.hpp"
#include "tools/support/Render.hpp"

namespace {

namespace ps = utils::parsec;
namespace tp = diduro::text::parser;

constexpr const char* kUsage =
    "usage: orvel prove FILE [-D FLAG]... [--lemma NAME]... [-c=N] [-s=N] [--maude PATH]\n"
    "                        [--summary] [--output FILE] [--diff] [--check] [--derivcheck]\n"
    "                        [--quit-on-warning]\n"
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
    "                          none, or --prove alone: every lemma\n"
    "  -c=N, -s=N              open-chains and saturation limits of the source precomputation\n"
    "  --maude PATH            the Maude program (default: maude)\n"
    "  --summary               one result line per lemma instead of the theory\n"
    "  --output FILE           write the output to FILE (left as it was when the run fails; a\n"
    "                          link's target is written, a FIFO or device in place)\n"
    "  --check                 check the theory's wellformedness before closing it; the warnings\n"
    "                          go to standard error and the run goes on\n"
    "  --derivcheck            before closing, report the rules whose variables the adversary cannot\n"
    "                          derive from their premises (one proof search per rule), on standard\n"
    "                          error\n"
    "  --quit-on-warning       the same as --check, but stop with status 1 after the warnings of\n"
    "                          either kind\n"
    "  --render LEMMA[/CASE/...]\n"
    "                          print only the constraint system of that proof step of the lemma,\n"
    "                          after proving; the lemma alone: where its proof found a trace (a\n"
    "                          diff lemma's attack: the side that has it), else its root; without\n"
    "                          --lemma only that lemma is proved; --output FILE then receives the\n"
    "                          rendering; not with --summary\n"
    "  --format dot|json|json-compact\n"
    "                          the rendering: Graphviz dot (default), indented or compact JSON\n"
    "  --level SLn             how far ordering atoms are reduced for display, SL0 to SL3 (SL2)\n"
    "  --clustering            cluster by similar rule names instead of by role\n"
    "  --no-abbreviate, --no-compress, --show-auto-source, --full-nodes\n"
    "                          no legend of abbreviated terms; keep the intruder's and fresh\n"
    "                          values' plumbing; show the AUTO_ actions of the automatic sources\n"
    "                          lemma (hidden by default); full nodes for intruder steps\n"
    "  --diff                  read FILE as a diff theory (flag diff set) and prove its side lemmas\n"
    "                          and diff lemmas, the default diff lemma Observational_equivalence\n"
    "                          among them (alongside the theory's own, unless one of them has that\n"
    "                          name); progress lines of side lemmas start with LHS: or RHS:\n"
    "TEXT - reads standard input.\n"
    "Exit status: 0 the run went through, whatever the verdicts; 1 unreadable theory or input, or\n"
    "output that cannot be written; 2 bad command line; 3 Maude or an oracle program cannot be\n"
    "started or fails; 4 internal error; 128 + the signal after SIGINT, SIGTERM, SIGHUP or\n"
    "SIGPIPE.\n";

int usage() {
  std::cerr << kUsage;
  return 2;
}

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
std::optional<T> parseAll(const term::MaudeSig& sig, const tp::Parser<T>& p, const std::string& text) {
  auto r = tp::parseStringWState(tp::mkStateSig(sig), "<argument>", ps::skipAfter(p, ps::eof<tp::ParserState>()), text);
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
  bool check = false;
  bool quitOnWarning = false;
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
};

// The options of --render; false when `args[i]` is none of them. Reads a value into `i`.
bool readRenderArg(const std::vector<std::string>& args, std::size_t& i, ProveArgs::Render& r,
                   std::optional<std::string>& error) {
  const std::string& a = args[i];
  auto value = [&](const std::string& opt) -> std::optional<std::string> {
    if (a != opt) return a.substr(opt.size() + 1);
    if (i + 1 >= args.size()) return std::nullopt;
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

// The prove options after "prove"; false (with the reason on standard error) for a bad line.
bool readProveArgs(const std::vector<std::string>& args, ProveArgs& out) {
  bool haveFile = false;
  auto bad = [](const std::string& why) {
    std::cerr << "orvel: " << why << "\n";
    return false;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto valueOf = [&](const std::string& opt, std::string& v) {
      if (a == opt) {
        if (i + 1 >= args.size()) return false;
        v = args[++i];
        return true;
      }
      v = a.substr(opt.size() + 1);
      return true;
    };
    auto is = [&](const std::string& opt) { return a == opt || a.rfind(opt + "=", 0) == 0; };
    std::string v;
    if (a == "-D" || (a.rfind("-D", 0) == 0 && a.size() > 2)) {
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
    } else if (a.size() > 1 && a[0] == '-') {
      return bad("unknown option `" + a + "'");
    } else if (haveFile) {
      return bad("more than one theory file");
    } else {
      out.file = a;
      haveFile = true;
    }
  }
  if (!haveFile) return bad("prove needs a theory file");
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

// Wraps the automatic prover: each proved lemma's result line, with its time, as soon as it is done.
diduro::Roveru reportingRoveru(diduro::Roveru inner,
                               std::function<std::string(const diduro::ProofContext&)> prefix = {}) {
  return diduro::Roveru{[inner = std::move(inner), prefix](const diduro::ProofContext& ctx, int depth,
                                                   const diduro::System& sys,
                                                   const diduro::IncrementalProof& old) {
    const auto start = std::chrono::steady_clock::now();
    auto proof = inner.runRoveru(ctx, depth, sys, old);
    if (proof) {
      const auto q = ctx._pcTraceQuantifier.value_or(diduro::SystemTraceQuantifier::ExistsNoTrace);
      const std::string status = diduro::showProofStatus(q, diduro::incrementalProofStatus(*proof));
      const std::size_t steps = diduro::proofStepCount(*proof);
      std::cerr << (prefix ? prefix(ctx) : "") << ctx._pcLemmaName.value_or("") << " ("
                << (q == diduro::SystemTraceQuantifier::ExistsSomeTrace ? "exists-trace" : "all-traces")
                << "): " << status << " (" << steps << " steps), "
                << seconds(std::chrono::steady_clock::now() - start) << " s" << std::endl;
    }
    return proof;
  }};
}

// A report of the checks, on standard error when it is not empty. 0 goes on to closing; 1 stops
// at a warning under --quit-on-warning; 3 when Maude failed while checking.
template <class Check>
int reportChecks(const ProveArgs& a, Check&& check) {
  diduro::WfErrorReport report;
  try {
    report = check();
  } catch (const utils::ProcessError& e) {
    std::cerr << "orvel: " << e.what() << "\n";
    return 3;
  }
  if (report.empty()) return 0;
  std::cerr << utils::render(diduro::prettyWfErrorReport(report)) << std::endl;
  return a.quitOnWarning ? 1 : 0;
}

// The wellformedness report of the theory as read, with the action checks on.
int checkTheory(const ProveArgs& a, const diduro::OpenDiduro& thy, const diduro::SignatureWithMaude& sig) {
  return reportChecks(a, [&] { return diduro::checkWellformedness(true, thy, sig); });
}

// ---- render ------------------------------------------------------------------------------------

using orvel::OutputFile;
using orvel::stepParts;

orvel::RenderOptions renderOptions(const ProveArgs& a) {
  return orvel::RenderOptions{a.render.format, a.render.graph, a.render.fullNodes};
}

int runProveDiff(const ProveArgs& a);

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

void warnUnmatchedLemmaArgs(const ProveArgs& a, const std::vector<std::string>& lemmaNames) {
  for (const auto& arg : a.lemmas) {
    bool found = false;
    for (const auto& n : lemmaNames) found = found || lemmaArgMatches(arg, n);
    if (!found) std::cerr << "orvel: warning: no lemma of the theory matches `" << arg << "'\n";
  }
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
std::optional<diduro::SignatureWithMaude> startMaude(const ProveArgs& a, const diduro::SignaturePure& sig) {
  try {
    return diduro::toSignatureWithMaude(a.maude, sig);
  } catch (const utils::ProcessError& e) {
    std::cerr << "orvel: cannot start Maude: " << e.what() << "\n";
    return std::nullopt;
  }
}

const diduro::AutoRoveru kAutoRoveru(std::nullopt, std::nullopt, std::nullopt, diduro::SolutionExtractor::CutDFS,
                                     false);

int runProve(const ProveArgs& a) {
  if (a.diff) return runProveDiff(a);
  std::optional<OutputFile> out;
  if (!openOutput(a, out)) return 1;
  diduro::OpenDiduro thy = tp::parseOpenDiduro(a.flags, a.file);
  std::vector<std::string> lemmaNames;
  for (const auto& item : thy._thyItems)
    if (const auto* l = std::get_if<diduro::LemmaItem<diduro::ProofSkeleton>>(&item))
      lemmaNames.push_back(l->lemma._lName);
  warnUnmatchedLemmaArgs(a, lemmaNames);
  if (a.render.step) {
    const std::string lemma = stepParts(*a.render.step)[0];
    if (std::find(lemmaNames.begin(), lemmaNames.end(), lemma) == lemmaNames.end()) {
      std::cerr << "orvel: --render: the theory has no lemma `" << lemma << "'\n";
      return 1;
    }
  }
  setOptions(a, thy._thyOptions);
  if (holdsProcesses(thy))
    std::cerr << "orvel: warning: the theory's processes are not translated into rules (that translation "
                 "is outside the library); its lemmas are proved over its rules alone\n";

  const auto start = std::chrono::steady_clock::now();
  const std::optional<diduro::SignatureWithMaude> sig = startMaude(a, thy._thySignature);
  if (!sig) return 3;
  if (a.check) {
    if (const int status = checkTheory(a, thy, *sig); status != 0) return status;
  }
  thy = diduro::addIntrRuleACs(diduro::builtinIntruderRules(false, sig->_sigMaudeInfo), std::move(thy));
  // The auxiliary theories need the intruder's rules that the theory itself is closed with.
  if (a.derivcheck) {
    const int status = reportChecks(a, [&] {
      return diduro::checkVariableDeducability(thy, *sig, false, diduro::runAutoRoveru(kAutoRoveru));
    });
    if (status != 0) return status;
  }
  diduro::ClosedDiduro closed = diduro::closeDiduroWithMaude(*sig, thy, false, true);
  std::cerr << "closed in " << seconds(std::chrono::steady_clock::now() - start) << " s\n"
            << utils::render(diduro::prettyPrecomputation(closed)) << std::endl;

  // Rendering one lemma's step needs no other lemma's proof.
  const std::vector<std::string> wanted =
      a.lemmas.empty() && a.render.step ? std::vector<std::string>{stepParts(*a.render.step)[0]} : a.lemmas;
  auto select = [wanted](const diduro::ClosedLemma& l) {
    if (wanted.empty()) return true;
    for (const auto& arg : wanted)
      if (lemmaArgMatches(arg, l._lName)) return true;
    return false;
  };
  closed = diduro::proveDiduro(select, reportingRoveru(diduro::runAutoRoveru(kAutoRoveru)), closed);

  if (a.render.step) return orvel::renderStep(*a.render.step, renderOptions(a), closed, out ? &*out : nullptr);
  return emit(out, utils::render(a.summary ? diduro::prettyClosedSummary(closed) : diduro::prettyClosedDiduro(closed)) +
                       "\n");
}

// ---- diff theories ----------------------------------------------------------------------------

// The intruder rules of a diff theory: those of a trace theory in the two side caches, and in the
// two diff caches the diff-mode rules (the equality test among them) labelled for the diff proofs.
diduro::OpenDiffDiduro withDiffIntruderRules(const term::MaudeHandle& maude, diduro::OpenDiffDiduro thy) {
  std::vector<diduro::IntrRuleAC> labelled = diduro::builtinIntruderRules(true, maude);
  for (auto& r : labelled) r = diduro::addIntrRuleLabels_addRuleLabel(std::move(r));
  return diduro::addIntrRuleACsDiffBothDiff(
      labelled, diduro::addIntrRuleACsDiffBoth(diduro::builtinIntruderRules(false, maude), std::move(thy)));
}

// Each diff lemma's result line, with its time, as soon as it is done.
diduro::DiffRoveru reportingDiffRoveru(diduro::DiffRoveru inner) {
  return diduro::DiffRoveru{[inner = std::move(inner)](const diduro::DiffProofContext& ctx, int depth,
                                                       const diduro::DiffSystem& sys,
                                                       const diduro::IncrementalDiffProof& old) {
    const auto start = std::chrono::steady_clock::now();
    auto proof = inner.runDiffRoveru(ctx, depth, sys, old);
    if (proof)
      std::cerr << ctx._dpcPCLeft._pcLemmaName.value_or("") << " (diff): "
                << diduro::showDiffProofStatus(diduro::incrementalDiffProofStatus(*proof)) << " ("
                << diduro::diffProofStepCount(*proof) << " steps), "
                << seconds(std::chrono::steady_clock::now() - start) << " s" << std::endl;
    return proof;
  }};
}

int runProveDiff(const ProveArgs& a) {
  std::optional<OutputFile> out;
  if (!openOutput(a, out)) return 1;
  std::vector<std::string> flags = a.flags;
  flags.push_back("diff");
  diduro::OpenDiffDiduro thy = diduro::addDefaultDiffLemma(tp::parseOpenDiffDiduro(flags, a.file));
  std::vector<std::string> lemmaNames;
  for (const auto& item : thy._diffThyItems) {
    if (const auto* l = std::get_if<diduro::EitherLemmaItem<diduro::ProofSkeleton>>(&item))
      lemmaNames.push_back(l->lemma.second._lName);
    if (const auto* d = std::get_if<diduro::DiffLemmaItem<diduro::DiffProofSkeleton>>(&item))
      lemmaNames.push_back(d->lemma._lDiffName);
  }
  warnUnmatchedLemmaArgs(a, lemmaNames);
  if (a.render.step) {
    const std::string lemma = stepParts(*a.render.step)[0];
    if (std::find(lemmaNames.begin(), lemmaNames.end(), lemma) == lemmaNames.end()) {
      std::cerr << "orvel: --render: the theory has no lemma `" << lemma << "'\n";
      return 1;
    }
  }
  setOptions(a, thy._diffThyOptions);

  const auto start = std::chrono::steady_clock::now();
  const std::optional<diduro::SignatureWithMaude> sig = startMaude(a, thy._diffThySignature);
  if (!sig) return 3;
  thy = withDiffIntruderRules(sig->_sigMaudeInfo, std::move(thy));
  // Checked with the intruder's rules in place: lemmas may name the labels of their rules.
  if (a.check) {
    const int status = reportChecks(a, [&] { return diduro::checkWellformednessDiff(thy, *sig); });
    if (status != 0) return status;
  }
  if (a.derivcheck) {
    const int status = reportChecks(a, [&] {
      return diduro::diffCheckVariableDeducability(thy, *sig, false, diduro::runAutoRoveru(kAutoRoveru),
                                                   diduro::runAutoDiffRoveru(kAutoRoveru));
    });
    if (status != 0) return status;
  }
  diduro::ClosedDiffDiduro closed = diduro::closeDiffDiduroWithMaude(*sig, thy, false);
  std::cerr << "closed in " << seconds(std::chrono::steady_clock::now() - start) << " s\n"
            << utils::render(diduro::prettyDiffPrecomputation(closed)) << std::endl;

  const std::vector<std::string> wanted =
      a.lemmas.empty() && a.render.step ? std::vector<std::string>{stepParts(*a.render.step)[0]} : a.lemmas;
  auto select = [wanted](const std::string& name, const std::vector<diduro::LemmaAttribute>&) {
    if (wanted.empty()) return true;
    for (const auto& arg : wanted)
      if (lemmaArgMatches(arg, name)) return true;
    return false;
  };
  // A side lemma is proved with its side's rules, which tell the two sides apart.
  const diduro::ClassifiedRules* leftRules = &closed._diffThyCacheLeft._crcRules.get();
  auto side = [leftRules](const diduro::ProofContext& ctx) {
    return std::string(&ctx._pcRules.get() == leftRules ? "LHS: " : "RHS: ");
  };
  closed = diduro::proveDiffDiduro(select, reportingRoveru(diduro::runAutoRoveru(kAutoRoveru), side),
                                   reportingDiffRoveru(diduro::runAutoDiffRoveru(kAutoRoveru)), closed);
  if (a.render.step) return orvel::renderDiffStep(*a.render.step, renderOptions(a), closed, out ? &*out : nullptr);
  return emit(out, utils::render(a.summary ? diduro::prettyClosedDiffSummary(closed)
                                           : diduro::prettyClosedDiffDiduro(closed)) +
                       "\n");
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
  } catch (const utils::FatalError& e) {
    std::cerr << "orvel: internal error: " << e.what() << "\n";
    return 4;
  } catch (const std::exception& e) {  // no thread could be started, no memory left
    std::cerr << "orvel: internal error: " << e.what() << "\n";
    return 4;
  }
  errno = 0;
  std::cout.flush();
  if (!std::cout) {
    const int err = errno;
    std::cerr << "orvel: cannot write the output" << (err ? std::string(": ") + std::strerror(err) : "") << "\n";
    return 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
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
  if (rest.size() != 2 || (rest[0] != "term" && rest[0] != "formula")) return usage();
  term::MaudeSig sig;
  if (!signatureOf(builtins, sig)) return 2;
  return finish([&] { return run(rest[0], sig, rest[1]); });
}
