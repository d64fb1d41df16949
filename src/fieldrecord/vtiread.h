#pragma once
// Reads the transverse E field from a VTK XML ImageData file (.vti): Tavora's own export
// (fieldrecord/vtiwrite.h) and the same image saved again by VTK's XML writer or a program
// built on it, in any of the writer's layouts:
//   - the data appended after the XML, raw or base64-encoded, or inline in each DataArray
//     as base64 ("binary") or as ascii numbers;
//   - uncompressed (a byte count before each array) or zlib-compressed (VTK's block header:
//     the number of blocks, the block size, the last block's size if partial, then each
//     block's compressed size);
//   - header_type UInt32 (also when the attribute is absent, as in version 0.1) or UInt64;
//   - EX and EY as point-data arrays of 2 components (real, imaginary), Float32 or Float64,
//     x running fastest.
// Binary data must be little-endian; other compressors (lz4, lzma) are refused by name. The
// grid is square (the same number of points along x and y), one point thick, in one piece,
// with the same spacing along x and y and no rotation (Direction, if given, the identity).
// Origin and spacing are in mm. Files from elsewhere are input only: their content decides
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

// False with a message naming the file and what is wrong when it is not such a file, or
// larger than 1 GiB, or an array of it would take more than 1 GiB once uncompressed.
bool ReadVtiTransverseField(const std::filesystem::path& path, VtiTransverseField& field, std::string& error);

}  // namespace tavora
