#pragma once
// Records of whole field-map runs for the tests of what is computed from them: a mode in a
// guide whose circle fills an N x N grid, run into a scratch folder.

#include <gtest/gtest.h>

#include <string>

#include "fieldmap/fieldmap.h"
#include "fieldrecord/fieldrecord.h"
#include "support/fieldruns.h"
#include "support/scratch.h"

namespace tavora::testing {

inline FieldRunRecord RecordedRun(const FieldRunInputs& in) {
  TempDir dir;
  FieldRunRecord record;
  FieldRunObserver quiet;
  FieldRunRecorder recorder(in, quiet, record);
  Value bessel = 0.0;
  const FieldRunResult result = RunFieldMaps(in, bessel, recorder, dir.path());
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(recorder.Complete());
  return record;
}

// Mode (pol, m, n, u) at f GHz in a guide of D mm filling the N x N grid.
inline FieldRunInputs GuideRun(std::string pol, int m, int n, double u, double diameterMm, double f, int size,
                               double phaseDegrees = 0) {
  FieldRunInputs in = GuideFillingInputs(std::move(pol), m, u, f, size, phaseDegrees);
  in.n = n;
  in.diameterMm = diameterMm;
  return in;
}

}  // namespace tavora::testing
