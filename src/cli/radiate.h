#pragma once
// tavora-calc radiate: the field radiated from the guide's open end.
//
//   tavora-calc radiate NAME.ex.npy NAME.ey.npy [NAME.hx.npy NAME.hy.npy] --frequency GHZ
//                       --cell-mm MM --center CX,CY [--model flanged|huygens]
//                       [--z MM[,MM...]] [--far-field] [--padding M] [--out NAME] [--export vtk|npy]
//   tavora-calc radiate NAME.vti --frequency GHZ ...
//
// The planes at the distances of --z (radiate/nearfield.h) go to NAME.z<MM>mm.vti or .npy, the
// far-field pattern (radiate/farfield.h) to NAME.farfield.csv; a summary table goes to stdout.

#include <ostream>
#include <string>
#include <vector>

namespace tavora::cli {

// Exit status 0 when every plane and pattern was written (a warning or not), 1 when a file
// cannot be read or written, holds a value that is not finite, or the memory runs out, 2 for bad
// arguments.
int RunRadiateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tavora::cli
