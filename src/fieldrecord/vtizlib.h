#pragma once
// The .vti zlib-compressed as VTK's own XML writer compresses it (ote11.zlib.vti): the same
// XML, arrays and values as the uncompressed file (fieldrecord/vtiwrite.h), the VTKFile
// element naming compressor="vtkZLibDataCompressor", and each array of the appended data
// cut into blocks of 32 KiB of its values, each compressed on its own with zlib at VTK's
// level 5, behind VTK's header of UInt64s: the number of blocks, the block size, the size of
// the last block when it is partial (else 0) and each block's compressed size. ParaView,
// VTK's readers and decompose (fieldrecord/vtiread.h) read it; it takes a little under half
// the room of the raw file for the field maps of a mode.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fieldrecord/exportpart.h"
#include "fieldrecord/fieldrecord.h"
#include "fieldrecord/vtilayout.h"

namespace tavora {

// The parts of a compressed .vti of this layout: an array a component and the vectors,
// each compressed as soon as what it is made from is complete, holding its compressed bytes
// until the last part, made from the whole run, writes the XML (whose offsets are the
// compressed sizes) and every array after it. The last part comes last in the list: it waits
// for the others.
std::vector<ExportPart> VtiZlibParts(const FieldRunRecord& record, std::span<const Component> components,
                                     const VtiLayout& layout);

// The parts of the run's compressed .vti (the component index is not used).
std::vector<ExportPart> VtiZlibRunParts(const FieldRunRecord& record, std::span<const Component> components,
                                        std::size_t component);
// The most bytes the compressed .vti of a run takes: zlib's bound on each block, its header
// and the XML.
std::uint64_t VtiZlibBytes(std::uint64_t points, std::uint64_t components);
// Nothing set aside: the file is written in order, once, by its last part.
std::uint64_t VtiZlibRoom(std::uint64_t points, std::uint64_t components);

// The block size of the compressed arrays, VTK's default.
inline constexpr std::size_t kVtiZlibBlock = 32768;

}  // namespace tavora
