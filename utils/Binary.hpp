// The binary encoding every value of the library has: a persisted format, so the byte layout is
// fixed. Sum types (std::variant, one struct per constructor) write index() as one byte when they
// have two or more constructors, then the fields in declaration order; numbers are big-endian.
//
// Entry points: `Encoder::put(x...)`, `Decoder::get<T>()`, `toBytes(x)`, `fromBytes<T>(bytes)`.
// A type is encoded, in this order of preference, by
//   1. hooks written for the type itself, next to it, found by argument-dependent lookup:
//        void encode(utils::Encoder& e, const T& x);
//        T decode(utils::Decoder& d, utils::Tag<T>);
//      (a hooked type whose encoding can be empty also declares
//        constexpr std::size_t encodedMinSize(utils::Tag<T>) { return 0; } )
//   2. the built-in forms: bool (one byte), machine integers (int64 whatever their C++ width),
//      unsigned char and std::byte (one byte), Integer, texts (a count of characters, then UTF-8),
//      ByteString, optional (0, or 1 and the value), pairs, tuples, lists (int64 count, then the
//      elements), sets (ascending) and maps (by ascending key), variants, described enums,
//   3. the reflection description (utils/Reflect.hpp),
//   4. any other viable encode hook (template hooks for templates without a description).
// Bad bytes are input, not bugs: decoding throws DecodeError, never FatalError, and checks every
// count against the bytes left before it allocates anything.
#pragma once

#include <boost/describe/enumerators.hpp>
#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ranges>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "utils/Integer.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace utils {

class DecodeError : public std::runtime_error {
 public:
  DecodeError(const std::string& text, std::size_t offset)
      : std::runtime_error(text), offset_(offset) {}
  // Where in the input the failing read started; not part of the message text.
  std::size_t offset() const noexcept { return offset_; }

 private:
  std::size_t offset_;
};

inline constexpr std::string_view kNotEnoughBytes = "not enough bytes";
inline constexpr std::string_view kUnknownConstructor = "Unknown encoding for constructor";

class Encoder;
class Decoder;

namespace binary_detail {
template <class T>
void encodeAny(Encoder& e, const T& x);
template <class T>
T decodeAny(Decoder& d);
}  // namespace binary_detail

class Encoder {
 public:
  Encoder() = default;

  template <class... Ts>
  void put(const Ts&... xs) {
    (binary_detail::encodeAny(*this, xs), ...);
  }

  void byte(std::uint8_t b) { out_.push_back(b); }
  void int64(std::int64_t v) { bigEndian(static_cast<std::uint64_t>(v), 8); }
  void int32(std::int32_t v) { bigEndian(static_cast<std::uint32_t>(v), 4); }
  void raw(std::span<const std::uint8_t> bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }
  void raw(std::string_view bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  // The variant-index writer: one byte, only for types with two or more constructors.
  void tag(std::size_t index, std::size_t constructors) {
    if (constructors >= 2) byte(static_cast<std::uint8_t>(index));
  }
  void count(std::size_t n) { int64(static_cast<std::int64_t>(n)); }
  void text(std::string_view utf8);
  void integer(const Integer& i);

  const std::vector<std::uint8_t>& bytes() const& { return out_; }
  std::vector<std::uint8_t> take() && { return std::move(out_); }

 private:
  void bigEndian(std::uint64_t v, int width) {
    std::uint8_t buf[8];
    for (int i = width - 1; i >= 0; --i) {
      buf[i] = static_cast<std::uint8_t>(v & 0xff);
      v >>= 8;
    }
    out_.insert(out_.end(), buf, buf + width);
  }

  std::vector<std::uint8_t> out_;
};

class Decoder {
 public:
  explicit Decoder(std::span<const std::uint8_t> input)
      : begin_(input.data()), pos_(input.data()), end_(input.data() + input.size()) {}

  template <class T>
  T get() {
    return binary_detail::decodeAny<T>(*this);
  }

  std::size_t remaining() const noexcept { return static_cast<std::size_t>(end_ - pos_); }
  bool atEnd() const noexcept { return pos_ == end_; }
  std::size_t offset() const noexcept { return static_cast<std::size_t>(pos_ - begin_); }

  std::uint8_t byte() {
    need(1);
    return *pos_++;
  }
  std::int64_t int64() { return static_cast<std::int64_t>(bigEndian(8)); }
  std::int32_t int32() {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bigEndian(4)));
  }
  std::span<const std::uint8_t> raw(std::size_t n) {
    need(n);
    std::span<const std::uint8_t> s(pos_, n);
    pos_ += n;
    return s;
  }
  // The variant-index reader: an index beyond the constructors is an input error.
  std::size_t tag(std::size_t constructors) {
    if (constructors < 2) return 0;
    const std::size_t at = offset();
    const std::uint8_t b = byte();
    if (b >= constructors) throw DecodeError(std::string(kUnknownConstructor), at);
    return b;
  }
  // A count of elements that each take at least `minElementBytes` bytes: refused, before anything
  // is allocated, when the input cannot hold that many. Empty elements count as one byte here.
  std::size_t count(std::size_t minElementBytes);
  std::string text();
  Integer integer();

  [[noreturn]] void fail(std::string_view text, std::size_t at) const {
    throw DecodeError(std::string(text), at);
  }

 private:
  void need(std::size_t n) const {
    if (remaining() < n) fail(kNotEnoughBytes, offset());
  }
  std::uint64_t bigEndian(int width) {
    need(static_cast<std::size_t>(width));
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | *pos_++;
    return v;
  }

  const std::uint8_t* begin_;
  const std::uint8_t* pos_;
  const std::uint8_t* end_;
};

template <class T>
std::vector<std::uint8_t> toBytes(const T& x) {
  Encoder e;
  e.put(x);
  return std::move(e).take();
}

// Decodes one value from the front of `bytes`; bytes after it are left unread.
template <class T>
T fromBytes(std::span<const std::uint8_t> bytes) {
  Decoder d(bytes);
  return d.get<T>();
}

namespace binary_detail {

// Hide the entry points from hook lookup: only argument-dependent lookup finds hooks.
void encode() = delete;
void decode() = delete;
void encodedMinSize() = delete;

// As for debug texts: a hook written for T itself wins over everything, any other viable hook
// (template hooks) serves only types nothing else knows.
template <class T>
concept HasExactEncodeHook = requires(Encoder& e, const T& x) {
  encode(e, reflect_detail::Exact<T>{x});
};
template <class T>
concept HasEncodeHook = requires(Encoder& e, const T& x) {
  encode(e, x);
};
template <class T>
concept HasDecodeHook = requires(Decoder& d) {
  { decode(d, Tag<T>{}) } -> std::same_as<T>;
};
template <class T>
concept HasMinSizeHook = requires {
  encodedMinSize(Tag<T>{});
};

using show_detail::isOptional;
using show_detail::isPair;
using show_detail::isTuple;
using show_detail::isVariant;

template <class T>
inline constexpr bool isVector = false;
template <class T, class A>
inline constexpr bool isVector<std::vector<T, A>> = true;

template <class T>
concept MapLike = show_detail::MapLike<T> && requires(T& m, typename T::value_type v) {
  m.insert(m.end(), std::move(v));
};
template <class T>
concept SetLike = show_detail::SetLike<T> && requires(T& s, typename T::value_type v) {
  s.insert(s.end(), std::move(v));
};
template <class T>
concept Text = std::same_as<T, std::string>;

template <class T>
concept DescribedEnum = show_detail::DescribedEnum<T>;

template <class T>
concept Byte = std::same_as<T, unsigned char> || std::same_as<T, std::byte>;
// Machine integers are 64 bits on the wire whatever their C++ width; bytes are one byte.
template <class T>
concept MachineInt = std::is_integral_v<T> && !std::is_same_v<T, bool> && !Byte<T>;

template <DescribedEnum E>
constexpr std::size_t enumCount() {
  return boost::mp11::mp_size<boost::describe::describe_enumerators<E>>::value;
}

template <class T>
constexpr std::size_t minSize();

template <class... Ts>
constexpr std::size_t minOfAlternatives(Tag<std::variant<Ts...>>) {
  std::size_t m = SIZE_MAX;
  ((m = std::min(m, minSize<Ts>())), ...);
  return (sizeof...(Ts) >= 2 ? 1 : 0) + m;
}

// The fewest bytes any value of T encodes to; guards counts before allocation.
template <class T>
constexpr std::size_t minSize() {
  if constexpr (HasMinSizeHook<T>) {
    return encodedMinSize(Tag<T>{});
  } else if constexpr (HasExactEncodeHook<T>) {
    return 1;
  } else if constexpr (std::is_same_v<T, bool> || Byte<T>) {
    return 1;
  } else if constexpr (MachineInt<T>) {
    return 8;
  } else if constexpr (std::is_same_v<T, Integer>) {
    return 5;
  } else if constexpr (Text<T> || std::is_same_v<T, ByteString>) {
    return 8;
  } else if constexpr (isOptional<T>) {
    return 1;
  } else if constexpr (isPair<T>) {
    return minSize<typename T::first_type>() + minSize<typename T::second_type>();
  } else if constexpr (isTuple<T>) {
    return []<std::size_t... Is>(std::index_sequence<Is...>) {
      return (std::size_t{0} + ... + minSize<std::tuple_element_t<Is, T>>());
    }
    (std::make_index_sequence<std::tuple_size_v<T>>{});
  } else if constexpr (isVariant<T>) {
    return minOfAlternatives(Tag<T>{});
  } else if constexpr (SetLike<T> || MapLike<T> || isVector<T>) {
    return 8;
  } else if constexpr (DescribedEnum<T>) {
    return enumCount<T>() >= 2 ? 1 : 0;
  } else if constexpr (Reflected<T>) {
    std::size_t n = 0;
    boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
        [&](auto d) {
          n += minSize<std::remove_cvref_t<decltype(std::declval<T>().*d.pointer)>>();
        });
    return n;
  } else {
    return 1;
  }
}

template <class T>
inline constexpr bool alwaysFalse = false;

template <class T>
void encodeAny(Encoder& e, const T& x) {
  if constexpr (HasExactEncodeHook<T>) {
    encode(e, reflect_detail::Exact<T>{x});
  } else if constexpr (std::is_same_v<T, bool>) {
    e.byte(x ? 1 : 0);
  } else if constexpr (Byte<T>) {
    e.byte(static_cast<std::uint8_t>(x));
  } else if constexpr (MachineInt<T>) {
    e.int64(static_cast<std::int64_t>(x));
  } else if constexpr (std::is_same_v<T, Integer>) {
    e.integer(x);
  } else if constexpr (Text<T>) {
    e.text(x);
  } else if constexpr (std::is_same_v<T, ByteString>) {
    e.count(x.bytes.size());
    e.raw(x.bytes);
  } else if constexpr (isOptional<T>) {
    if (x) {
      e.byte(1);
      encodeAny(e, *x);
    } else {
      e.byte(0);
    }
  } else if constexpr (isPair<T>) {
    encodeAny(e, x.first);
    encodeAny(e, x.second);
  } else if constexpr (isTuple<T>) {
    std::apply([&](const auto&... es) { (encodeAny(e, es), ...); }, x);
  } else if constexpr (isVariant<T>) {
    e.tag(x.index(), std::variant_size_v<T>);
    std::visit([&](const auto& alt) { encodeAny(e, alt); }, x);
  } else if constexpr (MapLike<T>) {
    e.count(std::ranges::size(x));
    for (const auto& [k, v] : x) {
      encodeAny(e, k);
      encodeAny(e, v);
    }
  } else if constexpr (SetLike<T> || isVector<T>) {
    e.count(std::ranges::size(x));
    for (const auto& v : x) encodeAny(e, v);
  } else if constexpr (DescribedEnum<T>) {
    std::size_t index = 0, found = 0;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<T>>([&](auto d) {
      if (d.value == x) found = index;
      ++index;
    });
    e.tag(found, enumCount<T>());
  } else if constexpr (Reflected<T>) {
    boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
        [&](auto d) { encodeAny(e, x.*d.pointer); });
  } else if constexpr (HasEncodeHook<T>) {
    encode(e, x);
  } else {
    static_assert(alwaysFalse<T>,
                  "no binary encoding: write encode/decode hooks or describe the type "
                  "(utils/Reflect.hpp)");
  }
}

template <class V, std::size_t... Is>
V decodeAlternative(Decoder& d, std::size_t index, std::index_sequence<Is...>) {
  using Fn = V (*)(Decoder&);
  static constexpr Fn table[] = {[](Decoder& dd) {
    return V(std::in_place_index<Is>, decodeAny<std::variant_alternative_t<Is, V>>(dd));
  }...};
  return table[index](d);
}

template <class T, template <class...> class L, class... Ds>
T decodeReflected(Decoder& d, L<Ds...>) {
  if constexpr (std::is_aggregate_v<T>) {
    // Braced initialisers are evaluated left to right: the fields are read in order.
    return T{decodeAny<std::remove_cvref_t<decltype(std::declval<T>().*Ds::pointer)>>(d)...};
  } else {
    T x{};
    ((x.*Ds::pointer = decodeAny<std::remove_cvref_t<decltype(std::declval<T>().*Ds::pointer)>>(d)),
     ...);
    return x;
  }
}

template <class T>
T decodeAny(Decoder& d) {
  if constexpr (HasDecodeHook<T>) {
    return decode(d, Tag<T>{});
  } else if constexpr (std::is_same_v<T, bool>) {
    return d.tag(2) == 1;
  } else if constexpr (Byte<T>) {
    return static_cast<T>(d.byte());
  } else if constexpr (MachineInt<T>) {
    const std::size_t at = d.offset();
    const std::int64_t v = d.int64();
    if constexpr (sizeof(T) < sizeof(std::int64_t)) {
      if (!std::in_range<T>(v)) d.fail("integer out of range", at);
    }
    (void)at;
    return static_cast<T>(v);
  } else if constexpr (std::is_same_v<T, Integer>) {
    return d.integer();
  } else if constexpr (Text<T>) {
    return d.text();
  } else if constexpr (std::is_same_v<T, ByteString>) {
    const std::size_t n = d.count(1);
    auto bytes = d.raw(n);
    return ByteString{std::string(bytes.begin(), bytes.end())};
  } else if constexpr (isOptional<T>) {
    if (d.tag(2) == 0) return T{};
    return T{decodeAny<typename T::value_type>(d)};
  } else if constexpr (isPair<T>) {
    auto a = decodeAny<typename T::first_type>(d);
    auto b = decodeAny<typename T::second_type>(d);
    return T{std::move(a), std::move(b)};
  } else if constexpr (isTuple<T>) {
    return [&]<std::size_t... Is>(std::index_sequence<Is...>) {
      return T{decodeAny<std::tuple_element_t<Is, T>>(d)...};
    }
    (std::make_index_sequence<std::tuple_size_v<T>>{});
  } else if constexpr (isVariant<T>) {
    const std::size_t index = d.tag(std::variant_size_v<T>);
    return decodeAlternative<T>(d, index, std::make_index_sequence<std::variant_size_v<T>>{});
  } else if constexpr (MapLike<T>) {
    using K = typename T::key_type;
    using V = typename T::mapped_type;
    const std::size_t n = d.count(minSize<K>() + minSize<V>());
    T m;
    // Written in ascending key order: each entry goes in at the end, in constant time.
    for (std::size_t i = 0; i < n; ++i) {
      auto k = decodeAny<K>(d);
      auto v = decodeAny<V>(d);
      m.insert(m.end(), typename T::value_type(std::move(k), std::move(v)));
    }
    return m;
  } else if constexpr (SetLike<T>) {
    using K = typename T::value_type;
    const std::size_t n = d.count(minSize<K>());
    T s;
    for (std::size_t i = 0; i < n; ++i) s.insert(s.end(), decodeAny<K>(d));
    return s;
  } else if constexpr (isVector<T>) {
    using E = typename T::value_type;
    const std::size_t n = d.count(minSize<E>());
    T v;
    v.reserve(n);
    for (std::size_t i = 0; i < n; ++i) v.push_back(decodeAny<E>(d));
    return v;
  } else if constexpr (DescribedEnum<T>) {
    const std::size_t index = d.tag(enumCount<T>());
    T result{};
    std::size_t i = 0;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<T>>([&](auto e) {
      if (i++ == index) result = e.value;
    });
    return result;
  } else if constexpr (Reflected<T>) {
    return decodeReflected<T>(d,
                              boost::describe::describe_members<T, boost::describe::mod_public>{});
  } else {
    static_assert(alwaysFalse<T>,
                  "no binary decoding: write encode/decode hooks or describe the type "
                  "(utils/Reflect.hpp)");
  }
}

}  // namespace binary_detail

}  // namespace utils
