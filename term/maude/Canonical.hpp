// Canonical forms of Maude's answers. Maude numbers its new variables and orders its unifiers by
// what the session was asked before, so the same command gets differently written answers in
// different runs and threads. Here an answer is brought into a form that depends only on its
// content: bindings in the order of the query's variables, new variables renamed by where they
// occur (in that order), arguments of AC and C operators sorted, and unifiers and matchers
// sorted by that form, which no renaming changes.
#pragma once

#include <compare>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "term/maude/Reply.hpp"

namespace term::maude {

// Whether a Maude operator takes its arguments in any order (an AC or C symbol).
using Unordered = std::function<bool(std::string_view op)>;

// A total order of reply trees: variables before applications, variables by family, index and
// sort, applications by operator, then arguments.
std::strong_ordering compareRTerm(const RTerm& a, const RTerm& b);

// The canonical form of a list of substitutions (unifiers or matchers): each one's new variables
// (any family but the query's `x`) become `#1`, `#2`, ... and the list is sorted.
std::vector<RSubst> canonicalSubsts(std::vector<RSubst> ss, const Unordered& unordered);

// The canonical form of variants: each variant's term and substitution renamed together; the
// variants stay in Maude's order, which the variant algorithm fixes (the identity first).
std::vector<RVariant> canonicalVariants(std::vector<RVariant> vs, const Unordered& unordered);

// The texts of canonical answers, in the grammar of the replies (read back by parseUnifiers,
// parseMatchers and parseVariants).
std::string writeUnifiers(const std::vector<RSubst>& ss, bool variantForm);
std::string writeMatchers(const std::vector<RSubst>& ss);
std::string writeVariants(const std::vector<RVariant>& vs);

}  // namespace term::maude
