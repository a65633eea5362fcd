// Lexing speed: a generated theory text of about 1 MB split into tokens by the lexer of the lorx
// format (identifiers, string literals, operator and punctuation tokens, comments). The rate is
// over wall time: the main thread's CPU time leaves out what the lexing waits for.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Reader/Token.hpp"

namespace bench_lex {

namespace {

using namespace diduro::reader;
namespace ps = utils::parsec;

std::string generatedTheory(std::size_t bytes) {
  std::string out = "diduro Bench\nbegin\nbuiltins: hashing, symmetric-encryption\n";
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    out += "/* rule number " + n + " /* nested */ */\n";
    out += "rule Step_" + n + ":\n";
    out += "  [ Fr(~k" + n + "), !Pk($A, pk(~ltk)), In(senc(<x.1, 'c" + n + "'>, k)) ]\n";
    out += "  --[ Send($A, x.1), Eq(h(x), %n) ]->\n";
    out += "  [ Out(aenc{'1', ~k" + n + "}pk(y)) ] // sends the key\n\n";
    out += "lemma secret_" + n +
           ": \"All x #i. Secret(x) @ #i ==> not (Ex #j. K(x) @ #j) | T & ⊤\"\n\n";
  }
  return out + "end\n";
}

// A lexer picks the token by its first character: identifiers (or a reserved word read as a
// keyword), string literals, and the punctuation and operator tokens starting with that character
// (longer texts first).
Parser<Unit> anyToken() {
  const std::vector<std::string> texts{"-->", "--[", "-", "]->", "]", "==>", "=", "[", "(",
                                       ")",   "<",   ">", "{",   "}", ",",   ":", ".", "~",
                                       "$",   "#",   "%", "!",   "'", "@",   "&", "|", "⊤"};
  std::map<char32_t, std::vector<Parser<Unit>>> byFirst;
  for (const auto& t : texts) byFirst[ps::decodeUtf8("t", t)[0]].push_back(symbol_(t));
  std::map<char32_t, Parser<Unit>> table;
  for (auto& [c, alts] : byFirst) table.emplace(c, ps::choice(std::move(alts)));
  const Parser<Unit> word = ps::alt(
      ps::void_(identifier()), ps::choice<Unit, ParserState>({symbol_("rule"), symbol_("let"),
                                                              symbol_("in"), symbol_("diff")}));
  const Parser<Unit> text = ps::void_(stringLiteral());
  return Parser<Unit>(
      [table = std::move(table), word, text](ps::State<ParserState>& s) -> ps::Reply<Unit> {
        if (s.atEnd())
          return ps::Reply<Unit>::failure(false,
                                          ps::Error::at(s.pos, ps::MessageKind::Expect, "token"));
        const char32_t c = s.peek();
        if (ps::isAlphaNum(c)) return word(s);
        if (c == U'"') return text(s);
        auto it = table.find(c);
        if (it == table.end())
          return ps::Reply<Unit>::failure(false,
                                          ps::Error::at(s.pos, ps::MessageKind::Expect, "token"));
        return it->second(s);
      });
}

Parser<std::size_t> countTokens() {
  // The whole text must be tokens, so a gap in the token list shows as an error.
  return ps::skipAfter(
      ps::fmap([](std::vector<Unit>&& xs) { return xs.size(); }, ps::many(anyToken())),
      ps::eof<ParserState>());
}

void BM_LexTheory(benchmark::State& state) {
  const std::string text = generatedTheory(1 << 20);
  const Parser<std::size_t> lexer = countTokens();
  std::size_t tokens = 0;
  for (auto _ : state) {
    auto r = parseString({}, "bench.lorx", lexer, text);
    if (r.index() != 1) {
      state.SkipWithError(std::get<0>(r).str().c_str());
      return;
    }
    tokens = std::get<1>(r);
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_LexTheory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace bench_lex

BENCHMARK_MAIN();
