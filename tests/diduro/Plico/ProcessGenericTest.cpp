// Generic traversal of process values: which children each constructor has and in which order,
// the fold, queries and maps over them, building from a constructor description, and the casts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Plico/Generic.hpp"
#include "tests/diduro/Plico/PlicoBuild.hpp"

namespace diduro {
namespace process_generic_test {

using namespace plico_test;  // NOLINT(google-build-using-namespace)
using Comb = PlainProcess::Comb;
using Act = PlainProcess::Action;

// The kind of a child, as a short word.
struct Kind {
  // The argument is used for its type alone, so one functor serves children of different types. T
  // is deduced without const or reference, which the exact comparisons in of() rely on.
  template <class T>
  std::string operator()(const T&) const {
    // Forwarding to of() keeps the words identical for a child that exists and for one that is
    // still to be built, as in Supply below.
    return of<T>();
  }
  // Callable without a value: Supply has a type tag and no child yet, but must record the same
  // word.
  template <class T>
  static std::string of() {
    // The comparisons are exact, with no conversions: an optional term is "chan" and a plain term
    // "term", which is how the tables tell a channel from a message. No table row contains
    // "other", so a child of an unlisted type shows up as a mismatch.
    if constexpr (std::is_same_v<T, PlicoLVar>)
      return "var";
    else if constexpr (std::is_same_v<T, PlicoTerm>)
      return "term";
    else if constexpr (std::is_same_v<T, std::optional<PlicoTerm>>)
      return "chan";
    else if constexpr (std::is_same_v<T, MatchVars>)
      return "match";
    else if constexpr (std::is_same_v<T, PlicoFact>)
      return "fact";
    else if constexpr (std::is_same_v<T, std::vector<PlicoFact>>)
      return "facts";
    else if constexpr (std::is_same_v<T, PlicoFormula>)
      return "formula";
    else if constexpr (std::is_same_v<T, std::vector<PlicoFormula>>)
      return "formulas";
    else if constexpr (std::is_same_v<T, std::vector<PlicoTerm>>)
      return "terms";
    else if constexpr (std::is_same_v<T, std::string>)
      return "name";
    else if constexpr (std::is_same_v<T, ProcessParsedAnnotation>)
      return "ann";
    else if constexpr (std::is_same_v<T, PA>)
      return "action";
    else if constexpr (std::is_same_v<T, PC>)
      return "comb";
    else if constexpr (std::is_same_v<T, PP>)
      return "process";
    else
      return "other";
  }
};

using Words = std::vector<std::string>;

// A value of each constructor of the three types, with its children's kinds in visiting order.
template <class T>
struct Row {
  T value;
  // One word per immediate child; the children of a subprocess are not listed, just "process" for
  // the whole of it.
  Words children;
};

// Rows must follow the constructor indices, because checkQueries numbers them from 1 as it walks
// the table. MSR must also stay last: the unfold test takes its expected fields from
// actions().back().
const std::vector<Row<PA>>& actions() {
  static const std::vector<Row<PA>> rows = {
      {Rep{}, {}},
      {newA(pv("n")), {"var"}},
      {in(c("m"), {pv("x")}), {"chan", "term", "match"}},
      {out(c("m")), {"chan", "term"}},
      {Insert<PlicoLVar>{c("k"), c("v")}, {"term", "term"}},
      {Delete<PlicoLVar>{c("k")}, {"term"}},
      {Lock<PlicoLVar>{c("k")}, {"term"}},
      {Unlock<PlicoLVar>{c("k")}, {"term"}},
      {event(fact("A", {})), {"fact"}},
      {MSR<PlicoLVar>{{fact("P", {})}, {}, {}, {}, {}},
       {"facts", "facts", "facts", "formulas", "match"}},
  };
  return rows;
}
// The same row order rule holds here: Parallel has index 1 and ProcessCall index 7. An empty match
// set or argument list still counts as one child, so Let has three children and ProcessCall two.
const std::vector<Row<PC>>& combinators() {
  static const std::vector<Row<PC>> rows = {
      {Parallel{}, {}},
      {NDC{}, {}},
      {Cond<PlicoLVar>{feq(fcon("a"), fcon("b"))}, {"formula"}},
      {CondEq<PlicoLVar>{c("a"), c("b")}, {"term", "term"}},
      {Lookup<PlicoLVar>{c("k"), pv("x")}, {"term", "var"}},
      {Let<PlicoLVar>{c("a"), c("b"), {}}, {"term", "term", "match"}},
      {ProcessCall<PlicoLVar>{"P", {}}, {"name", "terms"}},
  };
  return rows;
}
// The annotation comes after the action or combinator and before the subprocesses. A null process
// has the annotation as its one child.
const std::vector<Row<PP>>& processes() {
  static const std::vector<Row<PP>> rows = {
      {nil(), {"ann"}},
      {comb(PC(Parallel{}), nil(), act(Rep{}, nil())), {"comb", "ann", "process", "process"}},
      {act(out(c("a")), nil()), {"action", "ann", "process"}},
  };
  return rows;
}

// Every query over the children sees them in the same order: the table's.
template <class T>
void checkQueries(const std::vector<Row<T>>& rows) {
  // Constructor indices start at 1, so the first row must report 1 and, in the action table, the
  // tenth row (MSR) must report 10. A row out of place fails here.
  int expectedIndex = 1;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(toConstr(row.value).name));
    EXPECT_EQ(toConstr(row.value).index, expectedIndex++);
    // Addresses are compared: the constructor description must point back to the very object that
    // dataTypeOf returns, not to an equal copy.
    EXPECT_EQ(&dataTypeOf(row.value), toConstr(row.value).dataType);
    EXPECT_EQ(gmapQ<std::string>(Kind{}, row.value), row.children);

    // The second lambda turns the constructor into the starting value and the first appends one
    // child at a time. For an event the result is "Event fact", so a wrong start and a wrong order
    // are both visible.
    std::string folded =
        gfoldl([](std::string acc, const auto& c) { return acc + " " + Kind{}(c); },
               [](const ConstrDesc& c) { return std::string(c.name); }, row.value);
    std::string expected(toConstr(row.value).name);
    for (const auto& w : row.children) expected += " " + w;
    EXPECT_EQ(folded, expected);

    // This operator is neither commutative nor associative, so the text shows the nesting as well
    // as the order. For children term, term the left fold gives "((r+term)+term)" and the right
    // fold "(term+(term+r))".
    auto op = [](std::string a, std::string b) { return "(" + a + "+" + b + ")"; };
    std::string l = "r", r = "r";
    for (const auto& w : row.children) l = op(l, w);
    // The right fold starts at the last child, hence the reverse walk, and puts the child on the
    // left of the accumulator.
    for (auto it = row.children.rbegin(); it != row.children.rend(); ++it) r = op(*it, r);
    EXPECT_EQ(gmapQl(op, std::string("r"), Kind{}, row.value), l);
    EXPECT_EQ(gmapQr(op, std::string("r"), Kind{}, row.value), r);

    // Child positions count from 0, unlike constructor indices. The size itself is therefore the
    // first invalid position; for a constructor without children, such as Rep, position 0 already
    // throws.
    for (int i = 0; i < static_cast<int>(row.children.size()); ++i)
      EXPECT_EQ(gmapQi<std::string>(i, Kind{}, row.value), row.children[i]);
    EXPECT_THROW(gmapQi<std::string>(static_cast<int>(row.children.size()), Kind{}, row.value),
                 utils::FatalError);
    EXPECT_THROW(gmapQi<std::string>(-1, Kind{}, row.value), utils::FatalError);

    // The identity map keeps the value; a map that fails everywhere fails unless there is no
    // child to try.
    EXPECT_EQ(gmapT([](const auto& c) { return c; }, row.value), row.value);
    // Wrapping each child in an optional makes every step succeed, so the result must hold the
    // original value.
    EXPECT_EQ(gmapM([](const auto& c) { return std::optional(c); }, row.value), row.value);
    // The result type has to be an optional of the child's own type, so const and reference are
    // stripped from decltype(c) first.
    auto fail = [](const auto& c) -> std::optional<std::remove_cvref_t<decltype(c)>> {
      return std::nullopt;
    };
    // With no children there is no step that could fail, so gmapM succeeds for Rep, Parallel and
    // NDC and yields nothing for the other rows.
    EXPECT_EQ(gmapM(fail, row.value).has_value(), row.children.empty());
    // Unlike gmapM, gmapMp and gmapMo need at least one successful step, so they yield nothing
    // even for a constructor without children.
    EXPECT_FALSE(gmapMp(fail, row.value));
    EXPECT_FALSE(gmapMo(fail, row.value));
  }
}

TEST(PlicoGeneric, ChildrenInOrderForEveryQuery) {
  checkQueries(actions());
  checkQueries(combinators());
  checkQueries(processes());
  EXPECT_EQ(processCombinatorDataType().name, "Diduro.Plico.Process.ProcessCombinator");
  EXPECT_EQ(processDataType().name, "Diduro.Plico.Process.Process");
}

// A step that replaces terms by the constant z and fails on every other child, counting calls.
struct OnTerms {
  // Held by reference, so that copies of the functor add to the caller's counter and the const
  // call operator can still change it. The caller resets it between checks.
  int& calls;
  template <class T>
  std::optional<T> operator()(const T&) const {
    // Counted before the type is examined, so failed attempts are included.
    ++calls;
    // An optional channel is a different type from PlicoTerm and therefore fails, even when it
    // holds a term.
    if constexpr (std::is_same_v<T, PlicoTerm>)
      return c("z");
    else
      return std::nullopt;
  }
};

TEST(PlicoGeneric, Maps) {
  // gmapT replaces the children and keeps the constructor; subprocesses are children, so a map
  // over a process reaches one level only.
  const PP inner = act(out(c("a")), nil());
  // The left branch differs from nil, so its replacement is visible, and the annotation is not
  // empty, so losing it would be noticed.
  const PP p = comb(PC(Parallel{}), inner, nil(), ann({"P"}, std::nullopt));
  const PP flat = gmapT(
      [](const auto& x) {
        using T = std::remove_cvref_t<decltype(x)>;
        // Both branches have type PP and become nil; the combinator and the annotation go through
        // the other branch unchanged.
        if constexpr (std::is_same_v<T, PP>)
          return nil();
        else
          return x;
      },
      p);
  EXPECT_EQ(flat, comb(PC(Parallel{}), nil(), nil(), ann({"P"}, std::nullopt)));
  // The continuation's identity is compared instead of its content, so an equal but rebuilt
  // subprocess would not be enough.
  EXPECT_EQ(gmapT([](const auto& x) { return x; }, inner).actionIf()->cont.identity(),
            inner.actionIf()->cont.identity());

  int calls = 0;
  const PA insert = Insert<PlicoLVar>{c("a"), c("b")};
  const PA zz = Insert<PlicoLVar>{c("z"), c("z")};
  // Both fields of the insert are plain terms, so both steps succeed and two calls are counted.
  EXPECT_EQ(gmapM(OnTerms{calls}, insert), zz);
  EXPECT_EQ(calls, 2);

  // gmapM stops at the first failure: the match set after the channel is never tried.
  calls = 0;
  // The channel is the first child and is not a plain term, so the sequence ends after one call
  // and without a result.
  EXPECT_FALSE(gmapM(OnTerms{calls}, PA(in(c("m"), {pv("x")}))));
  EXPECT_EQ(calls, 1);

  // gmapMp tries every child and keeps those that fail; gmapMo stops after the first success.
  calls = 0;
  // The three calls are channel (fails, kept), message (becomes z) and match set (fails, kept).
  // One success is enough for a result.
  EXPECT_EQ(gmapMp(OnTerms{calls}, PA(in(c("m"), {pv("x")}))), PA(in(c("z"), {pv("x")})));
  EXPECT_EQ(calls, 3);
  calls = 0;
  // The first term is replaced and the second is left as b without a call to the step.
  EXPECT_EQ(gmapMo(OnTerms{calls}, insert), PA(Insert<PlicoLVar>{c("z"), c("b")}));
  EXPECT_EQ(calls, 1);
  calls = 0;
  EXPECT_EQ(gmapMp(OnTerms{calls}, insert), zz);
  EXPECT_EQ(calls, 2);
  calls = 0;
  // The single child is a variable: it is tried once and fails, and with no success at all there
  // is no result.
  EXPECT_FALSE(gmapMp(OnTerms{calls}, PA(newA(pv("n")))));
  EXPECT_EQ(calls, 1);
}

// Supplies a field of each type and records the kinds asked for.
struct Supply {
  // A reference to the caller's list; it has to be cleared before each build, or the kinds of
  // earlier builds remain in it.
  Words& asked;
  template <class T>
  T operator()(utils::Tag<T>) const {
    // Recording happens once per requested field, so the list shows both which fields the builder
    // asks for and in which order.
    asked.push_back(Kind::of<T>());
    // Other types get a value-initialised field: empty lists and sets, and for an action or
    // combinator the Rep and Parallel that the process checks below expect.
    if constexpr (std::is_same_v<T, PP>)
      return nil();
    else if constexpr (std::is_same_v<T, PlicoTerm>)
      return c("k");
    else if constexpr (std::is_same_v<T, PlicoFormula>)
      return feq(fcon("k"), fcon("k"));
    else
      return T{};
  }
};

TEST(PlicoGeneric, UnfoldSelectsByIndexAndTheLastOutOfRange) {
  Words asked;
  const Supply k{asked};
  // Copies the first constructor's description and changes the index alone. The name in it stays
  // that of the first constructor, so a correct result shows that gunfold goes by the index.
  auto at = [](const DataTypeDesc& d, int i) {
    ConstrDesc c = d.constrs[0];
    c.index = i;
    return c;
  };
  struct Case {
    int index;
    std::string constr;
    Words fields;
  };
  // Index 10 is MSR's own; 0 and 11 lie on either side of the valid range 1 to 10 and must select
  // MSR as well.
  for (const Case& c : std::vector<Case>{{3, "ChIn", {"chan", "term", "match"}},
                                         {1, "Rep", {}},
                                         {0, "MSR", actions().back().children},
                                         {10, "MSR", actions().back().children},
                                         {11, "MSR", actions().back().children}}) {
    asked.clear();
    const PA a = gunfold<PA>(k, at(plicoActionDataType(), c.index));
    EXPECT_EQ(toConstr(a).name, c.constr) << c.index;
    EXPECT_EQ(asked, c.fields) << c.index;
  }
  // Seven combinators exist, so 7 is ProcessCall itself while 0 and 8 are out of range.
  for (int i : {0, 7, 8}) {
    asked.clear();
    EXPECT_EQ(toConstr(gunfold<PC>(k, at(processCombinatorDataType(), i))).name, "ProcessCall");
    EXPECT_EQ(asked, (Words{"name", "terms"}));
  }
  asked.clear();
  // The supplied combinator is a default PC, which equals Parallel, and both subprocesses are nil.
  EXPECT_EQ(gunfold<PP>(k, at(processDataType(), 2)), comb(PC(Parallel{}), nil(), nil()));
  EXPECT_EQ(asked, (Words{"comb", "ann", "process", "process"}));
  // Index 3 is the action node; -1 and 4 fall outside 1 to 3 and build the same thing.
  for (int i : {-1, 3, 4}) {
    asked.clear();
    EXPECT_EQ(gunfold<PP>(k, at(processDataType(), i)), act(Rep{}, nil()));
    EXPECT_EQ(asked, (Words{"action", "ann", "process"}));
  }
  // The description is a valid one in both calls; the representation passed as the third argument
  // is what makes gunfold throw.
  EXPECT_THROW(gunfold<PA>(k, plicoActionDataType().constrs[0], ConstrRep::IntRep),
               utils::FatalError);
  EXPECT_THROW(gunfold<PP>(k, processDataType().constrs[0], ConstrRep::CharRep), utils::FatalError);
}

// A substitution, over untyped or typed variables, is one constructor with its map as the field.
TEST(PlicoGeneric, SubstitutionsHaveTheirMapAsTheOneChild) {
  const term::LNSubst s;
  EXPECT_EQ(dataTypeOf(s).name, "Term.Substitution.Subst");
  EXPECT_EQ(toConstr(s).name, "Subst");
  EXPECT_EQ(toConstr(s).fieldNames, std::vector<std::string_view>{"sMap"});
  // The map counts as one child even when it is empty: the query runs on the map, not on its
  // entries.
  EXPECT_EQ(gmapQ<int>([](const auto&) { return 0; }, s).size(), 1u);
  // Both variable types must share one description object, hence the comparison of addresses.
  EXPECT_EQ(&dataTypeOf(term::Subst<term::Name, PlicoLVar>{}), &dataTypeOf(s));
  EXPECT_EQ(toConstr(ann({"P"}, std::nullopt)).fieldNames,
            (std::vector<std::string_view>{"processnames", "location", "backSubstitution"}));
}

TEST(PlicoGeneric, CastsToTheirOwnTypeConstructorOnly) {
  // The query receives a type tag instead of a value, so its answer names the type constructor
  // that the cast matched.
  auto name = [](auto tag) { return std::string(genericDataType(tag).name); };
  const PA a = Rep{};
  const PC c = Parallel{};
  const PP p = nil();
  // A matching cast runs the query and returns its answer; a mismatch returns an empty optional.
  // Process is asked for through dataCast2, the other two through dataCast1.
  EXPECT_EQ(dataCast1<PlicoAction>(name, a), "Diduro.Plico.Process.PlicoAction");
  EXPECT_FALSE(dataCast1<ProcessCombinator>(name, a));
  EXPECT_EQ(dataCast1<ProcessCombinator>(name, c), "Diduro.Plico.Process.ProcessCombinator");
  EXPECT_FALSE(dataCast2<Process>(name, a));
  EXPECT_FALSE(dataCast2<Process>(name, c));
  EXPECT_FALSE(dataCast1<PlicoAction>(name, p));
  EXPECT_EQ(dataCast2<Process>(name, p), "Diduro.Plico.Process.Process");
}

}  // namespace process_generic_test
}  // namespace diduro
