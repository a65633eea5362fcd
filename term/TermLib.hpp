// The whole term layer in one include: terms and their views, substitutions, free variables,
// renaming, signatures, macros, positions, unification and matching, texts, encodings, printers.
#pragma once

#include "term/Apply.hpp"
#include "term/Classes.hpp"
#include "term/Codec.hpp"
#include "term/EqTheory.hpp"
#include "term/Equal.hpp"
#include "term/HasFrees.hpp"
#include "term/LTerm.hpp"
#include "term/Macro.hpp"
#include "term/MaudeSig.hpp"
#include "term/Position.hpp"
#include "term/Pretty.hpp"
#include "term/Rename.hpp"
#include "term/Rewriting.hpp"
#include "term/Subst.hpp"
#include "term/Unify.hpp"
