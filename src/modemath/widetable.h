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
#include <string>

#include "common/failure.h"
#include "modemath/eigenvalue.h"

namespace tavora {

// The rows of a family in ascending order of value.
std::span<const EigenRow> WideEigenRows(ModeFamily family);

// u_mn of the wide table, or nothing when the family has no such zero below 100.
std::optional<double> WideEigenValue(ModeFamily family, int m, int n);

// Whether the built-in table (zeros below 50) holds (m, n) of the family.
bool InBuiltInTable(ModeFamily family, int m, int n);

// The eigenvalue of a mode as the eigenvalue box looks it up: the built-in table's row when
// it has one (FindEigenValueUmn), else the wide table's; nothing when neither holds (m, n),
// m and n being compared as numbers with the rows' whole numbers. One lookup for the box,
// the tool's and the module's check of a typed eigenvalue, so that they never disagree.
std::optional<double> ModeEigenValue(ModeFamily family, double m, double n);

// "TE28,8": the family and the mode numbers as short number texts.
std::string ModeLabel(ModeFamily family, double m, double n);
// Why a mode has no eigenvalue: "TE28,30 has no eigenvalue below 100: type it" (a refusal: the
// eigenvalue box is to be typed), or, for mode numbers that name no mode, what they must be
// (a bad m or n, the box its subject).
Failure NoEigenValueFailure(ModeFamily family, double m, double n);
inline std::string NoEigenValueMessage(ModeFamily family, double m, double n) {
  return NoEigenValueFailure(family, m, n).message;
}

}  // namespace tavora
