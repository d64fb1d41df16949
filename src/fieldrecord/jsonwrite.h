#pragma once
// The JSON file beside a run's NumPy files (ote11.json, one per run): what the .npy files
// hold, for a script that loads them without this program. It lists every .npy file (its
// name beside the JSON, component, field, dtype '<c8', shape [N, N], C order, axes [i, j]
// with i along x and j along y, units), the grid (x and y in mm of point (0, 0), the cell
// width in mm, x = x0 + i cell and y = y0 + j cell, the guide's axis at x = y = 0) and under
// "run" every value of the run's metadata (fieldrecord/exportmetadata.h), the names the .vti's
// field data has, with "units" naming each number's unit. Numbers are their shortest exact
// texts (a value that is not finite is null); texts are escaped as JSON asks, byte for byte
// otherwise. It is written once the run is complete, as it holds the unit power.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fieldrecord/exportpart.h"
#include "fieldrecord/fieldrecord.h"

namespace tavora {

// The one part of the JSON of a run of these components, made from the whole run.
std::vector<ExportPart> NpyJsonParts(const FieldRunRecord& record, std::span<const Component> components);
// The most bytes the JSON takes (the tests hold the longest texts of every number against
// it): a fixed allowance, whatever the grid.
inline constexpr std::uint64_t kNpyJsonBytes = 8192;

// The whole JSON of the record, for the tests.
std::string NpyJsonContent(const FieldRunRecord& record);

}  // namespace tavora
