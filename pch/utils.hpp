// Precompiled header of orvel_utils and utils_tests: the standard headers and the utils headers
// most units include.
#pragma once

#include "pch/std.hpp"

#include "utils/Binary.hpp"
#include "utils/Doc.hpp"
#include "utils/Fatal.hpp"
#include "utils/Integer.hpp"
#include "utils/Parsec.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"
