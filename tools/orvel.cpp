// A thin example front end over the library: reads a term or a lemma formula under a signature
// made of builtins and prints what the library makes of it.
//
//   orvel term TEXT [--builtins a,b,...]
//   orvel formula TEXT [--builtins a,b,...]
//   orvel example [--maude PATH]
//
// `example` closes the built-in key-exchange theory with Maude (PATH, default "maude" on the search
// path), proves its lemmas with the automatic prover and prints the precomputation report and one
// result line per lemma.
//
// TEXT "-" reads standard input (a command-line argument holds at most 128 KiB). A text that does
// not parse prints the parse error and exits with status 1, as do unreadable input and output that
// cannot be written; a wrong command line exits with 2, an internal error with 3.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "Diduro/Constraint/System/GuardedConvert.hpp"
#include "Diduro/Constraint/System/GuardedOps.hpp"
#include "Diduro/Constraint/System/GuardedPretty.hpp"
#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Driver/KeyExchange.hpp"
#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Text/Parser/Formula.hpp"
#include "Diduro/Text/Parser/Term.hpp"
#include "term/Pretty.hpp"
#include "utils/Doc.hpp"
#include "utils/Fatal.hpp"
#include "utils/Stack.hpp"

namespace {

namespace ps = utils::parsec;
namespace tp = diduro::text::parser;

constexpr const char* kUsage =
    "usage: orvel term TEXT [--builtins a,b,...]\n"
    "       orvel formula TEXT [--builtins a,b,...]\n"
    "       orvel example [--maude PATH]\n"
    "       orvel --help | --version\n"
    "TEXT - reads standard input.\n";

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

// For an error at "(" right after a name: the grammar reads a name that is no function symbol, or
// one whose arguments do not fit, as a variable and then stops at the bracket. Names the symbol and
// its arity; empty for other errors.
std::string applicationHint(const term::MaudeSig& sig, const std::string& text, const ps::SourcePos& at) {
  std::u32string t;
  try {
    t = ps::decodeUtf8("<argument>", text);
  } catch (const ps::InputError&) {
    return "";
  }
  std::size_t i = 0;
  for (long line = 1; line < at.line && i < t.size(); ++i)
    if (t[i] == U'\n') ++line;
  for (long col = 1; col < at.column && i < t.size() && t[i] != U'\n'; ++i)
    col = t[i] == U'\t' ? col + 8 - (col - 1) % 8 : col + 1;
  if (i >= t.size() || t[i] != U'(') return "";
  std::size_t end = i;
  while (end > 0 && ps::isSpace(t[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && tp::isIdentLetter(t[start - 1])) --start;
  if (start == end || !ps::isAlpha(t[start])) return "";
  const std::string name = ps::encodeUtf8(t.substr(start, end - start));
  const auto sym = tp::lookupArity(sig, name);
  if (!sym) return "unknown function symbol `" + name + "'";
  return "function symbol `" + name + "' has arity " + std::to_string(sym->arity);
}

// Reads the whole text with p (nothing may follow), or prints the parse error.
// (In a formula such an error stands at the bracket of the fact around the term, so the hint is for
// terms only.)
template <class T>
std::optional<T> parseAll(const term::MaudeSig& sig, const tp::Parser<T>& p, const std::string& text, bool hint) {
  auto r = tp::parseStringWState(tp::mkStateSig(sig), "<argument>", ps::skipAfter(p, ps::eof<tp::ParserState>()), text);
  if (r.index() == 0) {
    const auto& e = std::get<0>(r);
    std::cerr << e.str() << "\n";
    if (const std::string h = hint ? applicationHint(sig, text, e.pos()) : ""; !h.empty()) std::cerr << h << "\n";
    return std::nullopt;
  }
  return std::get<1>(std::move(r));
}

int runTerm(const term::MaudeSig& sig, const std::string& text) {
  auto t = parseAll(sig, tp::lnterm(), text, true);
  if (!t) return 1;
  std::cout << utils::render(term::prettyLNTerm(*t)) << "\n";
  return 0;
}

int runFormula(const term::MaudeSig& sig, const std::string& text) {
  auto f = parseAll(sig, tp::plainFormula(), text, false);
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

int runExample(const std::string& maudePath) {
  const diduro::ClosedDiduro closed = diduro::closeDiduro(maudePath, diduro::keyExchangeTheory(), false);
  // Bounded: the summary counts every step of a proof.
  const diduro::Roveru prover = diduro::runAutoRoveru(
      diduro::AutoRoveru{std::nullopt, std::nullopt, 40, diduro::SolutionExtractor::CutDFS, false});
  const diduro::ClosedDiduro proved = diduro::proveDiduro([](const auto&) { return true; }, prover, closed);
  std::cout << utils::render(diduro::prettyPrecomputation(proved)) << "\n\n"
            << utils::render(diduro::prettyClosedSummary(proved)) << "\n";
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

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage << std::flush;
    return std::cout ? 0 : 1;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "orvel " ORVEL_VERSION "\n" << std::flush;
    return std::cout ? 0 : 1;
  }
  if (!args.empty() && args[0] == "example") {
    std::string maudePath = "maude";
    if (args.size() == 3 && args[1] == "--maude") {
      maudePath = args[2];
    } else if (args.size() != 1) {
      return usage();
    }
    try {
      const int status = runExample(maudePath);
      std::cout.flush();
      return std::cout ? status : 1;
    } catch (const std::exception& e) {  // Maude did not start, or an internal error
      std::cerr << "orvel: " << e.what() << "\n";
      return 3;
    }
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
  int status;
  try {
    // What the parser accepts nests up to its limit; the printing and converting that follow
    // recurse as deep, so they get the parser's stack too.
    status = utils::withStack(tp::parseStack(ps::kMaxNesting), [&] { return run(rest[0], sig, rest[1]); });
  } catch (const tp::ReservedBuiltinError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {  // an internal error, or no thread could be started
    std::cerr << "orvel: " << e.what() << "\n";
    return 3;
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
