#include "radiate/fftplan.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <tuple>

namespace tavora::radiate {
namespace {

std::mutex& PlannerMutex() {
  static std::mutex m;
  return m;
}

// A plan for each (size, sign, threads), made once: FFTW's planner is not thread-safe, its
// plans' execution is.
fftw_plan PlanFor(int m, FftSign sign, unsigned threads, std::complex<double>* sample) {
  static std::map<std::tuple<int, int, unsigned>, fftw_plan> plans;
  static bool threadsReady = false;
  const std::lock_guard<std::mutex> lock(PlannerMutex());
  const auto key = std::make_tuple(m, sign == FftSign::Plus ? 1 : -1, threads);
  if (const auto found = plans.find(key); found != plans.end()) return found->second;
  if (!threadsReady) {
    threadsReady = fftw_init_threads() != 0;
  }
  if (threadsReady) fftw_plan_with_nthreads(static_cast<int>(threads));
  auto* data = reinterpret_cast<fftw_complex*>(sample);
  // FFTW_BACKWARD is the + sign of the exponent.
  const fftw_plan plan =
      fftw_plan_dft_2d(m, m, data, data, sign == FftSign::Plus ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_ESTIMATE);
  if (plan == nullptr) throw std::bad_alloc();
  plans.emplace(key, plan);
  return plan;
}

}  // namespace

SpectrumBuffer::SpectrumBuffer(int m) : m_(m) {
  const std::size_t count = static_cast<std::size_t>(m) * static_cast<std::size_t>(m);
  auto* p = reinterpret_cast<std::complex<double>*>(fftw_alloc_complex(count));
  if (p == nullptr) throw std::bad_alloc();
  data_.reset(p);
}

void SpectrumBuffer::Free::operator()(std::complex<double>* p) const { fftw_free(p); }

void Fft2d(SpectrumBuffer& buffer, FftSign sign, unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const fftw_plan plan = PlanFor(buffer.Size(), sign, threads, buffer.Data());
  auto* data = reinterpret_cast<fftw_complex*>(buffer.Data());
  fftw_execute_dft(plan, data, data);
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
