/*
 * Rebuilds closed trace and diff theories from their bytes, and turns a comment string into a
 * document of stacked lines. Both decoders read the fields in the order the records declare them,
 * and give the signature's decoder the caller's Maude path as well, so these functions must change
 * together with the record fields.
 */
#include "Diduro/Theory/DiduroObject.hpp"

#include <string_view>

namespace diduro {

ClosedDiduro decodeClosedDiduro(utils::Decoder& d, const std::string& maudePath) {
  auto name = d.get<std::string>();
  auto inFile = d.get<std::string>();
  auto heuristic = d.get<std::vector<GoalRanking>>();
  auto tactic = d.get<std::vector<Tactic>>();
  SignatureWithMaude sig = decodeSignatureWithMaude(d, maudePath);
  auto cache = d.get<ClosedRuleCache>();
  auto items = d.get<std::vector<ClosedDiduro::Item>>();
  auto options = d.get<Option>();
  const bool plico = d.get<bool>();
  return ClosedDiduro{std::move(name),   std::move(inFile),  std::move(heuristic),
                      std::move(tactic), std::move(sig),     std::move(cache),
                      std::move(items),  std::move(options), plico};
}

ClosedDiffDiduro decodeClosedDiffDiduro(utils::Decoder& d, const std::string& maudePath) {
  auto name = d.get<std::string>();
  auto inFile = d.get<std::string>();
  auto heuristic = d.get<std::vector<GoalRanking>>();
  auto tactic = d.get<std::vector<Tactic>>();
  SignatureWithMaude sig = decodeSignatureWithMaude(d, maudePath);
  // Four caches of one type follow each other: swapping two of these reads would still compile,
  // but would exchange the sides or the kinds of cache.
  auto left = d.get<ClosedRuleCache>();
  auto right = d.get<ClosedRuleCache>();
  auto diffLeft = d.get<ClosedRuleCache>();
  auto diffRight = d.get<ClosedRuleCache>();
  auto items = d.get<std::vector<ClosedDiffDiduro::Item>>();
  auto options = d.get<Option>();
  const bool plico = d.get<bool>();
  return ClosedDiffDiduro{std::move(name),   std::move(inFile),   std::move(heuristic),
                          std::move(tactic), std::move(sig),      std::move(left),
                          std::move(right),  std::move(diffLeft), std::move(diffRight),
                          std::move(items),  std::move(options),  plico};
}

utils::Doc stringCommentDoc(std::string_view s) {
  // One line break at most is dropped: "a\nb\n" gives the lines a and b, while "a\n\n" keeps an
  // empty second line.
  if (s.ends_with('\n')) s.remove_suffix(1);
  std::vector<utils::Doc> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = s.find('\n', start);
    lines.push_back(
        utils::text(s.substr(start, nl == std::string_view::npos ? s.npos : nl - start)));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  // The loop has pushed one empty line for an empty string; the empty document is returned in its
  // place.
  if (s.empty()) return utils::emptyDoc();
  return utils::vcat(lines);
}

}  // namespace diduro
