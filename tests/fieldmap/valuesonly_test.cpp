// The values-only run against the field files of a normal run: the same numbers bit for bit,
// the same reports, the same slot, and no file anywhere.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fieldmap/engine.h"
#include "fieldmap/fieldfile.h"
#include "fieldmap/fieldmap.h"
#include "fieldrecord/rotating.h"
#include "support/fieldruns.h"
#include "support/scratch.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;
using testing::Names;
using testing::ReadFile;
using testing::TempDir;

// Every report in order, and each generator's values as handed over; with `destination`,
// the values go to grids the observer offers.
struct Recording : FieldRunObserver {
  Recording(int size, bool offers) : n(size), destination(offers) {}
  int n;
  bool destination;
  std::vector<std::string> log;
  std::map<std::string, std::vector<float>> pairs;  // by generator, in the order handed over
  std::map<std::string, std::vector<float>> grids;  // the offered grids

  void GeneratorStarted(const GeneratorSpec& g) override { log.push_back(std::string("start ") + g.name); }
  void ColumnDone(const GeneratorSpec&, double percent) override { log.push_back(std::to_string(percent)); }
  void GeneratorFinished(const GeneratorSpec& g) override { log.push_back(std::string("end ") + g.name); }
  bool WantsValues() const override { return true; }
  void ColumnValues(const GeneratorSpec& g, int column, std::span<const float> p) override {
    log.push_back("values " + std::to_string(column));
    pairs[g.name].insert(pairs[g.name].end(), p.begin(), p.end());
  }
  float* ValuesDestination(const GeneratorSpec& g) override {
    if (!destination) return nullptr;
    std::vector<float>& grid = grids[g.name];
    grid.assign(2 * static_cast<std::size_t>(n) * static_cast<std::size_t>(n), std::nanf(""));
    return grid.data();
  }
};

std::string Extension(Component c) {
  std::string ext;
  for (char letter : ComponentCode(c)) ext.push_back(static_cast<char>(letter - 'A' + 'a'));
  return ext;
}

// The first place where two runs of numbers differ bit for bit, or nothing.
std::optional<std::size_t> FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return std::min(a.size(), b.size());
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (std::bit_cast<std::uint32_t>(a[k]) != std::bit_cast<std::uint32_t>(b[k])) return k;
  }
  return std::nullopt;
}

// The working directory for as long as it lives.
class InFolder {
 public:
  explicit InFolder(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// TMPDIR for as long as it lives.
class TempFolderIs {
 public:
  explicit TempFolderIs(const fs::path& dir) {
    if (const char* old = ::getenv("TMPDIR")) previous_ = old;
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TempFolderIs() {
    if (previous_) {
      ::setenv("TMPDIR", previous_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> previous_;
};

// TE and TM, O and X, m = 0 and above, centred and off the half cells, on one thread, on a
// few, and on more than the threads from which a normal run writes its kept grids' files side
// by side (the values-only run then reads the kept grids back instead), with and without the
// shared Bessel table and kept grids, with the observer's own grids or the run's buffers.
TEST(ValuesOnly, TheFieldFilesNumbersWithoutAnyFile) {
  struct Case {
    const char* pol;
    double m;
    double u;
    double f;
    int n;
    double centerY;  // NAN: the middle
    unsigned threads;
    bool share;        // the usual budget; otherwise no table and no kept grids
    bool destination;  // the observer offers its grids
  };
  const unsigned many = fieldmap::kFilesTogetherThreads + 1;
  const Case cases[] = {
      {"OTE", 1, 1.84118378134066, 10, 40, NAN, 1, true, false},
      {"XTE", 2, 3.05423692822714, 15, 97, NAN, 4, true, true},
      {"OTM", 1, 3.83170597020751, 15, 230, NAN, many, true, false},
      {"XTM", 0, 2.40482555769577, 15, 64, 3, 3, true, true},
      {"OTE", 20, 27.7121268430748, 100, 260, 3, many, true, true},
      {"XTE", 1, 1.84118378134066, 10, 57, 20.5, many, false, false},
      {"OTM", 2, 5.13562230184068, 40, 33, NAN, 2, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pol) + " m " + std::to_string(c.m) + " N " + std::to_string(c.n) + " on " +
                 std::to_string(c.threads) + (c.share ? "" : ", nothing shared"));
    FieldRunInputs in = testing::GuideFillingInputs(c.pol, c.m, c.u, c.f, c.n);
    if (!std::isnan(c.centerY)) in.centerY = c.centerY;
    in.phaseCos = std::cos(-0.7);  // every component has both parts
    in.phaseSin = std::sin(-0.7);
    const fieldmap::SharingBudget budget = c.share ? fieldmap::SharingBudget{} : fieldmap::SharingBudget{0, 0, false};

    TempDir filesDir;
    Recording written(c.n, false);
    Value writtenSlot = 0.25;
    const FieldRunResult w = RunFieldMaps(in, writtenSlot, written, filesDir.path(), c.threads);
    ASSERT_TRUE(w.ok) << w.error;

    // Run from an empty folder, with a File Name that points into another: a file of the
    // run would land in one of them.
    TempDir cwd, named;
    FieldRunInputs valuesIn = in;
    valuesIn.fileNameText = (named.path() / "abc.pfc").string();
    Recording values(c.n, c.destination);
    Value valuesSlot = 0.25;
    FieldRunResult v;
    {
      InFolder inside(cwd.path());
      v = fieldmap::ComputeFieldValuesWithBudget(valuesIn, valuesSlot, values, c.threads, budget);
    }
    ASSERT_TRUE(v.ok) << v.error;
    EXPECT_TRUE(v.files.empty());
    EXPECT_EQ(v.freeSpaceWaveNumber, w.freeSpaceWaveNumber);
    EXPECT_TRUE(Names(cwd.path()).empty());
    EXPECT_TRUE(Names(named.path()).empty());

    EXPECT_EQ(values.log, written.log) << "the same reports in the same order";
    EXPECT_EQ(valuesSlot, writtenSlot) << "the slot as the run leaves it";
    for (const GeneratorSpec& g : GeneratorsOf(c.pol)) {
      const std::string ext = Extension(g.component);
      std::string error;
      const std::optional<fieldmap::FieldFileContents> file =
          fieldmap::ReadFieldFile(ReadFile(filesDir.path() / ("abc." + ext)), &error);
      ASSERT_TRUE(file) << ext << ": " << error;
      const std::optional<std::size_t> at = FirstDifference(values.pairs[g.name], file->values);
      EXPECT_FALSE(at) << ext << ": number " << at.value_or(0) << " differs from the file's";
      if (c.destination) {
        EXPECT_FALSE(FirstDifference(values.grids[g.name], file->values)) << ext << " grid";
      }
    }
  }
}

// What the values-only run refuses is what a run refuses, with the same message.
TEST(ValuesOnly, RefusesWhatARunRefuses) {
  FieldRunInputs in = testing::GuideFillingInputs("OTE", 1, 1.84118378134066, 10, 1);
  Value slot;
  Recording observer(1, false);
  const FieldRunResult v = ComputeFieldValues(in, slot, observer, 1);
  ASSERT_FALSE(v.ok);
  EXPECT_EQ(v.error, CheckFieldRun(in).value_or(Failure{}).message);
  EXPECT_TRUE(observer.log.empty());
}

// The other variant of a rotating mode is recorded without a scratch file: neither the
// temporary folder nor the working folder gains anything, and its values are those of the
// other variant's field files.
TEST(ValuesOnly, OtherVariantWritesNoScratchFile) {
  const FieldRunInputs in = testing::GuideFillingInputs("OTE", 2, 3.05423692822714, 15, 45, 30);
  TempDir tmp, cwd, filesDir;
  FieldRunRecord other;
  std::string error;
  {
    TempFolderIs temporary(tmp.path());
    InFolder inside(cwd.path());
    ASSERT_TRUE(RecordOtherVariant(in, 3, other, error)) << error;
  }
  EXPECT_TRUE(Names(tmp.path()).empty());
  EXPECT_TRUE(Names(cwd.path()).empty());

  FieldRunInputs x = in;
  x.polarization = "XTE";
  Value slot = 0.0;
  FieldRunObserver quiet;
  const FieldRunResult w = RunFieldMaps(x, slot, quiet, filesDir.path(), 3);
  ASSERT_TRUE(w.ok) << w.error;
  ASSERT_EQ(other.inputs.polarization, "XTE");
  ASSERT_EQ(other.components.size(), w.files.size());
  for (std::size_t k = 0; k < w.files.size(); ++k) {
    const std::optional<fieldmap::FieldFileContents> file = fieldmap::ReadFieldFile(ReadFile(w.files[k]));
    ASSERT_TRUE(file);
    const FieldValues& grid = other.components[k].values;
    const std::vector<float> recorded(reinterpret_cast<const float*>(grid.data()),
                                      reinterpret_cast<const float*>(grid.data()) + 2 * grid.size());
    EXPECT_FALSE(FirstDifference(recorded, file->values)) << w.files[k];
  }
}

}  // namespace
}  // namespace tavora
