// Canonical renaming of an answer's new variables. Each new variable gets a colour that no
// renaming changes: its sort and the paths to its occurrences, with argument positions under AC
// and C operators left out. Variables are numbered in the order of their colours; variables of
// one colour (nearly always interchangeable ones) are numbered by trying their orders and
// keeping the one that gives the least text.
#include "term/maude/Canonical.hpp"

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>

namespace term::maude {

// Lexicographic: the heads, then the arguments pairwise, then their numbers. Pairs wait on an
// explicit stack, each application's count comparison behind its arguments, so no reply is too
// deep to compare.
std::strong_ordering compareRTerm(const RTerm& a, const RTerm& b) {
  struct Item {
    const RTerm* a;
    const RTerm* b;
    std::strong_ordering counts;  // for a count comparison (a and b null)
  };
  std::vector<Item> todo{{&a, &b, std::strong_ordering::equal}};
  while (!todo.empty()) {
    const Item it = todo.back();
    todo.pop_back();
    if (!it.a) {
      if (it.counts != 0) return it.counts;
      continue;
    }
    if (it.a->node.index() != it.b->node.index()) return it.a->node.index() <=> it.b->node.index();
    if (const auto* va = std::get_if<RVar>(&it.a->node)) {
      if (auto c = *va <=> std::get<RVar>(it.b->node); c != 0) return c;
      continue;
    }
    const auto& x = std::get<RApp>(it.a->node);
    const auto& y = std::get<RApp>(it.b->node);
    if (auto c = x.op <=> y.op; c != 0) return c;
    todo.push_back({nullptr, nullptr, x.args.size() <=> y.args.size()});
    for (std::size_t i = std::min(x.args.size(), y.args.size()); i-- > 0;)
      todo.push_back({&x.args[i], &y.args[i], std::strong_ordering::equal});
  }
  return std::strong_ordering::equal;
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

  // Each new variable's occurrences, as the paths of argument positions from the item's root; an
  // explicit stack of the applications being walked, so no reply is too deep.
  void collect(const RTerm& root, std::string& path) {
    struct Frame {
      const RApp* a;
      std::size_t next;
      std::size_t len;  // the path's length at the application
    };
    std::vector<Frame> frames;
    auto enter = [&](const RTerm& t) {
      if (const auto* v = std::get_if<RVar>(&t.node)) {
        if (!isNew(*v)) return;
        auto [it, fresh] = index_.try_emplace(keyOf(*v), vars_.size());
        if (fresh) vars_.push_back(Var{*v, {}, 0, 0});
        vars_[it->second].paths.push_back(path);
        return;
      }
      frames.push_back({&std::get<RApp>(t.node), 0, path.size()});
    };
    enter(root);
    while (!frames.empty()) {
      Frame& f = frames.back();
      path.resize(f.len);
      if (f.next == f.a->args.size()) {
        frames.pop_back();
        continue;
      }
      const std::size_t i = f.next++;
      path += '/';
      path += f.a->op;
      path += unordered_(f.a->op) ? std::string("*") : std::to_string(i);
      enter(f.a->args[i]);
    }
  }

  // The tree with the new variables numbered (or as placeholders), the arguments of unordered
  // operators sorted; built bottom-up with an explicit stack.
  RTerm render(const RTerm& root) const {
    auto leaf = [&](const RVar& v) {
      if (!isNew(v)) return RTerm{v};
      const Var& w = vars_[index_.at(keyOf(v))];
      if (w.number == 0) return RTerm{RVar{'?', w.placeholder, v.sort}};
      return RTerm{RVar{'#', w.number, v.sort}};
    };
    struct Frame {
      const RApp* a;
      std::size_t next;
      RApp out;
    };
    std::vector<Frame> frames;
    std::optional<RTerm> done;
    auto enter = [&](const RTerm& t) {
      if (const auto* v = std::get_if<RVar>(&t.node)) {
        done = leaf(*v);
        return;
      }
      const auto& a = std::get<RApp>(t.node);
      frames.push_back({&a, 0, RApp{a.op, {}}});
      frames.back().out.args.reserve(a.args.size());
    };
    enter(root);
    while (!frames.empty()) {
      Frame& f = frames.back();
      if (done) {
        f.out.args.push_back(std::move(*done));
        done.reset();
      }
      if (f.next < f.a->args.size()) {
        enter(f.a->args[f.next++]);
        continue;
      }
      if (unordered_(f.a->op)) std::sort(f.out.args.begin(), f.out.args.end(), lessRTerm);
      RTerm t{std::move(f.out)};
      frames.pop_back();
      done = std::move(t);
    }
    return std::move(*done);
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
