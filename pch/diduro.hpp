// Precompiled header of orvel_diduro, diduro_tests, the benchmarks and the tools: term's set plus
// the model headers (formulas, guarded formulas, facts, rules) that most diduro units include.
#pragma once

#include "pch/term.hpp"

#include "Diduro/Constraint/System/Guarded.hpp"
#include "Diduro/Model/Fact.hpp"
#include "Diduro/Model/FactType.hpp"
#include "Diduro/Model/Formula.hpp"
#include "Diduro/Model/Rule.hpp"
#include "Diduro/Plico/Process.hpp"
#include "Diduro/Text/Parser/ParserState.hpp"
#include "Diduro/Text/Pretty.hpp"
