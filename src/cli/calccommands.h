#pragma once
// tavora-calc calc and tavora-calc run: the Calculation command of the window, driven from
// the command line.

#include <iosfwd>
#include <string>
#include <vector>

namespace tavora::cli {

int RunCalcCommand(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);
int RunRunCommand(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

}  // namespace tavora::cli
