#include "common/diskspace.h"

#include <sys/statvfs.h>

#include "common/numtext.h"

namespace tavora {

std::string ByteCountText(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  const char* units[] = {"kB", "MB", "GB", "TB", "PB"};
  double v = static_cast<double>(bytes) / 1000.0;
  int unit = 0;
  while (v >= 999.95 && unit < 4) {
    v /= 1000.0;
    ++unit;
  }
  return FixedText(v, 1) + " " + units[unit];
}

std::optional<Failure> CheckFreeSpace(const std::filesystem::path& folder, std::uint64_t bytes) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;  // the writes will tell
  // f_bavail: what an unprivileged writer may use (root may also have the reserve, but the
  // run should not live on it).
  const std::uint64_t available = static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
  if (available >= bytes) return std::nullopt;
  std::string shown = folder.string();
  if (!shown.empty() && shown.back() != '/') shown += '/';
  return FileFailure(shown, "Not enough disk space: the run needs " + ByteCountText(bytes) + ", " +
                                ByteCountText(available) + " free in " + shown);
}

}  // namespace tavora
