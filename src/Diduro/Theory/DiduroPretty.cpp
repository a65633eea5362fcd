// The item printers of the theory format and the parallel rendering of a theory's sections.
#include "Diduro/Theory/DiduroPretty.hpp"

#include <algorithm>
#include <cctype>

#include "Diduro/Guarded/GuardedConvert.hpp"
#include "Diduro/Model/FactText.hpp"
#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Rule/PlicoPrint.hpp"
#include "term/Pretty.hpp"
#include "utils/Show.hpp"

namespace diduro {

namespace diduro_pretty {

using utils::Doc;

// The export reader undoes exactly these two escapes.
std::string escapeExportText(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // The backslash is escaped along with the quote so that a stored backslash before a quote
    // can't be mistaken for an escape: a"b\c is written as a\"b\\c.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

Doc processDefDoc(const ProcessDef& d) {
  Doc params;
  // An absent parameter list leaves params empty, while a list that is present but has no entries
  // still prints "()", so the two cases stay distinct in the text.
  if (d._pVars) {
    std::string s = "(";
    for (std::size_t i = 0; i < d._pVars->size(); ++i) {
      if (i > 0) s += ',';
      s += utils::show((*d._pVars)[i]);
    }
    s += ')';
    params = utils::text(s);
  }
  return utils::besideSp(
      utils::text("let "),
      utils::besideSp(
          utils::text(d._pName),
          utils::besideSp(
              params, utils::besideSp(utils::text("="), utils::nest(2, prettyProcess(d._pBody))))));
}

// As the declaration reads: "f/2" when no type was given, else "f(T1, T2): T" with "Any" for an
// untyped place; then the attributes.
Doc functionTypingDoc(const FunctionTyping& t) {
  const auto& [sym, argTypes, resultType] = t;
  const auto& [name, info] = sym;
  const auto& [arity, privacy, constructability] = info;
  // One known type, of the result or of any argument, is enough to select the long form. With
  // arity 2 and only the second argument typed as T, the declaration becomes "f(Any, T): Any".
  const bool typed = resultType || std::any_of(argTypes.begin(), argTypes.end(),
                                               [](const auto& a) { return a.has_value(); });
  std::string decl = name.bytes;
  if (typed) {
    decl += '(';
    for (std::size_t i = 0; i < argTypes.size(); ++i)
      decl += (i ? ", " : "") + (argTypes[i] ? *argTypes[i] : "Any");
    decl += "): " + (resultType ? *resultType : std::string("Any"));
  } else {
    // The short form takes its count from the arity in the symbol; the long form above goes by the
    // length of argTypes instead.
    decl += "/" + std::to_string(arity);
  }
  std::vector<std::string> attrs;
  if (privacy == term::Privacy::Private) attrs.push_back("private");
  if (constructability == term::Destructor) attrs.push_back("destructor");
  // The first attribute brings the opening bracket and later ones a comma, as in "f/1 [private,
  // destructor]". The closing bracket is therefore added only when there was at least one
  // attribute.
  for (std::size_t i = 0; i < attrs.size(); ++i) decl += (i ? ", " : " [") + attrs[i];
  if (!attrs.empty()) decl += ']';
  return utils::besideSp(utils::text("functions:"), utils::text(decl));
}

Doc headed(std::string_view word, const Doc& body) {
  return utils::aboveNoOverlap(utils::beside(utils::text(word), utils::char_(':')),
                               utils::nest(2, body));
}

// The safety note needs the guarded form only; a formula without one gets no note.
Doc safetyNote(const LNFormula& f) {
  const auto g = formulaToGuarded(f);
  const auto* guarded = std::get_if<LNGuarded>(&g);
  // The pointer test has to come first because both later tests dereference it. A formula with
  // free variables stops at the second test and is not passed to isSafetyFormula.
  if (guarded && freesSorted(*guarded).empty() && isSafetyFormula(*guarded))
    return lineComment_("safety formula");
  return Doc();
}

Doc restrictionDoc(const Doc& headLine, const Restriction& r) {
  // The formula the user wrote is the one printed at the top, when it was kept. The safety note
  // below is still computed from _rstrFormula, so it speaks about the expanded formula even where
  // the original is shown.
  const LNFormula& written = r._rstrOriginalFormula ? *r._rstrOriginalFormula : r._rstrFormula;
  const Doc head = utils::aboveNoOverlap(
      utils::aboveNoOverlap(headLine,
                            utils::nest(2, utils::doubleQuotes(prettyLNFormula(written)))),
      utils::nest(2, safetyNote(r._rstrFormula)));
  Doc expansion;
  if (r._rstrOriginalFormula)
    expansion = utils::nest(2, multiComment(utils::aboveNoOverlap(
                                   utils::text("expanded formula:"),
                                   utils::doubleQuotes(prettyLNFormula(r._rstrFormula)))));
  return utils::aboveApart(head, expansion);
}

Doc colonSpace(const Doc& kw) {
  return utils::beside(utils::beside(kw, utils::char_(':')), utils::char_(' '));
}

Doc blockEntry(const Doc& kw, const std::string& ranking, const std::vector<std::string>& filters) {
  std::vector<Doc> lines;
  lines.reserve(filters.size());
  for (const auto& f : filters) lines.push_back(prettyGoalFilter(f));
  // The ranking goes in braces on the head line, and braces are printed even when it is an empty
  // string. The filters follow one per line, indented by 2, in their stored order.
  return utils::aboveNoOverlap(utils::beside(colonSpace(kw), utils::braces(utils::text(ranking))),
                               utils::nest(2, utils::vcat(lines)));
}

bool isBlank(char c) {
  // std::isspace is undefined for negative values other than EOF, and a plain char may be signed,
  // so bytes from 128 up must be cast before the call.
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The text of a string literal that the reader's literals read back as `s`: backslash and double
// quote escaped, and the control characters a literal cannot hold raw as escapes (a numeric one
// followed by "\\&" where a digit follows, which would otherwise extend it).
std::string escapeStringLiteral(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const auto u = static_cast<unsigned char>(c);
    // The continue in each matched case goes on to the next character of the loop; only default
    // leaves the switch and reaches the range test below. A new case that used break would have
    // its character written a second time there.
    switch (c) {
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\a':
        out += "\\a";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\v':
        out += "\\v";
        continue;
      default:
        break;
    }
    // The comparison uses the unsigned value, so bytes from 128 up pass through raw and multi-byte
    // UTF-8 sequences stay intact. As signed chars they would be negative and end up in the
    // numeric branch.
    if (u > 26) {
      out += c;
      continue;
    }
    // The code is written in decimal, so only a following decimal digit could be read as part of
    // it. Byte 1 before '2' becomes \1\&2, while byte 1 before 'a' is simply \1a.
    out += "\\" + std::to_string(u);
    if (i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9') out += "\\&";
  }
  return out;
}

}  // namespace diduro_pretty

using utils::Doc;

Doc prettyProcess(const PlainProcess& p) {
  return prettyPlico(p);
}

Doc prettyTranslationElement(const TranslationElement& e) {
  using namespace diduro_pretty;
  return std::visit(
      [](const auto& alt) -> Doc {
        using A = std::decay_t<decltype(alt)>;
        if constexpr (std::is_same_v<A, ProcessItem>) {
          return headed("process", prettyProcess(alt.process));
        } else if constexpr (std::is_same_v<A, ProcessDefItem>) {
          return processDefDoc(alt.def);
        } else if constexpr (std::is_same_v<A, SignatureBuiltin>) {
          return utils::besideSp(utils::text("builtins:"), utils::text(alt.name));
        } else if constexpr (std::is_same_v<A, FunctionTypingInfo>) {
          return functionTypingDoc(alt.typing);
        } else if constexpr (std::is_same_v<A, ExportInfoItem>) {
          // Only the text goes through the escaping; the tag is written outside the quotes exactly
          // as stored.
          return utils::besideSp(
              utils::text("export"),
              utils::besideSp(utils::beside(utils::text(alt.info._eTag), utils::char_(':')),
                              utils::doubleQuotes(utils::text(escapeExportText(alt.info._eText)))));
        } else if constexpr (std::is_same_v<A, DiffEquivLemma>) {
          return headed("diffEquivLemma", prettyProcess(alt.process));
        } else if constexpr (std::is_same_v<A, EquivLemma>) {
          // The second process gets the same indent of 2 that headed gives the first, so both
          // start in the same column.
          return utils::above(headed("equivLemma", prettyProcess(alt.first)),
                              utils::nest(2, prettyProcess(alt.second)));
        } else if constexpr (std::is_same_v<A, AccLemmaItem>) {
          return prettyAccLemma(alt.lemma);
        } else {
          // This last branch takes whatever alternative is not named above. A new alternative of
          // TranslationElement would land here and fail to compile unless it has a test member
          // that prettyCaseTest accepts.
          return prettyCaseTest(alt.test);
        }
      },
      e);
}

Doc prettyProcessDef(const ProcessDef& d) {
  // The blanks inside the literals come on top of the one besideSp puts between its parts, which
  // is where the doubled blanks come from. Trimming the literals would change the written format.
  return utils::besideSp(
      utils::text("let "),
      utils::besideSp(utils::text(d._pName),
                      utils::besideSp(utils::text(" = "), prettyProcess(d._pBody))));
}

Doc prettyVarList(const std::vector<term::LVar>& vs) {
  std::vector<Doc> ds;
  ds.reserve(vs.size());
  for (const auto& v : vs) ds.push_back(term::prettyNodeId(v));
  return utils::fsep(utils::punctuate(utils::char_(','), ds));
}

Doc prettyMacro(const term::LNMacro& m) {
  const Doc name = utils::sep({utils::nest(4, utils::text(m.name + "("))});
  return utils::vcat({utils::besideSp(
      name, utils::besideSp(prettyVarList(m.params),
                            utils::besideSp(utils::text(") = "), term::prettyLNTerm(m.body))))});
}

Doc prettyMacros(const std::vector<term::LNMacro>& ms) {
  if (ms.empty()) return Doc();
  std::vector<Doc> ds;
  ds.reserve(ms.size());
  for (const auto& m : ms) ds.push_back(prettyMacro(m));
  // The indent of 4 here adds to the 4 that prettyMacro puts on the name, which gives column 8 in
  // total.
  return utils::above(kwMacros(),
                      utils::nest(4, utils::vcat(utils::punctuate(utils::char_(','), ds))));
}

Doc prettyRestriction(const Restriction& r) {
  return diduro_pretty::restrictionDoc(
      utils::besideSp(kwRestriction(), utils::beside(utils::text(r._rstrName), utils::char_(':'))),
      r);
}

Doc prettyEitherRestriction(const std::pair<Side, Restriction>& sr) {
  const Restriction& r = sr.second;
  return diduro_pretty::restrictionDoc(
      utils::besideSp(kwRestriction(),
                      utils::besideSp(utils::text(r._rstrName),
                                      utils::beside(prettySide(sr.first), utils::char_(':')))),
      r);
}

Doc prettyConfigBlock(const std::string& s) {
  // Unlike an export text, a configuration text has its line breaks escaped too, so the whole
  // block stays on one line.
  return utils::beside(utils::text("configuration: "),
                       utils::doubleQuotes(utils::text(diduro_pretty::escapeStringLiteral(s))));
}

// Scans the text once, collecting ordinary characters in plain and cutting it only at operators.
// For regex "a & b" & not x the parts are the text up to the closing quote with its blank, the
// operator &, a blank, the operator not, and " x". Since no character is dropped or added, joining
// the parts gives the input back.
Doc prettyGoalFilter(const std::string& s) {
  using diduro_pretty::isBlank;
  std::vector<Doc> parts;
  std::string plain;
  // Must run before an operator is pushed, or the text preceding it would come out after it. Empty
  // runs are skipped, so two operators never get an empty part between them.
  const auto flush = [&] {
    if (!plain.empty()) parts.push_back(utils::text(plain));
    plain.clear();
  };
  bool quoted = false;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (quoted) {
      plain += c;
      // Inside quotes a backslash takes the next character with it, so \" does not end the quoted
      // stretch. A backslash at the very end has no partner and is kept alone. A quote that is
      // never closed makes the rest of the text plain.
      if (c == '\\' && i + 1 < s.size()) {
        plain += s[++i];
      } else if (c == '"') {
        quoted = false;
      }
      ++i;
      continue;
    }
    if (c == '"') {
      quoted = true;
      plain += c;
      ++i;
      continue;
    }
    if (isBlank(c)) {
      plain += c;
      ++i;
      continue;
    }
    // A word outside quotes: up to the next blank or quote.
    std::size_t j = i;
    while (j < s.size() && !isBlank(s[j]) && s[j] != '"') ++j;
    const std::string word = s.substr(i, j - i);
    // A word ends only at a blank, a quote or the end of the text, so this is false just when the
    // word directly follows a closing quote. In "a"not the not stays plain, and a|b is one word
    // that matches no operator.
    const bool wordStart = i == 0 || isBlank(s[i - 1]);
    const bool wordEnd = j == s.size() || isBlank(s[j]);
    if (wordStart && wordEnd && (word == "&" || word == "|" || word == "not")) {
      flush();
      parts.push_back(utils::operator_(word));
    } else {
      plain += word;
    }
    // The word has at least one character, because blanks and quotes were handled above, so the
    // scan moves forward on each pass.
    i = j;
  }
  flush();
  return utils::hcat(parts);
}

Doc prettyTactic(const Tactic& t) {
  using diduro_pretty::colonSpace;
  const Doc name = utils::beside(colonSpace(kwTactic()), utils::text(t._name));
  const auto& ids = goalRankingToIdentifiersNoOracle();
  const auto id = ids.find(t._presort);
  const Doc presort = utils::beside(
      colonSpace(kwPresort()),
      id != ids.end() ? utils::char_(id->second) : utils::text(prettyGoalRanking(t._presort)));
  std::vector<Doc> prios;
  // Both lists keep their stored order, and each entry becomes a block of its own with its ranking
  // and filters.
  for (const auto& p : t._prios)
    prios.push_back(diduro_pretty::blockEntry(kwPrio(), p.stringRankingPrio, p.stringsPrio));
  std::vector<Doc> deprios;
  for (const auto& p : t._deprios)
    deprios.push_back(
        diduro_pretty::blockEntry(kwDeprio(), p.stringRankingDeprio, p.stringsDeprio));
  return utils::aboveNoOverlap(utils::aboveNoOverlap(name, presort),
                               utils::sep({utils::vcat(prios), utils::vcat(deprios)}));
}

Doc prettyPredicate(const Predicate& p) {
  // The fact and the formula are laid out separately as strings and then joined into a single
  // text, so the surrounding layout can no longer break or re-indent them around "<=>".
  const std::string fact = utils::render(
      prettyFact([](const term::LVar& v) { return utils::text(utils::show(v)); }, p._pFact));
  const std::string formula = utils::render(prettyLNFormula(p._pFormula));
  return utils::beside(kwPredicate(),
                       utils::besideSp(utils::char_(':'), utils::text(fact + "<=>" + formula)));
}

Doc prettyHeuristic(const std::vector<GoalRanking>& rs) {
  if (rs.empty()) return Doc();
  return utils::beside(utils::text("heuristic: "), utils::text(prettyGoalRankings(rs)));
}

Doc prettyTactics(const std::vector<Tactic>& ts) {
  std::vector<Doc> ds;
  ds.reserve(ts.size());
  for (const auto& t : ts) ds.push_back(prettyTactic(t));
  return utils::vcat(ds);
}

std::string renderSections(const std::vector<Doc>& sections) {
  // The results are matched to the sections by index below, so parallelMap has to return them in
  // input order. Empty sections keep a slot with an empty string for the same reason.
  const std::vector<std::string> texts = utils::parallelMap(
      [](const Doc& d) { return d.isEmpty() ? std::string() : utils::render(d); }, sections);
  std::size_t size = 0;
  // The 2 is for the separator. Counting it for every section slightly overestimates the length,
  // so the appends below fit in the one reservation.
  for (const auto& t : texts) size += t.size() + 2;
  std::string out;
  out.reserve(size);
  bool first = true;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // The document is tested, not its text: a section that isn't empty but renders to nothing
    // still gets its separator.
    if (sections[i].isEmpty()) continue;
    // The flag is needed instead of i > 0 because leading sections may be empty. Sections empty,
    // "A", empty, "B" give "A", one blank line and "B", with nothing before the "A".
    if (!first) out += "\n\n";
    out += texts[i];
    first = false;
  }
  return out;
}

}  // namespace diduro
