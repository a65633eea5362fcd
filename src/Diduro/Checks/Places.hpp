// Where the items of a theory stand in its text, for the messages a front end gives about them.
//
// The library keeps no source positions in its items, so the places are found again in the text
// of the file as given: an item is where its keyword and its name stand (outside comments), a
// formula where its text starts inside the quotes, and the k-th restriction embedded in a rule
// (named Restr_RULE_k by the reader) where its formula starts inside the rule's k-th `_restrict(`.
// An item that does not stand in that text (read from an include, made by closing) has no place,
// and the messages about it stay as they were.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Diduro/Checks/Wellformedness/Wellformedness.hpp"

namespace diduro {

struct Place {
  std::size_t line;
  std::size_t column;  // as the reader counts it: characters, tabs to the next multiple of 8
};

class TheoryPlaces {
 public:
  // `file` names the theory in messages; no text means no item has a place.
  TheoryPlaces(std::string file, const std::optional<std::string>& text);

  const std::string& file() const { return file_; }

  // The keyword ("rule", "lemma", "restriction", "diffLemma") of the item named `name`; a
  // restriction is also looked for as an embedded one, Restr_RULE_k.
  std::optional<Place> item(std::string_view keyword, std::string_view name) const;
  // The first character of the item's formula: inside the quotes of a lemma or restriction,
  // inside the parentheses of an embedded restriction.
  std::optional<Place> formula(std::string_view keyword, std::string_view name) const;

  // A rendered message of the wellformedness checks with "FILE:LINE:COL: " before every line that
  // names an item with a place ("rule `NAME'", "Lemma `NAME'", "LHS lemma `NAME'", "in rule
  // \"NAME\"", ...), after the line's indentation and list number, so that the message's own
  // words stay as they are; a message that names no item so, but prints a rule whole or says that
  // "Rule NAME has no variants.", gets the place on that line.
  std::string placeMessage(const std::string& message) const;

  // What a message about an item starts with: "FILE:LINE:COL:" at a place, "FILE:" without one.
  std::string at(const std::optional<Place>& place) const;

 private:
  std::optional<std::size_t> itemOffset(std::string_view keyword, std::string_view name) const;
  // The offset of the embedded restriction's formula, for a name Restr_RULE_k.
  std::optional<std::size_t> embeddedFormula(std::string_view name) const;
  Place placeOf(std::size_t offset) const;
  std::optional<Place> namedIn(const std::string& line) const;
  std::optional<Place> printedRule(const std::string& line) const;
  // "Rule NAME: " heading a block of the message-derivation report, one per rule.
  std::optional<Place> headedRule(const std::string& line) const;

  std::string file_;
  std::optional<std::string> text_;
  // The text with every comment blanked out (line breaks kept), so that offsets stay those of
  // the file and no word of a comment passes for an item.
  std::optional<std::string> code_;
};

// The report with every message placed by `placeMessage`; a message that names no item with a
// place keeps its document as it was.
WfErrorReport placeReport(const TheoryPlaces& places, WfErrorReport report);

}  // namespace diduro
