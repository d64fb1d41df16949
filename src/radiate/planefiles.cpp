/*
 * Turns a radiated plane into VTK ImageData or NumPy files and a far-field pattern into CSV text.
 * Each writer builds the complete content in memory and passes it to Commit, the one place that
 * touches the disk. The binary formats store complex values as pairs of 32-bit floats, through the
 * same append helpers.
 */
#include "radiate/planefiles.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/atomicfile.h"
#include "common/numtext.h"
#include "radiate/parallel.h"

namespace tavora::radiate {
namespace {

// The append helpers copy native bytes, while both file headers declare little-endian data; on
// another byte order the values would be misread.
static_assert(std::endian::native == std::endian::little, "the files are little-endian");

// Narrows to single precision, so about 7 significant digits reach the file.
void AppendFloat(std::string& out, double v) {
  const float f = static_cast<float>(v);
  char b[4];
  std::memcpy(b, &f, 4);
  out.append(b, 4);
}

void AppendUInt64(std::string& out, std::uint64_t v) {
  char b[8];
  std::memcpy(b, &v, 8);
  out.append(b, 8);
}

// The chain stops at the first step that fails, and that step's error text is returned with the
// path as subject; nullopt means success.
std::optional<Failure> Commit(const std::filesystem::path& file, const std::string& content) {
  AtomicFile f(file);
  if (!f.Open() || !f.Write(content) || !f.Commit()) {
    return Failure{FailureKind::File, file.string(), f.Error()};
  }
  return std::nullopt;
}

std::string Text(double v) { return ShortNumberText(v); }

}  // namespace

std::optional<Failure> WritePlaneVti(const FieldPlane& plane, const std::filesystem::path& file) {
  const int m = plane.m;
  // Two 4-byte floats per point, multiplied in 64 bits: m = 1024 gives 8388608 bytes.
  const std::uint64_t arrayBytes = static_cast<std::uint64_t>(m) * static_cast<std::uint64_t>(m) * 8u;
  std::string xml = "<?xml version=\"1.0\"?>\n";
  xml += "<!-- The field radiated from the guide's open end on the plane z = " + Text(plane.zMm) + " mm, " +
         std::string(ApertureModelName(plane.model)) + ", " + Text(plane.frequencyGhz) + " GHz; E in V/mm r.m.s. -->\n";
  xml += "<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n";
  const std::string extent = "0 " + std::to_string(m - 1) + " 0 " + std::to_string(m - 1) + " 0 0";
  // The origin is where point (0, 0) lies, so x = 0, y = 0 falls on the guide's axis.
  xml += "  <ImageData WholeExtent=\"" + extent + "\" Origin=\"" + Text(-plane.centerX * plane.cellMm) + " " +
         Text(-plane.centerY * plane.cellMm) + " " + Text(plane.zMm) + "\" Spacing=\"" + Text(plane.cellMm) + " " +
         Text(plane.cellMm) + " " + Text(plane.cellMm) + "\">\n";
  xml += "    <Piece Extent=\"" + extent + "\">\n      <PointData>\n";
  const char* names[] = {"EX", "EY", "EZ"};
  for (int c = 0; c < 3; ++c) {
    // Offsets count from the byte after the underscore, and each array is preceded by its 8-byte
    // length: for m = 1024 they are 0, 8388616 and 16777232. They must match the order and sizes
    // written below.
    xml += "        <DataArray type=\"Float32\" Name=\"" + std::string(names[c]) +
           "\" NumberOfComponents=\"2\" ComponentName0=\"Re\" ComponentName1=\"Im\" format=\"appended\" offset=\"" +
           std::to_string(static_cast<std::uint64_t>(c) * (arrayBytes + 8u)) + "\">\n";
    xml +=
        "          <InformationKey name=\"UNITS_LABEL\" location=\"vtkDataArray\">V/mm r.m.s.</InformationKey>\n"
        "        </DataArray>\n";
  }
  // The underscore marks the start of the raw data, so the first length must follow it directly.
  xml += "      </PointData>\n    </Piece>\n  </ImageData>\n  <AppendedData encoding=\"raw\">\n   _";
  std::string content = std::move(xml);
  content.reserve(content.size() + 3u * (arrayBytes + 8u) + 64u);
  for (const auto* values : {&plane.ex, &plane.ey, &plane.ez}) {
    AppendUInt64(content, arrayBytes);
    // VTK wants x to run fastest, but the plane is stored with j fastest; hence j is the outer
    // loop here.
    for (int j = 0; j < m; ++j) {
      for (int i = 0; i < m; ++i) {
        const std::complex<double> v = (*values)[At(i, j, m)];
        AppendFloat(content, v.real());
        AppendFloat(content, v.imag());
      }
    }
  }
  content += "\n  </AppendedData>\n</VTKFile>\n";
  return Commit(file, content);
}

std::optional<Failure> WritePlaneNpy(const FieldPlane& plane, const std::filesystem::path& base) {
  const int m = plane.m;
  std::string header =
      "{'descr': '<c8', 'fortran_order': False, 'shape': (" + std::to_string(m) + ", " + std::to_string(m) + "), }";
  // The magic, the version, the header length and the header end on a multiple of 64.
  while ((10 + header.size() + 1) % 64 != 0) header += ' ';
  // Takes the one byte the padding loop left for it. For m = 1024 the text has 65 characters, 52
  // spaces follow, and 10 + 117 + 1 = 128.
  header += '\n';
  const char* names[] = {".ex.npy", ".ey.npy", ".ez.npy"};
  const std::vector<std::complex<double>>* arrays[] = {&plane.ex, &plane.ey, &plane.ez};
  for (int c = 0; c < 3; ++c) {
    // The length 8 is given because the text ends in a zero byte, at which a plain C string would
    // stop.
    std::string content("\x93NUMPY\x01\x00", 8);
    // Format version 1.0 holds the header length in two bytes, low byte first; it counts the
    // spaces and the newline.
    const auto length = static_cast<std::uint16_t>(header.size());
    content += static_cast<char>(length & 0xff);
    content += static_cast<char>(length >> 8);
    content += header;
    content.reserve(content.size() + static_cast<std::size_t>(m) * static_cast<std::size_t>(m) * 8u);
    // Storage order is already C order, so the array is indexed [i][j], x first, with no
    // transposing.
    for (const std::complex<double>& v : *arrays[c]) {
      AppendFloat(content, v.real());
      AppendFloat(content, v.imag());
    }
    std::filesystem::path file = base;
    // Appends to the name and replaces nothing: base "plane" becomes "plane.ex.npy".
    file += names[c];
    // Stops at the first failure; files committed before it stay.
    if (auto f = Commit(file, content)) return f;
  }
  return std::nullopt;
}

// Theta runs fastest, as the points are stored, with phi in the outer loop. The lines starting
// with # come before the column names, so a reader must skip them.
std::string FarFieldCsv(const FarFieldPattern& p) {
  std::string out;
  out += "# far field of the guide's open end: " + std::string(ApertureModelName(p.model)) + "\n";
  out += "# frequency " + Text(p.frequencyGhz) + " GHz; radiated power " + GeneralText(p.radiatedPowerW, 6) +
         " W; peak directivity " + GeneralText(DecibelsOf(p.peakDirectivity), 5) + " dBi at theta " +
         Text(p.peakThetaDeg) + " deg, phi " + Text(p.peakPhiDeg) + " deg\n";
  out +=
      "# r E_theta and r E_phi in V r.m.s. (the field times the distance, e^{-jkr} left out); "
      "directivity in dBi\n";
  out += "theta_deg,phi_deg,re_e_theta_v,im_e_theta_v,re_e_phi_v,im_e_phi_v,directivity_dbi\n";
  for (int ph = 0; ph < p.phiCount; ++ph) {
    for (int t = 0; t < p.thetaCount; ++t) {
      const FarFieldPoint& q = p.points[At(ph, t, p.thetaCount)];
      out += Text(q.thetaDeg) + ',' + Text(q.phiDeg) + ',' + Text(q.eTheta.real()) + ',' + Text(q.eTheta.imag()) + ',' +
             Text(q.ePhi.real()) + ',' + Text(q.ePhi.imag()) + ',' + GeneralText(DecibelsOf(q.directivity), 6) + '\n';
    }
  }
  return out;
}

std::optional<Failure> WriteText(const std::string& text, const std::filesystem::path& file) {
  return Commit(file, text);
}

}  // namespace tavora::radiate
