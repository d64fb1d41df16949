#pragma once
// What the field-map tests share: the worked modes' eigenvalues, a run of the guide filling
// the screen, and a run's files read back as lines and as numbers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "common/numtext.h"
#include "fieldmap/engine.h"
#include "fieldmap/fieldfile.h"
#include "fieldmap/fieldmap.h"
#include "fieldmap/formula.h"
#include "modemath/bessel.h"
#include "support/fieldruns.h"
#include "support/scratch.h"

namespace tavora::fieldmap_testing {

namespace fs = std::filesystem;
using fieldmap::ModeConstants;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

inline constexpr double kTe11 = 1.84118378134066;   // first zero of J_1'
inline constexpr double kTe01 = 3.83170597020751;   // first zero of J_0' (= first zero of J_1)
inline constexpr double kTe201 = 22.2191464829013;  // first zero of J_20'
inline constexpr double kTm01 = 2.40482555769577;   // first zero of J_0
inline constexpr double kTm11 = 3.83170597020751;   // first zero of J_1

// A run on an N x N grid with the guide filling the screen, named "abc.pfc".
inline FieldRunInputs Inputs(std::string pol, double m, double u, double f, int n, double phaseDegrees = 0) {
  return testing::GuideFillingInputs(std::move(pol), m, u, f, n, phaseDegrees);
}

using testing::Names;
using testing::ReadFile;
using testing::TempDir;

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

// A field file as numbers; a text that is not one fails the test.
inline fieldmap::FieldFileContents Contents(const std::string& text) {
  std::string error;
  std::optional<fieldmap::FieldFileContents> file = fieldmap::ReadFieldFile(text, &error);
  EXPECT_TRUE(file.has_value()) << error;
  return file.value_or(fieldmap::FieldFileContents{});
}

// The line a pair of single-precision values is written as.
inline std::string PairText(float first, float second) {
  return SingleNumberText(first) + "," + SingleNumberText(second);
}
inline std::string Line(const std::vector<std::string>& lines, int n, int i, int j) {
  return lines.at(1 + static_cast<std::size_t>(i * n + j));
}

struct Events : FieldRunObserver {
  std::vector<std::string> log;
  void GeneratorStarted(const GeneratorSpec& g) override { log.push_back(std::string("start ") + g.name); }
  void ColumnDone(const GeneratorSpec&, double percent) override {
    std::ostringstream s;
    s << percent;
    log.push_back(s.str());
  }
  void GeneratorFinished(const GeneratorSpec& g) override { log.push_back(std::string("end ") + g.name); }
};

struct RunOutput {
  FieldRunResult result;
  std::map<std::string, std::vector<std::string>> files;       // by extension
  std::map<std::string, fieldmap::FieldFileContents> numbers;  // the same files read as numbers
  Value slot;
};

inline RunOutput RunIn(const fs::path& dir, const FieldRunInputs& in, unsigned threads = 0, Value slot = Value()) {
  RunOutput run;
  run.slot = std::move(slot);
  FieldRunObserver quiet;
  run.result = RunFieldMaps(in, run.slot, quiet, dir, threads);
  for (const fs::path& p : run.result.files) {
    const std::string text = ReadFile(p);
    run.files[p.extension().string().substr(1)] = Lines(text);
    run.numbers[p.extension().string().substr(1)] = Contents(text);
  }
  return run;
}

inline ModeConstants ConstantsOf(const FieldRunInputs& in) {
  const double k0 = FreeSpaceWaveNumber(in.frequencyGHz);
  double jm = 0, jm1 = 0;
  EXPECT_TRUE(BesselJ(in.m, in.u, jm));
  EXPECT_TRUE(BesselJ(in.m + 1, in.u, jm1));
  return fieldmap::FamilyOf(in.polarization) == ModeFamily::TE
             ? fieldmap::TeModeConstants(in.m, in.u, in.diameterMm, k0, jm)
             : fieldmap::TmModeConstants(in.m, in.u, in.diameterMm, k0, jm, jm1);
}

}  // namespace tavora::fieldmap_testing
