#include "modemath/bessel.h"

#include <cmath>

namespace tavora {

int MillerStartOrder(double x) {
  // The four rules are tested in this order and a later rule that holds overrides an
  // earlier one: at x = 10 both of the last two hold and N = 29, not 30.
  double n = 0.0;
  if (x >= 0.0001 && x < 0.1) n = 5.0;
  if (x >= 0.1 && x < 1.0) n = std::floor(6.0 + 7.0 * x);
  if (x >= 1.0 && x <= 10.0) n = std::floor(10.0 + 2.0 * x);
  if (x >= 10.0 && x <= 100.0) n = std::floor(16.0 + 1.3 * x);
  return static_cast<int>(n);
}

double MillerRecurrence(double x, int startOrder, double* t) {
  const int top = startOrder;
  double a = 0.0;
  double b = 1e-20;
  t[top] = a;
  t[top - 1] = b;
  for (int i = 1; i <= top - 1; ++i) {
    const int k = top - i;
    const double c = ((2.0 * k) * b) / x - a;
    a = b;
    b = c;
    t[k - 1] = c;
  }
  // The even terms are summed upwards, as the normalisation identity is written.
  double s = 0.0;
  for (int j = 2; j <= top; j += 2) s = s + 2.0 * t[j];
  return t[0] + s;
}

double BesselSmallArgument(double n, double x) {
  if (n == 0.0) return 1.0;
  if (x <= 1e-20) return 0.0;
  const double h = 0.5 * x;
  double r = 1.0;
  // Once the product has underflowed to 0 it stays 0, so the loop may stop there.
  for (double i = 1.0; i <= n && r != 0.0; i += 1.0) r = (h / i) * r;
  return r;
}

bool BesselJ(double n, double x, double& result) {
  // Written so that a NaN argument also fails it: it has no start order and would run the
  // recurrence below the work array.
  if (!(x >= 0.0 && x <= 100.0)) return false;
  // Negative and non-whole orders are outside the method; they give no value rather than
  // index the work array out of its bounds.
  if (!(n >= 0.0) || n != std::floor(n)) return false;
  if (x < kSmallArgument) {
    result = BesselSmallArgument(n, x);
    return true;
  }
  const int startOrder = MillerStartOrder(x);
  if (startOrder < n) return false;
  double t[kMaxStartOrder + 1];
  const double sum = MillerRecurrence(x, startOrder, t);
  result = t[static_cast<int>(n)] / sum;
  return true;
}

}  // namespace tavora
