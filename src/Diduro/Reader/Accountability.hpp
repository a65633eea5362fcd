// Case tests and accountability lemmas. An accountability lemma begins as an ordinary lemma does
// ("lemma", name, attributes, ":"); the reader that tries both must be able to return to the
// item's start when this one fails after that common beginning.
#pragma once

#include "Diduro/Reader/Lemma.hpp"
#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Theory/AccLemmaItem.hpp"

namespace diduro::reader {

// "test", name, ":" and a formula in double quotes.
Parser<CaseTest> caseTest();
// "lemma", name, attributes, ":", one or more case-test names separated by "," (one more ","
// may follow), "accounts for" or "account for", and a formula in double quotes. The case tests
// named are looked up later: `_aCaseTests` is empty.
Parser<AccLemma> lemmaAcc(WorkDir workDir);

}  // namespace diduro::reader
