#pragma once
// Two-dimensional complex FFTs of square M x M grids by FFTW3, planned once per size, planning
// kind and thread count and kept for the life of the process: a sweep of planes or of files of
// one size pays for the planning once. Each sign has its own plan, so a transform is one pass of
// FFTW over the buffer (the - sign once made as the conjugate of the + transform of the
// conjugate cost two more passes over memory, a third of the transform's time at 2048^2).
// Plans run on the caller's buffers through FFTW's new-array interface, which FFTW allows from
// any thread; only the planner itself is serialised here.
//
// Two kinds of planning:
//   estimate (the default): the two-dimensional transform as one-dimensional transforms of the
//     rows, a transpose, the rows again and a transpose back, every row by the one plan of
//     FFTW_ESTIMATE (no trial runs) run side by side on the threads. The same plan for every
//     row, on every run, for any thread count: the same bits of every result on every run of
//     the program on a machine, whatever --threads. The rows of a 2048-point side fit the cache,
//     which makes this about as fast as a measured two-dimensional plan.
//   measure: FFTW_MEASURE of the whole two-dimensional transform, on FFTW's threads, for sides
//     of 1024 and more, within about a second of trial runs per size (on a scratch buffer); the
//     plan, and so the last bits of the results, may differ from one run of the program to the
//     next.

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

// Transforms the buffer in place. threads = 0 takes every core. nonzeroRows: the rows from
// there on hold zeros (the padding of an aperture), which saves their pass; -1: all may not.
void Fft2d(SpectrumBuffer& buffer, FftSign sign, unsigned threads, int nonzeroRows = -1);

// The smallest M >= n whose only prime factors are 2, 3, 5 and 7, the sizes FFTW is fastest at.
int FastFftSize(int n);

}  // namespace tavora::radiate
