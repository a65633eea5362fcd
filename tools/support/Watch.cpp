#include "tools/support/Watch.hpp"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Proof/Status.hpp"
#include "Diduro/Solver/Goals/ExecProofMethod.hpp"

// jemalloc's control, where the program is linked with it: handing freed pages back after a search
// stopped at the memory limit lets the next lemma start below it.
extern "C" int mallctl(const char*, void*, std::size_t*, void*, std::size_t) __attribute__((weak));

namespace orvel {

std::string seconds(std::chrono::steady_clock::duration d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", std::chrono::duration<double>(d).count());
  return buf;
}

// "12,400".
std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// "1.9 GB", "212 MB".
std::string megabytes(std::size_t bytes) {
  char buf[32];
  if (bytes >= (std::size_t{1} << 30)) {
    std::snprintf(buf, sizeof buf, "%.1f GB", static_cast<double>(bytes) / (1 << 30));
  } else {
    std::snprintf(buf, sizeof buf, "%zu MB", bytes >> 20);
  }
  return buf;
}

void releaseFreedMemory() {
  if (mallctl != nullptr) mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
}

// The work of the search that just ended, beside the count of what it found: "search 2,636 steps".
std::string searched(const SearchWatch& watch) {
  const std::uint64_t n = watch.monitor()->steps.load();
  return "search " + grouped(n) + (n == 1 ? " step" : " steps");
}

void statsLine(const SearchWatch& watch, const std::string& label, std::uint64_t runsBefore) {
  if (std::getenv("ORVEL_STATS") == nullptr) return;
  std::cerr << "stats: " << label << ": " << grouped(diduro::methodRuns() - runsBefore)
            << " method runs, " << grouped(watch.monitor()->rerun.load())
            << " of them again for cases let go" << std::endl;
}

// A Maude query during a proof search that passed its deadline: the message names the lemma.
[[noreturn]] void rethrowNamingLemma(term::maude::QueryFailure& e, const std::string& lemma) {
  e.setTask(e.task() + " while proving lemma " + lemma);
  throw;
}

// Wraps the automatic prover: each proved lemma's result line, with its time, as soon as it is
// done, and the watch over its search. A search stopped at the memory limit, or by a lack of
// memory, leaves the lemma a sorry step at its root, its verdict "analysis incomplete (memory
// limit)"; one stopped by a stop signal a sorry step "interrupted", and the lemmas after it keep
// the proofs they came with.
diduro::Roveru reportingRoveru(diduro::Roveru inner, SearchWatch& watch, Unfinished& unfinished,
                               std::function<std::string(const diduro::ProofContext&)> prefix,
                               Found* found, PlaceProof place) {
  return diduro::Roveru{[inner = std::move(inner), &watch, &unfinished, prefix, found, place](
                            const diduro::ProofContext& ctx, int depth, const diduro::System& sys,
                            const diduro::IncrementalProof& old)
                            -> std::optional<diduro::IncrementalProof> {
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t runsBefore = diduro::methodRuns();
    const auto q = ctx._pcTraceQuantifier.value_or(diduro::SystemTraceQuantifier::ExistsNoTrace);
    const std::string name = ctx._pcLemmaName.value_or("");
    const std::string label =
        name + " (" +
        (q == diduro::SystemTraceQuantifier::ExistsSomeTrace ? "exists-trace" : "all-traces") + ")";
    // A diff theory's side lemmas share their names: the side tells them apart.
    const std::string where = prefix ? prefix(ctx) : "";
    if (watch.interrupted()) {
      unfinished.notStarted.insert(where + name);
      return std::nullopt;
    }
    const auto stopped = [&sys](const char* why) {
      return diduro::sorry(std::optional<std::string>(why), diduro::StepSystem(sys));
    };
    if (found) {
      place(ctx, stopped("interrupted"));
      found->starting(where + name);
    }
    // The proof the lemma ends with, told to `found` first.
    const auto ending = [&](std::optional<diduro::IncrementalProof> p) {
      if (found) {
        place(ctx, p ? *p : old);
        found->done(where + name);
      }
      return p;
    };
    std::optional<diduro::IncrementalProof> proof;
    bool outOfMemory = false;
    try {
      // Without a cut (--stop-on-trace=none) the proof's steps are computed when first looked at:
      // its status is looked at under the watch, so that the search has its progress lines and
      // its memory limit.
      proof = watchedSearch(watch, label, name, [&] {
        auto p = inner.runRoveru(ctx, depth, sys, old);
        if (p) (void)diduro::incrementalProofStatus(*p);
        return p;
      });
    } catch (const std::bad_alloc&) {
      // What the search held is freed by now: the run goes on with the next lemma.
      outOfMemory = true;
    } catch (const utils::Stopped&) {
      // A step that looked up inside, at a stop signal or the memory limit: no tree is kept.
      outOfMemory = true;
    }
    if (watch.interrupted()) {
      watch.end();
      unfinished.interrupted.insert(where + name);
      std::cerr << where << label << ": interrupted, "
                << seconds(std::chrono::steady_clock::now() - start) << " s" << std::endl;
      return stopped("interrupted");
    }
    if (watch.end() || outOfMemory) {
      proof.reset();
      releaseFreedMemory();
      unfinished.memory.insert(where + name);
      std::cerr << where << label << ": analysis incomplete (memory limit), "
                << seconds(std::chrono::steady_clock::now() - start) << " s" << std::endl;
      return ending(stopped("memory limit"));
    }
    if (proof) {
      const std::string status = diduro::showProofStatus(q, diduro::incrementalProofStatus(*proof));
      std::cerr << where << label << ": " << status << " (" << diduro::verdictCount(*proof) << ", "
                << searched(watch) << "), " << seconds(std::chrono::steady_clock::now() - start)
                << " s" << std::endl;
    }
    if (proof) statsLine(watch, where + label, runsBefore);
    return ending(std::move(proof));
  }};
}

void Found::keep() {
  Unfinished now = unfinished_;
  if (running_) now.interrupted.insert(*running_);
  for (const auto& key : keys_)
    if (!done_.contains(key) && key != running_) now.notStarted.insert(key);
  orvel::keepFound(render_(now));
}

diduro::SearchStops searchStops(const Unfinished& unfinished) {
  diduro::SearchStops stops;
  for (const auto& name : unfinished.memory) stops[name] = diduro::SearchStop::MemoryLimit;
  for (const auto& name : unfinished.interrupted) stops[name] = diduro::SearchStop::Interrupted;
  for (const auto& name : unfinished.notStarted) stops[name] = diduro::SearchStop::NotStarted;
  return stops;
}

diduro::VerdictNotes withStops(diduro::VerdictNotes notes, const Unfinished& unfinished) {
  for (const auto& name : unfinished.interrupted) notes[name] = "interrupted";
  for (const auto& name : unfinished.notStarted) notes[name] = "not done (interrupted)";
  return notes;
}

}  // namespace orvel
