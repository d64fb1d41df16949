/*
 * Sizes a run in steps that build on each other: block width fixes the block count, which caps the
 * threads, which set the window. Both thread helpers return at least 1, as PlanRun asserts.
 */
#include "fieldmap/runplan.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace tavora::fieldmap {

RunPlan PlanRun(std::size_t n, unsigned threads, std::size_t files) {
  assert(n >= 1 && threads >= 1 && files >= 1);
  const std::size_t most = kBlockLines, least = kMinBlockLines;
  RunPlan plan{};
  plan.columns = static_cast<int>(n);
  const std::size_t forEveryThread = (n + 4 * threads - 1) / (4 * threads);  // four blocks a thread
  // Past n = 8192, most / n is 0 and the outer max keeps one column; n = 512 on 8 threads gives
  // max(1, 8, min(16, 16)) = 16.
  plan.columnsPerBlock = std::max({std::size_t{1}, (least + n - 1) / n, std::min(most / n, forEveryThread)});
  plan.blocks = (n + plan.columnsPerBlock - 1) / plan.columnsPerBlock;
  plan.threads = static_cast<unsigned>(std::min<std::size_t>(threads, plan.blocks));
  plan.window = std::min(plan.blocks, std::max<std::size_t>(4, 3 * std::size_t{plan.threads}));
  if (files > 1) {
    const std::size_t blockBytes = plan.columnsPerBlock * n * files * kPassLineBytes;
    // With five files those blocks take 983040 bytes each, so 17 fit.
    const std::size_t fit = std::max<std::size_t>(std::size_t{plan.threads} + 1, kPassTextBytes / blockBytes);
    plan.window = std::min(plan.window, fit);
  }
  assert(plan.blocks >= 1 && (plan.blocks - 1) * plan.columnsPerBlock < n && plan.window >= 1);
  return plan;
}

unsigned ThreadsForGrid(std::size_t n, unsigned cores) {
  // 181 * 181 = 32761 divides to 0, hence the floor.
  const std::size_t busy = std::max<std::size_t>(1, n * n / kLinesPerThread);
  return static_cast<unsigned>(std::min<std::size_t>(busy, std::max(1u, cores)));
}

unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  // hardware_concurrency may return 0 when the count is unknown.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace tavora::fieldmap
