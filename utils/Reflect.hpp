// One reflection source per type: a type's fields are described once, and its debug text
// (utils/Show.hpp) and binary encoding (utils/Binary.hpp) are derived from that description.
//
// Usage, at namespace scope in the type's own namespace, after the struct:
//
//   struct GoalStatus { bool _gsSolved; utils::Integer _gsNr; bool _gsLoopBreaker; };
//   ORVEL_RECORD(GoalStatus, _gsSolved, _gsNr, _gsLoopBreaker)
//       // "GoalStatus {_gsSolved = False, _gsNr = 3, _gsLoopBreaker = True}"
//
//   struct Less { LNTerm smaller; LNTerm larger; };
//   ORVEL_CONSTRUCTOR(Less, smaller, larger)      // "Less a b", fields at precedence 11
//   struct KUFact {};
//   ORVEL_CONSTRUCTOR(KUFact)                      // "KUFact"
//   using FactTag = std::variant<ProtoFact, FreshFact, ..., KUFact>;   // index() is the tag byte
//
//   enum class Multiplicity { Persistent, Linear };
//   ORVEL_ENUM(Multiplicity, Persistent, Linear)   // "Persistent"; the position is the tag byte
//
// The encoding writes the fields in declaration order (no tag for a single struct); decoding
// builds the struct from the fields read in that order. `*_NAMED` variants give a shown name that
// differs from the C++ name (a constructor whose name clashes with its type). Inside a class
// template, where namespace-scope description is impossible, use ORVEL_RECORD_IN_CLASS /
// ORVEL_CONSTRUCTOR_IN_CLASS in the class body.
//
// Overrides: a hook next to the type wins over the description, per operation:
//   void showsPrec(std::string& out, int prec, const T& x);   // hand-written debug text
//   void encode(utils::Encoder& e, const T& x);                // hand-written encoding
//   T decode(utils::Decoder& d, utils::Tag<T>);                // and its decoder
// Equality and order are not derived here: declare `= default` comparisons in the struct.
#pragma once

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>
#include <string_view>

namespace utils {

// Names a type in overload sets that cannot take a value of it (decoders, reflection lookups).
template <class T>
struct Tag {
  using type = T;
};

enum class ShowStyle { Record, Positional };

struct ReflectInfo {
  std::string_view name;
  ShowStyle style;
};

namespace reflect_detail {
template <class T>
concept HasInfo = requires {
  orvelReflectInfo(Tag<T>{});
};

// Passed to hooks in place of the value itself: reaching a hook's `const T&` from it takes one
// user-defined conversion already, so a hook for another type that T merely converts to (an
// implicit constructor, say) is not viable. Only a hook written for T itself matches.
template <class T>
struct Exact {
  const T& value;
  operator const T&() const noexcept { return value; }  // NOLINT(google-explicit-constructor)
};
}  // namespace reflect_detail

template <class T>
concept Reflected = reflect_detail::HasInfo<T>;

template <Reflected T>
constexpr std::string_view reflectedName() {
  return orvelReflectInfo(Tag<T>{}).name;
}
template <Reflected T>
constexpr ShowStyle reflectedStyle() {
  return orvelReflectInfo(Tag<T>{}).style;
}

}  // namespace utils

#define ORVEL_REFLECT_INFO_(T, NAME, STYLE)                          \
  constexpr ::utils::ReflectInfo orvelReflectInfo(::utils::Tag<T>) { \
    return {NAME, ::utils::ShowStyle::STYLE};                        \
  }

#define ORVEL_RECORD(T, ...) \
  BOOST_DESCRIBE_STRUCT(T, (), (__VA_ARGS__)) ORVEL_REFLECT_INFO_(T, #T, Record)
#define ORVEL_RECORD_NAMED(T, NAME, ...) \
  BOOST_DESCRIBE_STRUCT(T, (), (__VA_ARGS__)) ORVEL_REFLECT_INFO_(T, NAME, Record)
#define ORVEL_CONSTRUCTOR(T, ...) \
  BOOST_DESCRIBE_STRUCT(T, (), (__VA_ARGS__)) ORVEL_REFLECT_INFO_(T, #T, Positional)
#define ORVEL_CONSTRUCTOR_NAMED(T, NAME, ...) \
  BOOST_DESCRIBE_STRUCT(T, (), (__VA_ARGS__)) ORVEL_REFLECT_INFO_(T, NAME, Positional)

#define ORVEL_RECORD_IN_CLASS(T, ...)                \
  BOOST_DESCRIBE_CLASS(T, (), (__VA_ARGS__), (), ()) \
  friend ORVEL_REFLECT_INFO_(T, #T, Record)
#define ORVEL_CONSTRUCTOR_IN_CLASS(T, ...)           \
  BOOST_DESCRIBE_CLASS(T, (), (__VA_ARGS__), (), ()) \
  friend ORVEL_REFLECT_INFO_(T, #T, Positional)

#define ORVEL_ENUM(E, ...) BOOST_DESCRIBE_ENUM(E, __VA_ARGS__)
