// The mode content of a 1024 x 1024 field against 200 mode fields, against one calculation of
// that grid (the five field files of TE22,6 in a 100 mm guide at 300 GHz, with its values
// recorded as --export does). Prints the best of three of each and their ratio; the target is
// a decomposition in under 10 calculations' time.
//
//   build/bin/decompose_bench [threads]      (0, the default: every core, for both)

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fieldrecord/fieldrecord.h"
#include "modemath/modecontent.h"

namespace {

using namespace tavora;
using Clock = std::chrono::steady_clock;

FieldRunInputs Inputs() {
  FieldRunInputs in;
  in.polarization = "OTE";
  in.m = 22;
  in.n = 6;
  in.u = 45.6243120800142;
  in.diameterMm = 100;
  in.frequencyGHz = 300;
  in.screenSize = 1024;
  in.radius = in.centerX = in.centerY = 511.5;
  in.phaseCos = 1;
  in.phaseSin = 0;
  in.fileNameText = "ote226.pfc";
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 0;
  std::string pattern = (std::filesystem::temp_directory_path() / "decompose_bench.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const FieldRunInputs in = Inputs();
  FieldRunRecord record;
  double calc = 1e300, decompose = 1e300;
  for (int k = 0; k < 3; ++k) {
    FieldRunObserver quiet;
    FieldRunRecorder recorder(in, quiet, record);
    Value slot = 0.0;
    const Clock::time_point t0 = Clock::now();
    const FieldRunResult result = RunFieldMaps(in, slot, recorder, pattern, threads);
    calc = std::min(calc, std::chrono::duration<double>(Clock::now() - t0).count());
    if (!result.ok) return 1;
  }
  TransverseFieldGrid grid;
  grid.n = record.size;
  grid.cellMm = record.CellMm();
  grid.centerX = in.centerX;
  grid.centerY = in.centerY;
  for (const FieldComponentGrid* c : {record.Find(Component::EX), record.Find(Component::EY)}) {
    auto& target = c->component == Component::EX ? grid.ex : grid.ey;
    target.assign(c->values.begin(), c->values.end());
  }
  const std::vector<GuideMode> modes = PropagatingModes(in.diameterMm, in.frequencyGHz, 200);
  for (int k = 0; k < 3; ++k) {
    const Clock::time_point t0 = Clock::now();
    const ModeContent content = DecomposeModes(grid, in.diameterMm, in.frequencyGHz, modes, threads);
    decompose = std::min(decompose, std::chrono::duration<double>(Clock::now() - t0).count());
    if (content.modes.size() != modes.size()) return 1;
  }
  std::filesystem::remove_all(pattern);
  std::printf("calc of 1024 x 1024 (five field files, values recorded): %.3f s\n", calc);
  std::printf("decompose of 1024 x 1024 against %zu mode fields:          %.3f s\n", modes.size(), decompose);
  std::printf("ratio %.2f\n", decompose / calc);
  return 0;
}
