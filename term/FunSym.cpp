// Builtin symbols and symbol texts.
#include "term/FunSym.hpp"

#include "utils/Fatal.hpp"

namespace term {

// Hashes function symbols, builds the builtin free symbols and gives symbols their texts. The hash
// uses the same fields as equality, so equal symbols hash alike. Only free symbols carry a name;
// the other kinds take theirs from fixed strings. The builders return a fresh public symbol on
// each call.
std::uint64_t hashValue(const FunSym& f) {
  return std::visit(
      [&](const auto& s) -> std::uint64_t {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, NoEq>) {
          std::uint64_t h = hashMix(hashBytes(s.name), static_cast<std::uint64_t>(s.arity));
          // Packs two two-valued attributes into 0 to 3: a private constructor gives 0, a public
          // destructor 1 * 2 + 1 = 3.
          return hashMix(h, static_cast<std::uint64_t>(s.privacy) * 2 +
                                static_cast<std::uint64_t>(s.constructability));
        } else if constexpr (std::is_same_v<S, AC>) {
          // The differing first arguments keep the kinds apart: Union and EMap both have the value
          // 0 and would otherwise hash the same.
          return hashMix(101, static_cast<std::uint64_t>(s.sym));
        } else if constexpr (std::is_same_v<S, C>) {
          return hashMix(102, static_cast<std::uint64_t>(s.sym));
        } else {
          return hashMix(103, 0);
        }
      },
      f);
}

const std::vector<std::string>& reservedBuiltins() {
  // Built once, on the first call; the returned reference stays valid for later callers.
  static const std::vector<std::string> names{
      std::string(munSymString),  std::string(oneSymString),  std::string(expSymString),
      std::string(multSymString), std::string(invSymString),  std::string(pmultSymString),
      std::string(emapSymString), std::string(zeroSymString), std::string(xorSymString)};
  return names;
}

namespace {
// Symbols are constructors unless the caller says otherwise, as the two projections do.
NoEq pub(std::string_view n, std::int64_t k, Constructability c = Constructor) {
  return NoEq{std::string(n), k, Public, c};
}
}  // namespace

// Pairing's projections are destructors everywhere, so that the "dest-" form of pairing declares
// exactly what pairing itself already holds.
NoEq pairSym() {
  return pub(pairSymString, 2);
}
NoEq fstSym() {
  return pub(fstSymString, 1, Destructor);
}
NoEq sndSym() {
  return pub(sndSymString, 1, Destructor);
}
NoEq expSym() {
  return pub(expSymString, 2);
}
NoEq invSym() {
  return pub(invSymString, 1);
}
NoEq oneSym() {
  return pub(oneSymString, 0);
}
NoEq dhNeutralSym() {
  return pub(dhNeutralSymString, 0);
}
NoEq pmultSym() {
  return pub(pmultSymString, 2);
}
NoEq zeroSym() {
  return pub(zeroSymString, 0);
}
NoEq natOneSym() {
  return pub(natOneSymString, 0);
}
NoEq diffSym() {
  return pub(diffSymString, 2);
}

// These texts differ from those of showFunSymName: Mult is "Mult" here and "mult" there.
std::string_view acSymName(ACSym s) {
  switch (s) {
    case Union:
      return "Union";
    case Mult:
      return "Mult";
    case Xor:
      return "Xor";
    case NatPlus:
      return "NatPlus";
  }
  utils::unreachable("acSymName");
}

std::string showFunSymName(const FunSym& f) {
  // Arity and attributes are left out, so free symbols that differ only in those share one text.
  if (const auto* n = std::get_if<NoEq>(&f)) return n->name;
  if (const auto* a = std::get_if<AC>(&f)) {
    switch (a->sym) {
      case Mult:
        return std::string(multSymString);
      case Union:
        return std::string(unionSymString);
      case Xor:
        return std::string(xorSymString);
      case NatPlus:
        return std::string(natPlusSymString);
    }
  }
  // EMap is the only commutative symbol, so the kind alone decides the name.
  if (std::holds_alternative<C>(f)) return std::string(emapSymString);
  return "list";
}

}  // namespace term
