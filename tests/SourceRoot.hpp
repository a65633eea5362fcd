// The checkout's root folder, for tests that read files of the tree (fixtures, golden texts).
#pragma once

namespace orvel::testing {
// Compiled in one small unit of its own (tests/SourceRoot.cpp): the folder differs per checkout,
// and no other test unit may hold it, or its compiler-cache key would differ per checkout too.
const char* sourceRoot();
}  // namespace orvel::testing
