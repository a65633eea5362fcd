// The process-wide table of interned function symbols.
#include "term/Term.hpp"

#include <map>
#include <memory>
#include <shared_mutex>

namespace term::detail {

const SymRec* internSym(const FunSym& f) {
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

}  // namespace term::detail
