// The process-wide table of interned function symbols, the node tables' slow paths and the node
// allocator.
#include "term/Term.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace term::detail {

constinit const SymRec* symTable[kMaxSyms] = {};

namespace {
const SymRec* internSymSlow(const FunSym& f);
}  // namespace

const SymRec* internSym(const FunSym& f) {
  // A small per-thread cache in front of the shared table: builders name the same few symbols
  // over and over.
  struct Slot {
    std::uint64_t hash = 0;
    const SymRec* rec = nullptr;
  };
  thread_local Slot cache[64];
  const std::uint64_t h = hashValue(f);
  Slot& slot = cache[h & 63];
  if (slot.rec && slot.hash == h && slot.rec->sym == f) return slot.rec;
  const SymRec* r = internSymSlow(f);
  slot = Slot{h, r};
  return r;
}

namespace {
const SymRec* internSymSlow(const FunSym& f) {
  // Symbols are few and live as long as the process; readers far outnumber writers.
  static auto* table = new std::map<FunSym, std::unique_ptr<SymRec>>();
  static auto* mutex = new std::shared_mutex();
  {
    std::shared_lock lock(*mutex);
    auto it = table->find(f);
    if (it != table->end()) return it->second.get();
  }
  std::unique_lock lock(*mutex);
  auto& slot = (*table)[f];
  if (!slot) {
    const auto id = static_cast<std::uint32_t>(table->size() - 1);
    if (id >= kMaxSyms) utils::fatal("internSym: too many function symbols");
    slot = std::make_unique<SymRec>(SymRec{f, hashValue(f), id, isAC(f) || isC(f)});
    std::atomic_ref<const SymRec*>(symTable[id]).store(slot.get(), std::memory_order_release);
  }
  return slot.get();
}
}  // namespace

// ---- Node table ----------------------------------------------------------------------------

void NodeTable::erase(Shard& s, const NodeBase* n) {
  auto* slots = s.slots.load(std::memory_order_relaxed);
  if (!slots) return;
  const std::size_t mask = s.mask.load(std::memory_order_relaxed);
  std::size_t i = n->hash & mask;
  for (;; i = (i + 1) & mask) {
    std::uintptr_t v = slots[i].load(std::memory_order_relaxed);
    if (v == 0) return;
    if (nodeOf(v) == n) break;
  }
  Change change(s);
  // Backward-shift deletion: later members of the cluster move up unless that would put them
  // before their home slot, so probing never needs tombstones.
  for (std::size_t j = i;;) {
    j = (j + 1) & mask;
    std::uintptr_t v = slots[j].load(std::memory_order_relaxed);
    if (v == 0) break;
    std::size_t home = nodeOf(v)->hash & mask;
    bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
    if (movable) {
      slots[i].store(v, std::memory_order_relaxed);
      i = j;
    }
  }
  slots[i].store(0, std::memory_order_relaxed);
  --s.count;
}

void NodeTable::grow(Shard& s) {
  auto* old = s.slots.load(std::memory_order_relaxed);
  const std::size_t oldCap = old ? std::size_t{s.mask.load(std::memory_order_relaxed)} + 1 : 0;
  const std::size_t cap = old ? oldCap * 2 : 16;
  if (cap > (std::size_t{1} << 32)) utils::fatal("NodeTable: shard too large");
  auto* fresh = new std::atomic<std::uintptr_t>[cap]();
  for (std::size_t i = 0; i < oldCap; ++i) {
    const std::uintptr_t v = old[i].load(std::memory_order_relaxed);
    if (v != 0) placeIn(fresh, cap - 1, nodeOf(v)->hash, v);
  }
  // The slots before the mask: a reader that sees the new mask sees the new slots, and one that
  // sees the old mask stays inside either array.
  s.slots.store(fresh, std::memory_order_release);
  s.mask.store(static_cast<std::uint32_t>(cap - 1), std::memory_order_release);
  if constexpr (kPeek) {
    // Readers without the lock may still be probing the old slots: they are kept, and since a
    // shard only grows they add up to less than its present slots.
    static auto* mutex = new std::mutex;
    static auto* retired = new std::vector<std::atomic<std::uintptr_t>*>;
    std::lock_guard lock(*mutex);
    if (old) retired->push_back(old);
  } else {
    delete[] old;
  }
}

// ---- Node memory -----------------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)

void* allocNode(std::size_t bytes) {
  return ::operator new(bytes);
}
void freeNode(void* p, std::size_t) {
  ::operator delete(p);
}

#else

namespace {

// Objects up to kMaxPooled bytes come from size classes of kGrain bytes. Each thread allocates
// from its own free lists and bump region; a thread that frees more than it builds hands whole
// batches to the shared pool, and a thread that runs dry takes a batch back before carving new
// memory. Pooled memory is kept for reuse, never returned to the system. A thread keeps up to two
// batches per class: with batches of 256, threads that build and drop a thousand nodes at a time
// passed their memory around through the pool, and every node's first touch became a cache line
// taken from another core.
constexpr std::size_t kGrain = 8;
constexpr std::size_t kMaxPooled = kMaxPooledBytes;
constexpr std::size_t kClasses = kMaxPooled / kGrain + 1;
constexpr std::size_t kBlock = std::size_t{1} << 16;
constexpr std::uint32_t kBatch = 4096;

// A free block. Its second word is where a node keeps its count, zero when the node died, and is
// never written here: a lookup without the lock that meets a freed node then sees a count of
// zero and does not take it.
struct FreeObj {
  FreeObj* next;
  std::uint32_t countWord;
  std::uint32_t batchSize;
  FreeObj* nextBatch;
};
static_assert(offsetof(FreeObj, countWord) == offsetof(NodeBase, refs));
static_assert(sizeof(FreeObj) <= sizeof(NodeBase));

struct SharedPool {
  std::mutex mutex;
  FreeObj* batches[kClasses] = {};
};

SharedPool& sharedPool() {
  static auto* p = new SharedPool;
  return *p;
}

// Trivially destructible, so that it stays usable while other thread-local objects (terms among
// them) are destroyed at thread exit; `Flush` hands its lists over and marks it gone.
struct ThreadPool {
  FreeObj* heads[kClasses];
  std::uint32_t counts[kClasses];
  char* bump;
  char* end;
  bool registered;
  bool gone;
};
thread_local ThreadPool tp;

void giveBatch(std::size_t c, FreeObj* head, std::uint32_t n) {
  if (!head) return;
  head->batchSize = n;
  SharedPool& p = sharedPool();
  std::lock_guard lock(p.mutex);
  head->nextBatch = p.batches[c];
  p.batches[c] = head;
}

struct Flush {
  ~Flush() {
    for (std::size_t c = 0; c < kClasses; ++c) {
      giveBatch(c, tp.heads[c], tp.counts[c]);
      tp.heads[c] = nullptr;
      tp.counts[c] = 0;
    }
    tp.gone = true;
  }
};
void registerFlush() {
  thread_local Flush flush;
  static_cast<void>(flush);
  tp.registered = true;
}

}  // namespace

void* allocNode(std::size_t bytes) {
  if (bytes > kMaxPooled) return ::operator new(bytes);
  const std::size_t c = (bytes + kGrain - 1) / kGrain;
  if (FreeObj* o = tp.heads[c]) {
    tp.heads[c] = o->next;
    --tp.counts[c];
    return o;
  }
  if (!tp.registered) registerFlush();
  if (!tp.gone) {
    SharedPool& p = sharedPool();
    std::unique_lock lock(p.mutex);
    if (FreeObj* b = p.batches[c]) {
      p.batches[c] = b->nextBatch;
      lock.unlock();
      tp.heads[c] = b->next;
      tp.counts[c] = b->batchSize - 1;
      return b;
    }
  }
  const std::size_t size = c * kGrain;
  if (tp.gone) return ::operator new(size);
  if (static_cast<std::size_t>(tp.end - tp.bump) < size) {
    tp.bump = static_cast<char*>(::operator new(kBlock));
    tp.end = tp.bump + kBlock;
  }
  void* r = tp.bump;
  tp.bump += size;
  return r;
}

void freeNode(void* p, std::size_t bytes) {
  if (bytes > kMaxPooled) {
    ::operator delete(p);
    return;
  }
  const std::size_t c = (bytes + kGrain - 1) / kGrain;
  auto* o = static_cast<FreeObj*>(p);
  if (tp.gone) {
    o->next = nullptr;
    giveBatch(c, o, 1);
    return;
  }
  o->next = tp.heads[c];
  tp.heads[c] = o;
  if (++tp.counts[c] < 2 * kBatch) return;
  // Keep one batch here, hand the other over.
  FreeObj* cut = o;
  for (std::uint32_t i = 1; i < kBatch; ++i) cut = cut->next;
  FreeObj* rest = cut->next;
  cut->next = nullptr;
  giveBatch(c, rest, tp.counts[c] - kBatch);
  tp.counts[c] = kBatch;
}

#endif

}  // namespace term::detail
