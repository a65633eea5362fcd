// Attribute combination, classification and the names of rules.
#include "Diduro/Rule/Rule.hpp"

#include <algorithm>

#include "utils/Fatal.hpp"

namespace diduro {

// Merges rule attributes, answers yes/no questions about a rule's kind, and turns rule names into
// printed, plain and dot-label text. The questions and the texts both start from a RuleName, whose
// first alternative is a protocol name and whose second is an intruder info. Several functions
// select by the numeric position of a variant alternative, so they depend on the declaration order
// in the header. An index error is fatal and does not return to its caller.
void ruleIndexError(std::string_view op, std::int64_t index, std::size_t size) {
  utils::fatal(std::string(op) + ": index " + std::to_string(index) + " outside a rule with " +
               std::to_string(size) + (op == "rPrem" ? " premises" : " conclusions"));
}

RuleAttributes combine(const RuleAttributes& a, const RuleAttributes& b) {
  return RuleAttributes{b.ruleColor ? b.ruleColor : a.ruleColor,
                        b.ruleProcess ? b.ruleProcess : a.ruleProcess,
                        a.ignoreDerivChecks || b.ignoreDerivChecks, a.isPLiCoRule || b.isPLiCoRule,
                        b.role ? b.role : a.role};
}

// Folds from the right with the accumulator as the second operand, so later elements win: colours
// red, unset, blue give blue, while red, unset, unset give red.
RuleAttributes mconcatAttributes(const std::vector<RuleAttributes>& as) {
  RuleAttributes acc;
  for (auto it = as.rbegin(); it != as.rend(); ++it) acc = combine(*it, acc);
  return acc;
}

// ---- Classification ------------------------------------------------------------------------

namespace {
// The pointer refers into n and is valid only as long as n is; it is null for a protocol rule
// name.
const IntrRuleACInfo* intr(const RuleName& n) {
  if (const auto* i = std::get_if<1>(&n)) return &i->info;
  return nullptr;
}
template <class C>
bool intrIs(const RuleName& n) {
  const auto* i = intr(n);
  return i && std::holds_alternative<C>(*i);
}
}  // namespace

bool isProtocolRuleName(const RuleName& n) {
  return n.index() == 0;
}
bool isIntruderRuleName(const RuleName& n) {
  return n.index() == 1;
}
// Matches the built-in protocol rule only; FreshConstrRule sits on the intruder side and gives
// false here.
bool isFreshRuleName(const RuleName& n) {
  const auto* p = std::get_if<0>(&n);
  return p && std::holds_alternative<FreshRule>(p->info);
}
// Coercion counts as construction, but receive, send and equality do not.
bool isConstrRuleName(const RuleName& n) {
  return intrIs<ConstrRule>(n) || intrIs<CoerceRule>(n) || intrIs<PubConstrRule>(n) ||
         intrIs<NatConstrRule>(n) || intrIs<FreshConstrRule>(n);
}
bool isDestrRuleName(const RuleName& n) {
  return intrIs<DestrRule>(n) || intrIs<IEqualityRule>(n);
}
// Equality counts although it has no subterm flag; a destructor counts only when its flag is set.
bool isSubtermRuleName(const RuleName& n) {
  if (intrIs<IEqualityRule>(n)) return true;
  const auto* i = intr(n);
  const auto* d = i ? std::get_if<DestrRule>(i) : nullptr;
  return d && d->subterm;
}
// Unlike the subterm test, equality gives false here, since only a destructor carries the constant
// flag.
bool isConstantRuleName(const RuleName& n) {
  const auto* i = intr(n);
  const auto* d = i ? std::get_if<DestrRule>(i) : nullptr;
  return d && d->constant;
}
bool isPubConstrRuleName(const RuleName& n) {
  return intrIs<PubConstrRule>(n);
}
bool isNatConstrRuleName(const RuleName& n) {
  return intrIs<NatConstrRule>(n);
}
bool isIEqualityRuleName(const RuleName& n) {
  return intrIs<IEqualityRule>(n);
}
bool isCoerceRuleName(const RuleName& n) {
  return intrIs<CoerceRule>(n);
}
bool isIRecvRuleName(const RuleName& n) {
  return intrIs<IRecvRule>(n);
}
bool isISendRuleName(const RuleName& n) {
  return intrIs<ISendRule>(n);
}

// ---- Names ---------------------------------------------------------------------------------

const std::vector<std::string>& reservedRuleNames() {
  static const std::vector<std::string> names{"Fresh", "irecv", "isend",    "coerce",
                                              "fresh", "pub",   "iequality"};
  return names;
}

// Escaping names that already start with "_" keeps distinct names distinct: "Fresh" becomes
// "_Fresh", and "_Fresh" becomes "__Fresh". An empty name stays empty.
std::string escapeRuleName(std::string_view n) {
  const auto& rs = reservedRuleNames();
  if ((!n.empty() && n.front() == '_') || std::find(rs.begin(), rs.end(), n) != rs.end())
    return "_" + std::string(n);
  return std::string(n);
}

std::string protoRuleNameText(const ProtoRuleName& n) {
  if (const auto* s = std::get_if<StandRule>(&n)) return escapeRuleName(s->name);
  return "Fresh";
}

std::string intrRuleACInfoText(const IntrRuleACInfo& i) {
  // The case numbers are positions in IntrRuleACInfo, so reordering that variant means renumbering
  // them; equality, at position 8, falls to the default.
  switch (i.index()) {
    case 0:
      // The prefix is added before escaping because the combined text is what can collide: the
      // name "oerce" gives "coerce", which is reserved, and prints as "_coerce".
      return escapeRuleName("c" + std::get<ConstrRule>(i).name.bytes);
    case 1:
      return escapeRuleName("d" + std::get<DestrRule>(i).name.bytes);
    case 2:
      return "coerce";
    case 3:
      return "irecv";
    case 4:
      return "isend";
    case 5:
      return "pub";
    case 6:
      return "nat";
    case 7:
      return "fresh";
    default:
      return "iequality";
  }
}

std::string ruleNameText(const RuleName& n) {
  return ruleInfo([](const ProtoRuleName& p) { return protoRuleNameText(p); },
                  [](const IntrRuleACInfo& i) { return intrRuleACInfoText(i); }, n);
}

utils::Doc prettyProtoRuleName(const ProtoRuleName& n) {
  return utils::text(protoRuleNameText(n));
}
utils::Doc prettyIntrRuleACInfo(const IntrRuleACInfo& i) {
  return utils::text(intrRuleACInfoText(i));
}

namespace {
std::string protoPart(const ProtoRuleName& n) {
  if (const auto* s = std::get_if<StandRule>(&n)) return s->name;
  return "FreshRule";
}
std::string intrPart(const IntrRuleACInfo& i) {
  // Indexed by variant position, so the words must stay in the order of IntrRuleACInfo.
  static const char* const words[] = {"Constr",    "Destr",     "Coerce",      "Recv",    "Send",
                                      "PubConstr", "NatConstr", "FreshConstr", "Equality"};
  std::string w = words[i.index()];
  // Only positions 0 and 1 carry a name of their own; a constructor named "pair" gives
  // "Constrcpair", while coercion stays "Coerce".
  if (i.index() <= 1) w += intrRuleACInfoText(i);
  return w;
}
}  // namespace

std::string plainRuleName(const RuleName& n) {
  return ruleInfo([](const ProtoRuleName& p) { return protoPart(p); },
                  [](const IntrRuleACInfo& i) { return intrPart(i); }, n);
}
// The prefix keeps the two sides apart: the built-in fresh rule gives "ProtoFreshRule" and
// coercion gives "IntrCoerce".
std::string plainRuleNameDiff(const RuleName& n) {
  return ruleInfo([](const ProtoRuleName& p) { return "Proto" + protoPart(p); },
                  [](const IntrRuleACInfo& i) { return "Intr" + intrPart(i); }, n);
}

std::string trimPlicoName(std::string_view n) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Adjacent or trailing underscores produce empty parts, so "a__" splits into "a", "" and "", and
  // is later trimmed to "a".
  while (true) {
    const std::size_t u = n.find('_', start);
    if (u == std::string_view::npos) {
      parts.push_back(n.substr(start));
      break;
    }
    parts.push_back(n.substr(start, u - start));
    start = u + 1;
  }
  auto digits = [](std::string_view p) {
    return std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // The size test comes first so that the second-to-last part exists when it is read. "x_1" has
  // two parts and is returned whole.
  if (parts.size() < 3 || !digits(parts.back()) || !digits(parts[parts.size() - 2]))
    return std::string(n);
  std::string out;
  // Writing i + 2 on the left avoids an unsigned subtraction. For "out_c_0_12", i takes 0 and 1,
  // which rejoins "out" and "c".
  for (std::size_t i = 0; i + 2 < parts.size(); ++i) {
    if (i > 0) out += '_';
    out += parts[i];
  }
  return out;
}

std::string dotRuleName(const RuleName& n, bool isPLiCoRule) {
  const auto* p = std::get_if<0>(&n);
  if (!p) return ruleNameText(n);
  const auto* s = std::get_if<StandRule>(&p->info);
  if (!s) return "Fresh";
  // Only this branch escapes a user name; labels of translated rules are trimmed but not escaped.
  if (!isPLiCoRule) return escapeRuleName(s->name);
  const std::string t = trimPlicoName(s->name);
  // The leading "new" is replaced by a Greek nu: "newk_0_12" is trimmed to "newk" and labelled
  // with nu, a space and "k". A name trimmed to just "new" leaves nothing after the space.
  if (s->name.starts_with("new")) return "\u03bd " + (t.size() > 3 ? t.substr(3) : std::string());
  return t;
}

}  // namespace diduro
