#include "fieldrecord/exportwriter.h"

#include <algorithm>

#include "common/atomicfile.h"
#include "common/atonce.h"
#include "fieldrecord/vtiseries.h"
#include "fieldrecord/vtiwrite.h"

namespace tavora {

namespace fs = std::filesystem;

ExportResult StageExports(const FieldRunRecord& record, ExportFormats formats, const fs::path& workingDirectory,
                          FileSet& files) {
  ExportWriter writer(record);
  ExportResult result;
  if (!writer.Stage(formats, ComponentsOf(record), workingDirectory, result.error)) return result;
  for (std::size_t k = 0; k < record.components.size(); ++k) writer.ComponentComplete(k);
  return writer.Finish(files);
}

// A part of a staged file, started once what it is made from is complete.
struct ExportWriter::Task {
  AtomicFile* file;
  std::size_t fileIndex;
  ExportPart part;
  std::future<bool> done;
  bool started = false;
};

namespace {

// How many times a part reads component k: once, or not at all.
int MadeFrom(const ExportPart& part, std::size_t k) {
  return std::find(part.madeFrom.begin(), part.madeFrom.end(), k) != part.madeFrom.end() ? 1 : 0;
}

}  // namespace

ExportWriter::ExportWriter(const FieldRunRecord& record) : record_(record) {}

ExportWriter::~ExportWriter() {
  // The parts read the record and write into the set's files: both outlive them.
  for (const std::unique_ptr<Task>& task : tasks_) {
    if (task->done.valid()) task->done.wait();
  }
  for (std::future<bool>& reserve : reserves_) reserve.wait();
}

bool ExportWriter::Stage(ExportFormats formats, std::span<const Component> components, const fs::path& workingDirectory,
                         std::string& error) {
  staged_ = std::make_unique<FileSet>();
  // Every file staged first, in table order, so that one that cannot be created stops the
  // exports before any work.
  const auto points = static_cast<std::uint64_t>(record_.size) * static_cast<std::uint64_t>(record_.size);
  const auto stageFile = [&](const fs::path& path, std::vector<ExportPart> parts, std::uint64_t room) {
    AtomicFile* file = staged_->Add(path, error);
    if (file == nullptr) return false;
    for (ExportPart& part : parts) {
      tasks_.push_back(std::make_unique<Task>(Task{file, files_.size(), std::move(part), {}}));
    }
    files_.push_back(file);
    // The room of the parts that are sure to fill it, set aside meanwhile.
    if (room > 0) {
      reserves_.push_back(StartApart([file, room] {
        file->Reserve(room);
        return true;
      }));
    }
    return true;
  };
  const auto stage = [&](const ExportFormat& format, std::size_t k) {
    const fs::path path = k == kWholeRun ? ExportRunFilePath(format, record_.inputs, workingDirectory)
                                         : ExportFilePath(format, record_.inputs, components[k], workingDirectory);
    return stageFile(path, format.parts(record_, components, k), format.room(points, components.size()));
  };
  const std::span<const ExportFormat> table = ExportFormatTable();
  for (std::size_t row = 0; row < table.size(); ++row) {
    if (!formats.Has(row)) continue;
    const ExportFormat& format = table[row];
    if (!format.perComponent) {
      if (!stage(format, kWholeRun)) return false;
      continue;
    }
    for (std::size_t k = 0; k < components.size(); ++k) {
      if (!stage(format, k)) return false;
    }
    // The format's file of the whole run, after its files (the .npy files' JSON).
    if (!format.runSuffix.empty() && !stage(format, kWholeRun)) return false;
  }
  // The exports of a setting of their own, after the table's and in ExportFilePaths' order.
  const auto slices = static_cast<std::uint64_t>(formats.Volume().slices);
  if (slices > 0 &&
      !stageFile(VolumeFilePath(record_.inputs, workingDirectory), VolumeParts(record_, components, formats.Volume()),
                 VtiRoom(points * slices, components.size()))) {
    return false;
  }
  for (int k = 0; k < formats.Phases(); ++k) {
    if (!stageFile(PhaseFrameFilePath(record_.inputs, k, workingDirectory),
                   PhaseFrameParts(record_, components, k, formats.Phases()), VtiRoom(points, components.size()))) {
      return false;
    }
  }
  if (formats.Phases() > 0 &&
      !stageFile(PvdFilePath(record_.inputs, workingDirectory), PvdParts(record_, formats.Phases()), 0)) {
    return false;
  }
  return true;
}

void ExportWriter::Start(Task& task) {
  task.started = true;
  task.done = StartApart([this, &task] {
    std::uint64_t at = task.part.offset;
    ChunkedOutput out([&](std::string_view s) {
      const bool ok = task.file->WriteAt(at, s);
      at += s.size();
      return ok;
    });
    const bool written = task.part.write(out);
    if (!task.part.WholeRun()) {
      for (const std::size_t k : task.part.madeFrom) ComponentUsed(k);
    }
    return written;
  });
}

void ExportWriter::FreeComponentsAfterUse(FieldRunRecord& record, const std::vector<int>& others) {
  if (&record != &record_) return;  // only the record the parts read
  freeing_ = &record;
  users_.reset(new std::atomic<int>[others.size()]);
  for (std::size_t k = 0; k < others.size(); ++k) {
    int users = others[k];
    for (const std::unique_ptr<Task>& task : tasks_) users += task->part.WholeRun() ? 0 : MadeFrom(task->part, k);
    users_[k].store(users);
  }
}

void ExportWriter::ComponentUsed(std::size_t k) {
  if (freeing_ == nullptr || users_[k].fetch_sub(1) != 1) return;
  // The last user: the values go, and with them their memory, on this thread. The list of
  // components does not move (the recorder reserves it), and nothing else of the entry is
  // written.
  FieldValues().swap(freeing_->components[k].values);
}

void ExportWriter::ComponentComplete(std::size_t k) {
  if (complete_.size() <= k) complete_.resize(k + 1, false);
  complete_[k] = true;
  // A part of several components (a vector) starts with the last of them.
  for (const std::unique_ptr<Task>& task : tasks_) {
    if (task->started || task->part.WholeRun() || MadeFrom(task->part, k) == 0) continue;
    const std::vector<std::size_t>& from = task->part.madeFrom;
    if (std::all_of(from.begin(), from.end(), [&](std::size_t c) { return c < complete_.size() && complete_[c]; })) {
      Start(*task);
    }
  }
}

ExportResult ExportWriter::Finish(FileSet& files) {
  ExportResult result;
  for (const std::unique_ptr<Task>& task : tasks_) {
    if (!task->started) Start(*task);
  }
  std::vector<bool> written(files_.size(), true);
  for (const std::unique_ptr<Task>& task : tasks_) {
    if (!task->done.get()) written[task->fileIndex] = false;
  }
  for (std::future<bool>& reserve : reserves_) reserve.get();
  reserves_.clear();
  // Made durable at once: on a disk, each file's sync waits for its own blocks.
  const std::vector<bool> finished =
      AllAtOnce(files_.size(), [&](std::size_t k) { return written[k] && files_[k]->Finish(); });
  for (std::size_t k = 0; k < files_.size(); ++k) {
    if (!finished[k]) {
      result.error = files_[k]->Error();
      return result;
    }
    result.files.push_back(files_[k]->Target());
  }
  if (staged_) files.Append(std::move(*staged_));
  result.ok = true;
  return result;
}

ExportResult WriteExports(const FieldRunRecord& record, ExportFormats formats, const fs::path& workingDirectory) {
  FileSet files;
  ExportResult result = StageExports(record, formats, workingDirectory, files);
  if (result.ok && !files.PublishAll(result.error)) result.ok = false;
  if (!result.ok) result.files.clear();
  return result;
}

}  // namespace tavora
