// Debug texts and encodings of names, variables, symbols and signatures.
#include "term/Codec.hpp"

namespace term {

// Writes names, variables, rules and free symbols as text, and stores free symbols and signatures
// in binary. The binary fields are read back by position, so each encoder and its decoder must
// keep the same order and types. A decoded signature passes through maudeSig before it is
// returned.
void showsPrec(std::string& out, int, const Name& n) {
  switch (n.tag) {
    case FreshName:
      out += '~';
      break;
    case PubName:
      break;
    case NodeName:
      out += '#';
      break;
    case NatName:
      out += '%';
      break;
    case FrozenName:
      out += '!';
      break;
  }
  out += '\'';
  // The identifier is copied without escaping, so a quote inside it appears unchanged.
  out += n.ident;
  out += '\'';
}

void showsPrec(std::string& out, int, const LVar& v) {
  // A zero prefix means that the sort has no mark, and nothing is written.
  if (char p = sortPrefix(v.sort)) out += p;
  out += v.name;
  // A variable whose name hint was dropped shows its index even when it is 0.
  if (v.idx != 0 || v.name.empty()) {
    out += '.';
    out += v.idx.toString();
  }
}

void showsPrec(std::string& out, int, const RRule& r) {
  utils::showsPrec(out, 0, r.lhs);
  out += " --> ";
  utils::showsPrec(out, 0, r.rhs);
}

void showsPrec(std::string& out, int prec, const NoEq& f) {
  utils::showCon(out, prec, "NoEq", utils::ByteString{f.name}, f.arity, f.privacy,
                 f.constructability);
}

namespace detail {
const char* acOperator(ACSym s) {
  switch (s) {
    case Mult:
      return "*";
    case Xor:
      return "\u2295";
    case Union:
      return "++";
    case NatPlus:
      return "%+";
  }
  // Reached only by a value outside the enumeration, since each enumerator returns above.
  utils::unreachable("acOperator");
}
}  // namespace detail

void encode(utils::Encoder& e, const NoEq& f) {
  e.put(utils::ByteString{f.name}, f.arity, f.privacy, f.constructability);
}

NoEq decode(utils::Decoder& d, utils::Tag<NoEq>) {
  // Separate statements fix the reading order to that of the encoder.
  NoEq f;
  f.name = d.get<utils::ByteString>().bytes;
  f.arity = d.get<std::int64_t>();
  f.privacy = d.get<Privacy>();
  f.constructability = d.get<Constructability>();
  return f;
}

void encode(utils::Encoder& e, const MaudeSig& s) {
  // The three derived sets sit between stRules and macroFunSyms, where the decoder has to consume
  // them.
  e.put(s.enableDH, s.enableBP, s.enableMSet, s.enableNat, s.enableXor, s.enableDiff, s.stFunSyms,
        s.stRules, s.funSyms, s.irreducibleFunSyms, s.reducibleFunSyms, s.macroFunSyms,
        s.convergent);
}

MaudeSig decode(utils::Decoder& d, utils::Tag<MaudeSig>) {
  MaudeSig s;
  s.enableDH = d.get<bool>();
  s.enableBP = d.get<bool>();
  s.enableMSet = d.get<bool>();
  s.enableNat = d.get<bool>();
  s.enableXor = d.get<bool>();
  s.enableDiff = d.get<bool>();
  s.stFunSyms = d.get<NoEqFunSig>();
  s.stRules = d.get<std::set<CtxtStRule>>();
  // The derived sets are read to keep the layout, then recomputed.
  (void)d.get<FunSig>();
  (void)d.get<FunSig>();
  (void)d.get<FunSig>();
  // Correct only after the three discarded reads; without one of them, this would start inside the
  // bytes of a derived set.
  s.macroFunSyms = d.get<NoEqFunSig>();
  s.convergent = d.get<bool>();
  return maudeSig(std::move(s));
}

}  // namespace term
