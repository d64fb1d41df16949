#pragma once
// What a run needs before it starts: the grid size, the names of its files, the checks that
// keep a generator from failing or writing garbage, and the most bytes its files can take.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fieldmap/runinputs.h"

namespace tavora {

// a = N - 1 from the grid-size value: value - 1 rounded to a 16-bit whole number, halves
// to the even neighbour; no value outside -32768 .. 32767.
std::optional<int> GridLastIndex(double screenSize);

// The field file of a component: the File Name text without its last three characters,
// followed by the lower-case component code ("abc.pfc" -> "abc.ex"). A relative name is
// taken relative to workingDirectory.
std::filesystem::path FieldFilePath(std::string_view fileNameText, Component c,
                                    const std::filesystem::path& workingDirectory);

// What would make a generator fail or write garbage, checked before any file is created:
// returns a short message naming the cause ("Screen Size must be 2 to 32768"), or nothing
// when the run can go ahead.
std::optional<std::string> CheckFieldRun(const FieldRunInputs& in);

// The most bytes the field files of a run can take: N^2 body lines of bounded length (an
// outside point is always "0,0"), the header and the trailer, five times.
std::uint64_t FieldRunOutputBytes(const FieldRunInputs& in);

namespace fieldmap {

// The number of characters of a UTF-8 text (continuation bytes are not counted).
std::size_t CharacterCount(std::string_view text);

// The text without its last `count` characters (UTF-8 aware).
std::string_view DropLastCharacters(std::string_view text, int count);

}  // namespace fieldmap
}  // namespace tavora
