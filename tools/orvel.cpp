// A thin example front end over the library: proves the lemmas of a theory file, or reads a term
// or a lemma formula under a signature made of builtins and prints what the library makes of it.
//
//   orvel prove FILE [options]                  tools/support/Prove.cpp (Diff.cpp with --diff)
//   orvel term TEXT [--builtins a,b,...]        tools/support/Term.cpp
//   orvel formula TEXT [--builtins a,b,...]
//
// The options are read in tools/support/Arguments.cpp. TEXT "-" reads standard input (a
// command-line argument holds at most 128 KiB). The exit statuses are in the usage text.
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Reader/Preprocessor.hpp"
#include "Diduro/Reader/Term.hpp"
#include "Diduro/Solver/Goals/RankingOracle.hpp"
#include "term/maude/Deadline.hpp"
#include "tools/support/Arguments.hpp"
#include "tools/support/Memory.hpp"
#include "tools/support/Output.hpp"
#include "tools/support/Prove.hpp"
#include "tools/support/Term.hpp"
#include "utils/DebugChecks.hpp"
#include "utils/Fatal.hpp"
#include "utils/Process.hpp"
#include "utils/Stack.hpp"
#include "utils/StackSize.hpp"
#include "utils/Stop.hpp"
#include "utils/Warn.hpp"

namespace {

namespace ps = utils::parsec;
namespace tp = diduro::reader;

// Runs a command on the parser's stack (what the parser accepts nests up to its limit; printing and
// converting recurse as deep), turns the library's errors into statuses and flushes the output.
int finish(const std::function<int()>& command) {
  int status;
  try {
    status = utils::withStack(tp::parseStack(ps::kMaxNesting), [&] { return command(); });
  } catch (const utils::Stopped&) {
    // Only a stop signal leaves a stopped computation outside a search: it ends the run.
    orvel::awaitEnd();
  } catch (const tp::ReservedBuiltinError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  } catch (const tp::ParseFailure& e) {  // the text holds its position
    std::cerr << e.what() << "\n";
    return 1;
  } catch (const ps::InputError& e) {
    std::cerr << "orvel: " << e.what() << "\n";
    return 1;
  } catch (const diduro::OracleTimeout& e) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", std::chrono::duration<double>(e.limit()).count());
    std::cerr << "orvel: the oracle " << e.program() << " gave no answer within " << limit
              << " s while proving lemma " << e.lemma() << " (--oracle-timeout)\n";
    return 3;
  } catch (const utils::ProcessError& e) {
    std::cerr << "orvel: " << e.what() << "\n";
    return 3;
  } catch (const term::maude::ProcessGone& e) {
    if (std::getenv("ORVEL_DEBUG") != nullptr) std::cerr << "orvel: debug: " << e.what() << "\n";
    std::cerr << "orvel: Maude failed " << (e.task().empty() ? std::string("a query") : e.task())
              << ": " << e.report() << "\n";
    return 3;
  } catch (const term::maude::BadAnswer& e) {
    if (std::getenv("ORVEL_DEBUG") != nullptr) std::cerr << "orvel: debug: " << e.what() << "\n";
    std::cerr << "orvel: Maude failed " << (e.task().empty() ? std::string("a query") : e.task())
              << ": " << e.report() << "\n";
    return 3;
  } catch (const term::maude::DeadlineError& e) {
    // The raw query is for debugging only: the user is told what it served.
    if (std::getenv("ORVEL_DEBUG") != nullptr) std::cerr << "orvel: debug: " << e.what() << "\n";
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", std::chrono::duration<double>(e.limit()).count());
    std::cerr << "orvel: Maude did not finish "
              << (e.task().empty() ? std::string("a query") : e.task()) << " within " << limit
              << " s of CPU (--maude-timeout)\n";
    return 3;
  } catch (const utils::FatalError& e) {
    std::cerr << "orvel: internal error: " << e.what() << "\n";
    return 4;
  } catch (const std::bad_alloc&) {
    // Outside a lemma's search (which ends that lemma only): reading, closing, printing.
    std::cerr << "orvel: out of memory (raise ulimit -v, or free memory)\n";
    return 1;
  } catch (const std::system_error& e) {
    if (e.code() != std::errc::resource_unavailable_try_again) {
      std::cerr << "orvel: internal error: " << e.what() << "\n";
      return 4;
    }
    std::cerr << "orvel: out of memory: no thread could be started (raise ulimit -v, or use "
                 "--threads)\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "orvel: internal error: " << e.what() << "\n";
    return 4;
  }
  errno = 0;
  std::cout.flush();
  if (!std::cout) {
    const int err = errno;
    std::cerr << "orvel: cannot write the output"
              << (err ? std::string(": ") + std::strerror(err) : "") << "\n";
    return 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  orvel::runStart = std::chrono::steady_clock::now();
  // The oracles' and tactics' dialogues are for debugging a heuristic, not for every run.
  if (std::getenv("ORVEL_DEBUG") != nullptr) utils::setDebugTexts(true);
  orvel::takeStopSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << orvel::kUsage << std::flush;
    return std::cout ? 0 : 1;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "orvel " ORVEL_VERSION "\n" << std::flush;
    return std::cout ? 0 : 1;
  }
  if (!args.empty() && args[0] == "prove") {
    orvel::ProveArgs pa;
    if (!orvel::readProveArgs({args.begin() + 1, args.end()}, pa)) return orvel::usage();
    if (pa.help) {
      std::cout << orvel::kUsage << std::flush;
      return std::cout ? 0 : 1;
    }
    // A debug build's memo cross-checks repeat the work each memo saves: the library's tests run
    // them throughout, a proof of the front end only when asked (--debug-checks).
    utils::setCrossChecks(pa.debugChecks);
    // Every parallel step of the run, closing's and the proof searches', stays under the limit;
    // under an address-space limit no more threads than can start (a worker that cannot start
    // would end the run).
    std::optional<tbb::global_control> threads;
    const std::size_t wanted = pa.threads ? *pa.threads : tbb::this_task_arena::max_concurrency();
    const std::size_t startable = orvel::startableThreads(wanted, utils::deepStack());
    if (pa.threads || startable < wanted)
      threads.emplace(tbb::global_control::max_allowed_parallelism, startable);
    orvel::startWorkersEarly(startable);
    return orvel::leaveRun(finish([&] { return orvel::runProve(pa); }));
  }
  std::vector<std::string> builtins;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--builtins" && i + 1 < args.size()) {
      auto bs = orvel::splitCommas(args[++i]);
      builtins.insert(builtins.end(), bs.begin(), bs.end());
    } else if (args[i].rfind("--builtins=", 0) == 0) {
      auto bs = orvel::splitCommas(args[i].substr(11));
      builtins.insert(builtins.end(), bs.begin(), bs.end());
    } else {
      rest.push_back(args[i]);
    }
  }
  if (rest.empty()) {
    std::cerr << "orvel: no command (prove, term or formula)\n";
    return orvel::usage();
  }
  if (rest[0] != "term" && rest[0] != "formula") {
    std::cerr << "orvel: unknown command `" << rest[0] << "'\n";
    return orvel::usage();
  }
  if (rest.size() != 2) {
    std::cerr << "orvel: " << rest[0] << " needs one TEXT\n";
    return orvel::usage();
  }
  term::MaudeSig sig;
  if (!orvel::signatureOf(builtins, sig)) return 2;
  return finish([&] { return orvel::runTermCommand(rest[0], sig, rest[1]); });
}
