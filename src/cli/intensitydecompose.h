#pragma once
// tavora-calc decompose --intensity: the mode content of a field from intensity images alone.
//
//   tavora-calc decompose --intensity A.npy B.npy ... --distances ZA,ZB,... --modes "TE22,6 ..."
//                         --diameter MM --frequency GHZ --cell-mm MM --center CX,CY [--xy]
//
// Reads |E|^2 images (or |E_x|^2 and |E_y|^2 pairs with --xy) on planes inside the guide at the
// given distances, fits the listed modes' complex amplitudes to them (modemath/intensitycontent.h)
// and prints CSV: the modes by falling power with their phases and groups of equal beta, each
// group's total, and the residual of each plane. Writes no file.

#include <ostream>
#include <string>
#include <vector>

namespace tavora::cli {

// Exit status 0 when the table is printed, 1 when a file cannot be read or the fit cannot be
// made, 2 for bad arguments.
int RunIntensityDecomposeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tavora::cli
