// The exports of a run (.vti, .npy and the JSON beside them), each held against the field
// files themselves, and the byte budget and the failures of their writing.
#include "fieldrecord/exports.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <tuple>

#include "common/atomicfile.h"
#include "fieldrecord/fieldrecord.h"
#include "fieldrecord/unitpower.h"
#include "fieldrecord_fixture.h"
#include "support/fieldruns.h"
#include "support/scratch.h"

namespace tavora {
namespace {

using namespace fieldrecord_testing;  // NOLINT(google-build-using-namespace): the tests' shared words
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// Exports

// A .npy file of complex64 values, read as the format defines it.
std::vector<std::complex<float>> ReadNpy(const std::string& bytes, std::string& header) {
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
  const std::size_t length =
      static_cast<unsigned char>(bytes[8]) | (static_cast<std::size_t>(static_cast<unsigned char>(bytes[9])) << 8);
  header = bytes.substr(10, length);
  std::vector<std::complex<float>> values;
  for (std::size_t at = 10 + length; at + 8 <= bytes.size(); at += 8) {
    std::uint32_t re = 0, im = 0;
    for (int k = 0; k < 4; ++k) {
      re |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)])) << (8 * k);
      im |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 4 + static_cast<std::size_t>(k)]))
            << (8 * k);
    }
    values.emplace_back(std::bit_cast<float>(re), std::bit_cast<float>(im));
  }
  return values;
}

// The numbers of the .vti's point array with this name, in the file's order: its tag names
// its offset into the raw appended data, where a UInt64 byte count precedes its Float32s.
// A complex component has two numbers a point, a vector three.
std::vector<float> VtiArray(const std::string& xml, const std::string& name) {
  const std::size_t at = xml.find("<DataArray type=\"Float32\" Name=\"" + name + "\" ");
  const std::string appended = "<AppendedData encoding=\"raw\">\n   _";
  const std::size_t data = xml.find(appended);
  EXPECT_NE(at, std::string::npos) << name;
  EXPECT_NE(data, std::string::npos);
  if (at == std::string::npos || data == std::string::npos) return {};
  const std::size_t offset = xml.find(" offset=\"", at);
  EXPECT_LT(offset, xml.find('>', at)) << name;
  const std::size_t base = data + appended.size() + std::stoull(xml.substr(offset + 9));
  const auto byteAt = [&](std::size_t k) { return static_cast<std::uint64_t>(static_cast<unsigned char>(xml.at(k))); };
  std::uint64_t count = 0;
  for (std::size_t k = 0; k < 8; ++k) count |= byteAt(base + k) << (8 * k);
  EXPECT_EQ(count % 4, 0u);
  std::vector<float> values;
  for (std::size_t k = base + 8; k + 4 <= base + 8 + count; k += 4) {
    std::uint32_t bits = 0;
    for (std::size_t b = 0; b < 4; ++b) bits |= static_cast<std::uint32_t>(byteAt(k + b)) << (8 * b);
    values.push_back(std::bit_cast<float>(bits));
  }
  return values;
}

TEST(Exports, HoldTheFieldFilesValuesValueForValue) {
  TempDir dir;
  const int n = 20;
  const Recorded r = Record(Inputs("XTE", 2, 3.05423692822714, 15, n, 30), dir.path());
  ASSERT_TRUE(r.complete);
  const ExportResult exported = WriteExports(r.record, ExportFormats::All(), dir.path());
  ASSERT_TRUE(exported.ok) << exported.error;
  std::vector<fs::path> expected = {dir.path() / "abc.vti"};
  for (const char* c : {"ex", "ey", "hx", "hy", "hz"})
    expected.push_back(dir.path() / ("abc." + std::string(c) + ".npy"));
  expected.push_back(dir.path() / "abc.json");  // what the .npy files hold, after them
  EXPECT_EQ(exported.files, expected);
  // The cleanup of a killed run and the window's message know the same files from the table.
  EXPECT_EQ(ExportFilePaths(ExportFormats::All(), r.record.inputs, dir.path()), expected);
  EXPECT_EQ(ExportedFilesText(exported.files), "abc.vti and 5 NumPy files");
  // The free-space check's estimate bounds what the files take, each format's its own.
  const std::uint64_t vtiBytes = fs::file_size(dir.path() / "abc.vti");
  const std::uint64_t npyBytes = 5 * fs::file_size(dir.path() / "abc.ex.npy") + fs::file_size(dir.path() / "abc.json");
  ExportFormats vtkOnly, npyOnly;
  vtkOnly.Add(0);
  npyOnly.Add(1);
  EXPECT_LE(vtiBytes, ExportBytes(vtkOnly, n, 5));
  EXPECT_LE(npyBytes, ExportBytes(npyOnly, n, 5));
  EXPECT_EQ(ExportBytes(ExportFormats::All(), n, 5), ExportBytes(vtkOnly, n, 5) + ExportBytes(npyOnly, n, 5));

  const std::string xml = ReadFile(dir.path() / "abc.vti");
  for (const FieldComponentGrid& grid : r.record.components) {
    const auto file = FieldFileValues(dir.path() / ("abc." + LowerCode(grid.component)), n);
    std::string header;
    const auto npy = ReadNpy(ReadFile(dir.path() / ("abc." + LowerCode(grid.component) + ".npy")), header);
    EXPECT_NE(header.find("'descr': '<c8', 'fortran_order': False, 'shape': (20, 20)"), std::string::npos) << header;
    const std::vector<float> vti = VtiArray(xml, std::string(ComponentCode(grid.component)));
    ASSERT_EQ(npy.size(), file.size());
    ASSERT_EQ(vti.size(), 2 * file.size());
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const std::size_t k = static_cast<std::size_t>(i * n + j);      // [i, j], as the file
        const std::size_t v = 2 * static_cast<std::size_t>(j * n + i);  // x = i fastest
        ASSERT_EQ(Bits(npy[k].real()), Bits(file[k].real())) << i << "," << j;
        ASSERT_EQ(Bits(npy[k].imag()), Bits(file[k].imag())) << i << "," << j;
        ASSERT_EQ(Bits(vti[v]), Bits(file[k].real())) << i << "," << j;
        ASSERT_EQ(Bits(vti[v + 1]), Bits(file[k].imag())) << i << "," << j;
      }
    }
  }
  // The vectors at the run's phase: the real parts of the field files' values, 0 for EZ of
  // a TE mode.
  const std::vector<float> e = VtiArray(xml, "E"), h = VtiArray(xml, "H");
  ASSERT_EQ(e.size(), 3u * n * n);
  ASSERT_EQ(h.size(), 3u * n * n);
  const auto field = [&](const char* c) { return FieldFileValues(dir.path() / ("abc." + std::string(c)), n); };
  const auto ex = field("ex"), ey = field("ey"), hx = field("hx"), hy = field("hy"), hz = field("hz");
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const std::size_t k = static_cast<std::size_t>(i * n + j);
      const std::size_t v = 3 * static_cast<std::size_t>(j * n + i);
      ASSERT_EQ(Bits(e[v]), Bits(ex[k].real())) << i << "," << j;
      ASSERT_EQ(Bits(e[v + 1]), Bits(ey[k].real())) << i << "," << j;
      ASSERT_EQ(Bits(e[v + 2]), 0u) << i << "," << j;
      ASSERT_EQ(Bits(h[v]), Bits(hx[k].real())) << i << "," << j;
      ASSERT_EQ(Bits(h[v + 1]), Bits(hy[k].real())) << i << "," << j;
      ASSERT_EQ(Bits(h[v + 2]), Bits(hz[k].real())) << i << "," << j;
    }
  }
}

// A hand-made record of n x n points, every component's point (i, j) value(k, i, j) with k
// the component's place in the run.
template <typename Value>
FieldRunRecord HandMadeRecord(int n, Value value) {
  FieldRunRecord r;
  r.inputs = Inputs("OTE", 1, kTe11, 10, std::max(n, 2));
  r.inputs.diameterMm = 6;
  r.inputs.radius = 1;  // a cell is 3 mm
  r.inputs.centerX = 1;
  r.inputs.centerY = 0.5;
  r.size = n;
  int k = 0;
  for (Component c : {Component::EX, Component::EY, Component::HX, Component::HY, Component::HZ}) {
    FieldComponentGrid grid{c, {}};
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) grid.values.push_back(value(k, i, j));
    }
    r.components.push_back(grid);
    ++k;
  }
  return r;
}

// 3 x 3 points, point (i, j) = (i + 10 j) + (100 + i + 10 j) i.
FieldRunRecord SmallRecord() {
  return HandMadeRecord(3, [](int, int i, int j) {
    return std::complex<float>(static_cast<float>(i + 10 * j), static_cast<float>(100 + i + 10 * j));
  });
}

TEST(Exports, NpyHeaderBytes) {
  const FieldRunRecord r = SmallRecord();
  const std::string bytes = NpyContent(r, r.components[0]);
  std::string dict = "{'descr': '<c8', 'fortran_order': False, 'shape': (3, 3), }";
  dict += std::string(128 - 10 - dict.size() - 1, ' ') + "\n";
  EXPECT_EQ(bytes.substr(0, 128), std::string("\x93NUMPY\x01\x00\x76\x00", 10) + dict);
  ASSERT_EQ(bytes.size(), 128u + 9 * 8);
  // [0, 1] follows [0, 0]: 10 + 110i, little-endian.
  EXPECT_EQ(bytes.substr(128 + 8, 8), std::string("\x00\x00\x20\x41\x00\x00\xdc\x42", 8));
}

TEST(Exports, VtiStructure) {
  const FieldRunRecord r = SmallRecord();
  const std::string xml = VtiContent(r);
  EXPECT_EQ(
      xml.rfind("<?xml version=\"1.0\"?>\n<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\" "
                "header_type=\"UInt64\">\n",
                0),
      0u);
  // (i, j) at ((i - 1) 3 mm, (j - 0.5) 3 mm).
  EXPECT_NE(xml.find("<ImageData WholeExtent=\"0 2 0 2 0 0\" Origin=\"-3 -1.5 0\" Spacing=\"3 3 1\">"),
            std::string::npos)
      << xml.substr(0, 400);
  EXPECT_NE(xml.find("<Piece Extent=\"0 2 0 2 0 0\">"), std::string::npos);
  const std::size_t field = xml.find("<FieldData>"), piece = xml.find("<Piece");
  ASSERT_LT(field, piece) << "the field data belongs to the data set";
  EXPECT_NE(
      xml.find("<Array type=\"String\" Name=\"Mode\" NumberOfTuples=\"1\" format=\"ascii\">79 84 69 49 49 0</Array>"),
      std::string::npos);
  // Every component, named by its code, in run order, each 8 + 9 * 8 bytes after the one
  // before it in the appended data, then the vectors E and H of 8 + 9 * 12 bytes; x = i runs
  // fastest. Each array carries its units.
  std::size_t at = piece;
  const std::tuple<const char*, const char*, const char*> arrays[] = {
      {"EX", "2\" ComponentName0=\"Re\" ComponentName1=\"Im\"", "0"},
      {"EY", "2\" ComponentName0=\"Re\" ComponentName1=\"Im\"", "80"},
      {"HX", "2\" ComponentName0=\"Re\" ComponentName1=\"Im\"", "160"},
      {"HY", "2\" ComponentName0=\"Re\" ComponentName1=\"Im\"", "240"},
      {"HZ", "2\" ComponentName0=\"Re\" ComponentName1=\"Im\"", "320"},
      {"E", "3\"", "400"},
      {"H", "3\"", "516"}};
  for (const auto& [code, components, offset] : arrays) {
    const std::string units = code[0] == 'E' ? "V/mm r.m.s. for 1 W" : "A/mm r.m.s. for 1 W";
    const std::size_t next = xml.find("<DataArray type=\"Float32\" Name=\"" + std::string(code) +
                                          "\" NumberOfComponents=\"" + components + " format=\"appended\" offset=\"" +
                                          offset + "\">\n          <InformationKey name=\"UNITS_LABEL\" " +
                                          "location=\"vtkDataArray\">" + units + "</InformationKey>\n",
                                      at);
    ASSERT_NE(next, std::string::npos) << code;
    at = next;
  }
  EXPECT_NE(xml.find("<PointData Vectors=\"E\">"), std::string::npos);
  const std::size_t appended = xml.find("</ImageData>\n  <AppendedData encoding=\"raw\">\n   _");
  ASSERT_GT(appended, at);
  // The '_', five arrays of a count and 9 pairs, two of a count and 9 triples, and the
  // closing tags.
  EXPECT_EQ(xml.size(), xml.find('_', appended) + 1 + 5 * (8 + 72) + 2 * (8 + 108) +
                            std::string("\n  </AppendedData>\n</VTKFile>\n").size());
  // E = (Re EX, Re EY, 0), H = (Re HX, Re HY, Re HZ): here every component's real part is
  // i + 10 j.
  std::vector<float> e, h;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      const auto re = static_cast<float>(i + 10 * j);
      e.insert(e.end(), {re, re, 0});
      h.insert(h.end(), {re, re, re});
    }
  }
  EXPECT_EQ(VtiArray(xml, "E"), e);
  EXPECT_EQ(VtiArray(xml, "H"), h);
  EXPECT_EQ(VtiArray(xml, "HZ"),
            (std::vector<float>{0, 100, 1, 101, 2, 102, 10, 110, 11, 111, 12, 112, 20, 120, 21, 121, 22, 122}));
  // The power of the made-up values: 9 cells of 9 mm^2 times sum(EX HY - EY HX) = 0.
  EXPECT_NE(xml.find("Name=\"UnitPower\" NumberOfTuples=\"1\" format=\"ascii\">0" + std::string(23, ' ') +
                     "<InformationKey name=\"UNITS_LABEL\" location=\"vtkDataArray\">W</InformationKey></DataArray>"),
            std::string::npos);
  EXPECT_EQ(xml.substr(xml.size() - 30), "\n  </AppendedData>\n</VTKFile>\n");
}

// The arrays are written before the unit power is summed, at offsets that the XML before
// them must keep: its length is the same whatever the power, the longest texts of a double
// included, and the power's text still reads back as the sum.
TEST(Exports, VtiHeaderKeepsItsLengthWhateverThePower) {
  FieldRunRecord r = SmallRecord();
  std::size_t underscore = std::string::npos;
  for (double power : {0.0, 1.0, 0.9971413817840331, -1.7976931348623157e308, -2.2250738585072014e-308, 5e-324}) {
    r.unitPower = power;
    const std::string xml = VtiContent(r);
    const std::size_t at = xml.find("</ImageData>\n  <AppendedData encoding=\"raw\">\n   _");
    ASSERT_NE(at, std::string::npos);
    if (underscore == std::string::npos) underscore = at;
    EXPECT_EQ(at, underscore) << power;
    const std::string tag = "Name=\"UnitPower\" NumberOfTuples=\"1\" format=\"ascii\">";
    const std::size_t text = xml.find(tag) + tag.size();
    EXPECT_EQ(std::strtod(xml.c_str() + text, nullptr), power) << xml.substr(text, 40);
  }
}

// The .vti's XML byte for byte, as the readers of earlier files know it: the comment, the
// geometry, the run's metadata in its order with its names, units (VTK's UNITS_LABEL) and
// number texts (the unit power padded, the mode's odd characters escaped and then spelled as
// numbers), the arrays' tags with their Re/Im component names and units, and the vectors E
// (the active vectors) and H after the components. A metadata value added, moved or renamed,
// or a number written another way, shows here.
TEST(Exports, VtiXmlIsByteForByteTheSame) {
  constexpr double kPi = 3.14159265358979323846;
  FieldRunRecord r = SmallRecord();
  r.inputs.polarization = "O<T&E\"";
  r.inputs.phaseCos = std::cos(-45 * kPi / 180);
  r.inputs.phaseSin = std::sin(-45 * kPi / 180);
  r.unitPower = 0.9971413817840331;
  const std::string xml = VtiContent(r);
  const std::string expected = R"(<?xml version="1.0"?>
<VTKFile type="ImageData" version="1.0" byte_order="LittleEndian" header_type="UInt64">
  <!-- EX .. HZ: the complex r.m.s. amplitudes for 1 W (E in V/mm = kV/m, H in A/mm = kA/m), (Re, Im),
       with the time factor e^{+j omega t} and the run's phase factor in them. E and H: the vectors
       (Re EX, Re EY, Re EZ) and (Re HX, Re HY, Re HZ), the fields at the run's phase (PhaseDegrees),
       0 for a component the mode has not. x and y in mm from the guide's axis. -->
  <ImageData WholeExtent="0 2 0 2 0 0" Origin="-3 -1.5 0" Spacing="3 3 1">
    <FieldData>
      <DataArray type="Float64" Name="UnitPower" NumberOfTuples="1" format="ascii">0.9971413817840331      <InformationKey name="UNITS_LABEL" location="vtkDataArray">W</InformationKey></DataArray>
      <Array type="String" Name="Mode" NumberOfTuples="1" format="ascii">79 38 108 116 59 84 38 97 109 112 59 69 38 113 117 111 116 59 49 49 0</Array>
      <DataArray type="Float64" Name="FrequencyGHz" NumberOfTuples="1" format="ascii">10<InformationKey name="UNITS_LABEL" location="vtkDataArray">GHz</InformationKey></DataArray>
      <DataArray type="Float64" Name="DiameterMm" NumberOfTuples="1" format="ascii">6<InformationKey name="UNITS_LABEL" location="vtkDataArray">mm</InformationKey></DataArray>
      <DataArray type="Float64" Name="EigenValue" NumberOfTuples="1" format="ascii">1.84118378134066</DataArray>
      <DataArray type="Float64" Name="PhaseDegrees" NumberOfTuples="1" format="ascii">-45<InformationKey name="UNITS_LABEL" location="vtkDataArray">deg</InformationKey></DataArray>
      <Array type="String" Name="Polarization" NumberOfTuples="1" format="ascii">79 38 108 116 59 84 38 97 109 112 59 69 38 113 117 111 116 59 0</Array>
      <DataArray type="Float64" Name="AzimuthalModeNumber" NumberOfTuples="1" format="ascii">1</DataArray>
      <DataArray type="Float64" Name="RadialModeNumber" NumberOfTuples="1" format="ascii">1</DataArray>
      <DataArray type="Float64" Name="GridSize" NumberOfTuples="1" format="ascii">3</DataArray>
      <DataArray type="Float64" Name="RadiusCells" NumberOfTuples="1" format="ascii">1<InformationKey name="UNITS_LABEL" location="vtkDataArray">cells</InformationKey></DataArray>
      <DataArray type="Float64" Name="CenterXCells" NumberOfTuples="1" format="ascii">1<InformationKey name="UNITS_LABEL" location="vtkDataArray">cells</InformationKey></DataArray>
      <DataArray type="Float64" Name="CenterYCells" NumberOfTuples="1" format="ascii">0.5<InformationKey name="UNITS_LABEL" location="vtkDataArray">cells</InformationKey></DataArray>
      <DataArray type="Float64" Name="CellMm" NumberOfTuples="1" format="ascii">3<InformationKey name="UNITS_LABEL" location="vtkDataArray">mm</InformationKey></DataArray>
      <DataArray type="Float64" Name="PhaseCos" NumberOfTuples="1" format="ascii">0.7071067811865476</DataArray>
      <DataArray type="Float64" Name="PhaseSin" NumberOfTuples="1" format="ascii">-0.7071067811865475</DataArray>
      <Array type="String" Name="EUnits" NumberOfTuples="1" format="ascii">86 47 109 109 32 114 46 109 46 115 46 32 102 111 114 32 49 32 87 0</Array>
      <Array type="String" Name="HUnits" NumberOfTuples="1" format="ascii">65 47 109 109 32 114 46 109 46 115 46 32 102 111 114 32 49 32 87 0</Array>
      <Array type="String" Name="CoordinateUnits" NumberOfTuples="1" format="ascii">109 109 0</Array>
    </FieldData>
    <Piece Extent="0 2 0 2 0 0">
      <PointData Vectors="E">
        <DataArray type="Float32" Name="EX" NumberOfComponents="2" ComponentName0="Re" ComponentName1="Im" format="appended" offset="0">
          <InformationKey name="UNITS_LABEL" location="vtkDataArray">V/mm r.m.s. for 1 W</InformationKey>
        </DataArray>
        <DataArray type="Float32" Name="EY" NumberOfComponents="2" ComponentName0="Re" ComponentName1="Im" format="appended" offset="80">
          <InformationKey name="UNITS_LABEL" location="vtkDataArray">V/mm r.m.s. for 1 W</InformationKey>
        </DataArray>
        <DataArray type="Float32" Name="HX" NumberOfComponents="2" ComponentName0="Re" ComponentName1="Im" format="appended" offset="160">
          <InformationKey name="UNITS_LABEL" location="vtkDataArray">A/mm r.m.s. for 1 W</InformationKey>
        </DataArray>
        <DataArray type="Float32" Name="HY" NumberOfComponents="2" ComponentName0="Re" ComponentName1="Im" format="appended" offset="240">
          <InformationKey name="UNITS_LABEL" location="vtkDataArray">A/mm r.m.s. for 1 W</InformationKey>
        </DataArray>
        <DataArray type="Float32" Name="HZ" NumberOfComponents="2" ComponentName0="Re" ComponentName1="Im" format="appended" offset="320">
          <InformationKey name="UNITS_LABEL" location="vtkDataArray">A/mm r.m.s. for 1 W</InformationKey>
        </DataArray>
        <DataArray type="Float32" Name="E" NumberOfComponents="3" format="appended" offset="400">
          <InformationKey name="UNITS_LABEL" location="vtkDataArray">V/mm r.m.s. for 1 W</InformationKey>
        </DataArray>
        <DataArray type="Float32" Name="H" NumberOfComponents="3" format="appended" offset="516">
          <InformationKey name="UNITS_LABEL" location="vtkDataArray">A/mm r.m.s. for 1 W</InformationKey>
        </DataArray>
      </PointData>
    </Piece>
  </ImageData>
  <AppendedData encoding="raw">
   _)";
  EXPECT_EQ(xml.substr(0, expected.size()), expected);
}

// The room the free-space check counts bounds the files whatever the run's numbers: every
// input at the longest text a double can have (the field data's and the JSON's texts grow
// with them), on a grid large enough that the vectors' 24 bytes a point would not fit in the
// XML's allowance.
TEST(Exports, TheByteBudgetBoundsTheLongestTexts) {
  constexpr double kLongest = -1.2345678901234567e-300;
  for (int n : {1, 64}) {
    FieldRunRecord r = HandMadeRecord(n, [](int, int, int) { return std::complex<float>(1, -1); });
    r.inputs.m = r.inputs.n = r.inputs.u = r.inputs.diameterMm = r.inputs.frequencyGHz = kLongest;
    r.inputs.radius = r.inputs.centerX = r.inputs.centerY = kLongest;
    r.inputs.phaseCos = r.inputs.phaseSin = kLongest;
    r.unitPower = kLongest;
    const auto points = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
    ExportFormats vtk, npy;
    vtk.Add(0);
    npy.Add(1);
    const std::uint64_t vti = VtiContent(r).size();
    const std::uint64_t json = NpyJsonContent(r).size();
    EXPECT_LE(vti, ExportBytes(vtk, n, 5)) << n;
    EXPECT_LE(vti, VtiRoom(points, 5) + kVtiXmlBytes + 7 * kVtiTagBytes) << n;
    EXPECT_LE(json, kNpyJsonBytes) << n;
    EXPECT_LE(5 * NpyContent(r, r.components[0]).size() + json, ExportBytes(npy, n, 5)) << n;
  }
}

// The JSON beside the .npy files byte for byte: the files (their names beside it), each one's
// component, field, dtype, shape, order, axes and units, the grid's origin and cell in mm,
// every value of the run's metadata with its unit, and texts escaped as JSON asks (the
// polarization's quote, backslash and control character). A value added, moved or renamed
// shows here; a script reads these names.
TEST(Exports, NpyJsonIsByteForByteTheSame) {
  FieldRunRecord r = SmallRecord();
  r.inputs.polarization = "O\"T\\E\x01";
  r.inputs.phaseCos = 0.5;
  r.inputs.phaseSin = -0.8660254037844386;
  r.unitPower = 0.9971413817840331;
  const std::string expected = R"({
  "description": "Field maps of a circular-waveguide mode: complex r.m.s. amplitudes for 1 W carried by the mode, E in V/mm (= kV/m) and H in A/mm (= kA/m), with the time factor e^{+j omega t} and the run's phase factor in them; the fields at the run's phase are their real parts.",
  "files": [
    {"file": "abc.ex.npy", "component": "EX", "field": "E", "dtype": "<c8", "shape": [3, 3], "order": "C", "axes": ["i", "j"], "units": "V/mm r.m.s. for 1 W"},
    {"file": "abc.ey.npy", "component": "EY", "field": "E", "dtype": "<c8", "shape": [3, 3], "order": "C", "axes": ["i", "j"], "units": "V/mm r.m.s. for 1 W"},
    {"file": "abc.hx.npy", "component": "HX", "field": "H", "dtype": "<c8", "shape": [3, 3], "order": "C", "axes": ["i", "j"], "units": "A/mm r.m.s. for 1 W"},
    {"file": "abc.hy.npy", "component": "HY", "field": "H", "dtype": "<c8", "shape": [3, 3], "order": "C", "axes": ["i", "j"], "units": "A/mm r.m.s. for 1 W"},
    {"file": "abc.hz.npy", "component": "HZ", "field": "H", "dtype": "<c8", "shape": [3, 3], "order": "C", "axes": ["i", "j"], "units": "A/mm r.m.s. for 1 W"}
  ],
  "grid": {"axes": {"i": "x", "j": "y"}, "points": [3, 3], "origin": [-3, -1.5], "cell": 3, "units": "mm", "coordinates": "x = origin[0] + i * cell, y = origin[1] + j * cell, the guide's axis at x = y = 0"},
  "run": {
    "UnitPower": 0.9971413817840331,
    "Mode": "O\"T\\E\u000111",
    "FrequencyGHz": 10,
    "DiameterMm": 6,
    "EigenValue": 1.84118378134066,
    "PhaseDegrees": -59.99999999999999,
    "Polarization": "O\"T\\E\u0001",
    "AzimuthalModeNumber": 1,
    "RadialModeNumber": 1,
    "GridSize": 3,
    "RadiusCells": 1,
    "CenterXCells": 1,
    "CenterYCells": 0.5,
    "CellMm": 3,
    "PhaseCos": 0.5,
    "PhaseSin": -0.8660254037844386,
    "EUnits": "V/mm r.m.s. for 1 W",
    "HUnits": "A/mm r.m.s. for 1 W",
    "CoordinateUnits": "mm"
  },
  "units": {"UnitPower": "W", "FrequencyGHz": "GHz", "DiameterMm": "mm", "PhaseDegrees": "deg", "RadiusCells": "cells", "CenterXCells": "cells", "CenterYCells": "cells", "CellMm": "mm"}
}
)";
  EXPECT_EQ(NpyJsonContent(r), expected);
  // A value JSON has no number for is null, not "nan".
  r.unitPower = std::nan("");
  EXPECT_NE(NpyJsonContent(r).find("\"UnitPower\": null,\n"), std::string::npos);
}

// The writer starts a vector once the last of its components is complete, not with the
// first, and keeps each component until the vector has read it when the run frees its
// values as it goes: the components are filled one at a time, each only just before it is
// said to be complete, and the .vti is still that of the whole record.
TEST(Exports, AVectorWaitsForItsComponentsAndKeepsThem) {
  TempDir dir;
  const FieldRunRecord whole = HandMadeRecord(
      40, [](int k, int i, int j) { return std::complex<float>(static_cast<float>(k * 10000 + i * 100 + j), 1); });
  FieldRunRecord filling = whole;
  filling.unitPower = UnitPower(whole);  // summed by the run as it goes, before the end
  for (FieldComponentGrid& grid : filling.components) std::fill(grid.values.begin(), grid.values.end(), 0);
  ExportFormats vtk;
  vtk.Add(0);
  ExportWriter writer(filling);
  std::string error;
  ASSERT_TRUE(writer.Stage(vtk, ComponentsOf(filling), dir.path(), error)) << error;
  writer.FreeComponentsAfterUse(filling, std::vector<int>(filling.components.size(), 0));
  for (std::size_t k = 0; k < filling.components.size(); ++k) {
    filling.components[k].values = whole.components[k].values;
    writer.ComponentComplete(k);
    // Time for a part started too early to read the components not yet filled.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  FileSet files;
  const ExportResult result = writer.Finish(files);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_TRUE(files.PublishAll(error)) << error;
  EXPECT_TRUE(ReadFile(dir.path() / "abc.vti") == VtiContent(whole));
  for (const FieldComponentGrid& grid : filling.components) EXPECT_TRUE(grid.values.empty());  // freed as it went
}

// The .vti goes out transposed a band of rows and a block of columns at a time, and a piece
// larger than the output's buffer bypasses it: sides of a single point, of part of a band
// and a block, of whole bands and blocks and a few points more, and of files that outgrow
// the buffer, point for point against the layouts.
TEST(Exports, EveryGridSideIsLaidOutPointForPoint) {
  for (int n : {1, 3, 17, 130, 400}) {
    const FieldRunRecord r = HandMadeRecord(n, [](int k, int i, int j) {
      return std::complex<float>(static_cast<float>(k * 1000000 + i * 1000 + j), static_cast<float>(-1 - i - j));
    });
    const std::string xml = VtiContent(r);
    const std::size_t appended = xml.find("<AppendedData encoding=\"raw\">\n   _");
    ASSERT_NE(appended, std::string::npos) << n;
    const auto points = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    const std::string tail = "\n  </AppendedData>\n</VTKFile>\n";
    EXPECT_EQ(xml.size(), xml.find('_', appended) + 1 + 5 * (8 + 8 * points) + 2 * (8 + 12 * points) + tail.size())
        << n;
    EXPECT_EQ(xml.substr(xml.size() - tail.size()), tail) << n;
    // The vectors, transposed as the components are: E = (Re EX, Re EY, 0) and
    // H = (Re HX, Re HY, Re HZ), the components 2 .. 4 of the run.
    const std::vector<float> e = VtiArray(xml, "E"), h = VtiArray(xml, "H");
    ASSERT_EQ(e.size(), 3 * points) << n;
    ASSERT_EQ(h.size(), 3 * points) << n;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const std::size_t x = 3 * static_cast<std::size_t>(j * n + i);
        const auto re = [&](int k) { return r.At(r.components[static_cast<std::size_t>(k)], i, j).real(); };
        ASSERT_EQ(e[x], re(0)) << n << ": " << i << "," << j;
        ASSERT_EQ(e[x + 1], re(1)) << n << ": " << i << "," << j;
        ASSERT_EQ(e[x + 2], 0.0f) << n << ": " << i << "," << j;
        ASSERT_EQ(h[x], re(2)) << n << ": " << i << "," << j;
        ASSERT_EQ(h[x + 1], re(3)) << n << ": " << i << "," << j;
        ASSERT_EQ(h[x + 2], re(4)) << n << ": " << i << "," << j;
      }
    }
    for (const FieldComponentGrid& grid : r.components) {
      std::string header;
      const std::string bytes = NpyContent(r, grid);
      const std::vector<std::complex<float>> npy = ReadNpy(bytes, header);
      const std::vector<float> vti = VtiArray(xml, std::string(ComponentCode(grid.component)));
      ASSERT_EQ(bytes.size(), 128 + 8 * points) << n;
      ASSERT_EQ(npy.size(), points) << n;
      ASSERT_EQ(vti.size(), 2 * points) << n;
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
          const std::complex<float> v = r.At(grid, i, j);
          const std::size_t x = 2 * static_cast<std::size_t>(j * n + i);  // x = i fastest
          ASSERT_EQ(npy[static_cast<std::size_t>(i * n + j)], v) << n << ": " << i << "," << j;
          ASSERT_EQ(vti[x], v.real()) << n << ": " << i << "," << j;
          ASSERT_EQ(vti[x + 1], v.imag()) << n << ": " << i << "," << j;
        }
      }
    }
  }
}

TEST(Exports, ParseTheList) {
  struct Case {
    const char* list;
    bool ok, vtk, npy;
  };
  const Case cases[] = {
      {"vtk", true, true, false},        {"npy", true, false, true},       {"vtk,npy", true, true, true},
      {"npy,vtk,npy", true, true, true}, {"", false, false, false},        {"vtk,", false, false, false},
      {"VTK", false, false, false},      {"vtk npy", false, false, false}, {"png", false, false, false}};
  for (const Case& c : cases) {
    std::string error;
    const std::optional<ExportFormats> f = ParseExportFormats(c.list, error);
    ASSERT_EQ(f.has_value(), c.ok) << c.list;
    if (f) {
      EXPECT_EQ(f->Has(0), c.vtk) << c.list;
      EXPECT_EQ(f->Has(1), c.npy) << c.list;
    } else {
      EXPECT_FALSE(error.empty()) << c.list;
    }
  }
}

// The README's list of exports names every row of the table: its --export name and the file
// of its example run.
TEST(Exports, TheReadmeListsEveryFormat) {
  const std::string readme = ReadFile(fs::path(TAVORA_SOURCE_DIR) / "README.md");
  ASSERT_FALSE(readme.empty());
  for (const ExportFormat& f : ExportFormatTable()) {
    const std::string example(f.example.substr(0, f.example.find(' ')));
    EXPECT_NE(readme.find("`--export " + std::string(f.name) + "`"), std::string::npos) << f.name;
    EXPECT_NE(readme.find("`" + example + "`"), std::string::npos) << example;
  }
}

TEST(Exports, AFileThatCannotBeWrittenIsNamed) {
  const FieldRunRecord r = SmallRecord();
  const ExportResult result = WriteExports(r, ExportFormats::All(), "/nonexistent-folder");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("abc.vti"), std::string::npos) << result.error;
  EXPECT_TRUE(result.files.empty());
}

// A write that fails part way (the files may not grow beyond 4 KiB) fails the exports and
// names the file at fault, although its parts are written at once; nothing is left behind.
TEST(Exports, AWriteThatFailsPartWayIsNamed) {
  TempDir dir;
  const FieldRunRecord r = HandMadeRecord(
      40, [](int k, int i, int j) { return std::complex<float>(static_cast<float>(k), static_cast<float>(i + j)); });
  const auto exportsUnder4KiB = [&] {
    const rlimit small = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::signal(SIGXFSZ, SIG_IGN);
    const ExportResult result = WriteExports(r, ExportFormats::All(), dir.path());
    std::fprintf(stderr, "%s\n", result.error.c_str());
    ::_exit(!result.ok && result.files.empty() ? 0 : 1);
  };
  EXPECT_EXIT(exportsUnder4KiB(), ::testing::ExitedWithCode(0), "Cannot write .*abc\\.vti: File too large");
  EXPECT_TRUE(testing::Names(dir.path()).empty());
}

}  // namespace
}  // namespace tavora
