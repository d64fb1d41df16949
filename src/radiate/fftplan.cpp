#include "radiate/fftplan.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <tuple>
#include <utility>

#include "radiate/parallel.h"

namespace tavora::radiate {
namespace {

std::mutex& PlannerMutex() {
  static std::mutex m;
  return m;
}

std::atomic<int>& Planning() {
  static std::atomic<int> planning{static_cast<int>(FftPlanning::Estimate)};
  return planning;
}

// The planning key of the rows' one-dimensional plans, apart from FftPlanning's.
constexpr int kRowPlan = -1;

// The plans made so far. At the end of the process they are destroyed and FFTW's planner lets
// go of what it keeps, so that a leak checker sees nothing left (no transform runs then).
struct PlanCache {
  std::map<std::tuple<int, int, int, unsigned>, fftw_plan> plans;
  bool threadsReady = false;
  PlanCache() = default;
  PlanCache(const PlanCache&) = delete;
  PlanCache& operator=(const PlanCache&) = delete;
  ~PlanCache() {
    for (const auto& entry : plans) fftw_destroy_plan(entry.second);
    if (threadsReady) {
      fftw_cleanup_threads();
    } else {
      fftw_cleanup();
    }
  }
};

// A plan for each (size, sign, planning, threads), made once: FFTW's planner is not
// thread-safe, its plans' execution is. Each sign has a plan of its own, so that a transform is
// one pass of FFTW over the buffer, with no conjugating passes around it.
PlanCache& Cache() {
  static PlanCache cache;
  return cache;
}

fftw_plan PlanFor(int m, FftSign sign, unsigned threads) {
  PlanCache& cache = Cache();
  auto& plans = cache.plans;
  bool& threadsReady = cache.threadsReady;
  const int planning = m >= 1024 ? Planning().load() : static_cast<int>(FftPlanning::Estimate);
  const std::lock_guard<std::mutex> lock(PlannerMutex());
  const int signKey = sign == FftSign::Plus ? FFTW_BACKWARD : FFTW_FORWARD;
  const auto key = std::make_tuple(m, signKey, planning, threads);
  if (const auto found = plans.find(key); found != plans.end()) return found->second;
  if (!threadsReady) {
    threadsReady = fftw_init_threads() != 0;
  }
  if (threadsReady) fftw_plan_with_nthreads(static_cast<int>(threads));
  // The trial runs of FFTW_MEASURE overwrite the array: they run on a scratch buffer of the
  // same size and alignment, never on the caller's data.
  SpectrumBuffer scratch(m);
  auto* data = reinterpret_cast<fftw_complex*>(scratch.Data());
  const bool measure = planning == static_cast<int>(FftPlanning::Measure);
  fftw_set_timelimit(measure ? 1.0 : FFTW_NO_TIMELIMIT);
  // FFTW_BACKWARD is the + sign of the exponent, FFTW_FORWARD the - sign.
  const fftw_plan plan = fftw_plan_dft_2d(m, m, data, data, signKey, measure ? FFTW_MEASURE : FFTW_ESTIMATE);
  if (plan == nullptr) throw std::bad_alloc();
  plans.emplace(key, plan);
  return plan;
}

// A one-dimensional plan of side m for one row, single-threaded, by FFTW_ESTIMATE: the rows of
// a transform share it, run side by side on the caller's threads. Rows of a buffer from
// fftw_alloc_complex all have the alignment of its start when m is a multiple of 4 (a row is
// then a multiple of 64 bytes); other sides get a plan that makes no assumption of alignment.
fftw_plan RowPlanFor(int m, FftSign sign) {
  PlanCache& cache = Cache();
  const int signKey = sign == FftSign::Plus ? FFTW_BACKWARD : FFTW_FORWARD;
  const std::lock_guard<std::mutex> lock(PlannerMutex());
  const auto key = std::make_tuple(m, signKey, kRowPlan, 0u);
  if (const auto found = cache.plans.find(key); found != cache.plans.end()) return found->second;
  if (cache.threadsReady) fftw_plan_with_nthreads(1);
  auto* scratch = fftw_alloc_complex(static_cast<std::size_t>(m));
  if (scratch == nullptr) throw std::bad_alloc();
  const unsigned flags = FFTW_ESTIMATE | (m % 4 == 0 ? 0u : static_cast<unsigned>(FFTW_UNALIGNED));
  const fftw_plan plan = fftw_plan_dft_1d(m, scratch, scratch, signKey, flags);
  fftw_free(scratch);
  if (plan == nullptr) throw std::bad_alloc();
  cache.plans.emplace(key, plan);
  return plan;
}

// Swaps the buffer across its diagonal in place, in blocks that stay in the cache, a row of
// blocks per task.
void Transpose(SpectrumBuffer& buffer, unsigned threads) {
  constexpr int kBlock = 32;
  const int m = buffer.Size();
  std::complex<double>* d = buffer.Data();
  const int blocks = (m + kBlock - 1) / kBlock;
  ForEachRow(blocks, threads, [&](int bi) {
    const int i0 = bi * kBlock, i1 = std::min(m, i0 + kBlock);
    for (int bj = bi; bj < blocks; ++bj) {
      const int j0 = bj * kBlock, j1 = std::min(m, j0 + kBlock);
      for (int i = i0; i < i1; ++i) {
        for (int j = bi == bj ? i + 1 : j0; j < j1; ++j) std::swap(d[At(i, j, m)], d[At(j, i, m)]);
      }
    }
  });
}

// The rows 0 .. rows - 1 transformed along j, each by the one row plan.
void TransformRows(SpectrumBuffer& buffer, FftSign sign, int rows, unsigned threads) {
  const int m = buffer.Size();
  const fftw_plan plan = RowPlanFor(m, sign);
  std::complex<double>* d = buffer.Data();
  ForEachRow(rows, threads, [&](int i) {
    auto* row = reinterpret_cast<fftw_complex*>(d + At(i, 0, m));
    fftw_execute_dft(plan, row, row);
  });
}

}  // namespace

SpectrumBuffer::SpectrumBuffer(int m) : m_(m) {
  const std::size_t count = static_cast<std::size_t>(m) * static_cast<std::size_t>(m);
  auto* p = reinterpret_cast<std::complex<double>*>(fftw_alloc_complex(count));
  if (p == nullptr) throw std::bad_alloc();
  data_.reset(p);
}

void SpectrumBuffer::Free::operator()(std::complex<double>* p) const { fftw_free(p); }

void SetFftPlanning(FftPlanning planning) { Planning().store(static_cast<int>(planning)); }

void Fft2d(SpectrumBuffer& buffer, FftSign sign, unsigned threads, int nonzeroRows) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const int m = buffer.Size();
  if (m >= 1024 && Planning().load() == static_cast<int>(FftPlanning::Measure)) {
    const fftw_plan plan = PlanFor(m, sign, threads);
    auto* data = reinterpret_cast<fftw_complex*>(buffer.Data());
    fftw_execute_dft(plan, data, data);
    return;
  }
  // Rows, then columns as the rows of the transposed buffer. A row of zeros transforms to
  // zeros: only the rows that hold values go through the first pass.
  const int rows = nonzeroRows < 0 ? m : std::min(nonzeroRows, m);
  TransformRows(buffer, sign, rows, threads);
  Transpose(buffer, threads);
  TransformRows(buffer, sign, m, threads);
  Transpose(buffer, threads);
}

int FastFftSize(int n) {
  for (int m = n < 1 ? 1 : n;; ++m) {
    int r = m;
    for (const int p : {2, 3, 5, 7}) {
      while (r % p == 0) r /= p;
    }
    if (r == 1) return m;
  }
}

}  // namespace tavora::radiate
