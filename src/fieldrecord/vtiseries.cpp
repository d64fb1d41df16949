/*
 * Builds the export parts for two views of one run's maps: a set of phase frames with the .pvd
 * that lists them, and a stack of slices along the guide. Each view is reduced to a list of
 * complex factors in a VtiLayout, plus extra field data and a note, which VtiLayoutParts turns
 * into parts. FrameDegrees feeds the factor, the field data and the .pvd timestep, and SliceMm
 * both the phase and the grid spacing, so the numbers in a file agree with its values. The size
 * functions bound the output from counts alone, without a record.
 */
#include "fieldrecord/vtiseries.h"

#include <cmath>
#include <cstdio>

#include "common/constants.h"
#include "common/numtext.h"
#include "fieldrecord/vtilayout.h"
#include "fieldrecord/vtiwrite.h"
#include "modemath/wavelengths.h"

namespace tavora {

namespace {

// The frame's angle in degrees, 360 k / K.
double FrameDegrees(int k, int frames) { return (360.0 * k) / frames; }

// The slices include both ends, so K slices leave K - 1 gaps: 5 slices over 100 mm lie 25 mm
// apart. At least 2 slices are needed, or the divisor is zero.
double SliceMm(VolumeExport volume) { return volume.lengthMm / (volume.slices - 1); }

// XML-safe: the files' names come from the run's File Name text.
std::string Escaped(const std::string& text) {
  // One pass over the source characters, so the ampersand of an entity just added is not escaped
  // again.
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

// The longest text of a .pvd's line beyond the file's name, and of the head and tail.
constexpr std::uint64_t kPvdLineBytes = 96;
constexpr std::uint64_t kPvdXmlBytes = 1024;
// The field data and the comment a frame or the volume adds to the run's .vti.
constexpr std::uint64_t kSeriesXmlBytes = 1024;

}  // namespace

double RunBetaPerMm(const FieldRunInputs& in) {
  // The window's wavelength step, in its order of operations.
  const double cutoff = CutoffWavelengthMm(in.diameterMm, in.u);
  const double lambda = FreeSpaceWavelengthMm(in.frequencyGHz);
  // Written as a negated comparison so that a NaN on either side also gives 0.
  if (!(cutoff > lambda)) return 0.0;
  const std::optional<double> guide = GuideWavelengthMm(lambda, cutoff);
  return guide && std::isfinite(*guide) ? kTwoPi / *guide : 0.0;
}

std::complex<double> FrameTurn(int k, int frames) {
  // Frame 0 takes the exact factor 1, with no rounding from the trigonometry. Frame 3 of 12 is 90
  // degrees, a factor of j to within rounding.
  if (k == 0) return {1.0, 0.0};
  // The phase in radians as the run takes its Phase box.
  const double angle = (FrameDegrees(k, frames) * kPi) / 180.0;
  return {std::cos(angle), std::sin(angle)};
}

std::complex<double> SliceTurn(const FieldRunInputs& in, VolumeExport volume, int k) {
  if (k == 0) return {1.0, 0.0};
  // As a run with Distance = -z takes it: (Distance * Beta) + the phase, here 0.
  const double z = k * SliceMm(volume);
  // With beta 0 the product is -0.0, and adding 0.0 makes it +0.0, so the factor's imaginary part
  // carries no minus sign.
  const double angle = (-z * RunBetaPerMm(in)) + 0.0;
  return {std::cos(angle), std::sin(angle)};
}

std::vector<ExportPart> PhaseFrameParts(const FieldRunRecord& record, std::span<const Component> components, int k,
                                        int frames) {
  VtiLayout layout;
  layout.turns = {FrameTurn(k, frames)};
  layout.extra = {{"FramePhaseDegrees", FrameDegrees(k, frames), false, "deg"},
                  {"Frame", static_cast<double>(k)},
                  {"Frames", static_cast<double>(frames)}};
  // The note is written inside an XML comment, so its text must never contain two hyphens in a
  // row.
  layout.note = "Frame " + std::to_string(k) + " of " + std::to_string(frames) +
                ": the run's values times e^{j theta}, theta = FramePhaseDegrees, the field a time theta / omega "
                "later";
  return VtiLayoutParts(record, components, layout);
}

std::string PvdContent(const FieldRunRecord& record, int frames) {
  std::string xml =
      "<?xml version=\"1.0\"?>\n"
      "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
      "  <!-- The run's maps at " +
      std::to_string(frames) +
      " phases: frame k is the field a time theta / omega later, theta = 360 k / K degrees, its timestep. -->\n"
      "  <Collection>\n";
  for (int k = 0; k < frames; ++k) {
    // Only the file name goes in, without its directory, so the frames must lie beside the .pvd.
    const std::string file = PhaseFrameFilePath(record.inputs, k, "").filename().string();
    xml += "    <DataSet timestep=\"" + ShortestText(FrameDegrees(k, frames)) + "\" group=\"\" part=\"0\" file=\"" +
           Escaped(file) + "\"/>\n";
  }
  return xml + "  </Collection>\n</VTKFile>\n";
}

std::vector<ExportPart> PvdParts(const FieldRunRecord& record, int frames) {
  // The record is captured by reference and must outlive the part; the text is built only when the
  // part is written.
  return {{0, {kWholeRun}, [&record, frames](ChunkedOutput& out) {
             out.Put(PvdContent(record, frames));
             return out.Finish();
           }}};
}

std::vector<ExportPart> VolumeParts(const FieldRunRecord& record, std::span<const Component> components,
                                    VolumeExport volume) {
  VtiLayout layout;
  // The order matters: the writer applies factor s to the s-th plane of the grid.
  for (int k = 0; k < volume.slices; ++k) layout.turns.push_back(SliceTurn(record.inputs, volume, k));
  layout.sliceMm = SliceMm(volume);
  layout.extra = {{"VolumeLengthMm", volume.lengthMm, false, "mm"},
                  {"VolumeSlices", static_cast<double>(volume.slices)},
                  {"SliceMm", layout.sliceMm, false, "mm"},
                  {"BetaPerMm", RunBetaPerMm(record.inputs), false, "rad/mm"}};
  layout.note =
      "Slice k at z = k SliceMm mm downstream: the run's values times e^{-j beta z}, as a run with Distance = -z "
      "writes them";
  return VtiLayoutParts(record, components, layout);
}

std::uint64_t PhaseSeriesBytes(std::uint64_t points, std::uint64_t components, int frames) {
  const auto count = static_cast<std::uint64_t>(frames);
  return count * (VtiBytes(points, components) + kSeriesXmlBytes) + kPvdXmlBytes + count * (kPvdLineBytes + 4096);
}

std::uint64_t VolumeBytes(std::uint64_t points, std::uint64_t components, VolumeExport volume) {
  // Slices multiply the points, not the arrays, so the tags are counted once: 5 slices of 101 x
  // 101 count as 51005 points.
  return VtiBytes(points * static_cast<std::uint64_t>(volume.slices), components) + kSeriesXmlBytes;
}

}  // namespace tavora
