// Precompiled header of orvel_term and term_tests: utils' set plus the term headers that carry the
// big templates (terms, substitutions, free variables, application, codec).
#pragma once

#include "pch/utils.hpp"

#include "term/Apply.hpp"
#include "term/Codec.hpp"
#include "term/Equal.hpp"
#include "term/HasFrees.hpp"
#include "term/LTerm.hpp"
#include "term/MaudeSig.hpp"
#include "term/Pretty.hpp"
#include "term/Rename.hpp"
#include "term/Subst.hpp"
#include "term/Unify.hpp"
