#pragma once
// What the .vti files of a run share, whatever they hold: the run's own maps (ote11.vti), the
// same zlib-compressed (ote11.zlib.vti, fieldrecord/vtizlib.h), a phase of the run
// (ote11.phase003.vti) or its maps over a length of the guide (ote11.volume.vti,
// fieldrecord/vtiseries.h). Each is one ImageData of the grid, one or more slices deep, with
// the same arrays, the same field data and the same vectors; a layout says what differs.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fieldrecord/exportmetadata.h"
#include "fieldrecord/exportpart.h"
#include "fieldrecord/fieldrecord.h"

namespace tavora {

struct VtiLayout {
  // The factor each slice along z multiplies the run's maps by (a phase factor e^{j theta}),
  // slice 0 first; empty: the run's own maps, one slice, value for value.
  std::vector<std::complex<double>> turns;
  double sliceMm = 1;                  // the spacing of the slices along z, in mm
  std::vector<ExportMetadatum> extra;  // field data after the run's
  std::string note;                    // a line of the comment after the run's, or ""
  bool zlib = false;                   // the appended data compressed as VTK's zlib compressor does

  std::size_t Slices() const { return turns.empty() ? 1 : turns.size(); }
};

// A value of the run times a factor, as a field file of a run with that phase factor reads
// back: the product in double, rounded to single and then to the field file's seven digits.
// A factor of exactly 1 leaves every value as it is.
std::complex<float> Turned(std::complex<float> v, std::complex<double> turn);

// A vector of the .vti: its name and its three axes' components, each by its index in run
// order, or absent (its axis is 0: EZ of a TE mode, HZ of a TM mode).
struct VtiVector {
  std::string_view name;
  Component axes[3];
  std::optional<std::size_t> from[3];
  // The components it is made from, in run order.
  std::vector<std::size_t> MadeFrom() const;
};

// E and H, each of the run's components of its field (none when it has none).
std::vector<VtiVector> VtiVectors(std::span<const Component> components);

// The bytes of the values of an array (8 a point: Re, Im) or of a vector (12 a point) of a
// grid of side n, slices deep, without the byte count before them.
std::uint64_t VtiValueBytes(int n, std::size_t slices, int bytesPerPoint);

// The XML of a .vti of a run of these components up to the '_' that its appended data
// follows, with this unit power; offsets[a] is array a's (the components', then the
// vectors') from the byte after the '_'.
std::string VtiHeader(const FieldRunRecord& record, std::span<const Component> components, double unitPower,
                      const VtiLayout& layout, std::span<const std::uint64_t> offsets);
inline constexpr std::string_view kVtiTail = "\n  </AppendedData>\n</VTKFile>\n";

// A component's values (index k in run order) and a vector's, slice after slice with x = i
// fastest, as little-endian Float32s, without their byte count.
void PutVtiValues(const FieldRunRecord& record, std::size_t k, const VtiLayout& layout, ChunkedOutput& out);
void PutVtiVectorValues(const FieldRunRecord& record, const VtiVector& v, const VtiLayout& layout, ChunkedOutput& out);

// The parts of an uncompressed .vti of this layout: the XML, made from the whole run, then an
// array a component, then the vectors E and H.
std::vector<ExportPart> VtiLayoutParts(const FieldRunRecord& record, std::span<const Component> components,
                                       const VtiLayout& layout);

}  // namespace tavora
