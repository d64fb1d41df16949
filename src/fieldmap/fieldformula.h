#pragma once
// The point formulas of the twenty field-map generators and the mode constants of the TE
// and TM families. Internal to the field maps (the tests use it to check the constants).
//
// Every field value that reaches a field file depends on each rounding below, so the
// operations keep exactly the order and grouping written: squares as x * x, products taken
// left to right, the single-precision roundings where they are marked. Do not "simplify".

#include <cmath>
#include <cstddef>
#include <span>
#include <string_view>

#include "common/fpenv.h"
#include "fieldmap/fieldmap.h"
#include "modemath/eigenvalue.h"

namespace tavora::fieldmap {

// The decimal constants of the field maps. Pi is the ten-digit decimal, never the full
// double-precision value; 1/pi and 2/pi are the doubles of 1 / 3.141592654 and 2 / 3.141592654.
inline constexpr double kPi = 3.141592654;
inline constexpr double kHalfPi = 1.570796327;
inline constexpr double kTwoPi = 6.283185308;
inline constexpr double kOneOverPi = 1.0 / kPi;  // 0.31830988614222805
inline constexpr double kTwoOverPi = 2.0 / kPi;  // 0.6366197722844561
// The speed of light in mm per ns: with f in GHz, k0 comes out in rad/mm.
inline constexpr double kLightSpeedMmPerNs = 299.792458;
// The free-space wave impedance is 120 pi ohms.
inline constexpr double kImpedanceFactor = 120.0;

// Which scale factor a generator multiplies its terms by.
enum class Amplitude { E, H, Z };
// The angular function of the generator's terms.
enum class Angular { Sin, Cos };
// How the two single-precision terms T1 (order m - 1) and T2 (order m + 1) make the grid
// value, or, for the longitudinal components, the sign of the one rounded product.
enum class Combination { MinusT1MinusT2, T2MinusT1, T1MinusT2, T1PlusT2, Product, MinusProduct };

// What distinguishes one generator's formula from another's.
struct FormulaRow {
  Amplitude amplitude;
  Angular angular;
  Combination combination;
  bool longitudinal;  // EZ and HZ: one Bessel value of order m and the longitudinal pair
};

// The formula row of a generator of the table behind GeneratorsOf.
const FormulaRow& FormulaOf(const GeneratorSpec& g);

// The mode family of a polarization code ("OTE"/"XTE" TE, "OTM"/"XTM" TM); TE for any other text.
ModeFamily FamilyOf(std::string_view polarization);

// The values one generator computes before its grid loop.
struct ModeConstants {
  double k0 = 0;  // free-space wave number, rad/mm
  double q = 0;   // propagation ratio beta / k0
  double c = 0;   // the mode constant C
  double s = 0;   // square root of the wave impedance, sqrt(ohm)
  double ae = 0;  // A_E, scale of EX and EY
  double ah = 0;  // A_H, scale of HX and HY
  double az = 0;  // A_Z, scale of HZ (TE) or EZ (TM)

  double Of(Amplitude a) const { return a == Amplitude::E ? ae : (a == Amplitude::H ? ah : az); }
};

inline double FreeSpaceWaveNumber(double frequencyGHz) { return (kTwoPi * frequencyGHz) / kLightSpeedMmPerNs; }

// q = sqrt(1 - w^2) with w = (2 u) / (D k0), the ratio of the free-space wavelength to
// the cutoff wavelength. Not a positive number when the mode is cut off.
inline double PropagationRatio(double u, double diameterMm, double k0) {
  const double w = (2.0 * u) / (diameterMm * k0);
  return std::sqrt(1.0 - w * w);
}

// TE: C = ((1 / q) / J_m(u)) sqrt(c / (u^2 - m^2)), c = 1/pi for m = 0 and 2/pi above;
// the factors normalise the mode to unit power.
ModeConstants TeModeConstants(double m, double u, double diameterMm, double k0, double jmU);

// TM: C = sqrt(eps / pi) / (u J_m'(u)) with eps = 1 for m = 0 and 2 above, and
// J_m'(u) = (m J_m(u)) / u - J_(m+1)(u) by the recurrence (-J_1(u) for m = 0).
ModeConstants TmModeConstants(double m, double u, double diameterMm, double k0, double jmU, double jm1U);

// RunFieldMaps (stage null) or StageFieldMaps with the size of the shared table of Bessel
// values chosen: a grid whose table would need more than tableBudgetBytes computes its
// Bessel values again for each generator (the files are the same either way; the tests use
// 0 to check that path).
FieldRunResult RunFieldMapsWithTableBudget(const FieldRunInputs& in, Value& besselResult, FieldRunObserver& observer,
                                           const std::filesystem::path& workingDirectory, unsigned threads,
                                           std::size_t tableBudgetBytes, FileSet* stage = nullptr);

inline double AngularValue(Angular a, double angle) { return a == Angular::Sin ? std::sin(angle) : std::cos(angle); }

// The angle of a grid point off the centre (r != 0), measured from the direction of
// growing i towards growing j, between -pi/2 and 3 pi/2, with the program's own pi.
inline double PointAngle(double dx, double dy) {
  if (dx == 0.0 && dy > 0.0) return kHalfPi;
  if (dx == 0.0 && dy < 0.0) return -kHalfPi;
  double phi = std::atan(dy / dx);
  // Two separate tests, as the quadrant rule is written.
  if (dx < 0.0 && dy >= 0.0) phi = phi + kPi;
  if (dx < 0.0 && dy < 0.0) phi = phi + kPi;
  return phi;
}

// The grid value of a transverse component at an inside point: p and q are the caller's
// copies of the Bessel values of orders m - 1 (already -J_1 for m = 0) and m + 1.
inline float TransverseValue(const FormulaRow& row, double m, double phi, double amplitude, double p, double q) {
  // The product order matters: the angular value times the amplitude, then the Bessel value.
  const float t1 = static_cast<float>((AngularValue(row.angular, (m - 1.0) * phi) * amplitude) * p);
  const float t2 = static_cast<float>((AngularValue(row.angular, (m + 1.0) * phi) * amplitude) * q);
  // Combined in single precision: a change of sign is exact, a sum or difference rounds.
  switch (row.combination) {
    case Combination::MinusT1MinusT2:
      return -t1 - t2;
    case Combination::T2MinusT1:
      return t2 - t1;
    case Combination::T1MinusT2:
      return t1 - t2;
    case Combination::T1PlusT2:
      return t1 + t2;
    default:
      return 0.0f;  // not a transverse row
  }
}

// The grid value of a longitudinal component at an inside point; j is the caller's copy of
// the Bessel value of order m. The sign of XTE's HZ is applied after the rounding.
inline float LongitudinalValue(const FormulaRow& row, double m, double phi, double amplitude, double j) {
  const float v = static_cast<float>((AngularValue(row.angular, m * phi) * amplitude) * j);
  return row.combination == Combination::MinusProduct ? -v : v;
}

}  // namespace tavora::fieldmap
