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
// With files > 1, each block's columns go into that many files (a run's five files in one
// pass): the window then holds no more blocks than keep about kPassTextBytes of text in
// flight (counting kPassLineBytes a line), and never fewer than one a thread and one more,
// so that the text in flight does not grow with N (a block of N = 8192 is one column, 5 N
// lines, 0.8 MB).
inline constexpr std::size_t kPassTextBytes = std::size_t{16} << 20;
inline constexpr std::size_t kPassLineBytes = 24;
RunPlan PlanRun(std::size_t n, unsigned threads, std::size_t files = 1);

// The threads a run takes when it is not told: as many as its grid keeps busy, each with at
// least kLinesPerThread lines of every file (a few milliseconds of work), up to the cores.
// A small grid on every core spends more on starting the threads and handing them blocks
// than they save, and a sweep of small files loses most: 1 thread at N = 181 and below, 2 at
// 256, 8 at 512, every core from about 1024 on (15 at 700).
inline constexpr std::size_t kLinesPerThread = 32768;
unsigned ThreadsForGrid(std::size_t n, unsigned cores);

// The cores this process may run on (taskset, a cluster job's cpuset), not all the machine
// has: more threads than cores only take turns.
unsigned UsableCores();

}  // namespace tavora::fieldmap
