// Which variables a proved auxiliary theory reports as underivable: each variable by its own
// derivation lemma, whatever other lemmas closing added and in whatever order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Checks/MessageDerivationChecks.hpp"

namespace message_derivation_checks_test {

using namespace diduro;
using Vars = std::vector<term::LVar>;

term::LVar msg(const std::string& name) {
  return term::LVar(name, term::LSortMsg, utils::Integer(0));
}

TEST(MessageDerivationPairing, EachVariableByItsOwnLemma) {
  const auto k = msg("k"), x = msg("x");
  const std::string d = kMessageDerivPlaintext;
  struct Case {
    std::string what;
    std::vector<ProvedLemmaStatus> lemmas;
    Vars failing;
  };
  for (const Case& c : std::vector<Case>{
           // A lemma added by closing comes first; pairing by position would report k.
           {"added lemma first",
            {{"AUTO_typing", "", CompleteProof}, {"k", d, TraceFound}, {"x", d, CompleteProof}},
            {x}},
           {"all found", {{"x", d, TraceFound}, {"k", d, TraceFound}}, {}},
           {"every other status fails",
            {{"k", d, IncompleteProof}, {"x", d, UnfinishableProof}},
            {k, x}},
           // A missing lemma is no evidence of derivability; neither is a namesake of another kind.
           {"missing", {{"k", d, TraceFound}}, {x}},
           {"other plaintext", {{"k", d, TraceFound}, {"x", "", TraceFound}}, {x}},
       })
    EXPECT_EQ(underivableVariables({k, x}, c.lemmas), c.failing) << c.what;
}

}  // namespace message_derivation_checks_test
