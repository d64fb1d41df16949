#pragma once
// The main of a Google Benchmark program that writes into its scratch folder (benchcase.h).

#include <benchmark/benchmark.h>

#include <filesystem>

#include "benchcase.h"

namespace tavora::bench {

// A benchmark program's main: runs the benchmarks asked for, then removes the scratch folder.
inline int RunBenchmarks(int argc, char** argv, const char* name) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(BenchDir(name));
  return 0;
}

}  // namespace tavora::bench
