// Combining parser states, building them from signatures, and reading theory files.
#include "Diduro/Reader/ParserState.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "utils/Memory.hpp"
#include "utils/StackSize.hpp"
#include "utils/Utf8.hpp"

namespace diduro::reader {

std::unique_ptr<ReadCache::Tables> ReadCache::build(const term::MaudeSig& sig) {
  auto t = std::make_unique<Tables>();
  for (const auto& f : sig.funSyms) {
    const auto* n = std::get_if<term::NoEq>(&f);
    if (!n || n->arity != 0 || n->name.empty()) continue;
    // Signature names are UTF-8 read from theory texts or written in the library.
    std::u32string name;
    for (std::size_t i = 0; i < n->name.size();)
      name.push_back(utils::nextCodePointLenient(n->name, i));
    t->nullaryFirsts |= std::uint64_t{1} << (name[0] & 63);
    t->nullaries.push_back(Nullary{std::move(name), *n});
  }
  return t;
}

namespace {

// Adds a declared symbol as term::maudeSig derives it: the derived sets depend on the declared
// symbols only through the symbol itself.
void addFunSym(term::MaudeSig& sig, const term::NoEq& f) {
  if (!sig.stFunSyms.insert(f).second) return;
  sig.funSyms.insert(f);
  if (!sig.reducibleFunSyms.contains(f)) sig.irreducibleFunSyms.insert(f);
}

// Whether uniting `b` into `a` adds nothing but declared and macro symbols: no switch and no
// equation that `a` lacks.
bool onlySymbolsNew(const term::MaudeSig& a, const term::MaudeSig& b) {
  auto within = [](bool x, bool y) { return !x || y; };
  if (!within(b.enableDH, a.enableDH) || !within(b.enableBP, a.enableBP) ||
      !within(b.enableMSet, a.enableMSet) || !within(b.enableNat, a.enableNat) ||
      !within(b.enableXor, a.enableXor) || !within(b.enableDiff, a.enableDiff))
    return false;
  for (const auto& r : b.stRules)
    if (!a.stRules.contains(r)) return false;
  return true;
}

}  // namespace

void applySigStep(term::MaudeSig& sig, const SigStep& step) {
  switch (step.kind) {
    case SigStep::Kind::FunSym:
      addFunSym(sig, step.sym);
      return;
    case SigStep::Kind::MacroSym:
      sig.macroFunSyms.insert(step.sym);
      return;
    case SigStep::Kind::Merge:
      if (!onlySymbolsNew(sig, *step.merged)) {
        sig = term::mappend(sig, *step.merged);
        return;
      }
      for (const auto& f : step.merged->stFunSyms) addFunSym(sig, f);
      sig.macroFunSyms.insert(step.merged->macroFunSyms.begin(), step.merged->macroFunSyms.end());
      sig.convergent = sig.convergent || step.merged->convergent;
      return;
    case SigStep::Kind::Map:
      sig = step.map(sig);
      return;
  }
}

ParserState mappend(const ParserState& a, const ParserState& b) {
  std::set<std::string> flags = a.flags;
  flags.insert(b.flags->begin(), b.flags->end());
  std::vector<std::string> names = a.reservedBuiltinNames;
  names.insert(names.end(), b.reservedBuiltinNames->begin(), b.reservedBuiltinNames->end());
  return ParserState{term::mappend(a.sig, b.sig), std::move(flags), std::move(names)};
}

ParserState memptyParserState() {
  return ParserState{term::memptyMaudeSig(), {}, {}};
}

ParserState mconcat(const std::vector<ParserState>& states) {
  ParserState acc = memptyParserState();
  for (auto it = states.rbegin(); it != states.rend(); ++it) acc = mappend(*it, acc);
  return acc;
}

ParserState mkStateSig(term::MaudeSig sig) {
  return ParserState{std::move(sig), {}, {}};
}

ParserState mkMacroStateSig(const term::MaudeSig& sig, const std::vector<MacroHead>& macros) {
  term::MaudeSig acc = sig;
  for (const auto& m : macros)
    acc = term::mappend(
        acc, term::funSymMaudeSig(term::NoEq{m.name, m.arity, term::Private, term::Destructor}));
  return ParserState{std::move(acc), {}, {}};
}

ParserState initialState(const std::vector<std::string>& flags) {
  return ParserState{term::pairMaudeSig(), std::set<std::string>(flags.begin(), flags.end()), {}};
}

std::size_t parseStack(std::size_t levels) {
  return utils::stackForLevels(levels);
}

std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw utils::parsec::InputError(path + ": cannot open file: " + std::strerror(errno));
  // Read straight into a buffer sized once where the length is known, on huge pages: a copy
  // through a string stream grows by doubling (a third more memory at its peak), and a block
  // buffer copies every byte twice. A file that changes size meanwhile is read to its end all the
  // same.
  std::string out;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec && size > 0) {
    out.reserve(static_cast<std::size_t>(size));
    utils::adviseHugePages(out.data(), out.capacity());
    out.resize(static_cast<std::size_t>(size));
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    out.resize(static_cast<std::size_t>(in.gcount()));
  }
  std::vector<char> block(std::size_t{1} << 16);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
    out.append(block.data(), static_cast<std::size_t>(in.gcount()));
  if (in.bad()) throw utils::parsec::InputError(path + ": cannot read file");
  return out;
}

}  // namespace diduro::reader
