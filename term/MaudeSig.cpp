// Signatures and the builtin theories.
#include "term/MaudeSig.hpp"

#include <limits>

#include "term/LTerm.hpp"

namespace term {

namespace {

// Builds signatures, the function symbols and rewrite rules that terms are read against, one for
// each builtin theory and one for each kind of single addition. A builder fills in only the inputs
// (theory flags, declared symbols, rules, macro symbols) and passes them to `maudeSig`, which
// derives the full, reducible and irreducible symbol sets. `mappend` joins two signatures by
// merging their inputs and deriving again. The builtin ones are function-local statics, built on
// first use and returned by reference, and `builtinMaudeSigs` lists them by name. The lookups at
// the end search the declared and macro symbols, not the derived sets.
LNTerm x(int i) {
  return varTerm(LVar("x", LSortMsg, i));
}
LNTerm app(const NoEq& f, std::vector<LNTerm> args) {
  return fAppNoEq(f, std::move(args));
}

CtxtStRule rule(const LNTerm& l, const LNTerm& r) {
  // Builtin rules are correct by construction.
  return *rRuleToCtxtStRule(RRule{l, r});
}

// Constructability comes before privacy here, the reverse of the field order in `NoEq`, so that a
// destructor can be declared without spelling out `Public`.
NoEq sym(std::string_view n, std::int64_t k, Constructability c = Constructor, Privacy p = Public) {
  return NoEq{std::string(n), k, p, c};
}

MaudeSig withSyms(std::initializer_list<NoEq> fs, std::initializer_list<CtxtStRule> rs) {
  MaudeSig s;
  s.stFunSyms.insert(fs.begin(), fs.end());
  s.stRules.insert(rs.begin(), rs.end());
  return maudeSig(std::move(s));
}

}  // namespace

// Reads only the flags. Pairing is tested together with Diffie-Hellman, so the result is the same
// whether or not `enableDH` has already been switched on for it.
FunSig builtinTheoryFunSyms(const MaudeSig& s) {
  FunSig out;
  if (s.enableDH || s.enableBP) {
    for (const auto& f : {expSym(), invSym(), oneSym(), dhNeutralSym()}) out.insert(f);
    out.insert(AC{Mult});
  }
  if (s.enableBP) {
    out.insert(pmultSym());
    out.insert(C{EMap});
  }
  if (s.enableMSet) out.insert(AC{Union});
  if (s.enableXor) {
    out.insert(AC{Xor});
    out.insert(zeroSym());
  }
  if (s.enableNat) {
    out.insert(AC{NatPlus});
    out.insert(natOneSym());
  }
  if (s.enableDiff) out.insert(diffSym());
  return out;
}

MaudeSig maudeSig(MaudeSig s) {
  // Bilinear pairing builds on Diffie-Hellman.
  if (s.enableBP) s.enableDH = true;
  // Assigned rather than added to, so symbols derived from earlier flags do not linger and a
  // finished signature can be changed and passed in again. Macro symbols are not copied into
  // `funSyms`.
  s.funSyms = builtinTheoryFunSyms(s);
  for (const auto& f : s.stFunSyms) s.funSyms.insert(f);
  for (const auto& f : pairFunSig()) s.funSyms.insert(f);
  s.reducibleFunSyms.clear();
  // A symbol is reducible when it heads the left side of a rule: sdec(senc(x1, x2), x2) -> x1 adds
  // sdec but not senc.
  for (const auto& r : s.stRules)
    if (r.lhs.isApp()) s.reducibleFunSyms.insert(r.lhs.sym());
  for (const auto& r : pairRules()) s.reducibleFunSyms.insert(r.lhs.sym());
  // The theories' own equations are not in `stRules`, so their reducible symbols are named by
  // hand. The constants, `Union` and `NatPlus` are not named and so end up irreducible, unless a
  // rule has one at its head.
  if (s.enableDH) {
    s.reducibleFunSyms.insert(expSym());
    s.reducibleFunSyms.insert(invSym());
    s.reducibleFunSyms.insert(AC{Mult});
  }
  if (s.enableBP) {
    s.reducibleFunSyms.insert(pmultSym());
    s.reducibleFunSyms.insert(C{EMap});
  }
  if (s.enableXor) s.reducibleFunSyms.insert(AC{Xor});
  s.irreducibleFunSyms.clear();
  // Must come last, once the reducible set is complete. A reducible symbol need not be in
  // `funSyms`: a rule does not declare the symbols it uses.
  for (const auto& f : s.funSyms)
    if (!s.reducibleFunSyms.count(f)) s.irreducibleFunSyms.insert(f);
  return s;
}

// The derived sets cannot simply be united: if `a` declares f and `b` brings a rule headed by f, f
// is irreducible in `a` but reducible in the result. A new input field of `MaudeSig` has to be
// merged here too, or it is lost.
MaudeSig mappend(const MaudeSig& a, const MaudeSig& b) {
  MaudeSig s;
  s.enableDH = a.enableDH || b.enableDH;
  s.enableBP = a.enableBP || b.enableBP;
  s.enableMSet = a.enableMSet || b.enableMSet;
  s.enableNat = a.enableNat || b.enableNat;
  s.enableXor = a.enableXor || b.enableXor;
  s.enableDiff = a.enableDiff || b.enableDiff;
  s.stFunSyms = a.stFunSyms;
  s.stFunSyms.insert(b.stFunSyms.begin(), b.stFunSyms.end());
  s.stRules = a.stRules;
  s.stRules.insert(b.stRules.begin(), b.stRules.end());
  s.macroFunSyms = a.macroFunSyms;
  s.macroFunSyms.insert(b.macroFunSyms.begin(), b.macroFunSyms.end());
  s.convergent = a.convergent || b.convergent;
  return maudeSig(std::move(s));
}

// Not quite empty: `funSyms` holds the pairing symbols, while `stFunSyms` stays empty, so
// `lookupFunSym` finds nothing in it.
MaudeSig memptyMaudeSig() {
  return maudeSig(MaudeSig{});
}

const NoEqFunSig& pairFunSig() {
  static const NoEqFunSig s{pairSym(), fstSym(), sndSym()};
  return s;
}

// `maudeSig` calls this while `pairMaudeSig` is still being initialised, so it must build its
// rules without going through either of them.
const std::set<CtxtStRule>& pairRules() {
  static const std::set<CtxtStRule> s{
      rule(app(fstSym(), {fAppPair(x(1), x(2))}), x(1)),
      rule(app(sndSym(), {fAppPair(x(1), x(2))}), x(2)),
  };
  return s;
}

const MaudeSig& pairMaudeSig() {
  static const MaudeSig s = [] {
    MaudeSig r;
    r.stFunSyms = pairFunSig();
    r.stRules = pairRules();
    return maudeSig(std::move(r));
  }();
  return s;
}

MaudeSig minimalMaudeSig(bool diff) {
  MaudeSig s = pairMaudeSig();
  s.enableDiff = diff;
  return maudeSig(std::move(s));
}

MaudeSig enableDiffMaudeSig(const MaudeSig& s0) {
  MaudeSig s = s0;
  s.enableDiff = true;
  return maudeSig(std::move(s));
}

MaudeSig funSymMaudeSig(const NoEq& f) {
  MaudeSig s;
  s.stFunSyms.insert(f);
  return maudeSig(std::move(s));
}

MaudeSig macroSymMaudeSig(const NoEq& f) {
  MaudeSig s;
  s.macroFunSyms.insert(f);
  return maudeSig(std::move(s));
}

// Only the rule is recorded. Its symbols have to come from another signature through `mappend`.
MaudeSig ruleMaudeSig(const CtxtStRule& r) {
  MaudeSig s;
  s.stRules.insert(r);
  return maudeSig(std::move(s));
}

const MaudeSig& locationReportMaudeSig() {
  static const MaudeSig s = [] {
    NoEq rep = sym("rep", 2, Constructor, Private), check = sym("check_rep", 2),
         get = sym("get_rep", 1);
    // check_rep yields x1 only when its second argument equals the x2 inside rep, whereas get_rep
    // yields x1 without it.
    return withSyms({rep, check, get}, {rule(app(check, {app(rep, {x(1), x(2)}), x(2)}), x(1)),
                                        rule(app(get, {app(rep, {x(1), x(2)})}), x(1))});
  }();
  return s;
}

const MaudeSig& dhMaudeSig() {
  static const MaudeSig s = [] {
    MaudeSig r;
    r.enableDH = true;
    return maudeSig(std::move(r));
  }();
  return s;
}

const MaudeSig& bpMaudeSig() {
  static const MaudeSig s = [] {
    MaudeSig r;
    r.enableDH = true;
    r.enableBP = true;
    return maudeSig(std::move(r));
  }();
  return s;
}

const MaudeSig& msetMaudeSig() {
  static const MaudeSig s = [] {
    MaudeSig r;
    r.enableMSet = true;
    return maudeSig(std::move(r));
  }();
  return s;
}

const MaudeSig& xorMaudeSig() {
  static const MaudeSig s = [] {
    MaudeSig r;
    r.enableXor = true;
    return maudeSig(std::move(r));
  }();
  return s;
}

const MaudeSig& natMaudeSig() {
  static const MaudeSig s = [] {
    MaudeSig r;
    r.enableNat = true;
    return maudeSig(std::move(r));
  }();
  return s;
}

namespace {
// `dec` affects sdec alone. The repeated x2 makes decryption reduce only under the key used to
// encrypt.
MaudeSig symEnc(Constructability dec) {
  NoEq senc = sym("senc", 2), sdec = sym("sdec", 2, dec);
  return withSyms({senc, sdec}, {rule(app(sdec, {app(senc, {x(1), x(2)}), x(2)}), x(1))});
}
MaudeSig asymEnc(Constructability dec) {
  NoEq aenc = sym("aenc", 2), adec = sym("adec", 2, dec), pk = sym("pk", 1);
  // Encryption is under pk(x2) and decryption takes x2 itself, so holding pk(x2) is not enough to
  // reduce the term.
  return withSyms({aenc, adec, pk},
                  {rule(app(adec, {app(aenc, {x(1), app(pk, {x(2)})}), x(2)}), x(1))});
}
MaudeSig signing(Constructability ver) {
  NoEq sign = sym("sign", 2), verify = sym("verify", 3, ver), pk = sym("pk", 1),
       tru = sym("true", 0);
  // Verification reduces to the nullary symbol true when message and key both match. Otherwise no
  // rule applies and the term stays as it is.
  return withSyms(
      {sign, verify, pk, tru},
      {rule(app(verify, {app(sign, {x(1), x(2)}), x(1), app(pk, {x(2)})}), app(tru, {}))});
}
}  // namespace

const MaudeSig& symEncMaudeSig() {
  static const MaudeSig s = symEnc(Constructor);
  return s;
}
const MaudeSig& symEncDestMaudeSig() {
  static const MaudeSig s = symEnc(Destructor);
  return s;
}
const MaudeSig& asymEncMaudeSig() {
  static const MaudeSig s = asymEnc(Constructor);
  return s;
}
const MaudeSig& asymEncDestMaudeSig() {
  static const MaudeSig s = asymEnc(Destructor);
  return s;
}
const MaudeSig& signatureMaudeSig() {
  static const MaudeSig s = signing(Constructor);
  return s;
}
const MaudeSig& signatureDestMaudeSig() {
  static const MaudeSig s = signing(Destructor);
  return s;
}

// Pairing is always present, so its "dest-" form can only add what pairing already holds.
const MaudeSig& pairDestMaudeSig() {
  return pairMaudeSig();
}

const MaudeSig& revealSignatureMaudeSig() {
  static const MaudeSig s = [] {
    NoEq rs = sym("revealSign", 2), rv = sym("revealVerify", 3), gm = sym("getMessage", 1),
         pk = sym("pk", 1), tru = sym("true", 0);
    // Unlike plain signing, getMessage recovers x1 from the signature with no key.
    return withSyms({rs, rv, gm, pk, tru},
                    {rule(app(rv, {app(rs, {x(1), x(2)}), x(1), app(pk, {x(2)})}), app(tru, {})),
                     rule(app(gm, {app(rs, {x(1), x(2)})}), x(1))});
  }();
  return s;
}

const MaudeSig& hashMaudeSig() {
  static const MaudeSig s = withSyms({sym("h", 1)}, {});
  return s;
}

// The first call builds all the signatures listed. The pointers refer to statics and are not owned
// by the caller; "reliable-channel" has no signature, so test for null before following one.
const std::vector<Builtin>& builtinMaudeSigs() {
  static const std::vector<Builtin> b{
      {"locations-report", &locationReportMaudeSig()},
      {"reliable-channel", nullptr},
      {"diffie-hellman", &dhMaudeSig()},
      {"bilinear-pairing", &bpMaudeSig()},
      {"multiset", &msetMaudeSig()},
      {"xor", &xorMaudeSig()},
      {"symmetric-encryption", &symEncMaudeSig()},
      {"asymmetric-encryption", &asymEncMaudeSig()},
      {"signing", &signatureMaudeSig()},
      {"dest-pairing", &pairDestMaudeSig()},
      {"dest-symmetric-encryption", &symEncDestMaudeSig()},
      {"dest-asymmetric-encryption", &asymEncDestMaudeSig()},
      {"dest-signing", &signatureDestMaudeSig()},
      {"revealing-signing", &revealSignatureMaudeSig()},
      {"hashing", &hashMaudeSig()},
      {"natural-numbers", &natMaudeSig()},
  };
  return b;
}

// Goes through `funSyms`, so it includes pairing and the enabled theories' `NoEq` symbols, but
// neither `AC` and `C` symbols nor macros.
std::vector<NoEq> noEqFunSyms(const MaudeSig& s) {
  std::vector<NoEq> out;
  for (const auto& f : s.funSyms)
    if (const auto* n = std::get_if<NoEq>(&f)) out.push_back(*n);
  return out;
}

const FunSig& implicitFunSig() {
  static const FunSig s{pairSym(),      fstSym(),   sndSym(),  expSym(),    invSym(), oneSym(),
                        dhNeutralSym(), pmultSym(), zeroSym(), natOneSym(), diffSym()};
  return s;
}

namespace {

// The first symbol of that name in the set's order: symbols are ordered by name first, and this
// probe comes before every other symbol of its name.
std::optional<NoEq> firstNamed(const NoEqFunSig& syms, std::string_view name) {
  const auto it = syms.lower_bound(
      NoEq{std::string(name), std::numeric_limits<std::int64_t>::min(), Private, Constructor});
  // The probe may land on a later name: with only adec and sdec in the set, looking up pk stops at
  // sdec, hence the name test.
  if (it == syms.end() || it->name != name) return std::nullopt;
  return *it;
}

}  // namespace

// Searches declared symbols only, so one that is present just because a theory flag is on, such as
// that of `expSym`, is not found.
std::optional<NoEq> lookupFunSym(const MaudeSig& s, std::string_view name) {
  return firstNamed(s.stFunSyms, name);
}

std::optional<NoEq> lookupMacroSym(const MaudeSig& s, std::string_view name) {
  return firstNamed(s.macroFunSyms, name);
}

}  // namespace term
