#pragma once
// What a run needs before it starts: the grid size, the names of its files, the checks that
// keep a generator from failing or writing garbage, and the most bytes its files can take.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/failure.h"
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

// Why a text cannot be given to the system as a file's name, the message naming the box it
// came from: it holds a NUL byte, where the system would take the name to end, so that a
// file of the name cut short would be created (and left behind). A '/' is no such fault:
// it names a folder, which the tool's `run` refuses on its own terms. Nothing when the text
// can name a file.
std::optional<Failure> FileNameRefusal(std::string_view text, std::string_view box);

// What would make a generator fail or write garbage, checked before any file is created:
// the failure, its subject the box at fault and its message naming it ("Screen Size must be
// 2 to 32768"), or nothing when the run can go ahead. A File Name that cannot name files
// (FileNameRefusal) is refused naming Sub Name: a run's File Name is composed from the boxes, and Sub Name is
// the only free text in it.
std::optional<Failure> CheckFieldRun(const FieldRunInputs& in);

// A polarization and m whose field is zero everywhere (OTM and XTE with m = 0, whose
// patterns go with sin(m phi)): the message names the variant that holds the mode's field
// ("OTM with m = 0 is zero everywhere (sin 0φ); TM0,1 is XTM0,1"). Nothing otherwise. The
// generators compute such a run as any other; the commands refuse it, since a user who asks
// for it wants the mode's field.
std::optional<Failure> ZeroFieldRefusal(std::string_view polarization, double m, double n);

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
