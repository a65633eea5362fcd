// The formula types of lemmas, restrictions and formulas as read, compiled once for the library.
#include "Diduro/Model/Formula.hpp"

namespace diduro {

template class ProtoFormula<Unit2, Hint, term::Name, term::LVar>;
template class ProtoFormula<SyntacticSugar, Hint, term::Name, term::LVar>;

}  // namespace diduro
