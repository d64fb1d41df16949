#pragma once
// What the tool and the window say of the exports, made from the table of formats
// (fieldrecord/exportformats.h): the --export option's list and help, and the message that
// counts a run's exported files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fieldrecord/exportformats.h"

namespace tavora {

// A comma-separated list of names ("vtk", "npy", "vtk,npy"; a name may repeat); nothing for
// an empty list or an unknown name, with the reason in error.
std::optional<ExportFormats> ParseExportFormats(std::string_view list, std::string& error);
// The --export option's help line: "also write vtk (ote11.vti) and/or npy (...)".
const std::string& ExportOptionHelp();

// What a message says of exported files: "ote11.vti and 5 NumPy files" (the file of a
// one-file format by its name, the files of a per-component format counted).
std::string ExportedFilesText(const std::vector<std::filesystem::path>& files);

}  // namespace tavora
