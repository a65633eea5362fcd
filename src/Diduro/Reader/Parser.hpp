// Reading theory files: whole trace and diff theories from a file or a text, with the preprocessor
// flags of the caller, and single lemmas from a text.
//
// Any input gives a theory or a positioned parse error. The text entry points return the error as a
// value; the file entry points raise it as ParseFailure, whose text is the printed error; a
// top-level file that cannot be opened (or is no regular file) raises utils::parsec::InputError.
// An error inside an included file stands in that file, never merged with the includer's.
//
// Preprocessor: "#ifdef" with a condition of flag names joined by "&", "|" and "not", then the
// items of the branch, an optional "#else" part and "#endif"; "#define" name; "#include" and a
// quoted path, relative to the including file's directory (to the working directory in a text).
// The directives are tokens, not lines. A branch that is not taken is skipped unparsed: comments
// and quoted texts in it are not recognised, so a "#endif" inside a skipped comment still counts;
// conditionals in skipped text are counted so that each "#ifdef" pairs with its own "#endif".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Diduro/Reader/Adders.hpp"
#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Theory/DiduroObject.hpp"

namespace diduro::reader {

// "diduro" name, an optional "configuration" ":" and a quoted text, "begin", the items, "end";
// nothing after "end" is read. The flag "diff" reads the terms in diff mode and gives the theory
// a diff signature.
OpenDiduro parseOpenDiduro(const std::vector<std::string>& flags, const std::string& path);
ParseResult<OpenDiduro> parseOpenDiduroString(const std::vector<std::string>& flags,
                                              std::string_view text);

// The same for observational-equivalence theories; their terms are always read in diff mode.
OpenDiffDiduro parseOpenDiffDiduro(const std::vector<std::string>& flags, const std::string& path);
ParseResult<OpenDiffDiduro> parseOpenDiffDiduroString(const std::vector<std::string>& flags,
                                                      std::string_view text);

// One lemma with its proof, as read; text after it (white space and comments aside) is an error.
ParseResult<ProtoLemma<SyntacticLNFormula, ProofSkeleton>> parseLemma(std::string_view text);
// One lemma read with the theory's macros known; the theory's predicates expanded in its formula
// (an undefined one is an error at the lemma's start, "Error expanding lemma: " and the tag's debug
// text), then its macros applied, the formula before that kept as the original one.
ParseResult<ProtoLemma<LNFormula, ProofSkeleton>> parseLemmaWithMacros(const OpenDiduro& thy,
                                                                       std::string_view text);

}  // namespace diduro::reader
