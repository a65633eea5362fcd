// Macro blocks: named abbreviations of terms with parameters. Each macro's name goes into the
// parser state's signature as soon as its definition is read, so the bodies of later macros and
// every later term of the theory apply it like a function symbol of the macro's arity.
#pragma once

#include <string>
#include <vector>

#include "Diduro/Reader/ParserState.hpp"
#include "term/Macro.hpp"

namespace diduro::reader {

// "macros:" and zero or more definitions "m(x, y) = body" separated by commas, in the order
// written. A name of a builtin operator, a repeated parameter and a name already declared as a
// function fail with a parse error at the macro's name (the last one after the body).
Parser<std::vector<term::LNMacro>> macros();

// The name as written (the name keeps the UTF-8 bytes of the identifier).
std::string getMacroName(const term::LNMacro& m);

}  // namespace diduro::reader
