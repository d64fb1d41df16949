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
//   the origin of the coordinates; field data (ASCII): the unit power (its shortest text,
//   padded with spaces to 24 characters, so that the arrays can be written before it is
//   known) and the mode. The values are raw appended binary (header_type UInt64): after the
//   XML, each array's byte count as a little-endian UInt64 and then its little-endian
//   Float32 pairs, the same bits as the field files' numbers, at the offset its DataArray
//   tag names.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fieldview/fieldrecord.h"

namespace tavora {

class AtomicFile;
class FileSet;

class ChunkedOutput;

// What an export part is made from: one component of the run (its index in run order), or
// the whole run, every component and the unit power (kWholeRun).
inline constexpr std::size_t kWholeRun = static_cast<std::size_t>(-1);

// A part of an export file: its bytes from offset on, independent of the file's other parts,
// so that they can all be written at once, each as soon as what it is made from is complete.
// write reads the record only then, puts the bytes out in order and returns out.Finish().
struct ExportPart {
  std::uint64_t offset;
  std::size_t madeFrom;  // a component's index in run order, or kWholeRun
  std::function<bool(ChunkedOutput& out)> write;
};

// One export format, a row of the export table: everything the tool's --export option, its
// help, the window's Export dialog and the writers need to know of it. A new format is one
// row here (and its writer and its test).
struct ExportFormat {
  std::string_view name;         // the --export name: "vtk"
  std::string_view description;  // for the help and the dialog: "VTK ImageData (.vti), ..."
  std::string_view example;      // the files of a run named ote11: "ote11.vti"
  bool perComponent;             // one file per component (the field file's name + suffix), or one per run
  std::string_view suffix;       // "vti": ote11.vti, or "npy": ote11.ex.npy
  std::string_view filesNoun;    // how a message counts a run's files of this format: "NumPy files"
  // The parts of the file of a run of these components, or of its component of this index,
  // in the order of their offsets; together they make the whole file. The record may still
  // be filling: its inputs and size are set, and each part waits for what it is made from.
  std::vector<ExportPart> (*parts)(const FieldRunRecord& record, std::span<const Component> components,
                                   std::size_t component);
  // The most bytes the format's files of a run take, for a grid of this many points.
  std::uint64_t (*bytes)(std::uint64_t points, std::uint64_t components);
  // The bytes of a file that its parts are sure to fill, set aside before they are written
  // (the .vti's arrays, written one at a time into one file, then only copy), or 0.
  std::uint64_t (*room)(std::uint64_t points, std::uint64_t components);
};

// Every format, in the order the exports of a run are written.
std::span<const ExportFormat> ExportFormatTable();

// A choice of rows of the table.
class ExportFormats {
 public:
  ExportFormats() = default;
  void Add(std::size_t row) { rows_ |= 1u << row; }
  bool Has(std::size_t row) const { return (rows_ >> row & 1u) != 0; }
  bool Any() const { return rows_ != 0; }
  // Every row of the table: the window's default.
  static ExportFormats All();

 private:
  unsigned rows_ = 0;
};

// A comma-separated list of names ("vtk", "npy", "vtk,npy"; a name may repeat); nothing for
// an empty list or an unknown name, with the reason in error.
std::optional<ExportFormats> ParseExportFormats(std::string_view list, std::string& error);
// The --export option's help line: "also write vtk (ote11.vti) and/or npy (...)".
const std::string& ExportOptionHelp();

struct ExportResult {
  bool ok = false;
  std::string error;                         // names the file at fault when !ok
  std::vector<std::filesystem::path> files;  // the files written, in order
};

// The file of a run of these inputs in a format of one file per run, or of a component.
std::filesystem::path ExportFilePath(const ExportFormat& format, const FieldRunInputs& in, Component c,
                                     const std::filesystem::path& workingDirectory);
// Every file the chosen exports write for a run of these inputs, in order.
std::vector<std::filesystem::path> ExportFilePaths(ExportFormats formats, const FieldRunInputs& in,
                                                   const std::filesystem::path& workingDirectory);
// The .npy file of a component and the .vti file of a run of these inputs.
std::filesystem::path NpyFilePath(const FieldRunInputs& in, Component c, const std::filesystem::path& workingDirectory);
std::filesystem::path VtiFilePath(const FieldRunInputs& in, const std::filesystem::path& workingDirectory);

// The contents, for the writers and the tests.
std::string NpyContent(const FieldRunRecord& record, const FieldComponentGrid& grid);
std::string VtiContent(const FieldRunRecord& record);

// Writes the chosen exports (in table order: the .vti, then one .npy per component in run
// order; all at once, each file's parts on threads of their own) and publishes them together
// once all are complete; on a failure publishes none and names the first file in that order
// that failed.
ExportResult WriteExports(const FieldRunRecord& record, ExportFormats formats,
                          const std::filesystem::path& workingDirectory);

// The same, with the files left staged in `files` for the caller to publish with others.
ExportResult StageExports(const FieldRunRecord& record, ExportFormats formats,
                          const std::filesystem::path& workingDirectory, FileSet& files);

// Writes the chosen exports of a record into staged files, each part as soon as what it is
// made from is complete: so the exports of a run go out while it computes its later
// components, and only the .vti's header, which holds the unit power, waits for the end.
class ExportWriter {
 public:
  // The record stays where it is until the writer is gone; it may still be filling.
  explicit ExportWriter(const FieldRunRecord& record);
  ~ExportWriter();  // waits for the parts under way; unpublished files are then removed
  ExportWriter(const ExportWriter&) = delete;
  ExportWriter& operator=(const ExportWriter&) = delete;

  // Stages every file of the chosen formats for a run of these components, in table order;
  // false with error naming the first that cannot be created.
  bool Stage(ExportFormats formats, std::span<const Component> components,
             const std::filesystem::path& workingDirectory, std::string& error);
  // Component k (run order) is complete in the record: the parts made from it start, each
  // on a thread of its own.
  void ComponentComplete(std::size_t k);
  // Once every component is complete (and the record's unit power summed, or it is summed
  // here): writes the parts still due, waits for all and finishes the files, then hands them
  // to `files` to be published with others. The result lists them, or names the first file
  // in table order that failed (and then `files` gets none).
  ExportResult Finish(FileSet& files);

  // For a record kept for its exports alone (the writer's own record, which its owner lets
  // it change): frees each component's values once nothing
  // needs them any more, as soon as its parts are written and its `others[k]` other users
  // (the unit-power sum) have said so with ComponentUsed, while the run goes on, rather than
  // all of the record as the run ends (at N = 4096, 640 MiB that take the kernel 110-150 ms
  // to free). Called before any component is complete.
  void FreeComponentsAfterUse(FieldRunRecord& record, const std::vector<int>& others);
  // One of component k's other users is done with it; on any thread.
  void ComponentUsed(std::size_t k);

 private:
  struct Task;
  void Start(Task& task);

  const FieldRunRecord& record_;
  std::unique_ptr<FileSet> staged_;  // declared before the tasks, which end first
  std::vector<std::unique_ptr<Task>> tasks_;
  std::vector<AtomicFile*> files_;
  std::vector<std::future<bool>> reserves_;
  FieldRunRecord* freeing_ = nullptr;
  std::unique_ptr<std::atomic<int>[]> users_;  // per component, while freeing
};

// The most bytes the exports of a run of this grid side and component count can take.
std::uint64_t ExportBytes(ExportFormats formats, int n, std::size_t components);

// What a message says of exported files: "ote11.vti and 5 NumPy files" (the file of a
// one-file format by its name, the files of a per-component format counted).
std::string ExportedFilesText(const std::vector<std::filesystem::path>& files);

}  // namespace tavora
