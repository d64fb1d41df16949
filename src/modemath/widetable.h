#pragma once
// The wide table of Bessel eigenvalues u_mn: every zero below 100 of J'_m (TE) and of J_m
// (TM), for every m and n that has one, each the double nearest to the zero. The field maps'
// Bessel values reach x <= 100, so every mode of this table can be computed.
//
// It feeds the mode chart and the commands that reach beyond the built-in table (zeros below
// 50, modemath/eigenvalue.h), which stays the lookup of the eigenvalue box: FindEigenValueUmn
// and its 642 rows are unchanged, and a row's value here may differ from the built-in one in
// the 15th digit (the built-in rows are 15-digit decimals).

#include <optional>
#include <span>

#include "modemath/eigenvalue.h"

namespace tavora {

// The rows of a family in ascending order of value.
std::span<const EigenRow> WideEigenRows(ModeFamily family);

// u_mn of the wide table, or nothing when the family has no such zero below 100.
std::optional<double> WideEigenValue(ModeFamily family, int m, int n);

// Whether the built-in table (zeros below 50) holds (m, n) of the family.
bool InBuiltInTable(ModeFamily family, int m, int n);

}  // namespace tavora
