#pragma once
// The values of one field-map run kept in memory: its five components on the N x N grid and
// the inputs that made them, for the preview, the exports and the unit-power check.
//
// The values are exactly the single-precision pairs of the field files, as their text reads
// back: grid point (i, j) (i the column, x; j the row, y) of a component holds the real and
// the imaginary part of its file line i * N + j.

#include <complex>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/fpenv.h"
#include "fieldmap/fieldmap.h"

namespace tavora {

// A grid side above this is not recorded: the five components take 40 N^2 bytes (640 MiB at
// N = 4096).
inline constexpr int kMaxRecordedGridSize = 4096;

// Leaves the elements a vector grows by as the memory holds them: a run writes every point
// of its record, and zero-filling the record first (134 MB a component at N = 4096) would
// cost about as much as the copy it precedes, on the one thread that sets a run's pace.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  void construct(U* /*p*/) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// N * N values, point (i, j) at i * N + j; a vector made with a size holds unset values.
using FieldValues = std::vector<std::complex<float>, UninitialisedAllocator<std::complex<float>>>;

struct FieldComponentGrid {
  Component component = Component::EX;
  FieldValues values;
};

struct FieldRunRecord {
  // The run's metadata: polarization, m, n, u, D (mm), f (GHz), R, Cx, Cy (grid cells),
  // PhaseCos, PhaseSin, the screen-size value and the File Name text.
  FieldRunInputs inputs;
  int size = 0;  // N
  // The components in the order the run wrote them (EX, EY, HX, HY, HZ for TE;
  // EX, EY, EZ, HX, HY for TM).
  std::vector<FieldComponentGrid> components;
  // UnitPower of the values once it has been summed (a record does not change once its run
  // is complete): the run's check and its exports need the same sum.
  std::optional<double> unitPower;

  // The component with this code, or null when the run has none.
  const FieldComponentGrid* Find(Component c) const;
  std::complex<float> At(const FieldComponentGrid& grid, int i, int j) const {
    return grid.values[static_cast<std::size_t>(i) * static_cast<std::size_t>(size) + static_cast<std::size_t>(j)];
  }
  // The width of a grid cell in mm: D / (2 R).
  double CellMm() const;
  // The phase of the run's phase factor in degrees, -180 .. 180: atan2(PhaseSin, PhaseCos)
  // (phase plus the distance's propagation).
  double PhaseDegrees() const;
  // "TE11" / "TM01": family and mode numbers, with the angular pattern's letter in front as
  // the polarization code has it ("OTE11").
  std::string ModeName() const;
};

// Wraps the observer of a run and records the run's values into a record as they are
// written, passing every report on to the wrapped observer so that progress still flows.
// The record is filled only when the whole run completes (Complete()); a grid larger than
// maxSize is not recorded at all (Recording() is false and the run does no extra work).
class FieldRunRecorder : public FieldRunObserver {
 public:
  FieldRunRecorder(const FieldRunInputs& in, FieldRunObserver& inner, FieldRunRecord& record,
                   int maxSize = kMaxRecordedGridSize);

  bool Recording() const { return recording_; }
  // Every component of the run arrived, column by column.
  bool Complete() const;
  // How many of the run's components, in run order, arrived whole so far.
  std::size_t CompleteComponents() const { return finished_; }

  void GeneratorStarted(const GeneratorSpec& g) override;
  void ColumnDone(const GeneratorSpec& g, double percent) override { inner_.ColumnDone(g, percent); }
  void GeneratorFinished(const GeneratorSpec& g) override;
  bool WantsValues() const override { return recording_ || inner_.WantsValues(); }
  void ColumnValues(const GeneratorSpec& g, int column, std::span<const float> pairs) override;
  // The record's grid of the generator that started: the run writes the values in place.
  float* ValuesDestination(const GeneratorSpec& g) override;

 private:
  // Column `column` of the grid being recorded, as 2N numbers.
  float* ColumnOfGrid(int column);

  FieldRunObserver& inner_;
  FieldRunRecord& record_;
  bool recording_ = false;
  int columnsSeen_ = 0;
  std::size_t finished_ = 0;
};

// A file beside the field files of a run: the File Name text without its last three
// characters, followed by extension ("ote11.pfc", "vti" -> "ote11.vti"); a relative name is
// taken relative to workingDirectory, as FieldFilePath does.
std::filesystem::path RunFilePath(std::string_view fileNameText, std::string_view extension,
                                  const std::filesystem::path& workingDirectory);

}  // namespace tavora
