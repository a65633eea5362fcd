// Whether the formulas of a theory as read bind every variable and have a guarded form: a lemma or
// restriction with a free variable or without a guarded form is the user's mistake, found before
// closing (which would fail on it, or read the free variable as a constant) and told with the
// item.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Diduro/Theory/OpenDiduro.hpp"

namespace diduro {

// A formula refused: the item's keyword ("lemma" or "restriction"), its name, and why: its free
// variables as written ("m and x are not quantified: ..."), or the conversion's text, which quotes
// the formula.
struct UnguardedFormula {
  std::string keyword;
  std::string name;
  std::string message;
  bool operator==(const UnguardedFormula&) const = default;
};

// The first lemma or restriction, in item order, whose formula has a free variable or no guarded
// form (in a diff theory: the side lemmas and side restrictions); nothing when all are fine.
std::optional<UnguardedFormula> firstUnguardedFormula(const OpenDiduro& thy);
std::optional<UnguardedFormula> firstUnguardedFormula(const OpenDiffDiduro& thy);

// A lemma or restriction whose formula applies symbols that an equation rewrites (`sdec', `exp'
// for `^'): the item's keyword, its name and those symbols in formula order. The checks refuse
// such a term without saying which symbol is at fault; the front end names them.
struct ReducibleFormula {
  std::string keyword;
  std::string name;
  std::vector<std::string> symbols;
  bool operator==(const ReducibleFormula&) const = default;
};

// Every such lemma, then every such restriction, in item order (as the checks report them), with
// the theory's macros expanded; in a diff theory the side lemmas and side restrictions, each name
// once.
std::vector<ReducibleFormula> reducibleFormulas(const OpenDiduro& thy);
std::vector<ReducibleFormula> reducibleFormulas(const OpenDiffDiduro& thy);

}  // namespace diduro
