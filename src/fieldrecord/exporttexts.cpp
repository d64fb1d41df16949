/*
 * Turns the format table into the words a user reads, and the user's list back into a choice of
 * rows. Names, examples and nouns come from the table, so a new row appears in the help, the
 * errors and the parser without a change here. The message on exported files works the other way:
 * it has only file names, so KindOf first sorts each by its ending, and the text is then put
 * together in table order, not in the order of the files.
 */
#include "fieldrecord/exporttexts.h"

#include <algorithm>
#include <string_view>

namespace tavora {

namespace fs = std::filesystem;

namespace {

// "vtk, npy or vtk,npy" and "vtk and npy": the names of the table for messages.
std::string FormatNames(std::string_view lastSeparator) {
  // The last separator brings its own spaces: with " and " the four rows give "vtk, npy, vtkz and
  // h5".
  const std::span<const ExportFormat> table = ExportFormatTable();
  std::string names;
  for (std::size_t k = 0; k < table.size(); ++k) {
    if (k > 0) names += k + 1 == table.size() ? lastSeparator : ", ";
    names += table[k].name;
  }
  return names;
}

}  // namespace

// Names must match exactly, with case and without spaces: "vtk, npy" fails on " npy". One bad name
// rejects the whole list.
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
    // For "vtk,npy" the comma is at 3, so the first name is "vtk" and start becomes 4; the second
    // search finds no comma and takes the rest. After a trailing comma start equals the length,
    // which substr allows, and the empty name is refused as unknown.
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
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid.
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

namespace {

bool EndsWith(std::string_view name, std::string_view tail) {
  return name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail;
}

// A phase series' frame: "ote11.phase003.vti".
bool IsPhaseFrame(std::string_view name) {
  // ".phase", three digits and ".vti" make 13 characters, and one more is for the run's name. The
  // test also keeps the subtractions below from going under zero.
  if (!EndsWith(name, ".vti") || name.size() < 14) return false;
  const std::string_view stem = name.substr(0, name.size() - 4);
  const std::string_view digits = stem.substr(stem.size() - 3);
  return stem.substr(stem.size() - 9, 6) == ".phase" &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What a file of the exports is, as the message counts it: a row of the table (the one whose
// suffix ends the name the longest way: ote11.zlib.vti is vtkz's, not vtk's), the volume, a
// phase frame or the series' .pvd.
enum class FileKind { Row, Volume, Frame, Pvd, Other };

// The frame and volume tests must come before the table, since both names also end in ".vti" and
// would count as the vtk row. row is set only when the result is Row.
FileKind KindOf(std::string_view name, std::size_t& row) {
  if (IsPhaseFrame(name)) return FileKind::Frame;
  if (EndsWith(name, ".volume.vti")) return FileKind::Volume;
  if (EndsWith(name, ".pvd")) return FileKind::Pvd;
  const std::span<const ExportFormat> table = ExportFormatTable();
  std::size_t longest = 0;
  for (std::size_t k = 0; k < table.size(); ++k) {
    // The dot is part of the match, so a suffix counts only as a whole extension. ote11.zlib.vti
    // matches ".vti" (4) and then ".zlib.vti" (9), and the longer one wins whatever the order of
    // the rows.
    const std::string tail = "." + std::string(table[k].suffix);
    if (EndsWith(name, tail) && tail.size() > longest) {
      longest = tail.size();
      row = k;
    }
  }
  return longest > 0 ? FileKind::Row : FileKind::Other;
}

}  // namespace

std::string ExportedFilesText(const std::vector<fs::path>& files) {
  std::vector<std::string> parts;
  const std::span<const ExportFormat> table = ExportFormatTable();
  for (std::size_t r = 0; r < table.size(); ++r) {
    std::size_t count = 0;
    for (const fs::path& f : files) {
      const std::string name = f.filename().string();
      std::size_t row = 0;
      // The row counts only when the kind is Row; for other kinds it is still the 0 set above.
      if (KindOf(name, row) != FileKind::Row || row != r) continue;
      if (table[r].perComponent) {
        ++count;
      } else {
        parts.push_back(name);
      }
    }
    if (count > 0) parts.push_back(std::to_string(count) + " " + std::string(table[r].filesNoun));
  }
  std::size_t frames = 0;
  std::string pvd;
  for (const fs::path& f : files) {
    const std::string name = f.filename().string();
    std::size_t row = 0;
    const FileKind kind = KindOf(name, row);
    if (kind == FileKind::Volume) parts.push_back(name);
    if (kind == FileKind::Frame) ++frames;
    if (kind == FileKind::Pvd) pvd = name;
  }
  // Added after the loop because frames may stand before or after the .pvd in the list, and the
  // count must be complete.
  if (!pvd.empty()) parts.push_back(pvd + " of " + std::to_string(frames) + " phase frames");
  std::string text;
  // "a.vti, a.co.vti and 10 NumPy files"
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) text += k + 1 == parts.size() ? " and " : ", ";
    text += parts[k];
  }
  return text;
}

}  // namespace tavora
