// Name checks and annotations of the fact parser.
#include "Diduro/Reader/Fact.hpp"

namespace diduro::reader::fact_detail {

namespace ps = utils::parsec;

namespace {
bool isAscii(const std::string& s) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass as
  // ASCII.
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
}  // namespace

// Fact names are nearly always ASCII, where the simple upper-case forms are the ASCII ones.
std::string upperName(const std::string& name) {
  if (isAscii(name)) {
    std::string out = name;
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  }
  std::string out;
  // Upper-cases whole code points, since a character may span several bytes here and changing
  // single bytes would corrupt it.
  for (char32_t c : ps::decodeUtf8("<fact name>", name)) ps::appendUtf8(out, ps::toUpper(c));
  return out;
}

bool startsUpper(const std::string& name) {
  // An ASCII first byte is a whole character in UTF-8, so it settles the answer without decoding:
  // "Out" passes, "out" does not.
  if (!name.empty() && static_cast<unsigned char>(name[0]) < 0x80)
    return name[0] >= 'A' && name[0] <= 'Z';
  // Reached by an empty name, which gives false below, or a non-ASCII first character.
  const std::u32string cs = ps::decodeUtf8("<fact name>", name);
  return !cs.empty() && ps::isUpper(cs[0]);
}

Parser<FactAnnotations> annotations() {
  // Built on the first call, then reused by later ones.
  static const Parser<FactAnnotations> p = [] {
    Parser<FactAnnotation> one = ps::choice<FactAnnotation, ParserState>(
        {ps::as(SolveFirst, opUnion()), ps::as(SolveLast, opMinus()),
         ps::as(NoSources, symbol_("no_precomp"))});
    return ps::fmap(
        [](std::vector<FactAnnotation>&& as) {
          FactAnnotations set;
          for (FactAnnotation a : as) set.insert(a);
          return set;
        },
        list(one));
  }();
  return p;
}

}  // namespace diduro::reader::fact_detail
