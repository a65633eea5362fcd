// The solver's guarded formulas, compiled once for the whole library.
#include "Diduro/Guarded/Guarded.hpp"

namespace diduro {

template class Guarded<Hint, term::Name, term::LVar>;

}  // namespace diduro
