// The trace theory reader: its entry points, the header, and the item alternatives of its loop.
#include <map>
#include <optional>
#include <utility>

#include "Diduro/Reader/Accountability.hpp"
#include "Diduro/Reader/Lemma.hpp"
#include "Diduro/Reader/Macro.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Reader/Plico.hpp"
#include "Diduro/Reader/Preprocessor.hpp"
#include "Diduro/Reader/Restriction.hpp"
#include "Diduro/Reader/Rule.hpp"
#include "Diduro/Reader/Signature.hpp"
#include "Diduro/Reader/Tactics.hpp"
#include "Diduro/Reader/TextAfterEnd.hpp"
#include "Diduro/Reader/Variable.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "utils/Memory.hpp"

namespace diduro::reader {

namespace theory_reader {

using namespace preprocessor;

// Every oracle ranking of a lemma's heuristics without a program gets the default name for the
// file being read.
std::vector<LemmaAttribute> completeHeuristics(const std::string& base,
                                               std::vector<LemmaAttribute> as) {
  for (auto& a : as)
    if (auto* h = std::get_if<LemmaHeuristic>(&a))
      h->rankings = defaultOracleNames(base, h->rankings);
  return as;
}

// The readers that take the theory directory, built once per directory of a read.
struct DirParsers {
  Parser<std::vector<GoalRanking>> heuristic;
  Parser<AccLemma> accLemma;
  Parser<ProtoLemma<SyntacticLNFormula, ProofSkeleton>> lemma;
};

class TraceItems : Steps<OpenDiduro> {
 public:
  using Thy = OpenDiduro;
  explicit TraceItems(DiduroIndex& idx) : idx_(idx) {}

  // Room for an item per 128 characters of the main text, about what written and generated
  // theories hold: a large theory then fills its item list without moving every item each time
  // the list doubles (the items are large), on huge pages. Room that stays unused is never
  // touched, so it costs address space only. An item that rebuilds the theory (builtins, options)
  // hands back a list without that room: it is made again before the next item.
  void expectItems(std::size_t n) { itemRoom_ = n; }

  ps::Reply<Thy> item(St& s, const std::optional<std::string>& path, Thy& thy) {
    if (thy._thyItems.capacity() < itemRoom_) {
      thy._thyItems.reserve(itemRoom_);
      utils::adviseHugePages(
          thy._thyItems.data() + thy._thyItems.size(),
          (thy._thyItems.capacity() - thy._thyItems.size()) * sizeof(OpenDiduroItem));
    }
    ps::Reply<Thy> r = alternatives(s, path, thy);
    if (r.value) idx_.sync(*r.value);
    return r;
  }

  // The words an item starts with, the likely ones first: what a misspelt word is held against.
  static const std::vector<std::string_view>& itemKeywords() {
    static const std::vector<std::string_view> words = {
        "rule",           "lemma",  "restriction", "builtins",  "functions", "function",
        "equations",      "macros", "predicates",  "predicate", "heuristic", "tactic",
        "options",        "axiom",  "test",        "process",   "let",       "equivLemma",
        "diffEquivLemma", "export", "end"};
    return words;
  }

  ps::Error itemsError(St& s) const {
    static const std::vector<Parser<Unit>> probes = [] {
      const OpenDiduro empty = defaultOpenDiduro(false);
      return std::vector<Parser<Unit>>{ps::void_(heuristic(false, std::nullopt)),
                                       ps::void_(tactic(false)),
                                       ps::void_(builtins(empty)),
                                       ps::void_(options(empty)),
                                       ps::void_(functions()),
                                       ps::void_(equations()),
                                       ps::void_(macros()),
                                       ps::void_(lnRestriction()),
                                       ps::void_(legacyAxiom()),
                                       ps::void_(caseTest()),
                                       ps::void_(ps::try_(lemmaAcc(std::nullopt))),
                                       ps::void_(ps::try_(lemma(std::nullopt))),
                                       ps::void_(protoRule()),
                                       ps::void_(intrRule()),
                                       ps::void_(formalComment()),
                                       ps::void_(toplevelprocess(empty)),
                                       ps::void_(processDef(empty)),
                                       ps::void_(equivLemma(empty)),
                                       ps::void_(diffEquivLemma(empty)),
                                       ps::void_(preddeclaration(empty)),
                                       ps::void_(export_(empty))};
    }();
    return probeError(s, probes);
  }

  // The theory's signature is the state's as of the last item that declared symbols, or the end of
  // the last included file. It is kept as that state's (shared) signature and copied into the
  // theory once, at the end of the read: a copy per declaration would cost the whole signature
  // each time.
  void adopt(Thy&, const ParserState& st) { sig_ = st.sig; }
  void finish(Thy& thy) const {
    if (sig_) thy._thySignature = SignaturePure{*sig_};
  }

 private:
  const DirParsers& forDir(const WorkDir& dir) {
    auto it = dirs_.find(dir);
    if (it == dirs_.end())
      it = dirs_
               .emplace(dir, DirParsers{heuristic(false, dir), ps::try_(lemmaAcc(dir)),
                                        ps::try_(lemma(dir))})
               .first;
    return it->second;
  }

  // The directory of the file being read: the same for every item of a file.
  const WorkDir& dirOf(const std::optional<std::string>& path) {
    if (!dirKnown_ || path != dirPath_) {
      dir_ = path ? WorkDir(directoryOf(*path)) : std::nullopt;
      dirPath_ = path;
      dirKnown_ = true;
    }
    return dir_;
  }

  void refresh(St& s, Thy&) { sig_ = s.user->sig; }

  ps::Reply<Thy> alternatives(St& s, const std::optional<std::string>& path, Thy& thy) {
    // Every return gives r: the reply, and the theory in it, is built in the caller's place.
    ps::Reply<Thy> r = ps::Reply<Thy>::failure(false, ps::Error::unknown(s.pos));
    if (s.atEnd()) return r;
    const ps::Mark m = ps::mark(s);
    const WorkDir& dir = dirOf(path);
    static const std::string noPath;
    const std::string& base = path ? *path : noPath;
    // Tries one alternative where its keyword starts; true when it decided the pass.
    auto attempt = [&](bool starts, auto&& run) {
      if (!starts) return false;
      r = run();
      if (r.consumed || r.value) return true;
      ps::reset(s, m);
      return false;
    };
    auto at = [&](std::u32string_view word) { return startsWith(s, word); };

    if (attempt(at(U"heuristic"), [&] {
          auto h = forDir(dir).heuristic(s);
          if (!h.value) return fail(h);
          if (!thy._thyHeuristic.empty()) return refuse(s, h, "default heuristic already defined");
          thy._thyHeuristic = defaultOracleNames(base, *h.value);
          return accept(h, std::move(thy));
        }))
      return r;
    if (attempt(at(U"tactic"), [&] {
          static const Parser<Tactic> p = tactic(false);
          auto t = p(s);
          if (!t.value) return fail(t);
          thy._thyTactic.push_back(std::move(*t.value));
          return accept(t, std::move(thy));
        }))
      return r;
    if (attempt(at(U"builtins"), [&] {
          static const Parser<BuiltinNames> p = builtinNames();
          auto b = p(s);
          if (!b.value) return fail(b);
          addBuiltins(thy, *b.value);
          refresh(s, thy);
          return accept(b, std::move(thy));
        }))
      return r;
    if (attempt(at(U"options"), [&] {
          static const Parser<std::vector<bool Option::*>> p = optionNames();
          auto o = p(s);
          if (!o.value) return fail(o);
          addOptions(thy, *o.value);
          return accept(o, std::move(thy));
        }))
      return r;
    if (attempt(at(U"function"), [&] {
          static const Parser<std::vector<FunctionTyping>> p = functions();
          auto fs = p(s);
          if (!fs.value) return fail(fs);
          for (auto& f : *fs.value) thy = addFunctionTypingInfo(std::move(f), std::move(thy));
          refresh(s, thy);
          return accept(fs, std::move(thy));
        }))
      return r;
    if (attempt(at(U"equations"), [&] {
          static const Parser<Unit> p = equations();
          auto e = p(s);
          if (!e.value) return fail(e);
          refresh(s, thy);
          return accept(e, std::move(thy));
        }))
      return r;
    if (attempt(at(U"macros"), [&] {
          static const Parser<std::vector<term::LNMacro>> p = macros();
          auto ms = p(s);
          if (!ms.value) return fail(ms);
          thy._thyItems.push_back(MacroItem{std::move(*ms.value)});
          return accept(ms, std::move(thy));
        }))
      return r;
    if (attempt(at(U"restriction"), [&] {
          static const Parser<ProtoRestriction<SyntacticLNFormula>> p = lnRestriction();
          auto x = p(s);
          if (!x.value) return fail(x);
          return added(s, x, addRestrictionIndexed(idx_, thy, *x.value), thy);
        }))
      return r;
    if (attempt(at(U"axiom"), [&] {
          static const Parser<ProtoRestriction<SyntacticLNFormula>> p = legacyAxiom();
          auto x = p(s);
          if (!x.value) return fail(x);
          return added(s, x, addRestrictionIndexed(idx_, thy, *x.value), thy);
        }))
      return r;
    if (attempt(at(U"test"), [&] {
          static const Parser<CaseTest> p = caseTest();
          auto c = p(s);
          if (!c.value) return fail(c);
          const bool duplicate = idx_.caseTest(c.value->_cName) != nullptr;
          OpenDiduroItem item =
              TranslationItem<TranslationElement>{CaseTestItem{std::move(*c.value)}};
          if (duplicate) return refuse(s, c, duplicateItemText(item));
          thy._thyItems.push_back(std::move(item));
          return accept(c, std::move(thy));
        }))
      return r;
    if (attempt(at(U"lemma"), [&] {
          auto l = forDir(dir).lemma(s);
          if (!l.value) return fail(l);
          l.value->_lAttributes = completeHeuristics(base, std::move(l.value->_lAttributes));
          return added(s, l, addLemmaIndexed(idx_, thy, std::move(*l.value)), thy);
        }))
      return r;
    // An accountability lemma is tried after the lemma, not before it as the alternatives'
    // order has it: each is read as one attempt, which fails without consuming, and no text reads
    // as both (after the ":" a lemma has a quoted formula or a trace quantifier, an accountability
    // lemma a case name), so the order changes no outcome, and most lemmas are not accountability
    // lemmas.
    if (attempt(at(U"lemma"), [&] {
          auto a = forDir(dir).accLemma(s);
          if (!a.value) return fail(a);
          AccLemma l = std::move(*a.value);
          l._aCaseTests.clear();
          for (const auto& name : l._aCaseIdentifiers)
            if (const CaseTest* t = idx_.caseTest(name)) l._aCaseTests.push_back(*t);
          const bool duplicate = idx_.hasAccLemma(l._aName);
          l._aAttributes = completeHeuristics(base, std::move(l._aAttributes));
          OpenDiduroItem item = TranslationItem<TranslationElement>{AccLemmaItem{std::move(l)}};
          if (duplicate) return refuse(s, a, duplicateItemText(item));
          thy._thyItems.push_back(std::move(item));
          return accept(a, std::move(thy));
        }))
      return r;
    if (attempt(at(U"rule"), [&] {
          static const Parser<OpenProtoRule> p = protoRule();
          auto x = p(s);
          if (!x.value) return fail(x);
          return added(s, x, addProtoRuleIndexed(idx_, thy, std::move(*x.value)), thy);
        }))
      return r;
    if (attempt(at(U"rule"), [&] {
          static const Parser<IntrRuleAC> p = intrRule();
          auto x = p(s);
          if (!x.value) return fail(x);
          if (!idx_.hasIntruderRule(*x.value)) thy._thyCache.push_back(std::move(*x.value));
          return accept(x, std::move(thy));
        }))
      return r;
    if (attempt(ps::isAlpha(s.peek()), [&] {
          auto c = formalComment()(s);
          if (!c.value) return fail(c);
          return accept(c, addFormalComment(std::move(*c.value), std::move(thy)));
        }))
      return r;
    if (attempt(at(U"process"), [&] {
          auto p = processes(thy).toplevelprocess()(s);
          if (!p.value) return fail(p);
          return accept(p, addProcess(std::move(*p.value), std::move(thy)));
        }))
      return r;
    if (attempt(at(U"let"), [&] {
          auto d = processes(thy).processDef()(s);
          if (!d.value) return fail(d);
          if (idx_.hasProcessDef(d.value->_pName))
            return refuse(s, d, "duplicate process: " + d.value->_pName);
          processes_->define(*d.value);
          thy._thyItems.push_back(
              TranslationItem<TranslationElement>{ProcessDefItem{std::move(*d.value)}});
          return accept(d, std::move(thy));
        }))
      return r;
    for (const bool diffKind : {false, true}) {
      if (attempt(at(diffKind ? U"diffEquivLemma" : U"equivLemma"), [&] {
            auto e = (diffKind ? processes(thy).diffEquivLemma() : processes(thy).equivLemma())(s);
            if (!e.value) return fail(e);
            thy._thyItems.push_back(TranslationItem<TranslationElement>{std::move(*e.value)});
            return accept(e, std::move(thy));
          }))
        return r;
    }
    if (attempt(at(U"predicate"), [&] {
          static const Parser<std::vector<Predicate>> p = predicateBlock();
          auto block = p(s);
          if (!block.value) return fail(block);
          return added(s, block, addPredicatesIndexed(idx_, thy, std::move(*block.value)), thy);
        }))
      return r;
    if (attempt(at(U"export"), [&] {
          static const Parser<ExportInfo> p = exportInfo();
          auto e = p(s);
          if (!e.value) return fail(e);
          thy = addExportInfo(std::move(*e.value), std::move(thy));
          return accept(e, std::move(thy));
        }))
      return r;
    r = ps::Reply<Thy>::failure(false, ps::Error::unknown(m.pos));
    return r;
  }

  // The process grammar of the read, built at the first process item from the definitions the
  // theory holds then, and told of each one added after.
  ProcessGrammar& processes(const Thy& thy) {
    if (!processes_) processes_.emplace(thy);
    return *processes_;
  }

  DiduroIndex& idx_;
  std::optional<StateSig> sig_;
  std::size_t itemRoom_ = 0;
  std::optional<ProcessGrammar> processes_;
  std::map<WorkDir, DirParsers> dirs_;
  bool dirKnown_ = false;
  std::optional<std::string> dirPath_;
  WorkDir dir_;
};

// The initial state's signature in diff mode when the flags ask for it.
void diffFlag(St& s) {
  if (!s.user->flags->contains("diff")) return;
  ParserState next = *s.user;
  next.sig = term::mappend(next.sig, term::enableDiffMaudeSig(term::memptyMaudeSig()));
  s.user = s.run->keep(std::move(next));
}

ParseResult<OpenDiduro> read(ParserState state, const std::optional<std::string>& path,
                             const std::string& sourceName, std::string_view bytes,
                             std::optional<ps::SourcePos>* afterEnd = nullptr) {
  return runRead<OpenDiduro>(
      std::move(state), path, sourceName, bytes, [&](St& s, ReadShared& shared) {
        DiduroIndex idx;
        TraceItems kind(idx);
        ItemLoop<TraceItems> loop(kind, shared);
        diffFlag(s);
        const bool diff = s.user->flags->contains("diff");
        auto whole =
            wholeTheory(s, loop, path, [&](std::string name, std::optional<std::string> config) {
              OpenDiduro thy = defaultOpenDiduro(diff);
              kind.expectItems(s.size / 128);
              thy._thyName = std::move(name);
              thy._thyInFile = path.value_or("");
              if (config) thy._thyItems.push_back(ConfigBlockItem{std::move(*config)});
              idx.sync(thy);
              return thy;
            });
        if (whole.value) kind.finish(*whole.value);
        // "end" is read with the white space and comments after it: what is left was never read.
        if (whole.value && afterEnd && s.pos < s.size) *afterEnd = s.run->input->position(s.pos);
        return whole;
      });
}

}  // namespace theory_reader

OpenDiduro parseOpenDiduro(const std::vector<std::string>& flags, const std::string& path) {
  const std::string bytes = preprocessor::readTopLevelFile(path);
  auto r = theory_reader::read(initialState(flags), path, path, bytes);
  if (r.index() == 0) throw ParseFailure(std::move(std::get<0>(r)));
  return std::move(std::get<1>(r));
}

ParseResult<OpenDiduro> parseOpenDiduroString(const std::vector<std::string>& flags,
                                              std::string_view text) {
  return theory_reader::read(initialState(flags), std::nullopt, "<unknown source>", text);
}

OpenDiduro parseOpenDiduro(const std::vector<std::string>& flags, const std::string& path,
                           std::optional<utils::parsec::SourcePos>& textAfterEnd) {
  const std::string bytes = preprocessor::readTopLevelFile(path);
  textAfterEnd.reset();
  auto r = theory_reader::read(initialState(flags), path, path, bytes, &textAfterEnd);
  if (r.index() == 0) throw ParseFailure(std::move(std::get<0>(r)));
  return std::move(std::get<1>(r));
}

ParseResult<OpenDiduro> parseOpenDiduroString(
    const std::vector<std::string>& flags, std::string_view text,
    std::optional<utils::parsec::SourcePos>& textAfterEnd) {
  textAfterEnd.reset();
  return theory_reader::read(initialState(flags), std::nullopt, "<unknown source>", text,
                             &textAfterEnd);
}

}  // namespace diduro::reader
