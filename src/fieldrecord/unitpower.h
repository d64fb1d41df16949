#pragma once
// The unit-power self-check. The maps are normalised so that the power through the guide,
// the integral of Re(E x H*) . z over the cross-section, is 1 W. On the grid it is the cell
// area times the sum over the points of Re(EX conj(HY) - EY conj(HX)); the points outside
// the guide hold 0 and add nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fieldrecord/fieldrecord.h"

namespace tavora {

// cell^2 * sum of Re(EX conj(HY) - EY conj(HX)), cell = D / (2 R) mm, summed in double
// over the points in grid order (record.unitPower when it holds the sum already).
double UnitPower(const FieldRunRecord& record);
// The same sum of these four components of a run with grid cells of this width.
double UnitPower(const FieldComponentGrid& ex, const FieldComponentGrid& ey, const FieldComponentGrid& hx,
                 const FieldComponentGrid& hy, double cellMm);

struct UnitPowerCheck {
  double power = 0;
  bool ok = false;            // |power - 1| <= 0.01
  bool fitsOnScreen = false;  // the circle of radius R around (Cx, Cy) lies within 0 .. N - 1
  // One line: "unit power: 1.0012 (within 1%)", or "unit power: 0.9713 (off by 2.9%): ..."
  // with the likely cause: the guide does not fit inside the screen, or the grid is too
  // coarse for m; or that no grid point lies inside the guide, when none does. The numbers
  // are written with "." whatever the locale.
  std::string text;
};

UnitPowerCheck CheckUnitPower(const FieldRunRecord& record);
// The check of a power summed elsewhere, for a run of these inputs on an N x N grid.
UnitPowerCheck CheckUnitPower(double power, const FieldRunInputs& in, int n);

// Sums the unit power of a run as its columns stream by, passing every report on to the
// wrapped observer, so that a run whose values are not kept still gets its check. It keeps
// EX and EY (16 N^2 bytes, which the run's helpers write in place) until HX and HY come,
// instead of all five components, and gives exactly UnitPower of the same run's record. A
// grid side above maxSize is not summed.
class UnitPowerSum : public FieldRunObserver {
 public:
  UnitPowerSum(const FieldRunInputs& in, FieldRunObserver& inner, int maxSize = kMaxRecordedGridSize);
  ~UnitPowerSum() override;

  // The power, once EX, EY, HX and HY have all come in whole.
  std::optional<double> Power() const;

  void GeneratorStarted(const GeneratorSpec& g) override;
  void ColumnDone(const GeneratorSpec& g, double percent) override { inner_.ColumnDone(g, percent); }
  void GeneratorFinished(const GeneratorSpec& g) override;
  bool WantsValues() const override { return summing_ || inner_.WantsValues(); }
  void ColumnValues(const GeneratorSpec& g, int column, std::span<const float> pairs) override;
  // EX's and EY's grids; any other component's is the wrapped observer's to give.
  float* ValuesDestination(const GeneratorSpec& g) override;

 private:
  FieldRunObserver& inner_;
  FieldRunInputs inputs_;
  int n_ = 0;
  bool summing_ = false;
  int columnsSeen_ = 0;
  unsigned wholeComponents_ = 0;  // a bit per component code that came in whole
  // Per column, its points inside the guide: rows first .. first + count - 1.
  struct InsideRows {
    int first = 0;
    std::size_t count = 0;
  };
  std::vector<InsideRows> inside_;
  // The grids of EX and EY, point (i, j) as the pair at 2 (i N + j). Once HX comes, EY's
  // 8 bytes of an inside point hold the double Re(EY conj(HX)) instead.
  std::unique_ptr<float[]> ex_;
  std::unique_ptr<float[]> eyThenCross_;
  double sum_ = 0;
};

}  // namespace tavora
