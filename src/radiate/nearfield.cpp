#include "radiate/nearfield.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "common/constants.h"
#include "radiate/parallel.h"

namespace tavora::radiate {
namespace {

// The outer band whose field is taken as the part that wraps: 1/64 of the window, at least 2.
int BandWidth(int m) { return std::max(2, m / 64); }

// The widest angle, as tan(theta), at which the aperture's spectrum still reaches 1e-5 of its
// peak, at most tan(80 degrees).
double SpreadTangent(const ApertureSpectrum& s, unsigned threads) {
  std::vector<double> rowPeak(static_cast<std::size_t>(s.m), 0.0), rowWidest(static_cast<std::size_t>(s.m), 0.0);
  ForEachRow(s.m, threads, [&](int p) {
    double peak = 0.0;
    for (int q = 0; q < s.m; ++q) {
      const std::size_t at = At(p, q, s.m);
      peak = std::max(peak, std::norm(s.ex[at]) + std::norm(s.ey[at]));
    }
    rowPeak[static_cast<std::size_t>(p)] = peak;
  });
  const double peak = *std::max_element(rowPeak.begin(), rowPeak.end());
  ForEachRow(s.m, threads, [&](int p) {
    const double kx = s.Kx(p);
    double widest = 0.0;
    for (int q = 0; q < s.m; ++q) {
      const double ky = s.Kx(q);
      const double kt = std::sqrt(kx * kx + ky * ky);
      if (kt >= s.k || kt <= widest) continue;
      const std::size_t at = At(p, q, s.m);
      if (std::norm(s.ex[at]) + std::norm(s.ey[at]) > 1e-10 * peak) widest = kt;
    }
    rowWidest[static_cast<std::size_t>(p)] = widest;
  });
  const double widest = *std::max_element(rowWidest.begin(), rowWidest.end());
  const double limit = std::tan(80.0 * 3.14159265358979323846 / 180.0);
  if (widest <= 0.0) return 0.0;
  return std::min(limit, widest / std::sqrt(s.k * s.k - widest * widest));
}

// The band limit: the largest shift z tan(theta) along an axis that stays out of the window's
// outer band from the aperture's edge, in mm; 0 for no limit.
double BandRoomMm(const ApertureSpectrum& s) { return std::max(0.0, ((s.m - s.n) / 2.0 - BandWidth(s.m)) * s.cellMm); }

// The band limit's weight of a wave whose shift within z is shift / room of the room: 1 up to
// kBandTaper of it, then a cos^2 roll-off to 0 at the room's end, so that the cut does not ring
// (a sharp edge in the spectrum is a sinc in the plane, whose slow tails reach the edge).
constexpr double kBandTaper = 0.5;
double BandWeight(double shift, double room) {
  if (shift <= kBandTaper * room) return 1.0;
  if (shift >= room) return 0.0;
  const double c = std::cos(0.5 * kFullPi * (shift / room - kBandTaper) / (1.0 - kBandTaper));
  return c * c;
}

// The plane at z from the aperture's spectrum, which it takes over: the E_x and E_y buffers
// become the plane's (the spectrum is left empty). With roomMm > 0 the waves whose shift
// z kx / |kz| or z ky / |kz| along an axis reaches roomMm are dropped, those past half of it
// weighted down (the band-limited angular spectrum: a wave that would leave the window within z
// would come back in from the other side), and the share of the propagating power so taken is
// counted: the plane carries the weighted power w^2 of each wave.
FieldPlane Synthesize(ApertureSpectrum& s, const ApertureField& field, double z, double roomMm, unsigned threads) {
  const int m = s.m;
  const std::size_t count = static_cast<std::size_t>(m) * static_cast<std::size_t>(m);
  SpectrumBuffer bx = std::move(s.ex), by = std::move(s.ey), bz(m);
  const bool h = s.model == ApertureModel::Huygens;
  std::vector<double> rowKept(static_cast<std::size_t>(m), 0.0), rowDropped(static_cast<std::size_t>(m), 0.0);
  const bool limited = roomMm > 0.0 && z > 0.0;
  ForEachRow(m, threads, [&](int p) {
    const double kx = s.Kx(p);
    double kept = 0.0, dropped = 0.0;
    for (int q = 0; q < m; ++q) {
      const double ky = s.Kx(q);
      const std::size_t at = At(p, q, m);
      const std::complex<double> kz = Kz(s.k, kx, ky);
      const Vector3 e = FrontWave(s.model, s.k, kx, ky, kz, bx[at], by[at], h ? s.hx[at] : std::complex<double>(),
                                  h ? s.hy[at] : std::complex<double>());
      const bool propagating = kz.imag() == 0.0 && kz.real() != 0.0;
      // The Poynting flux of the wave through the plane, as radiate/aperture.h's
      // PropagatingPowerW sums it.
      const double flux = propagating ? (std::norm(e.x) + std::norm(e.y) + std::norm(e.z)) * (kz.real() / s.k) : 0.0;
      // Across the circle kx^2 + ky^2 = k^2 the same bound on |kz| drops the evanescent waves
      // just beyond it: they barely decay within z, and their E_z, (kx A_x + ky A_y) / kz, grows
      // without bound as |kz| goes to 0, a wave filling the whole window that a finer spectral
      // grid would sample differently (the continuation of the grazing waves dropped above).
      const double kzSize = std::fabs(kz.real()) + std::fabs(kz.imag());
      const double w = limited ? BandWeight(z * std::max(std::fabs(kx), std::fabs(ky)), roomMm * kzSize) : 1.0;
      if (w == 0.0) {
        dropped += flux;
        bx[at] = by[at] = bz[at] = std::complex<double>();
        continue;
      }
      kept += w * w * flux;
      dropped += (1.0 - w * w) * flux;
      // e^{-j kz z}: a phase for a propagating wave, e^{-|kz| z} for an evanescent one (0 once
      // it is below the smallest double, without the slow underflow of exp).
      std::complex<double> f(1.0);
      if (z != 0.0) {
        if (kz.imag() == 0.0) {
          f = std::polar(1.0, -kz.real() * z);
        } else {
          const double decay = -kz.imag() * z;
          f = decay > 700.0 ? 0.0 : std::exp(-decay);
        }
      }
      if (w != 1.0) f *= w;
      bx[at] = e.x * f;
      by[at] = e.y * f;
      bz[at] = e.z * f;
    }
    rowKept[static_cast<std::size_t>(p)] = kept;
    rowDropped[static_cast<std::size_t>(p)] = dropped;
  });
  s.hx = SpectrumBuffer();
  s.hy = SpectrumBuffer();
  s.m = 0;  // taken over: a later plane transforms the aperture anew
  Fft2d(bx, FftSign::Minus, threads);
  Fft2d(by, FftSign::Minus, threads);
  Fft2d(bz, FftSign::Minus, threads);

  FieldPlane plane;
  plane.model = s.model;
  plane.m = m;
  plane.cellMm = s.cellMm;
  plane.zMm = z;
  plane.frequencyGhz = field.frequencyGhz;
  // The aperture sat at points 0 .. N - 1; the window is turned so that it sits in the middle.
  const int offset = (m - s.n) / 2;
  plane.centerX = s.centerX + offset;
  plane.centerY = s.centerY + offset;
  // The vectors' zeroing touches every page (64 MiB each at M = 2048): the three side by side.
  // A failed allocation on a helper thread comes back here as the caller's bad_alloc.
  {
    bool short0 = false, short1 = false;
    const auto grow = [count](std::vector<std::complex<double>>& v, bool& failed) {
      try {
        v.resize(count);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    };
    std::thread ex([&] { grow(plane.ex, short0); }), ey([&] { grow(plane.ey, short1); });
    bool short2 = false;
    grow(plane.ez, short2);
    ex.join();
    ey.join();
    if (short0 || short1 || short2) throw std::bad_alloc();
  }
  const double norm = 1.0 / (static_cast<double>(m) * static_cast<double>(m));
  ForEachRow(m, threads, [&](int i) {
    const int si = ((i - offset) % m + m) % m;
    for (int j = 0; j < m; ++j) {
      const int sj = ((j - offset) % m + m) % m;
      const std::size_t from = At(si, sj, m);
      const std::size_t to = At(i, j, m);
      plane.ex[to] = bx[from] * norm;
      plane.ey[to] = by[from] * norm;
      plane.ez[to] = bz[from] * norm;
    }
  });
  const int band = BandWidth(m);
  std::vector<double> rowPeak(static_cast<std::size_t>(m), 0.0), rowEdge(static_cast<std::size_t>(m), 0.0);
  ForEachRow(m, threads, [&](int i) {
    double peak = 0.0, edge = 0.0;
    for (int j = 0; j < m; ++j) {
      const std::size_t at = At(i, j, m);
      const double a = std::norm(plane.ex[at]) + std::norm(plane.ey[at]) + std::norm(plane.ez[at]);
      peak = std::max(peak, a);
      if (i < band || j < band || i >= m - band || j >= m - band) edge = std::max(edge, a);
    }
    rowPeak[static_cast<std::size_t>(i)] = peak;
    rowEdge[static_cast<std::size_t>(i)] = edge;
  });
  const double peak = *std::max_element(rowPeak.begin(), rowPeak.end());
  const double edge = *std::max_element(rowEdge.begin(), rowEdge.end());
  plane.peak = std::sqrt(peak);
  plane.edgeLevel = peak > 0.0 ? std::sqrt(edge / peak) : 0.0;
  double kept = 0.0, dropped = 0.0;
  for (int p = 0; p < m; ++p) {
    kept += rowKept[static_cast<std::size_t>(p)];
    dropped += rowDropped[static_cast<std::size_t>(p)];
  }
  const double scale = s.cellMm / m;
  plane.propagatingPowerW = kept * scale * scale / FreeSpaceImpedanceOhm();
  plane.droppedPowerFraction = kept + dropped > 0.0 ? dropped / (kept + dropped) : 0.0;
  plane.bandLimited = limited;
  return plane;
}

}  // namespace

std::variant<FieldPlane, Failure> PropagateToPlane(const ApertureField& field, ApertureModel model,
                                                   const PlaneRequest& request) {
  if (auto f = CheckAperture(field, model)) return *f;
  if (!(request.zMm >= 0.0) || !std::isfinite(request.zMm)) {
    return InputFailure("--z", "the distance from the open end must be 0 or more mm");
  }
  if (request.padding != 0 && (request.padding < field.n || request.padding > kMaxPadding)) {
    return InputFailure("--padding", "the padded grid must have from " + std::to_string(field.n) +
                                         " (the aperture's grid) to " + std::to_string(kMaxPadding) + " points a side");
  }
  try {
    // The spectrum's E_x, E_y (and H_x, H_y) and the plane's E_z; E_x and E_y become the plane's.
    const int buffers = model == ApertureModel::Huygens ? 5 : 3;
    const bool given = request.padding != 0;
    const bool limit = request.bandLimit == BandLimit::On || (request.bandLimit == BandLimit::Default && !given);
    if (given) {
      ApertureSpectrum s = TransformAperture(field, model, request.padding, request.threads);
      FieldPlane plane = Synthesize(s, field, request.zMm, limit ? BandRoomMm(s) : 0.0, request.threads);
      plane.bufferBytes = static_cast<std::size_t>(buffers) * At(request.padding, 0, request.padding) * 16u;
      return plane;
    }
    // Twice the grid resolves the spectrum finely enough to read its widest angle.
    int m = FastFftSize(2 * field.n);
    ApertureSpectrum s = TransformAperture(field, model, m, request.threads);
    const double spread = request.zMm * SpreadTangent(s, request.threads) / field.cellMm;
    const double wanted = field.n + 2.0 * spread + 2.0 * BandWidth(field.n);
    // The window grows to 4 times the grid's side, at most kMaxAutomaticPadding (or twice the
    // grid when that is larger): a pattern that still reaches the edge there is reported with
    // its edge level rather than grown without bound.
    const int cap = std::max(FastFftSize(2 * field.n), std::min(kMaxAutomaticPadding, FastFftSize(4 * field.n)));
    m = std::min(cap, FastFftSize(static_cast<int>(std::min<double>(std::ceil(wanted), cap))));
    m = std::max(m, s.m);
    for (;;) {
      if (m != s.m) s = TransformAperture(field, model, m, request.threads);
      FieldPlane plane = Synthesize(s, field, request.zMm, limit ? BandRoomMm(s) : 0.0, request.threads);
      if ((plane.edgeLevel <= kWrapLimit && plane.droppedPowerFraction <= kDroppedPowerLimit) || m >= cap) {
        plane.paddingChosen = true;
        plane.bufferBytes = static_cast<std::size_t>(buffers) * At(m, 0, m) * 16u;
        return plane;
      }
      m = std::min(cap, FastFftSize(2 * m));
    }
  } catch (const std::bad_alloc&) {
    return Failure{FailureKind::Memory, "--padding", "not enough memory for the padded transforms"};
  }
}

ApertureField PlaneAsAperture(const FieldPlane& plane) {
  ApertureField a;
  a.n = plane.m;
  a.cellMm = plane.cellMm;
  a.centerX = plane.centerX;
  a.centerY = plane.centerY;
  a.frequencyGhz = plane.frequencyGhz;
  a.ex = plane.ex;
  a.ey = plane.ey;
  return a;
}

double PlanePropagatingPowerW(const FieldPlane& plane, unsigned threads) {
  const ApertureSpectrum s = TransformAperture(PlaneAsAperture(plane), ApertureModel::Flanged, plane.m, threads);
  return PropagatingPowerW(s, threads);
}

}  // namespace tavora::radiate
