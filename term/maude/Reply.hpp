// Maude's replies read into plain syntax trees, before any decoding into our terms. The reader is
// strict: a line it does not expect is an error, never skipped, so that a garbled or cut-off
// reply can never pass for "no unifier" or "no variants".
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace term::maude {

struct RTerm;

// A variable as Maude prints it: ours are `x<k>`, Maude's fresh ones `#<k>` and `%<k>`.
struct RVar {
  char family;  // 'x', '#' or '%'
  std::uint64_t index;
  std::string sort;

  bool operator==(const RVar&) const = default;
  auto operator<=>(const RVar&) const = default;
};

// The arguments of an application. Dropping a tree releases it level by level, so no reply is
// too deep to drop.
struct RArgs : std::vector<RTerm> {
  using std::vector<RTerm>::vector;
  RArgs() = default;
  RArgs(const RArgs&) = default;
  RArgs(RArgs&&) noexcept = default;
  RArgs& operator=(const RArgs&) = default;
  RArgs& operator=(RArgs&&) noexcept = default;
  ~RArgs();
};

// An operator application; a decimal number is an application of its digits to nothing.
struct RApp {
  std::string op;
  RArgs args;

  bool operator==(const RApp&) const;
};

struct RTerm {
  std::variant<RVar, RApp> node;

  bool operator==(const RTerm&) const = default;
};

struct RBinding {
  RVar var;
  RTerm term;

  bool operator==(const RBinding&) const = default;
};

using RSubst = std::vector<RBinding>;

// One block of `get variants`: the variant term with its least sort, and the substitution.
struct RVariant {
  std::string sort;
  RTerm term;
  RSubst subst;
};

// The answer of `reduce`. `rewrites == 0` exactly when the input was already in normal form.
struct RReduced {
  std::uint64_t rewrites;
  std::string sort;
  RTerm term;
};

// A reply that breaks the grammar; `what()` names the line and what was found there.
class ReplyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The sorts a variable or a result may have; a kind (`[Top]`) or anything else is an error,
// since it means an ill-sorted query.
bool isResultSort(std::string_view sort);
bool isVarSort(std::string_view sort);

RTerm parseTerm(std::string_view text);

// `unify` (`variantForm` false) and `variant unify` (true): one substitution per unifier, empty
// when there is none; a ground success is one empty substitution. `bound` is the bound of a
// command written `unify [n]`: Maude stops there without its closing line.
std::vector<RSubst> parseUnifiers(std::string_view reply, bool variantForm,
                                  std::optional<std::size_t> bound = std::nullopt);
std::vector<RSubst> parseMatchers(std::string_view reply);
std::vector<RVariant> parseVariants(std::string_view reply,
                                    std::optional<std::size_t> bound = std::nullopt);
RReduced parseReduced(std::string_view reply);

// Maude's text of a tree, as it prints it (used in messages and tests).
std::string showRTerm(const RTerm& t);

}  // namespace term::maude
