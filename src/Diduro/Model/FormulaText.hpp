// Trace formulas in the concrete syntax. Every run of quantifiers of one kind is opened with fresh
// variables named after the binders' hints and distinct from the formula's free variables; names
// drawn for a block are free again after it, so sibling blocks reuse them. Both operands of every
// connective and the operand of a negation are parenthesised.
#pragma once

#include <string>
#include <vector>

#include "Diduro/Model/AtomText.hpp"
#include "Diduro/Model/Forwards.hpp"
#include "Diduro/Notation/Pretty.hpp"
#include "term/Rename.hpp"
#include "utils/Doc.hpp"

namespace diduro {

// An equality of two literals given by their texts, as the atom printers print it, built without
// the lists the term printer keeps: the common atom of a long chain ("x = 'c'").
utils::Doc prettyLiteralEquality(const std::string& left, const std::string& right);

utils::Doc prettyLNFormula(const LNFormula& f);
// As prettyLNFormula, but a chain of conjunctions or of disjunctions prints as it is written,
// "(a) ∨ (b) ∨ (c)", which reads back as the same left-nested chain and lays out in linear space
// however long the chain.
utils::Doc prettyLNFormulaFlat(const LNFormula& f);
utils::Doc prettySyntacticLNFormula(const SyntacticLNFormula& f);

}  // namespace diduro
