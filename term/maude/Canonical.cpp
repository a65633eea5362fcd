// Canonical renaming of an answer's new variables. Each new variable gets a colour that no
// renaming changes: its sort and the paths to its occurrences, with argument positions under AC
// and C operators left out. Variables are numbered in the order of their colours; variables of
// one colour (nearly always interchangeable ones) are numbered by trying their orders and
// keeping the one that gives the least text.
#include "term/maude/Canonical.hpp"

#include <algorithm>
#include <map>
#include <numeric>
#include <tuple>

namespace term::maude {

std::strong_ordering compareRTerm(const RTerm& a, const RTerm& b) {
  if (a.node.index() != b.node.index()) return a.node.index() <=> b.node.index();
  if (const auto* va = std::get_if<RVar>(&a.node)) return *va <=> std::get<RVar>(b.node);
  const auto& x = std::get<RApp>(a.node);
  const auto& y = std::get<RApp>(b.node);
  if (auto c = x.op <=> y.op; c != 0) return c;
  std::size_t n = std::min(x.args.size(), y.args.size());
  for (std::size_t i = 0; i < n; ++i)
    if (auto c = compareRTerm(x.args[i], y.args[i]); c != 0) return c;
  return x.args.size() <=> y.args.size();
}

namespace {

bool lessRTerm(const RTerm& a, const RTerm& b) {
  return compareRTerm(a, b) < 0;
}

using VarKey = std::tuple<char, std::uint64_t, std::string>;

VarKey keyOf(const RVar& v) {
  return {v.family, v.index, v.sort};
}

bool isNew(const RVar& v) {
  return v.family != 'x';
}

// Lexicographic order of equally long term lists.
std::strong_ordering compareTerms(const std::vector<RTerm>& a, const std::vector<RTerm>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (auto c = compareRTerm(a[i], b[i]); c != 0) return c;
  return a.size() <=> b.size();
}

// The terms of one answer block whose new variables are renamed together.
class Renamer {
 public:
  Renamer(std::vector<RTerm*> items, const Unordered& unordered)
      : items_(std::move(items)), unordered_(unordered) {}

  void run() {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      std::string path = std::to_string(i);
      collect(*items_[i], path);
    }
    if (vars_.empty()) {
      for (RTerm* t : items_) *t = render(*t);
      return;
    }
    std::vector<std::size_t> order(vars_.size());
    std::iota(order.begin(), order.end(), 0);
    for (auto& v : vars_) std::sort(v.paths.begin(), v.paths.end());
    // Stable: variables of one colour stay in order of first occurrence.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return colourLess(vars_[a], vars_[b]); });
    // Classes of equal colour, in colour order; until numbered, a class's variables are written
    // as one placeholder, so that the choice within a class sees only what is decided.
    std::vector<std::vector<std::size_t>> classes;
    for (std::size_t i : order) {
      if (classes.empty() || !colourEqual(vars_[classes.back().front()], vars_[i]))
        classes.emplace_back();
      classes.back().push_back(i);
      vars_[i].placeholder = classes.size() - 1;
    }
    std::uint64_t next = 1;
    for (const auto& cls : classes) {
      if (cls.size() == 1 || cls.size() > kMaxTried) {
        for (std::size_t i : cls) vars_[i].number = next++;
        continue;
      }
      std::vector<std::size_t> perm = cls;
      std::vector<std::size_t> best;
      std::vector<RTerm> bestText;
      do {
        for (std::size_t j = 0; j < perm.size(); ++j) vars_[perm[j]].number = next + j;
        std::vector<RTerm> text = renderAll();
        if (best.empty() || compareTerms(text, bestText) < 0) {
          best = perm;
          bestText = std::move(text);
        }
      } while (std::next_permutation(perm.begin(), perm.end()));
      for (std::size_t j = 0; j < best.size(); ++j) vars_[best[j]].number = next + j;
      next += cls.size();
    }
    std::vector<RTerm> out = renderAll();
    for (std::size_t i = 0; i < items_.size(); ++i) *items_[i] = std::move(out[i]);
  }

 private:
  // Orders of one class tried in full up to this size (720 orders); a larger class keeps the
  // order of first occurrence.
  static constexpr std::size_t kMaxTried = 6;

  struct Var {
    RVar var;
    std::vector<std::string> paths;
    std::size_t placeholder = 0;
    std::uint64_t number = 0;  // 0 while undecided
  };

  static bool colourLess(const Var& a, const Var& b) {
    if (a.var.sort != b.var.sort) return a.var.sort < b.var.sort;
    return a.paths < b.paths;
  }
  static bool colourEqual(const Var& a, const Var& b) {
    return a.var.sort == b.var.sort && a.paths == b.paths;
  }

  void collect(const RTerm& t, std::string& path) {
    if (const auto* v = std::get_if<RVar>(&t.node)) {
      if (!isNew(*v)) return;
      auto [it, fresh] = index_.try_emplace(keyOf(*v), vars_.size());
      if (fresh) vars_.push_back(Var{*v, {}, 0, 0});
      vars_[it->second].paths.push_back(path);
      return;
    }
    const auto& a = std::get<RApp>(t.node);
    const bool anyOrder = unordered_(a.op);
    const std::size_t len = path.size();
    for (std::size_t i = 0; i < a.args.size(); ++i) {
      path += '/';
      path += a.op;
      path += anyOrder ? std::string("*") : std::to_string(i);
      collect(a.args[i], path);
      path.resize(len);
    }
  }

  RTerm render(const RTerm& t) const {
    if (const auto* v = std::get_if<RVar>(&t.node)) {
      if (!isNew(*v)) return t;
      const Var& w = vars_[index_.at(keyOf(*v))];
      if (w.number == 0) return RTerm{RVar{'?', w.placeholder, v->sort}};
      return RTerm{RVar{'#', w.number, v->sort}};
    }
    const auto& a = std::get<RApp>(t.node);
    RApp out{a.op, {}};
    out.args.reserve(a.args.size());
    for (const auto& x : a.args) out.args.push_back(render(x));
    if (unordered_(a.op)) std::sort(out.args.begin(), out.args.end(), lessRTerm);
    return RTerm{std::move(out)};
  }

  std::vector<RTerm> renderAll() const {
    std::vector<RTerm> out;
    out.reserve(items_.size());
    for (const RTerm* t : items_) out.push_back(render(*t));
    return out;
  }

  std::vector<RTerm*> items_;
  const Unordered& unordered_;
  std::vector<Var> vars_;
  std::map<VarKey, std::size_t> index_;
};

bool lessSubst(const RSubst& a, const RSubst& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (auto c = a[i].var <=> b[i].var; c != 0) return c < 0;
    if (auto c = compareRTerm(a[i].term, b[i].term); c != 0) return c < 0;
  }
  return a.size() < b.size();
}

void canonicalBlock(RSubst& s, RTerm* extra, const Unordered& unordered) {
  std::sort(s.begin(), s.end(), [](const RBinding& a, const RBinding& b) { return a.var < b.var; });
  std::vector<RTerm*> items;
  items.reserve(s.size() + 1);
  for (auto& b : s) items.push_back(&b.term);
  if (extra) items.push_back(extra);
  Renamer(std::move(items), unordered).run();
}

void writeBindings(std::string& out, const RSubst& s) {
  if (s.empty()) out += "empty substitution\n";
  for (const auto& b : s) {
    out += showRTerm(RTerm{b.var});
    out += " --> ";
    out += showRTerm(b.term);
    out += '\n';
  }
}

std::string writeBlocks(const std::vector<RSubst>& ss, std::string_view word, std::string_view none,
                        std::string_view done) {
  if (ss.empty()) return std::string(none) + "\n";
  std::string out;
  for (std::size_t i = 0; i < ss.size(); ++i) {
    out += std::string(word) + " " + std::to_string(i + 1) + "\n";
    writeBindings(out, ss[i]);
  }
  if (!done.empty()) out += std::string(done) + "\n";
  return out;
}

}  // namespace

std::vector<RSubst> canonicalSubsts(std::vector<RSubst> ss, const Unordered& unordered) {
  for (auto& s : ss) canonicalBlock(s, nullptr, unordered);
  std::sort(ss.begin(), ss.end(), lessSubst);
  return ss;
}

std::vector<RVariant> canonicalVariants(std::vector<RVariant> vs, const Unordered& unordered) {
  for (auto& v : vs) canonicalBlock(v.subst, &v.term, unordered);
  return vs;
}

std::string writeUnifiers(const std::vector<RSubst>& ss, bool variantForm) {
  return variantForm ? writeBlocks(ss, "Unifier", "No unifiers.", "No more unifiers.")
                     : writeBlocks(ss, "Unifier", "No unifier.", "");
}

std::string writeMatchers(const std::vector<RSubst>& ss) {
  return writeBlocks(ss, "Matcher", "No match.", "");
}

std::string writeVariants(const std::vector<RVariant>& vs) {
  std::string out;
  for (std::size_t i = 0; i < vs.size(); ++i) {
    out += "Variant " + std::to_string(i + 1) + "\n";
    out += vs[i].sort + ": " + showRTerm(vs[i].term) + "\n";
    for (const auto& b : vs[i].subst)
      out += showRTerm(RTerm{b.var}) + " --> " + showRTerm(b.term) + "\n";
  }
  out += "No more variants.\n";
  return out;
}

}  // namespace term::maude
