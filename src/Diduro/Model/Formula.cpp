// The non-generic parts of trace formulas: bounded enumeration and the removal of predicate atoms.
#include "Diduro/Model/Formula.hpp"

#include <string>
#include <vector>

namespace diduro {

namespace {

[[noreturn]] void badEnum(std::string_view type, std::string_view op) {
  utils::fatal("Enum." + std::string(type) + "." + std::string(op) + ": bad argument");
}

}  // namespace

Connective succConnective(Connective c) {
  if (c == Connective::Iff) badEnum("Connective", "succ");
  return static_cast<Connective>(static_cast<int>(c) + 1);
}
Connective predConnective(Connective c) {
  if (c == Connective::And) badEnum("Connective", "pred");
  return static_cast<Connective>(static_cast<int>(c) - 1);
}
Connective toConnective(const utils::Integer& i) {
  if (i < 0 || i > 3) badEnum("Connective", "toEnum");
  return static_cast<Connective>(i.asInt64());
}
Quantifier succQuantifier(Quantifier q) {
  if (q == Quantifier::Ex) badEnum("Quantifier", "succ");
  return Quantifier::Ex;
}
Quantifier predQuantifier(Quantifier q) {
  if (q == Quantifier::All) badEnum("Quantifier", "pred");
  return Quantifier::All;
}
Quantifier toQuantifier(const utils::Integer& i) {
  if (i < 0 || i > 1) badEnum("Quantifier", "toEnum");
  return static_cast<Quantifier>(i.asInt64());
}

std::vector<int> enumIndexRange(int count, int from, std::optional<int> then,
                                std::optional<int> to) {
  std::vector<int> out;
  const int step = then ? *then - from : 1;
  if (step == 0) {
    // Counting in steps of zero never ends; one element is the finite reading.
    if (!to || *to >= from) out.push_back(from);
    return out;
  }
  const int limit = to ? *to : (step > 0 ? count - 1 : 0);
  if (step > 0) {
    for (int i = from; i <= limit; i += step) out.push_back(i);
  } else {
    for (int i = from; i >= limit; i += step) out.push_back(i);
  }
  return out;
}

// Every formula read goes through here once, a lemma of a hundred thousand conjuncts included: a
// post-order walk whose stack holds a pointer and a flag per level, the converted operands waiting
// on a second stack, rather than the general walk's frames.
std::optional<LNFormula> toLNFormula(const SyntacticLNFormula& f) {
  struct Entry {
    const SyntacticLNFormula* node;
    bool entered;
  };
  std::vector<Entry> todo{{&f, false}};
  std::vector<LNFormula> done;
  while (!todo.empty()) {
    Entry& e = todo.back();
    const SyntacticLNFormula& g = *e.node;
    if (!e.entered) {
      switch (g.index()) {
        case 0: {
          // Atoms in formula order: the first predicate atom ends the walk.
          if (isSyntacticSugar(*g.ifAto())) return std::nullopt;
          done.push_back(LNFormula::ato(toAtom(*g.ifAto())));
          todo.pop_back();
          continue;
        }
        case 1:
          done.push_back(LNFormula::tf(g.ifTF()->value));
          todo.pop_back();
          continue;
        case 2:
          e.entered = true;
          todo.push_back({&g.ifNot()->operand, false});
          continue;
        case 3: {
          e.entered = true;
          const auto& c = *g.ifConn();
          todo.push_back({&c.right, false});
          todo.push_back({&c.left, false});
          continue;
        }
        default:
          e.entered = true;
          todo.push_back({&g.ifQua()->body, false});
          continue;
      }
    }
    todo.pop_back();
    LNFormula last = std::move(done.back());
    done.pop_back();
    switch (g.index()) {
      case 2:
        done.push_back(LNFormula::neg(std::move(last)));
        break;
      case 3: {
        LNFormula left = std::move(done.back());
        done.pop_back();
        done.push_back(LNFormula::conn(g.ifConn()->conn, std::move(left), std::move(last)));
        break;
      }
      default:
        done.push_back(LNFormula::qua(g.ifQua()->qua, g.ifQua()->hint, std::move(last)));
        break;
    }
  }
  return std::move(done.back());
}

LNFormula applyMacroInFormula(const std::vector<term::LNMacro>& macros, const LNFormula& f) {
  if (macros.empty()) return f;
  std::vector<term::BNMacro> bn;
  bn.reserve(macros.size());
  for (const auto& m : macros) bn.push_back(term::lnMacroToBNMacro(m));
  return mapAtoms(
      [&](const utils::Integer&, const LNAtom& a) {
        return mapAtomTermsSame([&](const term::BLTerm& t) { return term::applyMacros(bn, t); }, a);
      },
      f);
}

}  // namespace diduro
