// The theory's signature: a Maude signature while the theory is open, a running Maude started for
// it once the theory is closed. Copies of a signature with Maude share one process.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <utility>

#include "term/Codec.hpp"
#include "term/MaudeSig.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "utils/Accessor.hpp"
#include "utils/Binary.hpp"
#include "utils/Doc.hpp"
#include "utils/Show.hpp"

namespace diduro {

template <class T>
struct Signature {
  T _sigMaudeInfo;

  friend bool operator==(const Signature&, const Signature&) = default;
  friend auto operator<=>(const Signature&, const Signature&) = default;
};

// A running Maude. The program path found in encoded bytes is never run: decoding starts Maude
// from the caller's configured path and keeps the stored path only to write it back.
template <>
struct Signature<term::MaudeHandle> {
  term::MaudeHandle _sigMaudeInfo;
  std::optional<std::string> _sigStoredPath;

  explicit Signature(term::MaudeHandle h, std::optional<std::string> stored = std::nullopt)
      : _sigMaudeInfo(std::move(h)), _sigStoredPath(std::move(stored)) {}

  // Those of the Maude signatures: paths and processes play no part.
  friend bool operator==(const Signature& a, const Signature& b) {
    return a._sigMaudeInfo.sig() == b._sigMaudeInfo.sig();
  }
  friend std::strong_ordering operator<=>(const Signature& a, const Signature& b) {
    return a._sigMaudeInfo.sig() <=> b._sigMaudeInfo.sig();
  }
};

using SignaturePure = Signature<term::MaudeSig>;
using SignatureWithMaude = Signature<term::MaudeHandle>;

inline constexpr auto sigpMaudeSig = utils::field(&SignaturePure::_sigMaudeInfo);
inline constexpr auto sigmMaudeHandle = utils::field(&SignatureWithMaude::_sigMaudeInfo);

// The default Maude program: "maude" on the search path.
inline const std::string& defaultMaudePath() {
  static const std::string p = "maude";
  return p;
}

// The minimal signature of a plain or diff theory.
SignaturePure emptySignaturePure(bool diff);
// The handle's Maude signature; the process keeps running for other holders.
SignaturePure toSignaturePure(const SignatureWithMaude& s);
// Starts Maude at `maudePath` for the signature (a utils::ProcessError when it cannot start).
SignatureWithMaude toSignatureWithMaude(const std::string& maudePath, const SignaturePure& s);

utils::Doc prettySignaturePure(const SignaturePure& s);
utils::Doc prettySignatureWithMaude(const SignatureWithMaude& s);

// "Signature {_sigMaudeInfo = ..}", parenthesised from precedence 11 on.
void showsPrec(std::string& out, int prec, const SignaturePure& s);
// The same text, never parenthesised.
void showsPrec(std::string& out, int prec, const SignatureWithMaude& s);

// The Maude signature alone.
void encode(utils::Encoder& e, const SignaturePure& s);
SignaturePure decode(utils::Decoder& d, utils::Tag<SignaturePure>);

// The program path (the stored one when the signature was decoded), then the Maude signature.
void encode(utils::Encoder& e, const SignatureWithMaude& s);
// Reads the path and the Maude signature and starts a new Maude from `maudePath`; decoding the
// same bytes twice starts two processes.
SignatureWithMaude decodeSignatureWithMaude(utils::Decoder& d, const std::string& maudePath);
// The generic decoder starts the default Maude program.
SignatureWithMaude decode(utils::Decoder& d, utils::Tag<SignatureWithMaude>);

}  // namespace diduro
