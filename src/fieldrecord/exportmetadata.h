#pragma once
// What the exports say of the run beside its arrays: the mode, its inputs, the grid, the
// units and the unit power, one list that every format that carries such values writes in
// its own way (the .vti as its field data, the NumPy files' JSON as its "run"). A new value
// is one entry of RunMetadata, and every such format has it.
//
// The field maps are r.m.s. amplitudes for 1 W carried by the mode: E in V/mm (= kV/m) and
// H in A/mm (= kA/m), complex with the time factor e^{+j omega t} and the run's phase factor
// (PhaseCos + j PhaseSin) in them, on a grid of cells of D / (2 R) mm.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/numtext.h"
#include "fieldrecord/fieldrecord.h"

namespace tavora {

// The units of the values of a component: "V/mm r.m.s. for 1 W" (E), "A/mm r.m.s. for 1 W" (H).
std::string_view ComponentUnits(Component c);
// The units of the coordinates and the cell width.
inline constexpr std::string_view kCoordinateUnits = "mm";

// A value that describes the run.
struct ExportMetadatum {
  std::string_view name;                    // as the files name it, its unit in it: "FrequencyGHz"
  std::variant<double, std::string> value;  // a number, or a text (the mode's name)
  // Known only once every component is complete (a number: the unit power, a sum over all
  // of them): a format that writes it before its arrays keeps room for the longest text a
  // double can have.
  bool knownAtEnd = false;
  std::string_view unit = {};  // a number's unit ("GHz"), or "" for a pure number or a text
};

// The values of a run with this unit power, in the order the files list them. The run's
// distance along the guide is not among them: the inputs keep only the phase factor it made
// with the phase (PhaseCos, PhaseSin, and PhaseDegrees its angle).
std::vector<ExportMetadatum> RunMetadata(const FieldRunRecord& record, double unitPower);

// The exports write every number of theirs as ShortestText (common/numtext.h): exact, short
// and free of the locale.

}  // namespace tavora
