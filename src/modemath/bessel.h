#pragma once
// J_n(x), the Bessel function of the first kind, for whole orders n >= 0 and arguments
// 0 <= x <= 100, by Miller's method: a downward three-term recurrence from a tiny seed at a
// start order that grows with x, normalised with J_0 + 2 (J_2 + J_4 + ...) = 1. Below
// x = 0.0001 the leading term of the power series is used instead.
//
// Accuracy: for n below the start order the result agrees with J_n(x) to within 5e-10
// absolute; at the start order itself the result is the seed, exactly 0.
//
// The field maps depend on every rounding of this routine, so the arithmetic below is kept
// in exactly the order written; do not "simplify" it.

namespace tavora {

// Highest start order of the recurrence (x = 100); the work array never needs more.
inline constexpr int kMaxStartOrder = 146;

// The argument below which the series term replaces the recurrence.
inline constexpr double kSmallArgument = 0.0001;

// Writes J_n(x) into result and returns true, or leaves result exactly as it was and
// returns false where there is no value to give: x < 0, x > 100, an order above the start
// order of x, and (a choice of ours) a negative or non-whole order.
bool BesselJ(double n, double x, double& result);

// The pieces of BesselJ, for callers that need several orders at one argument. They give
// bit for bit what BesselJ gives.

// The start order N of the recurrence for 0.0001 <= x <= 100.
int MillerStartOrder(double x);

// Runs the recurrence for 0.0001 <= x <= 100 with start order N = MillerStartOrder(x):
// fills t[0 .. N] with values proportional to J_0(x) .. J_N(x) and returns the normalising
// sum S, so that J_k(x) = t[k] / S for 0 <= k <= N. t must hold N + 1 values.
double MillerRecurrence(double x, int startOrder, double* t);

// The series term (x/2)^n / n! for 0 <= x < 0.0001 and a whole n >= 0 (1 for n = 0, 0 for
// x <= 1e-20).
double BesselSmallArgument(double n, double x);

}  // namespace tavora
