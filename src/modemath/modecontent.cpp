#include "modemath/modecontent.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

#include "common/constants.h"
#include "modemath/guidephysics.h"
#include "modemath/modechart.h"

namespace tavora {
namespace {

constexpr int kTableSteps = 4096;

struct Point {
  double s;  // r / a
  double phi;
  std::complex<double> ex, ey;
};

// J_(m-1)(u s) and J_(m+1)(u s) (J_(-1) = -J_1) and their slopes in s at s = k / kTableSteps.
struct RadialTable {
  std::vector<double> f1, d1, f2, d2;

  RadialTable(int m, double u) {
    const std::size_t size = kTableSteps + 1;
    f1.resize(size), d1.resize(size), f2.resize(size), d2.resize(size);
    const auto order = [](const std::vector<double>& j, int k) {
      return k < 0 ? -j[static_cast<std::size_t>(-k)] : j[static_cast<std::size_t>(k)];
    };
    for (std::size_t k = 0; k < size; ++k) {
      const double x = u * static_cast<double>(k) / kTableSteps;
      const std::vector<double> j = BesselOrders(m + 3, x);
      // J_v' = (J_(v-1) - J_(v+1)) / 2 for every whole v, with J_(-v) = (-1)^v J_v.
      const auto slope = [&](int v) { return u * 0.5 * (order(j, v - 1) - order(j, v + 1)); };
      f1[k] = order(j, m - 1);
      d1[k] = slope(m - 1);
      f2[k] = order(j, m + 1);
      d2[k] = slope(m + 1);
    }
  }

  // Cubic Hermite interpolation at s in [0, 1].
  void At(double s, double& j1, double& j2) const {
    const double t = std::min(std::max(s, 0.0), 1.0) * kTableSteps;
    const std::size_t i = std::min(static_cast<std::size_t>(t), static_cast<std::size_t>(kTableSteps - 1));
    const double tau = t - static_cast<double>(i);
    const double h = 1.0 / kTableSteps;
    const double a = (1.0 + 2.0 * tau) * (1.0 - tau) * (1.0 - tau);
    const double b = tau * (1.0 - tau) * (1.0 - tau) * h;
    const double c = tau * tau * (3.0 - 2.0 * tau);
    const double d = tau * tau * (tau - 1.0) * h;
    j1 = a * f1[i] + b * d1[i] + c * f1[i + 1] + d * d1[i + 1];
    j2 = a * f2[i] + b * d2[i] + c * f2[i + 1] + d * d2[i + 1];
  }
};

// The sums of one group of points of equal radius, for one m.
struct GroupSums {
  std::complex<double> p, q, px, qx;  // the O and X angular weights of E
  double cos2m = 0;                   // sum of cos(2 m phi)
};

}  // namespace

std::optional<std::string> FirstNonFinitePoint(const std::vector<std::complex<double>>& values, int n) {
  const auto finite = [](std::complex<double> v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); };
  const auto first = std::find_if_not(values.begin(), values.end(), finite);
  if (first == values.end()) return std::nullopt;
  const auto k = static_cast<std::size_t>(first - values.begin());
  const std::size_t columns = n > 0 ? static_cast<std::size_t>(n) : 1;
  const double bad = std::isfinite(first->real()) ? first->imag() : first->real();
  const char* word = std::isnan(bad) ? "nan" : bad > 0 ? "inf" : "-inf";
  const auto more =
      static_cast<std::size_t>(std::count_if(first, values.end(), [&](auto v) { return !finite(v); })) - 1;
  char text[200];
  std::snprintf(text, sizeof text, "point (i, j) = (%zu, %zu) is %s (its %s part; i along x, j along y)", k / columns,
                k % columns, word, std::isfinite(first->real()) ? "imaginary" : "real");
  std::string message = text;
  if (more > 0)
    message += ", and " + std::to_string(more) + (more == 1 ? " more point is" : " more points are") + " not finite";
  return message;
}

std::optional<std::string> CheckModeContentGrid(const TransverseFieldGrid& grid, double diameterMm) {
  const std::size_t points = static_cast<std::size_t>(grid.n) * static_cast<std::size_t>(grid.n);
  if (grid.n < 2 || grid.ex.size() != points || grid.ey.size() != points) return "EX and EY must be N x N grids";
  if (std::optional<std::string> bad = FirstNonFinitePoint(grid.ex, grid.n)) return "EX: " + *bad;
  if (std::optional<std::string> bad = FirstNonFinitePoint(grid.ey, grid.n)) return "EY: " + *bad;
  if (!(grid.cellMm > 0.0) || !std::isfinite(grid.cellMm)) return "the cell size must be above 0";
  if (!(diameterMm > 0.0)) return "the diameter must be above 0";
  const double radius = diameterMm / 2.0 / grid.cellMm;  // in cells
  const double last = grid.n - 1;
  // A cell size typed with a few digits may put the circle a hair beyond the last cell.
  const double slack = 1e-3 * std::max(1.0, radius);
  if (!(grid.centerX - radius >= -slack && grid.centerX + radius <= last + slack && grid.centerY - radius >= -slack &&
        grid.centerY + radius <= last + slack)) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "the guide (radius %.6g cells of %.6g mm around %.6g, %.6g) is larger than the %d x %d grid", radius,
                  grid.cellMm, grid.centerX, grid.centerY, grid.n, grid.n);
    return std::string(text);
  }
  return std::nullopt;
}

std::vector<GuideMode> PropagatingModes(double diameterMm, double frequencyGhz, std::size_t maxModes) {
  ModeChartOptions options;
  options.table = ModeChartTable::Wide;
  std::vector<GuideMode> modes;
  for (const ModeChartEntry& e : ModeChart(diameterMm, frequencyGhz, true, ModeChartOrder::FallingCutoff, options)) {
    GuideMode mode{e.family, e.row.m, e.row.n, e.row.u, false};
    if (e.row.m == 0) {
      mode.xVariant = e.family == ModeFamily::TM;  // OTM0n and XTE0n are zero
      modes.push_back(mode);
    } else {
      modes.push_back(mode);
      mode.xVariant = true;
      modes.push_back(mode);
    }
  }
  if (maxModes > 0 && modes.size() > maxModes) modes.resize(maxModes);
  return modes;
}

ModeContent DecomposeModes(const TransverseFieldGrid& grid, double diameterMm, double frequencyGhz,
                           const std::vector<GuideMode>& modes, unsigned threads) {
  // The points inside the guide, by rising radius.
  const double radius = diameterMm / 2.0 / grid.cellMm;
  std::vector<Point> points;
  double inside = 0, outside = 0;  // <E, E> over the points inside the circle and beyond it
  for (int i = 0; i < grid.n; ++i) {
    for (int j = 0; j < grid.n; ++j) {
      const double dx = i - grid.centerX, dy = j - grid.centerY;
      const double r = std::sqrt(dx * dx + dy * dy);
      const std::size_t k =
          static_cast<std::size_t>(i) * static_cast<std::size_t>(grid.n) + static_cast<std::size_t>(j);
      if (r > radius) {
        outside += std::norm(grid.ex[k]) + std::norm(grid.ey[k]);
        continue;
      }
      const double phi = r == 0.0 ? 0.0 : std::atan2(dy, dx);
      points.push_back(Point{r / radius, phi, grid.ex[k], grid.ey[k]});
      inside += std::norm(grid.ex[k]) + std::norm(grid.ey[k]);
    }
  }
  // The whole grid's <E, E>: a field that is zero beyond the circle (as Tavora's maps are)
  // adds nothing, and its residual is that of the inside alone, to the last digit.
  const double energy = inside + outside;
  std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.s < b.s; });
  std::vector<std::size_t> groupStart;  // the first point of each run of equal radius
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (k == 0 || points[k].s != points[k - 1].s) groupStart.push_back(k);
  }
  groupStart.push_back(points.size());
  const std::size_t groups = groupStart.size() - 1;

  // The modes by m: one piece of work per m.
  std::map<int, std::vector<std::size_t>> byOrder;
  for (std::size_t k = 0; k < modes.size(); ++k) byOrder[modes[k].m].push_back(k);
  std::vector<std::pair<int, std::vector<std::size_t>>> work(byOrder.begin(), byOrder.end());

  std::vector<std::complex<double>> dots(modes.size());
  std::vector<double> norms(modes.size());
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    std::vector<GroupSums> sums(groups);
    for (std::size_t w = next++; w < work.size(); w = next++) {
      const int m = work[w].first;
      for (std::size_t g = 0; g < groups; ++g) {
        GroupSums s;
        for (std::size_t k = groupStart[g]; k < groupStart[g + 1]; ++k) {
          const Point& p = points[k];
          const std::complex<double> w1 = std::polar(1.0, (m - 1) * p.phi);
          const std::complex<double> w2 = std::polar(1.0, (m + 1) * p.phi);
          const double c1 = w1.real(), s1 = w1.imag(), c2 = w2.real(), s2 = w2.imag();
          s.p += -(p.ex * s1 + p.ey * c1);
          s.q += -p.ex * s2 + p.ey * c2;
          s.px += -p.ex * c1 + p.ey * s1;
          s.qx += -p.ex * c2 - p.ey * s2;
          s.cos2m += c1 * c2 - s1 * s2;
        }
        sums[g] = s;
      }
      for (const std::size_t k : work[w].second) {
        const GuideMode& mode = modes[k];
        const RadialTable table(m, mode.u);
        const bool te = mode.family == ModeFamily::TE;
        // <E, e> / A_E: J1 P + J2 Q (OTE), -J1 P + J2 Q (OTM), and the same with P', Q' for
        // the X variants; |e|^2 / A_E^2 = J1^2 + J2^2 -+ 2 J1 J2 cos(2 m phi).
        const double sign1 = te ? 1.0 : -1.0;
        const double crossSign = (te != mode.xVariant) ? -1.0 : 1.0;
        std::complex<double> dot;
        double norm = 0;
        for (std::size_t g = 0; g < groups; ++g) {
          double j1 = 0, j2 = 0;
          table.At(points[groupStart[g]].s, j1, j2);
          const GroupSums& s = sums[g];
          const double count = static_cast<double>(groupStart[g + 1] - groupStart[g]);
          dot += sign1 * j1 * (mode.xVariant ? s.px : s.p) + j2 * (mode.xVariant ? s.qx : s.q);
          norm += count * (j1 * j1 + j2 * j2) + crossSign * 2.0 * j1 * j2 * s.cos2m;
        }
        dots[k] = dot;
        norms[k] = norm;
      }
    }
  };
  unsigned count = threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : threads;
  count = static_cast<unsigned>(std::min<std::size_t>(count, std::max<std::size_t>(1, work.size())));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < count; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();

  ModeContent content;
  double explained = 0;  // the part of <E, E> the modes explain
  const double cellArea = grid.cellMm * grid.cellMm;
  for (std::size_t k = 0; k < modes.size(); ++k) {
    const ModeAmplitudes a = UnitPowerAmplitudes(modes[k], diameterMm, frequencyGhz);
    ModeAmplitude row;
    row.mode = modes[k];
    row.amplitude = norms[k] > 0.0 ? dots[k] / (a.ae * norms[k]) : 0.0;
    row.powerW = std::norm(row.amplitude);
    explained += std::norm(dots[k]) / (norms[k] > 0.0 ? norms[k] : 1.0);
    content.modes.push_back(row);
  }
  const double eta = kImpedanceFactor * kFullPi;  // 120 pi ohm
  content.residualPowerW = std::max(0.0, energy - explained) * cellArea / eta;
  content.outsidePowerW = outside * cellArea / eta;
  content.totalPowerW = content.residualPowerW;
  for (const ModeAmplitude& row : content.modes) content.totalPowerW += row.powerW;
  for (ModeAmplitude& row : content.modes) {
    row.fraction = content.totalPowerW > 0.0 ? row.powerW / content.totalPowerW : 0.0;
  }
  content.residualFraction = content.totalPowerW > 0.0 ? content.residualPowerW / content.totalPowerW : 0.0;
  content.outsideFraction = content.totalPowerW > 0.0 ? content.outsidePowerW / content.totalPowerW : 0.0;
  std::stable_sort(content.modes.begin(), content.modes.end(),
                   [](const ModeAmplitude& a, const ModeAmplitude& b) { return a.powerW > b.powerW; });
  return content;
}

}  // namespace tavora
