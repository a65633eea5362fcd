// The process-wide table of interned function symbols.
#include "term/Term.hpp"

#include <map>
#include <memory>
#include <shared_mutex>

namespace term::detail {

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
  if (!slot) slot = std::make_unique<SymRec>(SymRec{f, hashValue(f)});
  return slot.get();
}
}  // namespace

}  // namespace term::detail
