#pragma once
// A basis of modes typed by name: "TE22,6 TE21,6 OTE19,7 TM1,1", separated by blanks or ';'.
// A name without its variant (TE22,6) stands for both angular variants, O and X, for m >= 1,
// and for the one non-zero variant for m = 0 (OTE0n, XTM0n); OTE, XTE, OTM, XTM name one.
// Every mode must propagate in the guide at the frequency (its u from the wide table of zeros
// below 100).

#include <string>
#include <variant>
#include <vector>

#include "common/failure.h"
#include "modemath/modefield.h"

namespace tavora {

// subject names the option or argument in a failure ("--modes").
std::variant<std::vector<GuideMode>, Failure> ModesOfNames(const std::string& names, double diameterMm,
                                                           double frequencyGhz, const std::string& subject);

// "OTE22,6".
std::string ModeName(const GuideMode& mode);

}  // namespace tavora
