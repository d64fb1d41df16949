#pragma once
// The single-precision number item of the field files, fast: the same text as
// WriteSingleItem (common/numtext.h), the value's exact binary value rounded to 7
// significant digits, halves to even, in printf's %g form with an upper-case exponent
// marker, trailing zeros dropped, 0 for either zero.
//
// For magnitudes from 2^-61 to below 2^23, which hold nearly every field value, the digits
// come from exact 128-bit integer arithmetic; any other value is handed to
// WriteSingleItem. The tests compare the two over the whole range.

#include "common/fpenv.h"
#include "common/numtext.h"

namespace tavora::fieldmap {

// out must hold kNumberItemMax characters; returns one past the last written.
char* WriteSingleFast(char* out, float v);

// The same text, and in readsAs the float that text reads back as, correctly rounded (seven
// digits do not always bring v itself back). In the fast range it comes from the same exact
// arithmetic as the digits; the few values whose reading it does not settle (next to a
// power of two) and those outside the range read their text back with std::from_chars.
char* WriteSingleFast(char* out, float v, float& readsAs);

}  // namespace tavora::fieldmap
