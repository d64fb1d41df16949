#include "fieldmap/runcheck.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "common/numtext.h"
#include "common/polarization.h"
#include "common/rounding.h"
#include "fieldmap/callorder.h"
#include "fieldmap/fieldfile.h"
#include "fieldmap/formula.h"
#include "modemath/bessel.h"
#include "modemath/wavelengths.h"

namespace tavora {
namespace {

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

}  // namespace

std::optional<Failure> ZeroFieldRefusal(std::string_view polarization, double m, double n) {
  const std::optional<std::size_t> code = PolarizationIndex(polarization);
  if (!code || m != 0.0) return std::nullopt;
  // With m = 0 the angular functions are cos 0 = 1 and sin 0 = 0: the variant whose
  // longitudinal field goes with sin(m phi) (XTE's HZ, OTM's EZ) is zero everywhere, and so
  // are its transverse components. The other variant holds the mode's field.
  const Polarization& p = kPolarizations[*code];
  const AngularVariant zero = p.family == ModeFamily::TE ? AngularVariant::X : AngularVariant::O;
  if (p.variant != zero) return std::nullopt;
  const AngularVariant field = zero == AngularVariant::X ? AngularVariant::O : AngularVariant::X;
  const std::string family = p.family == ModeFamily::TE ? "TE" : "TM";
  const std::string mode = family + "0," + ShortNumberText(n);
  return Failure{FailureKind::Refused, "Polarization",
                 std::string(p.code) + " with m = 0 is zero everywhere (sin 0\u03C6); " + mode + " is " +
                     std::string(PolarizationCode(p.family, field)) + "0," + ShortNumberText(n)};
}

std::size_t fieldmap::CharacterCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !IsUtf8Continuation(c); }));
}

std::string_view fieldmap::DropLastCharacters(std::string_view text, int count) {
  std::size_t end = text.size();
  for (int k = 0; k < count && end > 0; ++k) {
    --end;
    while (end > 0 && IsUtf8Continuation(text[end])) --end;
  }
  return text.substr(0, end);
}

std::optional<int> GridLastIndex(double screenSize) { return RoundToInt16HalfEven(screenSize - 1.0); }

std::uint64_t FieldRunOutputBytes(const FieldRunInputs& in) {
  const std::optional<int> last = GridLastIndex(in.screenSize);
  if (!last || *last < 1) return 0;
  const double a = *last;
  // A body line two single items, a comma and CR LF; the header holds 2 double items, the
  // trailer 11, each with its comma or line end counted.
  constexpr std::uint64_t kInsideLine = 2 * fieldmap::kSingleItemChars + 3, kOutsideLine = fieldmap::kZeroLineChars,
                          kItem = fieldmap::kDoubleItemChars + 1;
  // Inside points, counted generously: those within R + 1 of the centre, column by column,
  // so that the figure is never below what the run writes whatever the rounding of r.
  const double reach = std::isfinite(in.radius) ? std::max(0.0, in.radius) + 1.0 : 0.0;
  std::uint64_t inside = 0;
  for (int i = 0; i <= *last; ++i) {
    const double dx = i - in.centerX;
    const double h2 = reach * reach - dx * dx;
    if (!(h2 >= 0.0)) continue;
    const double h = std::sqrt(h2);
    const double lo = std::max(0.0, std::ceil(in.centerY - h)), hi = std::min(a, std::floor(in.centerY + h));
    if (hi >= lo) inside += static_cast<std::uint64_t>(hi - lo) + 1;
  }
  const std::uint64_t n = static_cast<std::uint64_t>(*last) + 1;
  const std::uint64_t perFile =
      inside * kInsideLine + (n * n - inside) * kOutsideLine + (2 + fieldmap::kTrailerItems) * kItem + 4;
  return perFile * GeneratorsOf(in.polarization).size();
}

std::filesystem::path FieldFilePath(std::string_view fileNameText, Component c,
                                    const std::filesystem::path& workingDirectory) {
  std::string name(fieldmap::DropLastCharacters(fileNameText, 3));
  for (char ch : ComponentCode(c)) name.push_back(static_cast<char>(ch - 'A' + 'a'));
  std::filesystem::path path(name);
  if (path.is_relative() && !workingDirectory.empty()) path = workingDirectory / path;
  return path;
}

std::optional<Failure> FileNameRefusal(std::string_view text, std::string_view box) {
  if (text.find('\0') != std::string_view::npos) {
    return InputFailure(std::string(box), std::string(box) + " holds a NUL byte, which a file name cannot hold");
  }
  return std::nullopt;
}

std::optional<Failure> CheckFieldRun(const FieldRunInputs& in) {
  if (GeneratorsOf(in.polarization).empty())
    return InputFailure("Polarization", "Polarization must be " + PolarizationCodesText());
  const std::optional<int> last = GridLastIndex(in.screenSize);
  if (!last || *last < 1) return InputFailure("Screen Size", "Screen Size must be 2 to 32768");
  if (!std::isfinite(in.m) || in.m < 0.0 || in.m != std::floor(in.m)) {
    return InputFailure("Azimuthal Mode Number", "Azimuthal Mode Number must be a whole number from 0");
  }
  if (!std::isfinite(in.n)) return InputFailure("Radial Mode Number", "Radial Mode Number is out of range");
  if (in.u == 0.0) return InputFailure("Eigen Value Umn", "Eigen Value Umn must not be 0");
  if (!(in.u > 0.0 && in.u <= 100.0))
    return InputFailure("Eigen Value Umn", "Eigen Value Umn must be above 0 and at most 100");
  if (in.frequencyGHz == 0.0) return InputFailure("Frequency", "Frequency must not be 0");
  if (!(in.frequencyGHz > 0.0) || !std::isfinite(in.frequencyGHz))
    return InputFailure("Frequency", "Frequency must be a positive number");
  if (!(in.diameterMm > 0.0) || !std::isfinite(in.diameterMm))
    return InputFailure("Real WG Diameter", "Real WG Diameter must be a positive number");
  if (!std::isfinite(in.radius)) return InputFailure("WG Radius", "WG Radius is out of range");
  // A negative radius leaves the guide no inside: every map would be zero.
  if (in.radius < 0.0) return InputFailure("WG Radius", "WG Radius must be positive");
  if (!std::isfinite(in.centerX)) return InputFailure("WG Center X", "WG Center X is out of range");
  if (!std::isfinite(in.centerY)) return InputFailure("WG Center Y", "WG Center Y is out of range");
  if (!std::isfinite(in.phaseCos) || !std::isfinite(in.phaseSin))
    return InputFailure("Phase", "Phase and Distance give no phase factor");
  if (fieldmap::CharacterCount(in.fileNameText) < 3)
    return InputFailure("File Name", "File Name must have at least three characters");
  if (std::optional<Failure> refusal = FileNameRefusal(in.fileNameText, "Sub Name")) return refusal;

  if (in.radius == 0.0) {
    // x = (u r) / R is 0 / 0 at a point where r is 0: look at the grid points nearest the
    // centre, with r computed as the generators compute it.
    const double a = *last;
    for (double i : {std::floor(in.centerX), std::ceil(in.centerX)}) {
      for (double j : {std::floor(in.centerY), std::ceil(in.centerY)}) {
        if (i < 0.0 || i > a || j < 0.0 || j > a) continue;
        const double dx = i - in.centerX;
        const double dy = j - in.centerY;
        if (std::sqrt(dx * dx + dy * dy) == 0.0)
          return InputFailure("WG Radius", "WG Radius must not be 0 with the centre on a grid point");
      }
    }
  }

  const double k0 = FreeSpaceWaveNumber(in.frequencyGHz);
  if (!(fieldmap::PropagationRatio(in.u, in.diameterMm, k0) > 0.0)) {
    return RefusedFailure("The mode is cut off at this Frequency and Real WG Diameter");
  }
  const ModeFamily family = fieldmap::FamilyOf(in.polarization);
  if (family == ModeFamily::TE && !(in.u * in.u - in.m * in.m > 0.0)) {
    return InputFailure("Eigen Value Umn", "Eigen Value Umn must be above the Azimuthal Mode Number");
  }
  // The constants are made from J_m(u) (and J_(m+1)(u) for TM). Where BesselJ has no value
  // for them they would rest on whatever an earlier call left in the slot, so such a mode is
  // refused; otherwise they are the same for every generator of the run and do not depend
  // on the slot, which this check therefore leaves alone.
  double unused = 0;
  if (!BesselJ(in.m, in.u, unused) || (family == ModeFamily::TM && !BesselJ(in.m + 1.0, in.u, unused))) {
    return InputFailure("Eigen Value Umn", "Eigen Value Umn is too small for the Azimuthal Mode Number");
  }
  fieldmap::SlotState slot;
  const fieldmap::ModeConstants k = fieldmap::ConstantsThroughSlot(family, in, slot);
  if (!std::isfinite(k.c))
    return InputFailure("Eigen Value Umn", "The mode constant is not finite for this Eigen Value Umn");
  // |T1|, |T2| <= |A| (|J_n| <= 1, |sin|, |cos| <= 1); their sum and the phase products stay
  // within twice that, so a quarter of the single-precision range leaves room to spare.
  constexpr double kLargest = static_cast<double>(FLT_MAX) / 4.0;
  if (!(std::fabs(k.ae) <= kLargest && std::fabs(k.ah) <= kLargest && std::fabs(k.az) <= kLargest)) {
    return RefusedFailure("The field amplitude is too large for single precision");
  }
  return std::nullopt;
}

}  // namespace tavora
