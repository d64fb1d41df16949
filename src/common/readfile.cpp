#include "common/readfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tavora {
namespace {

// "1 MiB", "1 GiB": the limits are whole binary units.
std::string LimitText(std::size_t limit) {
  constexpr std::size_t kGiB = std::size_t{1} << 30, kMiB = std::size_t{1} << 20;
  if (limit >= kGiB && limit % kGiB == 0) return std::to_string(limit / kGiB) + " GiB";
  if (limit >= kMiB && limit % kMiB == 0) return std::to_string(limit / kMiB) + " MiB";
  return std::to_string(limit) + " bytes";
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t limit, std::string_view kind,
                                         std::string& content) {
  // Opening does not wait for a writer (O_NONBLOCK), and the file's type is checked on what
  // was opened, so nothing can be swapped in between.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return "Cannot open " + path.string() + ": " + std::strerror(errno);
  const std::string tooLarge =
      path.string() + " is too large for " + std::string(kind) + " (over " + LimitText(limit) + ")";
  struct stat info {};
  std::optional<std::string> error;
  if (::fstat(fd, &info) != 0) {
    error = "Cannot read " + path.string() + ": " + std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    error = path.string() + " is a folder, not " + std::string(kind);
  } else if (!S_ISREG(info.st_mode)) {
    error = path.string() + " is not a regular file";
  } else if (static_cast<std::uint64_t>(info.st_size) > limit) {
    error = tooLarge;
  } else {
    // One byte more than the limit tells a file that grew while it was read.
    content.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t got = 0;
    while (true) {
      if (got == content.size()) {
        if (content.size() > limit) break;
        content.resize(std::min(limit + 1, 2 * content.size()));
      }
      const ssize_t r = ::read(fd, content.data() + got, content.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        error = "Cannot read " + path.string() + ": " + std::strerror(errno);
        break;
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    content.resize(got);
    if (!error && got > limit) error = tooLarge;
  }
  ::close(fd);
  return error;
}

}  // namespace tavora
