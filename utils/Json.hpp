// JSON texts and decoding failures shared by every JSON writer and reader of the library. All
// strings of a JSON text go through `writeJsonString`, so a hand-streamed text and a serialised
// value escape alike; `dumpJson` is the one way a value becomes text.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace utils {

// Appends `s` as a JSON string with the escapes of nlohmann's serialiser: quotation mark,
// reverse solidus and control characters escaped, other characters as they are. Bytes that are
// not valid UTF-8 become U+FFFD; never throws.
void writeJsonString(std::string& out, std::string_view s);

// The serialisation of a value: compact for `indent` < 0, else indented by that many blanks;
// strings as by `writeJsonString`, no final newline. Never throws.
std::string dumpJson(const nlohmann::json& v, int indent = -1);
// The compact serialisation appended to `out`.
void appendJson(std::string& out, const nlohmann::json& v);

// The name of a value's kind: "Object", "Array", "String", "Number", "Boolean" or "Null".
std::string jsonKindName(const nlohmann::json& v);

// One step from a value into a part of it: a member's key or an element's index (from 0).
using JsonPathStep = std::variant<std::string, std::size_t>;

// Why a decoding failed, as parts, and where. The sentences built around the parts:
//   TypeMismatch         "expected <expected>, but encountered <found>"
//   ConstructorMismatch  "cannot read <constructor> (<typeName>): expected <expected>,
//                         but encountered <found>"
//   MissingMember        "<typeName>: the record <constructor> lacks the key \"<key>\""
//   MissingKey           "key \"<key>\" not found"
//   Message              the message as given
// Each context (outermost first) is put in front as "<context>: ". The path prints as "$"
// followed by ".key" for each key made of letters, digits and underscores (not starting with a
// digit), "[\"key\"]" for other keys and "[i]" for indices; the whole text is
// "Error in <path>: <message>".
struct JsonFailure {
  enum class Kind { TypeMismatch, ConstructorMismatch, MissingMember, MissingKey, Message };
  Kind kind = Kind::Message;
  std::vector<std::string> contexts;
  std::string expected;
  std::string found;
  std::string constructor;
  std::string typeName;
  std::string key;
  std::string message;
  std::vector<JsonPathStep> path;

  std::string messageText() const;
  std::string pathText() const;
  std::string text() const;
};

// A decoded value or the failure that ended the decoding.
template <class T>
class JsonResult {
 public:
  JsonResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  JsonResult(JsonFailure failure) : v_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const { return std::get<0>(v_); }
  const JsonFailure& failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, JsonFailure> v_;
};

}  // namespace utils
