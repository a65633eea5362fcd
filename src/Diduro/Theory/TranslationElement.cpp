/*
 * Packs a declared function's loose parts into one nested tuple, copying the name into a byte
 * string and moving the type lists; the arity is stored as given, not compared with argTypes.
 */
#include "Diduro/Theory/TranslationElement.hpp"

namespace diduro {

FunctionTyping functionTyping(std::string_view name, std::int64_t arity, term::Privacy privacy,
                              term::Constructability constructability,
                              std::vector<std::optional<std::string>> argTypes,
                              std::optional<std::string> resultType) {
  return FunctionTyping{FunctionSymbolTyping{utils::ByteString{std::string(name)},
                                             std::tuple{arity, privacy, constructability}},
                        std::move(argTypes), std::move(resultType)};
}

}  // namespace diduro
