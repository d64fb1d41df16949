#pragma once
// tavora-calc modes: the built-in eigenvalue table as CSV.
//
//   tavora-calc modes [--diameter MM --frequency GHZ]
//
// Prints the header "family,m,n,u" and one line per table row, the TE rows first and then the
// TM rows, each family in its stored order (ascending u). With a waveguide diameter and a
// frequency it adds "cutoff_mm,guide_mm,propagates", computed with the same constants and the
// same order of operations as the window's wavelength step:
//
//   cutoff = (3.141592654 * D) / u        lambda = 299.793 / f
//   guide  = lambda / sqrt(1 - (lambda / cutoff)^2)   only for a propagating mode
//
// "propagates" answers whether the calculation command would write field files: "yes" for
// cutoff > lambda, "no" for cutoff < lambda. At exactly cutoff = lambda the calculation still
// runs (it stops only for cutoff < lambda) while the guide wavelength is unbounded, so that
// case prints "yes" with an empty guide_mm. Numbers are written as short number texts (up to
// 15 significant digits).

#include <ostream>
#include <string>
#include <vector>

namespace tavora::cli {

// args are the words after "modes". Returns the exit status: 0, or 2 with a message on err
// for bad arguments (unknown options, a missing, non-numeric, zero or negative diameter or
// frequency, or only one of the two).
int RunModesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tavora::cli
