#include "fieldmap/singletext.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace tavora::fieldmap {
namespace {

__extension__ typedef unsigned __int128 Uint128;

constexpr int kMaxScale = 26;

constexpr Uint128 Pow10(int k) {
  Uint128 p = 1;
  for (int i = 0; i < k; ++i) p *= 10;
  return p;
}

constexpr Uint128 kPow10[kMaxScale + 1] = {Pow10(0),  Pow10(1),  Pow10(2),  Pow10(3),  Pow10(4),  Pow10(5),  Pow10(6),
                                           Pow10(7),  Pow10(8),  Pow10(9),  Pow10(10), Pow10(11), Pow10(12), Pow10(13),
                                           Pow10(14), Pow10(15), Pow10(16), Pow10(17), Pow10(18), Pow10(19), Pow10(20),
                                           Pow10(21), Pow10(22), Pow10(23), Pow10(24), Pow10(25), Pow10(26)};

// 10^k as a double, for estimates only.
constexpr double Pow10Double(int k) {
  double p = 1;
  for (int i = 0; i < k; ++i) p *= 10;
  return p;
}

// Per shift s of the fast range (v = mantissa 2^-s, 1 <= s <= 84): the scale k with
// 10^6 <= v 10^k < 10^7 is `k` for the mantissas below `drop` and k - 1 from there on (a
// binade spans less than a decade, so it crosses at most one power of ten), worked out
// exactly when the program is built.
struct Scale {
  int k;
  std::uint32_t drop;
};
constexpr int kMaxShift = 84;

constexpr auto kScales = [] {
  struct Table {
    Scale at[kMaxShift + 1];
    double pow10[kMaxScale + 1];
  } t{};
  for (int s = 1; s <= kMaxShift; ++s) {
    const Uint128 low = Uint128{1000000} << s;
    const Uint128 high = Uint128{10000000} << s;
    int k = 0;
    while (Uint128{0x800000} * kPow10[k] < low) ++k;
    // ceil(high / 10^k): the least mantissa whose scaled value reaches 10^7.
    const Uint128 drop = (high + kPow10[k] - 1) / kPow10[k];
    t.at[s] = Scale{k, drop < 0x1000000 ? static_cast<std::uint32_t>(drop) : 0x1000000u};
  }
  for (int k = 0; k <= kMaxScale; ++k) t.pow10[k] = Pow10Double(k);
  return t;
}();

// Copies the digits first .. last - 1 and drops trailing zeros; a point goes before them
// unless none is left.
char* Fraction(char* out, const char* first, const char* last) {
  while (last > first && last[-1] == '0') --last;
  if (last == first) return out;
  *out++ = '.';
  const auto count = static_cast<std::size_t>(last - first);
  std::memcpy(out, first, count);
  return out + count;
}

__extension__ typedef __int128 Int128;

// The item from its seven digits d and its decimal exponent, in %g form.
char* WriteDigits(char* out, bool negative, const char* d, int decimalExponent);

// The text an item was written as, read back: the slow way, for the rare values whose
// reading the digits do not settle.
float ReadItem(const char* first, const char* last) {
  float v = 0;
  std::from_chars(first, last, v);
  return v;
}

// The item for v; with readsAs, also the float its text reads back as (correctly rounded,
// as std::from_chars and any careful reader take it).
template <bool kReadBack>
char* WriteSingle(char* out, float v, float* readsAs) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  const std::uint32_t biased = (bits >> 23) & 0xFFu;
  // v = mantissa * 2^-shift for a normal float; the fast range is 2^-61 <= |v| < 2^23.
  const int exponent = static_cast<int>(biased) - 150;
  if (biased == 0 || exponent < -84 || exponent > -1) {
    char* end = WriteSingleItem(out, v);
    if constexpr (kReadBack) *readsAs = ReadItem(out, end);
    return end;
  }
  const std::uint64_t mantissa = (bits & 0x7FFFFFu) | 0x800000u;
  const auto shift = static_cast<unsigned>(-exponent);

  // The scale k with 10^6 <= |v| 10^k < 10^7, from the table.
  const Scale& scale = kScales.at[shift];
  const int k = mantissa < scale.drop ? scale.k : scale.k - 1;
  const Uint128 scaled = Uint128{mantissa} * kPow10[k];
  // Round to a whole number of units of the 7th digit, halves to even.
  auto digits = static_cast<std::uint32_t>(scaled >> shift);
  const Uint128 rest = scaled & ((Uint128{1} << shift) - 1);
  const Uint128 half = Uint128{1} << (shift - 1);
  const bool up = rest > half || (rest == half && (digits & 1u) != 0);
  if (up) ++digits;
  // The text's value is D = digits / 10^k. With p = 10^k, D 2^shift = mantissa + e / p for
  // e = digits 2^shift - mantissa p, exactly; its nearest whole number is
  // the mantissa of the float D reads as, as long as that stays in v's binade. D is within
  // half a unit of the 7th digit of v, so e / p is below 9 in magnitude: estimated in
  // double precision, then settled exactly.
  float back = v;
  bool backKnown = false;
  if constexpr (kReadBack) {
    const Int128 p = static_cast<Int128>(kPow10[k]);
    Int128 e = up ? static_cast<Int128>((Uint128{1} << shift) - rest) : -static_cast<Int128>(rest);
    auto q = static_cast<std::int64_t>(mantissa);
    // |e| < 2^shift: below 2^62 it converts as it is, above that its top bits suffice.
    const double estimate = shift < 62 ? static_cast<double>(static_cast<std::int64_t>(e))
                                       : static_cast<double>(static_cast<std::int64_t>(e >> 30)) * 1073741824.0;
    const double ratio = estimate / kScales.pow10[k];
    const auto steps = static_cast<std::int64_t>(ratio < 0 ? ratio - 0.5 : ratio + 0.5);
    e -= static_cast<Int128>(steps) * p;
    q += steps;
    while (2 * e > p) {
      e -= p;
      ++q;
    }
    while (2 * e < -p) {
      e += p;
      --q;
    }
    // A D halfway between two floats would need 2^(shift + 1) to divide 10^k, which the
    // range rules out; it would be read the slow way all the same. At the binade's lower
    // edge a value just below it has a finer spacing, and at its top the next binade
    // begins: those few are read the slow way too.
    const bool halfway = 2 * e == p || 2 * e == -p;
    const bool inBinade = q > 0x800000 && q < 0x1000000;
    const bool atEdge = q == 0x800000 && e >= 0;
    if (!halfway && (inBinade || atEdge)) {
      const std::uint32_t backBits = (bits & 0xFF800000u) | (static_cast<std::uint32_t>(q) & 0x7FFFFFu);
      std::memcpy(&back, &backBits, sizeof back);
      backKnown = true;
    }
  }
  int decimalExponent = 6 - k;
  if (digits == 10000000u) {
    digits = 1000000u;
    ++decimalExponent;
  }
  char d[7];
  for (int i = 6; i >= 0; --i) {
    d[i] = static_cast<char>('0' + digits % 10u);
    digits /= 10u;
  }

  char* const start = out;
  char* const end = WriteDigits(out, (bits >> 31) != 0, d, decimalExponent);
  if constexpr (kReadBack) *readsAs = backKnown ? back : ReadItem(start, end);
  return end;
}

}  // namespace

char* WriteSingleFast(char* out, float v) { return WriteSingle<false>(out, v, nullptr); }

char* WriteSingleFast(char* out, float v, float& readsAs) { return WriteSingle<true>(out, v, &readsAs); }

namespace {

char* WriteDigits(char* out, bool negative, const char* d, int decimalExponent) {
  if (negative) *out++ = '-';
  if (decimalExponent >= -4 && decimalExponent < 7) {
    if (decimalExponent >= 0) {
      const auto whole = static_cast<std::size_t>(decimalExponent + 1);
      std::memcpy(out, d, whole);
      return Fraction(out + whole, d + whole, d + 7);
    }
    // 0.000ddddddd: the point, -x - 1 zeros, the digits without trailing zeros.
    char* p = out;
    *p++ = '0';
    const char* end = d + 7;
    while (end[-1] == '0') --end;
    *p++ = '.';
    for (int z = 0; z < -decimalExponent - 1; ++z) *p++ = '0';
    const auto count = static_cast<std::size_t>(end - d);
    std::memcpy(p, d, count);
    return p + count;
  }
  *out++ = d[0];
  out = Fraction(out, d + 1, d + 7);
  *out++ = 'E';
  *out++ = decimalExponent < 0 ? '-' : '+';
  const int magnitude = decimalExponent < 0 ? -decimalExponent : decimalExponent;
  *out++ = static_cast<char>('0' + magnitude / 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

}  // namespace
}  // namespace tavora::fieldmap
