// Module text generation. The builtin theories are fixed texts: their equations were checked with
// Maude's own variant computation (a finite variant set for every term tried), and the AC
// extension equations that make narrowing complete modulo AC are part of them.
#include "term/maude/Module.hpp"

#include "utils/Fatal.hpp"

namespace term::maude {

namespace {

// Fresh, Pub and TNat lie below Msg, but Node and MList only below Top, so a Msg variable is never
// bound to a node or a list. `cons` takes Top, which lets one list hold terms of every sort here.
// The Nat under `c`, `f`, `p`, `n` and `d` is an index into a list of names (see EquationWriter).
constexpr std::string_view kHeader =
    "fmod THY is\n"
    "  protecting NAT .\n"
    "  sorts Top Msg Node Fresh Pub TNat MList .\n"
    "  subsort Fresh Pub TNat < Msg .\n"
    "  subsort Msg Node MList < Top .\n"
    "  op c : Nat -> Msg [ctor] .\n"
    "  op f : Nat -> Fresh [ctor] .\n"
    "  op p : Nat -> Pub [ctor] .\n"
    "  op n : Nat -> TNat [ctor] .\n"
    "  op d : Nat -> Node [ctor] .\n"
    "  op nil : -> MList [ctor] .\n"
    "  op cons : Top MList -> MList [ctor] .\n";

constexpr std::string_view kDiff = "  op diff : Msg Msg -> Msg .\n";

// The abelian group with inverses collected under one `inv` of a product: finite variant
// property holds for this presentation, unlike the one that distributes `inv` over products.
// DH_neutral (`dhn`) is the neutral element of the group it exponentiates: any power of it is
// itself. Bilinear pairing produces exponentiations and products, so it always brings this block.
constexpr std::string_view kDH =
    "  op exp : Msg Msg -> Msg .\n"
    "  op mult : Msg Msg -> Msg [assoc comm] .\n"
    "  op inv : Msg -> Msg .\n"
    "  op one : -> Msg .\n"
    "  op dhn : -> Msg .\n"
    "  eq exp(exp(X:Msg, Y:Msg), Z:Msg) = exp(X:Msg, mult(Y:Msg, Z:Msg)) [variant] .\n"
    "  eq exp(X:Msg, one) = X:Msg [variant] .\n"
    "  eq exp(dhn, X:Msg) = dhn [variant] .\n"
    "  eq mult(X:Msg, one) = X:Msg [variant] .\n"
    "  eq inv(one) = one [variant] .\n"
    "  eq inv(inv(X:Msg)) = X:Msg [variant] .\n"
    "  eq mult(X:Msg, inv(X:Msg)) = one [variant] .\n"
    "  eq mult(X:Msg, inv(X:Msg), Y:Msg) = Y:Msg [variant] .\n"
    "  eq mult(inv(X:Msg), inv(Y:Msg)) = inv(mult(X:Msg, Y:Msg)) [variant] .\n"
    "  eq mult(inv(X:Msg), inv(Y:Msg), Z:Msg) = mult(inv(mult(X:Msg, Y:Msg)), Z:Msg) [variant] .\n"
    "  eq mult(X:Msg, inv(mult(X:Msg, Y:Msg))) = inv(Y:Msg) [variant] .\n"
    "  eq mult(X:Msg, inv(mult(X:Msg, Y:Msg)), Z:Msg) = mult(inv(Y:Msg), Z:Msg) [variant] .\n"
    "  eq inv(mult(inv(X:Msg), Y:Msg)) = mult(X:Msg, inv(Y:Msg)) [variant] .\n";

// Uses `mult`, `one` and `exp` from kDH and cannot stand without it. As `em` is commutative, one
// equation covers a `pmult` on either side: em(Q, pmult(a, P)) becomes exp(em(P, Q), a).
constexpr std::string_view kBP =
    "  op pmult : Msg Msg -> Msg .\n"
    "  op em : Msg Msg -> Msg [comm] .\n"
    "  eq pmult(X:Msg, pmult(Y:Msg, Z:Msg)) = pmult(mult(X:Msg, Y:Msg), Z:Msg) [variant] .\n"
    "  eq pmult(one, X:Msg) = X:Msg [variant] .\n"
    "  eq em(pmult(X:Msg, Y:Msg), Z:Msg) = exp(em(Y:Msg, Z:Msg), X:Msg) [variant] .\n";

// The last equation cancels a pair inside a longer sum: xor(a, b, a) matches with X = a and Y = b
// and gives b.
constexpr std::string_view kXor =
    "  op xor : Msg Msg -> Msg [assoc comm] .\n"
    "  op zero : -> Msg .\n"
    "  eq xor(X:Msg, zero) = X:Msg [variant] .\n"
    "  eq xor(X:Msg, X:Msg) = zero [variant] .\n"
    "  eq xor(X:Msg, X:Msg, Y:Msg) = Y:Msg [variant] .\n";

constexpr std::string_view kMultiset = "  op mun : Msg Msg -> Msg [assoc comm] .\n";

// Sums stay within TNat, so they fit variables of TNat, Msg and Top but not of Pub or Fresh.
constexpr std::string_view kNat =
    "  op tplus : TNat TNat -> TNat [assoc comm] .\n"
    "  op tone : -> TNat .\n";

bool isAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The free symbols that a builtin block declares itself, with their fixed Maude names.
struct Builtin {
  NoEq sym;
  std::string name;
};

// Must agree with the block texts: a name listed here has to be the one its block declares. The
// exponentiation symbols come with `bp` alone too, since kDH is then written as well. AC and C
// symbols are not NoEq, so the SymbolTable constructor adds them itself.
std::vector<Builtin> blockSymbols(const ModuleDesc& s) {
  std::vector<Builtin> out;
  if (s.dh || s.bp) {
    out.push_back({expSym(), "exp"});
    out.push_back({invSym(), "inv"});
    out.push_back({oneSym(), "one"});
    out.push_back({dhNeutralSym(), "dhn"});
  }
  if (s.bp) out.push_back({pmultSym(), "pmult"});
  if (s.xor_) out.push_back({zeroSym(), "zero"});
  if (s.nat) out.push_back({natOneSym(), "tone"});
  if (s.diff) out.push_back({diffSym(), "diff"});
  return out;
}

// Arity 0 declares a constant: "op u0xk : -> Msg .".
std::string opDecl(const std::string& name, std::int64_t arity) {
  std::string s = "  op " + name + " :";
  for (std::int64_t i = 0; i < arity; ++i) s += " Msg";
  return s + " -> Msg .\n";
}

// Equation sides over `X<k>:<Sort>` variables, numbered by first occurrence in the equation.
class EquationWriter {
 public:
  // `names_` belongs to the caller and is shared by all equations, so a name keeps its index
  // across them. `vars_` is the writer's own, so each equation starts again at X0.
  EquationWriter(const SymbolTable& syms, std::vector<Name>& names) : syms_(syms), names_(names) {}

  void term(std::string& out, const LNTerm& t) {
    auto leaf = [this](std::string& o, const Lit<Name, LVar>& l) {
      if (const LVar* v = l.varIf()) {
        // A new variable gets the count so far, a known one keeps its number: f(x, y) = x uses X0
        // and X1 on the left and X0 again on the right. Both sides must therefore go through the
        // same writer.
        auto [it, fresh] = vars_.try_emplace(*v, vars_.size());
        o += "X" + std::to_string(it->second) + ":" + std::string(maudeSort(v->sort));
        return;
      }
      const Name& n = l.getCon();
      // The position in `names_` is the constant's number. With one name listed, a second, public
      // one is appended and written as p(1).
      std::size_t k = 0;
      while (k < names_.size() && !(names_[k] == n)) ++k;
      if (k == names_.size()) names_.push_back(n);
      o += std::string(nameConstructor(sortOfName(n))) + "(" + std::to_string(k) + ")";
    };
    writeMaudeTerm(out, syms_, t, leaf);
  }

 private:
  const SymbolTable& syms_;
  std::vector<Name>& names_;
  std::map<LVar, std::size_t> vars_;
};

}  // namespace

// These names must be sorts declared in kHeader; `sortOfMaude` is the inverse.
std::string_view maudeSort(LSort s) {
  switch (s) {
    case LSortPub:
      return "Pub";
    case LSortFresh:
      return "Fresh";
    case LSortMsg:
      return "Msg";
    case LSortNode:
      return "Node";
    case LSortNat:
      return "TNat";
  }
  utils::unreachable("maudeSort");
}

// Top and MList are declared in the module too but match no LSort, so they give nullopt like an
// unknown name.
std::optional<LSort> sortOfMaude(std::string_view s) {
  if (s == "Pub") return LSortPub;
  if (s == "Fresh") return LSortFresh;
  if (s == "Msg") return LSortMsg;
  if (s == "Node") return LSortNode;
  if (s == "TNat") return LSortNat;
  return std::nullopt;
}

// Each letter is the kHeader operator whose result is the sort that `maudeSort` gives;
// `sortOfNameConstructor` reads it back.
std::string_view nameConstructor(LSort s) {
  switch (s) {
    case LSortPub:
      return "p";
    case LSortFresh:
      return "f";
    case LSortMsg:
      return "c";
    case LSortNode:
      return "d";
    case LSortNat:
      return "n";
  }
  utils::unreachable("nameConstructor");
}

std::optional<LSort> sortOfNameConstructor(std::string_view op) {
  if (op == "p") return LSortPub;
  if (op == "f") return LSortFresh;
  if (op == "c") return LSortMsg;
  if (op == "d") return LSortNode;
  if (op == "n") return LSortNat;
  return std::nullopt;
}

// The name is copied into the first map before it is moved into the second; the other order would
// store an emptied key.
void SymbolTable::add(const FunSym& f, std::string maudeName) {
  fromMaude_.emplace(maudeName, f);
  toMaude_.emplace(f, std::move(maudeName));
}

// Symbols are registered before the equations are written, because writing a term looks up its
// symbols and an unregistered one is fatal.
SymbolTable::SymbolTable(const ModuleDesc& desc) {
  std::vector<Builtin> builtins = blockSymbols(desc);
  auto isBlockSymbol = [&](const NoEq& f) {
    for (const auto& b : builtins)
      if (b.sym == f) return true;
    return false;
  };
  std::string ops;
  std::size_t user = 0;
  for (const NoEq& f : desc.noEqSyms) {
    // The block declares this symbol under its fixed name, so a declaration here would give it a
    // second operator.
    if (isBlockSymbol(f)) continue;
    std::string name;
    if (f == pairSym()) {
      name = "pair";
    } else if (f == fstSym()) {
      name = "fst";
    } else if (f == sndSym()) {
      name = "snd";
    } else {
      // The counter keeps names apart when dropping characters makes them alike: h_1 and h1 become
      // u0xh1 and u1xh1. The `x` ends the counter; without it, counter 1 with name 2a and counter
      // 12 with name a would both read u12a.
      name = "u" + std::to_string(user++) + "x";
      for (char c : f.name)
        if (isAlnum(c)) name += c;
    }
    add(FunSym(f), name);
    ops += opDecl(name, f.arity);
  }
  // Registered for lookup only; their declarations are in the block texts.
  for (const auto& b : builtins) add(FunSym(b.sym), b.name);
  // These conditions must match those that append the blocks below, or a symbol would have a name
  // that the module does not declare.
  if (desc.dh || desc.bp) add(FunSym(AC{Mult}), "mult");
  if (desc.bp) add(FunSym(C{EMap}), "em");
  if (desc.xor_) add(FunSym(AC{Xor}), "xor");
  if (desc.multiset) add(FunSym(AC{Union}), "mun");
  if (desc.nat) add(FunSym(AC{NatPlus}), "tplus");

  std::string eqs;
  for (const auto& [lhs, rhs] : desc.equations) {
    // A new writer for each equation restarts the variable numbers, while `moduleNames_` goes on
    // growing. Passing `*this` from the constructor works because the symbol maps are already
    // filled.
    EquationWriter w(*this, moduleNames_);
    eqs += "  eq ";
    w.term(eqs, lhs);
    eqs += " = ";
    w.term(eqs, rhs);
    eqs += " [variant] .\n";
  }

  moduleText_ = std::string(kHeader) + ops;
  if (desc.diff) moduleText_ += kDiff;
  // One test for both switches, so the block appears once even when both are set.
  if (desc.dh || desc.bp) moduleText_ += kDH;
  if (desc.bp) moduleText_ += kBP;
  if (desc.xor_) moduleText_ += kXor;
  if (desc.multiset) moduleText_ += kMultiset;
  if (desc.nat) moduleText_ += kNat;
  moduleText_ += eqs;
  moduleText_ += "endfm\n";
}

const std::string& SymbolTable::maudeName(const FunSym& f) const {
  auto it = toMaude_.find(f);
  if (it == toMaude_.end()) {
    utils::fatal("Maude: function symbol not in the signature: " + showFunSymName(f));
  }
  return it->second;
}

// An unknown name gives null, unlike `maudeName`, which ends in a fatal error. The pointer leads
// into the table's own map, so it must not outlive the table.
const FunSym* SymbolTable::symbol(std::string_view maudeName) const {
  auto it = fromMaude_.find(maudeName);
  return it == fromMaude_.end() ? nullptr : &it->second;
}

}  // namespace term::maude
