/*
 * Turns a sampled aperture field into its plane-wave spectrum and evaluates the waves it sends
 * forward. CheckAperture comes first, because TransformAperture copies n x n values per component
 * without testing sizes. The transform pads each component to m x m and records the model, cell
 * width and wave number beside the spectra. PropagatingPowerW then takes Kx and Kz for each bin,
 * has FrontWave build the full E vector, and sums the power. The H spectra are filled for the
 * Huygens model only, so readers must test the model before indexing them.
 */
#include "radiate/aperture.h"

#include <cmath>
#include <string>

#include "common/constants.h"
#include "radiate/parallel.h"

namespace tavora::radiate {

std::string_view ApertureModelCode(ApertureModel model) {
  return model == ApertureModel::Flanged ? "flanged" : "huygens";
}

std::string_view ApertureModelName(ApertureModel model) {
  return model == ApertureModel::Flanged ? "flanged aperture (tangential E, image theory)"
                                         : "unflanged Huygens aperture (E and H)";
}

// The exact inverse of ApertureModelCode, so the two must change together; matching is
// case-sensitive, and "Flanged" gives nothing.
std::optional<ApertureModel> ApertureModelFromCode(std::string_view code) {
  if (code == "flanged") return ApertureModel::Flanged;
  if (code == "huygens") return ApertureModel::Huygens;
  return std::nullopt;
}

std::optional<Failure> CheckAperture(const ApertureField& field, ApertureModel model) {
  if (field.n < 2) return InputFailure("grid", "the aperture grid must be at least 2 x 2 points");
  // Written as a negated comparison so that NaN is refused too; infinity needs the second test.
  if (!(field.cellMm > 0.0) || !std::isfinite(field.cellMm)) {
    return InputFailure("--cell-mm", "the grid cell width must be a positive number of mm");
  }
  if (!(field.frequencyGhz > 0.0) || !std::isfinite(field.frequencyGhz)) {
    return InputFailure("--frequency", "the frequency must be a positive number of GHz");
  }
  if (!std::isfinite(field.centerX) || !std::isfinite(field.centerY)) {
    return InputFailure("--center", "the guide's axis must be given as two finite numbers");
  }
  // Widened before multiplying: n = 50000 gives 2.5e9 points, too many for a 32-bit int.
  const std::size_t count = static_cast<std::size_t>(field.n) * static_cast<std::size_t>(field.n);
  const auto check = [&](const std::vector<std::complex<double>>& v, const char* name) -> std::optional<Failure> {
    if (v.size() != count) {
      return InputFailure(name, std::string(name) + " holds " + std::to_string(v.size()) + " values, not " +
                                    std::to_string(field.n) + " x " + std::to_string(field.n));
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (!std::isfinite(v[k].real()) || !std::isfinite(v[k].imag())) {
        const std::size_t n = static_cast<std::size_t>(field.n);
        // Values are stored with j running fastest: for n = 4, k = 6 is reported as point (1, 2).
        return InputFailure(name, std::string(name) + " is not a finite number at point (i, j) = (" +
                                      std::to_string(k / n) + ", " + std::to_string(k % n) + ")");
      }
    }
    return std::nullopt;
  };
  if (auto f = check(field.ex, "EX")) return f;
  if (auto f = check(field.ey, "EY")) return f;
  if (model == ApertureModel::Huygens) {
    // Tested before the sizes so that absent H gets advice on the model rather than a message
    // about a count of 0.
    if (field.hx.empty() || field.hy.empty()) {
      return InputFailure("HX",
                          "the unflanged Huygens model needs the transverse H (HX and HY) as well as E; "
                          "give them, or take the flanged model, which needs E only");
    }
    if (auto f = check(field.hx, "HX")) return f;
    if (auto f = check(field.hy, "HY")) return f;
  }
  return std::nullopt;
}

// GHz to Hz and m/s to mm/s: 30 GHz gives about 0.629 per mm.
double WaveNumberPerMm(double frequencyGhz) { return 2.0 * kFullPi * frequencyGhz * 1e9 / (kSiLightSpeed * 1e3); }

double FreeSpaceImpedanceOhm() { return kImpedanceFactor * kFullPi; }

double ApertureSpectrum::Kx(int p) const {
  // Bins from the upper half stand for negative wave numbers: for m = 8, p = 0 .. 3 stay and 4 ..
  // 7 become -4 .. -1; for m = 5, p = 3 becomes -2. The grid is square, so the same function
  // serves ky.
  const int signedP = p < (m + 1) / 2 ? p : p - m;
  return 2.0 * kFullPi * signedP / (m * cellMm);
}

namespace {

// The field in rows and columns 0 .. n - 1 of the padded grid, zeros elsewhere; row by row on
// the threads, which also spreads the first touch of the buffer's pages.
void Place(SpectrumBuffer& buffer, const std::vector<std::complex<double>>& values, int n, unsigned threads) {
  const int m = buffer.Size();
  std::complex<double>* out = buffer.Data();
  ForEachRow(m, threads, [&](int i) {
    std::complex<double>* row = out + At(i, 0, m);
    int filled = 0;
    if (i < n) {
      // Needs m >= n, or the row would be overrun. The offset is widened before multiplying, as i
      // * n may exceed an int.
      std::copy(values.begin() + static_cast<std::ptrdiff_t>(i) * n,
                values.begin() + static_cast<std::ptrdiff_t>(i + 1) * n, row);
      filled = n;
    }
    std::fill(row + filled, row + m, std::complex<double>());
  });
}

}  // namespace

// The centre is only carried along: no phase shift for it is applied to the spectra here.
ApertureSpectrum TransformAperture(const ApertureField& field, ApertureModel model, int m, unsigned threads) {
  ApertureSpectrum s;
  s.model = model;
  s.n = field.n;
  s.m = m;
  s.cellMm = field.cellMm;
  s.k = WaveNumberPerMm(field.frequencyGhz);
  s.centerX = field.centerX;
  s.centerY = field.centerY;
  s.ex = SpectrumBuffer(m);
  s.ey = SpectrumBuffer(m);
  Place(s.ex, field.ex, field.n, threads);
  Place(s.ey, field.ey, field.n, threads);
  Fft2d(s.ex, FftSign::Plus, threads, field.n);
  Fft2d(s.ey, FftSign::Plus, threads, field.n);
  if (model == ApertureModel::Huygens) {
    s.hx = SpectrumBuffer(m);
    s.hy = SpectrumBuffer(m);
    Place(s.hx, field.hx, field.n, threads);
    Place(s.hy, field.hy, field.n, threads);
    Fft2d(s.hx, FftSign::Plus, threads, field.n);
    Fft2d(s.hy, FftSign::Plus, threads, field.n);
  }
  return s;
}

// The negative imaginary root makes exp(-i kz z) decay with z: k = 5, kx = 3 gives 4, while k = 3,
// kx = 5 gives -4i.
std::complex<double> Kz(double k, double kx, double ky) {
  const double d = k * k - kx * kx - ky * ky;
  return d >= 0.0 ? std::complex<double>(std::sqrt(d), 0.0) : std::complex<double>(0.0, -std::sqrt(-d));
}

Vector3 FrontWave(ApertureModel model, double k, double kx, double ky, std::complex<double> kz, std::complex<double> ax,
                  std::complex<double> ay, std::complex<double> bx, std::complex<double> by) {
  // A wave grazing the plane (kz = 0) carries no power through it; its E_z is left at 0.
  const bool grazing = kz == std::complex<double>();
  // E_z follows from zero divergence: the wave vector times E must vanish.
  Vector3 e{ax, ay, grazing ? std::complex<double>() : -(kx * ax + ky * ay) / kz};
  if (model == ApertureModel::Flanged) return e;
  const double eta = FreeSpaceImpedanceOhm();
  const std::complex<double> jx = -by, jy = bx;  // J = z x H
  const std::complex<double> kDotJ = kx * jx + ky * jy;
  // The tangential E counts half here and the current J supplies the rest. At normal incidence
  // with Ex = 1 and Hy = 1 / eta, jx = -1 / eta and f = -eta / 2, so x becomes 0.5 + 0.5 = 1; with
  // Hy reversed it is 0.
  Vector3 h{0.5 * e.x, 0.5 * e.y, 0.5 * e.z};
  if (!grazing) {
    const std::complex<double> f = -(k * eta) / (2.0 * kz);
    h.x += f * (jx - kx * kDotJ / (k * k));
    h.y += f * (jy - ky * kDotJ / (k * k));
  }
  // Here kz has cancelled out, so this term stays finite and is added for grazing waves too.
  h.z += eta * kDotJ / (2.0 * k);
  return h;
}

double PropagatingPowerW(const ApertureSpectrum& s, unsigned threads) {
  const int m = s.m;
  // One sum per row keeps threads from sharing a total, and adding them in row order afterwards
  // keeps the rounding independent of the thread count.
  std::vector<double> rows(static_cast<std::size_t>(m), 0.0);
  const bool h = s.model == ApertureModel::Huygens;
  ForEachRow(m, threads, [&](int p) {
    const double kx = s.Kx(p);
    double sum = 0.0;
    for (int q = 0; q < m; ++q) {
      const double ky = s.Kx(q);
      const std::complex<double> kz = Kz(s.k, kx, ky);
      // Decaying and grazing waves carry no power away.
      if (kz.imag() != 0.0 || kz.real() == 0.0) continue;
      const std::size_t at = At(p, q, m);
      const Vector3 e = FrontWave(s.model, s.k, kx, ky, kz, s.ex[at], s.ey[at], h ? s.hx[at] : std::complex<double>(),
                                  h ? s.hy[at] : std::complex<double>());
      sum += (std::norm(e.x) + std::norm(e.y) + std::norm(e.z)) * (kz.real() / s.k);
    }
    rows[static_cast<std::size_t>(p)] = sum;
  });
  double sum = 0.0;
  for (const double r : rows) sum += r;
  // By Parseval, an unnormalised transform's squared sum is m * m times that of the samples;
  // dividing by it and multiplying by the cell area gives the integral over the aperture. There is
  // no factor 1/2, so amplitudes count as r.m.s.
  const double scale = s.cellMm / m;
  return sum * scale * scale / FreeSpaceImpedanceOhm();
}

}  // namespace tavora::radiate
