/*
 * Holds the fixed list of formats and derives from it the paths of a run's exports and the most
 * bytes they can take. A choice of formats is a set of row positions, so the loops walk kFormats
 * by index and ask Has(row): the order of the rows is both the order of the files and the meaning
 * of the bits. The phase series and the volume have no row and are added after the rows, from
 * their own settings.
 */
#include "fieldrecord/exportformats.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "fieldrecord/h5write.h"
#include "fieldrecord/npywrite.h"
#include "fieldrecord/vtiseries.h"
#include "fieldrecord/vtiwrite.h"
#include "fieldrecord/vtizlib.h"

namespace tavora {

namespace fs = std::filesystem;

namespace {

// clang-format off
constexpr ExportFormat kFormats[] = {
    {"vtk", "VTK ImageData (.vti), one file with every component and the vectors E and H", "ote11.vti",
     false, "vti", "VTK files", "", VtiParts, VtiBytes, VtiRoom},
    {"npy", "NumPy arrays (.npy), one file per component, and a JSON file of what they hold", "ote11.ex.npy ... ote11.json",
     true, "npy", "NumPy files", "json", NpyParts, NpyBytes, NpyRoom},
    {"vtkz", "Zlib-compressed VTK ImageData (.zlib.vti), the .vti in a third to a half of its room", "ote11.zlib.vti",
     false, "zlib.vti", "compressed VTK files", "", VtiZlibRunParts, VtiZlibBytes, VtiZlibRoom, false},
    {"h5", "HDF5 for field solvers (.h5), in V/m, A/m and metres", "ote11.h5",
     false, "h5", "HDF5 files", "", H5Parts, H5Bytes, H5Room, false},
};
// clang-format on
static_assert(std::size(kFormats) <= ExportFormats::kMaxRows, "ExportFormats keeps one bit a row");

// The row of a format by its name; the names are the table's own.
const ExportFormat& FormatNamed(std::string_view name) {
  // The result is dereferenced with no test for the end, so the name must be in the table. The
  // callers below pass "npy" and "vtk"; renaming either row means changing them too.
  return *std::find_if(std::begin(kFormats), std::end(kFormats), [&](const ExportFormat& f) { return f.name == name; });
}

}  // namespace

std::span<const ExportFormat> ExportFormatTable() { return kFormats; }

ExportFormats ExportFormats::All() {
  ExportFormats all;
  for (std::size_t row = 0; row < std::size(kFormats); ++row) {
    // The rows that leave byDefault out of their initializer get true from the struct: vtk and
    // npy, rows 0 and 1. Phases and volume stay unset.
    if (kFormats[row].byDefault) all.Add(row);
  }
  return all;
}

fs::path ExportRunFilePath(const ExportFormat& format, const FieldRunInputs& in, const fs::path& workingDirectory) {
  if (!format.perComponent) return RunFilePath(in.fileNameText, format.suffix, workingDirectory);
  // An empty path tells the caller that there is no such file; going on would ask for a name with
  // an empty suffix.
  if (format.runSuffix.empty()) return {};
  return RunFilePath(in.fileNameText, format.runSuffix, workingDirectory);
}

fs::path ExportFilePath(const ExportFormat& format, const FieldRunInputs& in, Component c,
                        const fs::path& workingDirectory) {
  if (!format.perComponent) return RunFilePath(in.fileNameText, format.suffix, workingDirectory);
  // The suffix is appended to the whole field file name, so ote11.ex becomes ote11.ex.npy;
  // replace_extension would drop the component's ".ex".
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
      // The component is ignored for a one-file format, so EX merely fills the argument.
      paths.push_back(ExportFilePath(format, in, Component::EX, workingDirectory));
      continue;
    }
    for (const GeneratorSpec& g : GeneratorsOf(in.polarization)) {
      paths.push_back(ExportFilePath(format, in, g.component, workingDirectory));
    }
    // The file that says what they hold comes after them.
    if (!format.runSuffix.empty()) paths.push_back(ExportRunFilePath(format, in, workingDirectory));
  }
  // The exports of a setting of their own after the table's: the volume, the frames, their .pvd.
  if (formats.Volume().slices > 0) paths.push_back(VolumeFilePath(in, workingDirectory));
  // With 4 phases this adds phase000 to phase003 and then the .pvd; with 0 neither line adds a
  // path.
  for (int k = 0; k < formats.Phases(); ++k) paths.push_back(PhaseFrameFilePath(in, k, workingDirectory));
  if (formats.Phases() > 0) paths.push_back(PvdFilePath(in, workingDirectory));
  return paths;
}

fs::path NpyFilePath(const FieldRunInputs& in, Component c, const fs::path& workingDirectory) {
  return ExportFilePath(FormatNamed("npy"), in, c, workingDirectory);
}

fs::path NpyJsonFilePath(const FieldRunInputs& in, const fs::path& workingDirectory) {
  return ExportRunFilePath(FormatNamed("npy"), in, workingDirectory);
}

fs::path VtiFilePath(const FieldRunInputs& in, const fs::path& workingDirectory) {
  return ExportFilePath(FormatNamed("vtk"), in, Component::EX, workingDirectory);
}

fs::path PvdFilePath(const FieldRunInputs& in, const fs::path& workingDirectory) {
  return RunFilePath(in.fileNameText, "pvd", workingDirectory);
}

fs::path PhaseFrameFilePath(const FieldRunInputs& in, int k, const fs::path& workingDirectory) {
  // The longest int takes 11 characters, so the text needs at most 5 + 11 + 4 and the closing
  // null, 21 bytes. The zero padding keeps names in phase order up to k = 999, and three digits
  // are what IsPhaseFrame in exporttexts.cpp looks for.
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "phase%03d.vti", k);
  return RunFilePath(in.fileNameText, suffix, workingDirectory);
}

fs::path VolumeFilePath(const FieldRunInputs& in, const fs::path& workingDirectory) {
  return RunFilePath(in.fileNameText, "volume.vti", workingDirectory);
}

std::uint64_t ExportBytes(ExportFormats formats, int n, std::size_t components) {
  // Each side is widened before the product: n = 50000 gives 2,500,000,000 points, too many for a
  // 32-bit int.
  const auto points = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
  std::uint64_t bytes = 0;
  for (std::size_t row = 0; row < std::size(kFormats); ++row) {
    if (formats.Has(row)) bytes += kFormats[row].bytes(points, components);
  }
  if (formats.Phases() > 0) bytes += PhaseSeriesBytes(points, components, formats.Phases());
  if (formats.Volume().slices > 0) bytes += VolumeBytes(points, components, formats.Volume());
  return bytes;
}

}  // namespace tavora
