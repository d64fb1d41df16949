#pragma once
// What the exports say of the run beside its arrays: the mode, its inputs and the unit
// power, one list that every format that carries such values writes in its own way (the
// .vti as its field data). A new value is one entry of RunMetadata, and every such format
// has it.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/numtext.h"
#include "fieldview/fieldrecord.h"

namespace tavora {

// A value that describes the run.
struct ExportMetadatum {
  std::string_view name;                    // as the files name it, its unit in it: "FrequencyGHz"
  std::variant<double, std::string> value;  // a number, or a text (the mode's name)
  // Known only once every component is complete (a number: the unit power, a sum over all
  // of them): a format that writes it before its arrays keeps room for the longest text a
  // double can have.
  bool knownAtEnd = false;
};

// The values of a run with this unit power, in the order the files list them.
std::vector<ExportMetadatum> RunMetadata(const FieldRunRecord& record, double unitPower);

// The exports write every number of theirs as ShortestText (common/numtext.h): exact, short
// and free of the locale.

}  // namespace tavora
