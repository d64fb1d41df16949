#include "fieldmap/singletext.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace tavora::fieldmap {
namespace {

std::string Fast(float v) {
  char buffer[kNumberItemMax];
  return std::string(buffer, WriteSingleFast(buffer, v));
}

float FromBits(std::uint32_t bits) {
  float v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

TEST(WriteSingleFast, Examples) {
  struct Case {
    float v;
    const char* text;
  };
  const Case cases[] = {
      {1.0f, "1"},
      {-2.5f, "-2.5"},
      {34.1257910898f, "34.12579"},
      {0.0001f, "0.0001"},
      {0.00001f, "1E-05"},
      {-1.174012f, "-1.174012"},
      {2.611949e-13f, "2.611949E-13"},
      {1234567.5f, "1234568"},   // a tie: to the even neighbour, up
      {1234566.5f, "1234566"},   // a tie: to the even neighbour, down
      {123456.25f, "123456.2"},  // a tie in the 8th digit
      {8388607.5f, "8388608"},   // the largest value of the fast range
      {0.0f, "0"},
      {-0.0f, "0"},
      {1e30f, "1E+30"},  // beyond the fast range: WriteSingleItem
      {1e-30f, "1E-30"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fast(c.v), c.text) << c.text;
}

// The same text as WriteSingleItem. (Every float from 2^-70 to 2^30, both signs, was
// compared once, 1.7e9 values; here a sample over the whole range and every value next to
// the powers of ten, where the exponent and the rounding carry change.)
TEST(WriteSingleFast, SameTextAsWriteSingleItem) {
  char want[kNumberItemMax];
  const auto check = [&](float v) {
    const std::string expected(want, WriteSingleItem(want, v));
    ASSERT_EQ(Fast(v), expected) << std::hexfloat << v;
  };
  for (std::uint32_t bits = 0; bits < 0x7F800000u; bits += 997) {
    check(FromBits(bits));
    check(FromBits(bits | 0x80000000u));
  }
  for (int e = -37; e <= 38; ++e) {
    const float p = static_cast<float>(std::pow(10.0, e));
    std::uint32_t bits = 0;
    std::memcpy(&bits, &p, sizeof bits);
    for (std::uint32_t b = bits - 300; b <= bits + 300; ++b) check(FromBits(b));
    // Values that round up to the next power of ten (9.9999995 ... -> 10).
    const float below = static_cast<float>(9.9999995 * std::pow(10.0, e - 1));
    std::memcpy(&bits, &below, sizeof bits);
    for (std::uint32_t b = bits - 300; b <= bits + 300; ++b) check(FromBits(b));
  }
}

// The float the text reads back as is what std::from_chars makes of it, with the text and
// without it (SingleReadsAs). (Every float of the fast range, both signs, was compared once;
// here a sample over the whole range, every value next to the powers of two, where the
// spacing below halves, and the cases that settle it.)
TEST(WriteSingleFast, ReadsBackAsFromChars) {
  const auto check = [](float v) {
    char text[kNumberItemMax];
    float readsAs = 0;
    char* const end = WriteSingleFast(text, v, readsAs);
    ASSERT_EQ(std::string(text, end), Fast(v)) << std::hexfloat << v;
    float parsed = 0;
    std::from_chars(text, end, parsed);
    std::uint32_t want = 0, got = 0;
    std::memcpy(&want, &parsed, sizeof want);
    std::memcpy(&got, &readsAs, sizeof got);
    ASSERT_EQ(got, want) << std::string(text, end) << " from " << std::hexfloat << v;
    const float alone = SingleReadsAs(v);
    std::memcpy(&got, &alone, sizeof got);
    ASSERT_EQ(got, want) << "without the text: " << std::string(text, end) << " from " << std::hexfloat << v;
  };
  struct Case {
    float v;
    float readsAs;  // what its seven digits read back as
  };
  const Case cases[] = {
      // clang-format off
      {1.0f, 1.0f},
      {16777215.0f, 16777220.0f},                    // "1.677722E+07": beyond the fast range
      {FromBits(0x3F800001u), 1.0f},                 // "1": just above a power of two
      {FromBits(0x3F7FFFFFu), 0.9999999f},           // "0.9999999": the float below it
      {0.1f, 0.1f},
      {34.1257910898f, 34.12579f},
      {-0.0f, 0.0f},
      // clang-format on
  };
  for (const Case& c : cases) {
    float readsAs = -1;
    char text[kNumberItemMax];
    WriteSingleFast(text, c.v, readsAs);
    EXPECT_EQ(readsAs, c.readsAs) << std::hexfloat << c.v;
    check(c.v);
  }
  for (std::uint32_t bits = 0; bits < 0x7F800000u; bits += 991) {
    check(FromBits(bits));
    check(FromBits(bits | 0x80000000u));
  }
  for (std::uint32_t biased = 1; biased < 255; ++biased) {
    for (std::uint32_t b = (biased << 23) - 2000; b <= (biased << 23) + 2000; ++b) check(FromBits(b));
  }
}

// The arithmetic changes at a few values inside the fast range: the product m 5^k of the
// mantissa and the scale first needs more than 64 bits below 1e-11, and the range ends at
// 2^-61 and 2^23. Every value within 4096 ulps of each, both signs, both variants.
TEST(WriteSingleFast, EveryValueNearTheEdgesOfTheArithmetic) {
  const float edges[] = {1e-11f, 0x1p-61f, 0x1p23f};
  char want[kNumberItemMax], text[kNumberItemMax];
  for (const float edge : edges) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &edge, sizeof bits);
    for (std::uint32_t b = bits - 4096; b <= bits + 4096; ++b) {
      for (const std::uint32_t sign : {0u, 0x80000000u}) {
        const float v = FromBits(b | sign);
        const std::string expected(want, WriteSingleItem(want, v));
        ASSERT_EQ(Fast(v), expected) << std::hexfloat << v;
        float readsAs = 0, parsed = 0;
        ASSERT_EQ(std::string(text, WriteSingleFast(text, v, readsAs)), expected) << std::hexfloat << v;
        std::from_chars(want, want + expected.size(), parsed);
        ASSERT_EQ(std::memcmp(&readsAs, &parsed, sizeof parsed), 0) << expected;
      }
    }
  }
}

// The fast writer stores whole 8- and 4-byte words and may leave scratch after the item, but
// never beyond kFastItemReach bytes from its start.
TEST(WriteSingleFast, WritesWithinItsReach) {
  for (std::uint32_t bits = 0; bits < 0x7F800000u; bits += 9973) {
    for (const std::uint32_t sign : {0u, 0x80000000u}) {
      char buffer[2 * kNumberItemMax];
      std::memset(buffer, '#', sizeof buffer);
      float readsAs = 0;
      WriteSingleFast(buffer, FromBits(bits | sign), readsAs);
      WriteSingleFast(buffer, FromBits(bits | sign));
      ASSERT_EQ(std::string(buffer + kFastItemReach, buffer + sizeof buffer),
                std::string(sizeof buffer - kFastItemReach, '#'))
          << std::hexfloat << FromBits(bits | sign);
    }
  }
}

}  // namespace
}  // namespace tavora::fieldmap
