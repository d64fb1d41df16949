/*
 * Sums the transverse fields of a recorded run into one power and turns it into a verdict with a
 * printable line. CheckUnitPower calls UnitPower and compares the result with 1; its geometry test
 * never changes the verdict, only which cause the line gives for a failure.
 */
#include "fieldview/unitpower.h"

#include <cmath>
#include <cstdio>

namespace tavora {

double UnitPower(const FieldRunRecord& record) {
  const FieldComponentGrid* ex = record.Find(Component::EX);
  const FieldComponentGrid* ey = record.Find(Component::EY);
  const FieldComponentGrid* hx = record.Find(Component::HX);
  const FieldComponentGrid* hy = record.Find(Component::HY);
  // A record lacking one of the four components yields 0, which CheckUnitPower reports as off by
  // 100.0%.
  if (!ex || !ey || !hx || !hy) return 0.0;
  // The length comes from EX alone, so index k must exist and mean the same point in all four
  // grids.
  const std::size_t points = ex->values.size();
  double sum = 0;
  for (std::size_t k = 0; k < points; ++k) {
    // Re(a conj(b)) = a.re b.re + a.im b.im, in double.
    const std::complex<double> a = ex->values[k], b = hy->values[k];
    const std::complex<double> c = ey->values[k], d = hx->values[k];
    sum += (a.real() * b.real() + a.imag() * b.imag()) - (c.real() * d.real() + c.imag() * d.imag());
  }
  const double cell = record.CellMm();
  return (cell * cell) * sum;
}

UnitPowerCheck CheckUnitPower(const FieldRunRecord& record) {
  UnitPowerCheck check;
  check.power = UnitPower(record);
  const FieldRunInputs& in = record.inputs;
  const double last = record.size - 1;
  check.fitsOnScreen = in.centerX - in.radius >= 0.0 && in.centerX + in.radius <= last &&
                       in.centerY - in.radius >= 0.0 && in.centerY + in.radius <= last;
  const double off = std::fabs(check.power - 1.0);
  // A NaN power fails this comparison too, so ok stays false. For 0.95, off is 0.05 and the text
  // says 5.0%.
  check.ok = off <= 0.01;
  char text[200];
  if (check.ok) {
    std::snprintf(text, sizeof text, "unit power: %.4f (within 1%%)", check.power);
  } else if (!check.fitsOnScreen) {
    std::snprintf(text, sizeof text,
                  "unit power: %.4f (off by %.1f%%): the guide does not fit inside the screen "
                  "(the circle of WG Radius around the centre leaves the grid)",
                  check.power, 100.0 * off);
  } else {
    std::snprintf(text, sizeof text,
                  "unit power: %.4f (off by %.1f%%): the grid is too coarse for m = %g "
                  "(take a larger WG Radius and Screen Size)",
                  check.power, 100.0 * off, in.m);
  }
  check.text = text;
  return check;
}

}  // namespace tavora
