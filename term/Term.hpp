// Terms: immutable, hash-consed nodes shared between all holders. Every term is built through the
// interning factory of its literal type, so two equal terms are the same node: equality is a
// pointer comparison. The order is structural (literals before applications, then symbol, then
// arguments) and hashes come from content only, so no result depends on addresses or threads.
// Applications of AC symbols are flattened and sorted, and C arguments sorted, on construction.
#pragma once

#include <algorithm>
#include <atomic>
#include <boost/container/small_vector.hpp>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "term/FunSym.hpp"
#include "term/Hash.hpp"
#include "term/LeafPack.hpp"
#include "utils/Fatal.hpp"
#include "utils/Integer.hpp"

namespace term {

namespace detail {

// A function symbol interned once per process; symbols are few, so the records are never freed.
// Nodes name their symbol by `id`.
struct SymRec {
  FunSym sym;
  std::uint64_t hash;
  std::uint32_t id;
  // An AC or C symbol: its applications need the equational theory.
  bool theory;
};
const SymRec* internSym(const FunSym& f);
// The unit of an AC symbol that has one (`one` for products, `zero` for exclusive-or), else null:
// an application to no arguments is built as the unit.
const SymRec* acUnitRec(const SymRec* f);

inline constexpr std::uint32_t kMaxSyms = 1u << 20;
// Plain pointers read and written through atomic_ref: an array of a million std::atomic is past
// clang's limit of constant evaluation, so it would be zeroed by a dynamic initialiser, after
// symbols interned by other units' static initialisers were already stored in it.
extern constinit const SymRec* symTable[kMaxSyms];
inline const SymRec* symById(std::uint32_t id) {
  return std::atomic_ref<const SymRec*>(symTable[id]).load(std::memory_order_acquire);
}

enum NodeFlag : std::uint8_t {
  kApp = 1,
  kHasVars = 2,
  // Some variable index does not fit the cached field (beyond 32 bits or int64).
  kWideIdx = 4,
  // Never freed and never counted: symbols applied to nothing, constants, small leaves.
  kImmortal = 8,
  // Some application of an AC or C symbol at or below the node.
  kTheory = 16,
};

// The common head of every node (32 bytes). Applications continue with `AppNode`'s slot and their
// arguments; leaves with the literal, or with the index of a packed literal whose other fields
// live in the header's `sym` and `leafBytes`.
struct NodeBase {
  // The content hash; once the node is unreachable, the link of the release list.
  std::uint64_t hash = 0;
  std::atomic<std::uint32_t> refs{1};
  std::uint32_t arity = 0;
  // Nodes counted as a tree, saturating at 2^32 - 1.
  std::uint32_t size = 1;
  // The largest non-negative variable index plus one; 0 for none (see kWideIdx).
  std::uint32_t maxIdx = 0;
  // The symbol's id for applications; a packed leaf's text id.
  std::uint32_t sym = 0;
  std::uint8_t flags = 0;
  // A packed leaf's kind, sub and big bytes (see `PackedLit`); an application keeps its table
  // shard in the first two (see `NodeTable`).
  std::uint8_t leafBytes[3] = {};

  bool is(NodeFlag f) const { return (flags & f) != 0; }
};
static_assert(sizeof(NodeBase) == 32);

// An application's head. `cache` is a 64-bit per-application slot computed at construction like
// the hash: the variable fingerprint (see `varPrintBit`).
struct AppNode : NodeBase {
  std::uint64_t cache = 0;
};
static_assert(sizeof(AppNode) == 40);

// Node memory: size classes of 8 bytes with per-thread free lists, so that a node costs its own
// bytes only. Sanitizer builds use the plain allocator so that misuse stays visible.
void* allocNode(std::size_t bytes);
void freeNode(void* p, std::size_t bytes);
// Nodes up to this size come from the pool, whose memory is never handed back: once a node, a
// block stays a node or a free block of its size class, with its count word zero while free.
inline constexpr std::size_t kMaxPooledBytes = 512;

// The fingerprint bit of a variable leaf with this hash: a term's fingerprint is the or of its
// variables' bits, so a term whose fingerprint shares no bit with a set of variables mentions none.
inline std::uint64_t varPrintBit(std::uint64_t leafHash) {
  return std::uint64_t{1} << (leafHash >> 58);
}
// The hash of the leaf of a literal with this literal hash.
inline std::uint64_t leafHashOf(std::uint64_t litHash) {
  return hashMix(0x5eed, litHash);
}
// A node's fingerprint: applications keep it in their slot, a variable leaf derives it from its
// hash.
inline std::uint64_t varPrintOf(const NodeBase* n) {
  if (n->is(kApp)) return static_cast<const AppNode*>(n)->cache;
  return n->is(kHasVars) ? varPrintBit(n->hash) : 0;
}

inline std::uint32_t saturatingAdd(std::uint32_t a, std::uint64_t b) {
  std::uint64_t s = a + b;
  return s > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(s);
}

// A test-and-test-and-set lock for the table's short critical sections; it yields when the
// holder is slow (the machine may be oversubscribed).
class SpinLock {
 public:
  void lock() noexcept {
    for (;;) {
      if (!locked_.exchange(true, std::memory_order_acquire)) return;
      for (int spins = 0; locked_.load(std::memory_order_relaxed);) {
        if (++spins < 128) {
#if defined(__x86_64__) || defined(__i386__)
          __builtin_ia32_pause();
#endif
        } else {
          std::this_thread::yield();
          spins = 0;
        }
      }
    }
  }
  void unlock() noexcept {
    locked_.store(false, std::memory_order_release);
  }

 private:
  std::atomic<bool> locked_{false};
};

// The interning table of one literal type: open addressing with linear probing over node
// pointers, split into cache-line-aligned shards, each with its own lock. Outside sanitizer builds
// a slot keeps 15 hash bits in the pointer's unused top bits, so that probing rarely touches a node
// that does not match, and whether the node's memory is pooled, so that a lookup without the lock
// reads pooled nodes only.
//
// A leaf's shard comes from its hash; an application goes to the shard of its first argument that
// can die, or by its hash when all are immortal. Both depend on content only, so a lookup always
// asks the shard that holds the node; and the terms a thread builds over its own variables gather
// in the few shards of those variables, which other threads rarely lock. Spreading them by hash
// instead made every build and every release take a cache line from another core: eight threads
// built private terms at twice the rate of one.
class NodeTable {
 public:
  static constexpr unsigned kShardBits = 12;
  static constexpr std::size_t kShards = std::size_t{1} << kShardBits;
  static_assert(kShardBits <= 16, "an application keeps its shard in two bytes");

  struct alignas(64) Shard {
    SpinLock lock;
    // Odd while a writer (holding the lock) changes the slots: a reader without the lock compares
    // it before and after to know whether what it saw stood still.
    std::atomic<std::uint32_t> seq{0};
    std::uint32_t count = 0;
    std::atomic<std::uint32_t> mask{0};
    std::atomic<std::atomic<std::uintptr_t>*> slots{nullptr};
  };

  // Marks a change of the shard's slots; the shard's lock is held.
  class Change {
   public:
    explicit Change(Shard& s) : s_(s) {
      s_.seq.store(s_.seq.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_release);
    }
    ~Change() {
      s_.seq.store(s_.seq.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

   private:
    Shard& s_;
  };

  static std::uint32_t hashShard(std::uint64_t h) {
    return static_cast<std::uint32_t>(h >> (64 - kShardBits));
  }
  static std::uint32_t shardOf(const NodeBase* n) {
    if (!n->is(kApp)) return hashShard(n->hash);
    return std::uint32_t{n->leafBytes[0]} | std::uint32_t{n->leafBytes[1]} << 8;
  }
  static void setShard(NodeBase* n, std::uint32_t shard) {
    n->leafBytes[0] = static_cast<std::uint8_t>(shard);
    n->leafBytes[1] = static_cast<std::uint8_t>(shard >> 8);
  }
  Shard& shard(std::uint32_t i) { return shards_[i]; }

  // The node in the shard that `same` accepts, or null. The shard's lock is held.
  template <class Same>
  static NodeBase* find(Shard& s, std::uint64_t h, Same&& same) {
    bool absent = false;
    return probe(s.slots.load(std::memory_order_relaxed), s.mask.load(std::memory_order_relaxed), h,
                 same, kHashTagMask, tagOf(h), absent);
  }

#if !defined(__SANITIZE_ADDRESS__)
  static constexpr bool kPeek = true;
#else
  // The plain allocator returns freed nodes, which a reader without the lock must not touch.
  static constexpr bool kPeek = false;
#endif

  // `find` without the lock, for a key whose node would be pooled: the node it saw, or null, with
  // `absent` set when the probe ended at an empty slot. The slots may change meanwhile, so the
  // answer counts only if the shard's `seq`, read (even) before, is still the same afterwards.
  // Only pooled nodes are read, whose memory stays mapped, and a node freed meanwhile at worst
  // fails `same` or that check.
  template <class Same>
  static NodeBase* peek(const Shard& s, std::uint64_t h, Same&& same, bool& absent) {
    // The mask before the slots: see `grow`.
    const std::size_t mask = s.mask.load(std::memory_order_acquire);
    return probe(s.slots.load(std::memory_order_acquire), mask, h, same, kHashTagMask | kPooledBit,
                 tagOf(h) | kPooledBit, absent);
  }
  static bool unchanged(const Shard& s, std::uint32_t seq) {
    std::atomic_thread_fence(std::memory_order_acquire);
    return s.seq.load(std::memory_order_relaxed) == seq;
  }

  // Adds a node that is not in the shard. The shard's lock is held.
  static void insert(Shard& s, NodeBase* n) {
    Change change(s);
    const std::size_t mask = s.mask.load(std::memory_order_relaxed);
    if ((std::size_t{s.count} + 1) * 4 > (mask + 1) * 3 || !s.slots.load(std::memory_order_relaxed))
      grow(s);
    place(s, n);
    ++s.count;
  }

  // Removes this very node if it is in the shard. The shard's lock is held.
  static void erase(Shard& s, const NodeBase* n);

  std::size_t size() {
    std::size_t total = 0;
    for (auto& s : shards_) {
      s.lock.lock();
      total += s.count;
      s.lock.unlock();
    }
    return total;
  }

 private:
#if defined(__SANITIZE_ADDRESS__)
  // Plain pointers, so that the leak checker sees the nodes the table holds.
  static constexpr std::uintptr_t kTagMask = 0;
  static constexpr std::uintptr_t kHashTagMask = 0;
  static constexpr std::uintptr_t kPooledBit = 0;
  static std::uintptr_t tagOf(std::uint64_t) {
    return 0;
  }
#else
  // The pointer's top 16 bits: 15 hash bits and whether the node's memory is pooled.
  static constexpr std::uintptr_t kTagMask = std::uintptr_t{0xffff} << 48;
  static constexpr std::uintptr_t kHashTagMask = std::uintptr_t{0x7fff} << 48;
  static constexpr std::uintptr_t kPooledBit = std::uintptr_t{1} << 63;
  static std::uintptr_t tagOf(std::uint64_t h) {
    return (h >> 32 & 0x7fff) << 48;
  }
#endif
  static NodeBase* nodeOf(std::uintptr_t v) {
    return reinterpret_cast<NodeBase*>(v & ~kTagMask);
  }
  static bool pooled(const NodeBase* n) {
    return !n->is(kApp) || sizeof(AppNode) + n->arity * sizeof(void*) <= kMaxPooledBytes;
  }
  // Probes from the hash's home slot for a slot whose tag bits under `tagMask` are `tag` and whose
  // node `same` accepts; stops at an empty slot (setting `absent`) or after a full round.
  template <class Same>
  static NodeBase* probe(const std::atomic<std::uintptr_t>* slots, std::size_t mask,
                         std::uint64_t h, Same& same, std::uintptr_t tagMask, std::uintptr_t tag,
                         bool& absent) {
    absent = !slots;
    if (!slots) return nullptr;
    for (std::size_t i = h & mask, probes = 0; probes <= mask; i = (i + 1) & mask, ++probes) {
      // Acquire: a reader without the lock that sees a pointer sees the node built.
      const std::uintptr_t v = slots[i].load(std::memory_order_acquire);
      if (v == 0) {
        absent = true;
        return nullptr;
      }
      if ((v & tagMask) == tag) {
        NodeBase* n = nodeOf(v);
        if (n->hash == h && same(n)) return n;
      }
    }
    return nullptr;
  }
  // Stores the slot value `v` of a node with hash `h` in the first free slot from its home.
  static void placeIn(std::atomic<std::uintptr_t>* slots, std::size_t mask, std::uint64_t h,
                      std::uintptr_t v) {
    std::size_t i = h & mask;
    while (slots[i].load(std::memory_order_relaxed) != 0) i = (i + 1) & mask;
    slots[i].store(v, std::memory_order_release);
  }
  static void place(Shard& s, NodeBase* n) {
    placeIn(s.slots.load(std::memory_order_relaxed), s.mask.load(std::memory_order_relaxed),
            n->hash,
            reinterpret_cast<std::uintptr_t>(n) | tagOf(n->hash) | (pooled(n) ? kPooledBit : 0));
  }
  static void grow(Shard& s);

  Shard shards_[kShards];
};

}  // namespace detail

template <class L>
class Term;

template <class L>
class TermFactory;

// A term over the literal type L: a literal leaf, or a function symbol applied to arguments.
template <class L>
class Term {
 public:
  using Literal = L;

  Term(const Term& o) noexcept : n_(o.n_) { retain(n_); }
  Term(Term&& o) noexcept : n_(std::exchange(o.n_, nullptr)) {}
  Term& operator=(const Term& o) noexcept {
    Term tmp(o);
    std::swap(n_, tmp.n_);
    return *this;
  }
  Term& operator=(Term&& o) noexcept {
    std::swap(n_, o.n_);
    return *this;
  }
  ~Term() {
    if (n_) release(n_);
  }

  // The leaf of a literal.
  static Term lit(const L& l);
  // An application in normal form: AC applications flattened and sorted (one argument gives the
  // argument itself, none the symbol's unit where it has one), C arguments sorted, other
  // symbols with the arguments as listed.
  static Term fApp(const FunSym& f, std::vector<Term> args);
  static Term fAppRec(const detail::SymRec* f, std::vector<Term> args);
  // The same over arguments the caller gives up (they may be moved from).
  static Term fAppSpan(const detail::SymRec* f, std::span<Term> args);

  bool isLit() const { return !n_->is(detail::kApp); }
  bool isApp() const { return n_->is(detail::kApp); }
  // The literal of a leaf, by value: leaves of packed literal types hold no literal object to
  // refer to.
  L getLit() const {
    if constexpr (kPacked) {
      return LeafPack<L>::unpack(packedOf(n_));
    } else {
      return static_cast<const LeafNode*>(n_)->lit;
    }
  }
  std::optional<L> litIf() const {
    if (isLit()) return getLit();
    return std::nullopt;
  }
  // The packed form of a leaf's literal, for walks that only compare or sort literals.
  PackedLit packedLit() const requires LeafPack<L>::kPacked { return packedOf(n_); }
  const FunSym& sym() const { return symRec()->sym; }
  const detail::SymRec* symRec() const { return detail::symById(n_->sym); }
  std::span<const Term> args() const { return {argPtr(n_), n_->arity}; }
  std::size_t arity() const { return n_->arity; }

  std::uint64_t hash() const { return n_->hash; }
  // Number of nodes counted as a tree (saturating at 2^32 - 1): a literal counts 1, an
  // application 1 plus its arguments.
  std::uint64_t size() const { return n_->size; }
  bool hasVars() const { return n_->is(detail::kHasVars); }
  // Whether some application of an AC or C symbol occurs in the term: walks looking for one
  // stop here when not.
  bool hasTheorySym() const { return n_->is(detail::kTheory); }
  // Largest non-negative variable index; nullopt for none. Meaningless when `hasBigIndex`.
  std::optional<std::int64_t> maxVarIndexSmall() const {
    if (n_->maxIdx == 0) return std::nullopt;
    return static_cast<std::int64_t>(n_->maxIdx) - 1;
  }
  // Some variable index is too large for the cached largest index (beyond 32 bits): callers
  // walk the term instead.
  bool hasBigIndex() const { return n_->is(detail::kWideIdx); }
  // The or of the fingerprint bits of the term's variables (0 without variables).
  std::uint64_t varFingerprint() const { return detail::varPrintOf(n_); }
  const void* identity() const { return n_; }
  // Whether some other holder may reach this node too; false means that walks from the holder
  // reach it along one path only, so memoising it would be wasted. Immortal nodes are not counted
  // and answer false: they are leaves or applications of at most eight nodes, cheap to walk again.
  bool maybeShared() const { return n_->refs.load(std::memory_order_relaxed) != 1; }

  friend bool operator==(const Term& a, const Term& b) { return a.n_ == b.n_; }
  friend std::strong_ordering operator<=>(const Term& a, const Term& b) {
    return compareNodes(a.n_, b.n_);
  }

  // The bytes a node with this shape occupies (for the benchmark's memory report).
  static std::size_t nodeBytes(std::size_t arity, bool literal) {
    return literal ? leafBytes() : appBytes(arity);
  }

 private:
  friend class TermFactory<L>;
  static constexpr bool kPacked = LeafPack<L>::kPacked;
  struct PackedLeaf : detail::NodeBase {
    std::int64_t index = 0;
  };
  struct PlainLeaf : detail::NodeBase {
    explicit PlainLeaf(const L& l) : lit(l) {}
    L lit;
  };
  using LeafNode = std::conditional_t<kPacked, PackedLeaf, PlainLeaf>;
  explicit Term(detail::NodeBase* n) noexcept : n_(n) {}

  static PackedLit packedOf(const detail::NodeBase* n) {
    return PackedLit{n->sym, n->leafBytes[0], n->leafBytes[1], n->leafBytes[2],
                     static_cast<const PackedLeaf*>(n)->index};
  }

  static constexpr std::size_t leafBytes() { return (sizeof(LeafNode) + 7) / 8 * 8; }
  static constexpr std::size_t appBytes(std::size_t arity) {
    return sizeof(detail::AppNode) + arity * sizeof(Term);
  }
  static Term* argPtr(detail::NodeBase* n) {
    return reinterpret_cast<Term*>(static_cast<detail::AppNode*>(n) + 1);
  }
  static const Term* argPtr(const detail::NodeBase* n) {
    return reinterpret_cast<const Term*>(static_cast<const detail::AppNode*>(n) + 1);
  }
  static void retain(detail::NodeBase* n) {
    if (!n->is(detail::kImmortal)) n->refs.fetch_add(1, std::memory_order_relaxed);
  }
  static void release(detail::NodeBase* n) {
    if (n->is(detail::kImmortal)) return;
    if (n->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) TermFactory<L>::reclaim(n);
  }
  static std::strong_ordering compareNodes(const detail::NodeBase* a, const detail::NodeBase* b);

  detail::NodeBase* n_;
};

// The interning factory of one literal type. A node whose count has dropped to zero is never
// revived: a builder that meets it replaces it in the table, and its releaser only frees it.
template <class L>
class TermFactory {
 public:
  using NodeBase = detail::NodeBase;
  using LeafNode = typename Term<L>::LeafNode;

  static TermFactory& instance() {
    // Deliberately never destroyed: terms held in static objects may outlive any other order.
    static TermFactory* f = new TermFactory;
    return *f;
  }

  Term<L> leaf(const L& l) {
    const std::uint64_t h = detail::leafHashOf(hashValue(l));
    PackedLit packed;
    if constexpr (Term<L>::kPacked) packed = LeafPack<L>::pack(l);
    auto same = [&](const NodeBase* n) {
      if (n->is(detail::kApp)) return false;
      if constexpr (Term<L>::kPacked) {
        return Term<L>::packedOf(n) == packed;
      } else {
        return static_cast<const LeafNode*>(n)->lit == l;
      }
    };
    // A packed leaf is compared by its header alone, which a lookup without the lock may read.
    return intern(detail::NodeTable::hashShard(h), Term<L>::kPacked, h, same, [&] {
      LeafNode* n;
      if constexpr (Term<L>::kPacked) {
        n = new (detail::allocNode(Term<L>::leafBytes())) LeafNode;
        n->sym = packed.text;
        n->leafBytes[0] = packed.kind;
        n->leafBytes[1] = packed.sub;
        n->leafBytes[2] = packed.big;
        n->index = packed.index;
      } else {
        n = new (detail::allocNode(Term<L>::leafBytes())) LeafNode(l);
      }
      n->hash = h;
      if (litIsVar(l)) n->flags |= detail::kHasVars;
      bool small = !litIsVar(l);
      if (const utils::Integer* i = litVarIndex(l)) {
        auto s = i->toInt64();
        if (!s || *s >= std::int64_t{std::numeric_limits<std::uint32_t>::max()} - 1) {
          n->flags |= detail::kWideIdx;
        } else if (*s >= 0) {
          n->maxIdx = static_cast<std::uint32_t>(*s + 1);
          small = *s < kSmallIndex;
        }
      }
      if (small) makeImmortal(n);
      return static_cast<NodeBase*>(n);
    });
  }

  // Interns the application; when a new node is built the arguments are moved into it.
  Term<L> app(const detail::SymRec* f, std::span<Term<L>> args) {
    std::uint64_t h = f->hash;
    for (const auto& a : args) h = hashMix(h, a.hash());
    h = hashMix(h, args.size());
    auto same = [&](const NodeBase* n) {
      if (!n->is(detail::kApp) || n->sym != f->id || n->arity != args.size()) return false;
      const Term<L>* a = Term<L>::argPtr(n);
      for (std::size_t i = 0; i < args.size(); ++i)
        if (a[i].n_ != args[i].n_) return false;
      return true;
    };
    std::uint32_t shard = detail::NodeTable::hashShard(h);
    for (const auto& a : args) {
      if (!a.n_->is(detail::kImmortal)) {
        shard = detail::NodeTable::shardOf(a.n_);
        break;
      }
    }
    return intern(shard, Term<L>::appBytes(args.size()) <= detail::kMaxPooledBytes, h, same, [&] {
      auto* n = new (detail::allocNode(Term<L>::appBytes(args.size()))) detail::AppNode;
      n->hash = h;
      detail::NodeTable::setShard(n, shard);
      n->arity = static_cast<std::uint32_t>(args.size());
      n->sym = f->id;
      n->flags = f->theory ? detail::kApp | detail::kTheory : detail::kApp;
      std::uint32_t size = 1;
      bool closed = true;
      Term<L>* out = Term<L>::argPtr(n);
      for (std::size_t i = 0; i < args.size(); ++i) {
        const NodeBase* c = args[i].n_;
        closed = closed && c->is(detail::kImmortal);
        size = detail::saturatingAdd(size, c->size);
        n->flags |= c->flags & (detail::kHasVars | detail::kWideIdx | detail::kTheory);
        n->cache |= detail::varPrintOf(c);
        n->maxIdx = std::max(n->maxIdx, c->maxIdx);
        new (out + i) Term<L>(std::move(args[i]));
      }
      n->size = size;
      if (args.empty()) {
        makeImmortal(n, kMaxImmortal);
      } else if (closed && size <= kSmallApp) {
        makeImmortal(n, kMaxImmortalApps);
      }
      return static_cast<NodeBase*>(n);
    });
  }

  // Number of nodes in the table, immortal ones included; for tests and the benchmark.
  std::size_t liveNodes() { return table_.size(); }

  // Frees a node whose count reached zero and every node only it held, without recursion: the
  // nodes to free are chained through their hash fields once they are out of the table.
  static void reclaim(NodeBase* n) {
    TermFactory& f = instance();
    f.forget(n);
    n->hash = 0;
    NodeBase* pending = n;
    while (pending) {
      NodeBase* x = pending;
      pending = reinterpret_cast<NodeBase*>(x->hash);
      if (x->is(detail::kApp)) {
        const Term<L>* a = Term<L>::argPtr(x);
        for (std::uint32_t i = 0; i < x->arity; ++i) {
          NodeBase* c = a[i].n_;
          if (c->is(detail::kImmortal)) continue;
          if (c->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) continue;
          f.forget(c);
          c->hash = reinterpret_cast<std::uintptr_t>(pending);
          pending = c;
        }
        std::size_t bytes = Term<L>::appBytes(x->arity);
        static_cast<detail::AppNode*>(x)->~AppNode();
        detail::freeNode(x, bytes);
      } else {
        static_cast<LeafNode*>(x)->~LeafNode();
        detail::freeNode(x, Term<L>::leafBytes());
      }
    }
  }

 private:
  // Variables with an index below this, and constants, live as long as the process (at most
  // kMaxImmortal of them): they are the leaves every thread builds, and their counts would
  // otherwise be the most contended words of all.
  static constexpr std::int64_t kSmallIndex = 64;
  static constexpr std::uint32_t kMaxImmortal = 1u << 16;
  // Small applications over immortal arguments (tags, constants applied to constants, small
  // patterns over rule variables) are built alike by every thread too: once the leaves were
  // immortal, their counts were the contended ones. They join the immortal nodes while fewer than
  // half the places are taken, so that leaves always find room.
  static constexpr std::uint32_t kSmallApp = 8;
  static constexpr std::uint32_t kMaxImmortalApps = kMaxImmortal / 2;
  static constexpr std::size_t kLookaside = 256;

  void makeImmortal(NodeBase* n, std::uint32_t limit = kMaxImmortal) {
    if (immortal_.load(std::memory_order_relaxed) >= limit) return;
    immortal_.fetch_add(1, std::memory_order_relaxed);
    n->flags |= detail::kImmortal;
  }

  // Looks a node up without taking the shard's lock, which every reader would otherwise take
  // from the core that held it last: the node with a count taken on it (none for immortal ones),
  // or null when it is not there or the shard changed meanwhile, and the caller asks again under
  // the lock. A free block keeps its count word zero and a dying node has reached zero, so
  // neither is taken. When the node was seen to be absent, `absentAt` is the shard's sequence
  // number at that time (else it stays odd): if it has not moved once the lock is held, the
  // node is still absent.
  template <class Same>
  static NodeBase* peek(detail::NodeTable::Shard& s, std::uint64_t h, Same& same,
                        std::uint32_t& absentAt) {
    const std::uint32_t seq = s.seq.load(std::memory_order_acquire);
    if (seq & 1) return nullptr;
    bool absent = false;
    NodeBase* n = detail::NodeTable::peek(s, h, same, absent);
    if (absent) absentAt = seq;
    if (!n) return nullptr;
    if (n->is(detail::kImmortal)) return detail::NodeTable::unchanged(s, seq) ? n : nullptr;
    std::uint32_t c = n->refs.load(std::memory_order_relaxed);
    do {
      if (c == 0) return nullptr;
    } while (!n->refs.compare_exchange_weak(c, c + 1, std::memory_order_acquire,
                                            std::memory_order_relaxed));
    if (detail::NodeTable::unchanged(s, seq)) return n;
    // The block may hold another node by now: the count goes back as any holder's would.
    if (n->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) reclaim(n);
    return nullptr;
  }

  void forget(NodeBase* n) {
    auto& s = table_.shard(detail::NodeTable::shardOf(n));
    s.lock.lock();
    detail::NodeTable::erase(s, n);
    s.lock.unlock();
  }

  template <class Same, class Build>
  Term<L> intern(std::uint32_t shard, bool peekable, std::uint64_t h, Same&& same, Build&& build) {
    // Immortal nodes never move or die, so each thread remembers the ones it met last and finds
    // them again without the shared table.
    struct Recent {
      std::uint64_t hash;
      NodeBase* node;
    };
    thread_local Recent recent[kLookaside] = {};
    Recent& r = recent[(h ^ h >> 29) % kLookaside];
    if (r.node && r.hash == h && same(r.node)) return Term<L>(r.node);

    auto& s = table_.shard(shard);
    std::uint32_t absentAt = 1;
    if constexpr (detail::NodeTable::kPeek) {
      if (peekable) {
        if (NodeBase* n = peek(s, h, same, absentAt)) {
          if (n->is(detail::kImmortal)) r = Recent{h, n};
          return Term<L>(n);
        }
      }
    }
    s.lock.lock();
    // Seen absent, and the shard unchanged since: a new node, without probing again.
    NodeBase* n = s.seq.load(std::memory_order_relaxed) == absentAt
                      ? nullptr
                      : detail::NodeTable::find(s, h, same);
    if (n) {
      if (n->is(detail::kImmortal)) {
        s.lock.unlock();
        r = Recent{h, n};
        return Term<L>(n);
      }
      std::uint32_t c = n->refs.load(std::memory_order_relaxed);
      while (c != 0) {
        if (n->refs.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) {
          s.lock.unlock();
          return Term<L>(n);
        }
      }
      // Dying: its releaser will find it gone and only free it.
      detail::NodeTable::erase(s, n);
    }
    n = build();
    detail::NodeTable::insert(s, n);
    s.lock.unlock();
    if (n->is(detail::kImmortal)) r = Recent{h, n};
    return Term<L>(n);
  }

  detail::NodeTable table_;
  std::atomic<std::uint32_t> immortal_{0};
};

// Interned nodes are equal exactly when they are one node, so the first pair of distinct
// arguments decides the order: the walk follows one path down and needs no stack.
template <class L>
std::strong_ordering Term<L>::compareNodes(const detail::NodeBase* a, const detail::NodeBase* b) {
  for (;;) {
    if (a == b) return std::strong_ordering::equal;
    const bool aApp = a->is(detail::kApp);
    if (aApp != b->is(detail::kApp))
      return aApp ? std::strong_ordering::greater : std::strong_ordering::less;
    if (!aApp) {
      if constexpr (kPacked) {
        return LeafPack<L>::compare(packedOf(a), packedOf(b));
      } else {
        return std::compare_strong_order_fallback(static_cast<const LeafNode*>(a)->lit,
                                                  static_cast<const LeafNode*>(b)->lit);
      }
    }
    if (a->sym != b->sym) {
      auto c = detail::symById(a->sym)->sym <=> detail::symById(b->sym)->sym;
      if (c != 0) return c;
    }
    const Term* x = argPtr(a);
    const Term* y = argPtr(b);
    std::size_t n = std::min(a->arity, b->arity);
    std::size_t i = 0;
    while (i < n && x[i].n_ == y[i].n_) ++i;
    if (i == n) return a->arity <=> b->arity;
    a = x[i].n_;
    b = y[i].n_;
  }
}

template <class L>
Term<L> Term<L>::lit(const L& l) {
  return TermFactory<L>::instance().leaf(l);
}

template <class L>
Term<L> Term<L>::fApp(const FunSym& f, std::vector<Term> args) {
  return fAppRec(detail::internSym(f), std::move(args));
}

template <class L>
Term<L> Term<L>::fAppSpan(const detail::SymRec* f, std::span<Term> args) {
  const FunSym& s = f->sym;
  if (isAC(s)) return fAppRec(f, std::vector<Term>(args.begin(), args.end()));
  if (isC(s)) std::sort(args.begin(), args.end());
  return TermFactory<L>::instance().app(f, args);
}

template <class L>
Term<L> Term<L>::fAppRec(const detail::SymRec* f, std::vector<Term> args) {
  const FunSym& s = f->sym;
  if (isAC(s)) {
    // Flatten nested applications of the same symbol, then sort.
    bool nested = false;
    for (const auto& a : args)
      if (a.isApp() && a.n_->sym == f->id) nested = true;
    if (nested) {
      std::vector<Term> flat;
      flat.reserve(args.size() * 2);
      for (auto& a : args) {
        if (a.isApp() && a.n_->sym == f->id) {
          for (const auto& b : a.args()) flat.push_back(b);
        } else {
          flat.push_back(std::move(a));
        }
      }
      args = std::move(flat);
    }
    if (args.size() == 1) return std::move(args[0]);
    if (args.empty())
      if (const detail::SymRec* unit = detail::acUnitRec(f))
        return TermFactory<L>::instance().app(unit, std::span<Term>(args));
    std::sort(args.begin(), args.end());
  } else if (isC(s)) {
    std::sort(args.begin(), args.end());
  }
  return TermFactory<L>::instance().app(f, std::span<Term>(args));
}

// The application with every argument mapped by `f` (called once per argument, left to right),
// renormalised; the term itself, without any allocation, when no argument changes.
template <class L, class F>
Term<L> rebuildArgs(const Term<L>& t, F&& f) {
  auto a = t.args();
  for (std::size_t i = 0; i < a.size(); ++i) {
    Term<L> r = f(a[i]);
    if (r == a[i]) continue;
    boost::container::small_vector<Term<L>, 6> out;
    out.reserve(a.size());
    out.insert(out.end(), a.begin(), a.begin() + static_cast<std::ptrdiff_t>(i));
    out.push_back(std::move(r));
    for (++i; i < a.size(); ++i) out.push_back(f(a[i]));
    return Term<L>::fAppSpan(t.symRec(), std::span<Term<L>>(out.data(), out.size()));
  }
  return t;
}

}  // namespace term

template <class L>
struct std::hash<term::Term<L>> {
  std::size_t operator()(const term::Term<L>& t) const noexcept { return t.hash(); }
};
