// Parsers of sorted variables: the suffix notation `x.1:fresh` and the prefix notation `~x.1`, in
// orders that decide what an ambiguous text means.
#pragma once

#include <vector>

#include "Diduro/Plico/Pattern.hpp"
#include "Diduro/Plico/Term.hpp"
#include "Diduro/Reader/Token.hpp"
#include "term/LSort.hpp"
#include "term/LVar.hpp"

namespace diduro::reader {

// A variable of one of the sorts: first every suffix notation (each given back whole when it
// fails), then every prefix notation, both in the list's order. A prefix character commits.
Parser<term::LVar> sortedLVar(const std::vector<term::LSort>& sorts);

// Any sort, in the term library's order of sorts.
Parser<term::LVar> lvar();

// Fresh, public, natural-number or message variables, in this order (a bare name is a message).
Parser<term::LVar> msgvar();

// A time-point variable: "x:node", "#x" or a bare name; expected as "timepoint variable".
Parser<term::LVar> nodevar();

// A process-language variable: any sort in prefix notation, then optionally ":" and a type
// ("Any" is untyped). After the ":" a type must follow.
Parser<PlicoLVar> plicovar();

// A time point of the process language, read as `nodevar` reads it, typed "node".
Parser<PlicoLVar> pliconodevar();

// "=" before a variable compares it with its value; without it the pattern binds it.
Parser<PatternPlicoLVar> plicopatternvar();

namespace fast {
// `msgvar` as it reads the common forms: "~", "$" or "%" directly before an indexed name, or a
// bare indexed name. Gives up where a bare name is followed by ":" (a sort may follow).
// `dotMayEnd` as for `indexedName`.
std::optional<term::LVar> msgVar(St& s, bool dotMayEnd = false);
// `nodevar` in the same forms: "#" directly before an indexed name, or a bare indexed name.
std::optional<term::LVar> nodeVar(St& s, bool dotMayEnd = false);
}  // namespace fast

}  // namespace diduro::reader
