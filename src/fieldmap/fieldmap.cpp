// The field-map run: the five generators of a polarization over one grid, written as five
// field files.
//
// What a run computes is fixed by the generators as they are defined one after the other:
// each generator evaluates its point formula at every grid point, column by column, asking
// BesselJ for one or two orders per inside point, and every call reads and writes the one
// shared result slot, so a call with no value to give hands on whatever the previous call
// that gave one left there. How the run gets there is free, and this one does less work:
//
// 1. The Bessel values. Every generator of a run evaluates the same argument x = (u r) / R at
//    the same points, and Miller's recurrence yields every order at once, so one recurrence
//    per inside point serves all five components: the values of the three orders m - 1
//    (1 for m = 0), m and m + 1 are computed once, in parallel, with a marker where BesselJ
//    would give no value. The values are bit for bit those of BesselJ.
// 2. The carried values. Within a column the slot follows the column's own calls; what
//    comes in from before the column is the value of the last call that gave one, in an
//    earlier column or generator. Each column records the last value its calls leave in the
//    slot (the transverse generators all make the same calls, the longitudinal one its
//    own); a sequential pass over the generators in order then gives every column the value
//    the slot holds when the column starts, and each generator's Bessel values at u.
// 3. The files. Each generator's columns are computed and formatted in blocks on every
//    core and written in order, in large writes, through a temporary file that replaces
//    the field file when it is complete; the progress reports go out on the calling thread
//    in the order in which the generators would make them. An observer that asks for the
//    values gets them read back from the formatted text, on the workers, so that they are
//    the file's numbers and a run without such an observer does nothing more.

#include "fieldmap/fieldmap.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "common/atomicfile.h"
#include "common/numtext.h"
#include "common/polarization.h"
#include "common/rounding.h"
#include "fieldmap/fieldformula.h"
#include "fieldmap/orderedworkers.h"
#include "fieldmap/singletext.h"
#include "modemath/bessel.h"

namespace tavora {
namespace {

using fieldmap::FormulaRow;
using fieldmap::ModeConstants;

// ---------------------------------------------------------------------------------------
// Names and sizes

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

std::size_t CharacterCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !IsUtf8Continuation(c); }));
}

// The text without its last `count` characters (UTF-8 aware).
std::string_view DropLastCharacters(std::string_view text, int count) {
  std::size_t end = text.size();
  for (int k = 0; k < count && end > 0; ++k) {
    --end;
    while (end > 0 && IsUtf8Continuation(text[end])) --end;
  }
  return text.substr(0, end);
}

// ---------------------------------------------------------------------------------------
// Bessel values

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
bool HasValue(double v) { return v == v; }

// The three orders a run asks for at a point: P (m - 1, or 1 for m = 0), J (m), Q (m + 1).
struct Orders {
  int p;
  int j;
  int q;
};

// What BesselJ gives for the three orders at x, kNoValue where it has none.
void PointBessel(double x, const Orders& k, double& p, double& j, double& q) {
  if (!(x >= 0.0 && x <= 100.0)) {
    p = j = q = kNoValue;
    return;
  }
  if (x < kSmallArgument) {
    p = BesselSmallArgument(k.p, x);
    j = BesselSmallArgument(k.j, x);
    q = BesselSmallArgument(k.q, x);
    return;
  }
  const int top = MillerStartOrder(x);
  double t[kMaxStartOrder + 1];
  const double sum = MillerRecurrence(x, top, t);
  // An order above the start order gets no value; the start order itself gets the seed, 0.
  p = k.p <= top ? t[k.p] / sum : kNoValue;
  j = k.j <= top ? t[k.j] / sum : kNoValue;
  q = k.q <= top ? t[k.q] / sum : kNoValue;
}

// The shared result slot as a run sees it: what a carried value reads as, and the last
// value any call of the run gave (none yet: the slot keeps what it held before the run).
struct SlotState {
  double reads = 0;
  bool given = false;

  void Give(double v) {
    reads = v;
    given = true;
  }
};

// BesselJ at u for the constants, through the slot.
double CallAtU(double order, double u, SlotState& slot) {
  double result = 0;
  if (BesselJ(order, u, result)) slot.Give(result);
  return slot.reads;
}

ModeConstants ConstantsThroughSlot(ModeFamily family, const FieldRunInputs& in, SlotState& slot) {
  const double k0 = FreeSpaceWaveNumber(in.frequencyGHz);
  const double jmU = CallAtU(in.m, in.u, slot);
  if (family == ModeFamily::TE) return fieldmap::TeModeConstants(in.m, in.u, in.diameterMm, k0, jmU);
  const double jm1U = CallAtU(in.m + 1.0, in.u, slot);
  return fieldmap::TmModeConstants(in.m, in.u, in.diameterMm, k0, jmU, jm1U);
}

// ---------------------------------------------------------------------------------------
// The run

// Longest body line: two single items, a comma, CR LF.
constexpr std::size_t kLineMax = 2 * static_cast<std::size_t>(kNumberItemMax) + 3;
// Bessel values are kept for every grid point while they fit in this many bytes (N = 1024
// needs 24 MiB); a larger grid computes them again for each generator.
constexpr std::size_t kBesselTableBudget = std::size_t{32} << 20;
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
  plan.window = std::min(plan.blocks, std::max<std::size_t>(2, 2 * std::size_t{plan.threads}));
  return plan;
}

class FieldRun {
 public:
  FieldRun(const FieldRunInputs& in, int lastIndex, const RunPlan& plan, std::size_t tableBudgetBytes)
      : in_(in),
        gens_(GeneratorsOf(in.polarization)),
        family_(fieldmap::FamilyOf(in.polarization)),
        n_(lastIndex + 1),
        a_(lastIndex),
        columnsPerBlock_(plan.columnsPerBlock),
        blocks_(plan.blocks),
        window_(plan.window),
        workers_(plan.threads) {
    const int m = static_cast<int>(in.m);
    orders_ = Orders{m >= 1 ? m - 1 : 1, m, m + 1};
    mIsZero_ = in.m == 0.0;
    LayOutTable();
    useTable_ = 3 * sizeof(double) * tableEntries_ <= tableBudgetBytes;
  }

  FieldRunResult Run(Value& besselResult, FieldRunObserver& observer, const std::filesystem::path& workingDirectory,
                     FileSet& files);

 private:
  int FirstColumn(std::size_t block) const { return static_cast<int>(block * columnsPerBlock_); }
  int EndColumn(std::size_t block) const { return std::min(n_, static_cast<int>((block + 1) * columnsPerBlock_)); }

  // r of grid point (i, j), with its offsets from the centre.
  double Radius(int i, int j, double& dx, double& dy) const {
    dx = static_cast<double>(i) - in_.centerX;
    dy = static_cast<double>(j) - in_.centerY;
    return std::sqrt(dx * dx + dy * dy);
  }
  double Argument(double r) const { return (in_.u * r) / in_.radius; }
  void Bessel(int i, int j, double r, double& p, double& jm, double& q) const;

  void LayOutTable();
  std::size_t TableIndex(int i, int j) const {
    return columnKey_[static_cast<std::size_t>(i)] * rowKeys_ + rowKey_[static_cast<std::size_t>(j)];
  }
  void FillTable(std::size_t block);
  void SummariseColumns(std::size_t block);
  void ResolveSlot(SlotState& slot);
  char* FormatColumn(std::size_t g, int i, char* out) const;
  void ReadBackValues(const char* text, std::size_t size, float* values) const;
  enum class Outcome { Written, NotCreated, Failed };
  Outcome WriteGenerator(std::size_t g, FieldRunObserver& observer, const std::filesystem::path& path,
                         FileSet& files, std::string& error);

  const FieldRunInputs& in_;
  std::span<const GeneratorSpec> gens_;
  ModeFamily family_;
  int n_;
  int a_;
  std::size_t columnsPerBlock_;
  std::size_t blocks_;
  std::size_t window_;
  Orders orders_{};
  bool mIsZero_ = false;
  bool useTable_ = true;
  fieldmap::OrderedWorkers workers_;

  // Bessel values of the orders P, J, Q, when kept: entry TableIndex(i, j) for point (i, j).
  // Not zero-filled: the helpers that compute the values touch the pages first.
  std::unique_ptr<double[]> table_;
  // The table's keys: point (i, j) has entry columnKey_[i] * rowKeys_ + rowKey_[j]; each key
  // has a representative grid line (a column or a row) whose points the table is filled from.
  std::vector<std::size_t> columnKey_, rowKey_;
  std::vector<int> keyColumn_, keyRow_;
  std::size_t rowKeys_ = 0;
  std::size_t tableEntries_ = 0;
  // Per column: the last value its transverse calls and its longitudinal calls give, or
  // kNoValue when none of them gives one.
  std::vector<double> lastTransverse_, lastLongitudinal_;
  // Per generator: its constants and what the slot holds as each of its columns starts.
  std::vector<ModeConstants> constants_;
  std::vector<std::vector<double>> carryIn_;
  std::vector<SlotState> slotAfter_;  // the slot once each generator's grid is done

  std::vector<std::unique_ptr<char[]>> buffers_;
  std::vector<std::size_t> used_;
  // The numbers of each buffer's text, 2N per column, when the observer wants them.
  bool wantsValues_ = false;
  std::vector<std::unique_ptr<float[]>> values_;
};

void FieldRun::Bessel(int i, int j, double r, double& p, double& jm, double& q) const {
  if (useTable_) {
    const double* v = &table_[3 * TableIndex(i, j)];
    p = v[0];
    jm = v[1];
    q = v[2];
  } else {
    PointBessel(Argument(r), orders_, p, jm, q);
  }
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
  // serves them all (a quarter of the grid for a centred guide).
  AxisKeys(n_, in_.centerX, columnKey_, keyColumn_);
  AxisKeys(n_, in_.centerY, rowKey_, keyRow_);
  rowKeys_ = keyRow_.size();
  tableEntries_ = keyColumn_.size() * rowKeys_;
}

// The entries of the column keys of one block, each from its representative column and rows.
void FieldRun::FillTable(std::size_t block) {
  const std::size_t keys = keyColumn_.size();
  const std::size_t perBlock = (keys + blocks_ - 1) / blocks_;
  for (std::size_t a = block * perBlock; a < std::min(keys, (block + 1) * perBlock); ++a) {
    for (std::size_t b = 0; b < rowKeys_; ++b) {
      double dx = 0, dy = 0;
      const double r = Radius(keyColumn_[a], keyRow_[b], dx, dy);
      double* v = &table_[3 * (a * rowKeys_ + b)];
      if (r > in_.radius) {
        v[0] = v[1] = v[2] = kNoValue;
      } else {
        PointBessel(Argument(r), orders_, v[0], v[1], v[2]);
      }
    }
  }
}

void FieldRun::SummariseColumns(std::size_t block) {
  for (int i = FirstColumn(block); i < EndColumn(block); ++i) {
    double dx = 0, dy = 0;
    // From the column's end backwards: the last call that gives a value. A transverse point
    // calls P, then Q.
    double lastT = kNoValue, lastL = kNoValue;
    for (int j = n_ - 1; j >= 0 && !(HasValue(lastT) && HasValue(lastL)); --j) {
      const double r = Radius(i, j, dx, dy);
      if (r > in_.radius) continue;
      double p = 0, jm = 0, q = 0;
      Bessel(i, j, r, p, jm, q);
      if (!HasValue(lastT)) lastT = HasValue(q) ? q : p;
      if (!HasValue(lastL)) lastL = jm;
    }
    lastTransverse_[static_cast<std::size_t>(i)] = lastT;
    lastLongitudinal_[static_cast<std::size_t>(i)] = lastL;
  }
}

// Follows the slot through the run: each generator's calls at u, then its columns.
void FieldRun::ResolveSlot(SlotState& slot) {
  const std::size_t gens = gens_.size();
  constants_.resize(gens);
  carryIn_.assign(gens, std::vector<double>(static_cast<std::size_t>(n_)));
  slotAfter_.resize(gens);
  for (std::size_t g = 0; g < gens; ++g) {
    constants_[g] = ConstantsThroughSlot(family_, in_, slot);
    const std::vector<double>& last = fieldmap::FormulaOf(gens_[g]).longitudinal ? lastLongitudinal_ : lastTransverse_;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n_); ++i) {
      carryIn_[g][i] = slot.reads;
      if (HasValue(last[i])) slot.Give(last[i]);
    }
    slotAfter_[g] = slot;
  }
}

char* FieldRun::FormatColumn(std::size_t g, int i, char* out) const {
  const FormulaRow& row = fieldmap::FormulaOf(gens_[g]);
  const double amplitude = constants_[g].Of(row.amplitude);
  const double m = in_.m;
  const double phaseCos = in_.phaseCos;
  const double phaseSin = in_.phaseSin;
  double slot = carryIn_[g][static_cast<std::size_t>(i)];
  for (int j = 0; j < n_; ++j) {
    double dx = 0, dy = 0;
    const double r = Radius(i, j, dx, dy);
    float v = 0.0f;
    if (!(r > in_.radius)) {
      double p = 0, jm = 0, q = 0;
      Bessel(i, j, r, p, jm, q);
      // The angle a point keeps from its predecessor is never used: an inside point off the
      // centre computes its own, and the centre point takes 0 after its Bessel values.
      const double phi = r == 0.0 ? 0.0 : fieldmap::PointAngle(dx, dy);
      if (row.longitudinal) {
        if (HasValue(jm)) slot = jm;
        v = fieldmap::LongitudinalValue(row, m, phi, amplitude, slot);
      } else {
        if (HasValue(p)) slot = p;
        // J_(-1) = -J_1: the slot holds J_1, the caller's copy is negated.
        const double pv = mIsZero_ ? slot * -1.0 : slot;
        if (HasValue(q)) slot = q;
        v = fieldmap::TransverseValue(row, m, phi, amplitude, pv, slot);
      }
    }
    if (v == 0.0f) {
      // Both products are zeros, which are written as 0 whatever their sign.
      std::memcpy(out, "0,0\r\n", 5);
      out += 5;
      continue;
    }
    const double value = v;
    float first, second;
    if (row.longitudinal) {
      first = static_cast<float>(value * (-phaseSin));
      second = static_cast<float>(value * phaseCos);
    } else {
      first = static_cast<float>(value * phaseCos);
      second = static_cast<float>(value * phaseSin);
    }
    out = fieldmap::WriteSingleFast(out, first);
    *out++ = ',';
    out = fieldmap::WriteSingleFast(out, second);
    *out++ = '\r';
    *out++ = '\n';
  }
  return out;
}

// The body lines "re,im\r\n" of text back as single-precision numbers, two per line. The
// items are the shortest decimal forms of 7 significant digits, so a correctly rounded
// reading is what any reader of the file gets.
void FieldRun::ReadBackValues(const char* text, std::size_t size, float* values) const {
  const char* p = text;
  const char* end = text + size;
  while (p < end) {
    std::from_chars_result r = std::from_chars(p, end, *values++);
    assert(r.ec == std::errc() && *r.ptr == ',');
    r = std::from_chars(r.ptr + 1, end, *values++);
    assert(r.ec == std::errc() && *r.ptr == '\r');
    p = r.ptr + 2;
  }
}

char* WriteLineOfDoubles(char* out, std::initializer_list<double> values) {
  bool first = true;
  for (double v : values) {
    if (!first) *out++ = ',';
    first = false;
    out = WriteDoubleItem(out, v);
  }
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

FieldRun::Outcome FieldRun::WriteGenerator(std::size_t g, FieldRunObserver& observer, const std::filesystem::path& path,
                                           FileSet& files, std::string& error) {
  const GeneratorSpec& generator = gens_[g];
  AtomicFile* const staged = files.Add(path, error);
  if (staged == nullptr) return Outcome::NotCreated;
  AtomicFile& file = *staged;
  char line[16 * kNumberItemMax];
  char* end = WriteLineOfDoubles(line, {in_.screenSize, in_.screenSize});
  bool ok = file.Write(std::string_view(line, static_cast<std::size_t>(end - line)));
  const auto work = [&](std::size_t block, std::size_t slot) {
    char* out = buffers_[slot].get();
    char* p = out;
    for (int i = FirstColumn(block); i < EndColumn(block); ++i) p = FormatColumn(g, i, p);
    used_[slot] = static_cast<std::size_t>(p - out);
    if (wantsValues_) ReadBackValues(out, used_[slot], values_[slot].get());
  };
  const std::size_t pairs = 2 * static_cast<std::size_t>(n_);
  const auto finish = [&](std::size_t block, std::size_t slot) {
    if (!file.Write(std::string_view(buffers_[slot].get(), used_[slot]))) return false;
    for (int i = FirstColumn(block); i < EndColumn(block); ++i) {
      if (wantsValues_) {
        const std::size_t column = static_cast<std::size_t>(i - FirstColumn(block));
        observer.ColumnValues(generator, i, std::span<const float>(values_[slot].get() + column * pairs, pairs));
      }
      observer.ColumnDone(generator, (static_cast<double>(i) / a_) * 100.0);
    }
    return true;
  };
  ok = ok && workers_.Run(blocks_, window_, work, finish);
  if (ok) {
    // Items 7, 10 and 11 carry no quantity yet: 0 keeps the eleven places.
    end = WriteLineOfDoubles(line, {in_.m, in_.n, in_.radius, in_.centerX, in_.centerY, in_.u, 0.0, in_.frequencyGHz,
                                    in_.diameterMm, 0.0, 0.0});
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

FieldRunResult FieldRun::Run(Value& besselResult, FieldRunObserver& observer,
                             const std::filesystem::path& workingDirectory, FileSet& files) {
  FieldRunResult result;
  result.freeSpaceWaveNumber = FreeSpaceWaveNumber(in_.frequencyGHz);
  const auto n = static_cast<std::size_t>(n_);

  // 1. Bessel values and what each column leaves in the slot.
  const auto noFinish = [](std::size_t, std::size_t) { return true; };
  if (useTable_) {
    table_.reset(new double[3 * tableEntries_]);
    workers_.Run(blocks_, blocks_, [this](std::size_t block, std::size_t) { FillTable(block); }, noFinish);
  }
  lastTransverse_.resize(n);
  lastLongitudinal_.resize(n);
  workers_.Run(
      blocks_, blocks_, [this](std::size_t block, std::size_t) { SummariseColumns(block); },
      [](std::size_t, std::size_t) { return true; });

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
  buffers_.resize(window_);
  used_.assign(window_, 0);
  for (auto& b : buffers_) b.reset(new char[columnsPerBlock_ * n * kLineMax]);
  wantsValues_ = observer.WantsValues();
  if (wantsValues_) {
    values_.resize(window_);
    for (auto& v : values_) v.reset(new float[columnsPerBlock_ * 2 * n]);
  }
  const auto leaveSlot = [&](const SlotState& s) {
    if (s.given) besselResult = s.reads;
  };
  for (std::size_t g = 0; g < gens_.size(); ++g) {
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

}  // namespace

std::optional<int> GridLastIndex(double screenSize) {
  return RoundToInt16HalfEven(screenSize - 1.0);
}

std::uint64_t FieldRunOutputBytes(const FieldRunInputs& in) {
  const std::optional<int> last = GridLastIndex(in.screenSize);
  if (!last || *last < 1) return 0;
  const double a = *last;
  // A single item has at most 7 significant digits, a sign, a point and an exponent of
  // "E-45" form: 13 characters; a body line two of them, a comma and CR LF. A double item
  // has at most 22 (15 digits, sign, point, "E+308"): the header holds 2, the trailer 11.
  constexpr std::uint64_t kInsideLine = 2 * 13 + 3, kOutsideLine = 5, kItem = 22 + 1;
  // Inside points, counted generously: those within R + 1 of the centre, column by column,
  // so that the figure is never below what the run writes whatever the rounding of r.
  const double reach = std::isfinite(in.radius) ? std::max(0.0, in.radius) + 1.0 : 0.0;
  std::uint64_t inside = 0;
  for (int i = 0; i <= *last; ++i) {
    const double dx = i - in.centerX;
    const double h2 = reach * reach - dx * dx;
    if (!(h2 >= 0.0)) continue;
    const double h = std::sqrt(h2);
    const double lo = std::max(0.0, std::ceil(in.centerY - h)), hi = std::min(a, std::floor(in.centerY + h));
    if (hi >= lo) inside += static_cast<std::uint64_t>(hi - lo) + 1;
  }
  const std::uint64_t n = static_cast<std::uint64_t>(*last) + 1;
  const std::uint64_t perFile = inside * kInsideLine + (n * n - inside) * kOutsideLine + 13 * kItem + 4;
  return perFile * GeneratorsOf(in.polarization).size();
}

std::filesystem::path FieldFilePath(std::string_view fileNameText, Component c,
                                    const std::filesystem::path& workingDirectory) {
  std::string name(DropLastCharacters(fileNameText, 3));
  for (char ch : ComponentCode(c)) name.push_back(static_cast<char>(ch - 'A' + 'a'));
  std::filesystem::path path(name);
  if (path.is_relative() && !workingDirectory.empty()) path = workingDirectory / path;
  return path;
}

std::optional<std::string> CheckFieldRun(const FieldRunInputs& in) {
  if (GeneratorsOf(in.polarization).empty()) return "Polarization must be " + PolarizationCodesText();
  const std::optional<int> last = GridLastIndex(in.screenSize);
  if (!last || *last < 1) return "Screen Size must be 2 to 32768";
  if (!std::isfinite(in.m) || in.m < 0.0 || in.m != std::floor(in.m)) {
    return "Azimuthal Mode Number must be a whole number from 0";
  }
  if (!std::isfinite(in.n)) return "Radial Mode Number is out of range";
  if (in.u == 0.0) return "Eigen Value Umn must not be 0";
  if (!(in.u > 0.0 && in.u <= 100.0)) return "Eigen Value Umn must be above 0 and at most 100";
  if (in.frequencyGHz == 0.0) return "Frequency must not be 0";
  if (!(in.frequencyGHz > 0.0) || !std::isfinite(in.frequencyGHz)) return "Frequency must be a positive number";
  if (!(in.diameterMm > 0.0) || !std::isfinite(in.diameterMm)) return "Real WG Diameter must be a positive number";
  if (!std::isfinite(in.radius)) return "WG Radius is out of range";
  // A negative radius leaves the guide no inside: every map would be zero.
  if (in.radius < 0.0) return "WG Radius must be positive";
  if (!std::isfinite(in.centerX)) return "WG Center X is out of range";
  if (!std::isfinite(in.centerY)) return "WG Center Y is out of range";
  if (!std::isfinite(in.phaseCos) || !std::isfinite(in.phaseSin)) return "Phase and Distance give no phase factor";
  if (CharacterCount(in.fileNameText) < 3) return "File Name must have at least three characters";

  if (in.radius == 0.0) {
    // x = (u r) / R is 0 / 0 at a point where r is 0: look at the grid points nearest the
    // centre, with r computed as the generators compute it.
    const double a = *last;
    for (double i : {std::floor(in.centerX), std::ceil(in.centerX)}) {
      for (double j : {std::floor(in.centerY), std::ceil(in.centerY)}) {
        if (i < 0.0 || i > a || j < 0.0 || j > a) continue;
        const double dx = i - in.centerX;
        const double dy = j - in.centerY;
        if (std::sqrt(dx * dx + dy * dy) == 0.0) return "WG Radius must not be 0 with the centre on a grid point";
      }
    }
  }

  const double k0 = FreeSpaceWaveNumber(in.frequencyGHz);
  if (!(fieldmap::PropagationRatio(in.u, in.diameterMm, k0) > 0.0)) {
    return "The mode is cut off at this Frequency and Real WG Diameter";
  }
  const ModeFamily family = fieldmap::FamilyOf(in.polarization);
  if (family == ModeFamily::TE && !(in.u * in.u - in.m * in.m > 0.0)) {
    return "Eigen Value Umn must be above the Azimuthal Mode Number";
  }
  // The constants are made from J_m(u) (and J_(m+1)(u) for TM). Where BesselJ has no value
  // for them they would rest on whatever an earlier call left in the slot, so such a mode is
  // refused; otherwise they are the same for every generator of the run and do not depend
  // on the slot, which this check therefore leaves alone.
  double unused = 0;
  if (!BesselJ(in.m, in.u, unused) || (family == ModeFamily::TM && !BesselJ(in.m + 1.0, in.u, unused))) {
    return "Eigen Value Umn is too small for the Azimuthal Mode Number";
  }
  SlotState slot;
  const ModeConstants k = ConstantsThroughSlot(family, in, slot);
  if (!std::isfinite(k.c)) return "The mode constant is not finite for this Eigen Value Umn";
  // |T1|, |T2| <= |A| (|J_n| <= 1, |sin|, |cos| <= 1); their sum and the phase products stay
  // within twice that, so a quarter of the single-precision range leaves room to spare.
  constexpr double kLargest = static_cast<double>(FLT_MAX) / 4.0;
  if (!(std::fabs(k.ae) <= kLargest && std::fabs(k.ah) <= kLargest && std::fabs(k.az) <= kLargest)) {
    return "The field amplitude is too large for single precision";
  }
  return std::nullopt;
}

FieldRunResult RunFieldMaps(const FieldRunInputs& in, Value& besselResult, FieldRunObserver& observer,
                            const std::filesystem::path& workingDirectory, unsigned threads) {
  return fieldmap::RunFieldMapsWithTableBudget(in, besselResult, observer, workingDirectory, threads,
                                               kBesselTableBudget, nullptr);
}

FieldRunResult StageFieldMaps(const FieldRunInputs& in, Value& besselResult, FieldRunObserver& observer,
                              const std::filesystem::path& workingDirectory, FileSet& files, unsigned threads) {
  return fieldmap::RunFieldMapsWithTableBudget(in, besselResult, observer, workingDirectory, threads,
                                               kBesselTableBudget, &files);
}

FieldRunResult fieldmap::RunFieldMapsWithTableBudget(const FieldRunInputs& in, Value& besselResult,
                                                     FieldRunObserver& observer,
                                                     const std::filesystem::path& workingDirectory, unsigned threads,
                                                     std::size_t tableBudgetBytes, FileSet* stage) {
  FieldRunResult result;
  if (std::optional<std::string> error = CheckFieldRun(in)) {
    result.error = *error;
    return result;
  }
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const int last = *GridLastIndex(in.screenSize);
  FileSet own;
  FileSet& files = stage != nullptr ? *stage : own;
  FieldRun run(in, last, PlanRun(static_cast<std::size_t>(last + 1), threads), tableBudgetBytes);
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
