#pragma once
// One of the field files written side by side: its blocks go in in order, each written by
// the thread that formatted it once the block before it is in, so that several files grow
// at once while each one's text stays in order.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string_view>

#include "common/atomicfile.h"

namespace tavora::fieldmap {

struct FileTurn {
  AtomicFile* file = nullptr;
  std::mutex mutex;
  std::condition_variable turn;
  std::size_t next = 0;  // the block whose turn it is
  bool failed = false;   // a write failed: the later blocks are not written

  // Waits for block's turn and writes its text, unless an earlier write failed; then hands
  // the turn to the next block.
  void WriteInTurn(std::size_t block, std::string_view text) {
    std::unique_lock<std::mutex> lock(mutex);
    turn.wait(lock, [&] { return next == block; });
    if (!failed) {
      // Only the thread whose turn it is touches the file; the lock is not needed for that.
      lock.unlock();
      const bool ok = file->Write(text);
      lock.lock();
      failed = !ok;
    }
    ++next;
    lock.unlock();
    turn.notify_all();
  }

  // Whether a write has failed, asked while later blocks may be going in.
  bool Failed() {
    std::lock_guard<std::mutex> lock(mutex);
    return failed;
  }
};

}  // namespace tavora::fieldmap
