#include "fieldmap/pointfield.h"

#include <cmath>

#include "fieldmap/callorder.h"
#include "fieldmap/columntext.h"

namespace tavora {

using fieldmap::Combination;
using fieldmap::FormulaRow;
using fieldmap::PointAngles;

namespace {

// The transverse formula of TransverseValue with its two terms combined in double.
double TransverseDouble(const FormulaRow& row, PointAngles& angles, double amplitude, double p, double q) {
  const double t1 = (angles.Of(row.angular, PointAngles::kMinusOne) * amplitude) * p;
  const double t2 = (angles.Of(row.angular, PointAngles::kPlusOne) * amplitude) * q;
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
      return 0.0;
  }
}

// The longitudinal formula of LongitudinalValue without its rounding.
double LongitudinalDouble(const FormulaRow& row, PointAngles& angles, double amplitude, double j) {
  const double v = (angles.Of(row.angular, PointAngles::kM) * amplitude) * j;
  return row.combination == Combination::MinusProduct ? -v : v;
}

}  // namespace

// One inside point as the generators see it: its Bessel values of the orders P, J and Q (0
// where BesselJ gives none) and its angle.
struct PointField::Point {
  double p = 0, j = 0, q = 0;
  double phi = 0;
};

std::optional<PointField> PointField::Of(const FieldRunInputs& in) {
  const std::span<const GeneratorSpec> gens = GeneratorsOf(in.polarization);
  if (gens.size() != 5) return std::nullopt;
  // The calls at u of a run's generator, from a slot that no call has given a value yet.
  fieldmap::SlotState slot;
  const fieldmap::ModeConstants k = fieldmap::ConstantsThroughSlot(fieldmap::FamilyOf(in.polarization), in, slot);
  if (!slot.given || !std::isfinite(k.ae) || !std::isfinite(k.ah) || !std::isfinite(k.az)) return std::nullopt;
  return PointField(in, gens, k);
}

PointField::PointField(const FieldRunInputs& in, std::span<const GeneratorSpec> gens, const fieldmap::ModeConstants& k)
    : in_(in), gens_(gens), constants_(k) {}

bool PointField::Evaluate(double dx, double dy, Point& point) const {
  // The generators' radius, inside test, argument and angle (besseltable.h, gridvalues.cpp).
  const double r = std::sqrt(dx * dx + dy * dy);
  if (!fieldmap::MakesCalls(r, in_.radius)) return false;
  const fieldmap::PointValues v = fieldmap::EvaluatePoint((in_.u * r) / in_.radius, fieldmap::OrdersOf(in_.m));
  // A run's copy of P is negated for m = 0 (J_(-1) = -J_1); an order without a value is 0.
  point.p = fieldmap::CopyOfP(v.Has(fieldmap::kP) ? v.value[fieldmap::kP] : 0.0, in_.m == 0.0);
  point.j = v.Has(fieldmap::kJ) ? v.value[fieldmap::kJ] : 0.0;
  point.q = v.Has(fieldmap::kQ) ? v.value[fieldmap::kQ] : 0.0;
  point.phi = r == 0.0 ? 0.0 : fieldmap::PointAngle(dx, dy);
  return true;
}

std::array<std::complex<double>, 5> PointField::At(double dx, double dy) const {
  std::array<std::complex<double>, 5> out{};
  Point point;
  if (!Evaluate(dx, dy, point)) return out;
  PointAngles angles(in_.m, point.phi);
  for (std::size_t g = 0; g < gens_.size(); ++g) {
    const FormulaRow& row = fieldmap::FormulaOf(gens_[g]);
    const double amplitude = constants_.Of(row.amplitude);
    const double value = row.longitudinal ? LongitudinalDouble(row, angles, amplitude, point.j)
                                          : TransverseDouble(row, angles, amplitude, point.p, point.q);
    const fieldmap::PhaseFactor phase = fieldmap::PhaseOfGenerator(gens_[g], in_);
    out[g] = {value * phase.a, value * phase.b};
  }
  return out;
}

std::array<std::complex<float>, 5> PointField::AsFiles(double dx, double dy) const {
  std::array<std::complex<float>, 5> out{};
  Point point;
  const bool inside = Evaluate(dx, dy, point);
  PointAngles angles(in_.m, point.phi);
  for (std::size_t g = 0; g < gens_.size(); ++g) {
    const FormulaRow& row = fieldmap::FormulaOf(gens_[g]);
    const double amplitude = constants_.Of(row.amplitude);
    float value = 0.0f;
    if (inside) {
      value = row.longitudinal ? fieldmap::LongitudinalValue(row, angles, amplitude, point.j)
                               : fieldmap::TransverseValue(row, angles, amplitude, point.p, point.q);
    }
    // The line's numbers as the formatter reads them back (an outside point's zeros too).
    float pair[2];
    fieldmap::ReadBackColumn(&value, 1, fieldmap::PhaseOfGenerator(gens_[g], in_), pair);
    out[g] = {pair[0], pair[1]};
  }
  return out;
}

}  // namespace tavora
