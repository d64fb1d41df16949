#pragma once
// tavora-calc decompose: the mode content of a transverse field.
//
//   tavora-calc decompose NAME.ex.npy NAME.ey.npy --diameter MM --frequency GHZ
//                         --cell-mm MM --center CX,CY [--max-modes K] [--threads T]
//
// Reads EX and EY (NumPy complex64 grids as the exports write them, [i, j] with i along x),
// projects them onto the unit-power modes that propagate in the guide at the frequency
// (modemath/modecontent.h) and prints CSV, by falling power:
//   family,m,n,variant,amplitude_re,amplitude_im,power_w,power_fraction
// then "residual,,,,,,power_w,power_fraction", the residual over the whole grid. A residual
// above 1 % adds a warning on stderr that names the likely causes. Writes no file.
// With --intensity the words go to the form from intensity images (cli/intensitydecompose.h).

#include <ostream>
#include <string>
#include <vector>

namespace tavora::cli {

// Exit status 0 when the table is printed (a warning or not), 1 when a file cannot be read or
// holds a value that is not a finite number, or the grid does not hold the guide, 2 for bad
// arguments.
int RunDecomposeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tavora::cli
