/*
 * Looks up codes, families and variants by scanning kPolarizations, whose row order fixes both the
 * returned index and the message text.
 */
#include "common/polarization.h"

namespace tavora {

std::optional<std::size_t> PolarizationIndex(std::string_view code) {
  for (std::size_t k = 0; k < kPolarizations.size(); ++k) {
    if (kPolarizations[k].code == code) return k;
  }
  return std::nullopt;
}

std::string_view PolarizationCode(ModeFamily family, AngularVariant variant) {
  for (const Polarization& p : kPolarizations) {
    if (p.family == family && p.variant == variant) return p.code;
  }
  // Empty only for a pair that has no row.
  return {};
}

std::string PolarizationCodesText() {
  std::string text;
  for (std::size_t k = 0; k < kPolarizations.size(); ++k) {
    // With four rows, k = 1 and 2 get a comma and k = 3 gets " or ".
    if (k > 0) text += k + 1 == kPolarizations.size() ? " or " : ", ";
    text += kPolarizations[k].code;
  }
  return text;
}

}  // namespace tavora
