#pragma once
// The twenty field-map generators of the circular waveguide and the field files they write.
//
// A run of one polarization samples its five non-zero Cartesian components over an N x N
// grid and writes one field file per component: a header line with N twice, N*N lines of
// two single-precision numbers in column-major grid order, and a trailer of eleven
// numbers, every line ended by CR LF.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/rgb.h"
#include "common/value.h"

namespace tavora {

class FileSet;

enum class Component { EX, EY, EZ, HX, HY, HZ };

// "EX" .. "HZ"; its lower-case form is the field file's extension.
std::string_view ComponentCode(Component c);

// One generator: a row of the generator table.
struct GeneratorSpec {
  const char* name;     // "CalcOteEx"
  Component component;  // EX .. HZ
  Rgb colour;           // the progress colour of its position in the run
};

// The five generators of a polarization code ("OTE", "OTM", "XTE", "XTM") in the order in
// which they run; empty for any other text.
std::span<const GeneratorSpec> GeneratorsOf(std::string_view polarization);

// The inputs of one run, as the calculation command has gathered them just before the
// generators start.
struct FieldRunInputs {
  std::string polarization;  // one of the four codes
  double m = 0;              // AzimuthalModeNumber
  double n = 0;              // RadialModeNumber, only written to the trailer
  double u = 0;              // the lenient number of the eigenvalue box
  double diameterMm = 0;     // RealWGDiameter, D
  double frequencyGHz = 0;   // Frequency, f
  double radius = 0;         // WGRadius, R, in grid cells
  double centerX = 0;        // WGCenterX, Cx
  double centerY = 0;        // WGCenterY, Cy
  double screenSize = 0;     // the lenient number of the grid-size box (header; N from it)
  double phaseCos = 0;       // PhaseCos
  double phaseSin = 0;       // PhaseSin
  std::string fileNameText;  // the text of the File Name box ("ote11.pfc")
};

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

// Told of a run's progress, always on the thread that called RunFieldMaps and in the order
// of the generators and their columns.
class FieldRunObserver {
 public:
  virtual ~FieldRunObserver() = default;
  // A generator starts: the progress colour and the component name take its values.
  virtual void GeneratorStarted(const GeneratorSpec& /*g*/) {}
  // The columns 0 .. i of the current generator are done: percent = (i / a) * 100.
  virtual void ColumnDone(const GeneratorSpec& /*g*/, double /*percent*/) {}
  // A generator's grid is done: the progress box is cleared.
  virtual void GeneratorFinished(const GeneratorSpec& /*g*/) {}

  // The values themselves, for an observer that asks for them (asked once, as the run
  // starts; a run that is not asked does no extra work). ColumnValues comes just before the
  // column's ColumnDone with the column's 2N numbers in row order, j = 0 .. N - 1: the real
  // and the imaginary part of each point as the field file's line states them, that is the
  // single-precision numbers the file's text reads back as (the text has 7 significant
  // digits, so this is not always the unrounded product, and either zero is +0).
  virtual bool WantsValues() const { return false; }
  virtual void ColumnValues(const GeneratorSpec& /*g*/, int /*column*/, std::span<const float> /*pairs*/) {}
};

struct FieldRunResult {
  bool ok = false;
  std::string error;                          // names the file at fault when !ok
  std::vector<std::filesystem::path> files;   // the files of a complete run, in order
  double freeSpaceWaveNumber = 0;             // k0, left in the parameter set
};

// The most bytes the field files of a run can take: N^2 body lines of bounded length (an
// outside point is always "0,0"), the header and the trailer, five times.
std::uint64_t FieldRunOutputBytes(const FieldRunInputs& in);

// Runs the five generators of in.polarization one after the other and writes their field
// files. The five are published together: each goes to a temporary file beside its target,
// and only once the last one is complete are they renamed into place, in the order of the
// generators, so that a run that fails or is stopped leaves the previous set of that name
// whole and never a mix of two runs. besselResult is the shared result slot of every Bessel
// evaluation of the run: a call with no value to give hands on what it holds, and it keeps
// the last value given when the run ends. threads = 0 uses every core. Checks
// CheckFieldRun(in) first. Throws what the system throws (std::bad_alloc), with every
// temporary removed.
FieldRunResult RunFieldMaps(const FieldRunInputs& in, Value& besselResult, FieldRunObserver& observer,
                            const std::filesystem::path& workingDirectory, unsigned threads = 0);

// The same, with the five files left staged in `files` (complete and on disk, not yet in
// place), for a caller that publishes more files with them; a failed run leaves nothing in
// the set.
FieldRunResult StageFieldMaps(const FieldRunInputs& in, Value& besselResult, FieldRunObserver& observer,
                              const std::filesystem::path& workingDirectory, FileSet& files, unsigned threads = 0);

}  // namespace tavora
