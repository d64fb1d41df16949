#include "modemath/intensitycontent.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "common/constants.h"

namespace tavora {
namespace {

using Complex = std::complex<double>;

// The points are summed in blocks of this many, each block's sums added in block order to the
// total (fewer roundings on long sums than one running sum). Each start of the fit runs on one
// thread, the starts side by side, so that the result is the same whatever the thread count.
constexpr std::size_t kBlock = 512;

// Runs body(w) for w = 0 .. count - 1 on up to threads threads (0: every core).
template <typename Body>
void ForEachPiece(std::size_t count, unsigned threads, const Body& body) {
  unsigned t = threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : threads;
  t = static_cast<unsigned>(std::min<std::size_t>(t, std::max<std::size_t>(1, count)));
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t w = next++; w < count; w = next++) body(w);
  };
  std::vector<std::thread> pool;
  for (unsigned k = 1; k < t; ++k) pool.emplace_back(worker);
  worker();
  for (std::thread& thread : pool) thread.join();
}

// One plane as the fit sees it: the images scaled to a mean of 1 and the basis fields.
struct FitPlane {
  std::size_t points = 0;
  bool components = false;  // |E_x|^2 and |E_y|^2 rather than |E|^2
  std::vector<double> total, ix, iy;
  std::vector<Complex> bx, by;  // point i, mode k at i * K + k
};

struct Block {
  std::size_t plane, begin, end;
};

// The least-squares problem over the parameters: Re c_k for every k, Im c_k for every k but
// the one held real.
class IntensityFit {
 public:
  IntensityFit(const std::vector<FitPlane>& planes, std::size_t modes) : planes_(planes), k_(modes) {
    for (std::size_t p = 0; p < planes.size(); ++p) {
      for (std::size_t b = 0; b < planes[p].points; b += kBlock)
        blocks_.push_back({p, b, std::min(planes[p].points, b + kBlock)});
    }
  }

  // The sum of squared residuals of coefficients c, with per-plane parts when asked.
  double Cost(const std::vector<Complex>& c, std::vector<double>* perPlane = nullptr) const {
    std::vector<double> parts(blocks_.size());
    for (std::size_t w = 0; w < blocks_.size(); ++w) {
      const Block& b = blocks_[w];
      const FitPlane& plane = planes_[b.plane];
      double sum = 0;
      for (std::size_t i = b.begin; i < b.end; ++i) {
        Complex ex, ey;
        Fields(plane, i, c, ex, ey);
        if (plane.components) {
          const double rx = std::norm(ex) - plane.ix[i], ry = std::norm(ey) - plane.iy[i];
          sum += rx * rx + ry * ry;
        } else {
          const double r = std::norm(ex) + std::norm(ey) - plane.total[i];
          sum += r * r;
        }
      }
      parts[w] = sum;
    }
    double cost = 0;
    if (perPlane) perPlane->assign(planes_.size(), 0.0);
    for (std::size_t w = 0; w < blocks_.size(); ++w) {
      cost += parts[w];
      if (perPlane) (*perPlane)[blocks_[w].plane] += parts[w];
    }
    return cost;
  }

  // J^T J (upper triangle, n x n) and J^T r of the 2K columns (Re c_k, Im c_k), and the cost.
  double Normal(const std::vector<Complex>& c, std::vector<double>& jtj, std::vector<double>& jtr) const {
    const std::size_t n = 2 * k_;
    jtj.assign(n * n, 0.0);
    jtr.assign(n, 0.0);
    double cost = 0;
    // One block's sums at a time, added in block order: the memory of one n x n matrix more,
    // whatever the number of points.
    std::vector<double> a, g;
    for (const Block& b : blocks_) {
      const FitPlane& plane = planes_[b.plane];
      a.assign(n * n, 0.0);
      g.assign(n, 0.0);
      std::vector<double> row(n), rowY(n);
      double sum = 0;
      const auto add = [&](const std::vector<double>& j, double r) {
        for (std::size_t u = 0; u < n; ++u) {
          const double ju = j[u];
          if (ju == 0.0) continue;
          g[u] += ju * r;
          double* line = a.data() + u * n;
          for (std::size_t v = u; v < n; ++v) line[v] += ju * j[v];
        }
        sum += r * r;
      };
      for (std::size_t i = b.begin; i < b.end; ++i) {
        Complex ex, ey;
        Fields(plane, i, c, ex, ey);
        const Complex* bx = plane.bx.data() + i * k_;
        const Complex* by = plane.by.data() + i * k_;
        // d|E|^2 / d Re c_k = 2 Re(conj(E) . B_k), d / d Im c_k = -2 Im(conj(E) . B_k).
        if (plane.components) {
          for (std::size_t k = 0; k < k_; ++k) {
            const Complex sx = std::conj(ex) * bx[k], sy = std::conj(ey) * by[k];
            row[k] = 2.0 * sx.real();
            row[k_ + k] = -2.0 * sx.imag();
            rowY[k] = 2.0 * sy.real();
            rowY[k_ + k] = -2.0 * sy.imag();
          }
          add(row, std::norm(ex) - plane.ix[i]);
          add(rowY, std::norm(ey) - plane.iy[i]);
        } else {
          for (std::size_t k = 0; k < k_; ++k) {
            const Complex s = std::conj(ex) * bx[k] + std::conj(ey) * by[k];
            row[k] = 2.0 * s.real();
            row[k_ + k] = -2.0 * s.imag();
          }
          add(row, std::norm(ex) + std::norm(ey) - plane.total[i]);
        }
      }
      for (std::size_t q = 0; q < n * n; ++q) jtj[q] += a[q];
      for (std::size_t q = 0; q < n; ++q) jtr[q] += g[q];
      cost += sum;
    }
    return cost;
  }

  std::size_t Modes() const { return k_; }

 private:
  void Fields(const FitPlane& plane, std::size_t i, const std::vector<Complex>& c, Complex& ex, Complex& ey) const {
    const Complex* bx = plane.bx.data() + i * k_;
    const Complex* by = plane.by.data() + i * k_;
    ex = 0.0;
    ey = 0.0;
    for (std::size_t k = 0; k < k_; ++k) {
      ex += c[k] * bx[k];
      ey += c[k] * by[k];
    }
  }

  const std::vector<FitPlane>& planes_;
  std::size_t k_;
  std::vector<Block> blocks_;
};

// Solves the symmetric positive system a x = b (upper triangle of a used) by Cholesky; false
// when it is not positive definite.
bool SolveCholesky(std::vector<double> a, std::vector<double>& x, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) {
    double d = a[j * n + j];
    for (std::size_t k = 0; k < j; ++k) d -= a[k * n + j] * a[k * n + j];
    if (!(d > 0.0)) return false;
    d = std::sqrt(d);
    a[j * n + j] = d;
    for (std::size_t i = j + 1; i < n; ++i) {
      double s = a[j * n + i];
      for (std::size_t k = 0; k < j; ++k) s -= a[k * n + j] * a[k * n + i];
      a[j * n + i] = s / d;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {  // U^T y = b
    double s = x[i];
    for (std::size_t k = 0; k < i; ++k) s -= a[k * n + i] * x[k];
    x[i] = s / a[i * n + i];
  }
  for (std::size_t i = n; i-- > 0;) {  // U x = y
    double s = x[i];
    for (std::size_t k = i + 1; k < n; ++k) s -= a[i * n + k] * x[k];
    x[i] = s / a[i * n + i];
  }
  return true;
}

struct Solution {
  std::vector<Complex> c;
  double cost = 0;
  int iterations = 0;
  bool converged = false;
};

// Turns c so that its largest coefficient is real and positive (the intensities do not change)
// and returns that coefficient's index.
std::size_t HoldLargestReal(std::vector<Complex>& c) {
  std::size_t largest = 0;
  for (std::size_t q = 0; q < c.size(); ++q) {
    if (std::abs(c[q]) > std::abs(c[largest])) largest = q;
  }
  if (std::abs(c[largest]) > 0.0) {
    const Complex turn = std::conj(c[largest]) / std::abs(c[largest]);
    for (Complex& v : c) v *= turn;
    c[largest] = std::abs(c[largest]);
  }
  return largest;
}

// Levenberg-Marquardt from c. The common phase, which no intensity shows, is fixed by holding
// the largest coefficient real: the one held is chosen again at every step, so that a start
// far from the answer does not hold a coefficient that the fit drives to 0.
Solution Iterate(const IntensityFit& fit, std::vector<Complex> c, int maxIterations) {
  const std::size_t k = fit.Modes(), n = 2 * k, m = n - 1;
  Solution s;
  double lambda = 1e-3;
  std::vector<double> jtj, jtr;
  std::size_t fixed = HoldLargestReal(c);
  double cost = fit.Normal(c, jtj, jtr);
  for (s.iterations = 0; s.iterations < maxIterations; ++s.iterations) {
    std::vector<std::size_t> free;  // the parameters that move
    for (std::size_t q = 0; q < n; ++q) {
      if (q != k + fixed) free.push_back(q);
    }
    std::vector<double> a(m * m), g(m);
    for (std::size_t u = 0; u < m; ++u) {
      g[u] = -jtr[free[u]];
      for (std::size_t v = u; v < m; ++v) a[u * m + v] = jtj[free[u] * n + free[v]];
    }
    double largestDiagonal = 0;
    for (std::size_t u = 0; u < m; ++u) largestDiagonal = std::max(largestDiagonal, a[u * m + u]);
    bool stepped = false, done = false;
    while (!stepped) {
      std::vector<double> damped = a, step = g;
      for (std::size_t u = 0; u < m; ++u) damped[u * m + u] += lambda * std::max(a[u * m + u], 1e-12 * largestDiagonal);
      if (!SolveCholesky(damped, step, m)) {
        lambda *= 4.0;
      } else {
        std::vector<Complex> trial = c;
        double stepSize = 0, largest = 0;
        for (std::size_t u = 0; u < m; ++u) {
          const std::size_t q = free[u];
          if (q < k) {
            trial[q] += step[u];
          } else {
            trial[q - k] += Complex(0.0, step[u]);
          }
          stepSize = std::max(stepSize, std::fabs(step[u]));
        }
        for (const Complex& v : c) largest = std::max(largest, std::abs(v));
        const double trialCost = fit.Cost(trial);
        if (trialCost < cost) {
          const bool small = cost - trialCost < 1e-10 * cost || stepSize <= 1e-9 * largest;
          c = std::move(trial);
          lambda = std::max(lambda / 3.0, 1e-15);
          stepped = true;
          if (small) done = true;
        } else if (stepSize <= 1e-9 * largest) {
          done = true;  // the step is below the coefficients' last digits: nothing left to gain
          break;
        } else {
          lambda *= 4.0;
        }
      }
      if (lambda > 1e12) {
        done = true;
        break;
      }
    }
    if (done) {
      s.converged = true;
      ++s.iterations;
      break;
    }
    fixed = HoldLargestReal(c);
    cost = fit.Normal(c, jtj, jtr);
  }
  s.cost = fit.Cost(c);
  s.c = std::move(c);
  return s;
}

}  // namespace

double PropagationConstantPerMm(const GuideMode& mode, double diameterMm, double frequencyGhz) {
  const ModeAmplitudes a = UnitPowerAmplitudes(mode, diameterMm, frequencyGhz);
  if (!(a.q > 0.0)) return 0.0;
  const double k0 = 2.0 * kFullPi * frequencyGhz * 1e9 / (kSiLightSpeed * 1e3);  // rad/mm
  return a.q * k0;
}

std::vector<int> EqualBetaGroups(const std::vector<GuideMode>& modes, double, double) {
  // beta depends on the mode through u alone: equal u, equal beta at every frequency.
  std::vector<int> group(modes.size(), 0);
  int groups = 0;
  for (std::size_t k = 0; k < modes.size(); ++k) {
    for (std::size_t l = 0; l < k && group[k] == 0; ++l) {
      if (std::fabs(modes[l].u - modes[k].u) <= 1e-9 * modes[k].u) group[k] = group[l];
    }
    if (group[k] == 0) group[k] = ++groups;
  }
  return group;
}

GuideSectionFields::GuideSectionFields(std::vector<GuideMode> modes, double diameterMm, double frequencyGhz,
                                       unsigned threads)
    : modes_(std::move(modes)), diameterMm_(diameterMm), frequencyGhz_(frequencyGhz), threads_(threads) {}

void GuideSectionFields::Fields(const IntensityPlane& plane, std::vector<Complex>& ex, std::vector<Complex>& ey) const {
  const std::size_t k = modes_.size(), points = plane.xMm.size();
  ex.assign(points * k, 0.0);
  ey.assign(points * k, 0.0);
  ForEachPiece(k, threads_, [&](std::size_t mode) {
    const ModeAmplitudes a = UnitPowerAmplitudes(modes_[mode], diameterMm_, frequencyGhz_);
    const double beta = PropagationConstantPerMm(modes_[mode], diameterMm_, frequencyGhz_);
    const Complex phase = std::polar(1.0, -beta * plane.zMm);
    for (std::size_t i = 0; i < points; ++i) {
      const ModeFieldPoint f =
          UnitPowerModeField(modes_[mode], a, diameterMm_, frequencyGhz_, plane.xMm[i], plane.yMm[i]);
      ex[i * k + mode] = f.ex * phase;
      ey[i * k + mode] = f.ey * phase;
    }
  });
}

std::variant<IntensityContent, Failure> DecomposeIntensity(const std::vector<IntensityPlane>& planes,
                                                           const std::vector<const PlaneModeFields*>& fields,
                                                           const std::vector<GuideMode>& modes, double diameterMm,
                                                           double frequencyGhz, const IntensityFitOptions& options) {
  if (planes.empty()) return InputFailure("", "no planes given");
  if (planes.size() != fields.size()) return InputFailure("", "each plane needs its operator, one for each");
  for (std::size_t p = 0; p < planes.size(); ++p) {
    const IntensityPlane& in = planes[p];
    const std::size_t points = in.xMm.size();
    const bool total = in.total.size() == points && in.ix.empty() && in.iy.empty();
    const bool parts = in.total.empty() && in.ix.size() == points && in.iy.size() == points;
    if (points == 0 || in.yMm.size() != points || (!total && !parts)) {
      return InputFailure("", "plane " + std::to_string(p + 1) + " has no points or not one intensity for each");
    }
  }
  if (modes.empty()) return InputFailure("--modes", "no modes to fit");
  for (const GuideMode& mode : modes) {
    if (!(PropagationConstantPerMm(mode, diameterMm, frequencyGhz) > 0.0)) {
      return InputFailure("--modes", std::string(PolarizationCodeOf(mode)) + std::to_string(mode.m) + "," +
                                         std::to_string(mode.n) +
                                         " does not propagate in this guide at this frequency");
    }
  }
  const std::size_t k = modes.size();
  // The images scaled to a mean of 1 over all planes, so that the fit's numbers are near 1.
  double sum = 0;
  std::size_t count = 0;
  for (const IntensityPlane& p : planes) {
    for (const double v : p.total) sum += v;
    for (std::size_t i = 0; i < p.ix.size(); ++i) sum += p.ix[i] + p.iy[i];
    count += p.xMm.size();
  }
  if (!(sum > 0.0) || !std::isfinite(sum))
    return RefusedFailure("the images hold no intensity (their sum is not above 0)");
  const double scale = sum / static_cast<double>(count);
  std::vector<FitPlane> fit(planes.size());
  for (std::size_t p = 0; p < planes.size(); ++p) {
    const IntensityPlane& in = planes[p];
    FitPlane& f = fit[p];
    f.points = in.xMm.size();
    f.components = in.total.empty();
    for (const double v : in.total) f.total.push_back(v / scale);
    for (const double v : in.ix) f.ix.push_back(v / scale);
    for (const double v : in.iy) f.iy.push_back(v / scale);
    fields[p]->Fields(in, f.bx, f.by);
  }
  const std::vector<int> group = EqualBetaGroups(modes, diameterMm, frequencyGhz);
  const int groups = *std::max_element(group.begin(), group.end());

  // The group whose mean pattern fits the images best alone: the strongest.
  int main = 1;
  {
    double best = -1;
    for (int g = 1; g <= groups; ++g) {
      double ir = 0, rr = 0;
      for (const FitPlane& f : fit) {
        for (std::size_t i = 0; i < f.points; ++i) {
          double r = 0;
          for (std::size_t q = 0; q < k; ++q) {
            if (group[q] == g) r += std::norm(f.bx[i * k + q]) + std::norm(f.by[i * k + q]);
          }
          ir += r * (f.components ? f.ix[i] + f.iy[i] : f.total[i]);
          rr += r * r;
        }
      }
      const double explained = rr > 0.0 ? ir * ir / rr : 0.0;  // the part of sum I^2 it removes
      if (explained > best) best = explained, main = g;
    }
  }
  std::vector<std::size_t> members;
  for (std::size_t q = 0; q < k; ++q) {
    if (group[q] == main) members.push_back(q);
  }
  std::vector<std::vector<Complex>> starts;
  for (const std::size_t a : members) {
    std::vector<Complex> c(k, 0.0);
    c[a] = 1.0;
    starts.push_back(c);
    for (const std::size_t b : members) {
      if (b <= a) continue;
      for (const Complex w : {Complex(0, 1), Complex(0, -1), Complex(1, 0), Complex(-1, 0)}) {
        std::vector<Complex> pair(k, 0.0);
        pair[a] = 1.0 / std::sqrt(2.0);
        pair[b] = w / std::sqrt(2.0);
        starts.push_back(pair);
      }
    }
  }
  // Each start scaled so that the model's intensity matches the images' in the mean square.
  for (std::size_t w = 0; w < starts.size(); ++w) {
    std::vector<Complex>& c = starts[w];
    double mi = 0, mm = 0;
    for (const FitPlane& f : fit) {
      for (std::size_t i = 0; i < f.points; ++i) {
        Complex ex, ey;
        for (std::size_t q = 0; q < k; ++q) ex += c[q] * f.bx[i * k + q], ey += c[q] * f.by[i * k + q];
        const double v = std::norm(ex) + std::norm(ey);
        mi += v * (f.components ? f.ix[i] + f.iy[i] : f.total[i]);
        mm += v * v;
      }
    }
    const double s = mm > 0.0 && mi > 0.0 ? std::sqrt(mi / mm) : 1.0;
    for (Complex& v : c) v *= s;
  }
  // The starts side by side, each on one thread: the same numbers whatever the thread count.
  const IntensityFit problem(fit, k);
  std::vector<Solution> solutions(starts.size());
  ForEachPiece(starts.size(), options.threads,
               [&](std::size_t w) { solutions[w] = Iterate(problem, starts[w], options.maxIterations); });
  Solution best = solutions.front();
  for (const Solution& s : solutions) {
    if (s.cost < best.cost) best = s;
  }

  IntensityContent content;
  content.starts = static_cast<int>(starts.size());
  content.iterations = best.iterations;
  content.converged = best.converged;
  std::size_t strongest = 0;
  for (std::size_t q = 0; q < k; ++q) {
    if (std::abs(best.c[q]) > std::abs(best.c[strongest])) strongest = q;
  }
  const Complex turn =
      std::abs(best.c[strongest]) > 0.0 ? std::conj(best.c[strongest]) / std::abs(best.c[strongest]) : Complex(1.0);
  content.groupPowerW.assign(static_cast<std::size_t>(groups), 0.0);
  content.groupFraction.assign(static_cast<std::size_t>(groups), 0.0);
  for (std::size_t q = 0; q < k; ++q) {
    IntensityModeRow row;
    row.mode = modes[q];
    row.amplitude = best.c[q] * turn * std::sqrt(scale);
    row.powerW = std::norm(row.amplitude);
    row.phaseDeg = row.powerW > 0.0 ? std::arg(row.amplitude) * 180.0 / kFullPi : 0.0;
    if (row.phaseDeg <= -180.0) row.phaseDeg += 360.0;
    row.group = group[q];
    content.totalPowerW += row.powerW;
    content.groupPowerW[static_cast<std::size_t>(group[q] - 1)] += row.powerW;
    content.modes.push_back(row);
  }
  for (IntensityModeRow& row : content.modes) {
    row.fraction = content.totalPowerW > 0.0 ? row.powerW / content.totalPowerW : 0.0;
  }
  for (std::size_t g = 0; g < content.groupPowerW.size(); ++g) {
    content.groupFraction[g] = content.totalPowerW > 0.0 ? content.groupPowerW[g] / content.totalPowerW : 0.0;
  }
  std::stable_sort(content.modes.begin(), content.modes.end(),
                   [](const IntensityModeRow& a, const IntensityModeRow& b) { return a.powerW > b.powerW; });
  std::vector<double> perPlane;
  problem.Cost(best.c, &perPlane);
  for (std::size_t p = 0; p < fit.size(); ++p) {
    double image = 0;
    for (const double v : fit[p].total) image += v * v;
    for (std::size_t i = 0; i < fit[p].ix.size(); ++i)
      image += fit[p].ix[i] * fit[p].ix[i] + fit[p].iy[i] * fit[p].iy[i];
    content.planeResidual.push_back(image > 0.0 ? std::sqrt(perPlane[p] / image) : 0.0);
  }
  return content;
}

}  // namespace tavora
