#include "fieldrecord/exportmetadata.h"

namespace tavora {

std::string_view ComponentUnits(Component c) {
  const bool electric = c == Component::EX || c == Component::EY || c == Component::EZ;
  return electric ? "V/mm r.m.s. for 1 W" : "A/mm r.m.s. for 1 W";
}

std::vector<ExportMetadatum> RunMetadata(const FieldRunRecord& record, double unitPower) {
  const FieldRunInputs& in = record.inputs;
  std::vector<ExportMetadatum> values;
  // The first six as the earliest files had them, in their order; the rest after them.
  values.push_back({"UnitPower", unitPower, true, "W"});  // the power the values carry: 1 W, near enough
  values.push_back({"Mode", record.ModeName()});
  values.push_back({"FrequencyGHz", in.frequencyGHz, false, "GHz"});
  values.push_back({"DiameterMm", in.diameterMm, false, "mm"});
  values.push_back({"EigenValue", in.u});  // the root u the run used
  values.push_back({"PhaseDegrees", record.PhaseDegrees(), false, "deg"});
  values.push_back({"Polarization", in.polarization});
  values.push_back({"AzimuthalModeNumber", in.m});
  values.push_back({"RadialModeNumber", in.n});
  values.push_back({"GridSize", static_cast<double>(record.size)});  // N points a side
  values.push_back({"RadiusCells", in.radius, false, "cells"});
  values.push_back({"CenterXCells", in.centerX, false, "cells"});
  values.push_back({"CenterYCells", in.centerY, false, "cells"});
  values.push_back({"CellMm", record.CellMm(), false, "mm"});
  values.push_back({"PhaseCos", in.phaseCos});
  values.push_back({"PhaseSin", in.phaseSin});
  values.push_back({"EUnits", std::string(ComponentUnits(Component::EX))});
  values.push_back({"HUnits", std::string(ComponentUnits(Component::HX))});
  values.push_back({"CoordinateUnits", std::string(kCoordinateUnits)});
  return values;
}

}  // namespace tavora
