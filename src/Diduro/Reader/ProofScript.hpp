// The proof-script readers: a proof written after a lemma, as the proof printer writes it, read
// back into a skeleton (methods and case names, no systems). They check syntax only; whether a step
// fits its system is found when the skeleton is replayed.
//
// A text whose first token cannot begin a proof fails without consuming input: the lemma has no
// proof script. Every other malformed script is a parse error. Chained steps (a method followed
// directly by the next proof) are read in a loop, so a long chain never nests; only case blocks
// open a nesting level.
#pragma once

#include "Diduro/Guarded/Constraints.hpp"
#include "Diduro/Proof/Step.hpp"
#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Solver/Goals/ProofMethod.hpp"

namespace diduro::reader {

// A trace-lemma proof. A script that is only "SOLVED" at its top is refused with the parse error
// "SOLVED without a proof was found." at that word.
Parser<ProofSkeleton> startProofSkeleton();
// A diff-lemma proof (also every subproof of one).
Parser<DiffProofSkeleton> diffProofSkeleton();

// One trace proof (recursive; no top-level check), one trace method, one diff method, and the goal
// written inside "solve(" … ")".
Parser<ProofSkeleton> proofSkeleton();
Parser<ProofMethod> proofMethod();
Parser<DiffProofMethod> diffProofMethod();
Parser<Goal> goal();

// The name after "case": the longest run of characters that are neither white space nor the start
// of a comment ("//", "/*"), so that every name the solver gives reads back (escaped rule names,
// reserved words, constants with dots).
Parser<CaseName> caseName();

}  // namespace diduro::reader
