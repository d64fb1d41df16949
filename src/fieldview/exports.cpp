#include "fieldview/exports.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>

#include "common/atomicfile.h"
#include "common/atonce.h"
#include "fieldview/unitpower.h"

namespace tavora {

namespace fs = std::filesystem;

// Collects the output in a buffer and hands it on in large pieces, so that a large grid is
// never held as one string; a piece at least as large as the buffer goes straight on, with
// no copy.
class ChunkedOutput {
 public:
  explicit ChunkedOutput(std::function<bool(std::string_view)> sink) : sink_(std::move(sink)) {
    buffer_.reserve(kChunk);
  }
  void Put(std::string_view s) {
    if (s.size() >= kChunk) {
      Flush();
      Send(s);
      return;
    }
    buffer_ += s;
    if (buffer_.size() >= kChunk) Flush();
  }
  bool Finish() {
    Flush();
    return ok_;
  }

  static constexpr std::size_t kChunk = std::size_t{1} << 20;

 private:
  void Send(std::string_view s) {
    if (ok_) ok_ = sink_(s);
  }
  void Flush() {
    if (!buffer_.empty()) Send(buffer_);
    buffer_.clear();
  }
  std::function<bool(std::string_view)> sink_;
  std::string buffer_;
  bool ok_ = true;
};

namespace {

// The shortest text that reads back as the same float (or double): exact and short.
template <typename T>
std::string Shortest(T v) {
  char buffer[32];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// The values as the Float32 pairs (real, imaginary) of both formats, little-endian. The
// host (x86-64, arm64) is little-endian, so the values' own bytes are the file's and go on in
// one piece; elsewhere each number is put together byte by byte, a piece at a time.
void PutLittleEndian(ChunkedOutput& out, std::span<const std::complex<float>> values) {
  if constexpr (std::endian::native == std::endian::little) {
    out.Put(std::string_view(reinterpret_cast<const char*>(values.data()), values.size_bytes()));
  } else {
    std::string piece;
    piece.reserve(ChunkedOutput::kChunk);
    const auto append = [&](float v) {
      const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
      for (int k = 0; k < 4; ++k) piece.push_back(static_cast<char>((bits >> (8 * k)) & 0xFFu));
    };
    for (const std::complex<float>& v : values) {
      append(v.real());
      append(v.imag());
      if (piece.size() >= ChunkedOutput::kChunk) {
        out.Put(piece);
        piece.clear();
      }
    }
    out.Put(piece);
  }
}

// NumPy format 1.0: magic, version, a 2-byte little-endian header length and a Python dict
// literal padded with spaces and ended by a newline so that the data starts at a multiple
// of 64 bytes.
std::string NpyHeader(int n) {
  std::string dict =
      "{'descr': '<c8', 'fortran_order': False, 'shape': (" + std::to_string(n) + ", " + std::to_string(n) + "), }";
  constexpr std::size_t kPreamble = 10;  // magic (6), version (2), length (2)
  const std::size_t total = (kPreamble + dict.size() + 1 + 63) / 64 * 64;
  dict.append(total - kPreamble - dict.size() - 1, ' ');
  dict.push_back('\n');
  std::string header("\x93NUMPY\x01\x00", 8);
  header.push_back(static_cast<char>(dict.size() & 0xFFu));
  header.push_back(static_cast<char>((dict.size() >> 8) & 0xFFu));
  return header + dict;
}

// One part: the header and the grid in C order over [i, j], the record's own order.
std::vector<ExportPart> NpyParts(const FieldRunRecord& record, std::span<const Component> /*components*/,
                                 std::size_t k) {
  return {{0, k, [&record, k](ChunkedOutput& out) {
             const FieldValues& values = record.components[k].values;
             out.Put(NpyHeader(record.size));
             PutLittleEndian(out, std::span(values.data(), values.size()));
             return out.Finish();
           }}};
}

// VTK's string array: the characters as numbers, each string ended by 0.
std::string StringArray(const char* name, const std::string& text) {
  std::string s =
      std::string("      <Array type=\"String\" Name=\"") + name + "\" NumberOfTuples=\"1\" format=\"ascii\">";
  for (char c : text) s += std::to_string(static_cast<unsigned>(static_cast<unsigned char>(c))) + ' ';
  return s + "0</Array>\n";
}

std::string NumberArray(const char* name, const std::string& text) {
  return std::string("      <DataArray type=\"Float64\" Name=\"") + name + "\" NumberOfTuples=\"1\" format=\"ascii\">" +
         text + "</DataArray>\n";
}
std::string NumberArray(const char* name, double v) { return NumberArray(name, Shortest(v)); }

// The longest shortest text of a double: a sign, 17 digits, the point and "e-308".
constexpr std::size_t kLongestDoubleText = 24;

// The unit power's shortest text, padded with spaces to the longest a double's can be, so
// that the XML before the arrays has one length whatever the sum: the arrays can then be
// written before it is known. (Spaces around an ASCII array's numbers are VTK's own.)
std::string PaddedShortest(double v) {
  std::string text = Shortest(v);
  text.resize(std::max(text.size(), kLongestDoubleText), ' ');
  return text;
}

// XML-safe: the mode name is made of the polarization code and numbers, but the code is
// whatever text the run had.
std::string Escaped(const std::string& text) {
  std::string s;
  for (char c : text) {
    if (c == '&')
      s += "&amp;";
    else if (c == '<')
      s += "&lt;";
    else if (c == '>')
      s += "&gt;";
    else if (c == '"')
      s += "&quot;";
    else
      s.push_back(c);
  }
  return s;
}

// An array of a .vti's appended data: a UInt64 byte count, then 8 bytes a point.
std::uint64_t VtiArrayBytes(int n) {
  return sizeof(std::uint64_t) + static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n) * 8;
}

// The .vti has x = i fastest, the record j: the grid goes out transposed, a band of rows at
// a time. A column's run of a band is one contiguous piece of the record (128 points, 1 KiB),
// so each cache line of the record is fetched once rather than once a value; 16 columns go
// at a time, so that the 16 lines being read and the 2 being written stay in the L1 cache
// while the band's rows go by. The band holds point (i, j0 + r) at band[r * n + i].
constexpr std::size_t kBandRows = 128;

void TransposeBand(const std::complex<float>* values, std::size_t n, std::size_t j0, std::size_t rows,
                   std::complex<float>* band) {
  constexpr std::size_t kColumns = 16;
  for (std::size_t i0 = 0; i0 < n; i0 += kColumns) {
    const std::size_t i1 = std::min(n, i0 + kColumns);
    for (std::size_t r = 0; r < rows; ++r) {
      const std::complex<float>* row = values + j0 + r;  // point (i, j0 + r) at row[i * n]
      std::complex<float>* out = band + r * n;
      for (std::size_t i = i0; i < i1; ++i) out[i] = row[i * n];
    }
  }
}

// The XML of a .vti of a run of these components up to the '_' that its raw appended data
// follows, with the unit power's text.
std::string VtiHeader(const FieldRunRecord& record, std::span<const Component> components,
                      const std::string& unitPower) {
  const FieldRunInputs& in = record.inputs;
  const int n = record.size;
  const double cell = record.CellMm();
  const std::string last = std::to_string(n - 1);
  const std::string extent = "0 " + last + " 0 " + last + " 0 0";
  std::string xml =
      "<?xml version=\"1.0\"?>\n"
      "<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n";
  // Point (i, j) sits at origin + (i, j) * spacing = ((i - Cx) cell, (j - Cy) cell).
  xml += "  <ImageData WholeExtent=\"" + extent + "\" Origin=\"" + Shortest(-in.centerX * cell) + ' ' +
         Shortest(-in.centerY * cell) + " 0\" Spacing=\"" + Shortest(cell) + ' ' + Shortest(cell) + " 1\">\n";
  xml += "    <FieldData>\n";
  xml += NumberArray("UnitPower", unitPower);
  xml += StringArray("Mode", Escaped(record.ModeName()));
  xml += NumberArray("FrequencyGHz", in.frequencyGHz);
  xml += NumberArray("DiameterMm", in.diameterMm);
  xml += NumberArray("EigenValue", in.u);
  xml += NumberArray("PhaseDegrees", record.PhaseDegrees());
  xml += "    </FieldData>\n";
  xml += "    <Piece Extent=\"" + extent + "\">\n      <PointData>\n";
  // An array's offset counts from the byte after the '_'.
  std::uint64_t offset = 0;
  for (const Component c : components) {
    xml += "        <DataArray type=\"Float32\" Name=\"";
    xml += ComponentCode(c);
    xml += "\" NumberOfComponents=\"2\" format=\"appended\" offset=\"" + std::to_string(offset) + "\"/>\n";
    offset += VtiArrayBytes(n);
  }
  return xml + "      </PointData>\n    </Piece>\n  </ImageData>\n  <AppendedData encoding=\"raw\">\n   _";
}

constexpr std::string_view kVtiTail = "\n  </AppendedData>\n</VTKFile>\n";

// An array of the appended data: its byte count as a little-endian UInt64, then its
// little-endian Float32 pairs with x = i fastest.
void PutVtiArray(const FieldRunRecord& record, const FieldComponentGrid& grid, ChunkedOutput& out) {
  const auto n = static_cast<std::size_t>(record.size);
  const std::uint64_t bytes = VtiArrayBytes(record.size) - sizeof(std::uint64_t);
  char count[sizeof(std::uint64_t)];
  for (std::size_t k = 0; k < sizeof count; ++k) count[k] = static_cast<char>((bytes >> (8 * k)) & 0xFFu);
  out.Put(std::string_view(count, sizeof count));
  const std::size_t bandRows = std::min(kBandRows, n);
  std::vector<std::complex<float>> band(bandRows * n);
  for (std::size_t j0 = 0; j0 < n; j0 += bandRows) {
    const std::size_t rows = std::min(bandRows, n - j0);
    TransposeBand(grid.values.data(), n, j0, rows, band.data());
    PutLittleEndian(out, std::span(band.data(), rows * n));
  }
}

// A part a component, so that each array is transposed and written as soon as its component
// is complete; the last one ends with the closing tags. The XML goes last, once the unit
// power is known: its length, and so every array's offset, is known before.
std::vector<ExportPart> VtiParts(const FieldRunRecord& record, std::span<const Component> components,
                                 std::size_t /*component*/) {
  const std::vector<Component> codes(components.begin(), components.end());
  const std::size_t headerBytes = VtiHeader(record, codes, PaddedShortest(0.0)).size();
  std::vector<ExportPart> parts;
  parts.push_back({0, kWholeRun, [&record, codes, headerBytes](ChunkedOutput& out) {
                     const std::string header = VtiHeader(record, codes, PaddedShortest(UnitPower(record)));
                     if (header.size() != headerBytes) return false;  // the arrays would not follow it
                     out.Put(header);
                     if (codes.empty()) out.Put(kVtiTail);
                     return out.Finish();
                   }});
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const bool last = k + 1 == codes.size();
    parts.push_back({headerBytes + k * VtiArrayBytes(record.size), k, [&record, k, last](ChunkedOutput& out) {
                       PutVtiArray(record, record.components[k], out);
                       if (last) out.Put(kVtiTail);
                       return out.Finish();
                     }});
  }
  return parts;
}

// A file a component: the NumPy header is padded to 64 bytes (128 leave room to spare), then
// 8 bytes a point.
std::uint64_t NpyBytes(std::uint64_t points, std::uint64_t components) { return components * (points * 8 + 128); }
// One file: 8 bytes a point and an 8-byte count an array in the appended data, 256 bytes of
// tags an array and 4096 for the header, the field data and the closing tags.
std::uint64_t VtiBytes(std::uint64_t points, std::uint64_t components) {
  return components * (points * 8 + 8 + 256) + 4096;
}
// The arrays of the appended data, which the XML before them can only lengthen. A .npy's
// header is at hand at once.
std::uint64_t VtiRoom(std::uint64_t points, std::uint64_t components) { return components * (points * 8 + 8); }
std::uint64_t NoRoom(std::uint64_t /*points*/, std::uint64_t /*components*/) { return 0; }

// clang-format off
constexpr ExportFormat kFormats[] = {
    {"vtk", "VTK ImageData (.vti), one file with every component", "ote11.vti",
     false, "vti", "VTK files", VtiParts, VtiBytes, VtiRoom},
    {"npy", "NumPy arrays (.npy), one file per component", "ote11.ex.npy ...",
     true, "npy", "NumPy files", NpyParts, NpyBytes, NoRoom},
};
// clang-format on
static_assert(std::size(kFormats) <= 8 * sizeof(unsigned), "ExportFormats keeps one bit a row");

// The bytes the parts put at their offsets, as a file gets them.
std::string Content(const std::vector<ExportPart>& parts) {
  std::string text;
  for (const ExportPart& part : parts) {
    std::uint64_t at = part.offset;
    ChunkedOutput out([&](std::string_view s) {
      if (text.size() < at + s.size()) text.resize(at + s.size());
      text.replace(at, s.size(), s);
      at += s.size();
      return true;
    });
    part.write(out);
  }
  return text;
}

}  // namespace

std::span<const ExportFormat> ExportFormatTable() { return kFormats; }

ExportFormats ExportFormats::All() {
  ExportFormats all;
  for (std::size_t row = 0; row < std::size(kFormats); ++row) all.Add(row);
  return all;
}

namespace {

// "vtk, npy or vtk,npy" and "vtk and npy": the names of the table for messages.
std::string FormatNames(std::string_view lastSeparator) {
  std::string names;
  for (std::size_t k = 0; k < std::size(kFormats); ++k) {
    if (k > 0) names += k + 1 == std::size(kFormats) ? lastSeparator : ", ";
    names += kFormats[k].name;
  }
  return names;
}

}  // namespace

namespace {

// The row of a format by its name; the names are the table's own.
const ExportFormat& FormatNamed(std::string_view name) {
  return *std::find_if(std::begin(kFormats), std::end(kFormats), [&](const ExportFormat& f) { return f.name == name; });
}

}  // namespace

std::optional<ExportFormats> ParseExportFormats(std::string_view list, std::string& error) {
  ExportFormats formats;
  if (list.empty()) {
    error = "--export needs a list of " + FormatNames(" and ") + ", parted by commas";
    return std::nullopt;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    const std::string_view name = list.substr(start, comma == std::string_view::npos ? list.npos : comma - start);
    const auto row =
        std::find_if(std::begin(kFormats), std::end(kFormats), [&](const ExportFormat& f) { return f.name == name; });
    if (row == std::end(kFormats)) {
      error = "unknown export '" + std::string(name) + "': the exports are " + FormatNames(" and ");
      return std::nullopt;
    }
    formats.Add(static_cast<std::size_t>(row - std::begin(kFormats)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return formats;
}

const std::string& ExportOptionHelp() {
  static const std::string help = [] {
    std::string text = "also write";
    for (std::size_t k = 0; k < std::size(kFormats); ++k) {
      text += k == 0 ? " " : " and/or ";
      text += std::string(kFormats[k].name) + " (" + std::string(kFormats[k].example) + ")";
    }
    return text + ", a list parted by commas";
  }();
  return help;
}

fs::path ExportFilePath(const ExportFormat& format, const FieldRunInputs& in, Component c,
                        const fs::path& workingDirectory) {
  if (!format.perComponent) return RunFilePath(in.fileNameText, format.suffix, workingDirectory);
  fs::path path = FieldFilePath(in.fileNameText, c, workingDirectory);
  path += ".";
  path += format.suffix;
  return path;
}

std::vector<fs::path> ExportFilePaths(ExportFormats formats, const FieldRunInputs& in,
                                      const fs::path& workingDirectory) {
  std::vector<fs::path> paths;
  for (std::size_t row = 0; row < std::size(kFormats); ++row) {
    if (!formats.Has(row)) continue;
    const ExportFormat& format = kFormats[row];
    if (!format.perComponent) {
      paths.push_back(ExportFilePath(format, in, Component::EX, workingDirectory));
      continue;
    }
    for (const GeneratorSpec& g : GeneratorsOf(in.polarization)) {
      paths.push_back(ExportFilePath(format, in, g.component, workingDirectory));
    }
  }
  return paths;
}

fs::path NpyFilePath(const FieldRunInputs& in, Component c, const fs::path& workingDirectory) {
  return ExportFilePath(FormatNamed("npy"), in, c, workingDirectory);
}

fs::path VtiFilePath(const FieldRunInputs& in, const fs::path& workingDirectory) {
  return ExportFilePath(FormatNamed("vtk"), in, Component::EX, workingDirectory);
}

namespace {

std::vector<Component> ComponentsOf(const FieldRunRecord& record) {
  std::vector<Component> components;
  for (const FieldComponentGrid& grid : record.components) components.push_back(grid.component);
  return components;
}

}  // namespace

std::string NpyContent(const FieldRunRecord& record, const FieldComponentGrid& grid) {
  const std::vector<Component> components = ComponentsOf(record);
  const auto k = static_cast<std::size_t>(&grid - record.components.data());
  return Content(NpyParts(record, components, k));
}

std::string VtiContent(const FieldRunRecord& record) {
  const std::vector<Component> components = ComponentsOf(record);
  return Content(VtiParts(record, components, kWholeRun));
}

std::uint64_t ExportBytes(ExportFormats formats, int n, std::size_t components) {
  const auto points = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
  std::uint64_t bytes = 0;
  for (std::size_t row = 0; row < std::size(kFormats); ++row) {
    if (formats.Has(row)) bytes += kFormats[row].bytes(points, components);
  }
  return bytes;
}

ExportResult StageExports(const FieldRunRecord& record, ExportFormats formats, const fs::path& workingDirectory,
                          FileSet& files) {
  ExportWriter writer(record);
  ExportResult result;
  if (!writer.Stage(formats, ComponentsOf(record), workingDirectory, result.error)) return result;
  for (std::size_t k = 0; k < record.components.size(); ++k) writer.ComponentComplete(k);
  return writer.Finish(files);
}

// A part of a staged file, started once what it is made from is complete.
struct ExportWriter::Task {
  AtomicFile* file;
  std::size_t fileIndex;
  ExportPart part;
  std::future<bool> done;
  bool started = false;
};

ExportWriter::ExportWriter(const FieldRunRecord& record) : record_(record) {}

ExportWriter::~ExportWriter() {
  // The parts read the record and write into the set's files: both outlive them.
  for (const std::unique_ptr<Task>& task : tasks_) {
    if (task->done.valid()) task->done.wait();
  }
  for (std::future<bool>& reserve : reserves_) reserve.wait();
}

bool ExportWriter::Stage(ExportFormats formats, std::span<const Component> components, const fs::path& workingDirectory,
                         std::string& error) {
  staged_ = std::make_unique<FileSet>();
  // Every file staged first, in table order, so that one that cannot be created stops the
  // exports before any work.
  const auto points = static_cast<std::uint64_t>(record_.size) * static_cast<std::uint64_t>(record_.size);
  const auto stage = [&](const ExportFormat& format, std::size_t k) {
    const fs::path path =
        ExportFilePath(format, record_.inputs, k == kWholeRun ? Component::EX : components[k], workingDirectory);
    AtomicFile* file = staged_->Add(path, error);
    if (file == nullptr) return false;
    for (ExportPart& part : format.parts(record_, components, k)) {
      tasks_.push_back(std::make_unique<Task>(Task{file, files_.size(), std::move(part), {}}));
    }
    files_.push_back(file);
    // The room of the parts that are sure to fill it, set aside meanwhile.
    if (const std::uint64_t room = format.room(points, components.size()); room > 0) {
      reserves_.push_back(StartApart([file, room] {
        file->Reserve(room);
        return true;
      }));
    }
    return true;
  };
  for (std::size_t row = 0; row < std::size(kFormats); ++row) {
    if (!formats.Has(row)) continue;
    const ExportFormat& format = kFormats[row];
    if (!format.perComponent) {
      if (!stage(format, kWholeRun)) return false;
      continue;
    }
    for (std::size_t k = 0; k < components.size(); ++k) {
      if (!stage(format, k)) return false;
    }
  }
  return true;
}

void ExportWriter::Start(Task& task) {
  task.started = true;
  task.done = StartApart([this, &task] {
    std::uint64_t at = task.part.offset;
    ChunkedOutput out([&](std::string_view s) {
      const bool ok = task.file->WriteAt(at, s);
      at += s.size();
      return ok;
    });
    const bool written = task.part.write(out);
    if (task.part.madeFrom != kWholeRun) ComponentUsed(task.part.madeFrom);
    return written;
  });
}

void ExportWriter::FreeComponentsAfterUse(FieldRunRecord& record, const std::vector<int>& others) {
  if (&record != &record_) return;  // only the record the parts read
  freeing_ = &record;
  users_.reset(new std::atomic<int>[others.size()]);
  for (std::size_t k = 0; k < others.size(); ++k) {
    int users = others[k];
    for (const std::unique_ptr<Task>& task : tasks_) users += task->part.madeFrom == k ? 1 : 0;
    users_[k].store(users);
  }
}

void ExportWriter::ComponentUsed(std::size_t k) {
  if (freeing_ == nullptr || users_[k].fetch_sub(1) != 1) return;
  // The last user: the values go, and with them their memory, on this thread. The list of
  // components does not move (the recorder reserves it), and nothing else of the entry is
  // written.
  FieldValues().swap(freeing_->components[k].values);
}

void ExportWriter::ComponentComplete(std::size_t k) {
  for (const std::unique_ptr<Task>& task : tasks_) {
    if (!task->started && task->part.madeFrom == k) Start(*task);
  }
}

ExportResult ExportWriter::Finish(FileSet& files) {
  ExportResult result;
  for (const std::unique_ptr<Task>& task : tasks_) {
    if (!task->started) Start(*task);
  }
  std::vector<bool> written(files_.size(), true);
  for (const std::unique_ptr<Task>& task : tasks_) {
    if (!task->done.get()) written[task->fileIndex] = false;
  }
  for (std::future<bool>& reserve : reserves_) reserve.get();
  reserves_.clear();
  // Made durable at once: on a disk, each file's sync waits for its own blocks.
  const std::vector<bool> finished =
      AllAtOnce(files_.size(), [&](std::size_t k) { return written[k] && files_[k]->Finish(); });
  for (std::size_t k = 0; k < files_.size(); ++k) {
    if (!finished[k]) {
      result.error = files_[k]->Error();
      return result;
    }
    result.files.push_back(files_[k]->Target());
  }
  if (staged_) files.Append(std::move(*staged_));
  result.ok = true;
  return result;
}

std::string ExportedFilesText(const std::vector<fs::path>& files) {
  std::vector<std::string> parts;
  for (const ExportFormat& format : kFormats) {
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

ExportResult WriteExports(const FieldRunRecord& record, ExportFormats formats, const fs::path& workingDirectory) {
  FileSet files;
  ExportResult result = StageExports(record, formats, workingDirectory, files);
  if (result.ok && !files.PublishAll(result.error)) result.ok = false;
  if (!result.ok) result.files.clear();
  return result;
}

}  // namespace tavora
