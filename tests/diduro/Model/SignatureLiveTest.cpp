// Signatures with a running Maude, and rule comparisons that need the equational theory; these
// start the installed Maude.
#include <gtest/gtest.h>

#include "Diduro/Model/Signature.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"
#include "utils/Process.hpp"

namespace diduro {
namespace signature_live_test {

using namespace diduro::testing;
using term::LNTerm;

// Exercises signatures tied to a running Maude process, and the rule operations that ask that
// process about xor. A pure signature is turned into one with a handle, compared, printed, encoded
// and decoded. The handle is then passed to unification, renaming and normalisation of rules. All
// tests need an installed program that can be started as "maude".
SignaturePure xorSig() {
  return SignaturePure{term::mappend(term::pairMaudeSig(), term::xorMaudeSig())};
}

TEST(SignatureLive, RoundTripsAndComparesBySignature) {
  const SignaturePure s = xorSig();
  const SignatureWithMaude m = toSignatureWithMaude("maude", s);
  EXPECT_EQ(toSignaturePure(m), s);
  // A second handle for the same signature must compare equal to the first, so equality looks at
  // the signature and not at the process behind it.
  const SignatureWithMaude m2 = toSignatureWithMaude("maude", s);
  EXPECT_EQ(m, m2);
  const SignatureWithMaude other = toSignatureWithMaude("maude", emptySignaturePure(false));
  EXPECT_EQ(m <=> other, s._sigMaudeInfo <=> emptySignaturePure(false)._sigMaudeInfo);
  EXPECT_EQ(utils::render(prettySignatureWithMaude(m)), utils::render(prettySignaturePure(s)));

  std::string a, b;
  // At precedence 11 a record is normally put in parentheses. The pure signature follows that and
  // the one with Maude does not, so the two texts differ by exactly one pair.
  utils::showsPrec(a, 11, m);
  utils::showsPrec(b, 11, s);
  EXPECT_TRUE(a.starts_with("Signature {_sigMaudeInfo = "));
  EXPECT_EQ("(" + a + ")", b);

  // Decoding starts a new process from the configured path; the stored path is only written back.
  auto bytes = utils::toBytes(m);
  utils::Decoder d(bytes);
  const SignatureWithMaude back = decodeSignatureWithMaude(d, "maude");
  EXPECT_EQ(back, m);
  // Distinct process objects show that decoding did not reuse the running one, even though the two
  // values compare equal.
  EXPECT_NE(&back._sigMaudeInfo.process(), &m._sigMaudeInfo.process());
  EXPECT_EQ(utils::toBytes(back), bytes);
  EXPECT_EQ(utils::fromBytes<SignaturePure>(utils::toBytes(s)), s);
  EXPECT_TRUE(emptySignaturePure(true)._sigMaudeInfo.enableDiff);
  EXPECT_FALSE(emptySignaturePure(false)._sigMaudeInfo.enableDiff);
}

TEST(SignatureLive, DecodingNeverRunsTheStoredPath) {
  const SignatureWithMaude m = toSignatureWithMaude("maude", emptySignaturePure(true));
  utils::Encoder e;
  // Writes the layout of an encoded signature by hand, path first and then signature, with a path
  // that differs from the one given to the decoder below.
  e.put(std::string("/tmp/definitely-not-run-by-decoding"), m._sigMaudeInfo.sig());
  auto bytes = std::move(e).take();
  utils::Decoder d(bytes);
  const SignatureWithMaude back = decodeSignatureWithMaude(d, "maude");
  EXPECT_EQ(back._sigMaudeInfo.path(), "maude");
  // Encoding gives back the stored path, not "maude", so a decoded value keeps two paths: the one
  // it runs and the one it writes.
  EXPECT_EQ(utils::toBytes(back), bytes);
  // The first decoder has already read its input, so the second attempt needs a new one over the
  // same bytes.
  utils::Decoder bad(bytes);
  EXPECT_THROW(decodeSignatureWithMaude(bad, "/no/such/maude"), utils::ProcessError);
}

TEST(SignatureLive, RulesModuloXor) {
  const SignatureWithMaude m = toSignatureWithMaude("maude", xorSig());
  // This is a reference into m, so m has to outlive every use of h.
  const term::MaudeHandle& h = m._sigMaudeInfo;
  const LNTerm x = var("x"), y = var("y"), a = var("a"), b = var("b");
  auto xr = [](LNTerm p, LNTerm q) { return term::fAppAC<LNTerm>(term::ACSym::Xor, {p, q}); };

  // Two instances of one rule unify through Maude, although their actions differ; every unifier
  // makes premises and conclusions equal modulo xor.
  auto i1 = splitRuleAC(protoAC("A", {st("P", {xr(x, y)})}, {st("Q", {x})}, {st("X", {})})).first;
  auto i2 = splitRuleAC(protoAC("A", {st("P", {xr(a, b)})}, {st("Q", {a})}, {st("Y", {b})})).first;
  const auto us = unifyRuleACInstEqs({{i1, i2}}, &h);
  // Without this check the loop below would pass on an empty result without testing anything.
  EXPECT_FALSE(us.empty());
  for (const auto& u : us) {
    const term::LNSubst s = term::substFromVFresh(u);
    // Applying a unifier can leave xor terms that still cancel, so both instances are normalised
    // before they are compared. One solution simply maps x to a and y to b.
    const auto n1 = normRule(term::apply(s, i1), h), n2 = normRule(term::apply(s, i2), h);
    EXPECT_EQ(n1._rPrems, n2._rPrems);
    EXPECT_EQ(n1._rConcs, n2._rConcs);
  }
  EXPECT_TRUE(unifiableRuleACInsts(i1, i2, &h));
  // The premises and conclusions are those of i2 and only the rule information differs, so it is
  // the kind of rule that prevents unification.
  auto intr = splitRuleAC(intrAC(IRecvRule{}, {st("P", {xr(a, b)})}, {st("Q", {a})})).first;
  EXPECT_TRUE(unifyRuleACInstEqs({{i1, intr}}, &h).empty());
  EXPECT_FALSE(unifiableRuleACInsts(i1, intr, &h));

  // Equal up to renaming modulo AC; a different rule is not.
  auto r1 = protoAC("A", {st("P", {xr(x, y)})}, {st("Q", {x})});
  // Renaming x to a and y to b turns P(x⊕y) into P(a⊕b), which equals P(b⊕a) only because argument
  // order is ignored.
  auto r2 = protoAC("A", {st("P", {xr(b, a)})}, {st("Q", {a})});
  EXPECT_TRUE(equalRuleUpToRenaming(r1, r2, &h));
  // A renaming maps x to a variable, so Q(x) can't become Q(a⊕b), although the premises would
  // match.
  auto r3 = protoAC("A", {st("P", {xr(a, b)})}, {st("Q", {xr(a, b)})});
  EXPECT_FALSE(equalRuleUpToRenaming(r1, r3, &h));

  // Normal forms.
  auto n = protoAC("N", {st("P", {xr(x, x)})}, {});
  EXPECT_FALSE(nfRule(n, h));
  EXPECT_TRUE(nfRule(normRule(n, h), h));
  EXPECT_EQ(normRule(n, h)._rInfo, n._rInfo);
  EXPECT_TRUE(nfRule(protoAC("E", {}, {}), h));
}

}  // namespace signature_live_test
}  // namespace diduro
