#pragma once
// The one reader of whole input files handed to the program (parameter files, field grids to
// decompose): only a regular file of bounded size is read, and a FIFO, a terminal or a device
// is refused before anything is read from it.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavora {

// Reads the whole file into content when it is a regular file of at most `limit` bytes;
// otherwise a message naming the file ("p.pfc is not a regular file", "x is too large for a
// parameter file (over 1 MiB)"), where kind says what the file should be ("a parameter file").
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t limit, std::string_view kind,
                                         std::string& content);

}  // namespace tavora
