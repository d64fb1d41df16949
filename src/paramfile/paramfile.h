#pragma once
// Parameter files: the inputs of one mode calculation as a single line of thirteen items,
// under the extension ".pfc".
//
//   "Test","OTE",1,1,"1.84118378134066",31.5,20,10,64,31.5,31.5,0,0<CR><LF>
//
// Texts stand between double quotes, unescaped; numbers are plain decimal items.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/value.h"

namespace tavora {

// The base of a parameter-file name: the polarization, m and n as short number texts and
// the sub name, joined with nothing between them ("OTE" 1 1 "Test" -> "OTE11Test").
std::string ComposeBaseName(std::string_view polarization, double m, double n, std::string_view subName);

// The parameter-file name of a base: its lower-case form followed by ".pfc". The base is
// UTF-8 and so is the name; lower-casing is the same whatever the process locale, and covers
// ASCII, Latin-1 Supplement, Latin Extended-A, Greek and Cyrillic (U+0400 .. U+052F), each
// capital taking its simple lower-case letter ("ÄÖü" gives "äöü"). Other characters and
// bytes that are no UTF-8 stay as they are.
std::string ParameterFileName(std::string_view base);

// The thirteen items in file order.
enum ParameterItem : int {
  kSubName,
  kPolarization,
  kAzimuthalModeNumber,
  kRadialModeNumber,
  kEigenValueUmn,
  kWGRadius,
  kRealWGDiameter,
  kFrequency,
  kScreenSize,
  kWGCenterX,
  kWGCenterY,
  kPhase,
  kDistance,
  kItemCount
};

// One line: texts between double quotes, numbers as number items (an unset item is written
// as the empty text), CR LF at the end. A text holding a double quote, or a number that is
// not finite, cannot be written so that it reads back; check with FirstUnwritableItem first.
std::string FormatParameterLine(const std::array<Value, kItemCount>& items);
std::optional<ParameterItem> FirstUnwritableItem(const std::array<Value, kItemCount>& items);

// What Open reads, each item in the holder of its kind.
struct ParameterFileItems {
  // A quoted item gives its text, an unquoted item a number; item 2 (the polarization) is
  // always a text, quoted or not.
  std::array<Value, kItemCount> asItCame;
  std::int16_t radialModeNumber = 0;  // item 4 as a 16-bit whole number, halves to even
  std::string eigenValueText;         // item 5 as text
  double distance = 0;                // item 13 as a double: an unquoted number only
};

// Reads the first thirteen items of a parameter file. Commas or line ends separate items; a
// quoted item runs to the next double quote; blanks before an unquoted item are skipped; a
// number may begin with its decimal point. Gives nothing, and the reason in why, when the
// content cannot be read as thirteen items of the right kinds.
std::optional<ParameterFileItems> ParseParameterFile(std::string_view content, std::string* why = nullptr);

}  // namespace tavora
