// Debug texts ("show"): precedence-aware texts in the classic constructor/record syntax that every
// value of the library has. They reach users inside error messages, so the layout is exact.
//
// Entry points: `utils::show(x)` and `utils::showsPrec(out, prec, x)`, which appends to `out`.
// A type gets its text, in this order of preference, from
//   1. a hook `void showsPrec(std::string& out, int prec, const T& x)` written for T itself next
//      to the type (found by argument-dependent lookup; for hand-made texts),
//   2. the built-in forms below (numbers, Booleans, texts, optionals, pairs, tuples, lists, sets,
//      maps, variants of constructor structs, Integer, ByteString),
//   3. its reflection description (utils/Reflect.hpp: ORVEL_RECORD / ORVEL_CONSTRUCTOR),
//   4. any other viable hook, such as a template hook `showsPrec(..., const Box<T>&)`.
// Hooks in a class template are best written as hidden friends: they then count as written for
// the type itself. Types of namespace utils must write their hooks as hidden friends.
// Inside a hook, show fields with the qualified `utils::showsPrec`, or with `showCon`/`showRecord`.
#pragma once

#include <boost/describe/enum_to_string.hpp>
#include <boost/describe/enumerators.hpp>
#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>
#include <cstdint>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "utils/ByteString.hpp"
#include "utils/Integer.hpp"
#include "utils/Reflect.hpp"

namespace utils {

// The precedence of a constructor argument: compound texts are parenthesised from here on.
inline constexpr int kAppPrec = 11;

// A quoted text literal with the standard escapes; `text` is UTF-8, shown by code point.
void showString(std::string& out, std::string_view text);
// A byte string: like a text, with every byte taken as one character.
void showBytes(std::string& out, std::string_view bytes);
// Shortest decimal that reads back as the same double: "0.1" to "9999999.0" in fixed form,
// otherwise "6.25e-2", "1.0e7"; negative values in parentheses from precedence 7 on.
void showDouble(std::string& out, int prec, double x);
void showFloat(std::string& out, int prec, float x);
void showInteger(std::string& out, int prec, const Integer& x);
void showInt64(std::string& out, int prec, std::int64_t x);

template <class F>
void showParen(std::string& out, bool paren, F&& body) {
  if (paren) out += '(';
  std::forward<F>(body)();
  if (paren) out += ')';
}

namespace show_detail {

// Hides utils::showsPrec from the hook lookup below, so that only argument-dependent lookup
// finds hooks.
void showsPrec() = delete;

// A hook written for T itself; it wins over every built-in form and over the description.
template <class T>
concept HasExactHook = requires(std::string& out, int prec, const T& x) {
  showsPrec(out, prec, reflect_detail::Exact<T>{x});
};
// Any viable hook, template hooks included; used for types nothing else knows.
template <class T>
concept HasHook = requires(std::string& out, int prec, const T& x) {
  showsPrec(out, prec, x);
};

template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;
template <class T>
inline constexpr bool isPair = false;
template <class A, class B>
inline constexpr bool isPair<std::pair<A, B>> = true;
template <class T>
inline constexpr bool isTuple = false;
template <class... Ts>
inline constexpr bool isTuple<std::tuple<Ts...>> = true;
template <class T>
inline constexpr bool isVariant = false;
template <class... Ts>
inline constexpr bool isVariant<std::variant<Ts...>> = true;

template <class T>
concept TextLike = std::is_convertible_v<const T&, std::string_view>;
// A described type shows and encodes by its description even when it is also a range. Only
// ordered containers qualify: a hash container's order would leak into texts and bytes.
template <class T>
concept MapLike = std::ranges::input_range<T> && !Reflected<T> && requires {
  typename T::key_type;
  typename T::mapped_type;
  typename T::key_compare;
};
template <class T>
concept SetLike = std::ranges::input_range<T> && !Reflected<T> && !MapLike<T> && requires {
  typename T::key_type;
  typename T::key_compare;
  requires std::same_as<typename T::key_type, typename T::value_type>;
};
template <class T>
concept ListLike = std::ranges::input_range<T> && !Reflected<T> && !TextLike<T> && !requires {
  typename T::key_type;
};

template <class T>
concept DescribedEnum = std::is_enum_v<T> && boost::describe::has_describe_enumerators<T>::value;

template <class T>
inline constexpr bool alwaysFalse = false;

struct ShowsPrecFn {
  template <class T>
  void operator()(std::string& out, int prec, const T& x) const;
};

}  // namespace show_detail

// `showsPrec(out, prec, x)` appends the debug text of x at the surrounding precedence `prec`.
// The inline namespace lets types of this namespace declare hidden-friend hooks of that name.
inline namespace show_entry {
inline constexpr show_detail::ShowsPrecFn showsPrec{};
}  // namespace show_entry

template <class T>
std::string show(const T& x) {
  std::string out;
  showsPrec(out, 0, x);
  return out;
}

template <class T>
struct Field {
  std::string_view name;
  const T& value;
};
template <class T>
Field<T> field(std::string_view name, const T& value) {
  return {name, value};
}

// "Name a b": each field at precedence 11 after one blank; a constructor without fields is its
// bare name; with fields, parenthesised from precedence 11 on.
template <class... Fs>
void showCon(std::string& out, int prec, std::string_view name, const Fs&... fields) {
  showParen(out, sizeof...(Fs) > 0 && prec >= kAppPrec, [&] {
    out += name;
    ((out += ' ', showsPrec(out, kAppPrec, fields)), ...);
  });
}

// "Name {a = 1, b = 2}": field values at precedence 0; parenthesised from precedence 11 on.
template <class... Fs>
void showRecord(std::string& out, int prec, std::string_view name, const Field<Fs>&... fields) {
  showParen(out, prec >= kAppPrec, [&] {
    out += name;
    out += " {";
    bool first = true;
    auto one = [&](std::string_view label, const auto& value) {
      if (!first) out += ", ";
      first = false;
      out += label;
      out += " = ";
      showsPrec(out, 0, value);
    };
    (one(fields.name, fields.value), ...);
    out += '}';
  });
}

// "[a,b]" with elements at precedence 0.
template <class R>
void showList(std::string& out, const R& range) {
  out += '[';
  bool first = true;
  for (const auto& e : range) {
    if (!first) out += ',';
    first = false;
    showsPrec(out, 0, e);
  }
  out += ']';
}

namespace show_detail {

template <class T>
void showReflected(std::string& out, int prec, const T& x) {
  using Members = boost::describe::describe_members<T, boost::describe::mod_public>;
  constexpr auto style = reflectedStyle<T>();
  constexpr std::string_view name = reflectedName<T>();
  constexpr bool hasFields = boost::mp11::mp_size<Members>::value > 0;
  if constexpr (!hasFields) {
    // A constructor without fields is its bare name in either style.
    out += name;
  } else if constexpr (style == ShowStyle::Record) {
    showParen(out, prec >= kAppPrec, [&] {
      out += name;
      out += " {";
      bool first = true;
      boost::mp11::mp_for_each<Members>([&](auto d) {
        if (!first) out += ", ";
        first = false;
        out += d.name;
        out += " = ";
        ::utils::showsPrec(out, 0, x.*d.pointer);
      });
      out += '}';
    });
  } else {
    showParen(out, prec >= kAppPrec, [&] {
      out += name;
      boost::mp11::mp_for_each<Members>([&](auto d) {
        out += ' ';
        ::utils::showsPrec(out, kAppPrec, x.*d.pointer);
      });
    });
  }
}

template <class T>
void ShowsPrecFn::operator()(std::string& out, int prec, const T& x) const {
  if constexpr (HasExactHook<T>) {
    showsPrec(out, prec, reflect_detail::Exact<T>{x});
  } else if constexpr (std::is_same_v<T, bool>) {
    out += x ? "True" : "False";
  } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, char8_t> ||
                       std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t> ||
                       std::is_same_v<T, wchar_t>) {
    static_assert(alwaysFalse<T>, "characters have no debug text of their own; use a text");
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
      showInteger(out, prec, Integer(x));
    } else {
      showInt64(out, prec, static_cast<std::int64_t>(x));
    }
  } else if constexpr (std::is_same_v<T, float>) {
    showFloat(out, prec, x);
  } else if constexpr (std::is_floating_point_v<T>) {
    showDouble(out, prec, static_cast<double>(x));
  } else if constexpr (std::is_same_v<T, Integer>) {
    showInteger(out, prec, x);
  } else if constexpr (std::is_same_v<T, ByteString>) {
    showBytes(out, x.bytes);
  } else if constexpr (TextLike<T>) {
    showString(out, std::string_view(x));
  } else if constexpr (isOptional<T>) {
    if (!x) {
      out += "Nothing";
    } else {
      showParen(out, prec >= kAppPrec, [&] {
        out += "Just ";
        (*this)(out, kAppPrec, *x);
      });
    }
  } else if constexpr (isPair<T>) {
    out += '(';
    (*this)(out, 0, x.first);
    out += ',';
    (*this)(out, 0, x.second);
    out += ')';
  } else if constexpr (isTuple<T>) {
    out += '(';
    std::apply(
        [&](const auto&... es) {
          bool first = true;
          ((out += first ? "" : ",", first = false, (*this)(out, 0, es)), ...);
        },
        x);
    out += ')';
  } else if constexpr (isVariant<T>) {
    std::visit([&](const auto& alt) { (*this)(out, prec, alt); }, x);
  } else if constexpr (SetLike<T>) {
    showParen(out, prec >= kAppPrec, [&] {
      out += "fromList ";
      showList(out, x);
    });
  } else if constexpr (MapLike<T>) {
    showParen(out, prec >= kAppPrec, [&] {
      out += "fromList [";
      bool first = true;
      for (const auto& [k, v] : x) {
        if (!first) out += ',';
        first = false;
        out += '(';
        (*this)(out, 0, k);
        out += ',';
        (*this)(out, 0, v);
        out += ')';
      }
      out += ']';
    });
  } else if constexpr (ListLike<T>) {
    showList(out, x);
  } else if constexpr (DescribedEnum<T>) {
    out += boost::describe::enum_to_string(x, "?");
  } else if constexpr (Reflected<T>) {
    showReflected(out, prec, x);
  } else if constexpr (HasHook<T>) {
    showsPrec(out, prec, x);
  } else {
    static_assert(alwaysFalse<T>,
                  "no debug text: write a showsPrec hook or describe the type (utils/Reflect.hpp)");
  }
}

}  // namespace show_detail

}  // namespace utils
