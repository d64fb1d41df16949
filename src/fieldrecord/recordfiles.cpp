#include "fieldrecord/recordfiles.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>
#include <system_error>
#include <thread>

#include "common/atomicfile.h"
#include "common/tempregistry.h"
#include "fieldmap/fieldfile.h"

namespace tavora {
namespace {

using fieldmap::kBodyLineMax;
using fieldmap::kEndLineMax;

enum Written : char { kWritten, kFailed, kUnknown };

// The body lines of the grid's points in file order, i N + j, as the run's writer puts them.
Written WriteBody(const FieldComponentGrid& grid, AtomicFile& file) {
  constexpr std::size_t kLinesABlock = 4096;
  std::vector<char> block(kLinesABlock * kBodyLineMax);
  const std::size_t points = grid.values.size();
  for (std::size_t first = 0; first < points; first += kLinesABlock) {
    char* out = block.data();
    const std::size_t end = std::min(points, first + kLinesABlock);
    for (std::size_t k = first; k < end; ++k) {
      if (TextOfItemUnknown(grid.values[k].real()) || TextOfItemUnknown(grid.values[k].imag())) return kUnknown;
      out = fieldmap::WriteSingleFast(out, grid.values[k].real());
      *out++ = ',';
      out = fieldmap::WriteSingleFast(out, grid.values[k].imag());
      *out++ = '\r';
      *out++ = '\n';
    }
    if (!file.Write(std::string_view(block.data(), static_cast<std::size_t>(out - block.data())))) return kFailed;
  }
  return kWritten;
}

Written WriteFieldFile(const FieldRunRecord& run, const FieldComponentGrid& grid, const FieldRunInputs& names,
                       AtomicFile& file) {
  char line[kEndLineMax];
  const char* end = fieldmap::WriteHeaderLine(line, names.screenSize);
  if (!file.Write(std::string_view(line, static_cast<std::size_t>(end - line)))) return kFailed;
  const std::size_t points = static_cast<std::size_t>(run.size) * static_cast<std::size_t>(run.size);
  if (grid.values.size() != points) return kFailed;
  if (const Written body = WriteBody(grid, file); body != kWritten) return body;
  end = fieldmap::WriteTrailerLine(line, names);
  return file.Write(std::string_view(line, static_cast<std::size_t>(end - line))) && file.Finish() ? kWritten : kFailed;
}

}  // namespace

bool TextOfItemUnknown(float v) {
  // The floats that 1E+28 and 1E-38 read back as (correctly rounded), either sign.
  const float magnitude = v < 0 ? -v : v;
  return magnitude == 1e28f || magnitude == 1e-38f;
}

KeptText StageRecordFieldFiles(const FieldRunRecord& run, const FieldRunInputs& names,
                               const std::filesystem::path& folder, unsigned threads, FileSet& files,
                               std::vector<std::filesystem::path>& staged, std::string& error) {
  std::vector<AtomicFile*> targets;
  for (const FieldComponentGrid& grid : run.components) {
    AtomicFile* file = files.Add(FieldFilePath(names.fileNameText, grid.component, folder), error);
    if (file == nullptr) return KeptText::Failed;
    targets.push_back(file);
  }
  // Each file is one thread's: formatting, not the writes, sets the pace of a file.
  std::atomic<std::size_t> next{0};
  std::vector<Written> ok(targets.size(), kFailed);
  const auto work = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < targets.size();) {
      try {
        ok[k] = WriteFieldFile(run, run.components[k], names, *targets[k]);
      } catch (const std::bad_alloc&) {
        ok[k] = kFailed;  // the buffer of a block: reported below as a file that is not whole
      }
    }
  };
  const std::size_t helpers = std::min<std::size_t>(threads == 0 ? targets.size() : threads, targets.size());
  std::vector<std::jthread> pool;
  {
    // The helpers inherit the mask they start with: SIGINT, SIGTERM and SIGHUP reach only
    // the calling thread, which publishes the files (as the run's own workers do).
    const sigset_t blocked = StopSignals();
    sigset_t callers;
    ::pthread_sigmask(SIG_BLOCK, &blocked, &callers);
    try {
      pool.reserve(helpers);
      for (std::size_t t = 1; t < helpers; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
      // No more threads to be had: the files go on the threads that did start.
    } catch (const std::bad_alloc&) {
    }
    ::pthread_sigmask(SIG_SETMASK, &callers, nullptr);
  }
  work();
  pool.clear();  // joins
  if (std::find(ok.begin(), ok.end(), kUnknown) != ok.end()) return KeptText::Unknown;
  for (std::size_t k = 0; k < targets.size(); ++k) {
    if (ok[k] != kWritten) {
      error = targets[k]->Error().empty() ? "The kept values of " + targets[k]->Target().string() + " are not whole"
                                          : targets[k]->Error();
      return KeptText::Failed;
    }
    staged.push_back(targets[k]->Target());
  }
  return KeptText::Staged;
}

}  // namespace tavora
