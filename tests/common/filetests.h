#pragma once
// Helpers of the tests of file writing: a child process for what only the end of a process
// shows (a killed writer, a signal); Names, what a folder holds, comes from support/scratch.h.

#include <sys/wait.h>
#include <unistd.h>

#include "support/scratch.h"

namespace tavora::testing {

// Runs body in a forked child, which ends with _exit(0) if body returns (no test framework
// code runs there); returns the child's wait status.
template <class Body>
int StatusOfChild(Body body) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

}  // namespace tavora::testing
