#pragma once
// The table of export formats: every format a run can be exported in, its name, its files
// and its writer, and the choice of rows that a run exports. The tool's --export option, its
// help, the window's Export dialog, the messages and the writers all read the table
// (fieldrecord/exporttexts.h, fieldrecord/exportwriter.h), so a new format is a row here and a
// writer of its own (as fieldrecord/npywrite.h, fieldrecord/vtiwrite.h).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "fieldrecord/exportpart.h"
#include "fieldrecord/fieldrecord.h"

namespace tavora {

// One export format, a row of the export table: everything the tool's --export option, its
// help, the window's Export dialog and the writers need to know of it.
struct ExportFormat {
  std::string_view name;         // the --export name: "vtk"
  std::string_view description;  // for the help and the dialog: "VTK ImageData (.vti), ..."
  std::string_view example;      // the files of a run named ote11, the first one first: "ote11.vti"
  bool perComponent;             // one file per component (the field file's name + suffix), or one per run
  std::string_view suffix;       // "vti": ote11.vti, or "npy": ote11.ex.npy
  std::string_view filesNoun;    // how a message counts a run's files of this format: "NumPy files"
  // A per-component format's one file of the whole run beside its files, which says what
  // they hold ("json": ote11.json), or "" for none.
  std::string_view runSuffix;
  // The parts of the file of a run of these components, or of its component of this index
  // (kWholeRun: the run's one file, or a per-component format's file of the run), in the
  // order of their offsets; together they make the whole file. The record may still
  // be filling: its inputs and size are set, and each part waits for what it is made from.
  // A file written in one piece by its whole-run part (the compressed .vti, the HDF5 file)
  // has the parts that prepare it first, putting out nothing, and that part last: it waits
  // for them, and the writer waits for the parts in the order given.
  std::vector<ExportPart> (*parts)(const FieldRunRecord& record, std::span<const Component> components,
                                   std::size_t component);
  // The most bytes the format's files of a run take, for a grid of this many points.
  std::uint64_t (*bytes)(std::uint64_t points, std::uint64_t components);
  // The bytes of a file that its parts are sure to fill, set aside before they are written
  // (the .vti's arrays, written one at a time into one file, then only copy), or 0.
  std::uint64_t (*room)(std::uint64_t points, std::uint64_t components);
  // Among the exports the window writes unasked (its Export dialog's boxes checked at first):
  // the .vti and the NumPy files; not the compressed .vti beside the raw one, nor the HDF5.
  bool byDefault = true;
};

// Every format, in the order the exports of a run are written.
std::span<const ExportFormat> ExportFormatTable();

// The run's maps over a length of the guide, K slices equally spaced from z = 0 to z =
// LENGTH: one .vti of depth K (fieldrecord/vtiseries.h).
struct VolumeExport {
  double lengthMm = 0;
  int slices = 0;
};

// A choice of rows of the table, and the exports that take a setting of their own: the
// phase series (a .pvd of K phases of the run) and the volume.
class ExportFormats {
 public:
  ExportFormats() = default;
  void Add(std::size_t row) { rows_ |= 1u << row; }
  bool Has(std::size_t row) const { return (rows_ >> row & 1u) != 0; }
  bool Any() const { return rows_ != 0 || phases_ > 0 || volume_.slices > 0; }
  // The window's default: every row of the table that is byDefault (the .vti and the NumPy
  // files).
  static ExportFormats All();

  // K phases 360 k / K degrees of the run (0: none).
  void SetPhases(int phases) { phases_ = phases; }
  int Phases() const { return phases_; }
  void SetVolume(VolumeExport volume) { volume_ = volume; }
  // The volume asked for, or slices 0.
  VolumeExport Volume() const { return volume_; }

  // The most rows a choice can hold.
  static constexpr std::size_t kMaxRows = 8 * sizeof(unsigned);

 private:
  unsigned rows_ = 0;
  int phases_ = 0;
  VolumeExport volume_;
};

// The file of a run of these inputs in a format of one file per run, or of a component.
std::filesystem::path ExportFilePath(const ExportFormat& format, const FieldRunInputs& in, Component c,
                                     const std::filesystem::path& workingDirectory);
// A per-component format's file of the whole run (ote11.json); empty when it has none.
std::filesystem::path ExportRunFilePath(const ExportFormat& format, const FieldRunInputs& in,
                                        const std::filesystem::path& workingDirectory);
// Every file the chosen exports write for a run of these inputs, in order.
std::vector<std::filesystem::path> ExportFilePaths(ExportFormats formats, const FieldRunInputs& in,
                                                   const std::filesystem::path& workingDirectory);
// The .npy file of a component, the JSON beside the .npy files and the .vti file of a run of
// these inputs.
std::filesystem::path NpyFilePath(const FieldRunInputs& in, Component c, const std::filesystem::path& workingDirectory);
std::filesystem::path NpyJsonFilePath(const FieldRunInputs& in, const std::filesystem::path& workingDirectory);
std::filesystem::path VtiFilePath(const FieldRunInputs& in, const std::filesystem::path& workingDirectory);
// The phase series' .pvd (ote11.pvd) and its frame k (ote11.phase000.vti), and the volume
// (ote11.volume.vti).
std::filesystem::path PvdFilePath(const FieldRunInputs& in, const std::filesystem::path& workingDirectory);
std::filesystem::path PhaseFrameFilePath(const FieldRunInputs& in, int k,
                                         const std::filesystem::path& workingDirectory);
std::filesystem::path VolumeFilePath(const FieldRunInputs& in, const std::filesystem::path& workingDirectory);

// The most bytes the exports of a run of this grid side and component count can take.
std::uint64_t ExportBytes(ExportFormats formats, int n, std::size_t components);

}  // namespace tavora
