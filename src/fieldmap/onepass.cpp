// The run's five field files from one pass over the grid, for a run whose observer wants
// no values: each block's columns are computed for every generator at once, formatted into
// the five texts and written in each file's turn, so that the run holds the blocks in
// flight and never a whole grid, whatever N. The unit power is summed in the same pass.

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "common/atomicfile.h"
#include "fieldmap/callorder.h"
#include "fieldmap/columntext.h"
#include "fieldmap/fieldfile.h"
#include "fieldmap/sinks.h"

namespace tavora::fieldmap {
namespace {

// Re(a conj(b)) = a.re b.re + a.im b.im, in double: the product the unit-power check sums.
double RealOfProduct(float aRe, float aIm, float bRe, float bIm) {
  const double ar = aRe, ai = aIm, br = bRe, bi = bIm;
  return ar * br + ai * bi;
}

// The four components the power is summed from, in the order the check's formula takes
// them: Re(EX conj(HY)) - Re(EY conj(HX)).
enum PowerRole : int { kEx, kEy, kHx, kHy, kRoles, kNone = -1 };

int RoleOf(Component c) {
  switch (c) {
    case Component::EX:
      return kEx;
    case Component::EY:
      return kEy;
    case Component::HX:
      return kHx;
    case Component::HY:
      return kHy;
    default:
      return kNone;
  }
}

// What one window slot lends its block: the five texts, one column's grid values of every
// generator, the four power components' numbers as the text reads back, and the power terms
// of the block's inside points in grid order.
struct PassSlot {
  std::unique_ptr<char[]> text[kGenerators];
  std::size_t used[kGenerators] = {};
  std::unique_ptr<float[]> grid;
  std::unique_ptr<float[]> pairs;
  std::unique_ptr<double[]> terms;
  std::size_t termCount = 0;
};

// One of the five files as its blocks come in: a block's text is offered once formatted,
// and whichever thread holds the file's pen writes every offered block whose turn has come,
// so that no thread waits for another's block and the five files grow side by side. A
// thread that finds the pen taken goes on to its next block; the calling thread, which
// receives the blocks in order, takes the pen to see each block written before its slot's
// text is lent to another block.
struct FileStream {
  AtomicFile* file = nullptr;
  std::mutex pen;  // held while writing
  std::mutex state;
  std::vector<std::string_view> offered;  // per block: its text, once formatted
  std::vector<char> ready;
  std::size_t next = 0;  // the block whose turn it is
  bool failed = false;   // a write failed: the later blocks are not written

  // With the pen held: writes the offered blocks from the one whose turn it is on.
  void WriteReady() {
    for (;;) {
      std::string_view text;
      bool skip = false;
      {
        std::lock_guard<std::mutex> lock(state);
        if (next >= ready.size() || !ready[next]) return;
        text = offered[next];
        skip = failed;
      }
      const bool ok = skip || file->Write(text);
      std::lock_guard<std::mutex> lock(state);
      failed = failed || !ok;
      ++next;
    }
  }
  void Offer(std::size_t block, std::string_view text) {
    {
      std::lock_guard<std::mutex> lock(state);
      offered[block] = text;
      ready[block] = 1;
    }
    if (pen.try_lock()) {
      WriteReady();
      pen.unlock();
    }
  }
  // Once every block up to this one is offered: they are all written (or a write failed).
  bool WrittenThrough() {
    std::lock_guard<std::mutex> hold(pen);
    WriteReady();
    std::lock_guard<std::mutex> lock(state);
    return !failed;
  }
};

}  // namespace

WriteOutcome WriteInOnePass(RunParts& run, FieldRunObserver& observer, const std::filesystem::path& workingDirectory,
                            FileSet& files, OnePassResult& pass) {
  const RunPlan& plan = run.plan;
  const int n = plan.columns;
  const auto un = static_cast<std::size_t>(n);
  const std::size_t gens = run.gens.size();
  pass.failed = 0;
  // The power is summed when the run has all four of its components (every run does).
  int roleOf[kGenerators];
  unsigned roles = 0;
  for (std::size_t g = 0; g < gens; ++g) {
    roleOf[g] = RoleOf(run.gens[g].component);
    if (roleOf[g] != kNone) roles |= 1u << roleOf[g];
  }
  const bool summing = roles == (1u << kRoles) - 1 && n >= 2;

  std::unique_ptr<FileStream[]> turns(new FileStream[gens]);
  char line[kEndLineMax];
  char* end = WriteHeaderLine(line, run.in.screenSize);
  const std::string_view header(line, static_cast<std::size_t>(end - line));
  for (std::size_t g = 0; g < gens; ++g) {
    pass.written.push_back(FieldFilePath(run.in.fileNameText, run.gens[g].component, workingDirectory));
    turns[g].file = files.Add(pass.written.back(), pass.error);
    turns[g].offered.resize(plan.blocks);
    turns[g].ready.assign(plan.blocks, 0);
    if (turns[g].file == nullptr) {
      pass.written.clear();
      pass.failed = g;
      return WriteOutcome::NotCreated;
    }
  }
  for (std::size_t g = 0; g < gens; ++g) {
    if (!turns[g].file->Write(header)) {
      pass.error = turns[g].file->Error();
      pass.written.clear();
      return WriteOutcome::Failed;
    }
  }

  // Not zero-filled: a block writes what it reads. Untouched text stays off the resident set.
  std::unique_ptr<PassSlot[]> slots(new PassSlot[plan.window]);
  for (std::size_t s = 0; s < plan.window; ++s) {
    for (std::size_t g = 0; g < gens; ++g) slots[s].text[g].reset(new char[plan.columnsPerBlock * un * kBodyLineMax]);
    slots[s].grid.reset(new float[gens * un]);
    if (summing) {
      slots[s].pairs.reset(new float[kRoles * 2 * un]);
      slots[s].terms.reset(new double[plan.columnsPerBlock * un]);
    }
  }
  PhaseFactor phase[kGenerators];
  for (std::size_t g = 0; g < gens; ++g) phase[g] = PhaseOfGenerator(run.gens[g], run.in);

  const auto work = [&](std::size_t block, std::size_t slot) {
    PassSlot& s = slots[slot];
    char* p[kGenerators];
    float* out[kGenerators];
    for (std::size_t g = 0; g < gens; ++g) {
      p[g] = s.text[g].get();
      out[g] = s.grid.get() + g * un;
    }
    s.termCount = 0;
    for (int i = plan.FirstColumn(block); i < plan.EndColumn(block); ++i) {
      run.grid.EveryColumn(i, out);
      for (std::size_t g = 0; g < gens; ++g) {
        if (summing && roleOf[g] != kNone) {
          float* readBack = s.pairs.get() + static_cast<std::size_t>(roleOf[g]) * 2 * un;
          p[g] = FormatColumn(out[g], n, phase[g], p[g], readBack);
        } else {
          p[g] = FormatColumn(out[g], n, phase[g], p[g]);
        }
      }
      if (!summing) continue;
      // Outside the guide every component is 0 and adds +0, which leaves the sum as it is:
      // the terms are those of the column's inside rows, in row order.
      const RowRun rows = InsideRowsOfColumn(i, n, run.in.centerX, run.in.centerY, run.in.radius);
      const float* ex = s.pairs.get() + kEx * 2 * un;
      const float* ey = s.pairs.get() + kEy * 2 * un;
      const float* hx = s.pairs.get() + kHx * 2 * un;
      const float* hy = s.pairs.get() + kHy * 2 * un;
      for (int j = rows.first; j < rows.first + rows.count; ++j) {
        const std::size_t k = 2 * static_cast<std::size_t>(j);
        const double cross = RealOfProduct(ey[k], ey[k + 1], hx[k], hx[k + 1]);
        s.terms[s.termCount++] = RealOfProduct(ex[k], ex[k + 1], hy[k], hy[k + 1]) - cross;
      }
    }
    for (std::size_t g = 0; g < gens; ++g) {
      s.used[g] = static_cast<std::size_t>(p[g] - s.text[g].get());
      turns[g].Offer(block, std::string_view(s.text[g].get(), s.used[g]));
    }
  };

  // The reports go out generator after generator, each spread over its share of the pass:
  // once block b is written, G * EndColumn(b) of the G N column reports have gone out.
  std::size_t reported = 0;
  const int a = n - 1;  // the last column's index
  const auto reportTo = [&](std::size_t target) {
    for (; reported < target; ++reported) {
      const GeneratorSpec& g = run.gens[reported / un];
      const int i = static_cast<int>(reported % un);
      if (i == 0) observer.GeneratorStarted(g);
      observer.ColumnDone(g, (static_cast<double>(i) / a) * 100.0);
      if (i == a) observer.GeneratorFinished(g);
    }
  };
  // The generator whose reports were under way (or the last one to finish them).
  const auto reporting = [&] { return reported == 0 ? 0 : (reported - 1) / un; };
  double sum = 0;
  const auto finish = [&](std::size_t block, std::size_t slot) {
    for (std::size_t g = 0; g < gens; ++g) {
      if (!turns[g].WrittenThrough()) {
        // No write of the file starts once one has failed: its message stays as it is.
        pass.error = turns[g].file->Error();
        return false;
      }
    }
    const PassSlot& s = slots[slot];
    for (std::size_t k = 0; k < s.termCount; ++k) sum += s.terms[k];  // in grid order
    reportTo(gens * static_cast<std::size_t>(plan.EndColumn(block)));
    return true;
  };
  if (!run.workers.Run(plan.blocks, plan.window, work, finish)) {
    pass.failed = reporting();
    pass.written.clear();
    return WriteOutcome::Failed;
  }
  end = WriteTrailerLine(line, run.in);
  const std::string_view trailer(line, static_cast<std::size_t>(end - line));
  for (std::size_t g = 0; g < gens; ++g) {
    AtomicFile& file = *turns[g].file;
    if (!file.Write(trailer) || !file.Finish()) {
      pass.error = file.Error();
      pass.failed = gens - 1;
      pass.written.clear();
      return WriteOutcome::Failed;
    }
  }
  if (summing) {
    const double cell = run.in.diameterMm / (2.0 * run.in.radius);
    pass.unitPower = (cell * cell) * sum;
  }
  return WriteOutcome::Written;
}

}  // namespace tavora::fieldmap
