/*
 * Turns a mode, a guide and a grid given as numbers into the inputs of a field run, or into the
 * first refusal met. The steps run in a fixed order: polarization, eigenvalue, cutoff and
 * free-space wavelength, phase factor, then the checks of the finished inputs. Each step relies on
 * what the one before has settled, and no state is kept between calls.
 */
#include "app/moderun.h"

#include <cmath>

#include "common/constants.h"
#include "common/numtext.h"
#include "fieldmap/runcheck.h"
#include "modemath/wavelengths.h"
#include "modemath/widetable.h"
#include "paramfile/paramfile.h"

namespace tavora {

std::optional<std::string> TabulatedEigenValueRefusal(ModeFamily family, double m, double n, double typed,
                                                      std::string_view option) {
  const std::optional<double> table = ModeEigenValue(family, m, n);
  // Nothing comes back both for a mode without a table and for a typed value equal to the table's.
  // The comparison is exact: 1.84 typed for TE1,1 is refused, as the table holds 1.84118378134066.
  if (!table || typed == *table) return std::nullopt;
  return ModeLabel(family, m, n) + " is tabulated (u = " + ExactNumberText(*table) + "); " + std::string(option) +
         " applies to modes beyond the table";
}

std::variant<FieldRunInputs, Failure> InputsOfMode(const ModeRequest& r, std::string_view eigenOption) {
  const std::optional<std::size_t> code = PolarizationIndex(r.polarization);
  if (!code) return InputFailure("Polarization", "Polarization must be " + PolarizationCodesText());
  const ModeFamily family = kPolarizations[*code].family;

  // The eigenvalue box after the lookup: the tables' value, else the typed one.
  double u = 0;
  if (const std::optional<double> table = ModeEigenValue(family, r.m, r.n)) {
    if (r.eigenValue) {
      if (std::optional<std::string> refusal =
              TabulatedEigenValueRefusal(family, r.m, r.n, *r.eigenValue, eigenOption)) {
        return InputFailure(std::string(eigenOption), *refusal);
      }
    }
    u = *table;
  } else if (r.eigenValue) {
    u = *r.eigenValue;
  } else {
    return NoEigenValueFailure(family, r.m, r.n);
  }

  // The wavelength step, as Calculation takes it.
  if (u == 0.0) return InputFailure("Eigen Value Umn", "Eigen Value Umn is zero");
  const double cutoff = CutoffWavelengthMm(r.diameterMm, u);
  if (!std::isfinite(cutoff)) return InputFailure("Eigen Value Umn", "Cutoff wavelength is out of range");
  if (r.frequencyGHz == 0.0) return InputFailure("Frequency", "Frequency is zero");
  const double lambda = FreeSpaceWavelengthMm(r.frequencyGHz);
  if (!std::isfinite(lambda)) return InputFailure("Frequency", "Free-space wavelength is out of range");
  if (cutoff < lambda) return RefusedFailure("Evanecent Wave: the mode is cut off at this frequency");
  // At cutoff exactly the window runs with the Beta it held before; a fresh one holds none.
  double beta = 0;
  // Both wavelengths are finite and a smaller cutoff has returned, so only equality skips this;
  // beta 0 then takes the distance out of the angle.
  if (cutoff > lambda) {
    const std::optional<double> guide = GuideWavelengthMm(lambda, cutoff);
    if (!guide || !std::isfinite(*guide)) return InputFailure("Frequency", "Guide wavelength is out of range");
    beta = kTwoPi / *guide;
  }
  // The phase factor, in the window's order of operations.
  const double phaseRadians = (r.phaseDeg * kPi) / 180.0;
  // With a guide wavelength of 20 mm, 5 mm of distance give pi/2; a phase of 90 degrees adds pi/2,
  // so the angle is pi and phaseCos is -1.
  const double angle = (r.distanceMm * beta) + phaseRadians;

  FieldRunInputs in;
  in.polarization = r.polarization;
  in.m = r.m;
  in.n = r.n;
  in.u = u;
  in.diameterMm = r.diameterMm;
  in.frequencyGHz = r.frequencyGHz;
  in.radius = r.radius;
  in.centerX = r.centerX;
  in.centerY = r.centerY;
  in.screenSize = r.screenSize;
  in.phaseCos = std::cos(angle);
  in.phaseSin = std::sin(angle);
  in.fileNameText = ParameterFileName(ComposeBaseName(r.polarization, r.m, r.n, r.subName));
  // Both checks read the finished inputs, so they must follow the last assignment.
  if (std::optional<Failure> error = CheckFieldRun(in)) return *error;
  if (std::optional<Failure> zero = ZeroFieldRefusal(in.polarization, in.m, in.n)) return *zero;
  return in;
}

}  // namespace tavora
