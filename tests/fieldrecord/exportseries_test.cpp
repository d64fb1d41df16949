// The exports that turn or pack the run's maps without computing them again: the
// zlib-compressed .vti, the phase series (.pvd of .vti frames), the volume (.vti of depth K)
// and the HDF5 file; each held against the record or against runs at that phase or distance.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/atomicfile.h"
#include "fieldrecord/exports.h"
#include "fieldrecord/vtilayout.h"
#include "fieldrecord/vtiread.h"
#include "fieldrecord_fixture.h"

namespace tavora {
namespace {

using namespace fieldrecord_testing;  // NOLINT(google-build-using-namespace): the tests' shared words
namespace fs = std::filesystem;

constexpr double kTe21 = 3.05423692822714;

std::uint64_t WordAt(const std::string& bytes, std::size_t at) {
  std::uint64_t word = 0;
  for (std::size_t k = 0; k < 8; ++k)
    word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes.at(at + k))) << (8 * k);
  return word;
}

// Where the appended data of the array with this name starts (its byte count or its
// compression header), in a .vti as text.
std::size_t ArrayStart(const std::string& xml, const std::string& name) {
  const std::size_t at = xml.find("<DataArray type=\"Float32\" Name=\"" + name + "\" ");
  const std::string appended = "<AppendedData encoding=\"raw\">\n   _";
  const std::size_t data = xml.find(appended);
  EXPECT_NE(at, std::string::npos) << name;
  EXPECT_NE(data, std::string::npos);
  if (at == std::string::npos || data == std::string::npos) return std::string::npos;
  const std::size_t offset = xml.find(" offset=\"", at);
  return data + appended.size() + std::stoull(xml.substr(offset + 9));
}

// Slice s of a complex array of an uncompressed .vti, point (i, j) at i * N + j as the
// record holds it.
std::vector<std::complex<float>> VtiSlice(const std::string& xml, const std::string& name, int n, int s) {
  const std::size_t base = ArrayStart(xml, name);
  if (base == std::string::npos) return {};
  const auto points = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  std::vector<std::complex<float>> values(points);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const std::size_t x = (static_cast<std::size_t>(s) * points + static_cast<std::size_t>(j * n + i)) * 8;
      const std::size_t at = base + 8 + x;
      const auto bits = [&](std::size_t p) { return static_cast<std::uint32_t>(WordAt(xml, p) & 0xFFFFFFFFu); };
      values[static_cast<std::size_t>(i * n + j)] = {std::bit_cast<float>(bits(at)),
                                                     std::bit_cast<float>(bits(at + 4))};
    }
  }
  return values;
}

// Each value of `turned` is the reference's within a unit of the field files' seventh digit
// (of the value's magnitude, which a phase factor keeps), and `exact` ones bit for bit.
void ExpectSameField(const std::vector<std::complex<float>>& turned, const FieldValues& reference, bool exact,
                     const std::string& what) {
  ASSERT_EQ(turned.size(), reference.size()) << what;
  for (std::size_t p = 0; p < turned.size(); ++p) {
    if (exact) {
      ASSERT_EQ(Bits(turned[p].real()), Bits(reference[p].real())) << what << " at " << p;
      ASSERT_EQ(Bits(turned[p].imag()), Bits(reference[p].imag())) << what << " at " << p;
    } else {
      const double tolerance = 2e-6 * std::abs(std::complex<double>(reference[p])) + 1e-30;
      ASSERT_NEAR(turned[p].real(), reference[p].real(), tolerance) << what << " at " << p;
      ASSERT_NEAR(turned[p].imag(), reference[p].imag(), tolerance) << what << " at " << p;
    }
  }
}

TEST(Turned, AFactorOfOneKeepsEveryValueAndAQuarterTurnSwapsTheParts) {
  const std::complex<float> values[] = {{1.234567f, -7.654321e-3f}, {0.0f, 0.0f},
                                        {-3.0e-20f, 4.5e12f},       {2.5f, 0.0f},
                                        {0.0f, -1.000001f},         {1.0e-38f, -6.0e-39f}};
  for (const std::complex<float> v : values) {
    const std::complex<float> same = Turned(v, {1.0, 0.0});
    EXPECT_EQ(same.real(), v.real()) << v;
    EXPECT_EQ(same.imag(), v.imag()) << v;
    // j (a, b) = (-b, a): a product by 0 and 1 only, so exact for a value a field file holds.
    const std::complex<float> quarter = Turned(v, {0.0, 1.0});
    EXPECT_EQ(quarter.real(), -v.imag()) << v;
    EXPECT_EQ(quarter.imag(), v.real()) << v;
  }
}

// The compressed .vti of a grid whose arrays fill a block and a part of the next: VTK's
// header says so, and the reader of decompose gets the record's values back bit for bit.
TEST(CompressedVti, HoldsTheRunsValuesInVtksBlocks) {
  TempDir dir;
  const int n = 70;  // an array of 70 * 70 * 8 = 39200 bytes: a block and 6432 bytes
  const Recorded r = Record(Inputs("XTE", 2, kTe21, 15, n, 30), dir.path());
  ASSERT_TRUE(r.complete);
  ExportFormats formats;
  formats.Add(0);  // vtk
  formats.Add(2);  // vtkz
  const ExportResult exported = WriteExports(r.record, formats, dir.path());
  ASSERT_TRUE(exported.ok) << exported.error;
  const std::string xml = ReadFile(dir.path() / "abc.zlib.vti");
  EXPECT_NE(xml.find("compressor=\"vtkZLibDataCompressor\""), std::string::npos);
  for (const char* name : {"EX", "HZ", "E", "H"}) {
    const std::size_t at = ArrayStart(xml, name);
    ASSERT_NE(at, std::string::npos) << name;
    const std::uint64_t bytes = static_cast<std::uint64_t>(n * n) * (std::string(name).size() == 1 ? 12 : 8);
    EXPECT_EQ(WordAt(xml, at), (bytes + 32767) / 32768) << name;  // blocks
    EXPECT_EQ(WordAt(xml, at + 8), 32768u) << name;               // block size
    EXPECT_EQ(WordAt(xml, at + 16), bytes % 32768) << name;       // the last, partial block
  }
  VtiTransverseField field;
  std::string error;
  ASSERT_TRUE(ReadVtiTransverseField(dir.path() / "abc.zlib.vti", field, error)) << error;
  ASSERT_EQ(field.n, n);
  const FieldComponentGrid* ex = r.record.Find(Component::EX);
  const FieldComponentGrid* ey = r.record.Find(Component::EY);
  for (std::size_t p = 0; p < ex->values.size(); ++p) {
    ASSERT_EQ(field.ex[p], std::complex<double>(ex->values[p])) << p;
    ASSERT_EQ(field.ey[p], std::complex<double>(ey->values[p])) << p;
  }
  // The same XML apart from the compressor and the offsets; far smaller.
  EXPECT_LT(xml.size(), fs::file_size(dir.path() / "abc.vti") * 6 / 10);
  EXPECT_NE(xml.find("<Array type=\"String\" Name=\"Mode\""), std::string::npos);
}

// Slice k of the volume is the field at z_k downstream: the maps of a run with Distance =
// -z_k, exactly at z = 0 and to the field files' rounding beyond; a run with Distance = +z_k
// (the other sign) is another field.
TEST(VolumeExport, SlicesAreRunsAtMinusTheirDistance) {
  TempDir dir;
  const int n = 24;
  const FieldRunInputs in = Inputs("XTE", 2, kTe21, 15, n);
  const Recorded r = Record(in, dir.path());
  ASSERT_TRUE(r.complete);
  ExportFormats formats;
  const VolumeExport volume{7.0, 4};  // z = 0, 2.333, 4.667, 7 mm
  formats.SetVolume(volume);
  const ExportResult exported = WriteExports(r.record, formats, dir.path());
  ASSERT_TRUE(exported.ok) << exported.error;
  ASSERT_EQ(exported.files, std::vector<fs::path>{dir.path() / "abc.volume.vti"});
  const std::string xml = ReadFile(dir.path() / "abc.volume.vti");
  EXPECT_NE(xml.find("WholeExtent=\"0 23 0 23 0 3\""), std::string::npos);
  const std::size_t spacing = xml.find(" Spacing=\"");
  ASSERT_NE(spacing, std::string::npos);
  EXPECT_EQ(xml.substr(xml.find('"', spacing + 10) - 19, 20), " 2.3333333333333335\"") << "7 mm over 3 slices' gaps";
  const double beta = RunBetaPerMm(in);
  ASSERT_GT(beta, 0.1);
  for (int k = 0; k < volume.slices; ++k) {
    const double z = k * (volume.lengthMm / (volume.slices - 1));
    for (const double sign : {-1.0, 1.0}) {
      FieldRunInputs at = in;
      at.phaseCos = std::cos((sign * z) * beta);
      at.phaseSin = std::sin((sign * z) * beta);
      TempDir other;
      const Recorded run = Record(at, other.path());
      ASSERT_TRUE(run.complete);
      for (const FieldComponentGrid& grid : run.record.components) {
        const std::string what = std::string(ComponentCode(grid.component)) + " slice " + std::to_string(k);
        const std::vector<std::complex<float>> slice = VtiSlice(xml, std::string(ComponentCode(grid.component)), n, k);
        if (sign < 0) {
          ExpectSameField(slice, grid.values, k == 0, what);
        } else if (k > 0) {
          // The field upstream, not downstream: far from the slice somewhere.
          double largest = 0;
          for (std::size_t p = 0; p < slice.size(); ++p) {
            largest =
                std::max(largest, std::abs(std::complex<double>(slice[p]) - std::complex<double>(grid.values[p])));
          }
          EXPECT_GT(largest, 1e-3) << what;
        }
      }
    }
  }
}

// Frame k of K is the run at a phase 360 k / K degrees later, and the .pvd lists the frames
// with that angle as their timestep.
TEST(PhaseSeries, FramesAreRunsAtTheirPhaseAndThePvdListsThem) {
  TempDir dir;
  const int n = 20;
  const double phase = 30;
  const Recorded r = Record(Inputs("OTM", 1, kTm11, 25, n, phase), dir.path());
  ASSERT_TRUE(r.complete);
  ExportFormats formats;
  formats.SetPhases(3);
  const ExportResult exported = WriteExports(r.record, formats, dir.path());
  ASSERT_TRUE(exported.ok) << exported.error;
  const std::vector<fs::path> expected = {dir.path() / "abc.phase000.vti", dir.path() / "abc.phase001.vti",
                                          dir.path() / "abc.phase002.vti", dir.path() / "abc.pvd"};
  EXPECT_EQ(exported.files, expected);
  for (int k = 0; k < 3; ++k) {
    const std::string xml = ReadFile(expected[static_cast<std::size_t>(k)]);
    TempDir other;
    const Recorded run = Record(Inputs("OTM", 1, kTm11, 25, n, phase + 120.0 * k), other.path());
    ASSERT_TRUE(run.complete);
    for (const FieldComponentGrid& grid : run.record.components) {
      const std::string code(ComponentCode(grid.component));
      ExpectSameField(VtiSlice(xml, code, n, 0), grid.values, k == 0, code + " frame " + std::to_string(k));
    }
    EXPECT_NE(xml.find("Name=\"FramePhaseDegrees\""), std::string::npos);
  }
  const std::string pvd = ReadFile(dir.path() / "abc.pvd");
  EXPECT_NE(pvd.find("<VTKFile type=\"Collection\""), std::string::npos) << pvd;
  for (const char* line : {"<DataSet timestep=\"0\" group=\"\" part=\"0\" file=\"abc.phase000.vti\"/>",
                           "<DataSet timestep=\"120\" group=\"\" part=\"0\" file=\"abc.phase001.vti\"/>",
                           "<DataSet timestep=\"240\" group=\"\" part=\"0\" file=\"abc.phase002.vti\"/>"}) {
    EXPECT_NE(pvd.find(line), std::string::npos) << line << "\n" << pvd;
  }
  // A name the XML would misread is escaped.
  FieldRunRecord odd = r.record;
  odd.inputs.fileNameText = "a&b\".pfc";
  EXPECT_NE(PvdContent(odd, 2).find("file=\"a&amp;b&quot;.phase001.vti\""), std::string::npos) << PvdContent(odd, 2);
}

// Every export at once: the files are those the cleanup of a killed run knows, the message
// names and counts them, and the free-space check's estimate bounds what they take.
TEST(SeriesExports, AreListedCountedAndBounded) {
  TempDir dir;
  const int n = 16;
  const Recorded r = Record(Inputs("XTE", 2, kTe21, 15, n), dir.path());
  ASSERT_TRUE(r.complete);
  ExportFormats formats;
  for (std::size_t row = 0; row < ExportFormatTable().size(); ++row) formats.Add(row);
  formats.SetPhases(2);
  formats.SetVolume({5.0, 3});
  const ExportResult exported = WriteExports(r.record, formats, dir.path());
  ASSERT_TRUE(exported.ok) << exported.error;
  EXPECT_EQ(exported.files, ExportFilePaths(formats, r.record.inputs, dir.path()));
  EXPECT_EQ(ExportedFilesText(exported.files),
            "abc.vti, 5 NumPy files, abc.zlib.vti, abc.h5, abc.volume.vti and abc.pvd of 2 phase frames");
  std::uint64_t bytes = 0;
  for (const fs::path& f : exported.files) bytes += fs::file_size(f);
  EXPECT_LE(bytes, ExportBytes(formats, n, 5));
  EXPECT_EQ(ReadFile(dir.path() / "abc.h5").substr(0, 8), std::string("\x89HDF\r\n\x1a\n", 8));
}

// One run's HDF5 file is the same bytes whenever it is written: a second later, from several
// threads at once (the file keeps no times; the library's calls take turns), and when its
// components' parts run at once, as during a run, each on its own thread.
TEST(H5Export, IsTheSameBytesWheneverWritten) {
  TempDir dir;
  const Recorded r = Record(Inputs("XTE", 2, kTe21, 15, 32), dir.path());
  ASSERT_TRUE(r.complete);
  const std::string first = H5Content(r.record);
  ASSERT_GT(first.size(), 32u * 32u * 8u * 5u);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // object times have whole seconds
  std::vector<std::string> contents(4);
  std::vector<std::thread> threads;
  for (std::string& content : contents) threads.emplace_back([&] { content = H5Content(r.record); });
  for (std::thread& t : threads) t.join();
  for (const std::string& content : contents) EXPECT_TRUE(content == first);
  ExportFormats h5;
  h5.Add(3);
  for (int k = 0; k < 8; ++k) {
    TempDir out;
    ExportWriter writer(r.record);
    std::string error;
    ASSERT_TRUE(writer.Stage(h5, ComponentsOf(r.record), out.path(), error)) << error;
    for (std::size_t c = r.record.components.size(); c-- > 0;) writer.ComponentComplete(c);  // the last first
    FileSet files;
    ASSERT_TRUE(writer.Finish(files).ok);
    std::string publishError;
    ASSERT_TRUE(files.PublishAll(publishError)) << publishError;
    ASSERT_TRUE(ReadFile(out.path() / "abc.h5") == first) << "written at once, pass " << k;
  }
}

}  // namespace
}  // namespace tavora
