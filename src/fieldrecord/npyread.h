#pragma once
// Reads a component grid from a NumPy file as Tavora exports them (fieldrecord/npywrite.h) and
// as numpy.save writes them: format version 1.0, 2.0 or 3.0, dtype '<c8' (complex64) or
// '<c16' (complex128), shape (N, N), indexed [i, j] (i the column, j the row), in C order or
// in Fortran order (what numpy.save writes for a transposed array: the same [i, j] values
// with i running fastest). Big-endian values are refused. Files from elsewhere are input
// only: their content decides nothing but the numbers read.

#include <complex>
#include <filesystem>
#include <string>
#include <vector>

namespace tavora {

struct NpyGrid {
  int n = 0;
  std::vector<std::complex<double>> values;  // point (i, j) at i * N + j
};

// False with a message naming the file when it is not such a file (or larger than 1 GiB).
bool ReadNpyGrid(const std::filesystem::path& path, NpyGrid& grid, std::string& error);

// The same for a real image, float32 ('<f4') or float64 ('<f8'), held as the real parts: the
// intensity images of decompose --intensity.
bool ReadNpyRealGrid(const std::filesystem::path& path, NpyGrid& grid, std::string& error);

}  // namespace tavora
