// The preprocessor flags a theory tests: the names in the conditions of its "#ifdef" directives,
// in its own text and in every file it includes. A flag given by the caller that none of them
// names changes nothing, which most often means a misspelt flag.
#pragma once

#include <optional>
#include <set>
#include <string>

namespace diduro {

// The flag names of every "#ifdef" condition of `text` (the rest of the directive's line, "not"
// left out) and of the files its "#include" directives name, relative to the folder of `path`
// (the working directory without one). Branches not taken count as well, and so do the files
// they include: a flag that some branch tests is never reported. Files that cannot be read add
// nothing; a file is read once.
std::set<std::string> flagsTested(const std::string& text, const std::optional<std::string>& path);

}  // namespace diduro
