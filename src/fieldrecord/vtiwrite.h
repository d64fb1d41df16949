#pragma once
// The VTK XML ImageData export (.vti): one file per run (ote11.vti), every component a
// Float32 array of two components (real, imaginary; named Re and Im as ParaView shows them)
// named by its code ("EX" ...), holding exactly the field files' single-precision values,
// then the vectors E = (Re EX, Re EY, Re EZ) and H = (Re HX, Re HY, Re HZ), Float32 triples
// (0 for a component the mode has not): the fields at the run's phase, the real part of the
// complex amplitude with e^{+j omega t}, for glyphs and stream lines. Every array carries its
// units ("V/mm r.m.s. for 1 W", "A/mm r.m.s. for 1 W") as VTK's UNITS_LABEL. Point (i, j)
// sits at x = (i - Cx) cell, y = (j - Cy) cell in mm (cell = D / (2 R)), so the guide's
// centre is the origin of the coordinates. The field data (ASCII) holds the run's metadata
// (fieldrecord/exportmetadata.h): numbers as Float64 arrays of one tuple, their units as
// UNITS_LABEL, texts as String arrays; the unit power, known only at the end, is its
// shortest text padded with spaces to 24 characters, so that the arrays can be written
// before it is known. The values are raw appended binary (header_type UInt64): after the
// XML, each array's byte count as a little-endian UInt64 and then its little-endian
// Float32s, the same bits as the field files' numbers, at the offset its DataArray tag
// names. fieldrecord/vtiread.h reads it back. The other .vti files of a run (compressed,
// phase frames, the volume) are the same file in another layout (fieldrecord/vtilayout.h).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fieldrecord/exportpart.h"
#include "fieldrecord/fieldrecord.h"

namespace tavora {

// The parts of the .vti of a run of these components (the component index is not used: the
// file is the whole run's): the XML, made from the whole run, then an array a component,
// then the vectors E and H, each made from its field's components.
std::vector<ExportPart> VtiParts(const FieldRunRecord& record, std::span<const Component> components,
                                 std::size_t component);
// The most bytes an array's tag takes, and the rest of the XML (the header, the comment, the
// field data, the closing tags), as VtiBytes counts them.
inline constexpr std::uint64_t kVtiTagBytes = 512;
inline constexpr std::uint64_t kVtiXmlBytes = 8192;
// The most bytes the .vti of a run takes, for a grid of this many points.
std::uint64_t VtiBytes(std::uint64_t points, std::uint64_t components);
// The bytes the arrays are sure to fill, set aside before they are written.
std::uint64_t VtiRoom(std::uint64_t points, std::uint64_t components);

// The whole file of the record, for the tests.
std::string VtiContent(const FieldRunRecord& record);

}  // namespace tavora
