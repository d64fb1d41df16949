#pragma once
// Two-dimensional complex FFTs of square M x M grids by FFTW3, planned once per size, sign and
// thread count and kept for the life of the process: a sweep of planes or of files of one
// size pays for the planning once. Plans are made with FFTW_ESTIMATE (no trial runs, so
// planning a 4096 x 4096 transform costs milliseconds and never touches the data) and run on
// the caller's buffers through FFTW's new-array interface, which FFTW allows from any
// thread; only the planner itself is serialised here.

#include <complex>
#include <cstddef>
#include <memory>

namespace tavora::radiate {

// M * M complex doubles aligned as FFTW wants them, point (i, j) at i * M + j. Not filled.
class SpectrumBuffer {
 public:
  SpectrumBuffer() = default;
  explicit SpectrumBuffer(int m);
  int Size() const { return m_; }
  std::complex<double>* Data() { return data_.get(); }
  const std::complex<double>* Data() const { return data_.get(); }
  std::complex<double>& operator[](std::size_t k) { return data_[k]; }
  const std::complex<double>& operator[](std::size_t k) const { return data_[k]; }

 private:
  struct Free {
    void operator()(std::complex<double>* p) const;
  };
  int m_ = 0;
  std::unique_ptr<std::complex<double>[], Free> data_;
};

enum class FftSign {
  Plus,   // sum of f e^{+2 pi i (p i' + q j') / M}: the aperture's angular spectrum
  Minus,  // sum of F e^{-2 pi i ...}: back to the plane (not divided by M^2)
};

// Transforms the buffer in place. threads = 0 takes every core.
void Fft2d(SpectrumBuffer& buffer, FftSign sign, unsigned threads);

// The smallest M >= n whose only prime factors are 2, 3, 5 and 7, the sizes FFTW is fastest at.
int FastFftSize(int n);

}  // namespace tavora::radiate
