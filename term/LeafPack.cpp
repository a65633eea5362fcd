// The process-wide tables of texts and large indices that packed leaves name by id.
#include "term/LeafPack.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "term/Hash.hpp"
#include "utils/Fatal.hpp"

namespace term::detail {

std::atomic<std::string*> textChunks[kTextChunks];

namespace {

// An append-only array of values addressed by id: chunks are allocated as ids grow and never
// move, so a reader needs no lock once it holds an id.
template <class V>
class Chunked {
 public:
  static constexpr std::uint32_t kChunkBits = kTextChunkBits;
  static constexpr std::uint32_t kChunks = kTextChunks;

  explicit Chunked(std::atomic<V*>* chunks) : chunks_(chunks) {}

  const V& at(std::uint32_t id) const {
    return chunks_[id >> kChunkBits].load(std::memory_order_acquire)[id & kChunkMask];
  }
  // Stores the value under the next id; the caller serialises appends.
  std::uint32_t append(V v, const char* what) {
    const std::uint32_t id = size_;
    if ((id >> kChunkBits) >= kChunks) utils::fatal(std::string(what) + ": too many entries");
    V* chunk = chunks_[id >> kChunkBits].load(std::memory_order_relaxed);
    if (!chunk) {
      chunk = new V[std::size_t{1} << kChunkBits];
      chunks_[id >> kChunkBits].store(chunk, std::memory_order_release);
    }
    chunk[id & kChunkMask] = std::move(v);
    ++size_;
    return id;
  }

 private:
  static constexpr std::uint32_t kChunkMask = (1u << kChunkBits) - 1;
  std::atomic<V*>* chunks_;
  std::uint32_t size_ = 0;
};

struct TextTable {
  std::shared_mutex mutex;
  std::unordered_map<std::string, std::uint32_t> ids;
  Chunked<std::string> texts{textChunks};
};
TextTable& textTable() {
  // Never destroyed: leaves in static objects may be read at any point of shutdown.
  static auto* t = new TextTable;
  return *t;
}

std::uint32_t internTextSlow(std::string_view s) {
  TextTable& t = textTable();
  std::string key(s);
  {
    std::shared_lock lock(t.mutex);
    auto it = t.ids.find(key);
    if (it != t.ids.end()) return it->second;
  }
  std::unique_lock lock(t.mutex);
  auto it = t.ids.find(key);
  if (it != t.ids.end()) return it->second;
  const std::uint32_t id = t.texts.append(key, "internText");
  t.ids.emplace(std::move(key), id);
  return id;
}

struct BigTable {
  std::mutex mutex;
  std::map<utils::Integer, std::uint32_t> ids;
  std::atomic<utils::Integer*> chunks[kTextChunks] = {};
  Chunked<utils::Integer> values{chunks};
};
BigTable& bigTable() {
  static auto* t = new BigTable;
  return *t;
}

}  // namespace

std::uint32_t internText(std::string_view s) {
  // Builders name the same few hints and identifiers over and over: a small per-thread cache
  // keeps them off the shared table.
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t id = 0;
    bool used = false;
  };
  thread_local Slot cache[64];
  const std::uint64_t h = hashBytes(s);
  Slot& slot = cache[h & 63];
  if (slot.used && slot.hash == h && textById(slot.id) == s) return slot.id;
  const std::uint32_t id = internTextSlow(s);
  slot = Slot{h, id, true};
  return id;
}

std::uint32_t internBigIndex(const utils::Integer& i) {
  BigTable& t = bigTable();
  std::lock_guard lock(t.mutex);
  auto it = t.ids.find(i);
  if (it != t.ids.end()) return it->second;
  const std::uint32_t id = t.values.append(i, "internBigIndex");
  t.ids.emplace(i, id);
  return id;
}

const utils::Integer& bigIndexById(std::uint32_t id) { return bigTable().values.at(id); }

}  // namespace term::detail
