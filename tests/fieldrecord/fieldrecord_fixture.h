#pragma once
// What the tests of a run's values share: the worked modes, a run of the guide filling the
// screen, its field files read back as numbers, and its record.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <tuple>

#include "common/atomicfile.h"
#include "fieldrecord/exports.h"
#include "fieldrecord/fieldrecord.h"
#include "fieldrecord/unitpower.h"
#include "support/fieldruns.h"
#include "support/scratch.h"

namespace tavora::fieldrecord_testing {

namespace fs = std::filesystem;

inline constexpr double kTe11 = 1.84118378134066;
inline constexpr double kTm11 = 3.83170597020751;
inline constexpr double kTe201 = 22.2191464829013;

// A run on an N x N grid with the guide filling the screen, named "abc.pfc".
inline FieldRunInputs Inputs(std::string pol, double m, double u, double f, int n, double phaseDegrees = 0) {
  return testing::GuideFillingInputs(std::move(pol), m, u, f, n, phaseDegrees);
}

using testing::ReadFile;
using testing::TempDir;

inline std::uint32_t Bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// The body of a field file as the single-precision numbers its text reads back as, in file
// order (point (i, j) at i * N + j).
inline std::vector<std::complex<float>> FieldFileValues(const fs::path& p, int n) {
  std::istringstream text(ReadFile(p));
  std::string line;
  std::getline(text, line);  // header
  std::vector<std::complex<float>> values;
  for (int k = 0; k < n * n && std::getline(text, line); ++k) {
    const std::size_t comma = line.find(',');
    values.emplace_back(std::strtof(line.substr(0, comma).c_str(), nullptr),
                        std::strtof(line.substr(comma + 1).c_str(), nullptr));
  }
  return values;
}

inline std::string LowerCode(Component c) {
  std::string s(ComponentCode(c));
  for (char& ch : s) ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

struct Counting : FieldRunObserver {
  int started = 0, columns = 0, finished = 0;
  void GeneratorStarted(const GeneratorSpec&) override { ++started; }
  void ColumnDone(const GeneratorSpec&, double) override { ++columns; }
  void GeneratorFinished(const GeneratorSpec&) override { ++finished; }
};

struct Recorded {
  FieldRunRecord record;
  FieldRunResult result;
  bool complete = false;
};

inline Recorded Record(const FieldRunInputs& in, const fs::path& dir, FieldRunObserver& inner,
                       int maxSize = kMaxRecordedGridSize) {
  Recorded r;
  FieldRunRecorder recorder(in, inner, r.record, maxSize);
  Value slot;
  r.result = RunFieldMaps(in, slot, recorder, dir, 3);
  r.complete = recorder.Complete();
  return r;
}

inline Recorded Record(const FieldRunInputs& in, const fs::path& dir) {
  FieldRunObserver quiet;
  return Record(in, dir, quiet);
}

}  // namespace tavora::fieldrecord_testing
