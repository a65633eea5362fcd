// The process tree of the process language: actions followed by a continuation, combinators
// joining two subprocesses, and the null process, every node annotated. Processes written by users
// are long chains of actions, so everything that walks a process here (destruction, comparison,
// debug text, encoding) iterates along the continuation and the right subprocess and nests only
// into left subprocesses.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Model/FactType.hpp"
#include "Diduro/Model/Formula.hpp"
#include "Diduro/Plico/Annotation.hpp"
#include "Diduro/Plico/Term.hpp"

namespace diduro {

template <class V>
using PTerm = term::VTerm<term::Name, V>;
template <class V>
using PFact = Fact<PTerm<V>>;
// Conditions and the restrictions of embedded rules: formulas with predicate atoms.
template <class V>
using PFormula = ProtoFormula<SyntacticSugar, Hint, term::Name, V>;

// ---- Actions -----------------------------------------------------------------------------------

struct Rep {
  friend bool operator==(const Rep&, const Rep&) = default;
  friend std::strong_ordering operator<=>(const Rep&, const Rep&) = default;
};
ORVEL_CONSTRUCTOR(Rep)

template <class V>
struct New {
  V var;
  friend bool operator==(const New&, const New&) = default;
  friend auto operator<=>(const New&, const New&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(New, var)
};

template <class V>
struct ChIn {
  std::optional<PTerm<V>> inChan;
  PTerm<V> inMsg;
  std::set<V> inMatch;
  friend bool operator==(const ChIn&, const ChIn&) = default;
  friend auto operator<=>(const ChIn&, const ChIn&) = default;
  ORVEL_RECORD_IN_CLASS(ChIn, inChan, inMsg, inMatch)
};

template <class V>
struct ChOut {
  std::optional<PTerm<V>> chan;
  PTerm<V> msg;
  friend bool operator==(const ChOut&, const ChOut&) = default;
  friend auto operator<=>(const ChOut&, const ChOut&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(ChOut, chan, msg)
};

template <class V>
struct Insert {
  PTerm<V> key;
  PTerm<V> value;
  friend bool operator==(const Insert&, const Insert&) = default;
  friend auto operator<=>(const Insert&, const Insert&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(Insert, key, value)
};

template <class V>
struct Delete {
  PTerm<V> key;
  friend bool operator==(const Delete&, const Delete&) = default;
  friend auto operator<=>(const Delete&, const Delete&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(Delete, key)
};

template <class V>
struct Lock {
  PTerm<V> term;
  friend bool operator==(const Lock&, const Lock&) = default;
  friend auto operator<=>(const Lock&, const Lock&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(Lock, term)
};

template <class V>
struct Unlock {
  PTerm<V> term;
  friend bool operator==(const Unlock&, const Unlock&) = default;
  friend auto operator<=>(const Unlock&, const Unlock&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(Unlock, term)
};

template <class V>
struct Event {
  PFact<V> fact;
  friend bool operator==(const Event&, const Event&) = default;
  friend auto operator<=>(const Event&, const Event&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(Event, fact)
};

template <class V>
struct MSR {
  std::vector<PFact<V>> iPrems;
  std::vector<PFact<V>> iActs;
  std::vector<PFact<V>> iConcs;
  std::vector<PFormula<V>> iRest;
  std::set<V> iMatch;
  friend bool operator==(const MSR&, const MSR&) = default;
  friend auto operator<=>(const MSR&, const MSR&) = default;
  ORVEL_RECORD_IN_CLASS(MSR, iPrems, iActs, iConcs, iRest, iMatch)
};

template <class V>
using PlicoAction = std::variant<Rep, New<V>, ChIn<V>, ChOut<V>, Insert<V>, Delete<V>, Lock<V>,
                                 Unlock<V>, Event<V>, MSR<V>>;

// ---- Combinators -------------------------------------------------------------------------------

struct Parallel {
  friend bool operator==(const Parallel&, const Parallel&) = default;
  friend std::strong_ordering operator<=>(const Parallel&, const Parallel&) = default;
};
ORVEL_CONSTRUCTOR(Parallel)

struct NDC {
  friend bool operator==(const NDC&, const NDC&) = default;
  friend std::strong_ordering operator<=>(const NDC&, const NDC&) = default;
};
ORVEL_CONSTRUCTOR(NDC)

template <class V>
struct Cond {
  PFormula<V> formula;
  friend bool operator==(const Cond&, const Cond&) = default;
  friend auto operator<=>(const Cond&, const Cond&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(Cond, formula)
};

template <class V>
struct CondEq {
  PTerm<V> left;
  PTerm<V> right;
  friend bool operator==(const CondEq&, const CondEq&) = default;
  friend auto operator<=>(const CondEq&, const CondEq&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(CondEq, left, right)
};

template <class V>
struct Lookup {
  PTerm<V> key;
  V var;
  friend bool operator==(const Lookup&, const Lookup&) = default;
  friend auto operator<=>(const Lookup&, const Lookup&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(Lookup, key, var)
};

template <class V>
struct Let {
  PTerm<V> letLeft;
  PTerm<V> letRight;
  std::set<V> letMatch;
  friend bool operator==(const Let&, const Let&) = default;
  friend auto operator<=>(const Let&, const Let&) = default;
  ORVEL_RECORD_IN_CLASS(Let, letLeft, letRight, letMatch)
};

template <class V>
struct ProcessCall {
  std::string name;
  std::vector<PTerm<V>> args;
  friend bool operator==(const ProcessCall&, const ProcessCall&) = default;
  friend auto operator<=>(const ProcessCall&, const ProcessCall&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(ProcessCall, name, args)
};

template <class V>
using ProcessCombinator =
    std::variant<Parallel, NDC, Cond<V>, CondEq<V>, Lookup<V>, Let<V>, ProcessCall<V>>;

// ---- Record accessors --------------------------------------------------------------------------

[[noreturn]] void noRecordSelector(const char* field);

#define ORVEL_PLICO_SELECTOR(FIELD, TYPE, CON)                    \
  template <class V>                                              \
  const auto& FIELD(const TYPE<V>& x) {                           \
    if (const auto* r = std::get_if<CON<V>>(&x)) return r->FIELD; \
    noRecordSelector(#FIELD);                                     \
  }
ORVEL_PLICO_SELECTOR(inChan, PlicoAction, ChIn)
ORVEL_PLICO_SELECTOR(inMsg, PlicoAction, ChIn)
ORVEL_PLICO_SELECTOR(inMatch, PlicoAction, ChIn)
ORVEL_PLICO_SELECTOR(iPrems, PlicoAction, MSR)
ORVEL_PLICO_SELECTOR(iActs, PlicoAction, MSR)
ORVEL_PLICO_SELECTOR(iConcs, PlicoAction, MSR)
ORVEL_PLICO_SELECTOR(iRest, PlicoAction, MSR)
ORVEL_PLICO_SELECTOR(iMatch, PlicoAction, MSR)
ORVEL_PLICO_SELECTOR(letLeft, ProcessCombinator, Let)
ORVEL_PLICO_SELECTOR(letRight, ProcessCombinator, Let)
ORVEL_PLICO_SELECTOR(letMatch, ProcessCombinator, Let)
#undef ORVEL_PLICO_SELECTOR

// ---- Processes ---------------------------------------------------------------------------------

template <class Ann, class V>
class Process;

template <class Ann, class V>
struct ProcessNull {
  Ann ann;
};

template <class Ann, class V>
struct ProcessComb {
  ProcessCombinator<V> comb;
  Ann ann;
  Process<Ann, V> left;
  Process<Ann, V> right;
};

template <class Ann, class V>
struct ProcessAction {
  PlicoAction<V> act;
  Ann ann;
  Process<Ann, V> cont;
};

// A shared, immutable process node with value semantics. Copies share the node; equality and
// order are structural.
template <class Ann, class V>
class Process {
 public:
  using Null = ProcessNull<Ann, V>;
  using Comb = ProcessComb<Ann, V>;
  using Action = ProcessAction<Ann, V>;
  using Node = std::variant<Null, Comb, Action>;
  using Annotation = Ann;
  using Var = V;

  Process(Null n) : n_(std::make_shared<Node>(std::in_place_index<0>, std::move(n))) {}
  Process(Comb c) : n_(std::make_shared<Node>(std::in_place_index<1>, std::move(c))) {}
  Process(Action a) : n_(std::make_shared<Node>(std::in_place_index<2>, std::move(a))) {}

  Process(const Process&) = default;
  Process(Process&&) noexcept = default;
  Process& operator=(const Process& o) {
    Process tmp(o);
    std::swap(n_, tmp.n_);
    return *this;
  }
  Process& operator=(Process&& o) noexcept {
    std::swap(n_, o.n_);
    return *this;
  }
  // Only a last handle needs the walk; every other handle dies inline.
  ~Process() {
    if (n_ && n_.use_count() == 1) release(std::move(n_));
  }

  const Node& node() const { return *n_; }
  std::size_t index() const { return n_->index(); }
  const Null* nullIf() const { return std::get_if<0>(n_.get()); }
  const Comb* combIf() const { return std::get_if<1>(n_.get()); }
  const Action* actionIf() const { return std::get_if<2>(n_.get()); }
  const void* identity() const { return n_.get(); }

  friend bool operator==(const Process& a, const Process& b) { return compare(a, b) == 0; }
  friend std::weak_ordering operator<=>(const Process& a, const Process& b) {
    return compare(a, b);
  }

 private:
  // Constructor first, then the fields in order; the right subprocess and the continuation are
  // compared by going round the loop, so only left subprocesses nest.
  static std::weak_ordering compare(const Process& x, const Process& y);

  // Frees the nodes only this handle owns without recursion: their children are moved to a work
  // list before the node itself goes.
  static void release(std::shared_ptr<const Node>&& root);

  std::shared_ptr<const Node> n_;
};

// Out of the class, so that the explicit instantiation declaration below keeps them out of every
// unit that only holds, copies or compares processes.
template <class Ann, class V>
std::weak_ordering Process<Ann, V>::compare(const Process& x, const Process& y) {
  const Process* a = &x;
  const Process* b = &y;
  while (true) {
    if (a->n_ == b->n_) return std::weak_ordering::equivalent;
    if (a->index() != b->index()) return a->index() <=> b->index();
    if (const Null* na = a->nullIf()) {
      return std::compare_weak_order_fallback(na->ann, b->nullIf()->ann);
    }
    if (const Comb* ca = a->combIf()) {
      const Comb* cb = b->combIf();
      if (auto c = std::compare_weak_order_fallback(ca->comb, cb->comb); c != 0) return c;
      if (auto c = std::compare_weak_order_fallback(ca->ann, cb->ann); c != 0) return c;
      if (auto c = compare(ca->left, cb->left); c != 0) return c;
      a = &ca->right;
      b = &cb->right;
      continue;
    }
    const Action* aa = a->actionIf();
    const Action* ab = b->actionIf();
    if (auto c = std::compare_weak_order_fallback(aa->act, ab->act); c != 0) return c;
    if (auto c = std::compare_weak_order_fallback(aa->ann, ab->ann); c != 0) return c;
    a = &aa->cont;
    b = &ab->cont;
  }
}

template <class Ann, class V>
void Process<Ann, V>::release(std::shared_ptr<const Node>&& root) {
  if (!root || root.use_count() != 1) return;
  std::vector<std::shared_ptr<const Node>> work;
  work.push_back(std::move(root));
  while (!work.empty()) {
    std::shared_ptr<const Node> n = std::move(work.back());
    work.pop_back();
    if (n.use_count() != 1) continue;
    // The node was created mutable and nobody else can reach it any more.
    Node& m = const_cast<Node&>(*n);
    if (auto* c = std::get_if<1>(&m)) {
      if (c->left.n_) work.push_back(std::move(c->left.n_));
      if (c->right.n_) work.push_back(std::move(c->right.n_));
    } else if (auto* a = std::get_if<2>(&m)) {
      if (a->cont.n_) work.push_back(std::move(a->cont.n_));
    }
  }
}

template <class Ann, class V>
Process<Ann, V> processNull(Ann ann) {
  return ProcessNull<Ann, V>{std::move(ann)};
}
template <class Ann, class V>
Process<Ann, V> processComb(ProcessCombinator<V> c, Ann ann, Process<Ann, V> l, Process<Ann, V> r) {
  return ProcessComb<Ann, V>{std::move(c), std::move(ann), std::move(l), std::move(r)};
}
template <class Ann, class V>
Process<Ann, V> processAction(PlicoAction<V> a, Ann ann, Process<Ann, V> k) {
  return ProcessAction<Ann, V>{std::move(a), std::move(ann), std::move(k)};
}

// The annotation of the root node.
template <class Ann, class V>
const Ann& processGetAnnotation(const Process<Ann, V>& p) {
  return std::visit([](const auto& n) -> const Ann& { return n.ann; }, p.node());
}

// The root annotation combined with `a` (the old one first); only the root changes.
template <class Ann, class V>
Process<Ann, V> processAddAnnotation(const Process<Ann, V>& p, const Ann& a) {
  return std::visit(
      [&](auto n) -> Process<Ann, V> {
        n.ann = combine(n.ann, a);
        return n;
      },
      p.node());
}

// ---- Debug text and encoding of processes
// --------------------------------------------------------

// Every field at precedence 11; a subprocess is always parenthesised. Iterates along the right
// subprocess and the continuation.
template <class Ann, class V>
void showsPrec(std::string& out, int prec, const Process<Ann, V>& x) {
  std::size_t closers = 0;
  const Process<Ann, V>* p = &x;
  while (true) {
    if (prec >= utils::kAppPrec) {
      out += '(';
      ++closers;
    }
    prec = utils::kAppPrec;
    if (const auto* n = p->nullIf()) {
      out += "ProcessNull ";
      utils::showsPrec(out, prec, n->ann);
      break;
    }
    if (const auto* c = p->combIf()) {
      out += "ProcessComb ";
      utils::showsPrec(out, prec, c->comb);
      out += ' ';
      utils::showsPrec(out, prec, c->ann);
      out += ' ';
      utils::showsPrec(out, prec, c->left);
      out += ' ';
      p = &c->right;
      continue;
    }
    const auto* a = p->actionIf();
    out += "ProcessAction ";
    utils::showsPrec(out, prec, a->act);
    out += ' ';
    utils::showsPrec(out, prec, a->ann);
    out += ' ';
    p = &a->cont;
  }
  out.append(closers, ')');
}

// Pre-order: the node's tag byte, its action or combinator, its annotation, then the
// subprocesses, the left one completely before the right one.
template <class Ann, class V>
void encode(utils::Encoder& e, const Process<Ann, V>& x) {
  const Process<Ann, V>* p = &x;
  while (true) {
    e.byte(static_cast<std::uint8_t>(p->index()));
    if (const auto* n = p->nullIf()) {
      e.put(n->ann);
      return;
    }
    if (const auto* c = p->combIf()) {
      e.put(c->comb, c->ann);
      encode(e, c->left);
      p = &c->right;
      continue;
    }
    const auto* a = p->actionIf();
    e.put(a->act, a->ann);
    p = &a->cont;
  }
}

template <class Ann, class V>
Process<Ann, V> decode(utils::Decoder& d, utils::Tag<Process<Ann, V>>) {
  using P = Process<Ann, V>;
  struct Pending {
    std::variant<PlicoAction<V>, ProcessCombinator<V>> head;
    Ann ann;
    std::optional<P> left;
  };
  std::vector<Pending> pending;
  std::optional<P> result;
  while (!result) {
    const std::size_t tag = d.tag(3);
    if (tag == 0) {
      result.emplace(ProcessNull<Ann, V>{d.get<Ann>()});
    } else if (tag == 1) {
      auto c = d.get<ProcessCombinator<V>>();
      auto ann = d.get<Ann>();
      P left = decode(d, utils::Tag<P>{});
      pending.push_back(Pending{std::move(c), std::move(ann), std::move(left)});
    } else {
      auto a = d.get<PlicoAction<V>>();
      auto ann = d.get<Ann>();
      pending.push_back(Pending{std::move(a), std::move(ann), std::nullopt});
    }
  }
  while (!pending.empty()) {
    Pending f = std::move(pending.back());
    pending.pop_back();
    if (f.left) {
      result.emplace(ProcessComb<Ann, V>{std::get<1>(std::move(f.head)), std::move(f.ann),
                                         std::move(*f.left), std::move(*result)});
    } else {
      result.emplace(ProcessAction<Ann, V>{std::get<0>(std::move(f.head)), std::move(f.ann),
                                           std::move(*result)});
    }
  }
  return std::move(*result);
}

// The process of rule attributes, process definitions and theory items.
using PlainProcess = Process<ProcessParsedAnnotation, PlicoLVar>;
using PlainAction = PlicoAction<PlicoLVar>;
using PlainCombinator = ProcessCombinator<PlicoLVar>;
using PlicoFormula = PFormula<PlicoLVar>;
// Every theory holds these: their members are compiled once, in Instances.cpp.
extern template class Process<ProcessParsedAnnotation, PlicoLVar>;
extern template class ProtoFormula<SyntacticSugar, Hint, term::Name, PlicoLVar>;

// ---- Positions ---------------------------------------------------------------------------------

// From the root: 1 to a left subprocess or a continuation, 2 to a right subprocess.
using ProcessPosition = std::vector<int>;

ProcessPosition lhsP(const ProcessPosition& p);
ProcessPosition rhsP(const ProcessPosition& p);
// Whether the node at `a` lies in the subtree at `b`.
bool descendant(const ProcessPosition& a, const ProcessPosition& b);
std::string prettyPosition(const ProcessPosition& p);

// ---- The let-capture check's error -------------------------------------------------------------

enum class CapturedTag { CapturedIn, CapturedLookup, CapturedNew };
using enum CapturedTag;
ORVEL_ENUM(CapturedTag, CapturedIn, CapturedLookup, CapturedNew)

struct CapturedEx {
  CapturedTag tag;
  PlicoLVar var;
  friend bool operator==(const CapturedEx&, const CapturedEx&) = default;
  friend auto operator<=>(const CapturedEx&, const CapturedEx&) = default;
};
ORVEL_CONSTRUCTOR(CapturedEx, tag, var)

// Raised by the substitution into processes; what() is the debug text.
class LetExceptions : public std::exception {
 public:
  explicit LetExceptions(CapturedEx e);
  const CapturedEx& value() const noexcept { return value_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  CapturedEx value_;
  std::string text_;
};

}  // namespace diduro
