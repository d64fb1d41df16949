#include "radiate/fftplan.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <tuple>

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

// The plans made so far. At the end of the process they are destroyed and FFTW's planner lets
// go of what it keeps, so that a leak checker sees nothing left (no transform runs then).
struct PlanCache {
  std::map<std::tuple<int, int, unsigned>, fftw_plan> plans;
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

// A plan of the + sign for each (size, planning, threads), made once: FFTW's planner is not
// thread-safe, its plans' execution is.
fftw_plan PlanFor(int m, unsigned threads) {
  static PlanCache cache;
  auto& plans = cache.plans;
  bool& threadsReady = cache.threadsReady;
  const int planning = m >= 1024 ? Planning().load() : static_cast<int>(FftPlanning::Estimate);
  const std::lock_guard<std::mutex> lock(PlannerMutex());
  const auto key = std::make_tuple(m, planning, threads);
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
  // FFTW_BACKWARD is the + sign of the exponent.
  const fftw_plan plan = fftw_plan_dft_2d(m, m, data, data, FFTW_BACKWARD, measure ? FFTW_MEASURE : FFTW_ESTIMATE);
  if (plan == nullptr) throw std::bad_alloc();
  plans.emplace(key, plan);
  return plan;
}

void Conjugate(SpectrumBuffer& buffer, unsigned threads) {
  const int m = buffer.Size();
  std::complex<double>* d = buffer.Data();
  ForEachRow(m, threads, [&](int i) {
    std::complex<double>* row = d + static_cast<std::size_t>(i) * static_cast<std::size_t>(m);
    for (int j = 0; j < m; ++j) row[j] = std::conj(row[j]);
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

void Fft2d(SpectrumBuffer& buffer, FftSign sign, unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const fftw_plan plan = PlanFor(buffer.Size(), threads);
  auto* data = reinterpret_cast<fftw_complex*>(buffer.Data());
  // sum F e^{-i a} = conj(sum conj(F) e^{+i a}).
  if (sign == FftSign::Minus) Conjugate(buffer, threads);
  fftw_execute_dft(plan, data, data);
  if (sign == FftSign::Minus) Conjugate(buffer, threads);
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
