#pragma once
// Reads the transverse E field from a VTK ImageData file as Tavora exports it
// (fieldview/vtiwrite.h): little-endian, UInt64 headers, an N x N x 1 extent from 0, raw
// appended data with, per array, a UInt64 byte count and then Float32 (re, im) pairs with x
// running fastest, the arrays EX and EY among the point data. Origin and spacing are in mm,
// the same spacing along x and y. Files from elsewhere are input only: their content decides
// nothing but the numbers read.

#include <complex>
#include <filesystem>
#include <string>
#include <vector>

namespace tavora {

struct VtiTransverseField {
  int n = 0;
  double spacingMm = 0;                  // the grid cell width
  double originXMm = 0, originYMm = 0;   // of point (0, 0)
  std::vector<std::complex<double>> ex;  // point (i, j) at i * N + j, as NpyGrid holds it
  std::vector<std::complex<double>> ey;
};

// False with a message naming the file when it is not such a file (or larger than 1 GiB).
bool ReadVtiTransverseField(const std::filesystem::path& path, VtiTransverseField& field, std::string& error);

}  // namespace tavora
