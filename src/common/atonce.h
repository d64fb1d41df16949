#pragma once
// Independent tasks run at once, each on a thread of its own: for work that several threads
// do several times as fast as one, such as copies into the page cache or passes over memory.

#include <cstddef>
#include <functional>
#include <future>
#include <vector>

namespace tavora {

// task(0) .. task(count - 1) at once: task(0) on the calling thread, every other on a thread
// of its own (or in turn, when the system has no thread to give); what each returned, in
// order. SIGINT, SIGTERM and SIGHUP stay blocked on the threads started, so that they reach
// only the calling thread, as with the field maps' helpers.
std::vector<bool> AllAtOnce(std::size_t count, const std::function<bool(std::size_t)>& task);

// task on a thread of its own, with the stop signals blocked there as above, while the caller
// goes on; it runs at the future's get() when the system has no thread to give. The future
// waits for the task when it is destroyed.
std::future<bool> StartApart(std::function<bool()> task);

}  // namespace tavora
