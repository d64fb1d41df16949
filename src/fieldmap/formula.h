#pragma once
// The point formulas of the twenty field-map generators and the mode constants of the TE
// and TM families. Internal to the field maps (the tests use it to check the constants).
//
// Every field value that reaches a field file depends on each rounding below, so the
// operations keep exactly the order and grouping written: squares as x * x, products taken
// left to right, the single-precision roundings where they are marked. Do not "simplify".

#include <cmath>
#include <span>
#include <string_view>

#include "common/constants.h"
#include "common/fpenv.h"
#include "fieldmap/runinputs.h"
#include "modemath/eigenvalue.h"
#include "modemath/wavelengths.h"

namespace tavora::fieldmap {

// The constants of the field maps (pi as the ten-digit decimal, the exact speed of light in
// mm per ns, the 120 pi ohms of the wave impedance) are the program's own: common/constants.h.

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

  friend bool operator==(const FormulaRow&, const FormulaRow&) = default;
};

// The formula row of a generator of the table behind GeneratorsOf, or of a copy of one.
const FormulaRow& FormulaOf(const GeneratorSpec& g);

// The mode family of a polarization code; TE for any other text.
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

// The angular factors of one point: the sine and the cosine of (m - 1) phi, m phi and
// (m + 1) phi, each computed when a formula first asks for it, so that the generators of a
// run that share a point share its trigonometry.
class PointAngles {
 public:
  enum Multiple { kMinusOne = 0, kM = 1, kPlusOne = 2 };

  PointAngles(double m, double phi) : m_(m), phi_(phi) {}

  double Of(Angular a, Multiple k) {
    const int slot = 3 * static_cast<int>(a) + static_cast<int>(k);
    if ((known_ >> slot & 1u) == 0) {
      const double angle = k == kMinusOne ? (m_ - 1.0) * phi_ : (k == kM ? m_ * phi_ : (m_ + 1.0) * phi_);
      value_[slot] = AngularValue(a, angle);
      known_ |= 1u << slot;
    }
    return value_[slot];
  }

 private:
  double m_;
  double phi_;
  unsigned known_ = 0;
  double value_[6] = {};
};

// The grid value of a transverse component at an inside point: p and q are the caller's
// copies of the Bessel values of orders m - 1 (already -J_1 for m = 0) and m + 1.
inline float TransverseValue(const FormulaRow& row, PointAngles& angles, double amplitude, double p, double q) {
  // The product order matters: the angular value times the amplitude, then the Bessel value.
  const float t1 = static_cast<float>((angles.Of(row.angular, PointAngles::kMinusOne) * amplitude) * p);
  const float t2 = static_cast<float>((angles.Of(row.angular, PointAngles::kPlusOne) * amplitude) * q);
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
inline float LongitudinalValue(const FormulaRow& row, PointAngles& angles, double amplitude, double j) {
  const float v = static_cast<float>((angles.Of(row.angular, PointAngles::kM) * amplitude) * j);
  return row.combination == Combination::MinusProduct ? -v : v;
}

// The time-phase factor a grid value g is written with: the line holds (g a, g b). The
// transverse pair is (g cos, g sin); the longitudinal one is turned by a quarter period,
// (-g sin, g cos), i times the phase factor.
struct PhaseFactor {
  double a;
  double b;
};

inline PhaseFactor PhaseOf(const FormulaRow& row, double phaseCos, double phaseSin) {
  return row.longitudinal ? PhaseFactor{-phaseSin, phaseCos} : PhaseFactor{phaseCos, phaseSin};
}

}  // namespace tavora::fieldmap
