/*
 * Lays out proof methods and diff proof methods as the documents that theory files are printed
 * from. Both public printers choose their text by the position of the alternative in its variant,
 * so the case numbers here must follow the order in which `ProofMethod`, `Result` and
 * `DiffProofMethod` list their types. A diff step prints its inner method through the same helper
 * as an ordinary proof, with a flag that changes only the style of some comments.
 */
#include "Diduro/Solver/Goals/ProofMethod.hpp"

#include <string_view>

#include "Diduro/Guarded/ConstraintsPretty.hpp"
#include "Diduro/Notation/Pretty.hpp"

namespace diduro {

namespace {

// A keyword followed by a comment; `nested` turns the line comment into a block comment so that
// a closing keyword after it is not swallowed by the comment.
utils::Doc keywordComment(std::string_view kw, std::string_view comment, bool nested) {
  return utils::besideSp(utils::keyword_(kw),
                         nested ? closedComment_(comment) : lineComment_(comment));
}

// `nested` matters only for the two finished verdicts and for an invalidated step; the other cases
// print the same text in both places.
utils::Doc prettyMethodIn(const ProofMethod& m, bool nested) {
  switch (m.index()) {
    case 0: {
      const auto& r = std::get<Sorry>(m).reason;
      // The reason is a closed comment whatever `nested` says, so a ")" printed after it is still
      // read as code.
      return utils::fsep({utils::keyword_("sorry"), r ? closedComment_(*r) : utils::emptyDoc()});
    }
    case 1:
      return utils::keyword_("simplify");
    case 2:
      return utils::besideSp(
          utils::keyword_("solve("),
          utils::besideSp(prettyGoal(std::get<SolveGoal>(m).goal), utils::keyword_(")")));
    case 3:
      return utils::keyword_("induction");
    case 4: {
      // Positions in `Result`: 0 is `Solved`, 1 is `Contradictory`, and the default takes
      // `Unfinishable`.
      const Result& r = std::get<Finished>(m).result;
      switch (r.index()) {
        case 0:
          return keywordComment("SOLVED", "trace found", nested);
        case 1: {
          const auto& c = std::get<Contradictory>(r).contradiction;
          return utils::sep({utils::keyword_("contradiction"),
                             c ? multiComment(prettyContradiction(*c)) : utils::emptyDoc()});
        }
        default:
          return keywordComment("UNFINISHABLE", "reducible operator in subterm", nested);
      }
    }
    // Reached by `Invalidated`, position 5. An alternative appended to `ProofMethod` without its
    // own case would also land here and print as invalidated.
    default:
      return keywordComment("INVALIDATED", kInvalidatedComment, nested);
  }
}

}  // namespace

utils::Doc prettyProofMethod(const ProofMethod& m) {
  return prettyMethodIn(m, false);
}

utils::Doc prettyDiffProofMethod(const DiffProofMethod& m) {
  switch (m.index()) {
    case 0: {
      const auto& r = std::get<DiffSorry>(m).reason;
      // A line comment will do here, unlike in `Sorry`, because a diff method is not printed
      // inside "step(".
      return utils::fsep({utils::keyword_("sorry"), r ? lineComment_(*r) : utils::emptyDoc()});
    }
    case 1:
      return utils::keyword_("MIRRORED");
    case 2:
      return keywordComment("ATTACK", "trace found", false);
    case 3:
      return keywordComment("UNFINISHABLEdiff", "reducible operator in subterm", false);
    case 4:
      return utils::keyword_("rule-equivalence");
    case 5:
      return utils::keyword_("backward-search");
    // Position 6, the step. Any other alternative that fell through to here would make `std::get`
    // throw.
    default:
      return utils::besideSp(
          utils::keyword_("step("),
          utils::besideSp(prettyMethodIn(std::get<DiffBackwardSearchStep>(m).method, true),
                          utils::keyword_(")")));
  }
}

}  // namespace diduro
