// The export writers alone: WriteExports of a kept record of five N x N components into an
// empty folder in memory (/dev/shm, or OUT), for --export vtk, npy and vtk,npy, without the
// run; and the unit power, a pass over the record that the .vti needs.
// The values are made up (the writers only move their bytes); the record is filled once.
//   build/bin/export_bench --benchmark_filter=N:4096
//   bench/vti_export_cost.sh measures the whole run with and without the exports.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "benchcase.h"
#include "benchmain.h"
#include "fieldrecord/exports.h"
#include "fieldrecord/unitpower.h"

namespace tavora::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "export_bench";

// A record of a TE run (EX, EY, HX, HY, HZ), every value different.
const FieldRunRecord& Record(int n) {
  static std::map<int, FieldRunRecord> records;
  FieldRunRecord& r = records[n];
  if (r.size == n) return r;
  r.inputs = BenchInputs(Mode::Te11, n);
  r.size = n;
  for (Component c : {Component::EX, Component::EY, Component::HX, Component::HY, Component::HZ}) {
    FieldComponentGrid grid{c, {}};
    grid.values.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < grid.values.size(); ++k) {
      grid.values[k] = {static_cast<float>(k) * 1e-3f, static_cast<float>(c) - static_cast<float>(k) * 1e-4f};
    }
    r.components.push_back(std::move(grid));
  }
  return r;
}

const char* const kLists[] = {"vtk", "npy", "vtk,npy"};

void BM_Exports(benchmark::State& state) {
  const char* list = kLists[state.range(0)];
  const int n = static_cast<int>(state.range(1));
  std::string error;
  const ExportFormats formats = *ParseExportFormats(list, error);
  const FieldRunRecord& record = Record(n);
  for (auto _ : state) {
    const ExportResult result = WriteExports(record, formats, BenchDir(kName));
    if (!result.ok) state.SkipWithError(result.error.c_str());
    // Into an empty folder each time, as after a run: replacing files frees their pages too.
    state.PauseTiming();
    for (const fs::path& file : result.files) fs::remove(file);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(ExportBytes(formats, n, record.components.size())));
  state.SetLabel(list);
}

// The unit power that the .vti's field data holds (and the run's check sums once more).
void BM_UnitPower(benchmark::State& state) {
  const FieldRunRecord& record = Record(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(UnitPower(record));
  state.SetItemsProcessed(state.iterations() * record.size * record.size);
}

BENCHMARK(BM_UnitPower)->Arg(1024)->Arg(4096)->ArgName("N")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Exports)
    ->ArgsProduct({{0, 1, 2}, {1024, 4096}})
    ->ArgNames({"list", "N"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tavora::bench

int main(int argc, char** argv) { return tavora::bench::RunBenchmarks(argc, argv, tavora::bench::kName); }
