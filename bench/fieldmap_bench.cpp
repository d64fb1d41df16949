// Field-map runs against the output floor.
//
// BM_FieldRun: a whole run (five files) at N = 128, 512 and 1024 on every core, and on one
// thread for comparison. BM_OutputFloor: no field computation at all, only the output of
// the same run: the very values of its five files (read from a run's files beforehand)
// formatted with std::to_chars (general format, 7 significant digits) into a buffer, one
// thread, and written as the same lines into five files. The target is a run at N = 1024
// in no more time than the floor.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "benchcase.h"
#include "benchmain.h"
#include "fieldmap/fieldfile.h"

namespace tavora::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "fieldmap_bench";

FieldRunResult RunOnce(Mode mode, int n, unsigned threads) {
  Value slot;
  FieldRunObserver quiet;
  return RunFieldMaps(BenchInputs(mode, n), slot, quiet, BenchDir(kName), threads);
}

void BM_FieldRun(benchmark::State& state) {
  const auto mode = static_cast<Mode>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const auto threads = static_cast<unsigned>(state.range(2));
  for (auto _ : state) {
    const FieldRunResult r = RunOnce(mode, n, threads);
    if (!r.ok) state.SkipWithError(r.error.c_str());
  }
  state.SetItemsProcessed(state.iterations() * 5 * n * n);
  state.SetLabel(mode == Mode::Te11 ? "OTE m=1 n=1" : "OTE m=20 n=2");
}

// The body values of a run's five files, as floats: a 7-digit text reads back as a float
// that writes as the same text.
std::vector<std::vector<float>> FileValues(Mode mode, int n) {
  const FieldRunResult r = RunOnce(mode, n, 0);
  std::vector<std::vector<float>> values;
  for (const fs::path& p : r.files) {
    std::ifstream in(p, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::optional<fieldmap::FieldFileContents> file = fieldmap::ReadFieldFile(text);
    if (!file || file->n != n) std::abort();
    values.push_back(std::move(file->values));
  }
  return values;
}

void BM_OutputFloor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(1));
  const std::vector<std::vector<float>> values = FileValues(static_cast<Mode>(state.range(0)), n);
  constexpr std::size_t kChunk = 1 << 20;
  std::vector<char> buffer(kChunk + 128);
  for (auto _ : state) {
    for (std::size_t f = 0; f < values.size(); ++f) {
      const fs::path path = BenchDir(kName) / ("floor." + std::to_string(f));
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      char* out = buffer.data();
      const auto flush = [&] {
        if (::write(fd, buffer.data(), static_cast<std::size_t>(out - buffer.data())) < 0) std::abort();
        out = buffer.data();
      };
      const std::vector<float>& v = values[f];
      for (std::size_t k = 0; k < v.size(); k += 2) {
        out = std::to_chars(out, out + 32, static_cast<double>(v[k]), std::chars_format::general, 7).ptr;
        *out++ = ',';
        out = std::to_chars(out, out + 32, static_cast<double>(v[k + 1]), std::chars_format::general, 7).ptr;
        *out++ = '\r';
        *out++ = '\n';
        if (static_cast<std::size_t>(out - buffer.data()) >= kChunk) flush();
      }
      flush();
      ::close(fd);
    }
  }
  state.SetItemsProcessed(state.iterations() * 5 * n * n);
  state.SetLabel("to_chars + write, 1 thread");
}

void Sizes(benchmark::internal::Benchmark* b, bool withThreads) {
  for (int mode : {0, 1}) {
    for (int n : {128, 512, 1024}) {
      if (withThreads) {
        b->Args({mode, n, 0});
        b->Args({mode, n, 1});
      } else {
        b->Args({mode, n});
      }
    }
  }
}

BENCHMARK(BM_FieldRun)->Apply([](auto* b) {
                        Sizes(b, true);
                      }) -> ArgNames({"mode", "N", "threads"}) -> Unit(benchmark::kMillisecond) -> UseRealTime();
BENCHMARK(BM_OutputFloor)->Apply([](auto* b) {
                           Sizes(b, false);
                         }) -> ArgNames({"mode", "N"}) -> Unit(benchmark::kMillisecond) -> UseRealTime();

}  // namespace
}  // namespace tavora::bench

int main(int argc, char** argv) { return tavora::bench::RunBenchmarks(argc, argv, tavora::bench::kName); }
