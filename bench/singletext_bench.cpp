// The single-precision number items of the field files, one number at a time:
//   build/bin/singletext_bench --benchmark_min_time=1
// WriteSingleFast without and with the value its text reads back as, and std::to_chars
// (general format, 7 significant digits, as the output floor formats) for a yardstick. The
// counter per_number is the time per number ("70n": 70 ns).
//
// Two sets of values: "run", the body values of the .ex and .hy files of a run (OTE m 1 n 1,
// N = 512, the guide filling the grid), lines of two zeros left out as WriteBodyLine writes
// them without formatting; "spread", magnitudes spread evenly on a log scale over 1e-8 .. 10
// with every mantissa bit random and both signs, so that no branch on the form of the text
// is predictable.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "benchcase.h"
#include "fieldmap/fieldfile.h"
#include "fieldmap/fieldmap.h"

namespace tavora::bench {
namespace {

namespace fs = std::filesystem;

std::vector<float> RunValues() {
  std::string pattern = (fs::temp_directory_path() / "singletext_bench.XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  Value slot;
  FieldRunObserver quiet;
  const FieldRunResult r = RunFieldMaps(BenchInputs(Mode::Te11, 512), slot, quiet, dir, 0);
  if (!r.ok) std::abort();
  std::vector<float> values;
  for (const fs::path& p : r.files) {
    if (p.extension() != ".ex" && p.extension() != ".hy") continue;
    std::ifstream in(p, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::optional<fieldmap::FieldFileContents> file = fieldmap::ReadFieldFile(text);
    if (!file) std::abort();
    for (std::size_t k = 0; k < file->values.size(); k += 2) {
      if (file->values[k] == 0.0f && file->values[k + 1] == 0.0f) continue;
      values.push_back(file->values[k]);
      values.push_back(file->values[k + 1]);
    }
  }
  fs::remove_all(dir);
  return values;
}

std::vector<float> SpreadValues() {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> decade(-8.0, 1.0);
  std::vector<float> values(1 << 20);
  for (float& v : values) {
    const double magnitude = std::pow(10.0, decade(random));
    v = static_cast<float>((random() & 1) != 0 ? -magnitude : magnitude);
  }
  return values;
}

const std::vector<float>& Values(int set) {
  static const std::vector<float> run = RunValues();
  static const std::vector<float> spread = SpreadValues();
  return set == 0 ? run : spread;
}

enum class Writer { Fast, FastReadBack, ToChars };

void BM_SingleItems(benchmark::State& state) {
  const auto writer = static_cast<Writer>(state.range(0));
  const std::vector<float>& values = Values(static_cast<int>(state.range(1)));
  std::vector<char> buffer(values.size() * (kNumberItemMax + 1));
  std::vector<float> readsAs(values.size());
  for (auto _ : state) {
    char* out = buffer.data();
    for (std::size_t k = 0; k < values.size(); ++k) {
      switch (writer) {
        case Writer::Fast:
          out = fieldmap::WriteSingleFast(out, values[k]);
          break;
        case Writer::FastReadBack:
          out = fieldmap::WriteSingleFast(out, values[k], readsAs[k]);
          break;
        case Writer::ToChars:
          out = std::to_chars(out, out + kNumberItemMax, static_cast<double>(values[k]), std::chars_format::general, 7)
                    .ptr;
          break;
      }
      *out++ = ',';
    }
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(readsAs.data());
    benchmark::ClobberMemory();
  }
  state.counters["per_number"] = benchmark::Counter(
      static_cast<double>(values.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  const char* const names[] = {"WriteSingleFast", "WriteSingleFast + readsAs", "to_chars(general, 7)"};
  state.SetLabel(std::string(names[state.range(0)]) + (state.range(1) == 0 ? ", run" : ", spread"));
}

BENCHMARK(BM_SingleItems)->ArgsProduct({{0, 1, 2}, {0, 1}})->ArgNames({"writer", "set"})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavora::bench

BENCHMARK_MAIN();
