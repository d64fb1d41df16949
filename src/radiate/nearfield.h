#pragma once
// The field on a plane at distance z in front of the open end: the aperture's angular spectrum
// (radiate/aperture.h) times e^{-j kz z}, transformed back on a zero-padded M x M grid.
//
// The transform is periodic: what spreads beyond the padded window comes back in from the
// other side. The padding is therefore chosen from z and the grid, and checked on the result:
// the window starts at the size that holds the aperture plus the spread z tan(theta) of its
// spectrum's widest significant angle (where |A| falls below 1e-5 of its peak, at most 80
// degrees) on each side, and doubles while the field in the window's outer band exceeds
// 1e-4 of the plane's peak (the part that would wrap), up to 4 times the grid's side (at most
// kMaxAutomaticPadding, at least twice the grid). An aperture that radiates strongly towards
// 90 degrees (a small one, a few wavelengths across, or one with a sharp rim) would keep a field
// near the plane's edge at any practical window. With the chosen padding the plane is therefore
// band-limited (the band-limited angular spectrum): a propagating wave whose shift z kx / kz or
// z ky / kz along an axis is more than the room between the aperture's edge and the window's
// outer band, ((M - N) / 2 - band) cells, is dropped rather than let wrap; the plane states the
// share of the propagating power so dropped, and the window grows (to the cap above) while it is
// above kDroppedPowerLimit. What is lost is the field of those wide-angle waves on the plane
// (the far field keeps every angle). A padding given by the user is taken as it is, without the
// band limit unless asked for (the periodic window's exact composition A -> B -> C = A -> C);
// the edge level is reported either way.

#include <complex>
#include <variant>
#include <vector>

#include "common/failure.h"
#include "radiate/aperture.h"

namespace tavora::radiate {

// The largest padded side the automatic choice goes to (about 1.8 GiB of buffers for the
// Huygens model at 4096); a padding given explicitly may go to kMaxPadding.
inline constexpr int kMaxAutomaticPadding = 4096;
inline constexpr int kMaxPadding = 16384;
// The wrap-around the automatic padding keeps below, as a fraction of the plane's peak |E|.
inline constexpr double kWrapLimit = 1e-4;
// The share of the propagating power the band limit may drop before the automatic padding
// grows the window, and above which the tool warns.
inline constexpr double kDroppedPowerLimit = 1e-4;

// Whether the plane drops the waves that would leave the window within z (see above).
enum class BandLimit {
  Default,  // on when the padding is chosen, off for a padding given
  On,
  Off,
};

struct PlaneRequest {
  double zMm = 0;
  int padding = 0;  // the padded side M; 0: chosen as above
  BandLimit bandLimit = BandLimit::Default;
  unsigned threads = 0;
};

// The full E on the plane, point (i, j) of the M x M window at i * M + j,
// x = (i - centerX) cellMm, y = (j - centerY) cellMm (the aperture's axis; the aperture's grid
// sits in the window's middle).
struct FieldPlane {
  ApertureModel model = ApertureModel::Flanged;
  int m = 0;
  double cellMm = 0, zMm = 0, frequencyGhz = 0;
  double centerX = 0, centerY = 0;
  std::vector<std::complex<double>> ex, ey, ez;  // V/mm
  double peak = 0;                               // max |E| on the plane, V/mm
  double edgeLevel = 0;                          // max |E| in the outer band of the window / peak
  double propagatingPowerW = 0;     // carried by the plane: the aperture's propagating power less what was dropped
  double droppedPowerFraction = 0;  // of the aperture's propagating power, dropped by the band limit
  bool bandLimited = false;         // the band limit was applied
  bool paddingChosen = false;       // the padding was chosen here rather than given
  std::size_t bufferBytes = 0;      // the transforms' buffers, the largest memory of the work
};

std::variant<FieldPlane, Failure> PropagateToPlane(const ApertureField& field, ApertureModel model,
                                                   const PlaneRequest& request);

// The power of the propagating part of a plane's spectrum, recomputed from its E_x and E_y
// (the plane seen as an aperture of the flanged model: the field beyond it is fixed by its
// tangential E), in W.
double PlanePropagatingPowerW(const FieldPlane& plane, unsigned threads);

// The plane's tangential E as an aperture field, to propagate it further (A -> B -> C).
ApertureField PlaneAsAperture(const FieldPlane& plane);

}  // namespace tavora::radiate
