// libFuzzer target of the theory readers: every input is read by the trace and the diff reader;
// a theory either reader gives is printed, read back, and must give the same theory (up to the
// lemmas' texts as written, which printing restates) and print the same text. A reader may refuse
// the input with a parse error, never throw or crash; a printed theory that does not read back, or
// reads back to another theory, aborts the run with both texts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Theory/DiduroPretty.hpp"
#include "tests/diduro/Reader/ReadBackUtil.hpp"
#include "utils/Parsec.hpp"
#include "utils/Stack.hpp"

namespace reader_fuzz {

using namespace diduro;
using namespace diduro::reader;
using read_back_util::withoutLemmaTexts;

[[noreturn]] void fault(const char* what, const std::string& input, const std::string& printed,
                        const std::string& detail) {
  std::fprintf(stderr, "%s\n--- input:\n%s\n--- printed:\n%s\n--- %s\n", what, input.c_str(),
               printed.c_str(), detail.c_str());
  std::abort();
}

template <class Thy, class Read, class Print>
void roundTrip(const std::string& input, const Thy& thy, Read read, Print print) {
  const std::string printed = print(thy);
  auto back = read(printed);
  if (back.index() == 0)
    fault("printed theory does not read back", input, printed, std::get<0>(back).str());
  const Thy& again = std::get<1>(back);
  const std::string reprinted = print(again);
  if (reprinted != printed) fault("printed again, the text differs", input, printed, reprinted);
  if (!(withoutLemmaTexts(again) == withoutLemmaTexts(thy)))
    fault("read back to another theory", input, printed, "");
}

void one(const std::string& input) {
  const std::vector<std::string> flags{"A"};
  auto trace = parseOpenDiduroString(flags, input);
  if (trace.index() == 1)
    roundTrip(
        input, std::get<1>(trace),
        [&](const std::string& t) { return parseOpenDiduroString(flags, t); },
        [](const OpenDiduro& t) { return prettyOpenDiduroText(t); });
  auto diff = parseOpenDiffDiduroString(flags, input);
  if (diff.index() == 1)
    roundTrip(
        input, std::get<1>(diff),
        [&](const std::string& t) { return parseOpenDiffDiduroString(flags, t); },
        [](const OpenDiffDiduro& t) { return prettyOpenDiffDiduroText(t); });
}

}  // namespace reader_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Printing and comparing recurse as deep as reading: the whole round on the reader's stack.
  utils::withStack(diduro::reader::parseStack(utils::parsec::kMaxNesting), [&] {
    try {
      reader_fuzz::one(input);
    } catch (const std::exception& e) {
      reader_fuzz::fault("exception escaped", input, "", e.what());
    }
  });
  return 0;
}
