// Theories for the wellformedness tests written as text and read with the library's reader, the
// rules the driver would check, and the rendered texts of warnings.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Checks/Wellformedness/Checks.hpp"
#include "Diduro/Checks/Wellformedness/Wellformedness.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "tests/diduro/Reader/ReaderTestUtil.hpp"
#include "utils/Doc.hpp"

namespace wf_test_util {

// The items between "begin" and "end" of a theory named T.
inline diduro::OpenDiduro theory(const std::string& items) {
  return reader_test_util::readOk("diduro T begin\n" + items + "\nend\n");
}

// The rules as written with the theory's macros applied, in item order.
inline std::vector<diduro::ProtoRuleE> expandedRules(const diduro::OpenDiduro& thy) {
  const auto macros = diduro::diduroMacros(thy._thyItems);
  std::vector<diduro::ProtoRuleE> out;
  for (const auto& r : diduro::diduroRules(thy._thyItems))
    out.push_back(diduro::applyMacroInRule(macros, r._oprRuleE));
  return out;
}

// The items between "begin" and "end" of a diff theory named D.
inline diduro::OpenDiffDiduro diffTheory(const std::string& items) {
  return reader_test_util::readDiffOk("diduro D begin\n" + items + "\nend\n");
}

inline std::vector<diduro::ProtoRuleE> rulesOf(const std::string& items) {
  return expandedRules(theory(items));
}

// The messages rendered, one per warning.
inline std::vector<std::string> messages(const diduro::WfErrorReport& report) {
  std::vector<std::string> out;
  for (const auto& w : report) out.push_back(utils::render(w.message));
  return out;
}

inline std::vector<std::string> topics(const diduro::WfErrorReport& report) {
  std::vector<std::string> out;
  for (const auto& w : report) out.push_back(w.topic);
  return out;
}

}  // namespace wf_test_util
