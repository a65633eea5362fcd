// Packed literals: the leaves of the library's own literal types keep an interned text id, a few
// kind bytes and an int64 index instead of the literal itself, so that a leaf costs a node header
// and one word. Texts and indices beyond int64 live in process-wide tables that are never freed
// (there are few of them: names and variable hints of one run).
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <string>
#include <variant>

#include "term/LVar.hpp"
#include "term/Lit.hpp"
#include "term/Name.hpp"
#include "utils/Integer.hpp"

namespace term {

namespace detail {

// The interned id of a text; equal texts get one id.
std::uint32_t internText(std::string_view s);
// Texts by id, in chunks that never move once allocated; read on every unpacked leaf, so inline.
inline constexpr std::uint32_t kTextChunkBits = 12;
inline constexpr std::uint32_t kTextChunks = 1u << 14;
extern constinit std::atomic<std::string*> textChunks[kTextChunks];
inline const std::string& textById(std::uint32_t id) {
  return textChunks[id >> kTextChunkBits].load(
      std::memory_order_acquire)[id & ((1u << kTextChunkBits) - 1)];
}
// The interned id of an integer that does not fit int64; equal integers get one id.
std::uint32_t internBigIndex(const utils::Integer& i);
const utils::Integer& bigIndexById(std::uint32_t id);

}  // namespace detail

// A literal in packed form. Equal literals pack to equal records, field for field.
struct PackedLit {
  // The name's identifier or the variable's hint.
  std::uint32_t text = 0;
  // Which alternative of the literal type (in the type's order).
  std::uint8_t kind = 0;
  // The name's tag or the variable's sort.
  std::uint8_t sub = 0;
  // 1 when `index` is the id of an index beyond int64.
  std::uint8_t big = 0;
  std::int64_t index = 0;

  friend bool operator==(const PackedLit&, const PackedLit&) = default;
};

// Literal types with a packed form specialise this with `kPacked = true`, `pack`, `unpack`,
// `unpackVar` (the variable of a variable's record), `isVar` (whether a record is that of a given
// variable) and `compare` (the literal type's own order, on packed records); other literal types
// are kept in their leaves as they are.
template <class L>
struct LeafPack {
  static constexpr bool kPacked = false;
};

namespace pack {

inline std::strong_ordering compareText(std::uint32_t a, std::uint32_t b) {
  if (a == b) return std::strong_ordering::equal;
  return detail::textById(a) <=> detail::textById(b);
}

inline void putIndex(PackedLit& p, const utils::Integer& i) {
  if (auto s = i.toInt64()) {
    p.index = *s;
  } else {
    p.big = 1;
    p.index = detail::internBigIndex(i);
  }
}
inline utils::Integer getIndex(const PackedLit& p) {
  if (p.big) return detail::bigIndexById(static_cast<std::uint32_t>(p.index));
  return utils::Integer(p.index);
}
inline std::strong_ordering compareIndex(const PackedLit& a, const PackedLit& b) {
  if (!a.big && !b.big) return a.index <=> b.index;
  return getIndex(a) <=> getIndex(b);
}

inline void putName(PackedLit& p, std::uint8_t kind, const Name& n) {
  p.kind = kind;
  p.sub = static_cast<std::uint8_t>(n.tag);
  p.text = detail::internText(n.ident);
}
inline Name getName(const PackedLit& p) {
  return Name{static_cast<NameTag>(p.sub), detail::textById(p.text)};
}
// Tag, then identifier.
inline std::strong_ordering compareName(const PackedLit& a, const PackedLit& b) {
  if (auto c = a.sub <=> b.sub; c != 0) return c;
  return compareText(a.text, b.text);
}

inline void putVar(PackedLit& p, std::uint8_t kind, const LVar& v) {
  p.kind = kind;
  p.sub = static_cast<std::uint8_t>(v.sort);
  p.text = detail::internText(v.name);
  putIndex(p, v.idx);
}
inline LVar getVar(const PackedLit& p) {
  if (!p.big)
    return LVar(std::in_place, detail::textById(p.text), static_cast<LSort>(p.sub), p.index);
  return LVar(detail::textById(p.text), static_cast<LSort>(p.sub), getIndex(p));
}
inline bool sameVar(const PackedLit& p, std::uint8_t kind, const LVar& v) {
  if (p.kind != kind || p.sub != static_cast<std::uint8_t>(v.sort)) return false;
  if (p.big) {
    if (getIndex(p) != v.idx) return false;
  } else if (auto i = v.idx.toInt64(); !i || *i != p.index) {
    return false;
  }
  return detail::textById(p.text) == v.name;
}
// Index, then sort, then name, as `LVar` orders.
inline std::strong_ordering compareVar(const PackedLit& a, const PackedLit& b) {
  if (auto c = compareIndex(a, b); c != 0) return c;
  if (auto c = a.sub <=> b.sub; c != 0) return c;
  return compareText(a.text, b.text);
}

}  // namespace pack

// Names (kind 0) and variables (kind 1).
template <>
struct LeafPack<Lit<Name, LVar>> {
  using L = Lit<Name, LVar>;
  static constexpr bool kPacked = true;
  static PackedLit pack(const L& l) {
    PackedLit p;
    if (l.isCon()) {
      pack::putName(p, 0, l.getCon());
    } else {
      pack::putVar(p, 1, l.getVar());
    }
    return p;
  }
  static L unpack(const PackedLit& p) {
    return p.kind == 0 ? L::con(pack::getName(p)) : L::var(pack::getVar(p));
  }
  static LVar unpackVar(const PackedLit& p) { return pack::getVar(p); }
  static bool isVar(const PackedLit& p, const LVar& v) { return pack::sameVar(p, 1, v); }
  static std::strong_ordering compare(const PackedLit& a, const PackedLit& b) {
    if (auto c = a.kind <=> b.kind; c != 0) return c;
    return a.kind == 0 ? pack::compareName(a, b) : pack::compareVar(a, b);
  }
};

// Names (kind 0), bound variables (kind 1, the de Bruijn index in `index`) and free variables
// (kind 2): the order of constants before variables, bound before free.
template <>
struct LeafPack<Lit<Name, BVar<LVar>>> {
  using L = Lit<Name, BVar<LVar>>;
  static constexpr bool kPacked = true;
  static PackedLit pack(const L& l) {
    PackedLit p;
    if (l.isCon()) {
      pack::putName(p, 0, l.getCon());
    } else if (const auto* b = std::get_if<Bound>(&l.getVar())) {
      p.kind = 1;
      pack::putIndex(p, b->index);
    } else {
      pack::putVar(p, 2, std::get<Free<LVar>>(l.getVar()).var);
    }
    return p;
  }
  static bool isVar(const PackedLit& p, const BVar<LVar>& v) {
    if (const auto* b = std::get_if<Bound>(&v)) {
      if (p.kind != 1) return false;
      if (auto i = b->index.toInt64()) return !p.big && p.index == *i;
      return p.big && pack::getIndex(p) == b->index;
    }
    return pack::sameVar(p, 2, std::get<Free<LVar>>(v).var);
  }
  static BVar<LVar> unpackVar(const PackedLit& p) {
    if (p.kind == 1) return Bound{pack::getIndex(p)};
    return Free<LVar>{pack::getVar(p)};
  }
  static L unpack(const PackedLit& p) {
    switch (p.kind) {
      case 0:
        return L::con(pack::getName(p));
      case 1:
        return L::var(BVar<LVar>(Bound{pack::getIndex(p)}));
      default:
        return L::var(BVar<LVar>(Free<LVar>{pack::getVar(p)}));
    }
  }
  static std::strong_ordering compare(const PackedLit& a, const PackedLit& b) {
    if (auto c = a.kind <=> b.kind; c != 0) return c;
    switch (a.kind) {
      case 0:
        return pack::compareName(a, b);
      case 1:
        return pack::compareIndex(a, b);
      default:
        return pack::compareVar(a, b);
    }
  }
};

}  // namespace term
