#pragma once
// The two runs the field-map benchmarks measure, on an N x N grid that the guide fills
// (R = (N - 1) / 2 about the middle), D = 30 mm: OTE m = 1, n = 1 at 10 GHz, and
// OTE m = 20, n = 2 at 100 GHz, whose high orders carry Bessel values near the centre.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/value.h"
#include "fieldmap/fieldmap.h"
#include "modemath/eigenvalue.h"

namespace tavora::bench {

enum class Mode { Te11, Te202 };

inline FieldRunInputs BenchInputs(Mode mode, int n) {
  FieldRunInputs in;
  in.polarization = "OTE";
  in.m = mode == Mode::Te11 ? 1 : 20;
  in.n = mode == Mode::Te11 ? 1 : 2;
  Value u;
  FindEigenValueUmn(in.polarization, in.m, in.n, u);
  in.u = u.Number();
  in.diameterMm = 30;
  in.frequencyGHz = mode == Mode::Te11 ? 10 : 100;
  in.screenSize = n;
  in.radius = (n - 1) / 2.0;
  in.centerX = in.centerY = (n - 1) / 2.0;
  // A general phase, so that both numbers of a line are written in full.
  in.phaseCos = 0.8;
  in.phaseSin = 0.6;
  in.fileNameText = mode == Mode::Te11 ? "ote11.pfc" : "ote202.pfc";
  return in;
}

// The benchmark's scratch folder, made on first use under OUT (default /dev/shm, so that a
// disk's syncs do not blur the figures) and named after the benchmark.
inline std::filesystem::path BenchDir(const char* name) {
  static const std::filesystem::path dir = [name] {
    const char* out = std::getenv("OUT");
    std::string pattern = (std::filesystem::path(out ? out : "/dev/shm") / (std::string(name) + ".XXXXXX")).string();
    return std::filesystem::path(mkdtemp(pattern.data()));
  }();
  return dir;
}

}  // namespace tavora::bench
