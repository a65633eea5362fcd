// The process-wide table of interned function symbols, the node tables' slow paths and the node
// allocator.
#include "term/Term.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace term::detail {

std::atomic<const SymRec*> symTable[kMaxSyms];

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
    symTable[id].store(slot.get(), std::memory_order_release);
  }
  return slot.get();
}
}  // namespace

// ---- Node table ----------------------------------------------------------------------------

void NodeTable::erase(Shard& s, const NodeBase* n) {
  if (!s.slots) return;
  std::size_t i = n->hash & s.mask;
  for (;; i = (i + 1) & s.mask) {
    if (s.slots[i] == 0) return;
    if (nodeOf(s.slots[i]) == n) break;
  }
  // Backward-shift deletion: later members of the cluster move up unless that would put them
  // before their home slot, so probing never needs tombstones.
  for (std::size_t j = i;;) {
    j = (j + 1) & s.mask;
    std::uintptr_t v = s.slots[j];
    if (v == 0) break;
    std::size_t home = nodeOf(v)->hash & s.mask;
    bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
    if (movable) {
      s.slots[i] = v;
      i = j;
    }
  }
  s.slots[i] = 0;
  --s.count;
}

void NodeTable::grow(Shard& s) {
  std::uintptr_t* old = s.slots;
  std::size_t oldCap = old ? std::size_t{s.mask} + 1 : 0;
  std::size_t cap = old ? oldCap * 2 : 16;
  if (cap > (std::size_t{1} << 32)) utils::fatal("NodeTable: shard too large");
  s.slots = new std::uintptr_t[cap]();
  s.mask = static_cast<std::uint32_t>(cap - 1);
  for (std::size_t i = 0; i < oldCap; ++i)
    if (old[i] != 0) place(s, nodeOf(old[i]));
  delete[] old;
}

// ---- Node memory -----------------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)

void* allocNode(std::size_t bytes) { return ::operator new(bytes); }
void freeNode(void* p, std::size_t) { ::operator delete(p); }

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
constexpr std::size_t kMaxPooled = 512;
constexpr std::size_t kClasses = kMaxPooled / kGrain + 1;
constexpr std::size_t kBlock = std::size_t{1} << 16;
constexpr std::uint32_t kBatch = 4096;

struct FreeObj {
  FreeObj* next;
  FreeObj* nextBatch;
  std::uint32_t batchSize;
};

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
