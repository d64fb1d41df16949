// The two writers of the field files: one generator at a time, and the kept grids' four
// files side by side. One stream into one file goes only so fast (a filesystem takes a
// file's writes one at a time), and with many cores formatting, writing is what a run waits
// for: once the first generator has kept the other four grids, their four files are
// therefore written side by side.

#include <memory>

#include "common/atomicfile.h"
#include "fieldmap/columntext.h"
#include "fieldmap/engine.h"
#include "fieldmap/fieldfile.h"
#include "fieldmap/fileturn.h"
#include "fieldmap/sinks.h"

namespace tavora::fieldmap {

WriteOutcome WriteGenerator(RunParts& run, std::size_t g, FieldRunObserver& observer, const std::filesystem::path& path,
                            FileSet& files, std::string& error) {
  const GeneratorSpec& generator = run.gens[g];
  AtomicFile* const staged = files.Add(path, error);
  if (staged == nullptr) return WriteOutcome::NotCreated;
  AtomicFile& file = *staged;
  RunBlocks& blocks = run.blocks;
  const RunPlan& plan = run.plan;
  const int n = plan.columns;
  char line[kEndLineMax];
  char* end = WriteHeaderLine(line, run.in.screenSize);
  bool ok = file.Write(std::string_view(line, static_cast<std::size_t>(end - line)));
  const std::size_t pairs = 2 * static_cast<std::size_t>(n);
  const PhaseFactor phase = PhaseOfGenerator(generator, run.in);
  float* const destination = blocks.WantsValues() ? observer.ValuesDestination(generator) : nullptr;
  const auto valuesOf = [&](std::size_t block, std::size_t slot) { return blocks.Values(destination, block, slot); };
  const auto work = [&](std::size_t block, std::size_t slot) {
    char* out = blocks.Text(slot);
    char* p = out;
    float* const scratch = blocks.Scratch(slot);
    if (blocks.WantsValues()) {
      float* values = valuesOf(block, slot);
      for (int i = plan.FirstColumn(block); i < plan.EndColumn(block); ++i, values += pairs) {
        p = FormatColumn(run.grid.ColumnOf(g, i, scratch), n, phase, p, values);
      }
    } else {
      for (int i = plan.FirstColumn(block); i < plan.EndColumn(block); ++i) {
        p = FormatColumn(run.grid.ColumnOf(g, i, scratch), n, phase, p);
      }
    }
    blocks.Used(slot) = static_cast<std::size_t>(p - out);
  };
  const auto finish = [&](std::size_t block, std::size_t slot) {
    if (!file.Write(std::string_view(blocks.Text(slot), blocks.Used(slot)))) return false;
    blocks.Report(observer, generator, block, valuesOf(block, slot));
    return true;
  };
  ok = ok && run.workers.Run(plan.blocks, plan.window, work, finish);
  if (ok) {
    end = WriteTrailerLine(line, run.in);
    ok = file.Write(std::string_view(line, static_cast<std::size_t>(end - line)));
  }
  if (ok) {
    observer.GeneratorFinished(generator);
    ok = file.Finish();  // on disk, and published with the rest of the run
  }
  if (ok) return WriteOutcome::Written;
  error = file.Error();
  return WriteOutcome::Failed;
}

bool WritesKeptTogether(const RunParts& run, bool filesTogether) {
  return run.grid.Kept() && filesTogether && run.workers.Threads() >= kFilesTogetherThreads;
}

WriteOutcome WriteKeptTogether(RunParts& run, FieldRunObserver& observer, const std::filesystem::path& workingDirectory,
                               FileSet& files, std::vector<std::filesystem::path>& written, std::string& error,
                               std::size_t& failed) {
  assert(run.grid.Kept() && run.gens.size() >= 2);
  RunBlocks& blocks = run.blocks;
  const RunPlan& plan = run.plan;
  const int n = plan.columns;
  const std::size_t streams = run.gens.size() - 1;
  const std::size_t blockCount = plan.blocks;
  failed = 0;
  std::unique_ptr<FileTurn[]> turns(new FileTurn[streams]);
  std::vector<std::filesystem::path> paths;
  char line[kEndLineMax];
  char* end = WriteHeaderLine(line, run.in.screenSize);
  const std::string_view header(line, static_cast<std::size_t>(end - line));
  for (std::size_t s = 0; s < streams; ++s) {
    paths.push_back(FieldFilePath(run.in.fileNameText, run.gens[1 + s].component, workingDirectory));
    turns[s].file = files.Add(paths.back(), error);
    if (turns[s].file == nullptr) return WriteOutcome::NotCreated;
    if (!turns[s].file->Write(header)) {
      error = turns[s].file->Error();
      return WriteOutcome::Failed;
    }
  }
  const std::size_t pairs = 2 * static_cast<std::size_t>(n);
  // Text block q of the four files' blocks taken in turn: block q / 4 of generator 1 + q % 4.
  const auto writeText = [&](std::size_t q, std::size_t slot) {
    const std::size_t s = q % streams;
    const std::size_t block = q / streams;
    const PhaseFactor phase = PhaseOfGenerator(run.gens[1 + s], run.in);
    char* const out = blocks.Text(slot);
    char* p = out;
    for (int i = plan.FirstColumn(block); i < plan.EndColumn(block); ++i) {
      p = FormatColumn(run.grid.KeptColumn(1 + s, i), n, phase, p);
    }
    turns[s].WriteInTurn(block, std::string_view(out, static_cast<std::size_t>(p - out)));
  };
  // Generator g reports while the g-th quarter of the text blocks is written; with values,
  // each of its blocks of values is read back between two text blocks.
  for (std::size_t g = 1; g <= streams; ++g) {
    const GeneratorSpec& generator = run.gens[g];
    observer.GeneratorStarted(generator);
    const PhaseFactor phase = PhaseOfGenerator(generator, run.in);
    float* const destination = blocks.WantsValues() ? observer.ValuesDestination(generator) : nullptr;
    const auto valuesOf = [&](std::size_t block, std::size_t slot) { return blocks.Values(destination, block, slot); };
    const std::size_t firstText = (g - 1) * blockCount;
    const std::size_t perBlock = blocks.WantsValues() ? 2 : 1;  // tasks per block of this generator's reports
    const auto work = [&](std::size_t k, std::size_t slot) {
      const std::size_t block = k / perBlock;
      if (k % perBlock == 0) {
        writeText(firstText + block, slot);
        return;
      }
      float* values = valuesOf(block, slot);
      for (int i = plan.FirstColumn(block); i < plan.EndColumn(block); ++i, values += pairs) {
        ReadBackColumn(run.grid.KeptColumn(g, i), n, phase, values);
      }
    };
    const auto finish = [&](std::size_t k, std::size_t slot) {
      const std::size_t block = k / perBlock;
      if (k % perBlock == 0) {
        const std::size_t s = (firstText + block) % streams;
        if (turns[s].Failed()) {
          // No write of the file starts once one has failed: its message stays as it is.
          error = turns[s].file->Error();
          return false;
        }
        if (blocks.WantsValues()) return true;
      }
      blocks.Report(observer, generator, block, valuesOf(block, slot));
      return true;
    };
    if (!run.workers.Run(perBlock * blockCount, plan.window, work, finish)) {
      failed = g;
      return WriteOutcome::Failed;
    }
    observer.GeneratorFinished(generator);
  }
  end = WriteTrailerLine(line, run.in);
  const std::string_view trailer(line, static_cast<std::size_t>(end - line));
  for (std::size_t s = 0; s < streams; ++s) {
    AtomicFile& file = *turns[s].file;
    if (!file.Write(trailer) || !file.Finish()) {
      error = file.Error();
      failed = streams;
      return WriteOutcome::Failed;
    }
  }
  written.insert(written.end(), paths.begin(), paths.end());
  return WriteOutcome::Written;
}

}  // namespace tavora::fieldmap
