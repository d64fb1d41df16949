#pragma once
// A column of grid values as the body lines of its field file, and as the numbers that
// text reads back as (fieldfile.h, singletext.h): the single-precision pairs (g a, g b) of
// each point's grid value g and the generator's time-phase factor (a, b), in row order.

#include "fieldmap/formula.h"

namespace tavora::fieldmap {

// The phase factor of generator g's lines.
inline PhaseFactor PhaseOfGenerator(const GeneratorSpec& g, const FieldRunInputs& in) {
  return PhaseOf(FormulaOf(g), in.phaseCos, in.phaseSin);
}

// The n lines of a column's n values at out (room for n kBodyLineMax characters); returns
// one past the last character written.
char* FormatColumn(const float* values, int n, PhaseFactor phase, char* out);
// The same, and the 2n numbers the text reads back as at readBack.
char* FormatColumn(const float* values, int n, PhaseFactor phase, char* out, float* readBack);
// Those 2n numbers alone, from the formatter's own exact arithmetic, without the text.
void ReadBackColumn(const float* values, int n, PhaseFactor phase, float* readBack);

}  // namespace tavora::fieldmap
