/*
 * Reads a single term or formula under a signature of chosen builtins and prints what the library
 * makes of it. The signature has to be built first, since it seeds the parser's state. The text,
 * taken from the argument or standard input, then goes through one shared parsing helper to the
 * term or formula printer. Results go to standard output and messages to standard error; a failure
 * along the way ends in status 1.
 */
#include "tools/support/Term.hpp"

#include <iostream>
#include <iterator>
#include <optional>
#include <variant>

#include "Diduro/Guarded/GuardedConvert.hpp"
#include "Diduro/Guarded/GuardedOps.hpp"
#include "Diduro/Guarded/GuardedPretty.hpp"
#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Reader/Formula.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Reader/Term.hpp"
#include "term/Pretty.hpp"
#include "utils/Doc.hpp"

namespace orvel {

namespace ps = utils::parsec;
namespace tp = diduro::reader;

// The signature of pairing and the named builtins; false for an unknown name.
bool signatureOf(const std::vector<std::string>& names, term::MaudeSig& sig) {
  // Replaces whatever the caller had in `sig`. After a false return it holds pairing plus the
  // builtins named before the unknown one.
  sig = term::pairMaudeSig();
  for (const auto& n : names) {
    bool found = false;
    for (const auto& b : term::builtinMaudeSigs()) {
      if (b.name != n) continue;
      found = true;
      // A builtin without a signature of its own still counts as known; it just adds nothing.
      if (b.sig) sig = term::mappend(sig, *b.sig);
    }
    if (!found) {
      std::cerr << "orvel: unknown builtin `" << n << "'\n";
      return false;
    }
  }
  return true;
}

namespace {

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
  // Printed before the conversion, so a formula with no guarded form still shows how it was read
  // before status 1.
  std::cout << "formula:  " << utils::render(diduro::prettyLNFormula(*f)) << "\n";
  auto g = diduro::formulaToGuarded(*f);
  if (g.index() == 0) {
    std::cerr << utils::render(std::get<0>(g)) << "\n";
    return 1;
  }
  const auto& guarded = std::get<1>(g);
  std::cout << "guarded:  " << utils::render(diduro::prettyGuarded(guarded)) << "\n";
  // Negates the guarded form already at hand, so the formula is not converted a second time.
  std::cout << "negation: " << utils::render(diduro::prettyGuarded(diduro::gnot(guarded))) << "\n";
  return 0;
}

// The text of the argument, standard input for "-"; false when it cannot be read.
bool textOf(const std::string& arg, std::string& text) {
  if (arg != "-") {
    text = arg;
    return true;
  }
  // Unformatted reading keeps spaces and line ends, which `>>` would skip.
  text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  if (std::cin.bad()) {
    std::cerr << "orvel: cannot read standard input\n";
    return false;
  }
  return true;
}

}  // namespace

int runTermCommand(const std::string& command, const term::MaudeSig& sig, const std::string& arg) {
  std::string text;
  if (!textOf(arg, text)) return 1;
  if (command == "term") return runTerm(sig, text);
  // Any command but "term" lands here, so the caller must have ruled out other names.
  return runFormula(sig, text);
}

}  // namespace orvel
