#include "fieldrecord/unitpower.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/numtext.h"
#include "fieldmap/callorder.h"

namespace tavora {
namespace {

// Re(a conj(b)) = a.re b.re + a.im b.im, in double: the one product both ways of summing use.
double RealOfProduct(float aRe, float aIm, float bRe, float bIm) {
  const double ar = aRe, ai = aIm, br = bRe, bi = bIm;
  return ar * br + ai * bi;
}

unsigned Bit(Component c) { return 1u << static_cast<unsigned>(c); }

// Whether any grid point passes the generators' inside test r <= R: the point nearest the
// centre does if any does.
bool AnyPointInside(const FieldRunInputs& in, int n) {
  const double last = n - 1;
  const double i = std::clamp(std::round(in.centerX), 0.0, last);
  const double j = std::clamp(std::round(in.centerY), 0.0, last);
  for (double di : {-1.0, 0.0, 1.0}) {
    for (double dj : {-1.0, 0.0, 1.0}) {
      const double x = std::clamp(i + di, 0.0, last), y = std::clamp(j + dj, 0.0, last);
      const double dx = x - in.centerX, dy = y - in.centerY;
      if (!(std::sqrt(dx * dx + dy * dy) > in.radius)) return true;
    }
  }
  return false;
}

}  // namespace

double UnitPower(const FieldRunRecord& record) {
  if (record.unitPower) return *record.unitPower;
  const FieldComponentGrid* ex = record.Find(Component::EX);
  const FieldComponentGrid* ey = record.Find(Component::EY);
  const FieldComponentGrid* hx = record.Find(Component::HX);
  const FieldComponentGrid* hy = record.Find(Component::HY);
  if (!ex || !ey || !hx || !hy) return 0.0;
  return UnitPower(*ex, *ey, *hx, *hy, record.CellMm());
}

double UnitPower(const FieldComponentGrid& ex, const FieldComponentGrid& ey, const FieldComponentGrid& hx,
                 const FieldComponentGrid& hy, double cellMm) {
  const std::size_t points = ex.values.size();
  double sum = 0;
  for (std::size_t k = 0; k < points; ++k) {
    const std::complex<float> a = ex.values[k], b = hy.values[k];
    const std::complex<float> c = ey.values[k], d = hx.values[k];
    sum +=
        RealOfProduct(a.real(), a.imag(), b.real(), b.imag()) - RealOfProduct(c.real(), c.imag(), d.real(), d.imag());
  }
  return (cellMm * cellMm) * sum;
}

UnitPowerCheck CheckUnitPower(const FieldRunRecord& record) {
  return CheckUnitPower(UnitPower(record), record.inputs, record.size);
}

UnitPowerCheck CheckUnitPower(double power, const FieldRunInputs& in, int n) {
  UnitPowerCheck check;
  check.power = power;
  const double last = n - 1;
  check.fitsOnScreen = in.centerX - in.radius >= 0.0 && in.centerX + in.radius <= last &&
                       in.centerY - in.radius >= 0.0 && in.centerY + in.radius <= last;
  if (!AnyPointInside(in, n)) {
    // Every map is zero: there is no power to check, and the cell area may not even be finite.
    check.text = "unit power: not checked (no grid point lies inside the guide: take a larger WG Radius)";
    return check;
  }
  const double off = std::fabs(check.power - 1.0);
  check.ok = off <= 0.01;
  const std::string figure = "unit power: " + FixedText(check.power, 4);
  if (check.ok) {
    check.text = figure + " (within 1%)";
  } else if (!check.fitsOnScreen) {
    check.text = figure + " (off by " + FixedText(100.0 * off, 1) +
                 "%): the guide does not fit inside the screen (the circle of WG Radius around the centre leaves "
                 "the grid)";
  } else {
    check.text = figure + " (off by " + FixedText(100.0 * off, 1) +
                 "%): the grid is too coarse for m = " + ShortNumberText(in.m) +
                 " (take a larger WG Radius and Screen Size)";
  }
  return check;
}

UnitPowerSum::UnitPowerSum(const FieldRunInputs& in, FieldRunObserver& inner, int maxSize)
    : inner_(inner), inputs_(in) {
  const std::optional<int> last = GridLastIndex(in.screenSize);
  if (!last || *last < 1 || *last + 1 > maxSize) return;
  n_ = *last + 1;
  summing_ = true;
  // Only the points inside the guide are kept: outside, every component is 0 and adds +0,
  // which leaves the sum as it is. A column's inside points are one run of rows, since r
  // grows with the distance from the centre's row on either side of it.
  inside_.resize(static_cast<std::size_t>(n_));
  for (int i = 0; i < n_; ++i) {
    const fieldmap::RowRun run = fieldmap::InsideRowsOfColumn(i, n_, in.centerX, in.centerY, in.radius);
    inside_[static_cast<std::size_t>(i)] = InsideRows{run.first, static_cast<std::size_t>(run.count)};
  }
}

UnitPowerSum::~UnitPowerSum() = default;

std::optional<double> UnitPowerSum::Power() const {
  const unsigned all = Bit(Component::EX) | Bit(Component::EY) | Bit(Component::HX) | Bit(Component::HY);
  if (!summing_ || (wholeComponents_ & all) != all) return std::nullopt;
  const double cell = inputs_.diameterMm / (2.0 * inputs_.radius);
  return (cell * cell) * sum_;
}

void UnitPowerSum::GeneratorStarted(const GeneratorSpec& g) {
  columnsSeen_ = 0;
  if (summing_) {
    // Not zero-filled: every column comes before it is read.
    const std::size_t floats = 2 * static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_);
    if (g.component == Component::EX) ex_.reset(new float[floats]);
    if (g.component == Component::EY) eyThenCross_.reset(new float[floats]);
    if (g.component == Component::HY) sum_ = 0;
  }
  inner_.GeneratorStarted(g);
}

float* UnitPowerSum::ValuesDestination(const GeneratorSpec& g) {
  if (summing_ && g.component == Component::EX && ex_) return ex_.get();
  if (summing_ && g.component == Component::EY && eyThenCross_) return eyThenCross_.get();
  return inner_.ValuesDestination(g);
}

void UnitPowerSum::ColumnValues(const GeneratorSpec& g, int column, std::span<const float> pairs) {
  const auto n = static_cast<std::size_t>(n_);
  if (summing_ && column >= 0 && column < n_ && pairs.size() == 2 * n) {
    const InsideRows& rows = inside_[static_cast<std::size_t>(column)];
    const float* in = pairs.data() + 2 * static_cast<std::size_t>(rows.first);
    // The pair of the column's first inside point in the kept grids.
    const std::size_t first = 2 * (static_cast<std::size_t>(column) * n + static_cast<std::size_t>(rows.first));
    const bool haveE =
        ex_ && eyThenCross_ && (wholeComponents_ & Bit(Component::EX)) && (wholeComponents_ & Bit(Component::EY));
    // Values the run wrote in place need no copy.
    const auto keep = [&](float* grid) {
      if (grid != nullptr && in != &grid[first]) std::memcpy(&grid[first], in, 2 * rows.count * sizeof(float));
    };
    switch (g.component) {
      case Component::EX:
        keep(ex_.get());
        break;
      case Component::EY:
        keep(eyThenCross_.get());
        break;
      case Component::HX:
        if (!haveE) break;
        for (std::size_t k = 0; k < rows.count; ++k) {
          float* const slot = &eyThenCross_[first + 2 * k];
          const double cross = RealOfProduct(slot[0], slot[1], in[2 * k], in[2 * k + 1]);
          std::memcpy(slot, &cross, sizeof cross);
        }
        break;
      case Component::HY:
        if (!haveE || !(wholeComponents_ & Bit(Component::HX))) break;
        // The points in grid order, as UnitPower adds them.
        for (std::size_t k = 0; k < rows.count; ++k) {
          const float* a = &ex_[first + 2 * k];
          double cross = 0;
          std::memcpy(&cross, &eyThenCross_[first + 2 * k], sizeof cross);
          sum_ += RealOfProduct(a[0], a[1], in[2 * k], in[2 * k + 1]) - cross;
        }
        break;
      default:
        break;
    }
    ++columnsSeen_;
  }
  inner_.ColumnValues(g, column, pairs);
}

void UnitPowerSum::GeneratorFinished(const GeneratorSpec& g) {
  if (summing_ && columnsSeen_ == n_) wholeComponents_ |= Bit(g.component);
  if (g.component == Component::HY) {
    // The sum is made: the kept values are no longer needed.
    ex_.reset();
    eyThenCross_.reset();
  }
  inner_.GeneratorFinished(g);
}

}  // namespace tavora
