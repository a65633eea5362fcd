// The process and formula types of the process language, compiled once for the whole library.
#include "Diduro/Plico/Process.hpp"

namespace diduro {

template class Process<ProcessParsedAnnotation, PlicoLVar>;
template class ProtoFormula<SyntacticSugar, Hint, term::Name, PlicoLVar>;

}  // namespace diduro
