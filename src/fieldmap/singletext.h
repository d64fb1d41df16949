#pragma once
// The single-precision number item of the field files, fast: the same text as
// WriteSingleItem (common/numtext.h), the value's exact binary value rounded to 7
// significant digits, halves to even, in printf's %g form with an upper-case exponent
// marker, trailing zeros dropped, 0 for either zero.
//
// For magnitudes from 2^-61 to below 2^23, which hold nearly every field value, the digits
// come from exact integer arithmetic; any other value is handed to WriteSingleItem. The
// tests compare the two over the whole range.
//
// The field writer formats two numbers a grid point, so the fast range is written here,
// inline, without a call a number and without a branch on the form of the text: the seven
// digits become the bytes of one 64-bit word, and the point, the leading "0.000" and the
// exponent go in by masks, shifts and overlapping fixed-size stores whose offsets come from a
// table per decimal exponent.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/fpenv.h"
#include "common/numtext.h"

namespace tavora::fieldmap {

// The writer stores whole words: of the kFastItemReach bytes from out on, those after the
// item may be left holding scratch; nothing beyond them is touched.
inline constexpr std::size_t kFastItemReach = 17;
static_assert(kFastItemReach <= static_cast<std::size_t>(kNumberItemMax));

// out must hold kNumberItemMax characters; returns one past the last written.
inline char* WriteSingleFast(char* out, float v);

// The same text, and in readsAs the float that text reads back as, correctly rounded (seven
// digits do not always bring v itself back). In the fast range it comes from the same exact
// arithmetic as the digits; the few values whose reading it does not settle (next to a
// power of two) and those outside the range read their text back with std::from_chars.
inline char* WriteSingleFast(char* out, float v, float& readsAs);

// That float alone, without the text (for values read back long after their text).
inline float SingleReadsAs(float v);

namespace singletext {

__extension__ typedef unsigned __int128 Uint128;

// A value of the fast range is v = m 2^-s with the 24-bit mantissa m and 1 <= s <= 84. With
// the scale k for which 10^6 <= |v| 10^k < 10^7, the seven digits are m 10^k / 2^s rounded,
// that is m 5^k / 2^t with t = s - k: the powers of two cancel, so the product m 5^k has at
// most 83 bits (k <= 25), its quotient by 2^t is the top part of a 64 x 64 -> 128-bit
// product, and t < 64 keeps the remainder, the half and the read-back error in 64 bits.
inline constexpr int kMaxShift = 84;
inline constexpr int kMaxScale = 25;

constexpr Uint128 Pow(Uint128 base, int k) {
  Uint128 p = 1;
  for (int i = 0; i < k; ++i) p *= base;
  return p;
}

// Per shift s: the scale is `k` for the mantissas below `drop` and k - 1 from there on (a
// binade spans less than a decade, so it crosses at most one power of ten), worked out
// exactly when the program is built.
struct Scale {
  std::uint32_t drop;
  std::int32_t k;
};

// Per scale k: 5^k, and for the estimate of the read-back step only a reciprocal in fixed
// point: e / 5^k is about ((e << left) >> right) * reciprocal / 2^58. The shifts scale e by
// 2^(27 - b) for b = floor(log2 5^k), which brings |e| < 9 5^k below 9 2^28, and the
// reciprocal, 2^(58 - left + right) / 5^k = 2^(31 + b) / 5^k rounded, lies in (2^30, 2^31],
// so the product stays below 2^63.
struct Power {
  std::uint64_t pow5;
  std::uint32_t reciprocal;
  std::uint8_t left;
  std::uint8_t right;
};

// Per scale k of the digits as written (one less after they round up to 10^7): the shape of
// the text. The digit word keeps the bytes under `keep` in place and moves the others up by
// `spread` bits, 8 to make room for the point (`point`, '.' in its byte) after the first
// `whole` digits, 0 in the 0.000ddd form, whose "0." and zeros, `prefix` characters, go
// before the digits; `suffix` is 4 in the exponent form, whose "E-ee" follows the digits.
struct Form {
  std::uint64_t keep;
  std::uint64_t point;
  std::uint8_t spread;
  std::uint8_t whole;
  std::uint8_t prefix;
  std::uint8_t suffix;
  std::uint32_t exponent;  // "E-ee", first character in the lowest byte
};

struct Tables {
  Scale scale[kMaxShift + 1];
  Power power[kMaxScale + 1];
  Form form[kMaxScale + 1];
};

inline constexpr Tables kTables = [] {
  Tables t{};
  for (int s = 1; s <= kMaxShift; ++s) {
    const Uint128 low = Uint128{1000000} << s;
    const Uint128 high = Uint128{10000000} << s;
    int k = 0;
    while (Uint128{0x800000} * Pow(10, k) < low) ++k;
    // ceil(high / 10^k): the least mantissa whose scaled value reaches 10^7.
    const Uint128 drop = (high + Pow(10, k) - 1) / Pow(10, k);
    t.scale[s] = Scale{drop < 0x1000000 ? static_cast<std::uint32_t>(drop) : 0x1000000u, k};
    // The arithmetic below needs 1 <= t <= 63 for both scales of the shift, and the scale
    // within the tables.
    const int lowest = drop < 0x1000000 ? k - 1 : k;
    if (k > kMaxScale || lowest < 0 || s - k < 1 || s - lowest > 63) throw "a shift outside the 64-bit remainder";
  }
  for (int k = 0; k <= kMaxScale; ++k) {
    const Uint128 p = Pow(5, k);
    int bits = 0;  // floor(log2 5^k)
    while ((p >> (bits + 1)) != 0) ++bits;
    const int left = bits < 27 ? 27 - bits : 0;
    const int right = bits > 27 ? bits - 27 : 0;
    const Uint128 scaled = Uint128{1} << (58 - left + right);
    t.power[k] = Power{static_cast<std::uint64_t>(p), static_cast<std::uint32_t>((scaled + p / 2) / p),
                       static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(right)};
    const int exponent = 6 - k;
    // Fixed form with `whole` digits before the point, unless 0.000ddd or exponent form.
    int whole = exponent >= 0 ? exponent + 1 : exponent >= -4 ? 0 : 1;
    Form& f = t.form[k];
    if (whole > 0) {
      const int at = 8 * whole;
      f.keep = (std::uint64_t{1} << at) - 1;
      f.point = std::uint64_t{'.'} << at;
      f.spread = 8;
    }
    f.whole = static_cast<std::uint8_t>(whole);
    if (exponent < 0 && exponent >= -4) f.prefix = static_cast<std::uint8_t>(1 - exponent);
    if (exponent < -4) {
      const auto e = static_cast<std::uint32_t>(-exponent);
      f.suffix = 4;
      f.exponent =
          'E' | std::uint32_t{'-'} << 8 | (std::uint32_t{'0'} + e / 10) << 16 | (std::uint32_t{'0'} + e % 10) << 24;
    }
  }
  return t;
}();

// Stores the bytes of w at p, the lowest first, whatever the byte order of the machine.
inline void Store8(char* p, std::uint64_t w) {
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  std::memcpy(p, &w, sizeof w);
}
inline void Store4(char* p, std::uint32_t w) {
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
  std::memcpy(p, &w, sizeof w);
}

// The decimal digits of n < 10^8, the first in the lowest byte, as numbers 0..9. The number
// is split into two 4-digit halves, one in each 32-bit lane; then the quotients of each half
// by 1000, 100 and 10 come at once, lane by lane, from multiply-shifts exact below 10^4 (all
// three in parallel, not one after the other), and each digit is a quotient less ten times
// the one before: with q0 = h / 1000, q1 = h / 100, q2 = h / 10 and q3 = h, byte 0 of the
// lane is q0 and byte j is q_j - 10 q_(j-1). Summed modulo 2^64 those terms are the packed
// word itself, as each lane's own sum lies in [0, 2^32). Checked for every n < 10^8 against
// the digits one by one.
inline std::uint64_t DigitBytes(std::uint32_t n) {
  const std::uint64_t x = n;
  const std::uint64_t q4 = (x * 109951163u) >> 40;  // n / 10^4
  const std::uint64_t halves = (x << 32) - q4 * ((std::uint64_t{10000} << 32) - 1);
  const std::uint64_t by1000 = ((halves * 8389u) >> 23) & 0x0000000F0000000Fu;
  const std::uint64_t by100 = ((halves * 5243u) >> 19) & 0x0000007F0000007Fu;
  const std::uint64_t by10 = ((halves * 6554u) >> 16) & 0x000003FF000003FFu;
  return (halves << 24) + by10 * (65536u - (std::uint64_t{10} << 24)) + by100 * (256u - (std::uint64_t{10} << 16)) +
         by1000 * (1u - (std::uint64_t{10} << 8));
}

// The seven digits of a value of the fast range, and what the read-back needs of their
// rounding: v's mantissa m, the shift t and the remainder of m 5^k / 2^t, and whether the
// rounding went up.
struct SevenDigits {
  std::uint32_t digits;
  int k;
  std::uint64_t m;
  unsigned t;
  std::uint64_t rest;
  std::uint32_t up;
};

inline SevenDigits RoundToSeven(std::uint32_t bits) {
  SevenDigits d{};
  d.m = (bits & 0x7FFFFFu) | 0x800000u;
  const auto s = static_cast<int>(150 - ((bits >> 23) & 0xFFu));
  const Scale scale = kTables.scale[s];
  d.k = scale.k - (d.m >= scale.drop ? 1 : 0);
  d.t = static_cast<unsigned>(s - d.k);

  // Round m 5^k / 2^t to a whole number, halves to even.
  const Uint128 product = Uint128{d.m} * kTables.power[d.k].pow5;
  const auto lo = static_cast<std::uint64_t>(product);
  const auto hi = static_cast<std::uint64_t>(product >> 64);
  d.digits = static_cast<std::uint32_t>((hi << (64 - d.t)) | (lo >> d.t));
  d.rest = lo & ((std::uint64_t{1} << d.t) - 1);
  const std::uint64_t half = std::uint64_t{1} << (d.t - 1);
  d.up = d.rest + (d.digits & 1u) > half ? 1u : 0u;
  d.digits += d.up;
  return d;
}

// The bits of the float the seven digits of v read back as, or 0 when the exact reading is
// left to std::from_chars.
inline std::uint32_t ReadBackBits(std::uint32_t bits, const SevenDigits& d) {
  // The text's value is D = digits / 10^k, and D 2^s = m + e / 5^k for
  // e = digits 2^t - m 5^k = up 2^t - rest, exactly, |e| <= 2^(t - 1). Its nearest whole
  // number q is the mantissa of the float D reads as, as long as it stays in v's binade.
  // D is within half a unit of the 7th digit of v, so |e / 5^k| < 9: the estimate of
  // the nearest whole number, from the reciprocal, could be off by one only next to a
  // half (over every float of the range it never is), and the loops settle it exactly
  // whatever it is. e / 5^k is never a half (5^k is odd).
  const Power power = kTables.power[d.k];
  const auto p = static_cast<std::int64_t>(power.pow5);
  auto e = static_cast<std::int64_t>((std::uint64_t{d.up} << d.t) - d.rest);
  // The estimate is within 10^-8 of e / 5^k; adding 2^57 before the shift rounds it.
  const std::int64_t scaledError = (e << power.left) >> power.right;
  const std::int64_t steps = (scaledError * power.reciprocal + (std::int64_t{1} << 57)) >> 58;
  e -= steps * p;
  auto q = static_cast<std::int64_t>(d.m) + steps;
  while (2 * e > p) {
    e -= p;
    ++q;
  }
  while (2 * e < -p) {
    e += p;
    --q;
  }
  // q = 2^24 is the next binade's first float, nearer than any other. Below m's binade
  // (q < 2^23, or q = 2^23 with D under it) the spacing halves; beyond 2^24 it doubles:
  // those few are read the slow way.
  const bool settled = (q > 0x800000 || (q == 0x800000 && e >= 0)) && q <= 0x1000000;
  return settled ? (bits & 0xFF800000u) + static_cast<std::uint32_t>(q - 0x800000) : 0u;
}

// The fast range: the text of v = (-1)^sign m 2^-s at out, and with kReadBack the bits of
// the float it reads back as, or 0 when the exact reading is left to std::from_chars.
template <bool kReadBack>
inline char* WriteRange(char* out, std::uint32_t bits, std::uint32_t* backBits) {
  const SevenDigits rounded = RoundToSeven(bits);
  std::uint32_t digits = rounded.digits;
  const int k = rounded.k;
  if constexpr (kReadBack) *backBits = ReadBackBits(bits, rounded);

  // 10^7 is written as 10^6 of the next decade.
  const bool carry = digits == 10000000u;
  digits -= carry ? 9000000u : 0u;
  const Form form = kTables.form[k - (carry ? 1 : 0)];

  // The seven digits in bytes 0..6 (the leading 0 of the 8-digit form shifted out), byte 7
  // zero: the significant ones end at the highest non-zero byte (the first is never 0).
  const std::uint64_t number = DigitBytes(digits) >> 8;
  const unsigned significant = (63u ^ static_cast<unsigned>(__builtin_clzll(number))) / 8u + 1u;
  const std::uint64_t ascii = number + 0x3030303030303030u;
  const std::uint64_t word = (ascii & form.keep) | form.point | ((ascii & ~form.keep) << form.spread);
  const unsigned body = significant > form.whole ? significant + form.spread / 8u : form.whole;

  *out = '-';
  char* p = out + (bits >> 31);
  Store8(p, 0x3030303030302E30u);  // "0.000000"
  p += form.prefix;
  Store8(p, word);
  p += body;
  Store4(p, form.exponent);
  return p + form.suffix;
}

// Outside the fast range: WriteSingleItem, and the text read back with std::from_chars.
char* WriteOutside(char* out, float v);
char* WriteOutside(char* out, float v, float& readsAs);
float ReadItem(const char* first, const char* last);

inline bool InRange(std::uint32_t bits) { return ((bits >> 23) & 0xFFu) - 66u < 84u; }

// Either zero is written as 0 and reads back as +0. With a phase of a whole number of half
// turns every imaginary part is one, so it is not left to the slow way.
inline bool IsZero(std::uint32_t bits) { return (bits & 0x7FFFFFFFu) == 0; }
inline char* WriteZero(char* out) {
  *out = '0';
  return out + 1;
}

}  // namespace singletext

inline float SingleReadsAs(float v) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  char text[kNumberItemMax];
  if (!singletext::InRange(bits)) {
    if (singletext::IsZero(bits)) return 0.0f;
    float readsAs = 0;
    singletext::WriteOutside(text, v, readsAs);
    return readsAs;
  }
  const std::uint32_t back = singletext::ReadBackBits(bits, singletext::RoundToSeven(bits));
  if (back == 0) [[unlikely]]
    return singletext::ReadItem(text, singletext::WriteRange<false>(text, bits, nullptr));
  float readsAs = 0;
  std::memcpy(&readsAs, &back, sizeof readsAs);
  return readsAs;
}

inline char* WriteSingleFast(char* out, float v) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  if (!singletext::InRange(bits)) {
    if (singletext::IsZero(bits)) return singletext::WriteZero(out);
    return singletext::WriteOutside(out, v);
  }
  return singletext::WriteRange<false>(out, bits, nullptr);
}

inline char* WriteSingleFast(char* out, float v, float& readsAs) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  if (!singletext::InRange(bits)) {
    if (singletext::IsZero(bits)) {
      readsAs = 0.0f;
      return singletext::WriteZero(out);
    }
    return singletext::WriteOutside(out, v, readsAs);
  }
  std::uint32_t back = 0;
  char* const end = singletext::WriteRange<true>(out, bits, &back);
  if (back == 0) [[unlikely]]
    readsAs = singletext::ReadItem(out, end);
  else
    std::memcpy(&readsAs, &back, sizeof readsAs);
  return end;
}

}  // namespace tavora::fieldmap
