#pragma once
// Reads a component grid from a NumPy file as Tavora exports them (fieldview/npywrite.h):
// format version 1.0 or 2.0, dtype '<c8' (complex64), C order, shape (N, N), indexed [i, j]
// (i the column, j the row). Also takes '<c16' (complex128). Files from elsewhere are input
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

}  // namespace tavora
