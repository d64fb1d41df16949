#pragma once
// Whether a folder's filesystem has room for what a run is about to write, asked before the
// first file is created, so that a grid too large for the disk is refused at once instead of
// failing hours later with a disk full.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/failure.h"

namespace tavora {

// "69.2 GB", "12.1 MB", "512 bytes": decimal units, one decimal.
std::string ByteCountText(std::uint64_t bytes);

// Nothing when the folder's filesystem has at least `bytes` free for an unprivileged user
// (or when it cannot tell); otherwise the refusal, the folder its subject, with both figures:
// "Not enough disk space: the run needs 69.2 GB, 12.1 GB free in out/".
std::optional<Failure> CheckFreeSpace(const std::filesystem::path& folder, std::uint64_t bytes);

}  // namespace tavora
