#pragma once
// Exports of a recorded run beside its field files, holding exactly the field files'
// single-precision values:
//
// - NumPy (.npy, format version 1.0): one file per component, the field file's name with
//   ".npy" appended (ote11.ex.npy), dtype '<c8' (complex64), shape (N, N), C order,
//   indexed [i, j] as the grid is (i the column, j the row);
// - VTK XML ImageData (.vti): one file per run (ote11.vti), every component a Float32 array
//   of two components (real, imaginary) named by its code ("EX" ...), point (i, j) at
//   x = (i - Cx) cell, y = (j - Cy) cell in mm (cell = D / (2 R)), so the guide's centre is
//   the origin of the coordinates; field data: the unit power and the mode. The values are
//   inline ASCII with 9 significant digits, which reads back as the same float.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fieldview/fieldrecord.h"

namespace tavora {

class FileSet;

struct ExportFormats {
  bool vtk = false;
  bool npy = false;
};

// "vtk", "npy", "vtk,npy", "npy,vtk" (a name may repeat); nothing for an empty list or an
// unknown name, with the reason in error.
std::optional<ExportFormats> ParseExportFormats(std::string_view list, std::string& error);

struct ExportResult {
  bool ok = false;
  std::string error;                         // names the file at fault when !ok
  std::vector<std::filesystem::path> files;  // the files written, in order
};

// The .npy file of a component and the .vti file of a run of these inputs.
std::filesystem::path NpyFilePath(const FieldRunInputs& in, Component c, const std::filesystem::path& workingDirectory);
std::filesystem::path VtiFilePath(const FieldRunInputs& in, const std::filesystem::path& workingDirectory);

// The contents, for the writers and the tests.
std::string NpyContent(const FieldRunRecord& record, const FieldComponentGrid& grid);
std::string VtiContent(const FieldRunRecord& record);

// Writes the chosen exports (the .vti first, then one .npy per component in run order) and
// publishes them together once all are complete; stops at the first failure, and then
// publishes none.
ExportResult WriteExports(const FieldRunRecord& record, ExportFormats formats,
                          const std::filesystem::path& workingDirectory);

// The same, with the files left staged in `files` for the caller to publish with others.
ExportResult StageExports(const FieldRunRecord& record, ExportFormats formats,
                          const std::filesystem::path& workingDirectory, FileSet& files);

// The most bytes the exports of a run of this grid side and component count can take.
std::uint64_t ExportBytes(ExportFormats formats, int n, std::size_t components);

}  // namespace tavora
