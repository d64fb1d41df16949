// One plane of the field radiated from a 1024 x 1024 aperture (TE22,6 in a 40 mm guide at
// 170 GHz, the analytic unit-power field sampled on the grid), at a given padding and distance:
// the best of five of each step, the first run (which makes the FFTW plans) apart, and the
// buffers' memory. Then the far field of 2 cuts of 181 angles.
//
//   build/bin/radiate_bench [threads] [padding] [z_mm] [estimate|measure]
//   (defaults: every core, 2048, 20, estimate: radiate/fftplan.h's two kinds of planning;
//   padding 0: chosen as a run chooses it, band-limited)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "modemath/eigenvalue.h"
#include "modemath/modefield.h"
#include "radiate/farfield.h"
#include "radiate/nearfield.h"

namespace {

using namespace tavora;
using namespace tavora::radiate;
using Clock = std::chrono::steady_clock;

ApertureField Aperture(int n) {
  GuideMode mode{ModeFamily::TE, 22, 6, 0, false};
  for (const EigenRow& row : EigenRows(ModeFamily::TE)) {
    if (row.m == 22 && row.n == 6) mode.u = row.u;
  }
  ApertureField f;
  f.n = n;
  f.cellMm = 40.0 / (n - 2);
  f.centerX = f.centerY = (n - 1) / 2.0;
  f.frequencyGhz = 170;
  const ModeAmplitudes a = UnitPowerAmplitudes(mode, 40.0, 170.0);
  f.ex.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  f.ey.resize(f.ex.size());
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const ModeFieldPoint p =
          UnitPowerModeField(mode, a, 40.0, 170.0, (i - f.centerX) * f.cellMm, (j - f.centerY) * f.cellMm);
      const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j);
      f.ex[at] = p.ex;
      f.ey[at] = p.ey;
    }
  }
  return f;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

}  // namespace

int main(int argc, char** argv) {
  const unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 0u;
  const int padding = argc > 2 ? std::atoi(argv[2]) : 2048;
  const double z = argc > 3 ? std::atof(argv[3]) : 20.0;
  const bool measure = argc > 4 && std::string(argv[4]) == "measure";
  SetFftPlanning(measure ? FftPlanning::Measure : FftPlanning::Estimate);
  const ApertureField field = Aperture(1024);
  PlaneRequest request;
  request.zMm = z;
  request.padding = padding;
  request.threads = threads;
  double first = 0, best = 1e9;
  std::size_t bytes = 0;
  int window = 0;
  double edge = 0, dropped = 0;
  for (int k = 0; k < 6; ++k) {
    const auto t0 = Clock::now();
    const auto plane = PropagateToPlane(field, ApertureModel::Flanged, request);
    const double s = Seconds(t0, Clock::now());
    if (const Failure* f = std::get_if<Failure>(&plane)) {
      std::fprintf(stderr, "%s\n", f->message.c_str());
      return 1;
    }
    const FieldPlane& p = std::get<FieldPlane>(plane);
    bytes = p.bufferBytes;
    window = p.m;
    edge = p.edgeLevel;
    dropped = p.droppedPowerFraction;
    if (k == 0) {
      first = s;
    } else {
      best = std::min(best, s);
    }
  }
  std::printf(
      "plane of a 1024 x 1024 aperture at z = %g mm, padded to %d: first %.3f s (planning), best %.3f s; "
      "buffers %.0f MiB (%s planning); edge level %.3g, band limit dropped %.3g of the power\n",
      z, window, first, best, static_cast<double>(bytes) / (1024.0 * 1024.0), measure ? "measured" : "estimated", edge,
      dropped);
  FarFieldRequest far;
  far.phisDeg = {0, 90};
  far.threads = threads;
  const auto t0 = Clock::now();
  const auto pattern = ComputeFarField(field, ApertureModel::Flanged, far);
  std::printf("far field, 2 cuts of 181 angles: %.3f s\n", Seconds(t0, Clock::now()));
  return std::holds_alternative<FarFieldPattern>(pattern) ? 0 : 1;
}
