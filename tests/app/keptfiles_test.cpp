// The field files of a run written from its kept values (what the Python module's
// FieldMaps.write() does) against the run's own files: the same bytes, names and order, and
// nothing written for a record whose text its values do not tell.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/runsession.h"
#include "fieldmap/singletext.h"
#include "fieldrecord/recordfiles.h"
#include "support/fieldruns.h"
#include "support/scratch.h"

namespace tavora::testing {
namespace {

namespace fs = std::filesystem;

RunSessionOutcome Session(const FieldRunInputs& in, const fs::path* folder) {
  RunSessionOptions options;
  options.threads = 3;
  options.checkPower = true;
  options.keepValues = folder == nullptr;
  options.writeFiles = folder != nullptr;
  if (folder != nullptr) options.folder = *folder;
  FieldRunObserver quiet;
  Value bessel;
  return RunFieldSession(in, options, quiet, bessel);
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(KeptFieldFilesTest, AreTheRunsOwnFilesByteForByte) {
  const struct {
    const char* pol;
    double m, u, f;
    int n;
    double phase;
  } cases[] = {
      {"OTE", 1, 1.841184, 10, 33, 37},    // the phase factor makes both numbers of a line
      {"XTM", 2, 5.135622, 30, 40, 0},     // TM, phase 0: the imaginary parts are zeros
      {"OTE", 12, 30.0, 150, 64, -123.5},  // a high order: tiny values near the axis
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pol) + std::to_string(static_cast<int>(c.m)));
    const FieldRunInputs in = GuideFillingInputs(c.pol, c.m, c.u, c.f, c.n, c.phase);
    const RunSessionOutcome values = Session(in, nullptr);
    ASSERT_TRUE(values.Ok()) << values.failure->message;
    TempDir computed, kept;
    const fs::path folder = computed.path();
    const RunSessionOutcome run = Session(in, &folder);
    ASSERT_TRUE(run.Ok()) << run.failure->message;

    for (const unsigned threads : {0u, 1u, 2u}) {
      const std::optional<RunSessionOutcome> written = WriteKeptFieldFiles(*values.record, in, kept.path(), threads);
      ASSERT_TRUE(written.has_value());
      ASSERT_TRUE(written->Ok()) << written->failure->message;
      ASSERT_EQ(written->files.size(), run.files.size());
      for (std::size_t k = 0; k < run.files.size(); ++k) {
        EXPECT_EQ(written->files[k].filename(), run.files[k].filename());
        EXPECT_TRUE(ReadFile(written->files[k]) == ReadFile(run.files[k])) << run.files[k].filename();
      }
      EXPECT_EQ(Names(kept.path()), Names(computed.path())) << "no temporary or lock file left";
    }
    // Under another name: the same bytes in files of that name.
    FieldRunInputs renamed = in;
    renamed.fileNameText = "abcpy.pfc";
    const std::optional<RunSessionOutcome> other = WriteKeptFieldFiles(*values.record, renamed, kept.path(), 0);
    ASSERT_TRUE(other && other->Ok());
    EXPECT_EQ(other->files.front().filename(), "abcpy." + run.files.front().filename().extension().string().substr(1));
    EXPECT_TRUE(ReadFile(other->files.front()) == ReadFile(run.files.front()));
  }
}

// A value whose text is not known from it: nothing is written, so that the caller computes.
TEST(KeptFieldFilesTest, AValueOfTwoTextsWritesNothing) {
  const FieldRunInputs in = GuideFillingInputs("OTE", 1, 1.841184, 10, 16);
  const RunSessionOutcome values = Session(in, nullptr);
  ASSERT_TRUE(values.Ok());
  FieldRunRecord record = *values.record;
  record.components.back().values[7] = {0.5f, -1e-38f};
  TempDir dir;
  EXPECT_FALSE(WriteKeptFieldFiles(record, in, dir.path(), 0).has_value());
  EXPECT_TRUE(fs::is_empty(dir.path())) << "a staged file or the lock was left";
}

// Seven digits read back and written again give the text they came from, for every float
// but the four whose text is unknown. They can differ only where a float's step outgrows
// the seventh digit's, just below a power of ten, so the floats about every power of ten are
// taken whole, and a stride of the rest beside them. (Every one of the 2^32 floats was
// checked once, by the same loop over all of them: only texts 1E+28 and 1E-38 differ.)
TEST(KeptFieldFilesTest, ItemsReadBackAreWrittenAsTheirText) {
  char text[64], again[64];
  int unknownSeen = 0;
  const auto check = [&](std::uint32_t bits) {
    const float v = std::bit_cast<float>(bits);
    if (!std::isfinite(v)) return;
    float readsAs = 0;
    const char* end = fieldmap::WriteSingleFast(text, v, readsAs);
    const char* endAgain = fieldmap::WriteSingleFast(again, readsAs);
    const std::string a(static_cast<const char*>(text), end), b(static_cast<const char*>(again), endAgain);
    if (TextOfItemUnknown(readsAs)) {
      unknownSeen += a != b ? 1 : 0;
      return;
    }
    ASSERT_EQ(a, b) << "bits " << bits;
  };
  for (int k = -45; k <= 38; ++k) {
    for (const float sign : {1.0f, -1.0f}) {
      const std::uint32_t near =
          std::bit_cast<std::uint32_t>(sign * std::strtof(("1e" + std::to_string(k)).c_str(), nullptr));
      for (std::uint32_t d = 0; d < 4096; ++d) {
        check(near - d);
        check(near + d);
      }
    }
  }
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 65521) check(static_cast<std::uint32_t>(bits));
  EXPECT_EQ(unknownSeen, 16) << "the texts 1E+28 and 1E-38 of either sign, each of 4 floats, are both texts";
}

}  // namespace
}  // namespace tavora::testing
