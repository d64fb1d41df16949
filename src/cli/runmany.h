#pragma once
// `run` over many small parameter files, several files at once: a sweep of small grids
// keeps one core busy a file far better than it keeps every core busy within one file, and
// the files of different names never meet (each run takes the lock of its own name).

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/calculate.h"

namespace tavora::cli {

// Grids up to this side go side by side, one thread a file; a larger one runs alone on the
// threads it takes by default, in its place among the files (at N = 512 a file's run already
// keeps eight threads busy).
inline constexpr int kSideBySideGrid = 512;

// The files of `run` with their lines and exit status exactly as CalculateFiles gives them,
// but the small grids several at a time: only when the threads were not given (--threads
// says how many a run takes), the outputs are named after their files with no name twice (so
// that no file's fate depends on an earlier one's), no picture is drawn, and more than one
// core is there. Nothing, with nothing run, otherwise.
std::optional<int> CalculateFilesSideBySide(const std::vector<std::string>& files, const RunOptions& options,
                                            std::ostream& out, std::ostream& err);

}  // namespace tavora::cli
