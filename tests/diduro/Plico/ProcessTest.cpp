// The process tree: positions, root annotations, comparison, debug text, encoding, traversals and
// folds.
#include <gtest/gtest.h>

#include "Diduro/Plico/ProcessTraverse.hpp"
#include "tests/diduro/Plico/PlicoBuild.hpp"

namespace diduro {
namespace process_test {

using namespace plico_test;

TEST(ProcessTree, Positions) {
  ProcessPosition root;
  // A position is a path from the root: the left step appends 1 and the right step 2, so left then
  // right is {1, 2}.
  EXPECT_EQ(lhsP(root), ProcessPosition{1});
  EXPECT_EQ(rhsP(lhsP(root)), (ProcessPosition{1, 2}));
  // The steps are written without a separator, and the root gives an empty text.
  EXPECT_EQ(prettyPosition({1, 2}), "12");
  EXPECT_EQ(prettyPosition(root), "");
  // The first argument is a descendant if the second is a prefix of it. A position therefore
  // counts as its own descendant, and the root, being empty, is a prefix of any position.
  EXPECT_TRUE(descendant({1}, {1}));
  EXPECT_FALSE(descendant({1}, {1, 2}));
  EXPECT_TRUE(descendant({1, 2}, {1}));
  EXPECT_TRUE(descendant({1, 2}, root));
}

TEST(ProcessTree, AddAnnotationChangesOnlyTheRoot) {
  ProcessParsedAnnotation inner = ann({"Q"}, c("q"));
  PP p = act(out(c("a")), nil(inner), ann({"P"}, c("l")));
  // Names are appended to the existing ones: P, then R. The added annotation has no location, so
  // the old one, l, remains.
  PP q = processAddAnnotation(p, ann({"R"}, std::nullopt));
  EXPECT_EQ(processGetAnnotation(q), ann({"P", "R"}, c("l")));
  EXPECT_EQ(processGetAnnotation(q.actionIf()->cont), inner);
  // A location that is present replaces the old one: l becomes m.
  PP r = processAddAnnotation(q, ann({}, c("m")));
  EXPECT_EQ(processGetAnnotation(r).location, std::optional<PlicoTerm>(c("m")));
  // The root may also be a null process, which stays null and takes the names.
  PP n = processAddAnnotation(nil(), ann({"P"}, std::nullopt));
  ASSERT_TRUE(n.nullIf());
  EXPECT_EQ(processGetAnnotation(n).processnames, std::vector<std::string>{"P"});
}

// A selector is valid for one constructor. Check the constructor first, because the wrong one
// raises FatalError instead of returning a default.
TEST(ProcessTree, SelectorOfAnotherConstructorIsFatal) {
  PA o = out(c("a"));
  EXPECT_EQ(inMsg(PA(in(c("m")))), c("m"));
  EXPECT_THROW(inMsg(o), utils::FatalError);
  try {
    iMatch(o);
  } catch (const utils::FatalError& e) {
    // The message names the selector, so a failure can be traced to the call.
    EXPECT_NE(std::string(e.what()).find("iMatch"), std::string::npos);
  }
  EXPECT_THROW(letMatch(PC(Parallel{})), utils::FatalError);
}

TEST(ProcessOrder, StructuralCases) {
  // The indices differ as well as the names: 0 for x and 1 for y.
  PlicoLVar x = pv("x", 0), y = pv("y", 1);
  // Annotations take part.
  EXPECT_NE(nil(ann({"P"}, std::nullopt)), nil(ann({"Q"}, std::nullopt)));
  EXPECT_LT(nil(ann({"P"}, std::nullopt)), nil(ann({"Q"}, std::nullopt)));
  // The difference sits in the continuation, so annotations below the root are compared too.
  EXPECT_NE(act(out(c("a")), nil(ann({"P"}, std::nullopt))), act(out(c("a")), nil()));
  // Fact annotations do not.
  PlicoFact f1 = fact("A", {c("a")});
  // f2 differs from f1 in its annotation alone, so equality and ordering must both treat the two
  // events as the same.
  PlicoFact f2 = annotateFact(FactAnnotations{SolveFirst}, f1);
  EXPECT_EQ(PA(event(f1)), PA(event(f2)));
  EXPECT_TRUE(std::compare_weak_order_fallback(PA(event(f1)), PA(event(f2))) == 0);
  // A missing channel comes before any present one, and the channel is compared before the
  // message: z is larger than a, yet the first output is smaller.
  EXPECT_LT(PA(out(c("z"))), PA(outOn(c("a"), c("a"))));
  using L = Let<PlicoLVar>;
  // {x} is a prefix of {x, y}, and the shorter set comes first when all shared places are equal.
  EXPECT_LT(PC(L{v(x), v(y), {x}}), PC(L{v(x), v(y), {x, y}}));
  // With a member smaller than the shared one, the longer set comes first.
  PlicoLVar small = pv("y", 0);
  PlicoLVar big = pv("x", 5);
  // Sets are compared in ascending order. The index outranks the name, so y with index 0 precedes
  // x with index 5, and the longer set starts with the smaller member. The first place decides,
  // before length matters.
  EXPECT_GT(PC(L{v(x), v(y), {big}}), PC(L{v(x), v(y), {big, small}}));
  using Call = ProcessCall<PlicoLVar>;
  // The name is compared before the arguments, so P with an argument still precedes PQ without
  // any.
  EXPECT_LT(PC(Call{"P", {c("z")}}), PC(Call{"PQ", {}}));
  EXPECT_LT(PC(Call{"P", {}}), PC(Call{"P", {c("a")}}));
  // Different constructors are ordered by their place in the type, whatever their fields hold.
  EXPECT_LT(PC(NDC{}), PC(Call{"P", {}}));
  EXPECT_LT(PA(Rep{}), PA(newA(x)));
  // Null < Comb < Action whatever the contents.
  PP n = nil(ann({"Z"}, c("z")));
  PP cb = comb(Parallel{}, nil(), nil());
  PP ac = act(Rep{}, nil());
  EXPECT_LT(n, cb);
  EXPECT_LT(cb, ac);
  EXPECT_LT(n, ac);
  // Built separately, so the result 0 comes from comparing two different trees with equal content.
  PP a1 = act(Rep{}, nil()), a2 = act(Rep{}, nil());
  EXPECT_TRUE((a1 <=> a2) == 0);
}

TEST(ProcessText, DebugTexts) {
  PlicoLVar x = pv("x");
  EXPECT_EQ(utils::show(PA(Rep{})), "Rep");
  std::string s;
  // Precedence 11 stands for an argument position. A constructor without fields needs no
  // parentheses there, while New x does; at precedence 10 New x goes without them again.
  utils::showsPrec(s, 11, PA(Rep{}));
  EXPECT_EQ(s, "Rep");
  s.clear();
  utils::showsPrec(s, 11, PA(newA(x)));
  EXPECT_EQ(s, "(New x)");
  s.clear();
  utils::showsPrec(s, 10, PA(newA(x)));
  EXPECT_EQ(s, "New x");
  // Constructors with named fields print as records, others such as ChOut print their fields by
  // position, with a present channel in parentheses.
  EXPECT_EQ(utils::show(PA(in(c("m")))),
            "ChIn {inChan = Nothing, inMsg = " + utils::show(c("m")) + ", inMatch = fromList []}");
  EXPECT_EQ(utils::show(PA(outOn(c("k"), c("m")))),
            "ChOut (Just " + utils::show(c("k")) + ") " + utils::show(c("m")));
  EXPECT_EQ(utils::show(PA(out(c("m")))), "ChOut Nothing " + utils::show(c("m")));
  EXPECT_EQ(utils::show(PA(Delete<PlicoLVar>{f("f", {v(x)})})),
            "Delete " + utils::show(f("f", {v(x)})));
  // List elements are separated by a comma without a space.
  EXPECT_EQ(utils::show(std::vector<PA>{Rep{}, Rep{}}), "[Rep,Rep]");
  EXPECT_EQ(utils::show(PC(ProcessCall<PlicoLVar>{"P", {}})), "ProcessCall \"P\" []");
  EXPECT_EQ(utils::show(PC(Let<PlicoLVar>{v(x), c("a"), {x}})),
            "Let {letLeft = x, letRight = " + utils::show(c("a")) + ", letMatch = fromList [x]}");
  std::string a = utils::show(noAnn());
  s.clear();
  // An annotation inside a process is printed as an argument. Its text is taken at precedence 11
  // here and reused, so the checks below fix the structure around it without repeating its format.
  utils::showsPrec(s, 11, noAnn());
  std::string a11 = s;
  EXPECT_EQ(utils::show(act(Rep{}, nil())),
            "ProcessAction Rep " + a11 + " (ProcessNull " + a11 + ")");
  // The order is combinator, annotation, left branch, right branch; each branch is an argument and
  // has its own parentheses.
  EXPECT_EQ(utils::show(comb(Parallel{}, nil(), act(newA(x), nil()))),
            "ProcessComb Parallel " + a11 + " (ProcessNull " + a11 + ") (ProcessAction (New x) " +
                a11 + " (ProcessNull " + a11 + "))");
  s.clear();
  utils::showsPrec(s, 11, nil());
  EXPECT_EQ(s, "(ProcessNull " + a11 + ")");
}

// Joins byte blocks in the given order, so expected encodings can be written field by field.
std::vector<std::uint8_t> cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(ProcessBytes, LayoutAndRoundTrip) {
  using B = std::vector<std::uint8_t>;
  // The two annotations differ, so an encoder that swapped the root's with the continuation's
  // would be noticed.
  ProcessParsedAnnotation a = ann({"P"}, std::nullopt), b = ann({}, c("l"));
  auto ab = utils::toBytes(a), bb = utils::toBytes(b);
  // Constructor tags in the bytes start at 0, whereas the generic descriptions start at 1: Rep is
  // byte 0 but has index 1.
  EXPECT_EQ(utils::toBytes(PA(Rep{})), B{0});
  EXPECT_EQ(utils::toBytes(PC(Parallel{})), B{0});
  EXPECT_EQ(utils::toBytes(PC(NDC{})), B{1});
  EXPECT_EQ(utils::toBytes(nil(a)), cat({B{0}, ab}));
  // Byte 2 marks an action node and 0 is Rep. Then comes the root's annotation, and after it the
  // continuation: 0 for null, followed by its own annotation.
  EXPECT_EQ(utils::toBytes(act(Rep{}, nil(b), a)), cat({B{2, 0}, ab, B{0}, bb}));
  // Byte 3 is the output constructor and 0 the absent channel; the message follows directly.
  EXPECT_EQ(utils::toBytes(PA(out(c("m")))), cat({B{3, 0}, utils::toBytes(c("m"))}));
  auto chin = utils::toBytes(PA(in(c("m"))));
  // The match set is the last field. When empty it takes eight zero bytes, the same form that an
  // empty vector has below.
  EXPECT_EQ(B(chin.end() - 8, chin.end()), B(8, 0));
  EXPECT_EQ(utils::toBytes(std::vector<PP>{}), B(8, 0));
  EXPECT_EQ(utils::toBytes(std::vector<PA>{}), B(8, 0));

  PlicoLVar x = pv("x"), y = pv("y", 2, "T");
  MSR<PlicoLVar> msr{{fact("A", {v(x)})}, {fact("B", {v(y)})}, {}, {feq(ffree(x), fcon("a"))}, {x}};
  // Mixes let, an embedded rule, an input with a channel, a condition and different annotations,
  // so the round trip covers nested sets, formulas and optional fields.
  PP p = comb(Let<PlicoLVar>{f("f", {v(x), v(y)}), c("a"), {y}},
              act(msr, act(inOn(c("ch"), v(x), {x}), nil(a))),
              comb(Cond<PlicoLVar>{feq(ffree(y), fcon("b"))}, nil(b), act(Rep{}, nil())), b);
  auto bytes = utils::toBytes(p);
  EXPECT_EQ(utils::fromBytes<PP>(bytes), p);
  // One byte less leaves the last field incomplete, which must raise DecodeError and not return a
  // partial process.
  bytes.pop_back();
  EXPECT_THROW(utils::fromBytes<PP>(bytes), utils::DecodeError);
  // Each tag is the first one past the end: actions use 0 to 9, combinators 0 to 6 and process
  // nodes 0 to 2.
  EXPECT_THROW(utils::fromBytes<PA>(B{10}), utils::DecodeError);
  EXPECT_THROW(utils::fromBytes<PC>(B{7}), utils::DecodeError);
  EXPECT_THROW(utils::fromBytes<PP>(B{3}), utils::DecodeError);
}

TEST(ProcessTraverse, MapsKeepAnnotationsAndMergeMatchSets) {
  PlicoLVar x = pv("x"), y = pv("y"), z = pv("z");
  auto idT = [](const PlicoTerm& t) { return t; };
  auto idF = [](const PlicoFormula& fm) { return fm; };
  auto idV = [](const PlicoLVar& w) { return w; };
  PP p = comb(Parallel{}, act(in(v(x), {x, y}), nil(ann({"N"}, std::nullopt)), ann({"A"}, c("a"))),
              nil(ann({"R"}, std::nullopt)), ann({"C"}, std::nullopt));
  EXPECT_EQ(mapTerms<PlicoLVar>(idT, idF, idV, p), p);
  // Sends every variable to z, so different members of a match set collide.
  auto toZ = [&](const PlicoLVar&) { return z; };
  PA m = mapTermsAction<PlicoLVar>(idT, idF, toZ, PA(in(v(x), {x, y})));
  // x and y both become z, and the rebuilt set keeps a single copy.
  EXPECT_EQ(inMatch(m), MatchVars{z});
  // Every term step returns k, yet the location 'a' in the annotation must survive: the map covers
  // terms of actions and combinators, not annotations.
  PP q = mapTerms<PlicoLVar>([](const PlicoTerm&) { return c("k"); }, idF, toZ, p);
  EXPECT_EQ(processGetAnnotation(q), processGetAnnotation(p));
  EXPECT_EQ(q.combIf()->right, p.combIf()->right);
  EXPECT_EQ(processGetAnnotation(q.combIf()->left), ann({"A"}, c("a")));
}

TEST(ProcessTraverse, MatchSetsAreSortedWhateverTheStepDoes) {
  // A step that reverses the order of variables: the rebuilt set is still ascending and merged.
  PlicoLVar a = pv("a", 0), b = pv("b", 1), cc = pv("c", 2);
  // Swaps a and c and keeps b, so a visit in ascending order delivers c, b, a.
  auto reverse = [&](const PlicoLVar& w) { return w == a ? cc : w == cc ? a : w; };
  PC let = traverseTermsComb<PlicoLVar>([](const PlicoTerm& t) { return t; },
                                        [](const PlicoFormula& fm) { return fm; }, reverse,
                                        PC(Let<PlicoLVar>{v(a), v(b), {a, b, cc}}));
  EXPECT_EQ(letMatch(let), (MatchVars{a, b, cc}));
  // The text shows the stored order, which the set comparison above would not reveal by itself.
  EXPECT_NE(utils::show(let).find("fromList [a,b.1,c.2]"), std::string::npos);
}

TEST(ProcessTraverse, EffectOrderOfEmbeddedRule) {
  // e has index 3 and g index 1, so the set visits g before e although e is written first below.
  PlicoLVar a = pv("a"), b = pv("b"), cc = pv("c"), d = pv("d"), e = pv("e", 3), g = pv("g", 1);
  MSR<PlicoLVar> msr{{fact("P", {v(a), v(b)})},
                     {fact("A", {v(cc)})},
                     {fact("C", {v(d)})},
                     {feq(ffree(a), fcon("x"))},
                     {e, g}};
  std::vector<std::string> log;
  // Each step logs its argument and returns it unchanged, so the log is the order of visits: the
  // terms of the three fact lists in turn, then the formulas, then the match variables. A formula
  // is handed over whole; its variables do not reach the variable step.
  traverseTermsAction<PlicoLVar>(
      [&](const PlicoTerm& t) {
        log.push_back(utils::show(t));
        return t;
      },
      [&](const PlicoFormula& fm) {
        log.push_back("formula");
        return fm;
      },
      [&](const PlicoLVar& w) {
        log.push_back(utils::show(w));
        return w;
      },
      PA(msr));
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "d", "formula", utils::show(g),
                                           utils::show(e)}));
}

TEST(ProcessTraverse, FoldArgumentOrders) {
  PlicoLVar x = pv("x");
  // A null process: only the null step, with the initial context and its annotation.
  int calls = 0;
  // The five steps are null, context for an action, context for a combinator, result of an action
  // and result of a combinator. The result steps get the annotation first and the action or
  // combinator last.
  auto r = foldProcess(
      [&](const int& ctx, const ProcessParsedAnnotation& an) {
        ++calls;
        return std::to_string(ctx) + an.processnames.at(0);
      },
      [&](const int&, const ProcessParsedAnnotation&, const PA&) { return ++calls, 0; },
      [&](const int&, const ProcessParsedAnnotation&, const PC&) { return ++calls, 0; },
      [&](const int&, const ProcessParsedAnnotation&, std::string, const PA&) {
        return ++calls, std::string();
      },
      [&](const int&, const ProcessParsedAnnotation&, std::string, std::string, const PC&) {
        return ++calls, std::string();
      },
      7, nil(ann({"N"}, std::nullopt)));
  EXPECT_EQ(r, "7N");
  // The unused steps would raise the counter too, so 1 shows that none of them ran.
  EXPECT_EQ(calls, 1);

  // Depth as context; results show the structure.
  PP p = comb(NDC{}, act(newA(x), nil()), nil());
  std::vector<std::string> order;
  // The same fold with another argument order: the result steps get the action or combinator
  // before the annotation, and the subresults last. Mixing up the two signatures is the easy
  // mistake here.
  auto s = foldMProcess(
      [&](const int& d, const ProcessParsedAnnotation&) {
        order.push_back("null" + std::to_string(d));
        return std::string("0");
      },
      [&](const int& d, const ProcessParsedAnnotation&, const PA&) {
        order.push_back("actctx");
        return d + 1;
      },
      [&](const int& d, const ProcessParsedAnnotation&, const PC&) {
        order.push_back("combctx");
        return d + 1;
      },
      [&](const int&, const PA&, const ProcessParsedAnnotation&, std::string k) {
        order.push_back("actres");
        return "a." + k;
      },
      [&](const int&, const PC&, const ProcessParsedAnnotation&, std::string l, std::string rr) {
        order.push_back("combres");
        return "(" + l + "+" + rr + ")";
      },
      0, p);
  EXPECT_EQ(s, "(a.0+0)");
  // The root turns context 0 into 1 for both branches, and the action on the left turns 1 into 2,
  // hence "null2" before "null1". A context step runs before its subprocesses and a result step
  // after them.
  EXPECT_EQ(order,
            (std::vector<std::string>{"combctx", "actctx", "null2", "actres", "null1", "combres"}));

  std::vector<std::string> trav;
  // This form carries no context: the steps before the subprocesses return nothing, and values
  // flow upwards only.
  auto t = traverseProcess(
      [&](const ProcessParsedAnnotation&) {
        trav.push_back("null");
        return 1;
      },
      [&](const ProcessParsedAnnotation&, const PA&) { trav.push_back("act"); },
      [&](const ProcessParsedAnnotation&, const PC&) { trav.push_back("comb"); },
      [&](const PA&, const ProcessParsedAnnotation&, int k) {
        trav.push_back("actres");
        return k + 1;
      },
      [&](const PC&, const ProcessParsedAnnotation&, int l, int rr) {
        trav.push_back("combres");
        return l + rr;
      },
      p);
  // The left null gives 1 and its action makes it 2; the right null gives 1, and the combinator
  // adds both.
  EXPECT_EQ(t, 3);
  EXPECT_EQ(trav, (std::vector<std::string>{"comb", "act", "null", "actres", "null", "combres"}));
}

TEST(ProcessTraverse, PfoldMapOrder) {
  // Different actions would look alike in the list, so the position of the combinator is what
  // tells the branches apart.
  PP p = comb(Parallel{}, act(Rep{}, nil()), act(out(c("a")), nil()));
  auto names = pfoldMap(
      [](const PP& n) {
        // Indexed by the node's alternative, so the names must stay in the order null, combinator,
        // action.
        static const char* const k[] = {"ProcessNull", "ProcessComb", "ProcessAction"};
        return std::vector<std::string>{k[n.index()]};
      },
      [](std::vector<std::string> a, std::vector<std::string> b) {
        // Joining a before b keeps the visiting order. A combinator is placed between its
        // branches, and an action before its continuation.
        a.insert(a.end(), b.begin(), b.end());
        return a;
      },
      p);
  EXPECT_EQ(names, (std::vector<std::string>{"ProcessAction", "ProcessNull", "ProcessComb",
                                             "ProcessAction", "ProcessNull"}));
}

TEST(ProcessTraverse, VariablesInOrder) {
  PlicoLVar x = pv("x"), y = pv("y"), k = pv("k");
  EXPECT_TRUE(varsProc(nil()).empty());
  // Replication and constants contribute no variables.
  EXPECT_TRUE(varsProc(comb(Parallel{}, act(Rep{}, act(out(c("a")), nil())), nil())).empty());
  PP p =
      act(newA(x), comb(Lookup<PlicoLVar>{v(k), y}, act(out(f("f", {v(x), v(y)})), nil()), nil()));
  EXPECT_EQ(varsProc(p), (std::set<PlicoLVar>{x, y, k}));
  // The list keeps visiting order and repetitions, unlike the set above: x from new, k and y from
  // the lookup, then x and y from the output.
  EXPECT_EQ(varsToList(p), (std::vector<PlicoLVar>{x, k, y, x, y}));
  PC let = Let<PlicoLVar>{v(x), v(x), {x}};
  // Left side, right side and match set contribute one x each, and repeated occurrences are
  // counted separately.
  EXPECT_EQ(varsLength(let), 3u);
  EXPECT_TRUE(varsNull(PA(Rep{})));
  EXPECT_TRUE(varsNull(nil()));
  EXPECT_TRUE(varsElem(k, p));
  EXPECT_FALSE(varsElem(pv("z"), p));
  EXPECT_EQ(varsMaximum(p), y);
  // The bound index is not a variable of the process, so the list below holds the free x alone.
  PC cond = Cond<PlicoLVar>{
      PlicoFormula::qua(Quantifier::All, Hint("i", term::LSortMsg), feq(fbound(0), ffree(x)))};
  EXPECT_EQ(varsToList(cond), std::vector<PlicoLVar>{x});
  try {
    // Without any variable there is no maximum to return, so the call must raise FatalError;
    // varsFoldr1 likewise has no starting value for an empty process.
    varsMaximum(PC(Parallel{}));
    FAIL();
  } catch (const utils::FatalError& e) {
    EXPECT_STREQ(e.what(), "maximum: empty structure");
  }
  EXPECT_THROW(varsFoldr1([](auto a, auto) { return a; }, nil()), utils::FatalError);
}

}  // namespace process_test
}  // namespace diduro

#include "Diduro/Plico/Generic.hpp"

namespace diduro {
namespace process_test {

using namespace plico_test;

TEST(ProcessGeneric, Descriptions) {
  // toConstr returns a reference to a description, so the fields are read from it directly.
  const ConstrDesc& ev = toConstr(PA(event(fact("A", {}))));
  EXPECT_EQ(ev.index, 9);
  EXPECT_EQ(ev.name, "Event");
  // The list is empty because the constructor has no named fields, not because it has no children:
  // an event has one, its fact.
  EXPECT_TRUE(ev.fieldNames.empty());
  EXPECT_EQ(plicoActionDataType().constrs.size(), 10u);
  EXPECT_EQ(plicoActionDataType().name, "Diduro.Plico.Process.PlicoAction");
  // For a constructor with named fields the names follow the order in which the children are
  // visited.
  EXPECT_EQ(toConstr(PC(Let<PlicoLVar>{c("a"), c("b"), {}})).fieldNames,
            (std::vector<std::string_view>{"letLeft", "letRight", "letMatch"}));
  EXPECT_EQ(toConstr(act(Rep{}, nil())).name, "ProcessAction");
  // Pattern variables are described too, and a matching one is the second constructor.
  EXPECT_EQ(toConstr(PatternPlicoLVar(PatternMatch{pv("x")})).index, 2);
}

}  // namespace process_test
}  // namespace diduro
