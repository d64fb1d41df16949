#pragma once
// tavora-calc replay: a script of user actions played on a freshly started window's model.

#include <iosfwd>
#include <string>
#include <vector>

namespace tavora::cli {

int RunReplayCommand(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

}  // namespace tavora::cli
