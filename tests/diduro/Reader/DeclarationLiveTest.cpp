// Declarations read in sequence over one parser state build a signature Maude accepts: the user
// equation shows up in the variants Maude computes.
#include <gtest/gtest.h>

#include "Diduro/Reader/Macro.hpp"
#include "Diduro/Reader/Signature.hpp"
#include "Diduro/Reader/Term.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "term/Codec.hpp"
#include "term/Pretty.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "tests/diduro/Reader/DeclTestUtil.hpp"
#include "utils/Doc.hpp"

namespace declaration_live_test {

using namespace diduro;
using namespace diduro::reader;
using namespace diduro::decltest;
namespace ps = utils::parsec;

TEST(DeclarationLive, SignatureOfASequenceRunsInMaude) {
  const Parser<ps::Unit> decls =
      ps::then(builtins(defaultOpenDiduro(false)),
               ps::then(functions(), ps::then(equations(), ps::void_(macros()))));
  ParserState st;
  runOk(decls,
        "builtins: hashing\n"
        "functions: enc/2, dec/2\n"
        "equations: dec(enc(m, k), k) = m\n"
        "macros: key(x) = h(x)\n",
        &st);
  EXPECT_EQ(st.reservedBuiltinNames, std::vector<std::string>{"h"});

  const term::MaudeHandle maude = term::startMaude("maude", st.sig);
  const term::LNTerm t = runOk(lnterm(), "dec(x, k)", nullptr, st);
  const auto variants = term::computeVariants(t, maude);
  // The identity and the decrypting variant x = enc(m, k).
  ASSERT_EQ(variants.size(), 2u) << utils::show(variants);

  // A rule's term applies the macro like a function.
  EXPECT_EQ(utils::render(term::prettyLNTerm(runOk(lnterm(), "enc(key(~n), 'c')", nullptr, st))),
            "enc(key(~n), 'c')");
  auto bad = run(ps::skipAfter(lnterm(), ps::eof<ParserState>()), "key()", st);
  EXPECT_FALSE(bad.value);
}

}  // namespace declaration_live_test
