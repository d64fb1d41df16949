#include "modemath/bessel.h"

#include <gtest/gtest.h>

namespace tavora {
namespace {

TEST(BesselJ, StartOrders) {
  EXPECT_EQ(MillerStartOrder(10.0), 29);
  EXPECT_EQ(MillerStartOrder(1.0), 12);
  EXPECT_EQ(MillerStartOrder(100.0), 146);
}

}  // namespace
}  // namespace tavora
