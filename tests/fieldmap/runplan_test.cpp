// The threads a run takes by default: as many as its grid keeps busy, never more than the
// cores, never none; and the plan's blocks cover the grid once for any threads.
#include "fieldmap/runplan.h"

#include <gtest/gtest.h>

namespace tavora::fieldmap {
namespace {

TEST(RunPlanTest, DefaultThreadsFitTheGridAndTheCores) {
  const struct {
    std::size_t n;
    unsigned cores, threads;
  } cases
      [] =
          {
              {2, 15, 1},          {64, 15, 1},  {181, 15, 1},  {182, 15, 1},   {256, 15, 2},
              {363, 15, 4},        {512, 15, 8}, {700, 15, 14}, {1024, 15, 15}, {4096, 15, 15},
              {512, 2, 2},         {256, 1, 1},  {8192, 0, 1},  // no cores reported: one thread all the same
              {32768, 1024, 1024},
          };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "N " << c.n << ", " << c.cores << " cores");
    EXPECT_EQ(ThreadsForGrid(c.n, c.cores), c.threads);
  }
}

TEST(RunPlanTest, BlocksCoverTheGridOnceForAnyThreads) {
  for (const std::size_t n : {1u, 2u, 63u, 256u, 1000u, 4096u}) {
    for (const unsigned threads : {1u, 2u, 15u, 64u}) {
      SCOPED_TRACE(testing::Message() << "N " << n << ", " << threads << " threads");
      const RunPlan plan = PlanRun(n, threads);
      EXPECT_GE(plan.threads, 1u);
      EXPECT_LE(plan.threads, threads);
      int next = 0;
      for (std::size_t b = 0; b < plan.blocks; ++b) {
        EXPECT_EQ(plan.FirstColumn(b), next);
        next = plan.EndColumn(b);
      }
      EXPECT_EQ(next, static_cast<int>(n));
    }
  }
}

}  // namespace
}  // namespace tavora::fieldmap
