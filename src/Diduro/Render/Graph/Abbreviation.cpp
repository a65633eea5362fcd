/*
 * Picks short names for long terms that recur in the facts of a graph and builds the table from
 * which labels and legend are made. Terms are counted over all nodes, weighed by count times
 * printed length, and named greedily from the heaviest down. Each choice shortens the terms that
 * contain it, so their weights are computed again before the next pick. Names are built from the
 * head symbol and a number, avoiding words that already appear in the graph's text. The finished
 * table is read through lookupAbbreviation.
 */
#include "Diduro/Render/Graph/Abbreviation.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "term/Codec.hpp"
#include "term/Pretty.hpp"
#include "utils/Doc.hpp"
#include "utils/Show.hpp"
#include "utils/Utf8.hpp"

namespace diduro::graph {

using term::LNTerm;

namespace {

// The printed width of a term: code points of its page-mode rendering, line breaks included.
std::int64_t printedLength(const LNTerm& t) {
  return static_cast<std::int64_t>(utils::textWidth(utils::render(term::prettyNTerm(t))));
}

// Supplies the text from which namePrefix takes its letters. The cases follow the order of the
// alternatives in the FunSym variant, so a change of that order must be repeated here.
std::string headText(const LNTerm& t) {
  if (t.isLit()) return utils::show(t.getLit());
  const term::FunSym& f = t.sym();
  switch (f.index()) {
    case 0:
      return std::get<term::NoEq>(f).name;
    case 1:
      return std::string(term::acSymName(std::get<term::AC>(f).sym));
    case 2:
      return "EMP";
    default:
      return "LST";
  }
}

// The first `length` letters of the head text, each by the simple upper-case mapping.
std::string namePrefix(const std::string& head, std::int64_t length) {
  std::string out;
  std::int64_t taken = 0;
  for (std::size_t i = 0; i < head.size() && taken < length;) {
    const char32_t c = utils::nextCodePointLenient(head, i);
    // Digits and punctuation are skipped without counting towards the length: "h_1a" with length 2
    // gives "HA".
    if (!u_isalpha(static_cast<UChar32>(c))) continue;
    utils::appendUtf8(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))));
    ++taken;
  }
  return out;
}

bool isWordChar(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// The words of the graph's text (split at everything that is no letter or number), upper-cased
// with the full mapping, which may turn one character into several ("ß" into "SS").
std::unordered_set<std::string> reservedWords(const GraphRepr& g) {
  const std::string text = utils::show(g);
  std::unordered_set<std::string> words;
  std::string piece;
  bool ascii = true;
  auto flush = [&] {
    if (piece.empty()) return;
    if (ascii) {
      for (char& c : piece)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      words.insert(std::move(piece));
    } else {
      std::string upper;
      // The root locale keeps the result independent of the user's language settings; Turkish, for
      // one, maps "i" differently.
      icu::UnicodeString::fromUTF8(piece).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
      words.insert(std::move(upper));
    }
    // After the move the content of piece is unspecified, so it has to be cleared before the next
    // word.
    piece.clear();
    ascii = true;
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = utils::nextCodePointLenient(text, i);
    if (!isWordChar(c)) {
      flush();
      continue;
    }
    if (c >= 0x80) ascii = false;
    piece.append(text, start, i - start);
  }
  // Stores a word that runs up to the end of the text.
  flush();
  return words;
}

// The count stays fixed, while the weight changes as parts of the term receive abbreviations.
struct Candidate {
  LNTerm term;
  std::int64_t count;
  std::int64_t weight = 0;
};

}  // namespace

Abbreviations computeAbbreviations(const GraphRepr& g, const AbbreviationOptions& opts) {
  // Occurrences: every fact argument and its direct arguments, pairs left out.
  std::map<LNTerm, std::int64_t> counts;
  auto occur = [&](const LNTerm& t) {
    if (!term::isPair(t)) ++counts[t];
  };
  auto visitFacts = [&](const std::vector<LNFact>& facts) {
    for (const LNFact& f : facts)
      for (const LNTerm& t : f.factTerms) {
        occur(t);
        // Only one level is opened: f(a,a) counts itself once and a twice, while arguments nested
        // deeper are not counted here.
        if (t.isApp())
          for (const LNTerm& a : t.args()) occur(a);
      }
  };
  auto visitNode = [&](const Node& n) {
    if (const auto* sn = std::get_if<SystemNode>(&n._nNodeType)) {
      visitFacts(sn->rule._rPrems);
      visitFacts(sn->rule._rActs);
      visitFacts(sn->rule._rConcs);
    } else if (const auto* ua = std::get_if<UnsolvedActionNode>(&n._nNodeType)) {
      visitFacts(ua->facts);
    }
  };
  for (const Node& n : g._grNodes) visitNode(n);
  for (const Cluster& c : g._grClusters)
    for (const Node& n : c._cNodes) visitNode(n);

  // A term that occurs once never weighs anything, so only repeated terms are candidates. The
  // list stays in ascending term order, which settles ties between equal weights.
  std::vector<Candidate> candidates;
  for (const auto& [t, n] : counts)
    if (n >= 2) candidates.push_back(Candidate{t, n});

  std::map<LNTerm, LNTerm> chosen;
  auto lookupChosen = [&](const LNTerm& s) -> std::optional<LNTerm> {
    auto it = chosen.find(s);
    if (it == chosen.end()) return std::nullopt;
    return it->second;
  };
  // Measures the term as it would print with the current abbreviations. Three occurrences of
  // length 12 weigh 36; below length 10 the weight is 0 and the term cannot be picked.
  auto weigh = [&](Candidate& c) {
    const LNTerm form = chosen.empty() ? c.term : term::replaceSubterm(lookupChosen, c.term);
    const std::int64_t len = printedLength(form);
    c.weight = len >= 10 ? c.count * len : 0;
  };
  for (Candidate& c : candidates) weigh(c);

  std::map<std::string, std::int64_t> counters;
  std::optional<std::unordered_set<std::string>> reserved;
  while (true) {
    std::size_t best = candidates.size();
    // The strict comparison keeps the first of equal weights, which is the smallest term.
    for (std::size_t i = 0; i < candidates.size(); ++i)
      if (candidates[i].weight > 0 &&
          (best == candidates.size() || candidates[i].weight > candidates[best].weight))
        best = i;
    if (best == candidates.size()) break;
    // The soft limit ends the search only for terms below the threshold; heavier ones are still
    // abbreviated beyond it.
    if (candidates[best].weight < opts.aoAlwaysAbbrevWeight &&
        static_cast<std::int64_t>(chosen.size()) >= opts.aoAbbrevsSoftLimit)
      break;

    // A copy, since the candidate is erased below while t is still needed.
    const LNTerm t = candidates[best].term;
    const std::string prefix =
        opts.aoPrefixLength > 0 ? namePrefix(headText(t), opts.aoPrefixLength) : std::string();
    auto counter = counters.find(prefix);
    std::int64_t number = counter == counters.end() ? opts.aoFirstIndex : counter->second;
    // Built at most once, and only when a first name is needed. With a start index of 1 and "HA1"
    // already in the graph, the prefix "HA" gets "HA2" and its counter moves to 3.
    if (!reserved) reserved = reservedWords(g);
    while (reserved->contains(prefix + std::to_string(number))) ++number;
    counters[prefix] = number + 1;
    chosen.emplace(t,
                   term::varTerm(term::LVar(prefix + std::to_string(number), term::LSortMsg, 0)));

    // Only the printed form of a term that contains t changes.
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(best));
    // Must follow the insertion into chosen, because weigh replaces subterms through that map.
    for (Candidate& c : candidates)
      if (term::occursIn(t, c.term)) weigh(c);
  }

  Abbreviations table;
  for (const auto& [k, abbrev] : chosen) {
    // Replacement starts at the arguments: applied to k itself, it would turn the expansion into
    // its own abbreviation. Literals have no arguments and expand to themselves.
    LNTerm expansion = k.isLit() ? k : term::rebuildArgs(k, [&](const LNTerm& a) {
      return term::replaceSubterm(lookupChosen, a);
    });
    table.emplace_hint(table.end(), k, std::pair{abbrev, std::move(expansion)});
  }
  return table;
}

// Matches the whole term only; finding subterms is left to the caller.
std::optional<LNTerm> lookupAbbreviation(const Abbreviations& table, const LNTerm& t) {
  auto it = table.find(t);
  if (it == table.end()) return std::nullopt;
  return it->second.first;
}

}  // namespace diduro::graph
