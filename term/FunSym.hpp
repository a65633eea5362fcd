// Function symbols: free symbols with their attributes, associative-commutative symbols, the one
// commutative symbol and the list symbol; the builtin symbols and their names.
#pragma once

#include <compare>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "term/Hash.hpp"
#include "utils/Reflect.hpp"

namespace term {

enum class Privacy : std::uint8_t { Private, Public };
using enum Privacy;
ORVEL_ENUM(Privacy, Private, Public)
enum class Constructability : std::uint8_t { Constructor, Destructor };
using enum Constructability;
ORVEL_ENUM(Constructability, Constructor, Destructor)

enum class ACSym : std::uint8_t { Union, Mult, Xor, NatPlus };
using enum ACSym;
ORVEL_ENUM(ACSym, Union, Mult, Xor, NatPlus)

enum class CSym : std::uint8_t { EMap };
using enum CSym;
ORVEL_ENUM(CSym, EMap)

// A free symbol. The name is a byte string: one byte per character of the text it was read from.
struct NoEq {
  std::string name;
  std::int64_t arity = 0;
  Privacy privacy = Public;
  Constructability constructability = Constructor;

  friend bool operator==(const NoEq&, const NoEq&) = default;
  friend std::strong_ordering operator<=>(const NoEq&, const NoEq&) = default;
};

struct AC {
  ACSym sym;
  friend bool operator==(const AC&, const AC&) = default;
  friend std::strong_ordering operator<=>(const AC&, const AC&) = default;
};

struct C {
  CSym sym;
  friend bool operator==(const C&, const C&) = default;
  friend std::strong_ordering operator<=>(const C&, const C&) = default;
};

struct List {
  friend bool operator==(const List&, const List&) = default;
  friend std::strong_ordering operator<=>(const List&, const List&) = default;
};

using FunSym = std::variant<NoEq, AC, C, List>;

// An ordered set of function symbols.
using FunSig = std::set<FunSym>;

std::uint64_t hashValue(const FunSym& f);

inline bool isNoEq(const FunSym& f) {
  return f.index() == 0;
}
inline bool isAC(const FunSym& f) {
  return f.index() == 1;
}
inline bool isC(const FunSym& f) {
  return f.index() == 2;
}
inline bool isList(const FunSym& f) {
  return f.index() == 3;
}

// Names of the builtin symbols.
inline constexpr std::string_view munSymString = "mun";
inline constexpr std::string_view oneSymString = "one";
inline constexpr std::string_view expSymString = "exp";
inline constexpr std::string_view multSymString = "mult";
inline constexpr std::string_view invSymString = "inv";
inline constexpr std::string_view pmultSymString = "pmult";
inline constexpr std::string_view emapSymString = "em";
inline constexpr std::string_view zeroSymString = "zero";
inline constexpr std::string_view xorSymString = "xor";
inline constexpr std::string_view dhNeutralSymString = "DH_neutral";
inline constexpr std::string_view unionSymString = "union";
inline constexpr std::string_view natPlusSymString = "tplus";
inline constexpr std::string_view natOneSymString = "tone";
inline constexpr std::string_view pairSymString = "pair";
inline constexpr std::string_view fstSymString = "fst";
inline constexpr std::string_view sndSymString = "snd";
inline constexpr std::string_view diffSymString = "diff";

// The builtin names a theory may not declare, in this order.
const std::vector<std::string>& reservedBuiltins();

NoEq pairSym();
NoEq fstSym();
NoEq sndSym();
NoEq expSym();
NoEq invSym();
NoEq oneSym();
NoEq dhNeutralSym();
NoEq pmultSym();
NoEq zeroSym();
NoEq natOneSym();
NoEq diffSym();

// The name of a symbol as a case name uses it.
std::string showFunSymName(const FunSym& f);

// The display name of an AC symbol ("Union", "Mult", "Xor", "NatPlus").
std::string_view acSymName(ACSym s);

}  // namespace term
