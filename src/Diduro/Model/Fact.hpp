// Everything about facts in one include: the type, its terms' machinery, its text forms, and its
// builders, views and predicates.
#pragma once

#include "Diduro/Model/FactTerms.hpp"
#include "Diduro/Model/FactText.hpp"
#include "Diduro/Model/FactType.hpp"
#include "Diduro/Model/FactView.hpp"
