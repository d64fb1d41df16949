#pragma once
// Number texts: how the program reads numbers from the boxes and writes them back.
// None of these depend on the process locale: "." is always the decimal separator.

#include <optional>
#include <string>
#include <string_view>

#include "common/value.h"

namespace tavora {

// Lenient reading, used wherever a box is loaded into the parameter set: blanks, tabs
// and line feeds anywhere in the text are ignored, and the longest leading part that forms
// a decimal number (optional sign, digits, at most one decimal point, optional exponent
// with E or D) is taken. A text without such a part reads as 0. It never fails; a
// magnitude beyond the double range reads as an infinity.
double LenientNumber(std::string_view text);

// Strict reading, used by the wavelength step, the phase factor and the parameter-file
// reader: the whole text must be a number, blanks (spaces) at either end allowed. The empty
// text, a lone blank, a tab, any other character or a magnitude beyond the double range gives
// no value.
std::optional<double> StrictNumber(std::string_view text);

// Short number text: up to 15 significant digits in the shortest form, no leading blank,
// "-" for negatives, no decimal point for whole numbers, exponent form ("1E-05", "1E+15")
// outside 1e-4 <= |v| < 1e15; a negative zero is written as 0. This is also the form of
// a double-precision number item in the parameter and field files.
std::string ShortNumberText(double v);
// The short number text when it reads back as v, else the shortest text that does (up to 17
// significant digits, std::to_chars's form): for a value that must survive its box, such as
// an eigenvalue that the field maps read back from the box's text.
std::string ExactNumberText(double v);
// The shortest text that reads back as v (std::to_chars: "1", "0.5", "1e-05"), for texts read
// by programs rather than shown in a box: the exports' metadata, the state dump, a record.
std::string ShortestText(double v);
// The text of a value: its short number text when it holds a number, the empty text when
// unset, and a text value gives itself.
std::string ValueText(const Value& v);

// Signed-position number text: the exact number text (the short one whenever that reads back
// as v) with one leading blank when the number is zero or positive (" 1", "-2"). Used when
// Open fills the number boxes, so that they hold the very values of the file.
std::string SignedPositionText(double v);

// Single-precision number text: v rounded to single precision and written with at most 7
// significant digits (34.1257910898 gives 34.12579), exponent form outside
// 1e-4 <= |v| < 1e7; a negative zero is written as 0. Also the form of a
// single-precision number item in the field files.
std::string SingleNumberText(float v);

// Message texts of a measured figure, whatever the process locale (printf's forms follow
// LC_NUMERIC, which a Qt program takes from the environment): FixedText(0.99712, 4) is
// "0.9971" (printf's "%.4f"), GeneralText(v, 3) is printf's "%.3g".
std::string FixedText(double v, int decimals);
std::string GeneralText(double v, int significantDigits);

// Buffer forms of the two number items, for the field-file writer's hot loop. The buffer
// must hold kNumberItemMax characters; the return value is one past the last written.
inline constexpr int kNumberItemMax = 32;
char* WriteDoubleItem(char* out, double v);
char* WriteSingleItem(char* out, float v);

}  // namespace tavora
