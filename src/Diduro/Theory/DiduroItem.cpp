/*
 * Prints, encodes, decodes and orders lists of macros; the macro items of trace and diff theories
 * both forward to these functions. Text, bytes and order take the parts of a macro in one
 * sequence: name, parameters, body. The encoder and the decoder mirror each other field by field,
 * so a change to one needs the same change in the other.
 */
#include "Diduro/Theory/DiduroItem.hpp"

#include "utils/ByteString.hpp"

namespace diduro {

void showMacroList(std::string& out, const std::vector<term::LNMacro>& ms) {
  out += '[';
  for (std::size_t i = 0; i < ms.size(); ++i) {
    if (i > 0) out += ',';
    out += '(';
    utils::showBytes(out, ms[i].name);
    out += ',';
    utils::showList(out, ms[i].params);
    out += ',';
    utils::showsPrec(out, 0, ms[i].body);
    out += ')';
  }
  out += ']';
}

void encodeMacroList(utils::Encoder& e, const std::vector<term::LNMacro>& ms) {
  e.count(ms.size());
  for (const auto& m : ms) e.put(utils::ByteString{m.name}, m.params, m.body);
}

std::vector<term::LNMacro> decodeMacroList(utils::Decoder& d) {
  // A name, a parameter list and a body of at least one byte.
  const std::size_t n = d.count(8 + 8 + 1);
  std::vector<term::LNMacro> ms;
  ms.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Three separate statements fix the order of the reads. As arguments of one function call they
    // could be evaluated in another order and take the wrong bytes.
    auto name = d.get<utils::ByteString>();
    auto params = d.get<std::vector<term::LVar>>();
    auto body = d.get<term::LNTerm>();
    ms.push_back(term::LNMacro{std::move(name.bytes), std::move(params), std::move(body)});
  }
  return ms;
}

std::weak_ordering compareMacroLists(const std::vector<term::LNMacro>& a,
                                     const std::vector<term::LNMacro>& b) {
  return std::lexicographical_compare_three_way(
      a.begin(), a.end(), b.begin(), b.end(),
      [](const term::LNMacro& x, const term::LNMacro& y) -> std::weak_ordering {
        if (auto c = utils::ByteString{x.name} <=> utils::ByteString{y.name}; c != 0) return c;
        if (auto c = x.params <=> y.params; c != 0) return c;
        return x.body <=> y.body;
      });
}

}  // namespace diduro
