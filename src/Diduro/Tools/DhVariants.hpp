// The destruction variants of the Diffie-Hellman intruder rules (exponentiation and inverse) kept
// in the library as data. They depend only on the builtin theory, yet asking Maude for them was
// most of the closing of a small Diffie-Hellman theory; the table is written by
// scripts/gen-dh-variants, which asks Maude, and a live test checks it against Maude.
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
// (bilinear pairing, exclusive or, multisets, natural numbers) are all off: the theory the table
// was computed for. None for any other signature, where Maude is asked as before.
std::optional<std::vector<IntrRuleAC>> storedDhVariantRules(const term::MaudeSig& sig);

// The table: the binary encoding of `dhVariantRulesFromMaude`'s result (generated code).
std::span<const std::uint8_t> storedDhVariantBytes();

}  // namespace diduro
