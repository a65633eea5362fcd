// The items of the process front end and of outside tools that a theory keeps without acting on
// them: processes and their definitions, equivalence lemmas, builtin names, function typings,
// export texts, accountability lemmas and case tests. The library reads, compares, encodes and
// prints them; their translation into rules lies outside it.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Plico/Process.hpp"
#include "Diduro/Theory/AccLemmaItem.hpp"
#include "Diduro/Theory/ExportInfo.hpp"
#include "Diduro/Theory/ProcessDef.hpp"
#include "term/FunSym.hpp"
#include "utils/ByteString.hpp"
#include "utils/Reflect.hpp"

namespace diduro {

// A declared function as the signature gets it: its name (the UTF-8 bytes of the declared name),
// arity, privacy and constructability.
using FunctionSymbolTyping =
    std::pair<utils::ByteString, std::tuple<std::int64_t, term::Privacy, term::Constructability>>;
// The symbol, then one optional type name per argument and the optional result type; an absent
// type is one declared as "Any" or not declared at all.
using FunctionTyping = std::tuple<FunctionSymbolTyping, std::vector<std::optional<std::string>>,
                                  std::optional<std::string>>;

FunctionTyping functionTyping(std::string_view name, std::int64_t arity, term::Privacy privacy,
                              term::Constructability constructability,
                              std::vector<std::optional<std::string>> argTypes,
                              std::optional<std::string> resultType);

// ---- the alternatives, in declaration order (the order's first key and the encoded byte) -----

struct ProcessItem {
  PlainProcess process;
  friend bool operator==(const ProcessItem&, const ProcessItem&) = default;
  friend auto operator<=>(const ProcessItem&, const ProcessItem&) = default;
};
ORVEL_CONSTRUCTOR(ProcessItem, process)

struct ProcessDefItem {
  ProcessDef def;
  friend bool operator==(const ProcessDefItem&, const ProcessDefItem&) = default;
  friend auto operator<=>(const ProcessDefItem&, const ProcessDefItem&) = default;
};
ORVEL_CONSTRUCTOR(ProcessDefItem, def)

struct SignatureBuiltin {
  std::string name;
  friend bool operator==(const SignatureBuiltin&, const SignatureBuiltin&) = default;
  friend auto operator<=>(const SignatureBuiltin&, const SignatureBuiltin&) = default;
};
ORVEL_CONSTRUCTOR(SignatureBuiltin, name)

struct FunctionTypingInfo {
  FunctionTyping typing;
  friend bool operator==(const FunctionTypingInfo&, const FunctionTypingInfo&) = default;
  friend auto operator<=>(const FunctionTypingInfo&, const FunctionTypingInfo&) = default;
};
ORVEL_CONSTRUCTOR(FunctionTypingInfo, typing)

struct ExportInfoItem {
  ExportInfo info;
  friend bool operator==(const ExportInfoItem&, const ExportInfoItem&) = default;
  friend auto operator<=>(const ExportInfoItem&, const ExportInfoItem&) = default;
};
ORVEL_CONSTRUCTOR(ExportInfoItem, info)

// A process whose left and right variants are to be shown equivalent.
struct DiffEquivLemma {
  PlainProcess process;
  friend bool operator==(const DiffEquivLemma&, const DiffEquivLemma&) = default;
  friend auto operator<=>(const DiffEquivLemma&, const DiffEquivLemma&) = default;
};
ORVEL_CONSTRUCTOR(DiffEquivLemma, process)

// Two processes to be shown equivalent, in the order written.
struct EquivLemma {
  PlainProcess first;
  PlainProcess second;
  friend bool operator==(const EquivLemma&, const EquivLemma&) = default;
  friend auto operator<=>(const EquivLemma&, const EquivLemma&) = default;
};
ORVEL_CONSTRUCTOR(EquivLemma, first, second)

struct AccLemmaItem {
  AccLemma lemma;
  friend bool operator==(const AccLemmaItem&, const AccLemmaItem&) = default;
  friend auto operator<=>(const AccLemmaItem&, const AccLemmaItem&) = default;
};
ORVEL_CONSTRUCTOR(AccLemmaItem, lemma)

struct CaseTestItem {
  CaseTest test;
  friend bool operator==(const CaseTestItem&, const CaseTestItem&) = default;
  friend auto operator<=>(const CaseTestItem&, const CaseTestItem&) = default;
};
ORVEL_CONSTRUCTOR(CaseTestItem, test)

using TranslationElement =
    std::variant<ProcessItem, ProcessDefItem, SignatureBuiltin, FunctionTypingInfo, ExportInfoItem,
                 DiffEquivLemma, EquivLemma, AccLemmaItem, CaseTestItem>;

}  // namespace diduro
