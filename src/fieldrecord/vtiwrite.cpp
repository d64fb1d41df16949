#include "fieldrecord/vtiwrite.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <variant>

#include "fieldmap/singletext.h"
#include "fieldrecord/exportmetadata.h"
#include "fieldrecord/unitpower.h"
#include "fieldrecord/vtilayout.h"
#include "fieldrecord/vtizlib.h"

namespace tavora {

namespace {

// VTK's string array: the characters as numbers, each string ended by 0.
std::string StringArray(std::string_view name, const std::string& text) {
  std::string s =
      "      <Array type=\"String\" Name=\"" + std::string(name) + "\" NumberOfTuples=\"1\" format=\"ascii\">";
  for (char c : text) s += std::to_string(static_cast<unsigned>(static_cast<unsigned char>(c))) + ' ';
  return s + "0</Array>\n";
}

// VTK keeps an array's units as its information key UNITS_LABEL, an element in the array's
// own; ParaView shows it beside the array.
std::string UnitsKey(std::string_view units) {
  if (units.empty()) return {};
  return "<InformationKey name=\"UNITS_LABEL\" location=\"vtkDataArray\">" + std::string(units) + "</InformationKey>";
}

std::string NumberArray(std::string_view name, const std::string& text, std::string_view units) {
  return "      <DataArray type=\"Float64\" Name=\"" + std::string(name) + "\" NumberOfTuples=\"1\" format=\"ascii\">" +
         text + UnitsKey(units) + "</DataArray>\n";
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
    return NumberArray(datum.name, datum.knownAtEnd ? PaddedShortest(*number) : ShortestText(*number), datum.unit);
  }
  return StringArray(datum.name, Escaped(std::get<std::string>(datum.value)));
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

// What the file says of its arrays, for whoever opens it in a text editor.
constexpr std::string_view kVtiComment =
    "  <!-- EX .. HZ: the complex r.m.s. amplitudes for 1 W (E in V/mm = kV/m, H in A/mm = kA/m), (Re, Im),\n"
    "       with the time factor e^{+j omega t} and the run's phase factor in them. E and H: the vectors\n"
    "       (Re EX, Re EY, Re EZ) and (Re HX, Re HY, Re HZ), the fields at the run's phase (PhaseDegrees),\n"
    "       0 for a component the mode has not. x and y in mm from the guide's axis. -->\n";

// The tag of a point array of the appended data at this offset, its units as VTK keeps them.
std::string PointArrayTag(std::string_view name, int components, std::string_view componentNames,
                          std::string_view units, std::uint64_t offset) {
  std::string tag = "        <DataArray type=\"Float32\" Name=\"" + std::string(name) + "\" NumberOfComponents=\"" +
                    std::to_string(components) + "\" " + std::string(componentNames) + "format=\"appended\" offset=\"" +
                    std::to_string(offset) + "\">\n";
  return tag + "          " + UnitsKey(units) + "\n        </DataArray>\n";
}

// The byte count that starts an array of the appended data, a little-endian UInt64.
void PutByteCount(ChunkedOutput& out, std::uint64_t bytes) {
  char count[sizeof(std::uint64_t)];
  for (std::size_t k = 0; k < sizeof count; ++k) count[k] = static_cast<char>((bytes >> (8 * k)) & 0xFFu);
  out.Put(std::string_view(count, sizeof count));
}

}  // namespace

std::complex<float> Turned(std::complex<float> v, std::complex<double> turn) {
  const double re = v.real(), im = v.imag();
  return {fieldmap::SingleReadsAs(static_cast<float>((re * turn.real()) - (im * turn.imag()))),
          fieldmap::SingleReadsAs(static_cast<float>((re * turn.imag()) + (im * turn.real())))};
}

std::vector<std::size_t> VtiVector::MadeFrom() const {
  std::vector<std::size_t> made;
  for (const std::optional<std::size_t>& k : from) {
    if (k) made.push_back(*k);
  }
  std::sort(made.begin(), made.end());
  return made;
}

std::vector<VtiVector> VtiVectors(std::span<const Component> components) {
  std::vector<VtiVector> vectors = {{"E", {Component::EX, Component::EY, Component::EZ}, {}},
                                    {"H", {Component::HX, Component::HY, Component::HZ}, {}}};
  std::vector<VtiVector> present;
  for (VtiVector& v : vectors) {
    for (std::size_t a = 0; a < 3; ++a) {
      const auto at = std::find(components.begin(), components.end(), v.axes[a]);
      if (at != components.end()) v.from[a] = static_cast<std::size_t>(at - components.begin());
    }
    if (!v.MadeFrom().empty()) present.push_back(v);
  }
  return present;
}

std::uint64_t VtiValueBytes(int n, std::size_t slices, int bytesPerPoint) {
  return static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n) * slices *
         static_cast<std::uint64_t>(bytesPerPoint);
}

std::string VtiHeader(const FieldRunRecord& record, std::span<const Component> components, double unitPower,
                      const VtiLayout& layout, std::span<const std::uint64_t> offsets) {
  const FieldRunInputs& in = record.inputs;
  const int n = record.size;
  const double cell = record.CellMm();
  const std::string last = std::to_string(n - 1);
  const std::string extent = "0 " + last + " 0 " + last + " 0 " + std::to_string(layout.Slices() - 1);
  std::string xml = "<?xml version=\"1.0\"?>\n<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\"";
  xml += layout.zlib ? " header_type=\"UInt64\" compressor=\"vtkZLibDataCompressor\">\n" : " header_type=\"UInt64\">\n";
  xml += kVtiComment;
  if (!layout.note.empty()) xml += "  <!-- " + layout.note + " -->\n";
  // Point (i, j, k) sits at origin + (i, j, k) * spacing = ((i - Cx) cell, (j - Cy) cell, k slice).
  xml += "  <ImageData WholeExtent=\"" + extent + "\" Origin=\"" + ShortestText(-in.centerX * cell) + ' ' +
         ShortestText(-in.centerY * cell) + " 0\" Spacing=\"" + ShortestText(cell) + ' ' + ShortestText(cell) + ' ' +
         (layout.turns.empty() ? std::string("1") : ShortestText(layout.sliceMm)) + "\">\n";
  xml += "    <FieldData>\n";
  for (const ExportMetadatum& datum : RunMetadata(record, unitPower)) xml += FieldDataArray(datum);
  for (const ExportMetadatum& datum : layout.extra) xml += FieldDataArray(datum);
  xml += "    </FieldData>\n";
  const std::vector<VtiVector> vectors = VtiVectors(components);
  // E the active vectors, which glyphs and stream lines take unasked.
  xml += "    <Piece Extent=\"" + extent + "\">\n      <PointData" +
         (vectors.empty() ? std::string() : " Vectors=\"" + std::string(vectors.front().name) + "\"") + ">\n";
  std::size_t a = 0;
  for (const Component c : components) {
    xml += PointArrayTag(ComponentCode(c), 2, "ComponentName0=\"Re\" ComponentName1=\"Im\" ", ComponentUnits(c),
                         offsets[a++]);
  }
  for (const VtiVector& v : vectors) xml += PointArrayTag(v.name, 3, "", ComponentUnits(v.axes[0]), offsets[a++]);
  return xml + "      </PointData>\n    </Piece>\n  </ImageData>\n  <AppendedData encoding=\"raw\">\n   _";
}

void PutVtiValues(const FieldRunRecord& record, std::size_t k, const VtiLayout& layout, ChunkedOutput& out) {
  const auto n = static_cast<std::size_t>(record.size);
  const std::size_t bandRows = std::min(kBandRows, n);
  std::vector<std::complex<float>> band(bandRows * n);
  for (std::size_t s = 0; s < layout.Slices(); ++s) {
    for (std::size_t j0 = 0; j0 < n; j0 += bandRows) {
      const std::size_t rows = std::min(bandRows, n - j0);
      TransposeBand(record.components[k].values.data(), n, j0, rows, band.data());
      if (!layout.turns.empty()) {
        for (std::complex<float>& v : std::span(band.data(), rows * n)) v = Turned(v, layout.turns[s]);
      }
      PutLittleEndian(out, std::span(band.data(), rows * n));
    }
  }
}

// The Float32 triples (Re of each axis's component, or 0) with x = i fastest, transposed a
// band of rows at a time as the complex arrays are.
void PutVtiVectorValues(const FieldRunRecord& record, const VtiVector& v, const VtiLayout& layout, ChunkedOutput& out) {
  const auto n = static_cast<std::size_t>(record.size);
  const std::size_t bandRows = std::min(kBandRows, n);
  std::vector<float> band(bandRows * n * 3);
  constexpr std::size_t kColumns = 16;
  for (std::size_t s = 0; s < layout.Slices(); ++s) {
    for (std::size_t j0 = 0; j0 < n; j0 += bandRows) {
      const std::size_t rows = std::min(bandRows, n - j0);
      for (std::size_t a = 0; a < 3; ++a) {
        const std::complex<float>* values = v.from[a] ? record.components[*v.from[a]].values.data() : nullptr;
        for (std::size_t i0 = 0; i0 < n; i0 += kColumns) {
          const std::size_t i1 = std::min(n, i0 + kColumns);
          for (std::size_t r = 0; r < rows; ++r) {
            float* outRow = band.data() + r * n * 3 + a;  // point (i, j0 + r), axis a at outRow[3 i]
            for (std::size_t i = i0; i < i1; ++i) {
              if (values == nullptr) {
                outRow[3 * i] = 0.0f;
              } else {
                const std::complex<float> value = values[i * n + j0 + r];
                outRow[3 * i] = layout.turns.empty() ? value.real() : Turned(value, layout.turns[s]).real();
              }
            }
          }
        }
      }
      PutLittleEndian(out, std::span<const float>(band.data(), rows * n * 3));
    }
  }
}

// A part a component, so that each array is transposed and written as soon as its component
// is complete; the last one ends with the closing tags. The XML goes last, once the unit
// power is known: its length, and so every array's offset, is known before.
std::vector<ExportPart> VtiLayoutParts(const FieldRunRecord& record, std::span<const Component> components,
                                       const VtiLayout& layout) {
  if (layout.zlib) return VtiZlibParts(record, components, layout);
  const std::vector<Component> codes(components.begin(), components.end());
  const std::vector<VtiVector> vectors = VtiVectors(codes);
  const int n = record.size;
  const std::size_t slices = layout.Slices();
  // An array of the appended data: a UInt64 byte count, then its values.
  std::vector<std::uint64_t> offsets;
  std::uint64_t offset = 0;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    offsets.push_back(offset);
    offset += sizeof(std::uint64_t) + VtiValueBytes(n, slices, 8);
  }
  for (std::size_t v = 0; v < vectors.size(); ++v) {
    offsets.push_back(offset);
    offset += sizeof(std::uint64_t) + VtiValueBytes(n, slices, 12);
  }
  const std::size_t headerBytes = VtiHeader(record, codes, 0.0, layout, offsets).size();
  std::vector<ExportPart> parts;
  parts.push_back({0, {kWholeRun}, [&record, codes, layout, offsets, headerBytes](ChunkedOutput& out) {
                     const std::string header = VtiHeader(record, codes, UnitPower(record), layout, offsets);
                     if (header.size() != headerBytes) return false;  // the arrays would not follow it
                     out.Put(header);
                     if (codes.empty()) out.Put(kVtiTail);
                     return out.Finish();
                   }});
  for (std::size_t k = 0; k < codes.size(); ++k) {
    parts.push_back({headerBytes + offsets[k], {k}, [&record, k, layout, n, slices](ChunkedOutput& out) {
                       PutByteCount(out, VtiValueBytes(n, slices, 8));
                       PutVtiValues(record, k, layout, out);
                       return out.Finish();
                     }});
  }
  // Each vector as soon as its field's components are complete (E while H is computed).
  for (std::size_t v = 0; v < vectors.size(); ++v) {
    parts.push_back({headerBytes + offsets[codes.size() + v], vectors[v].MadeFrom(),
                     [&record, vector = vectors[v], layout, n, slices](ChunkedOutput& out) {
                       PutByteCount(out, VtiValueBytes(n, slices, 12));
                       PutVtiVectorValues(record, vector, layout, out);
                       return out.Finish();
                     }});
  }
  // The closing tags after the last array.
  if (!codes.empty()) {
    parts.back().write = [write = std::move(parts.back().write)](ChunkedOutput& out) {
      if (!write(out)) return false;
      out.Put(kVtiTail);
      return out.Finish();
    };
  }
  return parts;
}

std::vector<ExportPart> VtiParts(const FieldRunRecord& record, std::span<const Component> components,
                                 std::size_t /*component*/) {
  return VtiLayoutParts(record, components, VtiLayout{});
}

// One file: 8 bytes a point and an 8-byte count a component's array and 12 bytes a point
// and a count each of the two vectors in the appended data, 512 bytes of tags an array and
// 8192 for the header, the comment, the field data and the closing tags (the tests hold the
// longest texts of every number against them).
std::uint64_t VtiBytes(std::uint64_t points, std::uint64_t components) {
  const std::uint64_t vectors = components > 0 ? 2 : 0;
  return components * (points * 8 + 8 + kVtiTagBytes) + vectors * (points * 12 + 8 + kVtiTagBytes) + kVtiXmlBytes;
}

// The arrays of the appended data, which the XML before them can only lengthen.
std::uint64_t VtiRoom(std::uint64_t points, std::uint64_t components) {
  const std::uint64_t vectors = components > 0 ? 2 : 0;
  return components * (points * 8 + 8) + vectors * (points * 12 + 8);
}

std::string VtiContent(const FieldRunRecord& record) {
  const std::vector<Component> components = ComponentsOf(record);
  return AssembledContent(VtiParts(record, components, kWholeRun));
}

}  // namespace tavora
