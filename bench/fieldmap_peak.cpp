// One field-map run, for measuring its peak memory in a process of its own:
//   fieldmap_peak N [te11|te202] [threads]
// prints the resident-set peak (getrusage) when the run is done; /usr/bin/time -v gives
// the same figure as "Maximum resident set size".

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "benchcase.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const int n = argc > 1 ? std::atoi(argv[1]) : 1024;
  const bool te202 = argc > 2 && std::strcmp(argv[2], "te202") == 0;
  const auto threads = static_cast<unsigned>(argc > 3 ? std::atoi(argv[3]) : 0);
  std::string pattern = (fs::temp_directory_path() / "fieldmap_peak.XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());

  tavora::Value slot;
  tavora::FieldRunObserver quiet;
  const tavora::FieldRunResult r = tavora::RunFieldMaps(
      tavora::bench::BenchInputs(te202 ? tavora::bench::Mode::Te202 : tavora::bench::Mode::Te11, n), slot, quiet, dir,
      threads);
  fs::remove_all(dir);
  if (!r.ok) {
    std::fprintf(stderr, "%s\n", r.error.c_str());
    return 1;
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("N=%d %s peak RSS %.1f MiB\n", n, te202 ? "OTE m=20 n=2" : "OTE m=1 n=1",
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
