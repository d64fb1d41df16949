#pragma once
// The floating-point evaluation the field files are computed under.
//
// The field values are rounded to single precision at marked places (fieldmap/formula.h,
// fieldmap/singletext.h, fieldrecord) and the files must come out bit for bit the same on every
// build. That holds only when each float operation is evaluated in float itself. A platform
// that evaluates float (and double) expressions in a wider format, as the x87 unit does
// (FLT_EVAL_METHOD 2, e.g. 32-bit x86 or -mfpmath=387), rounds an intermediate once more or
// not at all and writes different digits. Such a build must fail here rather than write
// files that differ from every other build's.

#include <cfloat>

static_assert(FLT_EVAL_METHOD == 0,
              "float and double expressions must be evaluated in their own precision (FLT_EVAL_METHOD 0): "
              "wider intermediates would change the single-precision roundings of the field files");
