// The generic descriptions of facts and atoms, and the children of a fact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Model/Generic.hpp"
#include "tests/diduro/Model/FactTestUtil.hpp"

namespace diduro {
namespace fact_generic_test {

using namespace diduro::testing;  // NOLINT(google-build-using-namespace)

// A row refers to its descriptor without owning it, so the descriptor has to live at least as long
// as the row.
struct Described {
  const utils::ConstrDesc& constr;
  std::string_view typeName;
  // Constructors are counted from 1, so Linear, the second multiplicity, has index 2.
  int index;
  std::string_view name;
};

TEST(ModelGeneric, DescriptionsOfFactsAndAtoms) {
  const LNFact f = protoFact(Persistent, "A", std::vector<term::LNTerm>{var("x")});
  using Atom = ProtoAtom<Unit2, term::LNTerm>;
  using SugarAtom = ProtoAtom<SyntacticSugar, term::LNTerm>;
  // Both atom types, with and without sugar, must report the same type name, because the
  // description doesn't depend on the sugar parameter.
  const std::vector<Described> rows = {
      {toConstr(f), "Diduro.Model.Fact.Fact", 1, "Fact"},
      {toConstr(f.factTag), "Diduro.Model.Fact.FactTag", 1, "ProtoFact"},
      {toConstr(FactTag(KDFact{})), "Diduro.Model.Fact.FactTag", 6, "KDFact"},
      {toConstr(Linear), "Diduro.Model.Fact.Multiplicity", 2, "Linear"},
      {toConstr(NoSources), "Diduro.Model.Fact.FactAnnotation", 3, "NoSources"},
      {toConstr(Atom(Less<term::LNTerm>{var("i"), var("j")})), "Diduro.Model.Atom.ProtoAtom", 4,
       "Less"},
      {toConstr(SugarAtom(Syntactic<SyntacticSugar, term::LNTerm>{{f}})),
       "Diduro.Model.Atom.ProtoAtom", 6, "Syntactic"},
      {toConstr(SyntacticSugar<term::LNTerm>{f}), "Diduro.Model.Atom.SyntacticSugar", 1, "Pred"},
  };
  for (const auto& r : rows) {
    // Goes back from the constructor to its data type, which checks the link between the two as
    // well as the name.
    EXPECT_EQ(r.constr.dataType->name, r.typeName) << r.name;
    EXPECT_EQ(r.constr.index, r.index) << r.name;
    EXPECT_EQ(r.constr.name, r.name);
  }
  EXPECT_EQ(toConstr(f).fieldNames,
            (std::vector<std::string_view>{"factTag", "factAnnotations", "factTerms"}));
  EXPECT_EQ(utils::dataTypeOf(Linear).constrs.size(), 2u);

  // A fact's children are its three fields; the enumerations have none and are built by index.
  EXPECT_EQ(gmapQ<int>([](const auto&) { return 0; }, f).size(), 3u);
  // Children are counted from 0, so 2 selects factTerms, the third field.
  EXPECT_EQ(gmapQi<std::vector<term::LNTerm>>(
                2,
                [](const auto& c) {
                  // The function is instantiated for the type of every field, and all instances
                  // must return the same type. The compile-time branch lets the fields that aren't
                  // term lists give an empty vector instead.
                  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(c)>,
                                               std::vector<term::LNTerm>>)
                    return c;
                  else
                    return std::vector<term::LNTerm>{};
                },
                f),
            std::vector<term::LNTerm>{var("x")});
  EXPECT_TRUE(gmapQ<int>([](const auto&) { return 0; }, Linear).empty());
  // gunfold wants a function that builds fields. A constructor of an enumeration has no fields, so
  // its result plays no part.
  auto none = [](auto) -> int { return 0; };
  // The position in constrs starts at 0, unlike the constructor index: position 1 is the second
  // constructor, SolveLast.
  EXPECT_EQ(utils::gunfold<FactAnnotation>(
                none, genericDataType(utils::Tag<FactAnnotation>{}).constrs[1]),
            SolveLast);
}

}  // namespace fact_generic_test
}  // namespace diduro
