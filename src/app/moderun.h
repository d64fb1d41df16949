#pragma once
// A calculation entered as numbers (the Python module): the inputs of a run derived from a
// mode and a guide exactly as the window's Calculation derives them from boxes that hold
// these numbers, so that both give the same field files to the last bit. The eigenvalue is
// looked up as the eigenvalue box does, a typed one is taken only for a mode that no table
// holds, and every refusal is the window's.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/failure.h"
#include "common/polarization.h"
#include "fieldmap/runinputs.h"

namespace tavora {

struct ModeRequest {
  std::string polarization;          // OTE, OTM, XTE or XTM
  double m = 0, n = 0;               // the mode numbers
  std::optional<double> eigenValue;  // u, for a mode beyond the tables only
  double diameterMm = 0;             // mm
  double frequencyGHz = 0;           // GHz
  double screenSize = 0;             // N of the N x N grid
  double radius = 0;                 // grid cells
  double centerX = 0, centerY = 0;   // grid cells
  double phaseDeg = 0;               // degrees of lag
  double distanceMm = 0;             // mm of propagation
  std::string subName;               // the end of the files' names
};

// The run's inputs, or why the window would refuse it (the message the window shows).
// eigenOption names the typed eigenvalue in a refusal ("eigen=").
std::variant<FieldRunInputs, Failure> InputsOfMode(const ModeRequest& request, std::string_view eigenOption);

// "TE1,1 is tabulated (u = 1.84118378134066); --eigen applies to modes beyond the table": a
// typed eigenvalue that differs from the table's, named by option, or nothing.
std::optional<std::string> TabulatedEigenValueRefusal(ModeFamily family, double m, double n, double typed,
                                                      std::string_view option);

}  // namespace tavora
