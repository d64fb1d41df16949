// tavora-calc: the core of Tavora without the window. The first argument names the
// subcommand; the rest goes to it. Exit status: 0 success, 1 a calculation or a file failed
// (the standard output included), 2 bad arguments, 128 + n when stopped by signal n.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/args.h"
#include "cli/calccommands.h"
#include "cli/decompose.h"
#include "cli/modes.h"
#include "cli/radiate.h"
#include "cli/replay.h"
#include "common/tempregistry.h"
#include "common/version.h"

namespace {

using tavora::cli::kExitSuccess;
using tavora::cli::kExitUsage;

using CommandFn = int (*)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

struct Subcommand {
  std::string_view name;
  std::string_view summary;
  CommandFn run;
};

// One line per subcommand.
constexpr Subcommand kSubcommands[] = {
    {"modes", "list the built-in eigenvalue table as CSV, optionally with cutoff and guide wavelengths",
     tavora::cli::RunModesCommand},
    {"calc", "compute the five field files of one mode from the values of the boxes", tavora::cli::RunCalcCommand},
    {"run", "open parameter files and compute the field files of each", tavora::cli::RunRunCommand},
    {"decompose", "the mode content of a transverse field (EX, EY .npy): amplitudes and power fractions",
     tavora::cli::RunDecomposeCommand},
    {"radiate", "the field radiated from the open end: planes at distance z and the far-field pattern",
     tavora::cli::RunRadiateCommand},
    {"replay", "play a script of window actions (as tavora --record writes) and dump the state",
     tavora::cli::RunReplayCommand},
};

void PrintUsage(std::ostream& out) {
  const auto line = [&](std::string_view name, std::string_view summary) {
    out << "  " << name << std::string(name.size() < 8 ? 8 - name.size() : 1, ' ') << summary << '\n';
  };
  out << "usage: tavora-calc <command> [options]\n\ncommands:\n";
  for (const Subcommand& c : kSubcommands) line(c.name, c.summary);
  line("help", "show this text");
  out << "\n'tavora-calc <command> --help' shows the options of a command;\n"
         "'tavora-calc --version' shows the version.\n"
         "Exit status: 0 success, 1 a calculation or a file failed, 2 bad arguments,\n"
         "128 + the signal's number when stopped by SIGINT, SIGTERM or SIGHUP.\n";
}

int Dispatch(const std::vector<std::string>& words) {
  if (words.empty()) {
    std::cerr << "tavora-calc: no command given\n";
    PrintUsage(std::cerr);
    return kExitUsage;
  }
  const std::string& name = words.front();
  if (name == "help" || name == "--help" || name == "-h") {
    PrintUsage(std::cout);
    return kExitSuccess;
  }
  if (name == "--version") {
    std::cout << "tavora-calc " << tavora::kVersion << '\n';
    return kExitSuccess;
  }
  for (const Subcommand& c : kSubcommands) {
    if (c.name == name) return c.run(std::vector<std::string>(words.begin() + 1, words.end()), std::cout, std::cerr);
  }
  std::cerr << "tavora-calc: unknown command '" << name << "'\n";
  PrintUsage(std::cerr);
  return kExitUsage;
}

// A status that says success only when everything the tool said also reached its reader: a
// full disk or a closed pipe behind the standard output fails the command.
int WithOutputChecked(int status) {
  std::cout.flush();
  const bool outFailed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  const int outError = errno;
  if (outFailed) {
    std::cerr << "tavora-calc: cannot write the standard output: " << std::strerror(outError) << '\n';
  }
  std::cerr.flush();
  const bool errFailed = !std::cerr || std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
  if ((outFailed || errFailed) && status == kExitSuccess) return tavora::cli::kExitFailure;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // An interrupted run removes its half-written temporaries and exits with 128 + n.
  tavora::InstallTemporaryCleanupOnSignals();
  // A file-size limit (ulimit -f, a batch system's) would kill the process with SIGXFSZ at
  // the write past it, with no message and its temporaries left behind. Ignored, the write
  // fails with EFBIG like any other write error: the run fails naming the file ("File too
  // large"), removes its temporaries and leaves the previous files whole.
  std::signal(SIGXFSZ, SIG_IGN);
  int status = tavora::cli::kExitFailure;
  try {
    status = Dispatch(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  } catch (const std::bad_alloc&) {
    std::cerr << "tavora-calc: out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << "tavora-calc: " << e.what() << '\n';
  }
  return WithOutputChecked(status);
}
