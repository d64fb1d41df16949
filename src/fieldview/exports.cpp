#include "fieldview/exports.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>

#include "common/atomicfile.h"
#include "fieldview/unitpower.h"

namespace tavora {

namespace fs = std::filesystem;

// Collects the output in a buffer and hands it on in large pieces, so that a large grid is
// never held as one string; a piece at least as large as the buffer goes straight on, with
// no copy.
class ChunkedOutput {
 public:
  explicit ChunkedOutput(std::function<bool(std::string_view)> sink) : sink_(std::move(sink)) {
    buffer_.reserve(kChunk);
  }
  void Put(std::string_view s) {
    if (s.size() >= kChunk) {
      Flush();
      Send(s);
      return;
    }
    buffer_ += s;
    if (buffer_.size() >= kChunk) Flush();
  }
  bool Finish() {
    Flush();
    return ok_;
  }

  static constexpr std::size_t kChunk = std::size_t{1} << 20;

 private:
  void Send(std::string_view s) {
    if (ok_) ok_ = sink_(s);
  }
  void Flush() {
    if (!buffer_.empty()) Send(buffer_);
    buffer_.clear();
  }
  std::function<bool(std::string_view)> sink_;
  std::string buffer_;
  bool ok_ = true;
};

namespace {

// The shortest text that reads back as the same float (or double): exact and short.
template <typename T>
std::string Shortest(T v) {
  char buffer[32];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// The values as the Float32 pairs (real, imaginary) of both formats, little-endian. The
// host (x86-64, arm64) is little-endian, so the values' own bytes are the file's and go on in
// one piece; elsewhere each number is put together byte by byte, a piece at a time.
void PutLittleEndian(ChunkedOutput& out, std::span<const std::complex<float>> values) {
  if constexpr (std::endian::native == std::endian::little) {
    out.Put(std::string_view(reinterpret_cast<const char*>(values.data()), values.size_bytes()));
  } else {
    std::string piece;
    piece.reserve(ChunkedOutput::kChunk);
    const auto append = [&](float v) {
      const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
      for (int k = 0; k < 4; ++k) piece.push_back(static_cast<char>((bits >> (8 * k)) & 0xFFu));
    };
    for (const std::complex<float>& v : values) {
      append(v.real());
      append(v.imag());
      if (piece.size() >= ChunkedOutput::kChunk) {
        out.Put(piece);
        piece.clear();
      }
    }
    out.Put(piece);
  }
}

// NumPy format 1.0: magic, version, a 2-byte little-endian header length and a Python dict
// literal padded with spaces and ended by a newline so that the data starts at a multiple
// of 64 bytes.
std::string NpyHeader(int n) {
  std::string dict =
      "{'descr': '<c8', 'fortran_order': False, 'shape': (" + std::to_string(n) + ", " + std::to_string(n) + "), }";
  constexpr std::size_t kPreamble = 10;  // magic (6), version (2), length (2)
  const std::size_t total = (kPreamble + dict.size() + 1 + 63) / 64 * 64;
  dict.append(total - kPreamble - dict.size() - 1, ' ');
  dict.push_back('\n');
  std::string header("\x93NUMPY\x01\x00", 8);
  header.push_back(static_cast<char>(dict.size() & 0xFFu));
  header.push_back(static_cast<char>((dict.size() >> 8) & 0xFFu));
  return header + dict;
}

bool WriteNpy(const FieldRunRecord& record, const FieldComponentGrid& grid, ChunkedOutput& out) {
  out.Put(NpyHeader(record.size));
  // C order over [i, j]: the grid's own order.
  PutLittleEndian(out, std::span(grid.values.data(), grid.values.size()));
  return out.Finish();
}

// VTK's string array: the characters as numbers, each string ended by 0.
std::string StringArray(const char* name, const std::string& text) {
  std::string s =
      std::string("      <Array type=\"String\" Name=\"") + name + "\" NumberOfTuples=\"1\" format=\"ascii\">";
  for (char c : text) s += std::to_string(static_cast<unsigned>(static_cast<unsigned char>(c))) + ' ';
  return s + "0</Array>\n";
}

std::string NumberArray(const char* name, double v) {
  return std::string("      <DataArray type=\"Float64\" Name=\"") + name + "\" NumberOfTuples=\"1\" format=\"ascii\">" +
         Shortest(v) + "</DataArray>\n";
}

// XML-safe: the mode name is made of the polarization code and numbers, but the code is
// whatever text the run had.
std::string Escaped(const std::string& text) {
  std::string s;
  for (char c : text) {
    if (c == '&')
      s += "&amp;";
    else if (c == '<')
      s += "&lt;";
    else if (c == '>')
      s += "&gt;";
    else if (c == '"')
      s += "&quot;";
    else
      s.push_back(c);
  }
  return s;
}

// The .vti has x = i fastest, the record j: the grid goes out transposed, a band of rows at
// a time. A column's run of a band is one contiguous piece of the record (128 points, 1 KiB),
// so each cache line of the record is fetched once rather than once a value; 16 columns go
// at a time, so that the 16 lines being read and the 2 being written stay in the L1 cache
// while the band's rows go by. The band holds point (i, j0 + r) at band[r * n + i].
constexpr std::size_t kBandRows = 128;

void TransposeBand(const std::complex<float>* values, std::size_t n, std::size_t j0, std::size_t rows,
                   std::complex<float>* band) {
  constexpr std::size_t kColumns = 16;
  for (std::size_t i0 = 0; i0 < n; i0 += kColumns) {
    const std::size_t i1 = std::min(n, i0 + kColumns);
    for (std::size_t r = 0; r < rows; ++r) {
      const std::complex<float>* row = values + j0 + r;  // point (i, j0 + r) at row[i * n]
      std::complex<float>* out = band + r * n;
      for (std::size_t i = i0; i < i1; ++i) out[i] = row[i * n];
    }
  }
}

bool WriteVti(const FieldRunRecord& record, ChunkedOutput& out) {
  const FieldRunInputs& in = record.inputs;
  const int n = record.size;
  const double cell = record.CellMm();
  const std::string last = std::to_string(n - 1);
  const std::string extent = "0 " + last + " 0 " + last + " 0 0";
  out.Put(
      "<?xml version=\"1.0\"?>\n"
      "<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n");
  // Point (i, j) sits at origin + (i, j) * spacing = ((i - Cx) cell, (j - Cy) cell).
  out.Put("  <ImageData WholeExtent=\"" + extent + "\" Origin=\"" + Shortest(-in.centerX * cell) + ' ' +
          Shortest(-in.centerY * cell) + " 0\" Spacing=\"" + Shortest(cell) + ' ' + Shortest(cell) + " 1\">\n");
  out.Put("    <FieldData>\n");
  out.Put(NumberArray("UnitPower", UnitPower(record)));
  out.Put(StringArray("Mode", Escaped(record.ModeName())));
  out.Put(NumberArray("FrequencyGHz", in.frequencyGHz));
  out.Put(NumberArray("DiameterMm", in.diameterMm));
  out.Put(NumberArray("EigenValue", in.u));
  out.Put(NumberArray("PhaseDegrees", record.PhaseDegrees()));
  out.Put("    </FieldData>\n");
  out.Put("    <Piece Extent=\"" + extent + "\">\n      <PointData>\n");
  // The values follow the XML as raw appended data: per array a UInt64 byte count and then
  // its little-endian Float32 pairs. An array's offset counts from the byte after the '_'.
  const auto size = static_cast<std::size_t>(n);
  const std::uint64_t arrayBytes = static_cast<std::uint64_t>(size) * size * 2 * sizeof(float);
  std::uint64_t offset = 0;
  for (const FieldComponentGrid& grid : record.components) {
    out.Put("        <DataArray type=\"Float32\" Name=\"");
    out.Put(ComponentCode(grid.component));
    out.Put("\" NumberOfComponents=\"2\" format=\"appended\" offset=\"" + std::to_string(offset) + "\"/>\n");
    offset += sizeof(std::uint64_t) + arrayBytes;
  }
  out.Put("      </PointData>\n    </Piece>\n  </ImageData>\n  <AppendedData encoding=\"raw\">\n   _");
  const std::size_t bandRows = std::min(kBandRows, size);
  std::vector<std::complex<float>> band(bandRows * size);
  for (const FieldComponentGrid& grid : record.components) {
    char count[8];
    for (int k = 0; k < 8; ++k) count[k] = static_cast<char>((arrayBytes >> (8 * k)) & 0xFFu);
    out.Put(std::string_view(count, sizeof count));
    for (std::size_t j0 = 0; j0 < size; j0 += bandRows) {
      const std::size_t rows = std::min(bandRows, size - j0);
      TransposeBand(grid.values.data(), size, j0, rows, band.data());
      PutLittleEndian(out, std::span(band.data(), rows * size));
    }
  }
  out.Put("\n  </AppendedData>\n</VTKFile>\n");
  return out.Finish();
}

bool WriteNpyRow(const FieldRunRecord& record, const FieldComponentGrid* grid, ChunkedOutput& out) {
  return WriteNpy(record, *grid, out);
}
bool WriteVtiRow(const FieldRunRecord& record, const FieldComponentGrid* /*grid*/, ChunkedOutput& out) {
  return WriteVti(record, out);
}

// A file a component: the NumPy header is padded to 64 bytes (128 leave room to spare), then
// 8 bytes a point.
std::uint64_t NpyBytes(std::uint64_t points, std::uint64_t components) { return components * (points * 8 + 128); }
// One file: 8 bytes a point and an 8-byte count an array in the appended data, 256 bytes of
// tags an array and 4096 for the header, the field data and the closing tags.
std::uint64_t VtiBytes(std::uint64_t points, std::uint64_t components) {
  return components * (points * 8 + 8 + 256) + 4096;
}

// clang-format off
constexpr ExportFormat kFormats[] = {
    {"vtk", "VTK ImageData (.vti), one file with every component", "ote11.vti",
     false, "vti", "VTK files", WriteVtiRow, VtiBytes},
    {"npy", "NumPy arrays (.npy), one file per component", "ote11.ex.npy ...",
     true, "npy", "NumPy files", WriteNpyRow, NpyBytes},
};
// clang-format on
static_assert(std::size(kFormats) <= 8 * sizeof(unsigned), "ExportFormats keeps one bit a row");

// Runs a writer into a staged file of the set.
bool WriteThrough(FileSet& files, const fs::path& path, const std::function<bool(ChunkedOutput&)>& write,
                  std::string& error) {
  AtomicFile* file = files.Add(path, error);
  if (file == nullptr) return false;
  ChunkedOutput out([&](std::string_view s) { return file->Write(s); });
  if (!write(out) || !file->Finish()) {
    error = file->Error();
    return false;
  }
  return true;
}

std::string Collect(const std::function<bool(ChunkedOutput&)>& write) {
  std::string text;
  ChunkedOutput out([&](std::string_view s) {
    text += s;
    return true;
  });
  write(out);
  return text;
}

}  // namespace

std::span<const ExportFormat> ExportFormatTable() { return kFormats; }

ExportFormats ExportFormats::All() {
  ExportFormats all;
  for (std::size_t row = 0; row < std::size(kFormats); ++row) all.Add(row);
  return all;
}

namespace {

// "vtk, npy or vtk,npy" and "vtk and npy": the names of the table for messages.
std::string FormatNames(std::string_view lastSeparator) {
  std::string names;
  for (std::size_t k = 0; k < std::size(kFormats); ++k) {
    if (k > 0) names += k + 1 == std::size(kFormats) ? lastSeparator : ", ";
    names += kFormats[k].name;
  }
  return names;
}

}  // namespace

namespace {

// The row of a format by its name; the names are the table's own.
const ExportFormat& FormatNamed(std::string_view name) {
  return *std::find_if(std::begin(kFormats), std::end(kFormats), [&](const ExportFormat& f) { return f.name == name; });
}

}  // namespace

std::optional<ExportFormats> ParseExportFormats(std::string_view list, std::string& error) {
  ExportFormats formats;
  if (list.empty()) {
    error = "--export needs a list of " + FormatNames(" and ") + ", parted by commas";
    return std::nullopt;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    const std::string_view name = list.substr(start, comma == std::string_view::npos ? list.npos : comma - start);
    const auto row =
        std::find_if(std::begin(kFormats), std::end(kFormats), [&](const ExportFormat& f) { return f.name == name; });
    if (row == std::end(kFormats)) {
      error = "unknown export '" + std::string(name) + "': the exports are " + FormatNames(" and ");
      return std::nullopt;
    }
    formats.Add(static_cast<std::size_t>(row - std::begin(kFormats)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return formats;
}

const std::string& ExportOptionHelp() {
  static const std::string help = [] {
    std::string text = "also write";
    for (std::size_t k = 0; k < std::size(kFormats); ++k) {
      text += k == 0 ? " " : " and/or ";
      text += std::string(kFormats[k].name) + " (" + std::string(kFormats[k].example) + ")";
    }
    return text + ", a list parted by commas";
  }();
  return help;
}

fs::path ExportFilePath(const ExportFormat& format, const FieldRunInputs& in, Component c,
                        const fs::path& workingDirectory) {
  if (!format.perComponent) return RunFilePath(in.fileNameText, format.suffix, workingDirectory);
  fs::path path = FieldFilePath(in.fileNameText, c, workingDirectory);
  path += ".";
  path += format.suffix;
  return path;
}

std::vector<fs::path> ExportFilePaths(ExportFormats formats, const FieldRunInputs& in,
                                      const fs::path& workingDirectory) {
  std::vector<fs::path> paths;
  for (std::size_t row = 0; row < std::size(kFormats); ++row) {
    if (!formats.Has(row)) continue;
    const ExportFormat& format = kFormats[row];
    if (!format.perComponent) {
      paths.push_back(ExportFilePath(format, in, Component::EX, workingDirectory));
      continue;
    }
    for (const GeneratorSpec& g : GeneratorsOf(in.polarization)) {
      paths.push_back(ExportFilePath(format, in, g.component, workingDirectory));
    }
  }
  return paths;
}

fs::path NpyFilePath(const FieldRunInputs& in, Component c, const fs::path& workingDirectory) {
  return ExportFilePath(FormatNamed("npy"), in, c, workingDirectory);
}

fs::path VtiFilePath(const FieldRunInputs& in, const fs::path& workingDirectory) {
  return ExportFilePath(FormatNamed("vtk"), in, Component::EX, workingDirectory);
}

std::string NpyContent(const FieldRunRecord& record, const FieldComponentGrid& grid) {
  return Collect([&](ChunkedOutput& out) { return WriteNpy(record, grid, out); });
}

std::string VtiContent(const FieldRunRecord& record) {
  return Collect([&](ChunkedOutput& out) { return WriteVti(record, out); });
}

std::uint64_t ExportBytes(ExportFormats formats, int n, std::size_t components) {
  const auto points = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
  std::uint64_t bytes = 0;
  for (std::size_t row = 0; row < std::size(kFormats); ++row) {
    if (formats.Has(row)) bytes += kFormats[row].bytes(points, components);
  }
  return bytes;
}

ExportResult StageExports(const FieldRunRecord& record, ExportFormats formats, const fs::path& workingDirectory,
                          FileSet& files) {
  ExportResult result;
  const auto stage = [&](const ExportFormat& format, const FieldComponentGrid* grid) {
    const fs::path path =
        ExportFilePath(format, record.inputs, grid ? grid->component : Component::EX, workingDirectory);
    const auto write = [&](ChunkedOutput& out) { return format.write(record, grid, out); };
    if (!WriteThrough(files, path, write, result.error)) return false;
    result.files.push_back(path);
    return true;
  };
  for (std::size_t row = 0; row < std::size(kFormats); ++row) {
    if (!formats.Has(row)) continue;
    const ExportFormat& format = kFormats[row];
    if (!format.perComponent) {
      if (!stage(format, nullptr)) return result;
      continue;
    }
    for (const FieldComponentGrid& grid : record.components) {
      if (!stage(format, &grid)) return result;
    }
  }
  result.ok = true;
  return result;
}

std::string ExportedFilesText(const std::vector<fs::path>& files) {
  std::vector<std::string> parts;
  for (const ExportFormat& format : kFormats) {
    std::size_t count = 0;
    for (const fs::path& f : files) {
      const std::string name = f.filename().string();
      const std::string tail = "." + std::string(format.suffix);
      if (name.size() < tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) continue;
      if (format.perComponent) {
        ++count;
      } else {
        parts.push_back(name);
      }
    }
    if (count > 0) parts.push_back(std::to_string(count) + " " + std::string(format.filesNoun));
  }
  std::string text;
  // "a.vti, a.co.vti and 10 NumPy files"
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) text += k + 1 == parts.size() ? " and " : ", ";
    text += parts[k];
  }
  return text;
}

ExportResult WriteExports(const FieldRunRecord& record, ExportFormats formats, const fs::path& workingDirectory) {
  FileSet files;
  ExportResult result = StageExports(record, formats, workingDirectory, files);
  if (result.ok && !files.PublishAll(result.error)) result.ok = false;
  if (!result.ok) result.files.clear();
  return result;
}

}  // namespace tavora
