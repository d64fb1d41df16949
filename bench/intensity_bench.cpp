// The mode content from intensity images alone over seeded trials (tests/modemath/
// intensitytrials.h): mixtures of 3 to 10 modes near TE22,6 at 170 GHz in a 40 mm guide, the
// main mode 80 % to 95 % of the power, |E|^2 on 2 to 4 planes with noise 30 dB below the peak.
// A trial succeeds when every power fraction is within 0.01 of the truth and every mode above
// 1 % of the power has its phase within 2 degrees. Prints each failure, the success rate and
// the time per trial.
//
//   build/bin/intensity_bench [--outside flanged|huygens] [trials=100] [grid=96] [threads=0]
//                          [noise=1e-3] [main=0.8] [planes=4] [spacing=1]
//
// --outside: the images in front of the open end instead (bench/intensity_bench_outside.h), at
// 5, 15, 25 and 35 mm from it, on a cell of 40 mm / grid.
// The last four move the trials beyond what they are meant for, to see where the method fails:
// the noise's rms as a share of each image's peak, the main mode's least share of the power,
// the largest number of planes (the trials take 2 up to it), a scale of the planes' distances
// (0, 40, 90 and 150 mm).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "intensity_bench_outside.h"
#include "intensitytrials.h"

int main(int argc, char** argv) {
  std::optional<tavora::radiate::ApertureModel> outside;
  if (argc > 2 && std::strcmp(argv[1], "--outside") == 0) {
    outside = tavora::radiate::ApertureModelFromCode(argv[2]);
    if (!outside) {
      std::fprintf(stderr, "intensity_bench: --outside takes flanged or huygens, not '%s'\n", argv[2]);
      return 2;
    }
    argc -= 2;
    argv += 2;
  }
  const int trials = argc > 1 ? std::atoi(argv[1]) : 100;
  const int grid = argc > 2 ? std::atoi(argv[2]) : 96;
  const unsigned threads = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 0u;
  tavora::testing::TrialSettings settings;
  if (argc > 4) settings.noise = std::atof(argv[4]);
  if (argc > 5) settings.mainMin = std::atof(argv[5]);
  if (argc > 6) settings.planesMax = std::atoi(argv[6]);
  if (argc > 7) settings.spacing = std::atof(argv[7]);
  int ok = 0;
  double worstFraction = 0, worstPhase = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < trials; ++t) {
    const unsigned seed = static_cast<unsigned>(1000 + t);
    const tavora::testing::TrialOutcome o =
        outside ? tavora::testing::RunOutsideIntensityTrial(seed, *outside, grid, threads, settings)
                : tavora::testing::RunIntensityTrial(seed, grid, threads, settings);
    if (std::getenv("TRIAL_VERBOSE")) std::printf("%s\n", o.text.c_str());
    if (o.ok) {
      ++ok;
      worstFraction = std::max(worstFraction, o.worstFraction);
      worstPhase = std::max(worstPhase, o.worstPhaseDeg);
    } else {
      std::printf("FAILED %s\n", o.text.c_str());
    }
    std::fflush(stdout);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d of %d trials within 0.01 of every power fraction and 2 deg of every phase above 1 %% (%.0f %%)\n", ok,
              trials, 100.0 * ok / trials);
  std::printf("worst errors of the successful trials: fraction %.2g, phase %.2g deg\n", worstFraction, worstPhase);
  std::printf("noise %.3g of the peak, main mode from %.2f of the power, 2 to %d planes, distances times %.3g\n",
              settings.noise, settings.mainMin, settings.planesMax, settings.spacing);
  if (outside) {
    std::printf("planes in front of the open end, %s\n",
                std::string(tavora::radiate::ApertureModelName(*outside)).c_str());
  }
  if (outside) {
    std::printf("%.2f s per trial, cell 40 / %d mm (threads %u, 0 = every core)\n", seconds / trials, grid, threads);
  } else {
    std::printf("%.2f s per trial on a %d x %d grid (threads %u, 0 = every core)\n", seconds / trials, grid, grid,
                threads);
  }
  return 0;
}
