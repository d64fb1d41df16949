#pragma once
// Two-dimensional complex FFTs of square M x M grids by FFTW3, planned once per size, planning
// kind and thread count and kept for the life of the process: a sweep of planes or of files of
// one size pays for the planning once. Both signs run on the one plan of the + sign (the - sign
// as the complex conjugate of the + transform of the conjugate), so a size is planned once.
// Plans run on the caller's buffers through FFTW's new-array interface, which FFTW allows from
// any thread; only the planner itself is serialised here.
//
// Two kinds of planning:
//   estimate (the default): FFTW_ESTIMATE, no trial runs; the same plan, hence the same bits
//     of every result, on every run of the program on a machine.
//   measure: FFTW_MEASURE for sides of 1024 and more, within about a second of trial runs per
//     size (on a scratch buffer), then transforms about 3 to 4 times faster; the plan, and so
//     the last bits of the results, may differ from one run of the program to the next.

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

enum class FftPlanning { Estimate, Measure };
// For the plans made from now on; plans already made stay.
void SetFftPlanning(FftPlanning planning);

// Transforms the buffer in place. threads = 0 takes every core.
void Fft2d(SpectrumBuffer& buffer, FftSign sign, unsigned threads);

// The smallest M >= n whose only prime factors are 2, 3, 5 and 7, the sizes FFTW is fastest at.
int FastFftSize(int n);

}  // namespace tavora::radiate
