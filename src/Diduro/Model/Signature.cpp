// Signatures: conversions, printing, debug texts and encodings.
#include "Diduro/Model/Signature.hpp"

#include "term/Pretty.hpp"

namespace diduro {

// Moves a signature between its two forms, a plain Maude signature and one held by a running
// Maude, and prints, shows and encodes both. All output works on the MaudeSig, so a handle is
// first asked for its sig(). The running form is made here through startMaude, whether from a pure
// signature or from decoded bytes.
SignaturePure emptySignaturePure(bool diff) {
  return SignaturePure{term::minimalMaudeSig(diff)};
}

SignaturePure toSignaturePure(const SignatureWithMaude& s) {
  return SignaturePure{s._sigMaudeInfo.sig()};
}

SignatureWithMaude toSignatureWithMaude(const std::string& maudePath, const SignaturePure& s) {
  return SignatureWithMaude(term::startMaude(maudePath, s._sigMaudeInfo));
}

utils::Doc prettySignaturePure(const SignaturePure& s) {
  return term::prettyMaudeSigExcept({}, s._sigMaudeInfo);
}
utils::Doc prettySignatureWithMaude(const SignatureWithMaude& s) {
  return term::prettyMaudeSigExcept({}, s._sigMaudeInfo.sig());
}

namespace {
void showSig(std::string& out, const term::MaudeSig& sig) {
  out += "Signature {_sigMaudeInfo = ";
  utils::showsPrec(out, 0, sig);
  out += '}';
}
}  // namespace

void showsPrec(std::string& out, int prec, const SignaturePure& s) {
  utils::showParen(out, prec >= utils::kAppPrec, [&] { showSig(out, s._sigMaudeInfo); });
}
void showsPrec(std::string& out, int, const SignatureWithMaude& s) {
  showSig(out, s._sigMaudeInfo.sig());
}

void encode(utils::Encoder& e, const SignaturePure& s) {
  e.put(s._sigMaudeInfo);
}
SignaturePure decode(utils::Decoder& d, utils::Tag<SignaturePure>) {
  return SignaturePure{d.get<term::MaudeSig>()};
}

void encode(utils::Encoder& e, const SignatureWithMaude& s) {
  // Prefers the stored path, so decoding and encoding again writes back the path that was read
  // even when Maude was started from another one.
  e.put(s._sigStoredPath ? *s._sigStoredPath : s._sigMaudeInfo.path(), s._sigMaudeInfo.sig());
}

SignatureWithMaude decodeSignatureWithMaude(utils::Decoder& d, const std::string& maudePath) {
  // Separate statements fix the read order, path before signature, to match encode; as arguments
  // of one call their order would be unspecified.
  auto stored = d.get<std::string>();
  auto sig = d.get<term::MaudeSig>();
  return SignatureWithMaude(term::startMaude(maudePath, sig), std::move(stored));
}

SignatureWithMaude decode(utils::Decoder& d, utils::Tag<SignatureWithMaude>) {
  return decodeSignatureWithMaude(d, defaultMaudePath());
}

}  // namespace diduro
