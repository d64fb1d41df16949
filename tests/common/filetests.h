#pragma once
// Helpers of the tests of file writing: what a folder holds, and a child process for what
// only the end of a process shows (a killed writer, a signal).

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tavora::testing {

// The names in folder, sorted.
inline std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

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
