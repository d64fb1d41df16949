// The field-map run: the five generators of a polarization over one grid, written as five
// field files.
//
// What a run computes is fixed by the generators as they are defined one after the other:
// each generator evaluates its point formula at every grid point, column by column, asking
// BesselJ for one or two orders per inside point, and every call reads and writes the one
// shared result slot (callorder.h: which calls, in which order, and what each leaves). How
// the run gets there is free, and this one does less work:
//
// 1. The Bessel values. Every generator of a run evaluates the same argument x = (u r) / R at
//    the same points, and Miller's recurrence yields every order at once, so one recurrence
//    per inside point serves all five components: the values of the three orders m - 1
//    (1 for m = 0), m and m + 1 are computed once, in parallel, each flagged where BesselJ
//    would give no value. The values are bit for bit those of BesselJ.
// 2. The carried values. Within a column the slot follows the column's own calls; what
//    comes in from before the column is the value of the last call that gave one, in an
//    earlier column or generator. Each column records, in parallel, the last value its calls
//    leave in the slot (the transverse generators all make the same calls, the longitudinal
//    one its own); a sequential pass over the generators in order then gives every column
//    the value the slot holds when the column starts, and each generator's Bessel values at
//    u. The formatting replays each column's calls from that value.
// 3. The grid values. While the first generator computes its columns, it computes the other
//    four generators' values at the same points too, sharing each point's radius, Bessel
//    values and angle (and the sines and cosines two formulas have in common); their
//    grids are kept until their files are written.
// 4. The files. Each generator's columns are computed and formatted in blocks on every
//    core and written in order, in large writes, through a temporary file that replaces
//    the field file when it is complete; the progress reports go out on the calling thread
//    in the order in which the generators would make them. An observer that asks for the
//    values gets the numbers the formatted text reads back as, from the formatter's own
//    exact arithmetic (singletext.h), on the workers, so that they are the file's numbers
//    and a run without such an observer does nothing more.
// 5. The files at once. One stream into one file goes only so fast (a filesystem takes a
//    file's writes one at a time), and with many cores formatting, writing is what a run
//    waits for. Once the first generator has kept the other four grids, their four files
//    are therefore written side by side, each block by the thread that formatted it in its
//    file's turn. Their reports still go out one generator after the other, each spread
//    over a quarter of that writing: while generator g reports, the values it hands over
//    are read back from its kept grid, and the writing of all four files moves on by a
//    quarter.

#include "fieldmap/engine.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "common/atomicfile.h"
#include "fieldmap/callorder.h"
#include "fieldmap/fieldfile.h"
#include "fieldmap/formula.h"
#include "fieldmap/orderedworkers.h"
#include "modemath/wavelengths.h"

namespace tavora {
namespace {

using fieldmap::ColumnLast;
using fieldmap::FormulaRow;
using fieldmap::ModeConstants;
using fieldmap::PointKind;
using fieldmap::PointValues;
using fieldmap::SlotState;

// The generators of a polarization, all computed in the first one's pass.
constexpr std::size_t kGenerators = 5;
// Bytes of one entry of the table of Bessel values: the three orders and their flags.
constexpr std::size_t kTableEntryBytes = 3 * sizeof(double) + sizeof(std::uint8_t);
// Blocks of columns: at most about kBlockLines lines, so that writes are large while many
// blocks keep every thread busy; at least about kMinBlockLines, a millisecond or so of
// work, so that handing a block from thread to thread costs little beside it.
constexpr std::size_t kBlockLines = 8192;
constexpr std::size_t kMinBlockLines = 4096;

// How a run divides its columns among its threads.
struct RunPlan {
  std::size_t columnsPerBlock;
  std::size_t blocks;
  std::size_t window;  // blocks in flight: formatted and not yet written
  unsigned threads;
};

RunPlan PlanRun(std::size_t n, unsigned threads) {
  RunPlan plan{};
  const std::size_t forEveryThread = (n + 4 * threads - 1) / (4 * threads);  // four blocks a thread
  plan.columnsPerBlock =
      std::max({std::size_t{1}, (kMinBlockLines + n - 1) / n, std::min(kBlockLines / n, forEveryThread)});
  plan.blocks = (n + plan.columnsPerBlock - 1) / plan.columnsPerBlock;
  plan.threads = static_cast<unsigned>(std::min<std::size_t>(threads, plan.blocks));
  plan.window = std::min(plan.blocks, std::max<std::size_t>(4, 3 * std::size_t{plan.threads}));
  return plan;
}

class FieldRun {
 public:
  // The helpers are asked for as the plan for `threads` would use them; the blocks are then
  // planned for the threads the system gave, which may be fewer.
  FieldRun(const FieldRunInputs& in, int lastIndex, unsigned threads, fieldmap::SharingBudget budget)
      : in_(in),
        gens_(GeneratorsOf(in.polarization)),
        family_(fieldmap::FamilyOf(in.polarization)),
        n_(lastIndex + 1),
        a_(lastIndex),
        orders_(fieldmap::OrdersOf(in.m)),
        mIsZero_(in.m == 0.0),
        workers_(PlanRun(static_cast<std::size_t>(n_), threads).threads),
        plan_(PlanRun(static_cast<std::size_t>(n_), workers_.Threads())) {
    LayOutTable();
    budget_ = budget;
  }

  FieldRunResult Run(Value& besselResult, FieldRunObserver& observer, const std::filesystem::path& workingDirectory,
                     FileSet& files);

 private:
  int FirstColumn(std::size_t block) const { return static_cast<int>(block * plan_.columnsPerBlock); }
  int EndColumn(std::size_t block) const { return std::min(n_, static_cast<int>((block + 1) * plan_.columnsPerBlock)); }

  // r of grid point (i, j), with its offsets from the centre.
  double Radius(int i, int j, double& dx, double& dy) const {
    dx = static_cast<double>(i) - in_.centerX;
    dy = static_cast<double>(j) - in_.centerY;
    return std::sqrt(dx * dx + dy * dy);
  }
  double Argument(double r) const { return (in_.u * r) / in_.radius; }
  PointValues Bessel(int i, int j, double r) const;

  void LayOutTable();
  // The entry of an inside point (i, j); only inside points have one.
  std::size_t TableIndex(int i, int j) const {
    std::size_t a = columnKey_[static_cast<std::size_t>(i)];
    std::size_t b = rowKey_[static_cast<std::size_t>(j)];
    if (swapKeys_ && b > a) std::swap(a, b);
    return keyStart_[a] + b;
  }
  // The row keys of column key a that the table covers: b < a + 1 when the keys swap.
  std::size_t RowKeysOf(std::size_t a) const { return swapKeys_ ? std::min(a + 1, rowKeys_) : rowKeys_; }
  // Column keys [KeyBegin(block), KeyBegin(block + 1)) fall to a block, about as many
  // entries each.
  std::size_t KeyBegin(std::size_t block) const;
  void FindInsideKeys(std::size_t block);
  void FillTable(std::size_t block);
  void SummariseColumns(std::size_t block);
  void ResolveSlot(SlotState& slot);
  // The grid values of column i for the generators [first, end): generator g's N values go
  // to out[g - first].
  void GridColumn(int i, std::size_t first, std::size_t end, float* const* out) const;
  // The values of column i of generator g, kept or computed into scratch (N floats).
  const float* ColumnOf(std::size_t g, int i, float* scratch) const;
  float* KeptColumn(std::size_t g, int i) const {
    const auto n = static_cast<std::size_t>(n_);
    return kept_.get() + ((g - 1) * n + static_cast<std::size_t>(i)) * n;
  }
  // Formats column i of generator g; with kValues, also the numbers its text reads back as,
  // 2N of them at readBack.
  template <bool kValues>
  char* FormatColumn(std::size_t g, int i, char* out, float* scratch, float* readBack) const;
  // The numbers of a block's first column, when the observer wants them: in its own memory
  // when it offers some (destination), or in the slot's buffer; null otherwise.
  float* BlockValues(float* destination, std::size_t block, std::size_t slot) const {
    if (!wantsValues_) return nullptr;
    if (destination == nullptr) return values_[slot].get();
    return destination + static_cast<std::size_t>(FirstColumn(block)) * 2 * static_cast<std::size_t>(n_);
  }
  // The reports of a block's columns, each with its 2N values from `values` on when the
  // observer wants them.
  void ReportBlock(FieldRunObserver& observer, const GeneratorSpec& g, std::size_t block, const float* values) const;
  // The numbers column i of generator g's text reads back as, 2N of them, without the text.
  void ReadBackColumn(std::size_t g, int i, float* readBack) const;
  enum class Outcome { Written, NotCreated, Failed };
  Outcome WriteGenerator(std::size_t g, FieldRunObserver& observer, const std::filesystem::path& path, FileSet& files,
                         std::string& error);
  // Generators 1 .. end of the kept grids, their files written at once (5. above); the
  // generator whose reports were under way when the run failed goes to failed.
  Outcome WriteKeptTogether(FieldRunObserver& observer, const std::filesystem::path& workingDirectory, FileSet& files,
                            std::vector<std::filesystem::path>& written, std::string& error, std::size_t& failed);
  bool WritesKeptTogether() const {
    return kept_ && budget_.filesTogether && workers_.Threads() >= fieldmap::kFilesTogetherThreads;
  }

  const FieldRunInputs& in_;
  std::span<const GeneratorSpec> gens_;
  ModeFamily family_;
  int n_;
  int a_;
  fieldmap::Orders orders_;
  bool mIsZero_;
  bool useTable_ = true;
  fieldmap::SharingBudget budget_;
  fieldmap::OrderedWorkers workers_;
  RunPlan plan_;

  // Bessel values of the orders P, J, Q, when kept: entry e = TableIndex(i, j) of point
  // (i, j) has its values at 3 e and its flags at e. Not zero-filled: the helpers that
  // compute the values touch the pages first.
  std::unique_ptr<double[]> table_;
  std::unique_ptr<std::uint8_t[]> given_;
  // The table's keys: point (i, j) has entry columnKey_[i] * rowKeys_ + rowKey_[j]; each key
  // has a representative grid line (a column or a row) whose points the table is filled from.
  std::vector<std::size_t> columnKey_, rowKey_;
  std::vector<int> keyColumn_, keyRow_;
  std::size_t rowKeys_ = 0;
  // With Cx == Cy on the square grid both axes have the same keys, and (a, b) and (b, a)
  // have the same radius (dx dx + dy dy is dy dy + dx dx in IEEE arithmetic): one entry
  // serves both, kept under a >= b.
  bool swapKeys_ = false;
  // Per column key a: its inside row keys [insideFirst_[a], insideEnd_[a]) (along a line r
  // falls and then grows, so the inside ones follow each other), and where they start in
  // the table, offset by the first: entry keyStart_[a] + b.
  std::vector<std::size_t> insideFirst_, insideEnd_, keyStart_;
  std::size_t tableEntries_ = 0;
  // Per column: what its calls leave in the slot.
  std::vector<ColumnLast> columnLast_;
  // Per generator: its constants and what the slot holds as each of its columns starts.
  std::vector<ModeConstants> constants_;
  std::vector<std::vector<double>> carryIn_;
  std::vector<SlotState> slotAfter_;  // the slot once each generator's grid is done

  // The grid values of the generators after the first, when kept: generator g's column i
  // at KeptColumn(g, i). Not zero-filled: the first generator's helpers write every value.
  std::unique_ptr<float[]> kept_;

  std::vector<std::unique_ptr<char[]>> buffers_;
  std::vector<std::unique_ptr<float[]>> scratch_;  // per slot: one column's grid values
  std::vector<std::size_t> used_;
  // The numbers of each buffer's text, 2N per column, when the observer wants them.
  bool wantsValues_ = false;
  std::vector<std::unique_ptr<float[]>> values_;
};

PointValues FieldRun::Bessel(int i, int j, double r) const {
  if (!useTable_) return fieldmap::EvaluatePoint(Argument(r), orders_);
  const std::size_t e = TableIndex(i, j);
  PointValues v;
  std::memcpy(v.value, &table_[3 * e], sizeof v.value);
  v.given = given_[e];
  return v;
}

// Keys along one axis: with the centre c on a whole or half cell, lines at the same distance
// from it share a key; otherwise every line has its own.
void AxisKeys(int n, double c, std::vector<std::size_t>& keyOf, std::vector<int>& line) {
  keyOf.assign(static_cast<std::size_t>(n), 0);
  line.clear();
  const bool halfCells = std::isfinite(c) && std::fabs(c) < 1e9 && std::floor(2.0 * c) == 2.0 * c;
  if (!halfCells) {
    for (int i = 0; i < n; ++i) {
      keyOf[static_cast<std::size_t>(i)] = static_cast<std::size_t>(i);
      line.push_back(i);
    }
    return;
  }
  // |i - c| is then k or k + 1/2 for a whole k: its floor tells the distances apart.
  double nearest = std::fabs(0.0 - c);
  for (int i = 0; i < n; ++i) nearest = std::min(nearest, std::fabs(static_cast<double>(i) - c));
  const double base = std::floor(nearest);
  for (int i = 0; i < n; ++i) {
    const auto key = static_cast<std::size_t>(std::floor(std::fabs(static_cast<double>(i) - c)) - base);
    keyOf[static_cast<std::size_t>(i)] = key;
    if (key >= line.size()) line.resize(key + 1, -1);
    if (line[key] < 0) line[key] = i;
  }
}

void FieldRun::LayOutTable() {
  // The points (Cx +- d, Cy +- e) have dx, dy that differ only in sign; their squares, their
  // radius, their argument and so their Bessel values are the same bit for bit, so one entry
  // serves them all (a quarter of the grid for a centred guide, an eighth with the swap).
  AxisKeys(n_, in_.centerX, columnKey_, keyColumn_);
  AxisKeys(n_, in_.centerY, rowKey_, keyRow_);
  rowKeys_ = keyRow_.size();
  swapKeys_ = in_.centerX == in_.centerY && columnKey_ == rowKey_ && keyColumn_ == keyRow_;
  const std::size_t keys = keyColumn_.size();
  insideFirst_.assign(keys, 0);
  insideEnd_.assign(keys, 0);
  keyStart_.assign(keys, 0);
}

std::size_t FieldRun::KeyBegin(std::size_t block) const {
  const std::size_t keys = keyColumn_.size();
  if (block >= plan_.blocks) return keys;
  if (!swapKeys_) return (keys * block) / plan_.blocks;
  // The triangle's first k keys hold about k^2 / 2 entries.
  const double share = static_cast<double>(block) / static_cast<double>(plan_.blocks);
  return std::min(keys, static_cast<std::size_t>(std::sqrt(share) * static_cast<double>(keys)));
}

// Which row keys of each column key of a block are inside.
void FieldRun::FindInsideKeys(std::size_t block) {
  for (std::size_t a = KeyBegin(block); a < KeyBegin(block + 1); ++a) {
    std::size_t first = 0, end = 0;
    bool seen = false;
    for (std::size_t b = 0; b < RowKeysOf(a); ++b) {
      double dx = 0, dy = 0;
      if (!fieldmap::MakesCalls(Radius(keyColumn_[a], keyRow_[b], dx, dy), in_.radius)) {
        if (seen) break;
        continue;
      }
      if (!seen) first = b;
      seen = true;
      end = b + 1;
    }
    insideFirst_[a] = first;
    insideEnd_[a] = end;
  }
}

// The entries of the column keys of one block, each from its representative column and rows.
void FieldRun::FillTable(std::size_t block) {
  for (std::size_t a = KeyBegin(block); a < KeyBegin(block + 1); ++a) {
    for (std::size_t b = insideFirst_[a]; b < insideEnd_[a]; ++b) {
      double dx = 0, dy = 0;
      const double r = Radius(keyColumn_[a], keyRow_[b], dx, dy);
      const PointValues v = fieldmap::EvaluatePoint(Argument(r), orders_);
      const std::size_t e = keyStart_[a] + b;
      std::memcpy(&table_[3 * e], v.value, sizeof v.value);
      given_[e] = v.given;
    }
  }
}

void FieldRun::SummariseColumns(std::size_t block) {
  for (int i = FirstColumn(block); i < EndColumn(block); ++i) {
    columnLast_[static_cast<std::size_t>(i)] = fieldmap::SummariseColumn(n_, [&](int j, PointValues& v) {
      double dx = 0, dy = 0;
      const double r = Radius(i, j, dx, dy);
      if (!fieldmap::MakesCalls(r, in_.radius)) return false;
      v = Bessel(i, j, r);
      return true;
    });
  }
}

// Follows the slot through the run: each generator's calls at u, then its columns.
void FieldRun::ResolveSlot(SlotState& slot) {
  const std::size_t gens = gens_.size();
  constants_.resize(gens);
  carryIn_.resize(gens);
  slotAfter_.resize(gens);
  for (std::size_t g = 0; g < gens; ++g) {
    const PointKind kind = fieldmap::KindOf(fieldmap::FormulaOf(gens_[g]));
    constants_[g] = fieldmap::GeneratorThroughSlot(family_, in_, kind, columnLast_, slot, carryIn_[g]);
    slotAfter_[g] = slot;
  }
}

void FieldRun::GridColumn(int i, std::size_t first, std::size_t end, float* const* out) const {
  const std::size_t count = end - first;
  const FormulaRow* rows[kGenerators];
  double amplitude[kGenerators];
  double slot[kGenerators];  // what the slot reads as in each generator's own run of calls
  for (std::size_t k = 0; k < count; ++k) {
    rows[k] = &fieldmap::FormulaOf(gens_[first + k]);
    amplitude[k] = constants_[first + k].Of(rows[k]->amplitude);
    slot[k] = carryIn_[first + k][static_cast<std::size_t>(i)];
  }
  const double m = in_.m;
  for (int j = 0; j < n_; ++j) {
    double dx = 0, dy = 0;
    const double r = Radius(i, j, dx, dy);
    const auto row = static_cast<std::size_t>(j);
    if (!fieldmap::MakesCalls(r, in_.radius)) {
      for (std::size_t k = 0; k < count; ++k) out[k][row] = 0.0f;
      continue;
    }
    const PointValues values = Bessel(i, j, r);
    // The angle a point keeps from its predecessor is never used: an inside point off the
    // centre computes its own, and the centre point takes 0 after its Bessel values.
    fieldmap::PointAngles angles(m, r == 0.0 ? 0.0 : fieldmap::PointAngle(dx, dy));
    for (std::size_t k = 0; k < count; ++k) {
      double copies[2] = {0.0, 0.0};
      if (rows[k]->longitudinal) {
        fieldmap::Replay(PointKind::Longitudinal, values, slot[k], copies);
        out[k][row] = fieldmap::LongitudinalValue(*rows[k], angles, amplitude[k], copies[0]);
      } else {
        fieldmap::Replay(PointKind::Transverse, values, slot[k], copies);
        out[k][row] = fieldmap::TransverseValue(*rows[k], angles, amplitude[k], fieldmap::CopyOfP(copies[0], mIsZero_),
                                                copies[1]);
      }
    }
  }
}

const float* FieldRun::ColumnOf(std::size_t g, int i, float* scratch) const {
  if (kept_ && g > 0) return KeptColumn(g, i);
  if (!kept_) {
    GridColumn(i, g, g + 1, &scratch);
    return scratch;
  }
  // The first generator computes every generator's values of the column.
  float* out[kGenerators] = {scratch};
  for (std::size_t k = 1; k < gens_.size(); ++k) out[k] = KeptColumn(k, i);
  GridColumn(i, 0, gens_.size(), out);
  return scratch;
}

template <bool kValues>
char* FieldRun::FormatColumn(std::size_t g, int i, char* out, float* scratch, float* readBack) const {
  const fieldmap::PhaseFactor phase = fieldmap::PhaseOf(fieldmap::FormulaOf(gens_[g]), in_.phaseCos, in_.phaseSin);
  const float* values = ColumnOf(g, i, scratch);
  for (int j = 0; j < n_; ++j) {
    const float v = values[static_cast<std::size_t>(j)];
    if constexpr (kValues) {
      out = fieldmap::WriteBodyLine(out, v, phase.a, phase.b, readBack + 2 * j);
    } else {
      out = fieldmap::WriteBodyLine(out, v, phase.a, phase.b);
    }
  }
  return out;
}

void FieldRun::ReportBlock(FieldRunObserver& observer, const GeneratorSpec& g, std::size_t block,
                           const float* values) const {
  const std::size_t pairs = 2 * static_cast<std::size_t>(n_);
  for (int i = FirstColumn(block); i < EndColumn(block); ++i) {
    if (wantsValues_) {
      const auto column = static_cast<std::size_t>(i - FirstColumn(block));
      observer.ColumnValues(g, i, std::span<const float>(values + column * pairs, pairs));
    }
    observer.ColumnDone(g, (static_cast<double>(i) / a_) * 100.0);
  }
}

void FieldRun::ReadBackColumn(std::size_t g, int i, float* readBack) const {
  const fieldmap::PhaseFactor phase = fieldmap::PhaseOf(fieldmap::FormulaOf(gens_[g]), in_.phaseCos, in_.phaseSin);
  const float* values = KeptColumn(g, i);
  for (int j = 0; j < n_; ++j) {
    fieldmap::ReadBackBodyPair(values[static_cast<std::size_t>(j)], phase.a, phase.b, readBack + 2 * j);
  }
}

FieldRun::Outcome FieldRun::WriteGenerator(std::size_t g, FieldRunObserver& observer, const std::filesystem::path& path,
                                           FileSet& files, std::string& error) {
  const GeneratorSpec& generator = gens_[g];
  AtomicFile* const staged = files.Add(path, error);
  if (staged == nullptr) return Outcome::NotCreated;
  AtomicFile& file = *staged;
  char line[fieldmap::kEndLineMax];
  char* end = fieldmap::WriteHeaderLine(line, in_.screenSize);
  bool ok = file.Write(std::string_view(line, static_cast<std::size_t>(end - line)));
  const std::size_t pairs = 2 * static_cast<std::size_t>(n_);
  float* const destination = wantsValues_ ? observer.ValuesDestination(generator) : nullptr;
  const auto valuesOf = [&](std::size_t block, std::size_t slot) { return BlockValues(destination, block, slot); };
  const auto work = [&](std::size_t block, std::size_t slot) {
    char* out = buffers_[slot].get();
    char* p = out;
    if (wantsValues_) {
      float* values = valuesOf(block, slot);
      for (int i = FirstColumn(block); i < EndColumn(block); ++i, values += pairs) {
        p = FormatColumn<true>(g, i, p, scratch_[slot].get(), values);
      }
    } else {
      for (int i = FirstColumn(block); i < EndColumn(block); ++i) {
        p = FormatColumn<false>(g, i, p, scratch_[slot].get(), nullptr);
      }
    }
    used_[slot] = static_cast<std::size_t>(p - out);
  };
  const auto finish = [&](std::size_t block, std::size_t slot) {
    if (!file.Write(std::string_view(buffers_[slot].get(), used_[slot]))) return false;
    ReportBlock(observer, generator, block, valuesOf(block, slot));
    return true;
  };
  ok = ok && workers_.Run(plan_.blocks, plan_.window, work, finish);
  if (ok) {
    end = fieldmap::WriteTrailerLine(line, in_);
    ok = file.Write(std::string_view(line, static_cast<std::size_t>(end - line)));
  }
  if (ok) {
    observer.GeneratorFinished(generator);
    ok = file.Finish();  // on disk, and published with the rest of the run
  }
  if (ok) return Outcome::Written;
  error = file.Error();
  return Outcome::Failed;
}

namespace {

// One of the files written side by side: its blocks go in in order, each written by the
// thread that formatted it once the block before it is in.
struct FileTurn {
  AtomicFile* file = nullptr;
  std::mutex mutex;
  std::condition_variable turn;
  std::size_t next = 0;  // the block whose turn it is
  bool failed = false;   // a write failed: the later blocks are not written

  // Whether a write has failed, asked while later blocks may be going in.
  bool Failed() {
    std::lock_guard<std::mutex> lock(mutex);
    return failed;
  }
};

}  // namespace

FieldRun::Outcome FieldRun::WriteKeptTogether(FieldRunObserver& observer, const std::filesystem::path& workingDirectory,
                                              FileSet& files, std::vector<std::filesystem::path>& written,
                                              std::string& error, std::size_t& failed) {
  const std::size_t streams = gens_.size() - 1;
  const std::size_t blocks = plan_.blocks;
  failed = 0;
  std::unique_ptr<FileTurn[]> turns(new FileTurn[streams]);
  std::vector<std::filesystem::path> paths;
  char line[fieldmap::kEndLineMax];
  char* end = fieldmap::WriteHeaderLine(line, in_.screenSize);
  const std::string_view header(line, static_cast<std::size_t>(end - line));
  for (std::size_t s = 0; s < streams; ++s) {
    paths.push_back(FieldFilePath(in_.fileNameText, gens_[1 + s].component, workingDirectory));
    turns[s].file = files.Add(paths.back(), error);
    if (turns[s].file == nullptr) return Outcome::NotCreated;
    if (!turns[s].file->Write(header)) {
      error = turns[s].file->Error();
      return Outcome::Failed;
    }
  }
  const std::size_t pairs = 2 * static_cast<std::size_t>(n_);
  // Text block q of the four files' blocks taken in turn: block q / 4 of generator 1 + q % 4.
  const auto writeText = [&](std::size_t q, std::size_t slot) {
    const std::size_t s = q % streams;
    const std::size_t block = q / streams;
    char* const out = buffers_[slot].get();
    char* p = out;
    for (int i = FirstColumn(block); i < EndColumn(block); ++i) p = FormatColumn<false>(1 + s, i, p, nullptr, nullptr);
    FileTurn& t = turns[s];
    std::unique_lock<std::mutex> lock(t.mutex);
    t.turn.wait(lock, [&] { return t.next == block; });
    if (!t.failed) {
      // Only the thread whose turn it is touches the file; the lock is not needed for that.
      lock.unlock();
      const bool ok = t.file->Write(std::string_view(out, static_cast<std::size_t>(p - out)));
      lock.lock();
      t.failed = !ok;
    }
    ++t.next;
    lock.unlock();
    t.turn.notify_all();
  };
  // Generator g reports while the g-th quarter of the text blocks is written; with values,
  // each of its blocks of values is read back between two text blocks.
  for (std::size_t g = 1; g <= streams; ++g) {
    const GeneratorSpec& generator = gens_[g];
    observer.GeneratorStarted(generator);
    float* const destination = wantsValues_ ? observer.ValuesDestination(generator) : nullptr;
    const auto valuesOf = [&](std::size_t block, std::size_t slot) { return BlockValues(destination, block, slot); };
    const std::size_t firstText = (g - 1) * blocks;
    const std::size_t perBlock = wantsValues_ ? 2 : 1;  // tasks per block of this generator's reports
    const auto work = [&](std::size_t k, std::size_t slot) {
      const std::size_t block = k / perBlock;
      if (k % perBlock == 0) {
        writeText(firstText + block, slot);
        return;
      }
      float* values = valuesOf(block, slot);
      for (int i = FirstColumn(block); i < EndColumn(block); ++i, values += pairs) ReadBackColumn(g, i, values);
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
        if (wantsValues_) return true;
      }
      ReportBlock(observer, generator, block, valuesOf(block, slot));
      return true;
    };
    if (!workers_.Run(perBlock * blocks, plan_.window, work, finish)) {
      failed = g;
      return Outcome::Failed;
    }
    observer.GeneratorFinished(generator);
  }
  end = fieldmap::WriteTrailerLine(line, in_);
  const std::string_view trailer(line, static_cast<std::size_t>(end - line));
  for (std::size_t s = 0; s < streams; ++s) {
    AtomicFile& file = *turns[s].file;
    if (!file.Write(trailer) || !file.Finish()) {
      error = file.Error();
      failed = streams;
      return Outcome::Failed;
    }
  }
  written.insert(written.end(), paths.begin(), paths.end());
  return Outcome::Written;
}

FieldRunResult FieldRun::Run(Value& besselResult, FieldRunObserver& observer,
                             const std::filesystem::path& workingDirectory, FileSet& files) {
  FieldRunResult result;
  result.freeSpaceWaveNumber = FreeSpaceWaveNumber(in_.frequencyGHz);
  const auto n = static_cast<std::size_t>(n_);

  // 1. Bessel values and what each column leaves in the slot.
  const auto noFinish = [](std::size_t, std::size_t) { return true; };
  // The table's size is known once its inside entries are counted.
  useTable_ = budget_.tableBytes > 0;
  if (useTable_) {
    workers_.Run(
        plan_.blocks, plan_.blocks, [this](std::size_t block, std::size_t) { FindInsideKeys(block); }, noFinish);
    tableEntries_ = 0;
    for (std::size_t a = 0; a < keyColumn_.size(); ++a) {
      // Offset by the first inside key: entry keyStart_[a] + b for b from insideFirst_[a]
      // (unsigned arithmetic wraps back).
      keyStart_[a] = tableEntries_ - insideFirst_[a];
      tableEntries_ += insideEnd_[a] - insideFirst_[a];
    }
    useTable_ = kTableEntryBytes * tableEntries_ <= budget_.tableBytes;
  }
  if (useTable_) {
    table_.reset(new double[3 * tableEntries_]);
    given_.reset(new std::uint8_t[tableEntries_]);
    workers_.Run(
        plan_.blocks, plan_.blocks, [this](std::size_t block, std::size_t) { FillTable(block); }, noFinish);
  }
  columnLast_.resize(n);
  workers_.Run(
      plan_.blocks, plan_.blocks, [this](std::size_t block, std::size_t) { SummariseColumns(block); }, noFinish);

  // 2. The slot through the run.
  SlotState slot{besselResult.Number(), false};
  ResolveSlot(slot);
  for (const ModeConstants& k : constants_) {
    if (!std::isfinite(k.ae) || !std::isfinite(k.ah) || !std::isfinite(k.az)) {
      result.error = "The mode constant is not finite";  // CheckFieldRun rules this out
      return result;
    }
  }

  // 3. The files, one generator after the other.
  buffers_.resize(plan_.window);
  used_.assign(plan_.window, 0);
  for (auto& b : buffers_) b.reset(new char[plan_.columnsPerBlock * n * fieldmap::kBodyLineMax]);
  scratch_.resize(plan_.window);
  for (auto& c : scratch_) c.reset(new float[n]);
  const std::size_t keptBytes = (gens_.size() - 1) * n * n * sizeof(float);
  if (keptBytes > 0 && keptBytes <= budget_.gridBytes) kept_.reset(new float[keptBytes / sizeof(float)]);
  wantsValues_ = observer.WantsValues();
  if (wantsValues_) {
    values_.resize(plan_.window);
    for (auto& v : values_) v.reset(new float[plan_.columnsPerBlock * 2 * n]);
  }
  const auto leaveSlot = [&](const SlotState& s) {
    if (s.given) besselResult = s.reads;
  };
  for (std::size_t g = 0; g < gens_.size(); ++g) {
    if (g == 1 && WritesKeptTogether()) {
      std::size_t failed = 0;
      const Outcome outcome = WriteKeptTogether(observer, workingDirectory, files, result.files, result.error, failed);
      if (outcome != Outcome::Written) {
        // The slot as the generator left it whose reports were under way; no report had
        // begun when a file could not be created or take its first line.
        leaveSlot(slotAfter_[failed]);
        return result;
      }
      break;
    }
    observer.GeneratorStarted(gens_[g]);
    const std::filesystem::path path = FieldFilePath(in_.fileNameText, gens_[g].component, workingDirectory);
    const Outcome outcome = WriteGenerator(g, observer, path, files, result.error);
    if (outcome != Outcome::Written) {
      // A generator whose file cannot be created stops before its first call; one that
      // fails while writing has made all of its calls.
      if (outcome == Outcome::Failed) {
        leaveSlot(slotAfter_[g]);
      } else if (g > 0) {
        leaveSlot(slotAfter_[g - 1]);
      }
      return result;
    }
    result.files.push_back(path);
  }
  leaveSlot(slotAfter_.back());
  result.ok = true;
  return result;
}

// The cores this process may run on (taskset, a cluster job's cpuset), not all the machine
// has: more threads than cores only take turns.
unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

FieldRunResult RunFieldMaps(const FieldRunInputs& in, Value& besselResult, FieldRunObserver& observer,
                            const std::filesystem::path& workingDirectory, unsigned threads) {
  return fieldmap::RunFieldMapsWithBudget(in, besselResult, observer, workingDirectory, threads, {}, nullptr);
}

FieldRunResult StageFieldMaps(const FieldRunInputs& in, Value& besselResult, FieldRunObserver& observer,
                              const std::filesystem::path& workingDirectory, FileSet& files, unsigned threads) {
  return fieldmap::RunFieldMapsWithBudget(in, besselResult, observer, workingDirectory, threads, {}, &files);
}

FieldRunResult fieldmap::RunFieldMapsWithBudget(const FieldRunInputs& in, Value& besselResult,
                                                FieldRunObserver& observer,
                                                const std::filesystem::path& workingDirectory, unsigned threads,
                                                SharingBudget budget, FileSet* stage) {
  FieldRunResult result;
  if (std::optional<std::string> error = CheckFieldRun(in)) {
    result.error = *error;
    return result;
  }
  if (threads == 0) threads = UsableCores();
  const int last = *GridLastIndex(in.screenSize);
  FileSet own;
  FileSet& files = stage != nullptr ? *stage : own;
  FieldRun run(in, last, threads, budget);
  result = run.Run(besselResult, observer, workingDirectory, files);
  if (!result.ok) {
    // Nothing of a failed run is published: the previous set of this name stays whole.
    files.Discard();
    result.files.clear();
  } else if (stage == nullptr && !files.PublishAll(result.error)) {
    result.ok = false;
    result.files.clear();
  }
  return result;
}

}  // namespace tavora
