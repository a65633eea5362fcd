// The destruction variants of the Diffie-Hellman intruder rules (exponentiation and inverse) and
// of the bilinear-pairing ones (scalar multiplication and pairing) kept in the library as data.
// They depend only on the builtin theory, yet asking Maude for them was most of the closing of a
// small Diffie-Hellman theory, and some 1.4 s of every theory with pairings; the tables are
// written by scripts/gen-dh-variants, which asks Maude, and live tests check them against Maude.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Diduro/Rule/Rule.hpp"
#include "term/MaudeSig.hpp"
#include "term/maude/MaudeHandle.hpp"

namespace diduro {

// The variants as Maude gives them: those of the exponentiation template, then those of the
// inverse template, each list as `variantsIntruder` yields it.
std::vector<IntrRuleAC> dhVariantRulesFromMaude(const term::MaudeHandle& h);

// The stored variants, for a signature with Diffie-Hellman whose other equational builtins
// (exclusive or, multisets, natural numbers) are all off, with or without bilinear pairing: the
// theories the table was computed for (Maude answers the same under both). None for any other
// signature, where Maude is asked as before.
std::optional<std::vector<IntrRuleAC>> storedDhVariantRules(const term::MaudeSig& sig);

// The table: the binary encoding of `dhVariantRulesFromMaude`'s result (generated code).
std::span<const std::uint8_t> storedDhVariantBytes();

// The pairing rules' variants as Maude gives them: those of the scalar multiplication template,
// then those of the pairing template with its premise weakened (`weakenEMapPremise`), each list
// as `variantsIntruder` yields it.
std::vector<IntrRuleAC> bpVariantRulesFromMaude(const term::MaudeHandle& h);

// The stored pairing rules' variants, for a signature with bilinear pairing (and so
// Diffie-Hellman) whose other equational builtins (exclusive or, multisets, natural numbers) are
// off; none for any other signature.
std::optional<std::vector<IntrRuleAC>> storedBpVariantRules(const term::MaudeSig& sig);

// The table: the binary encoding of `bpVariantRulesFromMaude`'s result (generated code).
std::span<const std::uint8_t> storedBpVariantBytes();

}  // namespace diduro
