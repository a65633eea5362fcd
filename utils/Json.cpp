/*
 * Writes JSON text and words decoding failures. Strings and whole values share one error handler,
 * so invalid UTF-8 is replaced rather than thrown on. `JsonFailure::text` joins the path and the
 * message, and the path quotes its unusual keys through `writeJsonString`, so they are escaped
 * like any other JSON string.
 */
#include "utils/Json.hpp"

namespace utils {

namespace {

constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

// Printable ASCII. DEL (0x7f) is left out and takes the serialiser's path along with control
// characters and bytes beyond ASCII.
bool plainByte(unsigned char c) {
  return c >= 0x20 && c < 0x7f;
}

// Decides between ".key" and the bracketed form in `pathText`. An empty key or one such as "1st"
// needs brackets.
bool identifierKey(std::string_view k) {
  if (k.empty() || (k[0] >= '0' && k[0] <= '9')) return false;
  for (char c : k) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

void writeJsonString(std::string& out, std::string_view s) {
  bool plain = true;
  for (char c : s) plain = plain && plainByte(static_cast<unsigned char>(c));
  if (!plain) {
    // Control characters and anything beyond ASCII: the serialiser's own escaping and its
    // handling of invalid UTF-8, so that no text of ours can differ from a dumped value.
    out += nlohmann::json(std::string(s)).dump(-1, ' ', false, kReplace);
    return;
  }
  out += '"';
  for (char c : s) {
    // Within printable ASCII only these two characters need escaping.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

void appendJson(std::string& out, const nlohmann::json& v) {
  // Writes straight into `out`, with no temporary string for the value.
  nlohmann::detail::serializer<nlohmann::json> s(nlohmann::detail::output_adapter<char>(out), ' ',
                                                 kReplace);
  // Neither pretty-printed nor forced to ASCII, which matches `dumpJson` with a negative indent.
  s.dump(v, false, false, 0);
}

std::string dumpJson(const nlohmann::json& v, int indent) {
  return v.dump(indent, ' ', false, kReplace);
}

std::string jsonKindName(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::object:
      return "Object";
    case nlohmann::json::value_t::array:
      return "Array";
    case nlohmann::json::value_t::string:
      return "String";
    case nlohmann::json::value_t::boolean:
      return "Boolean";
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return "Null";
    // Signed, unsigned and floating-point numbers are separate kinds in the library but share one
    // name here.
    default:
      return "Number";
  }
}

std::string JsonFailure::messageText() const {
  std::string out;
  // Contexts "a" and "b" before a missing key "x" give: a: b: key "x" not found.
  for (const std::string& c : contexts) out += c + ": ";
  switch (kind) {
    case Kind::TypeMismatch:
      out += "expected " + expected + ", but encountered " + found;
      break;
    case Kind::ConstructorMismatch:
      out += "cannot read " + constructor + " (" + typeName + "): expected " + expected +
             ", but encountered " + found;
      break;
    case Kind::MissingMember:
      out += typeName + ": the record " + constructor + " lacks the key \"" + key + "\"";
      break;
    case Kind::MissingKey:
      out += "key \"" + key + "\" not found";
      break;
    case Kind::Message:
      out += message;
      break;
  }
  return out;
}

// An empty path prints as "$" alone. The steps "goals", 2, "a b" print as $.goals[2]["a b"].
std::string JsonFailure::pathText() const {
  std::string out = "$";
  for (const JsonPathStep& s : path) {
    if (const auto* i = std::get_if<std::size_t>(&s)) {
      out += '[' + std::to_string(*i) + ']';
    } else if (const auto& k = std::get<std::string>(s); identifierKey(k)) {
      out += '.' + k;
    } else {
      out += '[';
      writeJsonString(out, k);
      out += ']';
    }
  }
  return out;
}

std::string JsonFailure::text() const {
  return "Error in " + pathText() + ": " + messageText();
}

}  // namespace utils
