// Long chains as documents: the items of a `sep` kept as one buffer of their one-line texts.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "utils/Doc.hpp"

namespace utils {

namespace detail {
struct ChainNode;
}  // namespace detail

// A `sep` of many items that costs a few bytes per item and lays out without a document per item:
// a chain of a hundred thousand operands prints in one pass over its text. An item is a line of
// texts (some styled), or a document. A text item's document is made only where its line does not
// fit, by `expand(i, fields)` from the texts given to `field` for item i: it must lay out as that
// line wherever the line fits, and render on one line as it. `expand` may run during any later
// render, on any thread.
class ChainBuilder {
 public:
  using Expand = std::function<Doc(std::size_t item, const std::vector<std::string_view>& fields)>;
  explicit ChainBuilder(Expand expand);
  ~ChainBuilder();
  ChainBuilder(const ChainBuilder&) = delete;
  ChainBuilder& operator=(const ChainBuilder&) = delete;

  // Room for this many items, each of a short line: a long chain then grows without copies.
  void reserve(std::size_t items);

  // Parts of the line of the text item being written.
  void text(std::string_view s);
  void field(std::string_view s);
  void styled(Style style, std::string_view s);
  // Ends the text item written since the previous item.
  void endItem();
  // An item given as a document; an empty one is dropped, as `sep` drops it.
  void item(const Doc& d);
  // The chain; the empty document when it has no item. The builder is spent.
  Doc build();

 private:
  std::unique_ptr<detail::ChainNode> c_;
};

}  // namespace utils
