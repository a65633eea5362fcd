// The errors of adding an item to the theory being read. The adders of the theory records refuse an
// item by returning nothing (a name clash) or an error value (a predicate nobody declared); the
// readers lift such a refusal into a thrown `ParsingException`, and the parser turns that into a
// parse error at the place where the item was added, its message the exception's text.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "Diduro/Model/Fact.hpp"
#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Theory/DiduroObject.hpp"

namespace diduro::reader {

// An item of a theory as read: rules as written, proof skeletons, front-end elements.
using OpenDiduroItem = OpenDiduro::Item;

struct UndefinedPredicate {
  FactTag tag;
  friend bool operator==(const UndefinedPredicate&, const UndefinedPredicate&) = default;
};
struct DuplicateItem {
  OpenDiduroItem item;
  friend bool operator==(const DuplicateItem&, const DuplicateItem&) = default;
};
struct TryingToAddFreshRule {
  friend bool operator==(const TryingToAddFreshRule&, const TryingToAddFreshRule&) = default;
};
// A restriction written inside a rule names a time point it does not quantify: the rule has no
// time point but its own (#NOW) to give it.
struct FreeTimePointInRuleRestriction {
  std::string rule;
  std::string timePoint;
  friend bool operator==(const FreeTimePointInRuleRestriction&,
                         const FreeTimePointInRuleRestriction&) = default;
};

// The display text is computed once, when the exception is made: it is the parse error's message,
// the debug text and `what()` alike, and never gets parentheses inside a larger debug text.
class ParsingException : public std::exception {
 public:
  using Value = std::variant<UndefinedPredicate, DuplicateItem, TryingToAddFreshRule,
                             FreeTimePointInRuleRestriction>;

  ParsingException(Value v);  // NOLINT: each alternative converts
  ParsingException(UndefinedPredicate v) : ParsingException(Value(std::move(v))) {}  // NOLINT
  ParsingException(DuplicateItem v) : ParsingException(Value(std::move(v))) {}       // NOLINT
  ParsingException(TryingToAddFreshRule v) : ParsingException(Value(v)) {}           // NOLINT
  ParsingException(FreeTimePointInRuleRestriction v)
      : ParsingException(Value(std::move(v))) {}  // NOLINT

  const Value& value() const { return value_; }
  const std::string& text() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

  friend bool operator==(const ParsingException& a, const ParsingException& b) {
    return a.value_ == b.value_;
  }
  friend void showsPrec(std::string& out, int, const ParsingException& e) { out += e.text_; }

 private:
  Value value_;
  std::string text_;
};

// The display text of each alternative.
std::string parsingExceptionText(const ParsingException::Value& v);
std::string duplicateItemText(const OpenDiduroItem& item);

// The success value; for an error value, throws what `toException` makes of it (never called on a
// success). The variant holds the error first, the success second.
template <class F, class E, class T>
T liftEitherToEx(F&& toException, std::variant<E, T> r) {
  if (r.index() == 0) throw std::forward<F>(toException)(std::move(std::get<0>(r)));
  return std::move(std::get<1>(r));
}

// The value when present; otherwise throws the exception.
template <class Ex, class T>
T liftMaybeToEx(const Ex& exception, std::optional<T> v) {
  if (!v) throw exception;
  return std::move(*v);
}

// Runs `f` inside a parser: its result, or, when it throws a ParsingException, a failure at the
// current place whose message is the exception's text (as `throwM` makes it).
template <class F>
auto liftParsing(F f) -> Parser<std::invoke_result_t<F&>> {
  using T = std::invoke_result_t<F&>;
  return Parser<T>(
      [f = std::move(f)](utils::parsec::State<ParserState>& s) -> utils::parsec::Reply<T> {
        try {
          return utils::parsec::Reply<T>::success(f(), false, utils::parsec::Error::unknown(s.pos));
        } catch (const ParsingException& e) {
          return throwM<T>(e)(s);
        }
      });
}

}  // namespace diduro::reader
