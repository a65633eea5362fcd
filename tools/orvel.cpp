// A thin example front end over the library: reads a term or a lemma formula under a signature
// made of builtins and prints what the library makes of it.
//
//   orvel term TEXT [--builtins a,b,...]
//   orvel formula TEXT [--builtins a,b,...]
//
// A text that does not parse prints the parse error and exits with status 1.
#include <iostream>
#include <string>
#include <vector>

#include "Diduro/Constraint/System/GuardedConvert.hpp"
#include "Diduro/Constraint/System/GuardedOps.hpp"
#include "Diduro/Constraint/System/GuardedPretty.hpp"
#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Text/Parser/Formula.hpp"
#include "Diduro/Text/Parser/Term.hpp"
#include "term/Pretty.hpp"
#include "utils/Doc.hpp"
#include "utils/Fatal.hpp"

namespace {

namespace ps = utils::parsec;
namespace tp = diduro::text::parser;

int usage() {
  std::cerr << "usage: orvel term TEXT [--builtins a,b,...]\n"
               "       orvel formula TEXT [--builtins a,b,...]\n";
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
    std::cerr << std::get<0>(r).str() << "\n";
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

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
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
  if (rest.size() != 2) return usage();
  term::MaudeSig sig;
  if (!signatureOf(builtins, sig)) return 2;
  try {
    if (rest[0] == "term") return runTerm(sig, rest[1]);
    if (rest[0] == "formula") return runFormula(sig, rest[1]);
  } catch (const tp::ReservedBuiltinError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  } catch (const utils::FatalError& e) {
    std::cerr << "orvel: " << e.what() << "\n";
    return 3;
  }
  return usage();
}
