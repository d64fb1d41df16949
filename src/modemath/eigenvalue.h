#pragma once
// The built-in table of Bessel eigenvalues u_mn of the circular waveguide: for TE modes
// the n-th positive zero of J'_m, for TM modes the n-th positive zero of J_m, every zero
// below 50 of each family.

#include <span>
#include <string_view>

#include "common/polarization.h"
#include "common/value.h"

namespace tavora {

struct EigenRow {
  int m;
  int n;
  double u;
};

// The rows of a family in their stored order (ascending value).
std::span<const EigenRow> EigenRows(ModeFamily family);

// Looks up u_mn: a polarization code (compared as a text for equality) selects the rows of
// its family, any other text none; m and n are compared as numbers for exact equality with a row's
// whole numbers. On a match umn takes the row's value; otherwise it is left exactly as it
// was.
void FindEigenValueUmn(std::string_view polarization, double m, double n, Value& umn);

}  // namespace tavora
