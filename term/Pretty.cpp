// Printers of substitutions, signatures and rules.
#include "term/Pretty.hpp"

namespace term {

// Builds layout documents from small pieces: bindings, equations and symbol entries are each
// turned into a document, then joined with commas inside braces or under a section keyword. Terms
// go through the header's term printer, so substitution images and equations share one syntax. The
// signature printer reads the declared symbols, rules and switches rather than the derived symbol
// sets.
utils::Doc prettyNodeId(const LVar& v) {
  return utils::text(utils::show(v));
}

utils::Doc prettyDisjLNSubstsVFresh(const utils::Disj<LNSubstVFresh>& d) {
  if (d.empty()) return utils::text("none");
  std::vector<utils::Doc> alts;
  for (const auto& s : d.getDisj) {
    std::vector<utils::Doc> bs;
    auto lit = [](const Lit<Name, LVar>& l) { return utils::text(utils::show(l)); };
    for (const auto& [v, t] : s.svMap)
      bs.push_back(
          utils::hsep({utils::text(utils::show(v)), utils::text("<~"), prettyTerm(lit, t)}));
    // A substitution without bindings still gives a pair of braces, so it stays distinct from
    // "none", which means no alternative at all.
    alts.push_back(
        utils::nestShort_("{", "}", utils::fsep(utils::punctuate(utils::text(","), bs))));
  }
  return utils::numbered_(alts);
}

utils::Doc prettyCtxtStRule(const CtxtStRule& r) {
  // The positions stored with the right side are not printed; findPos can recompute them from the
  // two terms.
  return utils::hsep({prettyNTerm(r.lhs), utils::operator_("="), prettyNTerm(r.rhs.term)});
}

utils::Doc prettyMaudeSigExcept(const NoEqFunSig& except, const MaudeSig& sig) {
  std::vector<utils::Doc> funs;
  for (const auto& f : sig.stFunSyms) {
    if (except.count(f) || implicitFunSig().count(FunSym(f))) continue;
    // A private destructor h of arity 1 becomes "h/1 [private, destructor]"; a symbol with neither
    // attribute is just "h/1".
    std::string d = f.name + "/" + std::to_string(f.arity);
    std::vector<std::string> attrs;
    if (f.privacy == Private) attrs.push_back("private");
    if (f.constructability == Destructor) attrs.push_back("destructor");
    if (!attrs.empty()) {
      d += " [";
      for (std::size_t i = 0; i < attrs.size(); ++i) d += (i ? ", " : "") + attrs[i];
      d += "]";
    }
    funs.push_back(utils::text(d));
  }
  std::vector<utils::Doc> eqs;
  for (const auto& r : sig.stRules) {
    if (pairRules().count(r)) continue;
    eqs.push_back(prettyCtxtStRule(r));
  }
  // The builtin theories whose symbols and equations the lines below leave out: without them a
  // printed theory would not read back.
  std::vector<utils::Doc> builtins;
  for (const auto& [on, name] :
       {std::pair{sig.enableDH, "diffie-hellman"}, std::pair{sig.enableBP, "bilinear-pairing"},
        std::pair{sig.enableMSet, "multiset"}, std::pair{sig.enableXor, "xor"},
        std::pair{sig.enableNat, "natural-numbers"}})
    if (on) builtins.push_back(utils::text(name));
  // A section is added only when it has entries, so no keyword is printed without a list after it.
  std::vector<utils::Doc> parts;
  if (!builtins.empty())
    parts.push_back(utils::hang(utils::keyword_("builtins:"), 4,
                                utils::fsep(utils::punctuate(utils::text(","), builtins))));
  if (!funs.empty())
    parts.push_back(utils::hang(utils::keyword_("functions:"), 4,
                                utils::fsep(utils::punctuate(utils::text(","), funs))));
  // The convergent mark is part of this heading, so it appears only when some equation is listed.
  if (!eqs.empty())
    parts.push_back(
        utils::hang(utils::keyword_(sig.convergent ? "equations [convergent]:" : "equations:"), 4,
                    utils::fsep(utils::punctuate(utils::text(","), eqs))));
  return utils::vcat(parts);
}

}  // namespace term
