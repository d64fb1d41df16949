#include "fieldview/vtiwrite.h"

#include <algorithm>
#include <string_view>
#include <variant>

#include "fieldview/exportmetadata.h"
#include "fieldview/unitpower.h"

namespace tavora {

namespace {

// VTK's string array: the characters as numbers, each string ended by 0.
std::string StringArray(std::string_view name, const std::string& text) {
  std::string s =
      "      <Array type=\"String\" Name=\"" + std::string(name) + "\" NumberOfTuples=\"1\" format=\"ascii\">";
  for (char c : text) s += std::to_string(static_cast<unsigned>(static_cast<unsigned char>(c))) + ' ';
  return s + "0</Array>\n";
}

std::string NumberArray(std::string_view name, const std::string& text) {
  return "      <DataArray type=\"Float64\" Name=\"" + std::string(name) + "\" NumberOfTuples=\"1\" format=\"ascii\">" +
         text + "</DataArray>\n";
}

// The longest shortest text of a double: a sign, 17 digits, the point and "e-308".
constexpr std::size_t kLongestDoubleText = 24;

// A value's shortest text, padded with spaces to the longest a double's can be, so that the
// XML before the arrays has one length whatever the value: the arrays can then be written
// before it is known. (Spaces around an ASCII array's numbers are VTK's own.)
std::string PaddedShortest(double v) {
  std::string text = ShortestText(v);
  text.resize(std::max(text.size(), kLongestDoubleText), ' ');
  return text;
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

// A value of the run as an array of the field data.
std::string FieldDataArray(const ExportMetadatum& datum) {
  if (const double* number = std::get_if<double>(&datum.value)) {
    return NumberArray(datum.name, datum.knownAtEnd ? PaddedShortest(*number) : ShortestText(*number));
  }
  return StringArray(datum.name, Escaped(std::get<std::string>(datum.value)));
}

// An array of a .vti's appended data: a UInt64 byte count, then 8 bytes a point.
std::uint64_t VtiArrayBytes(int n) {
  return sizeof(std::uint64_t) + static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n) * 8;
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

// The XML of a .vti of a run of these components up to the '_' that its raw appended data
// follows, with this unit power.
std::string VtiHeader(const FieldRunRecord& record, std::span<const Component> components, double unitPower) {
  const FieldRunInputs& in = record.inputs;
  const int n = record.size;
  const double cell = record.CellMm();
  const std::string last = std::to_string(n - 1);
  const std::string extent = "0 " + last + " 0 " + last + " 0 0";
  std::string xml =
      "<?xml version=\"1.0\"?>\n"
      "<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n";
  // Point (i, j) sits at origin + (i, j) * spacing = ((i - Cx) cell, (j - Cy) cell).
  xml += "  <ImageData WholeExtent=\"" + extent + "\" Origin=\"" + ShortestText(-in.centerX * cell) + ' ' +
         ShortestText(-in.centerY * cell) + " 0\" Spacing=\"" + ShortestText(cell) + ' ' + ShortestText(cell) +
         " 1\">\n";
  xml += "    <FieldData>\n";
  for (const ExportMetadatum& datum : RunMetadata(record, unitPower)) xml += FieldDataArray(datum);
  xml += "    </FieldData>\n";
  xml += "    <Piece Extent=\"" + extent + "\">\n      <PointData>\n";
  // An array's offset counts from the byte after the '_'.
  std::uint64_t offset = 0;
  for (const Component c : components) {
    xml += "        <DataArray type=\"Float32\" Name=\"";
    xml += ComponentCode(c);
    xml += "\" NumberOfComponents=\"2\" format=\"appended\" offset=\"" + std::to_string(offset) + "\"/>\n";
    offset += VtiArrayBytes(n);
  }
  return xml + "      </PointData>\n    </Piece>\n  </ImageData>\n  <AppendedData encoding=\"raw\">\n   _";
}

constexpr std::string_view kVtiTail = "\n  </AppendedData>\n</VTKFile>\n";

// An array of the appended data: its byte count as a little-endian UInt64, then its
// little-endian Float32 pairs with x = i fastest.
void PutVtiArray(const FieldRunRecord& record, const FieldComponentGrid& grid, ChunkedOutput& out) {
  const auto n = static_cast<std::size_t>(record.size);
  const std::uint64_t bytes = VtiArrayBytes(record.size) - sizeof(std::uint64_t);
  char count[sizeof(std::uint64_t)];
  for (std::size_t k = 0; k < sizeof count; ++k) count[k] = static_cast<char>((bytes >> (8 * k)) & 0xFFu);
  out.Put(std::string_view(count, sizeof count));
  const std::size_t bandRows = std::min(kBandRows, n);
  std::vector<std::complex<float>> band(bandRows * n);
  for (std::size_t j0 = 0; j0 < n; j0 += bandRows) {
    const std::size_t rows = std::min(bandRows, n - j0);
    TransposeBand(grid.values.data(), n, j0, rows, band.data());
    PutLittleEndian(out, std::span(band.data(), rows * n));
  }
}

}  // namespace

// A part a component, so that each array is transposed and written as soon as its component
// is complete; the last one ends with the closing tags. The XML goes last, once the unit
// power is known: its length, and so every array's offset, is known before.
std::vector<ExportPart> VtiParts(const FieldRunRecord& record, std::span<const Component> components,
                                 std::size_t /*component*/) {
  const std::vector<Component> codes(components.begin(), components.end());
  const std::size_t headerBytes = VtiHeader(record, codes, 0.0).size();
  std::vector<ExportPart> parts;
  parts.push_back({0, kWholeRun, [&record, codes, headerBytes](ChunkedOutput& out) {
                     const std::string header = VtiHeader(record, codes, UnitPower(record));
                     if (header.size() != headerBytes) return false;  // the arrays would not follow it
                     out.Put(header);
                     if (codes.empty()) out.Put(kVtiTail);
                     return out.Finish();
                   }});
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const bool last = k + 1 == codes.size();
    parts.push_back({headerBytes + k * VtiArrayBytes(record.size), k, [&record, k, last](ChunkedOutput& out) {
                       PutVtiArray(record, record.components[k], out);
                       if (last) out.Put(kVtiTail);
                       return out.Finish();
                     }});
  }
  return parts;
}

// One file: 8 bytes a point and an 8-byte count an array in the appended data, 256 bytes of
// tags an array and 4096 for the header, the field data and the closing tags.
std::uint64_t VtiBytes(std::uint64_t points, std::uint64_t components) {
  return components * (points * 8 + 8 + 256) + 4096;
}

// The arrays of the appended data, which the XML before them can only lengthen.
std::uint64_t VtiRoom(std::uint64_t points, std::uint64_t components) { return components * (points * 8 + 8); }

std::string VtiContent(const FieldRunRecord& record) {
  const std::vector<Component> components = ComponentsOf(record);
  return AssembledContent(VtiParts(record, components, kWholeRun));
}

}  // namespace tavora
