// The wellformedness checks of an open trace theory: one report of warnings (a topic and a message
// each), in a fixed order, that the front end prints before it decides whether to close and prove.
// The checks change nothing; only the rule-variants check talks to Maude.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Diduro/Model/Fact.hpp"
#include "Diduro/Model/Formula.hpp"
#include "Diduro/Model/Signature.hpp"
#include "Diduro/Theory/DiduroObject.hpp"
#include "utils/Doc.hpp"

namespace diduro {

// One warning: the topic (an underlined title, sometimes followed by a hint) and its message.
struct WfError {
  std::string topic;
  utils::Doc message;
};

// The warnings in the order the checks produced them; never sorted or deduplicated.
using WfErrorReport = std::vector<WfError>;

// The title, a newline, one "=" per character of the title and a newline.
std::string underlineTopic(std::string_view title);

// Runs of neighbouring warnings with equal topics under one heading each, a topic that comes back
// after another one gets a heading of its own again. The empty report is the empty document.
utils::Doc prettyWfErrorReport(const WfErrorReport& report);

// Every check of a trace theory, the warning about unmatched lemma arguments first. The action
// switch turns on the checks that each action of a lemma or restriction is provided by some rule.
// A failing Maude is not a warning: the bridge's error passes through.
WfErrorReport checkWellformedness(bool actionChecks, const OpenDiduro& thy,
                                  const SignatureWithMaude& sig);

// Every check of a diff theory, the action checks always on. The manual variants of stored
// projections are asked of the Maude of `sig`, whose failure passes through.
WfErrorReport checkWellformednessDiff(const OpenDiffDiduro& thy, const SignatureWithMaude& sig);

// Whether a lemma argument designates the lemma `name`: it equals the name, or it ends in "*" and
// the rest is a prefix of the name. Front ends select the lemmas to prove by the same rule.
bool lemmaArgumentMatches(const std::string& arg, const std::string& name);

// The arguments of `lemmasToProve` that designate no lemma of `lemmaNames`, the last one first. A
// final "*" makes the rest a prefix; the one empty argument (a bare --prove) means every lemma.
std::vector<std::string> checkLemmaArguments(const std::vector<std::string>& lemmasToProve,
                                             const std::vector<std::string>& lemmaNames);

// The facts of the action atoms, and the terms of all atoms, in formula order with repeats.
std::vector<Fact<LNFormula::TermT>> formulaFacts(const LNFormula& f);
std::vector<LNFormula::TermT> formulaTerms(const LNFormula& f);

// The page of the repository that explains what user equations must satisfy. The project has no
// public address of its own, so the page is named by its path in the repository.
inline constexpr std::string_view manualModelingIssuesUrl = "docs/modelling-issues.md";

}  // namespace diduro
