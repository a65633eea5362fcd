// The model layer's formula types by name only, for headers that pass them by reference: such a
// header need not parse the formula templates, and neither need the units that include it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace term {
struct Name;
struct LVar;
enum class LSort : std::uint8_t;
}  // namespace term

namespace diduro {

enum class Connective : std::uint8_t;
enum class Quantifier : std::uint8_t;

using Hint = std::pair<std::string, term::LSort>;

template <class T>
struct Fact;
template <class T>
struct Unit2;
template <class T>
struct SyntacticSugar;
template <template <class> class Syn, class H, class K, class V>
class ProtoFormula;

using LNFormula = ProtoFormula<Unit2, Hint, term::Name, term::LVar>;
using SyntacticLNFormula = ProtoFormula<SyntacticSugar, Hint, term::Name, term::LVar>;

}  // namespace diduro
