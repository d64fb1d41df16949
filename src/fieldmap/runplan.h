#pragma once
// How a field-map run divides its grid among its threads: the columns go in blocks, each
// computed and formatted on one thread and handed on in order (orderedworkers.h), with a
// window of blocks in flight at once.

#include <cassert>
#include <cstddef>

namespace tavora::fieldmap {

// Blocks of columns: at most about kBlockLines lines, so that writes are large while many
// blocks keep every thread busy; at least about kMinBlockLines, a millisecond or so of
// work, so that handing a block from thread to thread costs little beside it.
inline constexpr std::size_t kBlockLines = 8192;
inline constexpr std::size_t kMinBlockLines = 4096;

struct RunPlan {
  int columns;  // N: the grid's columns (and rows)
  std::size_t columnsPerBlock;
  std::size_t blocks;
  std::size_t window;  // blocks in flight: formatted and not yet written
  unsigned threads;

  // Block `block` holds the columns [FirstColumn(block), EndColumn(block)); the blocks
  // cover 0 .. N - 1 once each, in order.
  int FirstColumn(std::size_t block) const {
    assert(block < blocks);
    return static_cast<int>(block * columnsPerBlock);
  }
  int EndColumn(std::size_t block) const {
    assert(block < blocks);
    const int end = static_cast<int>((block + 1) * columnsPerBlock);
    assert(end > FirstColumn(block) && (end < columns) == (block + 1 < blocks));
    return end < columns ? end : columns;
  }
};

// The plan for an N x N grid on `threads` threads (at least 1): four blocks a thread where
// the bounds on their lines allow, and no more threads than blocks.
RunPlan PlanRun(std::size_t n, unsigned threads);

// The cores this process may run on (taskset, a cluster job's cpuset), not all the machine
// has: more threads than cores only take turns.
unsigned UsableCores();

}  // namespace tavora::fieldmap
