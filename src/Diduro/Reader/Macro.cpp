// The macro block parser.
#include "Diduro/Reader/Macro.hpp"

#include <algorithm>
#include <set>

#include "Diduro/Reader/Term.hpp"
#include "Diduro/Reader/Token.hpp"
#include "Diduro/Reader/Variable.hpp"
#include "utils/Show.hpp"

namespace diduro::reader {

namespace macro_detail {

namespace ps = utils::parsec;
using St = ps::State<ParserState>;
using R = ps::Reply<term::LNMacro>;

// The failure of a definition that has consumed input, at the offset of its name.
R failAt(St& s, std::size_t offset, std::string text) {
  return R::failure(true,
                    ps::Error::at(offset, ps::MessageKind::Message, s.run->text(std::move(text))));
}

// One definition; its symbol is in the state's signature when it succeeds.
Parser<term::LNMacro> definition() {
  // Static, so the captureless lambda below can use these parsers and each is built only once.
  static const Parser<std::string> name = identifier();
  static const Parser<std::vector<term::LVar>> params = parens(commaSep(lvar()));
  static const Parser<Unit> eq = equalSign();
  static const Parser<term::LNTerm> body = msetterm(false, llit(), fast::llit);
  static const Parser<term::LNMacro> p([](St& s) -> R {
    ps::Do<ParserState> d(s);
    // Taken before the name is read, because reading moves the position on and `failAt` must point
    // back at the name.
    const std::size_t at = s.pos;
    auto n = d(name);
    if (!n) return d.finish<term::LNMacro>(std::nullopt);
    const auto& reserved = reservedBuiltins();
    if (std::find(reserved.begin(), reserved.end(), *n) != reserved.end())
      return failAt(s, at, ReservedBuiltinError(*n).what());
    auto ps_ = d(params);
    if (!ps_) return d.finish<term::LNMacro>(std::nullopt);
    // The set drops repeats, so m(x, x) leaves one variable against two parameters and is refused.
    if (std::set<term::LVar>(ps_->begin(), ps_->end()).size() != ps_->size()) {
      std::string text;
      utils::showString(text, *n);
      return failAt(s, at, text + " have two arguments with the same name.");
    }
    if (!d.skip(eq)) return d.finish<term::LNMacro>(std::nullopt);
    auto b = d(body);
    if (!b) return d.finish<term::LNMacro>(std::nullopt);
    // Looked up only once the body is read, in the signature as it stands before this macro is
    // added.
    if (term::lookupFunSym(d.user().sig, *n)) {
      d.fail("Conflicting name for macro " + *n);
      return d.finish<term::LNMacro>(std::nullopt);
    }
    // Changing a copy leaves the earlier state readable for backtracking: its signature has seen
    // one step fewer and still gives the old value. As the symbol is added only after the body, a
    // macro's own definition cannot make its name known inside that body.
    ParserState next = d.user();
    // The arity is the parameter count, 2 for m(x, y) and 0 for m(), and must be taken before the
    // parameters are moved out below.
    next.sig.add(SigStep::macroSym(
        term::NoEq{*n, static_cast<std::int64_t>(ps_->size()), term::Private, term::Destructor}));
    d.putUser(std::move(next));
    return d.finish(
        std::optional<term::LNMacro>(term::LNMacro{*n, std::move(*ps_), std::move(*b)}));
  });
  return p;
}

}  // namespace macro_detail

// Definitions run left to right on one state, so each body is read with the symbols of the macros
// before it.
Parser<std::vector<term::LNMacro>> macros() {
  namespace ps = utils::parsec;
  static const Parser<std::vector<term::LNMacro>> p =
      ps::then(symbol("macros"), ps::then(colon(), commaSep(macro_detail::definition())));
  return p;
}

std::string getMacroName(const term::LNMacro& m) {
  return m.name;
}

}  // namespace diduro::reader
