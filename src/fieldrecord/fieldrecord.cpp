#include "fieldrecord/fieldrecord.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "common/constants.h"
#include "common/numtext.h"

namespace tavora {
namespace {}  // namespace

const FieldComponentGrid* FieldRunRecord::Find(Component c) const {
  for (const FieldComponentGrid& grid : components) {
    if (grid.component == c) return &grid;
  }
  return nullptr;
}

double FieldRunRecord::CellMm() const { return inputs.diameterMm / (2.0 * inputs.radius); }

double FieldRunRecord::PhaseDegrees() const { return std::atan2(inputs.phaseSin, inputs.phaseCos) * 180.0 / kFullPi; }

std::string FieldRunRecord::ModeName() const {
  // Mode numbers of one digit each follow each other (TE11); otherwise a comma parts them
  // (TE22,6).
  const std::string m = ShortestText(inputs.m);
  const std::string n = ShortestText(inputs.n);
  const bool joined = m.size() == 1 && n.size() == 1;
  return inputs.polarization + m + (joined ? "" : ",") + n;
}

FieldRunRecorder::FieldRunRecorder(const FieldRunInputs& in, FieldRunObserver& inner, FieldRunRecord& record,
                                   int maxSize)
    : inner_(inner), record_(record) {
  record_ = FieldRunRecord{};
  record_.inputs = in;
  const std::optional<int> last = GridLastIndex(in.screenSize);
  if (last && *last >= 1 && *last + 1 <= maxSize) {
    record_.size = *last + 1;
    recording_ = true;
    // Never moved while the run goes on: a component complete can be read on other threads
    // (the exports) while the next ones are added.
    record_.components.reserve(GeneratorsOf(in.polarization).size());
  }
}

bool FieldRunRecorder::Complete() const {
  const std::size_t expected = GeneratorsOf(record_.inputs.polarization).size();
  return recording_ && expected > 0 && finished_ == expected && record_.components.size() == expected;
}

void FieldRunRecorder::GeneratorStarted(const GeneratorSpec& g) {
  if (recording_) {
    const auto n = static_cast<std::size_t>(record_.size);
    record_.components.push_back(FieldComponentGrid{g.component, FieldValues(n * n)});
    columnsSeen_ = 0;
  }
  inner_.GeneratorStarted(g);
}

float* FieldRunRecorder::ColumnOfGrid(int column) {
  // A complex<float> is an array of its two parts, so the grid is the file's pairs in order.
  std::complex<float>* point =
      &record_.components.back().values[static_cast<std::size_t>(column) * static_cast<std::size_t>(record_.size)];
  return reinterpret_cast<float*>(point);
}

float* FieldRunRecorder::ValuesDestination(const GeneratorSpec& g) {
  if (!recording_ || record_.components.empty()) return inner_.ValuesDestination(g);
  return ColumnOfGrid(0);
}

void FieldRunRecorder::ColumnValues(const GeneratorSpec& g, int column, std::span<const float> pairs) {
  if (recording_ && !record_.components.empty() && column >= 0 && column < record_.size &&
      pairs.size() == 2 * static_cast<std::size_t>(record_.size)) {
    float* const out = ColumnOfGrid(column);
    // Values the run wrote in place need no copy.
    if (pairs.data() != out) std::copy(pairs.begin(), pairs.end(), out);
    ++columnsSeen_;
  }
  inner_.ColumnValues(g, column, pairs);
}

void FieldRunRecorder::GeneratorFinished(const GeneratorSpec& g) {
  // Counted only while every component before it is whole too.
  if (recording_ && columnsSeen_ == record_.size && finished_ + 1 == record_.components.size()) ++finished_;
  inner_.GeneratorFinished(g);
}

std::filesystem::path RunFilePath(std::string_view fileNameText, std::string_view extension,
                                  const std::filesystem::path& workingDirectory) {
  // The field file's path ends in the two letters of the component code: put the
  // extension in their place, so that the name follows the field files' rule exactly.
  std::filesystem::path path = FieldFilePath(fileNameText, Component::EX, workingDirectory);
  std::string name = path.filename().string();
  name.resize(name.size() - 2);
  name += extension;
  path.replace_filename(name);
  return path;
}

}  // namespace tavora
