#pragma once
// The NumPy export (.npy, format version 1.0): one file per component, the field file's
// name with ".npy" appended (ote11.ex.npy), dtype '<c8' (complex64), shape (N, N), C order,
// indexed [i, j] as the grid is (i the column, j the row), holding exactly the field file's
// single-precision values; beside them one JSON file a run says what they hold
// (fieldrecord/jsonwrite.h). fieldrecord/npyread.h reads a .npy back.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fieldrecord/exportpart.h"
#include "fieldrecord/fieldrecord.h"

namespace tavora {

// The parts of the .npy of component k (run order): one, the header and the grid; for
// kWholeRun, the JSON's.
std::vector<ExportPart> NpyParts(const FieldRunRecord& record, std::span<const Component> components, std::size_t k);
// The most bytes the .npy files of a run and their JSON take, for a grid of this many points.
std::uint64_t NpyBytes(std::uint64_t points, std::uint64_t components);
// Nothing set aside: a .npy's header is at hand at once, and its one part fills it in order.
std::uint64_t NpyRoom(std::uint64_t points, std::uint64_t components);

// The whole file of a component of the record, for the tests.
std::string NpyContent(const FieldRunRecord& record, const FieldComponentGrid& grid);

}  // namespace tavora
