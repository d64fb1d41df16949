#pragma once
// Runs fn(row) for rows 0 .. rows - 1 on up to `threads` threads (0: every core), each thread
// taking every T-th row so that the rows' costs even out. Each row writes only its own results,
// so the outcome does not depend on the thread count.

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace tavora::radiate {

template <class Fn>
void ForEachRow(int rows, unsigned threads, Fn fn) {
  unsigned count = threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : threads;
  count = std::min<unsigned>(count, static_cast<unsigned>(std::max(rows, 1)));
  if (count <= 1) {
    for (int r = 0; r < rows; ++r) fn(r);
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(count);
  for (unsigned t = 0; t < count; ++t) {
    pool.emplace_back([&, t] {
      for (int r = static_cast<int>(t); r < rows; r += static_cast<int>(count)) fn(r);
    });
  }
  for (std::thread& th : pool) th.join();
}

}  // namespace tavora::radiate

namespace tavora::radiate {

// Point (i, j) of a grid of side m, at i * m + j.
inline std::size_t At(int i, int j, int m) {
  return static_cast<std::size_t>(i) * static_cast<std::size_t>(m) + static_cast<std::size_t>(j);
}

}  // namespace tavora::radiate
