#pragma once
// The one rounding of a number to a 16-bit whole number, as the grid side and the radial
// mode number are held: to the nearest whole number, halves to the even neighbour
// (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), independent of the process's rounding mode.

#include <cmath>
#include <optional>

namespace tavora {

// Nothing for a value that is not finite or rounds outside -32768 .. 32767.
inline std::optional<int> RoundToInt16HalfEven(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  // v - trunc(v) is exact, and so is v / 2 for a value with a fractional half.
  const double whole = std::fabs(v - std::trunc(v)) == 0.5 ? 2.0 * std::round(v / 2.0) : std::round(v);
  if (whole < -32768.0 || whole > 32767.0) return std::nullopt;
  return static_cast<int>(whole);
}

}  // namespace tavora
