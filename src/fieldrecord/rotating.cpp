/*
 * Combines two standing field maps of one run into a rotating one, point by point. A caller that
 * holds one variant's record gets the second from RecordOtherVariant, which reruns the computation
 * in memory, then passes both to RotatingRecord. OtherVariant ties the two steps: it sets the
 * polarization to compute, and later decides whether two records form a pair.
 */
#include "fieldrecord/rotating.h"

#include <cmath>
#include <complex>

#include "common/value.h"

namespace tavora {

const char* RotationName(Rotation r) { return r == Rotation::Co ? "co" : "counter"; }

// Exact match, case included, so RotationName's words read back and "Co" gives nullopt.
std::optional<Rotation> ParseRotation(std::string_view text) {
  if (text == "co") return Rotation::Co;
  if (text == "counter") return Rotation::Counter;
  return std::nullopt;
}

std::string OtherVariant(std::string_view polarization) {
  std::string other(polarization);
  if (!other.empty()) other[0] = other[0] == 'O' ? 'X' : 'O';
  return other;
}

std::optional<FieldRunRecord> RotatingRecord(const FieldRunRecord& picked, const FieldRunRecord& other, Rotation r) {
  // The length test also guards the polarization[0] read below.
  if (picked.size != other.size || picked.components.size() != other.components.size() ||
      picked.inputs.polarization.size() != 3 || other.inputs.polarization != OtherVariant(picked.inputs.polarization)) {
    return std::nullopt;
  }
  // The sum needs O and X in fixed roles, so the values do not depend on which variant was picked;
  // only the inputs and the name do.
  const bool pickedIsO = picked.inputs.polarization[0] == 'O';
  const FieldRunRecord& o = pickedIsO ? picked : other;
  const FieldRunRecord& x = pickedIsO ? other : picked;
  // With O = 1 and X = j at a point, Co gives (1 + j*j) / sqrt(2) = 0 and Counter 2 / sqrt(2) =
  // 1.414.
  const std::complex<double> jx(0.0, r == Rotation::Co ? 1.0 : -1.0);
  const double scale = 1.0 / std::sqrt(2.0);
  FieldRunRecord rotating;
  rotating.inputs = picked.inputs;
  std::string& name = rotating.inputs.fileNameText;
  // The last three characters give way to the extension (RunFilePath): keep them last.
  const std::size_t keep = name.size() >= 3 ? name.size() - 3 : 0;
  // For "ote226.pfc" keep is 7, so the word lands after the existing dot: "ote226." + "co" + "." +
  // "pfc".
  name = name.substr(0, keep) + RotationName(r) + "." + name.substr(keep);
  rotating.size = picked.size;
  for (const FieldComponentGrid& pg : picked.components) {
    const FieldComponentGrid* og = o.Find(pg.component);
    const FieldComponentGrid* xg = x.Find(pg.component);
    // Both grids are indexed by k up to pg's length, so unequal lengths must stop here.
    if (!og || !xg || og->values.size() != pg.values.size() || xg->values.size() != pg.values.size()) {
      return std::nullopt;
    }
    FieldComponentGrid grid{pg.component, FieldValues(pg.values.size())};
    for (std::size_t k = 0; k < grid.values.size(); ++k) {
      const std::complex<double> ov(og->values[k]);
      const std::complex<double> xv(xg->values[k]);
      grid.values[k] = std::complex<float>((ov + jx * xv) * scale);
    }
    rotating.components.push_back(std::move(grid));
  }
  return rotating;
}

bool RecordOtherVariant(const FieldRunInputs& in, unsigned threads, FieldRunRecord& record, std::string& error) {
  FieldRunInputs variant = in;
  variant.polarization = OtherVariant(in.polarization);
  // The values alone, with no file written: the File Name text names nothing, and the
  // record's name stays neutral (the user's text may hold a folder).
  variant.fileNameText = "variant.pfc";
  FieldRunObserver quiet;
  FieldRunRecorder recorder(variant, quiet, record);
  // If CheckFieldRun objects, the run goes on, so that the failure is reported from the result
  // below.
  if (!recorder.Recording() && !CheckFieldRun(variant)) {
    // A grid too large to keep: the run is not made at all.
    error = "the " + variant.polarization + " variant failed: its values were not recorded (a grid above " +
            std::to_string(kMaxRecordedGridSize) + ")";
    return false;
  }
  Value bessel = 0.0;
  const FieldRunResult result = ComputeFieldValues(variant, bessel, recorder, threads);
  // A run can succeed and still leave the record incomplete, so both are tested.
  if (!result.ok || !recorder.Complete()) {
    error = "the " + variant.polarization +
            " variant failed: " + (result.ok ? std::string("its values were not recorded") : result.error);
    return false;
  }
  return true;
}

}  // namespace tavora
