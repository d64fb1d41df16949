#include "fieldrecord/exporttexts.h"

#include <algorithm>

namespace tavora {

namespace fs = std::filesystem;

namespace {

// "vtk, npy or vtk,npy" and "vtk and npy": the names of the table for messages.
std::string FormatNames(std::string_view lastSeparator) {
  const std::span<const ExportFormat> table = ExportFormatTable();
  std::string names;
  for (std::size_t k = 0; k < table.size(); ++k) {
    if (k > 0) names += k + 1 == table.size() ? lastSeparator : ", ";
    names += table[k].name;
  }
  return names;
}

}  // namespace

std::optional<ExportFormats> ParseExportFormats(std::string_view list, std::string& error) {
  const std::span<const ExportFormat> table = ExportFormatTable();
  ExportFormats formats;
  if (list.empty()) {
    error = "--export needs a list of " + FormatNames(" and ") + ", parted by commas";
    return std::nullopt;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    const std::string_view name = list.substr(start, comma == std::string_view::npos ? list.npos : comma - start);
    const auto row = std::find_if(table.begin(), table.end(), [&](const ExportFormat& f) { return f.name == name; });
    if (row == table.end()) {
      error = "unknown export '" + std::string(name) + "': the exports are " + FormatNames(" and ");
      return std::nullopt;
    }
    formats.Add(static_cast<std::size_t>(row - table.begin()));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return formats;
}

const std::string& ExportOptionHelp() {
  static const std::string help = [] {
    const std::span<const ExportFormat> table = ExportFormatTable();
    std::string text = "also write";
    for (std::size_t k = 0; k < table.size(); ++k) {
      text += k == 0 ? " " : " and/or ";
      text += std::string(table[k].name) + " (" + std::string(table[k].example) + ")";
    }
    return text + ", a list parted by commas";
  }();
  return help;
}

std::string ExportedFilesText(const std::vector<fs::path>& files) {
  std::vector<std::string> parts;
  for (const ExportFormat& format : ExportFormatTable()) {
    std::size_t count = 0;
    for (const fs::path& f : files) {
      const std::string name = f.filename().string();
      const std::string tail = "." + std::string(format.suffix);
      if (name.size() < tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) continue;
      if (format.perComponent) {
        ++count;
      } else {
        parts.push_back(name);
      }
    }
    if (count > 0) parts.push_back(std::to_string(count) + " " + std::string(format.filesNoun));
  }
  std::string text;
  // "a.vti, a.co.vti and 10 NumPy files"
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) text += k + 1 == parts.size() ? " and " : ", ";
    text += parts[k];
  }
  return text;
}

}  // namespace tavora
