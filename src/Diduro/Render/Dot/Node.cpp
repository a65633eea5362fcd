// Label texts, row balancing and the nodes of the drawing: rule instances as records or compact
// ellipses, unsolved actions, the last action and missing premises or conclusions.
#include <gmpxx.h>

#include <cfenv>
#include <cmath>

#include "Diduro/Guarded/ConstraintsPretty.hpp"
#include "Diduro/Model/FactText.hpp"
#include "Diduro/Notation/Pretty.hpp"
#include "Diduro/Render/Dot.hpp"
#include "term/Pretty.hpp"

namespace diduro::dot {

namespace {

// Nearest integer, a half to the even one, whatever rounding mode the caller set.
long roundHalfEven(double x) {
  // The fraction above the floor lies in 0..1 for negative input too: -1.5 has floor -2 and
  // fraction 0.5, and gives the even -2.
  const double fl = std::floor(x);
  const double diff = x - fl;
  if (diff < 0.5) return static_cast<long>(fl);
  if (diff > 0.5) return static_cast<long>(fl) + 1;
  const long f = static_cast<long>(fl);
  // An exact half: 2.5 stays at 2, while 3.5 goes up to 4. Comparing with 0 also works for
  // negative odd values, whose remainder is -1.
  return f % 2 == 0 ? f : f + 1;
}

utils::Doc termDoc(const term::LNTerm& t) {
  return term::prettyNTerm(t);
}

std::string idText(const NodeId& v) {
  return utils::show(v);
}

bool startsWith(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

}  // namespace

// The fact is printed unchanged when abbreviating is off or the table is empty. Otherwise terms
// found in the table are replaced before printing, so the label shows names that the legend
// explains.
utils::Doc factLabelDoc(const Graph& g, const LNFact& f) {
  if (!g._gOptions._goAbbreviate) return prettyFact(termDoc, f);
  const graph::Abbreviations& table = g._gAbbreviations.get();
  if (table.empty()) return prettyFact(termDoc, f);
  LNFact abbreviated = graph::applyAbbreviationsFact(
      [&](const term::LNTerm& t) { return graph::lookupAbbreviation(table, t); }, f);
  return prettyFact(termDoc, abbreviated);
}

std::vector<utils::Doc> factLabelDocs(const Graph& g, const std::vector<LNFact>& fs) {
  std::vector<utils::Doc> out;
  out.reserve(fs.size());
  for (const LNFact& f : fs) out.push_back(factLabelDoc(g, f));
  return out;
}

std::string renderLabelDoc(const utils::Doc& d) {
  return utils::renderStyle(utils::RenderStyle{utils::Mode::PageMode, 100, 1.5}, d);
}

// Shares out the width of a row by the length each cell has when printed on one line, then lays
// out each cell within its share. Tags, order and number of cells stay as given, which dotRuleNode
// relies on when it builds ports from the result.
std::vector<std::pair<PortTag, std::string>> balanceRow(
    const std::vector<std::pair<PortTag, utils::Doc>>& row) {
  std::vector<double> lengths;
  double sum = 0;
  for (const auto& [tag, d] : row) {
    lengths.push_back(static_cast<double>(utils::textWidth(utils::renderOneLine(d))));
    sum += lengths.back();
  }
  std::vector<std::pair<PortTag, std::string>> out;
  for (std::size_t i = 0; i < row.size(); ++i) {
    long w = 30;
    // Shares add up to about 130 columns, but no cell gets fewer than 30. Lengths 20 and 80 give
    // 26, raised to 30, and 104. If all cells are empty the sum is 0, and the default of 30 avoids
    // a division by zero.
    if (sum != 0) w = std::max(30L, roundHalfEven(100.0 / sum * lengths[i] * 1.3));
    std::string text = utils::renderStyle(
        utils::RenderStyle{utils::Mode::PageMode, static_cast<int>(w), 1.5}, row[i].second);
    std::size_t k = 0;
    while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
    // Only the whitespace at the very start of the text is widened, by half: one space becomes 2
    // (1.5 rounded to even) and three become 4 (4.5 rounded to even). Indentation of later lines
    // is untouched.
    const long m = roundHalfEven(1.5 * static_cast<double>(k));
    if (k > 0) text = std::string(static_cast<std::size_t>(m), ' ') + text.substr(k);
    out.emplace_back(row[i].first, std::move(text));
  }
  return out;
}

// The extras are appended after label and shape, so callers add only what differs, such as a
// dashed style.
DotNodeId DotRenderer::dotEllipseNode(std::string_view label, const utils::DotAttrs& extras) {
  utils::DotAttrs attrs{{"label", utils::fixMultiLineLabel(label)}, {"shape", "ellipse"}};
  attrs.insert(attrs.end(), extras.begin(), extras.end());
  return gen_.rawNode(std::move(attrs));
}

DotNodeId DotRenderer::dotShapedNode(std::string_view shape, const utils::Doc& label) {
  return gen_.rawNode(
      {{"label", utils::fixMultiLineLabel(renderLabelDoc(label))}, {"shape", std::string(shape)}});
}

// Builds the middle row, in the form "v : name[A,B]" with the actions stacked one above the other,
// or "v : name" when no action is left after filtering.
utils::Doc DotRenderer::ruleRowDoc(const NodeId& v, const RuleACInst& r) const {
  const std::string diffName = "Diff" + getRuleNameDiff(r);
  const bool hideAuto = graph_._gOptions._goShowAutoSource;
  std::vector<utils::Doc> acts;
  for (const LNFact& a : r._rActs) {
    // Drops the action named "Diff" plus the rule's diff name, but only in its exact form: linear,
    // of arity 0 and without terms. A fact of that name with arguments is still shown.
    if (const auto* p = std::get_if<ProtoFact>(&a.factTag);
        p != nullptr && p->multiplicity == Linear && p->arity == 0 && a.factTerms.empty() &&
        p->name == diffName)
      continue;
    // With this option set, actions whose tag starts with one of the four prefixes are left out of
    // the label. Premises and conclusions don't pass through this filter.
    if (hideAuto) {
      const std::string tag = showFactTag(a.factTag);
      if (startsWith(tag, "AUTO_IN_TERM_") || startsWith(tag, "AUTO_IN_FACT_") ||
          startsWith(tag, "AUTO_OUT_TERM_") || startsWith(tag, "AUTO_OUT_FACT_"))
        continue;
    }
    acts.push_back(factLabelDoc(graph_, a));
  }
  const utils::Doc head = utils::besideSp(utils::text(idText(v)), utils::text(":"));
  const utils::Doc name = utils::text(showDotRuleCaseName(r));
  if (acts.empty()) return utils::besideSp(head, name);
  utils::Doc list = utils::vcat(utils::punctuate(utils::comma(), acts));
  return utils::besideSp(
      head,
      utils::beside(name, utils::beside(utils::text("["), utils::beside(list, utils::text("]")))));
}

// Draws one rule instance and returns a dot id for each premise, for the rule itself and for each
// conclusion. The monostate tag marks the rule's own field; registerRuleRecord stops with a fatal
// error if it is missing.
PortList DotRenderer::dotRuleNode(const NodeId& v, const RuleACInst& r,
                                  const std::optional<std::string>& fill) {
  const auto* proto = std::get_if<ProtoInfo<ProtoRuleACInstInfo>>(&r._rInfo);
  // Intruder rules have no ProtoInfo, so a null proto already makes the node boring; later uses of
  // proto must test it first.
  const bool boring = proto == nullptr || std::holds_alternative<FreshRule>(proto->info._praciName);
  const bool compact = boring && options_._doNodeStyle == CompactBoringNodes;

  std::vector<std::pair<PortTag, utils::Doc>> prems, concs;
  for (std::size_t i = 0; i < r._rPrems.size(); ++i)
    prems.emplace_back(PremIdx{static_cast<std::int64_t>(i)}, factLabelDoc(graph_, r._rPrems[i]));
  for (std::size_t i = 0; i < r._rConcs.size(); ++i)
    concs.emplace_back(ConcIdx{static_cast<std::int64_t>(i)}, factLabelDoc(graph_, r._rConcs[i]));
  // The rows are laid out before the compact case is decided, because the ellipse needs their tags
  // as well and may use the text of the rule row.
  const auto premRow = balanceRow(prems);
  const auto ruleRow = balanceRow({{std::monostate{}, ruleRowDoc(v, r)}});
  const auto concRow = balanceRow(concs);

  if (compact) {
    std::string label;
    bool outgoing = false;
    // An ellipse with an outgoing system edge gets the short label without actions. The search
    // covers the graph's top-level edges, not those held by clusters; without a match the whole
    // rule row is the label.
    for (const graph::Edge& e : graph_._gRepr.get()._grEdges) {
      if (const auto* se = std::get_if<graph::SystemEdge>(&e); se && se->edge.first.first == v) {
        outgoing = true;
        break;
      }
    }
    label = outgoing ? idText(v) + " : " + showDotRuleCaseName(r) : ruleRow.front().second;
    const DotNodeId id = dotEllipseNode(label, {});
    PortList out;
    // All tags map to the one ellipse, so edges to a premise or conclusion of this rule can still
    // look up their port and end at the same node.
    for (const auto* row : {&premRow, &ruleRow, &concRow})
      for (const auto& [tag, text] : *row) out.emplace_back(tag, id);
    return out;
  }

  using Part = std::variant<utils::DotField<PortTag>, utils::DotRecord<PortTag>>;
  std::vector<Part> rows;
  for (const auto* row : {&premRow, &ruleRow, &concRow}) {
    // A rule without premises or conclusions gets no empty row. The rule row always has one cell,
    // so the record is never empty.
    if (row->empty()) continue;
    std::vector<Part> fields;
    for (const auto& [tag, text] : *row) fields.emplace_back(utils::DotField<PortTag>{tag, text});
    rows.emplace_back(utils::dotHCat<PortTag>(std::move(fields)));
  }

  std::optional<utils::RGB> mapColour;
  if (auto it = colours_.find(r._rInfo); it != colours_.end()) mapColour = it->second;
  // Order of precedence: the rule's own colour, the fill passed in by dotCluster, the colour map,
  // and white if none of them applies.
  std::string fillText = "white";
  if (proto && proto->info._praciAttributes.ruleColor)
    fillText = utils::rgbToHex(*proto->info._praciAttributes.ruleColor);
  else if (fill)
    fillText = *fill;
  else if (mapColour)
    fillText = utils::rgbToHex(*mapColour);

  std::string fontColour = "black";
  if (mapColour) {
    // GMP expects fractions in lowest terms with a positive denominator before arithmetic, hence
    // the canonicalize call.
    auto q = [](const utils::Rational& x) {
      mpq_class v(x.numerator().toMpz(), x.denominator().toMpz());
      v.canonicalize();
      return v;
    };
    // Relative luminance with the weights 0.2126, 0.7152 and 0.0722 as exact fractions, so the
    // comparison with one half has no rounding. Pure red gives 0.2126 and therefore white text.
    const mpq_class y = mpq_class(1063, 5000) * q(mapColour->channelRed) +
                        mpq_class(447, 625) * q(mapColour->channelGreen) +
                        mpq_class(361, 5000) * q(mapColour->channelBlue);
    fontColour = y >= mpq_class(1, 2) ? "black" : "white";
  }
  std::string role = "Undefined";
  if (proto && proto->info._praciAttributes.role) role = *proto->info._praciAttributes.role;

  auto [id, ports] = gen_.genRecord(
      utils::dotVCat<PortTag>(std::move(rows)),
      {{"fillcolor", fillText}, {"style", "filled"}, {"fontcolor", fontColour}, {"role", role}});
  return ports;
}

// Draws a node and records its dot ids in state_, where the edge methods look for them. The fill
// matters only for rule instances; the other kinds ignore it.
void DotRenderer::dotNode(const graph::Node& n, const std::optional<std::string>& fill) {
  const NodeId& v = n._nNodeId;
  std::visit(
      [&](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, graph::SystemNode>) {
          state_ = registerRuleRecord(std::move(state_), v, dotRuleNode(v, t.rule, fill));
        } else if constexpr (std::is_same_v<T, graph::UnsolvedActionNode>) {
          utils::Doc facts =
              utils::fsep(utils::punctuate(utils::comma(), factLabelDocs(graph_, t.facts)));
          utils::Doc doc =
              utils::besideSp(utils::besideSp(utils::text(idText(v)), opAction()), facts);
          bool ku = false;
          // One KU fact among the actions is enough to turn the whole ellipse gray.
          for (const LNFact& f : t.facts) ku = ku || std::holds_alternative<KUFact>(f.factTag);
          const DotNodeId id =
              dotEllipseNode(renderLabelDoc(doc), {{"color", ku ? "gray" : "darkblue"}});
          state_ = registerDotNode(std::move(state_), v, id);
        } else if constexpr (std::is_same_v<T, graph::LastActionAtom>) {
          state_ = registerDotNode(std::move(state_), v, dotEllipseNode(idText(v), {}));
        } else {
          // Left stands for a conclusion and Right for a premise. Only that end is recorded, not
          // the node itself, so an ordering edge to v makes dotLessEdge add a dashed ellipse.
          if (const auto* l = std::get_if<graph::Left>(&t.end)) {
            const NodeConc c{v, l->idx};
            state_ = registerDotConc(std::move(state_), c,
                                     dotShapedNode("trapezium", prettyNodeConc(c)));
          } else {
            const NodePrem p{v, std::get<graph::Right>(t.end).idx};
            state_ = registerDotPrem(std::move(state_), p,
                                     dotShapedNode("invtrapezium", prettyNodePrem(p)));
          }
        }
      },
      n._nNodeType);
}

}  // namespace diduro::dot
