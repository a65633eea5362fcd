// Protocol rules modulo the equational theory: the rule as written becomes a rule over
// abstraction variables whose info lists the variants that give its forms modulo the theory.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Diduro/Rule/Rule.hpp"
#include "term/FunSym.hpp"
#include "term/Subst.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "utils/Integer.hpp"

namespace diduro {

// A rule with every maximal subterm that is not irreducible structure replaced by a variable:
// equal subterms share one, the rule's own variables take the first ones in variable order.
struct RuleAbstraction {
  // The rule's info unchanged, its facts and new-variable terms abstracted.
  ProtoRuleE rule;
  // The list symbol applied to the abstracted subterms, each once, in term order.
  term::LNTerm packed;
  // Every abstraction variable to the subterm it stands for.
  term::LNSubst abstraction;
  // The index of the next abstraction variable.
  utils::Integer counter;
};

// The abstraction over the given irreducible symbols; indices start above every variable of the
// rule, those of its restriction formulas included.
RuleAbstraction abstractProtoRule(const term::FunSig& irreducible, const ProtoRuleE& r);

// The rule modulo AC with its variants, renamed canonically, with no loop breakers and without
// the restriction formulas. Absent when no variant is left: every variant makes a fresh value of
// the rule occur in another premise. Failures of Maude propagate as the bridge's exceptions and
// never read as absent; a rule with an ill-sorted natural-number sum (below) is an
// IllSortedSumError before Maude is asked.
// Under pairings the variants are asked for group by group (below).
std::optional<ProtoRuleAC> variantsProtoRule(const term::MaudeHandle& h, const ProtoRuleE& r);

namespace rule_variants_detail {
// How the variants of the rule's abstracted subterms are asked for: `Whole`, the list at once;
// `Grouped`, the groups of subterms that share no variable but fresh and public ones each
// alone, the variants of the list their product. A group whose variant does more than rename a
// shared variable (or renames two to one) makes the query whole, and so do fewer than two groups
// that hold an application. Both give the same rule and variants, up to the names of the
// variables in the variants' images.
enum class VariantQuery { Grouped, Whole };
std::optional<ProtoRuleAC> variantsProtoRuleBy(const term::MaudeHandle& h, const ProtoRuleE& r,
                                               VariantQuery q);
}  // namespace rule_variants_detail

// A summand of a natural-number sum that is no natural number (a message, fresh or public
// variable, a name of another sort, an application) where the rule's variant query hands the sum
// to Maude: below a symbol outside the irreducible ones. Maude gives such a term no sort, and its
// variants none that can be read; a sum of irreducible structure is abstracted away and harmless.
struct IllSortedSummand {
  term::LNTerm summand;
  // The fact term that holds it.
  term::LNTerm term;
};
// The first one of the rule's facts (premises, actions, conclusions), if any.
std::optional<IllSortedSummand> illSortedSummandForVariants(const term::FunSig& irreducible,
                                                            const ProtoRuleE& r);

// A rule with such a summand: the user's mistake, which the variant computation reports instead
// of asking Maude. The text names the rule, the summand and its term ("rule Send: n in term ...
// must be of sort nat (...)"); front ends put the rule's place before it.
class IllSortedSumError : public std::runtime_error {
 public:
  IllSortedSumError(std::string rule, IllSortedSummand bad);
  const std::string& rule() const { return rule_; }
  const IllSortedSummand& summand() const { return bad_; }

 private:
  std::string rule_;
  IllSortedSummand bad_;
};

// The line closing writes on standard error for a rule without variants, which it leaves out.
std::string noVariantsWarning(const ProtoRuleE& r);

// The variants of a term; keeps no cache of any kind.
std::vector<term::LNSubstVFresh> computeVariantsCached(const term::LNTerm& t,
                                                       const term::MaudeHandle& h);

// A folder name offered to callers; nothing here reads or creates it.
inline constexpr std::string_view tmpdir = "/tmp/orvel/";

}  // namespace diduro
