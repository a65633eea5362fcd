// Name checks and annotations of the fact parser.
#include "Diduro/Text/Parser/Fact.hpp"

namespace diduro::text::parser::fact_detail {

namespace ps = utils::parsec;

// Serves the fact parser with its name tests and its bracketed annotations. Names are decoded from
// UTF-8 first, so case is judged per character and not per byte.
std::string upperName(const std::string& name) {
  std::string out;
  for (char32_t c : ps::decodeUtf8("<fact name>", name)) ps::appendUtf8(out, ps::toUpper(c));
  return out;
}

// An empty name gives false, and that check must stay ahead of the access to the first character.
bool startsUpper(const std::string& name) {
  const std::u32string cs = ps::decodeUtf8("<fact name>", name);
  return !cs.empty() && ps::isUpper(cs[0]);
}

Parser<FactAnnotations> annotations() {
  static const Parser<FactAnnotations> p = [] {
    Parser<FactAnnotation> one = ps::choice<FactAnnotation, ParserState>(
        {ps::as(SolveFirst, opUnion()), ps::as(SolveLast, opMinus()), ps::as(NoSources, symbol_("no_precomp"))});
    return ps::fmap(
        [](std::vector<FactAnnotation>&& as) {
          FactAnnotations set;
          // The order in which annotations were written is not kept apart from what the set itself
          // holds.
          for (FactAnnotation a : as) set.insert(a);
          return set;
        },
        list(one));
  }();
  return p;
}

}  // namespace diduro::text::parser::fact_detail
