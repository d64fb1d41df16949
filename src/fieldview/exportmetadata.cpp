/*
 * Gathers the values describing a run into one ordered list: the unit power comes from the caller,
 * the rest from the record.
 */
#include "fieldview/exportmetadata.h"

#include <charconv>

namespace tavora {

std::vector<ExportMetadatum> RunMetadata(const FieldRunRecord& record, double unitPower) {
  const FieldRunInputs& in = record.inputs;
  std::vector<ExportMetadatum> values;
  // Only this entry sets knownAtEnd; the others keep the default, false.
  values.push_back({"UnitPower", unitPower, true});
  values.push_back({"Mode", record.ModeName()});
  values.push_back({"FrequencyGHz", in.frequencyGHz});
  values.push_back({"DiameterMm", in.diameterMm});
  values.push_back({"EigenValue", in.u});
  values.push_back({"PhaseDegrees", record.PhaseDegrees()});
  return values;
}

}  // namespace tavora
