/*
 * Turns a column into text, numbers or both by handling its rows in order, each with the same
 * phase factor.
 */
#include "fieldmap/columntext.h"

#include <cstddef>

#include "fieldmap/fieldfile.h"

namespace tavora::fieldmap {

char* FormatColumn(const float* values, int n, PhaseFactor phase, char* out) {
  for (int j = 0; j < n; ++j) out = WriteBodyLine(out, values[static_cast<std::size_t>(j)], phase.a, phase.b);
  return out;
}

char* FormatColumn(const float* values, int n, PhaseFactor phase, char* out, float* readBack) {
  for (int j = 0; j < n; ++j) {
    // The returned end is where the next line starts; row j's pair goes to readBack[2j] and [2j +
    // 1], so row 3 fills 6 and 7.
    out = WriteBodyLine(out, values[static_cast<std::size_t>(j)], phase.a, phase.b, readBack + 2 * j);
  }
  return out;
}

void ReadBackColumn(const float* values, int n, PhaseFactor phase, float* readBack) {
  for (int j = 0; j < n; ++j) ReadBackBodyPair(values[static_cast<std::size_t>(j)], phase.a, phase.b, readBack + 2 * j);
}

}  // namespace tavora::fieldmap
