// Terms: immutable, hash-consed nodes shared between all holders. Every term is built through the
// interning factory of its literal type, so two equal terms are the same node: equality is a
// pointer comparison. The order is structural (literals before applications, then symbol, then
// arguments) and hashes come from content only, so no result depends on addresses or threads.
// Applications of AC symbols are flattened and sorted, and C arguments sorted, on construction.
#pragma once

#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <span>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "term/FunSym.hpp"
#include "term/Hash.hpp"
#include "utils/Fatal.hpp"
#include "utils/Integer.hpp"

namespace term {

namespace detail {

// A function symbol interned once per process; symbols are few, so the records are never freed.
struct SymRec {
  FunSym sym;
  std::uint64_t hash;
};
const SymRec* internSym(const FunSym& f);

// The common head of every node. Applications store their arguments right after it; literals
// store the literal.
struct NodeBase {
  std::atomic<std::uint32_t> refs{1};
  std::uint32_t arity = 0;
  std::uint64_t hash = 0;
  std::uint64_t size = 1;
  // The largest variable index in the term, -1 when it has no indexed variable; `bigIdx` says
  // that some index lies outside int64 (then `maxIdx` is meaningless).
  std::int64_t maxIdx = -1;
  // One bit per variable, chosen by the variable leaf's hash, or-ed over the term: a term whose
  // fingerprint shares no bit with a set of variables mentions none of them.
  std::uint64_t varPrint = 0;
  bool isApp = false;
  bool hasVars = false;
  bool bigIdx = false;
  const SymRec* sym = nullptr;
};

// The fingerprint bit of a variable leaf with this hash.
inline std::uint64_t varPrintBit(std::uint64_t leafHash) { return std::uint64_t{1} << (leafHash >> 58); }
// The hash of the leaf of a literal with this literal hash.
inline std::uint64_t leafHashOf(std::uint64_t litHash) { return hashMix(0x5eed, litHash); }

inline std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  std::uint64_t s = a + b;
  return s < a ? std::numeric_limits<std::uint64_t>::max() : s;
}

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

  Term(const Term& o) noexcept : n_(o.n_) { n_->refs.fetch_add(1, std::memory_order_relaxed); }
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
  // argument itself), C arguments sorted, other symbols with the arguments as listed.
  static Term fApp(const FunSym& f, std::vector<Term> args);
  static Term fAppRec(const detail::SymRec* f, std::vector<Term> args);
  // The same over arguments the caller gives up (they may be moved from).
  static Term fAppSpan(const detail::SymRec* f, std::span<Term> args);

  bool isLit() const { return !n_->isApp; }
  bool isApp() const { return n_->isApp; }
  const L& getLit() const { return static_cast<const LeafNode*>(n_)->lit; }
  const L* litIf() const { return isLit() ? &getLit() : nullptr; }
  const FunSym& sym() const { return n_->sym->sym; }
  const detail::SymRec* symRec() const { return n_->sym; }
  std::span<const Term> args() const { return {argPtr(n_), n_->arity}; }
  std::size_t arity() const { return n_->arity; }

  std::uint64_t hash() const { return n_->hash; }
  // Number of nodes counted as a tree (saturating): a literal counts 1, an application 1 plus its
  // arguments.
  std::uint64_t size() const { return n_->size; }
  bool hasVars() const { return n_->hasVars; }
  // Largest variable index when every index fits int64; nullopt for no indexed variable.
  std::optional<std::int64_t> maxVarIndexSmall() const {
    return n_->maxIdx < 0 ? std::nullopt : std::optional<std::int64_t>(n_->maxIdx);
  }
  bool hasBigIndex() const { return n_->bigIdx; }
  // The or of the fingerprint bits of the term's variables (0 without variables).
  std::uint64_t varFingerprint() const { return n_->varPrint; }
  const void* identity() const { return n_; }
  // Whether some other holder may reach this node too; false means that walks from the holder
  // reach it along one path only, so memoising it would be wasted.
  bool maybeShared() const { return n_->refs.load(std::memory_order_relaxed) != 1; }

  friend bool operator==(const Term& a, const Term& b) { return a.n_ == b.n_; }
  friend std::strong_ordering operator<=>(const Term& a, const Term& b) {
    return compareNodes(a.n_, b.n_);
  }

  // The bytes a node with this shape occupies (for the benchmark's memory report).
  static std::size_t nodeBytes(std::size_t arity, bool literal) {
    return literal ? sizeof(LeafNode) : sizeof(detail::NodeBase) + arity * sizeof(Term);
  }

 private:
  friend class TermFactory<L>;
  struct LeafNode : detail::NodeBase {
    explicit LeafNode(const L& l) : lit(l) {}
    L lit;
  };
  explicit Term(detail::NodeBase* n) noexcept : n_(n) {}

  static Term* argPtr(detail::NodeBase* n) { return reinterpret_cast<Term*>(n + 1); }
  static const Term* argPtr(const detail::NodeBase* n) {
    return reinterpret_cast<const Term*>(n + 1);
  }
  static void release(detail::NodeBase* n);
  static std::strong_ordering compareNodes(const detail::NodeBase* a, const detail::NodeBase* b);

  detail::NodeBase* n_;
};

// The interning table of one literal type. Sharded by hash so that parallel builders rarely meet
// on one lock. A node whose count has dropped to zero is never revived: a builder that meets it
// replaces it, and its releaser only frees it.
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
    LeafKey k{detail::leafHashOf(hashValue(l)), &l};
    return intern(k, [&] {
      auto* n = new LeafNode(l);
      n->hash = k.hash;
      n->size = 1;
      n->hasVars = litIsVar(l);
      if (n->hasVars) n->varPrint = detail::varPrintBit(k.hash);
      if (const utils::Integer* i = litVarIndex(l)) {
        if (auto s = i->toInt64(); s && *s >= 0) {
          n->maxIdx = *s;
        } else if (!s) {
          n->bigIdx = true;
        }
      }
      return static_cast<NodeBase*>(n);
    });
  }

  // Interns the application; when a new node is built the arguments are moved into it.
  Term<L> app(const detail::SymRec* f, std::span<Term<L>> args) {
    std::uint64_t h = f->hash;
    for (const auto& a : args) h = hashMix(h, a.hash());
    h = hashMix(h, args.size());
    AppKey k{h, f, std::span<const Term<L>>(args.data(), args.size())};
    return intern(k, [&] {
      void* mem = ::operator new(sizeof(NodeBase) + args.size() * sizeof(Term<L>));
      auto* n = new (mem) NodeBase{};
      n->arity = static_cast<std::uint32_t>(args.size());
      n->hash = h;
      n->isApp = true;
      n->sym = f;
      std::uint64_t size = 1;
      Term<L>* out = Term<L>::argPtr(n);
      for (std::size_t i = 0; i < args.size(); ++i) {
        const NodeBase* c = args[i].n_;
        size = detail::saturatingAdd(size, c->size);
        n->hasVars = n->hasVars || c->hasVars;
        n->varPrint |= c->varPrint;
        n->bigIdx = n->bigIdx || c->bigIdx;
        n->maxIdx = std::max(n->maxIdx, c->maxIdx);
        new (out + i) Term<L>(std::move(args[i]));
      }
      n->size = size;
      return n;
    });
  }

  static void destroy(NodeBase* n) {
    if (n->isApp) {
      Term<L>* a = Term<L>::argPtr(n);
      for (std::uint32_t i = 0; i < n->arity; ++i) a[i].~Term<L>();
      n->~NodeBase();
      ::operator delete(n);
    } else {
      delete static_cast<LeafNode*>(n);
    }
  }

  void forget(NodeBase* n) {
    Shard& s = shardOf(n->hash);
    std::lock_guard lock(s.mutex);
    auto it = s.set.find(n);
    if (it != s.set.end() && *it == n) s.set.erase(it);
  }

  // Number of live nodes; for tests and the benchmark.
  std::size_t liveNodes() {
    std::size_t total = 0;
    for (auto& s : shards_) {
      std::lock_guard lock(s.mutex);
      total += s.set.size();
    }
    return total;
  }

 private:
  struct LeafKey {
    std::uint64_t hash;
    const L* lit;
  };
  struct AppKey {
    std::uint64_t hash;
    const detail::SymRec* sym;
    std::span<const Term<L>> args;
  };
  struct Hasher {
    using is_transparent = void;
    std::size_t operator()(const NodeBase* n) const { return n->hash; }
    std::size_t operator()(const LeafKey& k) const { return k.hash; }
    std::size_t operator()(const AppKey& k) const { return k.hash; }
  };
  struct Same {
    using is_transparent = void;
    bool operator()(const NodeBase* a, const NodeBase* b) const { return a == b; }
    bool operator()(const LeafKey& k, const NodeBase* n) const {
      return !n->isApp && n->hash == k.hash && static_cast<const LeafNode*>(n)->lit == *k.lit;
    }
    bool operator()(const NodeBase* n, const LeafKey& k) const { return (*this)(k, n); }
    bool operator()(const AppKey& k, const NodeBase* n) const {
      if (!n->isApp || n->hash != k.hash || n->sym != k.sym || n->arity != k.args.size())
        return false;
      const Term<L>* a = Term<L>::argPtr(n);
      for (std::size_t i = 0; i < k.args.size(); ++i)
        if (a[i].n_ != k.args[i].n_) return false;
      return true;
    }
    bool operator()(const NodeBase* n, const AppKey& k) const { return (*this)(k, n); }
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_set<NodeBase*, Hasher, Same> set;
  };
  static constexpr std::size_t kShards = 64;

  Shard& shardOf(std::uint64_t h) { return shards_[(h >> 40) % kShards]; }

  template <class Key, class Build>
  Term<L> intern(const Key& k, Build&& build) {
    Shard& s = shardOf(k.hash);
    std::lock_guard lock(s.mutex);
    auto it = s.set.find(k);
    if (it != s.set.end()) {
      NodeBase* n = *it;
      std::uint32_t r = n->refs.load(std::memory_order_relaxed);
      while (r != 0) {
        if (n->refs.compare_exchange_weak(r, r + 1, std::memory_order_acq_rel)) return Term<L>(n);
      }
      s.set.erase(it);
    }
    NodeBase* n = build();
    s.set.insert(n);
    return Term<L>(n);
  }

  Shard shards_[kShards];
};

template <class L>
void Term<L>::release(detail::NodeBase* n) {
  if (n->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  auto& f = TermFactory<L>::instance();
  f.forget(n);
  TermFactory<L>::destroy(n);
}

// Interned nodes are equal exactly when they are one node, so the first pair of distinct
// arguments decides the order: the walk follows one path down and needs no stack.
template <class L>
std::strong_ordering Term<L>::compareNodes(const detail::NodeBase* a, const detail::NodeBase* b) {
  for (;;) {
    if (a == b) return std::strong_ordering::equal;
    if (a->isApp != b->isApp) return a->isApp ? std::strong_ordering::greater
                                              : std::strong_ordering::less;
    if (!a->isApp) {
      return std::compare_strong_order_fallback(static_cast<const LeafNode*>(a)->lit,
                                                static_cast<const LeafNode*>(b)->lit);
    }
    if (a->sym != b->sym) {
      auto c = a->sym->sym <=> b->sym->sym;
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
      if (a.isApp() && a.n_->sym == f) nested = true;
    if (nested) {
      std::vector<Term> flat;
      flat.reserve(args.size() * 2);
      for (auto& a : args) {
        if (a.isApp() && a.n_->sym == f) {
          for (const auto& b : a.args()) flat.push_back(b);
        } else {
          flat.push_back(std::move(a));
        }
      }
      args = std::move(flat);
    }
    if (args.size() == 1) return std::move(args[0]);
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
