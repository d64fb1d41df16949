#pragma once
// The HDF5 export for field solvers (ote11.h5), in SI units: E in V/m and H in A/m (the maps'
// V/mm and A/mm times 1000, r.m.s. for 1 W, in single precision), coordinates in metres. One
// file holds the run in the two layouts field solvers' tools read:
//
// - the layout of a frequency-domain field dump: /Mesh/x, /Mesh/y, /Mesh/z (the grid's
//   lines, metres; z the one plane z = 0), and /FieldData/FD/f0_real and f0_imag, the
//   transverse-and-longitudinal E vector as Float32 of shape (3, 1, N, N): (component x y z,
//   z, y, x), x running fastest, each with the attribute frequency (Hz); the Mesh group has
//   MeshType 0 (Cartesian);
// - one pair of datasets per component as a finite-difference code's output names them:
//   ex.r, ex.i, ey.r, ... hz.i, Float32 of shape (N, N) indexed [i, j] as the .npy files are
//   (i along x), each with its units.
//
// The root group's attributes are the run's metadata (fieldrecord/exportmetadata.h), its
// numbers as doubles and its texts as UTF-8 strings, with the units of the values and the
// coordinates in SI and beside them FrequencyHz, DiameterM, CellM and the origin (OriginXM,
// OriginYM: the x and y of point (0, 0)). The file is built in memory with the HDF5 library
// and written as the export's bytes, keeping no times, so that a run's file is the same bytes
// whenever it is written; every HDF5 call of the program goes through one lock, since the
// library may be built without thread safety.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fieldrecord/exportpart.h"
#include "fieldrecord/fieldrecord.h"

namespace tavora {

// The parts of the .h5 of a run of these components (the component index is not used): one a
// component, which puts its datasets into the file in memory as soon as it is complete, and
// last the whole run's, which adds the mesh and the attributes and writes the file.
std::vector<ExportPart> H5Parts(const FieldRunRecord& record, std::span<const Component> components,
                                std::size_t component);
// The most bytes the .h5 of a run takes: each component twice (its own datasets, and E's in
// the field dump), the mesh and 64 KiB of structure and attributes.
std::uint64_t H5Bytes(std::uint64_t points, std::uint64_t components);
// Nothing set aside: the file is written once, in order.
std::uint64_t H5Room(std::uint64_t points, std::uint64_t components);

// The whole file of the record, for the tests.
std::string H5Content(const FieldRunRecord& record);

}  // namespace tavora
