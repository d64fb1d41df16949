#include "fieldmap/gridvalues.h"

#include "fieldmap/formula.h"

namespace tavora::fieldmap {

GridValues::GridValues(const FieldRunInputs& in, std::span<const GeneratorSpec> gens, const BesselTable& table,
                       const ResultSlot& slot)
    : in_(in), gens_(gens), table_(table), slot_(slot), n_(table.Points().n), mIsZero_(in.m == 0.0) {
  assert(gens_.size() <= kGenerators);
}

void GridValues::KeepWithin(std::size_t gridBytes) {
  const auto n = static_cast<std::size_t>(n_);
  const std::size_t keptBytes = (gens_.size() - 1) * n * n * sizeof(float);
  if (keptBytes > 0 && keptBytes <= gridBytes) kept_.reset(new float[keptBytes / sizeof(float)]);
}

void GridValues::GridColumn(int i, std::size_t first, std::size_t end, float* const* out) const {
  assert(first < end && end <= gens_.size());
  const GridPoints& points = table_.Points();
  const std::size_t count = end - first;
  const FormulaRow* rows[kGenerators];
  double amplitude[kGenerators];
  double slot[kGenerators];  // what the slot reads as in each generator's own run of calls
  for (std::size_t k = 0; k < count; ++k) {
    rows[k] = &FormulaOf(gens_[first + k]);
    amplitude[k] = slot_.Constants(first + k).Of(rows[k]->amplitude);
    slot[k] = slot_.CarriedInto(first + k, i);
  }
  const double m = in_.m;
  for (int j = 0; j < n_; ++j) {
    double dx = 0, dy = 0;
    const double r = points.Radius(i, j, dx, dy);
    const auto row = static_cast<std::size_t>(j);
    if (!points.Inside(r)) {
      for (std::size_t k = 0; k < count; ++k) out[k][row] = 0.0f;
      continue;
    }
    const PointValues values = table_.At(i, j, r);
    // The angle a point keeps from its predecessor is never used: an inside point off the
    // centre computes its own, and the centre point takes 0 after its Bessel values.
    PointAngles angles(m, r == 0.0 ? 0.0 : PointAngle(dx, dy));
    for (std::size_t k = 0; k < count; ++k) {
      double copies[2] = {0.0, 0.0};
      if (rows[k]->longitudinal) {
        Replay(PointKind::Longitudinal, values, slot[k], copies);
        out[k][row] = LongitudinalValue(*rows[k], angles, amplitude[k], copies[0]);
      } else {
        Replay(PointKind::Transverse, values, slot[k], copies);
        out[k][row] = TransverseValue(*rows[k], angles, amplitude[k], CopyOfP(copies[0], mIsZero_), copies[1]);
      }
    }
  }
}

const float* GridValues::ColumnOf(std::size_t g, int i, float* scratch) const {
  if (kept_ && g > 0) return KeptSlot(g, i);
  if (!kept_) {
    GridColumn(i, g, g + 1, &scratch);
    return scratch;
  }
  // The first generator computes every generator's values of the column.
  float* out[kGenerators] = {scratch};
  for (std::size_t k = 1; k < gens_.size(); ++k) out[k] = KeptSlot(k, i);
  GridColumn(i, 0, gens_.size(), out);
  return scratch;
}

}  // namespace tavora::fieldmap
