/*
 * Assembles a small protocol theory in memory by parsing short text fragments and adding the
 * results one by one. One signature of pairing and symmetric encryption drives the parsing, the
 * stored signature and the intruder rules, so terms such as senc mean the same in all three. Every
 * step takes the theory by move and hands it back, and text that does not parse or an item that is
 * refused ends in a fatal error.
 */
#include "Diduro/Driver/KeyExchange.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Diduro/Model/FactView.hpp"
#include "Diduro/Reader/Fact.hpp"
#include "Diduro/Reader/Formula.hpp"
#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "term/MaudeSig.hpp"
#include "utils/Fatal.hpp"
#include "utils/Parsec.hpp"

namespace diduro {
namespace key_exchange_cpp {

namespace tp = reader;

template <class T>
T read(const term::MaudeSig& sig, const tp::Parser<T>& p, std::string_view src) {
  namespace ps = utils::parsec;
  // The end-of-input parser after p makes leftover text an error, so a fact followed by stray
  // characters is rejected instead of cut short.
  auto r = tp::parseStringWState(tp::mkStateSig(sig), "key-exchange",
                                 ps::skipAfter(p, ps::eof<tp::ParserState>()), src);
  if (r.index() == 0) utils::fatal("key-exchange theory: text does not parse: " + std::string(src));
  return std::get<1>(std::move(r));
}

ProtoRuleE rule(const term::MaudeSig& sig, std::string name,
                const std::vector<std::string_view>& prems,
                const std::vector<std::string_view>& acts,
                const std::vector<std::string_view>& concs) {
  const auto facts = [&](const std::vector<std::string_view>& xs) {
    std::vector<LNFact> out;
    for (std::string_view x : xs) out.push_back(read(sig, tp::fact(tp::llit()), x));
    return out;
  };
  std::vector<LNFact> ps = facts(prems), as = facts(acts), cs = facts(concs);
  // Conclusions go before actions, and this order is what newVariables sees.
  std::vector<LNFact> later = cs;
  later.insert(later.end(), as.begin(), as.end());
  // Computed while ps is still intact, since the return below moves it away.
  std::vector<term::LNTerm> nv = newVariables(ps, later);
  // The aggregate takes conclusions before actions, the reverse of this function's parameters.
  return ProtoRuleE{ProtoRuleEInfo{StandRule{std::move(name)}, {}, {}}, std::move(ps),
                    std::move(cs), std::move(as), std::move(nv)};
}

// Unwraps the result of an add call; an empty optional means the item was not accepted.
template <class T>
T added(std::optional<T> t) {
  if (!t) utils::fatal("key-exchange theory: an item is refused");
  return std::move(*t);
}

}  // namespace key_exchange_cpp

OpenDiduro keyExchangeTheory() {
  using namespace key_exchange_cpp;
  const term::MaudeSig sig =
      term::maudeSig(term::mappend(term::pairMaudeSig(), term::symEncMaudeSig()));
  OpenDiduro thy = defaultOpenDiduro(false);
  thy._thyName = "key_exchange";
  thy._thySignature = SignaturePure{sig};
  thy = addIntrRuleACs(builtinIntruderRules(false, sig), std::move(thy));

  thy = added(addProtoRule(
      rule(sig, "Register_ltk", {"Fr(~ltk)"}, {"Register($A, $B)"}, {"!Ltk($A, $B, ~ltk)"}),
      std::move(thy)));
  thy = added(addProtoRule(rule(sig, "Init", {"!Ltk($A, $B, ltk)", "Fr(~sk)"},
                                {"Sent($A, $B, ~sk)"}, {"Out(senc(~sk, ltk))"}),
                           std::move(thy)));
  // Both premises share ltk, so Resp accepts only a message encrypted under the registered key. It
  // has no conclusions and leaves just its action.
  thy = added(addProtoRule(
      rule(sig, "Resp", {"!Ltk($A, $B, ltk)", "In(senc(sk, ltk))"}, {"Accepted($A, $B, sk)"}, {}),
      std::move(thy)));
  thy = added(
      addProtoRule(rule(sig, "Reveal_ltk", {"!Ltk($A, $B, ltk)"}, {"Reveal($A, $B)"}, {"Out(ltk)"}),
                   std::move(thy)));

  const auto formula = [&](std::string_view src) { return read(sig, tp::plainFormula(), src); };
  // Two registrations of one pair at #1 and #2 would need #1 = #2, so a trace has at most one key
  // per pair.
  thy = added(addRestriction(
      Restriction{"single_registration",
                  formula("All A B #i #j. Register(A, B) @ #i & Register(A, B) @ #j ==> #i = #j"),
                  std::nullopt},
      std::move(thy)));
  thy = added(addLemma(
      unprovenLemma("session_key_secrecy", {}, AllTraces,
                    formula("All A B sk #i. Sent(A, B, sk) @ #i ==> not (Ex #j. K(sk) @ #j) | "
                            "(Ex #r. Reveal(A, B) @ #r)")),
      std::move(thy)));
  // Register_ltk, Init, Reveal_ltk is a counterexample: the intruder sees senc(~sk, ltk) and ltk,
  // and decrypts ~sk.
  thy = added(addLemma(
      unprovenLemma("session_key_secrecy_no_reveal", {}, AllTraces,
                    formula("All A B sk #i. Sent(A, B, sk) @ #i ==> not (Ex #j. K(sk) @ #j)")),
      std::move(thy)));
  thy = added(addLemma(
      unprovenLemma("executable", {}, ExistsTrace,
                    formula("Ex A B sk #i #j. Sent(A, B, sk) @ #i & Accepted(A, B, sk) @ #j")),
      std::move(thy)));
  return thy;
}

}  // namespace diduro
