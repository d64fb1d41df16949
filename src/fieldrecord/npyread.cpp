/*
 * Loads a whole NumPy file into memory, checks its header with regular expressions and converts
 * the values to complex doubles in C order. Both public readers go through ReadNpy, whose flag
 * decides whether real or complex dtypes are accepted. The checks all come before the first write
 * to grid, so a read that returns false leaves the caller's grid as it was and the reason in
 * error.
 */
#include "fieldrecord/npyread.h"

#include <cstdint>
#include <cstring>
#include <regex>

#include "common/readfile.h"

namespace tavora {
namespace {

constexpr std::size_t kMaxBytes = std::uintmax_t{1} << 30;

}  // namespace

// A complex grid, or with real a grid of float32 ('<f4') or float64 ('<f8') values held as the
// real parts.
static bool ReadNpy(const std::filesystem::path& path, NpyGrid& grid, std::string& error, bool real) {
  const auto fail = [&](const std::string& why) {
    error = path.string() + ": " + why;
    return false;
  };
  std::string bytes;
  if (std::optional<std::string> why = ReadWholeFile(path, kMaxBytes, "a NumPy file", bytes)) {
    error = *why;
    return false;
  }
  if (bytes.size() < 10 || bytes.compare(0, 6, "\x93NUMPY") != 0) return fail("not a NumPy file");
  const auto major = static_cast<unsigned char>(bytes[6]);
  std::size_t headerLength = 0, offset = 0;
  // Widened to std::size_t before any shift, so that a high byte moved up by 24 bits cannot
  // overflow an int.
  const auto byteAt = [&](std::size_t k) { return static_cast<std::size_t>(static_cast<unsigned char>(bytes[k])); };
  if (major == 1) {
    // Low byte first: bytes 0x76 0x00 give 118, which puts the data at 10 + 118 = 128.
    headerLength = byteAt(8) | byteAt(9) << 8;
    offset = 10;
  } else if ((major == 2 || major == 3) && bytes.size() >= 12) {
    headerLength = byteAt(8) | byteAt(9) << 8 | byteAt(10) << 16 | byteAt(11) << 24;
    offset = 12;
  } else {
    return fail("NumPy format version " + std::to_string(major) + " is not read");
  }
  // This also keeps the subtraction of body from the file's size further down from wrapping below
  // zero.
  if (offset + headerLength > bytes.size()) return fail("its header runs past the end");
  const std::string header = bytes.substr(offset, headerLength);
  // Holds iterators into header, so header has to stay alive and unchanged while match is read.
  std::smatch match;
  static const std::regex descr(R"('descr'\s*:\s*'([^']*)')");
  if (!std::regex_search(header, match, descr)) return fail("its header gives no dtype ('descr')");
  const std::string dtype = match[1].str();
  const bool c8 = !real && dtype == "<c8", c16 = !real && dtype == "<c16";
  const bool f4 = real && dtype == "<f4", f8 = real && dtype == "<f8";
  if (real && (dtype == ">f4" || dtype == ">f8")) {
    return fail("its values are big-endian ('" + dtype + "'); save them little-endian ('<" + dtype.substr(1) + "')");
  }
  if (real && !f4 && !f8) return fail("its values are '" + dtype + "', not float32 ('<f4') or float64 ('<f8')");
  if (dtype == ">c8" || dtype == ">c16") {
    return fail("its values are big-endian ('" + dtype +
                "'), which decompose does not read; save them little-endian ('<" + dtype.substr(1) + "')");
  }
  if (!real && !c8 && !c16) return fail("its values are '" + dtype + "', not complex64 ('<c8') or complex128 ('<c16')");
  static const std::regex order(R"('fortran_order'\s*:\s*(True|False))");
  if (!std::regex_search(header, match, order)) return fail("its header says neither C nor Fortran order");
  // Fortran order is the same [i, j] values with i running fastest in memory.
  const bool fortran = match[1].str() == "True";
  // Six digits at most keep std::stol in range and the point count below 10^12; a shape with one
  // or three dimensions does not match.
  static const std::regex shape(R"('shape'\s*:\s*\(\s*(\d{1,6})\s*,\s*(\d{1,6})\s*,?\s*\))");
  if (!std::regex_search(header, match, shape)) return fail("not a two-dimensional grid");
  const long rows = std::stol(match[1].str()), columns = std::stol(match[2].str());
  if (rows != columns || rows < 2) return fail("not a square grid of at least 2 x 2");
  const std::size_t points = static_cast<std::size_t>(rows) * static_cast<std::size_t>(rows);
  const std::size_t item = f4 ? 4 : c8 || f8 ? 8 : 16;
  const std::size_t body = offset + headerLength;
  // An exact match refuses both cut-off and overlong files, and it comes before the resize so that
  // a header claiming a huge shape cannot cause a huge allocation. A 2 x 2 complex64 grid needs
  // exactly 4 * 8 = 32 bytes.
  if (bytes.size() - body != points * item) return fail("its data do not match its shape");
  grid.n = static_cast<int>(rows);
  grid.values.resize(points);
  const auto n = static_cast<std::size_t>(rows);
  // For N = 3 in Fortran order, k = 1 is point (0, 1) and is read from item 1 * 3 + 0 = 3.
  for (std::size_t k = 0; k < points; ++k) {
    // Point (i, j) = (k / N, k % N) sits at k in C order, at j * N + i in Fortran order.
    const std::size_t at = fortran ? (k % n) * n + k / n : k;
    const char* p = bytes.data() + body + at * item;
    if (f4) {
      float re;
      std::memcpy(&re, p, 4);
      // Assigning a real number sets the imaginary part to zero as well.
      grid.values[k] = re;
    } else if (f8) {
      double re;
      std::memcpy(&re, p, 8);
      grid.values[k] = re;
    } else if (c8) {
      float re, im;
      std::memcpy(&re, p, 4);
      std::memcpy(&im, p + 4, 4);
      grid.values[k] = {re, im};
    } else {
      double re, im;
      std::memcpy(&re, p, 8);
      std::memcpy(&im, p + 8, 8);
      grid.values[k] = {re, im};
    }
  }
  return true;
}

bool ReadNpyGrid(const std::filesystem::path& path, NpyGrid& grid, std::string& error) {
  return ReadNpy(path, grid, error, false);
}

bool ReadNpyRealGrid(const std::filesystem::path& path, NpyGrid& grid, std::string& error) {
  return ReadNpy(path, grid, error, true);
}

}  // namespace tavora
