#pragma once
// The writer of a run's exports: the chosen formats' files staged beside the field files,
// every part of every file written at once on threads of its own, each as soon as what it is
// made from is complete, and the files published together once all are, or none. It knows
// no format: the table (fieldrecord/exportformats.h) gives it each file's parts.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fieldrecord/exportformats.h"
#include "fieldrecord/fieldrecord.h"

namespace tavora {

class AtomicFile;
class FileSet;

struct ExportResult {
  bool ok = false;
  std::string error;                         // names the file at fault when !ok
  std::vector<std::filesystem::path> files;  // the files written, in order
};

// Writes the chosen exports (in table order: the .vti, then one .npy per component in run
// order and their JSON; all at once, each file's parts on threads of their own) and publishes them together
// once all are complete; on a failure publishes none and names the first file in that order
// that failed.
ExportResult WriteExports(const FieldRunRecord& record, ExportFormats formats,
                          const std::filesystem::path& workingDirectory);

// The same, with the files left staged in `files` for the caller to publish with others.
ExportResult StageExports(const FieldRunRecord& record, ExportFormats formats,
                          const std::filesystem::path& workingDirectory, FileSet& files);

// Writes the chosen exports of a record into staged files, each part as soon as what it is
// made from is complete: so the exports of a run go out while it computes its later
// components (a vector of several components as soon as its last is complete), and only
// the whole run's parts, the .vti's header and the NumPy files' JSON, which hold the unit
// power, wait for the end.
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
  // Component k (run order) is complete in the record: the parts made from it (and from
  // components complete before) start, each on a thread of its own.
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
  std::vector<bool> complete_;                 // per component: ComponentComplete said so
};

}  // namespace tavora
