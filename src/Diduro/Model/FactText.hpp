// The text forms of facts: the short names of tags, and the concrete-syntax document that every
// printer of rules, systems and formulas embeds. The record-syntax debug texts are the showsPrec
// hooks of FactType.hpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Diduro/Model/FactType.hpp"
#include "term/Pretty.hpp"
#include "utils/Doc.hpp"

namespace diduro {

// The name without the "!" of persistence: the declared name of a protocol fact, "Fr", "KU", ...
std::string factTagName(const FactTag& g);
// The same name as a view into the tag (or a static text); the tag must outlive it.
std::string_view factTagNameRef(const FactTag& g);
// The name as written: persistent protocol facts and KU, KD facts get a leading "!".
std::string showFactTag(const FactTag& g);
// showFactTag, "/", the arity: "!Key/2", "Out/1".
std::string showFactTagArity(const FactTag& g);

// The opening text of a fact's document: "St(" for a well-formed fact; "MALFORMED-", the tag's
// debug text and "(" when the number of terms differs from the tag's arity.
std::string factOpening(const FactTag& g, std::size_t terms);
// Nothing for no annotations, else "[+, no_precomp]" with the annotations ascending.
utils::Doc prettyFactAnnotations(const FactAnnotations& as);

// The concrete-syntax document of a fact, its terms printed by `printTerm`. Printing never
// fails: a fact whose terms disagree with its tag prints with the malformed opening.
template <class T, class P>
utils::Doc prettyFact(P&& printTerm, const Fact<T>& f) {
  std::vector<utils::Doc> ts;
  ts.reserve(f.factTerms.size());
  for (const auto& t : f.factTerms) ts.push_back(printTerm(t));
  utils::Doc body = utils::fsep(utils::punctuate(utils::comma(), ts));
  utils::Doc fact = utils::nestShort_(factOpening(f.factTag, f.factTerms.size()), ")", body);
  return utils::beside(fact, prettyFactAnnotations(f.factAnnotations));
}

// A fact over names and variables of any variable type, its terms in the concrete syntax.
template <class L>
utils::Doc prettyNFact(const Fact<term::Term<L>>& f) {
  return prettyFact([](const term::Term<L>& t) { return term::prettyNTerm(t); }, f);
}
inline utils::Doc prettyLNFact(const LNFact& f) {
  return prettyNFact(f);
}

}  // namespace diduro
