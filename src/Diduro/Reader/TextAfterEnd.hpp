// Reading a theory and noting what the reader leaves unread: text after the theory's "end" (white
// space and comments aside) is never read, and a front end warns about it rather than drop a
// stray lemma without a word. `textAfterEnd` gets the place where that text starts, or nothing.
// Otherwise as the entry points of Diduro/Reader/Parser.hpp.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Theory/DiduroObject.hpp"

namespace diduro::reader {

OpenDiduro parseOpenDiduro(const std::vector<std::string>& flags, const std::string& path,
                           std::optional<utils::parsec::SourcePos>& textAfterEnd);
ParseResult<OpenDiduro> parseOpenDiduroString(
    const std::vector<std::string>& flags, std::string_view text,
    std::optional<utils::parsec::SourcePos>& textAfterEnd);
OpenDiffDiduro parseOpenDiffDiduro(const std::vector<std::string>& flags, const std::string& path,
                                   std::optional<utils::parsec::SourcePos>& textAfterEnd);
ParseResult<OpenDiffDiduro> parseOpenDiffDiduroString(
    const std::vector<std::string>& flags, std::string_view text,
    std::optional<utils::parsec::SourcePos>& textAfterEnd);

}  // namespace diduro::reader
