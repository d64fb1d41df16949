#pragma once
// The four polarization codes of the program, in the one table every list of them is
// derived from: the window's list, the tool's --pol check and messages, the eigenvalue
// lookup, the generator table and the mode chart's pick.
//
// A code is the angular variant's letter followed by the family: the "O" variant of a TE
// mode follows cos(m phi) in its longitudinal field, the "X" variant the same pattern turned
// by 90 / m degrees (sin(m phi)); for TM it is the other way round in E_z.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tavora {

enum class ModeFamily { TE, TM };
enum class AngularVariant { O, X };

struct Polarization {
  std::string_view code;  // "OTE"
  ModeFamily family;
  AngularVariant variant;
};

// In the order of the window's list and of the generator table's blocks of five.
inline constexpr std::array<Polarization, 4> kPolarizations{{
    {"OTE", ModeFamily::TE, AngularVariant::O},
    {"OTM", ModeFamily::TM, AngularVariant::O},
    {"XTE", ModeFamily::TE, AngularVariant::X},
    {"XTM", ModeFamily::TM, AngularVariant::X},
}};

// The row of a code (compared as texts, exactly), or nothing.
std::optional<std::size_t> PolarizationIndex(std::string_view code);
// The code of a family in a variant.
std::string_view PolarizationCode(ModeFamily family, AngularVariant variant);
// "OTE, OTM, XTE or XTM", for messages.
std::string PolarizationCodesText();

}  // namespace tavora
