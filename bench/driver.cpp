// The driver's two costs that front ends feel. Closing and proving the key-exchange example, Maude
// start included, aims at under 1 s on the 2-core CI machine. Building a lemma's proof context and
// initial system must not grow with the theory (the context shares the theory's rules and
// sources, and the restrictions and reused lemmas are converted to guarded form once per theory):
// a generated theory of 100 rules should cost what one of 10 rules costs, under 50 µs.
// Closing a diff theory builds four rule caches over both sides' rules: with 10 diff rules it
// should cost at most 5 times closing its left projection as a trace theory.
#include "Diduro/Driver/Driver.hpp"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/DriverDiff.hpp"
#include "Diduro/Driver/KeyExchange.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Proof/Skeleton.hpp"
#include "Diduro/Reader/Fact.hpp"
#include "Diduro/Reader/Formula.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "utils/Doc.hpp"
#include "utils/Parsec.hpp"

namespace bench_driver {

namespace {

using namespace diduro;
namespace tp = reader;
using ClosedLemma = ProtoLemma<LNFormula, IncrementalProof>;

void CloseAndProveExample(benchmark::State& state) {
  const OpenDiduro thy = keyExchangeTheory();
  const Roveru prover =
      runAutoRoveru(AutoRoveru{std::nullopt, std::nullopt, 40, SolutionExtractor::CutDFS, false});
  for (auto _ : state) {
    const ClosedDiduro closed = closeDiduro("maude", thy, false);
    const ClosedDiduro proved =
        proveDiduro([](const ClosedLemma&) { return true; }, prover, closed);
    std::string summary =
        utils::render(prettyClosedSummary(proved)) + utils::render(prettyPrecomputation(proved));
    benchmark::DoNotOptimize(summary);
  }
}
BENCHMARK(CloseAndProveExample)->Unit(benchmark::kMillisecond)->Iterations(5);

template <class T>
T read(const term::MaudeSig& sig, const tp::Parser<T>& p, const std::string& src) {
  namespace ps = utils::parsec;
  auto r = tp::parseStringWState(tp::mkStateSig(sig), "bench",
                                 ps::skipAfter(p, ps::eof<tp::ParserState>()), src);
  if (r.index() == 0) utils::fatal("bench text does not parse: " + src);
  return std::get<1>(std::move(r));
}

ProtoRuleE rule(const term::MaudeSig& sig, const std::string& name,
                const std::vector<std::string>& prems, const std::vector<std::string>& acts,
                const std::vector<std::string>& concs) {
  const auto facts = [&](const std::vector<std::string>& xs) {
    std::vector<LNFact> out;
    for (const std::string& x : xs) out.push_back(read(sig, tp::fact(tp::llit()), x));
    return out;
  };
  std::vector<LNFact> ps = facts(prems), as = facts(acts), cs = facts(concs);
  std::vector<LNFact> later = cs;
  later.insert(later.end(), as.begin(), as.end());
  std::vector<term::LNTerm> nv = newVariables(ps, later);
  return ProtoRuleE{ProtoRuleEInfo{StandRule{name}, {}, {}}, std::move(ps), std::move(cs),
                    std::move(as), std::move(nv)};
}

// Groups of a key server, a sender and a receiver (about `rules` rules), a lemma per group that
// reuses, and a restriction; closed once per size for the whole program.
const ClosedDiduro& generated(int rules) {
  static std::map<int, std::unique_ptr<ClosedDiduro>> theories;
  auto& slot = theories[rules];
  if (slot) return *slot;
  const term::MaudeSig sig =
      term::maudeSig(term::mappend(term::pairMaudeSig(), term::symEncMaudeSig()));
  OpenDiduro thy = defaultOpenDiduro(false);
  thy._thySignature = SignaturePure{sig};
  thy = addIntrRuleACs(builtinIntruderRules(false, sig), std::move(thy));
  const auto formula = [&](const std::string& s) { return read(sig, tp::plainFormula(), s); };
  thy = *addRestriction(
      Restriction{"once", formula("All #i #j. Once() @ #i & Once() @ #j ==> #i = #j"),
                  std::nullopt},
      std::move(thy));
  for (int i = 0; 3 * i < rules; ++i) {
    const std::string n = std::to_string(i);
    thy = *addProtoRule(rule(sig, "Key" + n, {"Fr(~k)"}, {}, {"!K" + n + "(~k)"}), std::move(thy));
    thy = *addProtoRule(rule(sig, "Send" + n, {"!K" + n + "(k)", "Fr(~m)"}, {"Sent" + n + "(~m)"},
                             {"Out(senc(~m, k))"}),
                        std::move(thy));
    thy = *addProtoRule(
        rule(sig, "Recv" + n, {"!K" + n + "(k)", "In(senc(x, k))"}, {"Got" + n + "(x)"}, {}),
        std::move(thy));
    thy = *addLemma(
        unprovenLemma("secret" + n, {ReuseLemma{}}, AllTraces,
                      formula("All m #i. Sent" + n + "(m) @ #i ==> not (Ex #j. K(m) @ #j)")),
        std::move(thy));
  }
  slot = std::make_unique<ClosedDiduro>(closeDiduro("maude", thy, false));
  // Every cache field computed before anything is timed.
  benchmark::DoNotOptimize(getSource(SourceKind::RefinedSource, *slot).size());
  benchmark::DoNotOptimize(getInjectiveFactInsts(*slot).size());
  return *slot;
}

// The context and system of the third lemma (two earlier lemmas to reuse).
void ContextAndSystem(benchmark::State& state) {
  const ClosedDiduro& thy = generated(static_cast<int>(state.range(0)));
  const std::vector<Restriction> restrictions = diduroRestrictions(thy);
  const std::vector<ClosedLemma> lemmas = diduroLemmas(thy);
  const std::optional<std::size_t> at = lookupLemmaIndex("secret2", thy);
  const std::vector<ClosedDiduro::Item> before(
      thy._thyItems.begin(), thy._thyItems.begin() + static_cast<std::ptrdiff_t>(*at - 1));
  const ClosedLemma& lemma = lemmas[2];
  for (auto _ : state) {
    const ProofContext ctx = getProofContext(lemma, thy);
    System s = mkSystem(ctx, restrictions, before, lemma._lFormula);
    benchmark::DoNotOptimize(s);
  }
  state.counters["sources"] = static_cast<double>(getSource(SourceKind::RefinedSource, thy).size());
  state.counters["rules"] = static_cast<double>(getClassifiedRules(thy)._crProtocol.size());
}
BENCHMARK(ContextAndSystem)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// The context alone: it shares the theory's rule and source lists and its table of guarded forms.
void ContextOnly(benchmark::State& state) {
  const ClosedDiduro& thy = generated(static_cast<int>(state.range(0)));
  const ClosedLemma lemma = diduroLemmas(thy)[2];
  for (auto _ : state) {
    ProofContext ctx = getProofContext(lemma, thy);
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(ContextOnly)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// Ten rules, five of them telling the sides apart by diff terms: `diff` false gives the left
// projection as a trace theory text.
std::string tenRules(bool diff) {
  const auto d = [&](const std::string& l, const std::string& r) {
    return diff ? "diff(" + l + ", " + r + ")" : l;
  };
  std::string text = "diduro Ten\nbegin\nbuiltins: symmetric-encryption, hashing\n";
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i);
    text += "rule Key" + n + ": [Fr(~k)] --> [!K" + n + "(~k), Out(" + d("h(~k)", "~k") + ")]\n";
    text += "rule Use" + n + ": [!K" + n + "(k), Fr(~m), In(x)] --[Used" + n +
            "(~m)]-> [Out(senc(<" + d("x", "~m") + ", ~m>, k))]\n";
  }
  return text + "end\n";
}

template <class T>
T readTheory(const tp::ParseResult<T>& r) {
  if (r.index() == 0) utils::fatal("bench theory does not parse");
  return std::get<1>(r);
}

// Closing with a running Maude, every cache field computed (the reports read every source).
void CloseDiffTheory(benchmark::State& state) {
  OpenDiffDiduro thy =
      addDefaultDiffLemma(readTheory(tp::parseOpenDiffDiduroString({"diff"}, tenRules(true))));
  const term::MaudeSig& sig = thy._diffThySignature._sigMaudeInfo;
  std::vector<IntrRuleAC> plain = specialIntruderRules(false),
                          labelled = specialIntruderRules(true);
  for (const IntrRuleAC& r : subtermIntruderRules(false, sig)) plain.push_back(r);
  for (const IntrRuleAC& r : subtermIntruderRules(true, sig)) labelled.push_back(r);
  for (IntrRuleAC& r : labelled) r = addIntrRuleLabels_addRuleLabel(std::move(r));
  thy = addIntrRuleACsDiffBothDiff(labelled, addIntrRuleACsDiffBoth(plain, std::move(thy)));
  const SignatureWithMaude maude = toSignatureWithMaude("maude", thy._diffThySignature);
  for (auto _ : state) {
    const ClosedDiffDiduro closed = closeDiffDiduroWithMaude(maude, thy, false);
    std::string report = utils::render(prettyDiffPrecomputation(closed));
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(CloseDiffTheory)->Unit(benchmark::kMillisecond)->Iterations(10);

void CloseLeftProjection(benchmark::State& state) {
  OpenDiduro thy = readTheory(tp::parseOpenDiduroString({}, tenRules(false)));
  const term::MaudeSig& sig = thy._thySignature._sigMaudeInfo;
  std::vector<IntrRuleAC> intruder = specialIntruderRules(false);
  for (const IntrRuleAC& r : subtermIntruderRules(false, sig)) intruder.push_back(r);
  thy = addIntrRuleACs(intruder, std::move(thy));
  const SignatureWithMaude maude = toSignatureWithMaude("maude", thy._thySignature);
  for (auto _ : state) {
    const ClosedDiduro closed = closeDiduroWithMaude(maude, thy, false, true);
    std::string report = utils::render(prettyPrecomputation(closed));
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(CloseLeftProjection)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

}  // namespace bench_driver

BENCHMARK_MAIN();
