// The process-wide tables of texts and large indices that packed leaves name by id.
#include "term/LeafPack.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "term/Hash.hpp"
#include "utils/Fatal.hpp"

namespace term::detail {

constinit std::atomic<std::string*> textChunks[kTextChunks]{};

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

// Ids by text: open addressing over (hash, id + 1) slots, 0 for a free slot. The texts themselves
// live in `texts`, so a lookup takes no copy of the text and a slot is two words.
struct TextTable {
  using Entry = std::pair<std::uint64_t, std::uint32_t>;  // hash, id + 1
  std::shared_mutex mutex;
  std::vector<Entry> slots = std::vector<Entry>(1024);
  std::uint32_t count = 0;
  Chunked<std::string> texts{textChunks};

  std::optional<std::uint32_t> find(std::string_view s, std::uint64_t h) const {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const auto& [sh, id1] = slots[i];
      if (id1 == 0) return std::nullopt;
      if (sh == h && texts.at(id1 - 1) == s) return id1 - 1;
    }
  }
  std::uint32_t add(std::string_view s, std::uint64_t h) {
    const std::uint32_t id = texts.append(std::string(s), "internText");
    if (2 * (std::size_t{count} + 1) > slots.size()) {
      std::vector<Entry> old(slots.size() * 2);
      old.swap(slots);
      for (const auto& slot : old)
        if (slot.second != 0) place(slot);
    }
    place({h, id + 1});
    ++count;
    return id;
  }

 private:
  void place(Entry slot) {
    const std::size_t mask = slots.size() - 1;
    std::size_t i = slot.first & mask;
    while (slots[i].second != 0) i = (i + 1) & mask;
    slots[i] = slot;
  }
};
TextTable& textTable() {
  // Never destroyed: leaves in static objects may be read at any point of shutdown.
  static auto* t = new TextTable;
  return *t;
}

std::uint32_t internTextSlow(std::string_view s, std::uint64_t h) {
  TextTable& t = textTable();
  {
    std::shared_lock lock(t.mutex);
    if (auto id = t.find(s, h)) return *id;
  }
  std::unique_lock lock(t.mutex);
  if (auto id = t.find(s, h)) return *id;
  return t.add(s, h);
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
  const std::uint32_t id = internTextSlow(s, h);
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

const utils::Integer& bigIndexById(std::uint32_t id) {
  return bigTable().values.at(id);
}

}  // namespace term::detail
