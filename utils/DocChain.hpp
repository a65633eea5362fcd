// Long chains as documents: the items of a `sep` kept as one buffer of their one-line texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "utils/Doc.hpp"

namespace utils {

namespace detail {
struct ChainNode;
struct NestChainNode;
}  // namespace detail

class NestedChainBuilder;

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
  friend class NestedChainBuilder;
  std::unique_ptr<detail::ChainNode> c_;
};

// A left-nested chain of operations on parenthesised operands, as a formula prints a chain of
// connectives: link k is sep({besideSp(opParens(link k-1), op_k), opParens(operand_k)}), link 0
// the first operand. It costs a few bytes per link where the nested documents cost a dozen nodes,
// and renders on one line in one pass. Operands are written as a ChainBuilder's items; `expand`
// makes a text operand's document, without its parentheses. A text operand's document rendered on
// one line must not end left of where it starts (no negative nest); an operator is a line (texts
// side by side). An empty document stands for `text("")`, which opParens lays out alike.
class NestedChainBuilder {
 public:
  NestedChainBuilder(const Doc& first, ChainBuilder::Expand expand);
  ~NestedChainBuilder();
  NestedChainBuilder(const NestedChainBuilder&) = delete;
  NestedChainBuilder& operator=(const NestedChainBuilder&) = delete;

  void reserve(std::size_t links);
  // Starts the next link with its operator; its operand follows.
  void op(const Doc& op);
  // The operand, as ChainBuilder's items are written.
  void text(std::string_view s) { operands_.text(s); }
  void field(std::string_view s) { operands_.field(s); }
  void styled(Style style, std::string_view s) { operands_.styled(style, s); }
  void endItem();
  void item(const Doc& d);
  std::size_t links() const { return links_; }
  // The chain (the first operand alone without links). The builder is spent.
  Doc build();

 private:
  Doc first_;
  ChainBuilder operands_;
  std::vector<Doc> opDocs_;          // the distinct operators
  std::vector<std::uint32_t> opOf_;  // per link, its operator in opDocs_
  std::uint64_t opWidth_ = 0, opBytes_ = 0;
  std::size_t links_ = 0, operandsWritten_ = 0;
};

}  // namespace utils
