/*
 * Turns a typed list of mode names into modes with their u filled in, by matching each name
 * against the modes that PropagatingModes gives for the guide and frequency. The first word that
 * fails ends the reading with a failure, so a caller gets either the complete basis or none.
 */
#include "modemath/modelist.h"

#include <regex>

#include "modemath/modecontent.h"

namespace tavora {

std::string ModeName(const GuideMode& mode) {
  return std::string(PolarizationCodeOf(mode)) + std::to_string(mode.m) + "," + std::to_string(mode.n);
}

// The result follows the typed order, and a mode named again is dropped: "TE22,6 OTE22,6" gives
// OTE22,6 and XTE22,6 once each.
std::variant<std::vector<GuideMode>, Failure> ModesOfNames(const std::string& names, double diameterMm,
                                                           double frequencyGhz, const std::string& subject) {
  const std::vector<GuideMode> propagating = PropagatingModes(diameterMm, frequencyGhz, 0);
  static const std::regex word(R"([^\s;]+)");
  // The comma belongs to the name, so it cannot separate names. At most three digits per number
  // keep std::stoi within range.
  static const std::regex name(R"(([OX]?)(TE|TM)(\d{1,3}),(\d{1,3}))", std::regex::icase);
  std::vector<GuideMode> modes;
  for (auto it = std::sregex_iterator(names.begin(), names.end(), word); it != std::sregex_iterator(); ++it) {
    const std::string text = it->str();
    std::smatch match;
    if (!std::regex_match(text, match, name)) {
      return InputFailure(subject, subject + ": '" + text + "' is not a mode name such as TE22,6 or OTE22,6");
    }
    std::string variant = match[1].str(), family = match[2].str();
    for (char& ch : variant) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (char& ch : family) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const ModeFamily f = family == "TE" ? ModeFamily::TE : ModeFamily::TM;
    const int m = std::stoi(match[3].str()), n = std::stoi(match[4].str());
    bool found = false;
    for (const GuideMode& mode : propagating) {
      if (mode.family != f || mode.m != m || mode.n != n) continue;
      // Set before the variant is compared, so that a propagating TE0,1 typed as XTE0,1 gets past
      // the propagation failure and reaches the more exact message about a zero field.
      found = true;
      if (!variant.empty() && (variant == "X") != mode.xVariant) continue;
      bool twice = false;
      for (const GuideMode& had : modes) {
        twice = twice || (had.family == mode.family && had.m == m && had.n == n && had.xVariant == mode.xVariant);
      }
      if (!twice) modes.push_back(mode);
    }
    if (!found) {
      return InputFailure(subject, subject + ": " + text +
                                       " does not propagate in this guide at this frequency (or is beyond the table "
                                       "of zeros below 100)");
    }
    if (!variant.empty() && m == 0 && (variant == "X") != (f == ModeFamily::TM)) {
      return InputFailure(subject, subject + ": " + text + " is zero everywhere (TE0n is OTE, TM0n is XTM)");
    }
  }
  if (modes.empty()) return InputFailure(subject, subject + ": no mode named");
  return modes;
}

}  // namespace tavora
