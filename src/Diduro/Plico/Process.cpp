// Process positions and the failing record selector.
#include "Diduro/Plico/Process.hpp"

namespace diduro {

void noRecordSelector(const char* field) {
  throw utils::FatalError(std::string("No match in record selector ") + field);
}

// The member order matters: value_ is declared before text_, so it is already filled when show
// reads it.
LetExceptions::LetExceptions(CapturedEx e) : value_(std::move(e)), text_(utils::show(value_)) {}

ProcessPosition lhsP(const ProcessPosition& p) {
  ProcessPosition out = p;
  out.push_back(1);
  return out;
}

ProcessPosition rhsP(const ProcessPosition& p) {
  ProcessPosition out = p;
  out.push_back(2);
  return out;
}

bool descendant(const ProcessPosition& a, const ProcessPosition& b) {
  // The size test comes first so that std::equal never reads past the end of a. A position counts
  // as its own descendant; {1,2,1} lies under {1,2}, but {1} does not.
  return b.size() <= a.size() && std::equal(b.begin(), b.end(), a.begin());
}

std::string prettyPosition(const ProcessPosition& p) {
  std::string out;
  for (int i : p) out += std::to_string(i);
  return out;
}

}  // namespace diduro
