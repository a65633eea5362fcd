// orvel term and orvel formula: a term or a lemma formula read under a signature of builtins,
// and what the library makes of it.
#pragma once

#include <string>
#include <vector>

#include "term/MaudeSig.hpp"

namespace orvel {

// The signature of pairing and the named builtins; false, with the reason on standard error, for
// an unknown name.
bool signatureOf(const std::vector<std::string>& names, term::MaudeSig& sig);

// Reads `arg` ("-": standard input) as the command ("term" or "formula") asks and prints what it
// reads; 1 for a text that does not read.
int runTermCommand(const std::string& command, const term::MaudeSig& sig, const std::string& arg);

}  // namespace orvel
