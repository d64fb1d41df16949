// tavora-calc: the core of Tavora without the window. The first argument names the
// subcommand; the rest goes to it. Exit status: 0 success, 1 a calculation or a file failed,
// 2 bad arguments.

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/args.h"
#include "cli/calccommands.h"
#include "cli/modes.h"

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
    {"calc", "compute the five field files of one mode from the values of the boxes",
     tavora::cli::RunCalcCommand},
    {"run", "open parameter files and compute the field files of each", tavora::cli::RunRunCommand},
};

void PrintUsage(std::ostream& out) {
  const auto line = [&](std::string_view name, std::string_view summary) {
    out << "  " << name << std::string(name.size() < 8 ? 8 - name.size() : 1, ' ') << summary << '\n';
  };
  out << "usage: tavora-calc <command> [options]\n\ncommands:\n";
  for (const Subcommand& c : kSubcommands) line(c.name, c.summary);
  line("help", "show this text");
  out << "\n'tavora-calc <command> --help' shows the options of a command.\n"
         "Exit status: 0 success, 1 a calculation or a file failed, 2 bad arguments.\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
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
  for (const Subcommand& c : kSubcommands) {
    if (c.name == name) return c.run(std::vector<std::string>(words.begin() + 1, words.end()), std::cout, std::cerr);
  }
  std::cerr << "tavora-calc: unknown command '" << name << "'\n";
  PrintUsage(std::cerr);
  return kExitUsage;
}
