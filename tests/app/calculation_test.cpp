// The Calculation command from the model: naming, the cut-off decision, the checks made
// before any file is created, and the five files of a run with their progress reports.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <new>

#include "common/atomicfile.h"
#include "common/runlock.h"
#include "model_fixture.h"

namespace tavora::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    const size_t end = content.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(content.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST_F(ModelTest, ACalculationWritesTheFiveFilesOfItsPolarization) {
  FillTe11();
  model.RunCalculation();
  ASSERT_TRUE(model.LastOutcome().Ok()) << model.LastOutcome().Message();
  EXPECT_EQ(model.LastOutcome().Message(), "Wrote 5 field files");
  EXPECT_EQ(model.Text(Control::txtOpenNewFile), "ote11test.pfc");
  std::vector<std::string> names;
  for (const fs::path& p : model.LastOutcome().files) names.push_back(p.filename().string());
  EXPECT_EQ(names,
            (std::vector<std::string>{"ote11test.ex", "ote11test.ey", "ote11test.hx", "ote11test.hy", "ote11test.hz"}));
  for (const std::string& n : names) EXPECT_TRUE(fs::exists(dir / n)) << n;
  EXPECT_FALSE(fs::exists(dir / "ote11test.pfc")) << "the parameter file is not written by a calculation";

  // The phase factor: a = 10 Beta + 30 π / 180, about 1.52489 rad.
  const ParameterSet& p = model.Params();
  const double a = (10 * p.Beta.Number()) + (30 * 3.141592654) / 180;
  EXPECT_NEAR(a, 1.52489, 1e-5);
  EXPECT_EQ(p.PhaseCos, Value(std::cos(a)));
  EXPECT_EQ(p.PhaseSin, Value(std::sin(a)));
  EXPECT_EQ(p.ComponentName, Value("HZ"));
  EXPECT_EQ(p.FreeSpaceWaveNumber, Value((6.283185308 * 10) / 299.792458));
  EXPECT_FALSE(model.Progress().drawing) << "the box is blank after a complete run";

  // Progress: 16 reports per generator, in order, each generator ending with a cleared box.
  std::vector<std::string> expected;
  for (const char* code : {"EX", "EY", "HX", "HY", "HZ"}) {
    for (const char* percent :
         {"0", "7", "13", "20", "27", "33", "40", "47", "53", "60", "67", "73", "80", "87", "93", "100"}) {
      expected.push_back(std::string("OTE") + code + " " + percent + "%");
    }
    expected.push_back("<clear>");
  }
  std::vector<std::string> frames(observer.frames.end() - static_cast<long>(expected.size()), observer.frames.end());
  EXPECT_EQ(frames, expected);

  const std::vector<std::string> ex = Lines(ReadFile(dir / "ote11test.ex"));
  ASSERT_EQ(ex.size(), 16u * 16u + 2u);
  EXPECT_EQ(ex.front(), "16,16");
  EXPECT_EQ(ex.back(), "1,1,7.5,7.5,7.5,1.84118378134066,0,10,20,0,0");
}

// The argument of the generators' last Bessel evaluation, x = (u r) / R at the last inside
// point in column-major order: inside the grid, in a column whose chord the grid cuts, and
// near the grid's corner.
TEST_F(ModelTest, ACompleteRunLeavesTheLastBesselArgument) {
  struct Case {
    const char* radius;
    const char* centre;
    double argument;  // point (14, 11), (15, 15) and (3, 2) of the 16 x 16 grid
  };
  const Case cases[] = {
      {"7.5", "7.5", 1.8123168501910871},
      {"20", "7.5", 0.9764351528975027},
      {"3", "0.5", 1.7893090097611262},
  };
  for (const Case& c : cases) {
    FillTe11();
    model.SetText(Control::txtWGRadius, c.radius);
    model.SetText(Control::txtWGCenterX, c.centre);
    model.SetText(Control::txtWGCenterY, c.centre);
    model.RunCalculation();
    ASSERT_TRUE(model.LastOutcome().Ok()) << model.LastOutcome().Message();
    EXPECT_EQ(model.Params().BesselArgument, c.argument) << c.radius << " " << c.centre;
  }
}

TEST_F(ModelTest, ACutOffModeShowsTheRedReportAndWritesNothing) {
  FillTe11();
  model.SetText(Control::txtFrequency, "5");
  model.RunCalculation();
  EXPECT_FALSE(model.LastOutcome().Ok());
  EXPECT_EQ(model.Text(Control::lblWGwavelength), "Evanecent Wave");
  ASSERT_TRUE(model.Progress().drawing);
  EXPECT_EQ(model.Progress().drawing->text, "Evanecent Wave");
  EXPECT_EQ(model.Progress().drawing->colour, kRed);
  EXPECT_EQ(model.Progress().drawing->percent, 0);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(ModelTest, AHandTypedEigenvalueGivesTheWavelengthsAndTheTableGivesTheField) {
  FillTe11();
  model.SetText(Control::txtEigenValueUmn, "1.7");
  model.RunCalculation();
  ASSERT_TRUE(model.LastOutcome().Ok()) << model.LastOutcome().Message();
  EXPECT_EQ(model.Params().Cutoff, Value((3.141592654 * 20) / 1.7));
  EXPECT_EQ(model.Text(Control::txtEigenValueUmn), "1.84118378134066");
  EXPECT_EQ(model.Text(Control::lblCutoff), "") << "the lookup's change of the box cleared the labels";
  EXPECT_EQ(Lines(ReadFile(dir / "ote11test.hz")).back(), "1,1,7.5,7.5,7.5,1.84118378134066,0,10,20,0,0");
}

TEST_F(ModelTest, InputsThatWouldFailAreReportedBeforeAnyFileIsCreated) {
  const struct {
    Control box;
    const char* text;
    const char* message;
  } cases[] = {
      {Control::txtDistance, " ", "Distance is not a number"},
      {Control::txtPhase, "3O", "Phase is not a number"},
      {Control::txtPhase, "\t5", "Phase is not a number"},  // a tab is no blank
      {Control::txtRealWGDiameter, "2O", "Real WG Diameter is not a number"},
      {Control::txtFrequency, "1 0", "Frequency is not a number"},
      {Control::txtFrequency, "0", "Frequency is zero"},
  };
  for (const auto& c : cases) {
    FillTe11();
    model.SetText(c.box, c.text);
    model.RunCalculation();
    EXPECT_FALSE(model.LastOutcome().Ok()) << c.message;
    EXPECT_EQ(model.LastOutcome().Message(), c.message);
    ASSERT_TRUE(model.Progress().drawing) << c.message;
    EXPECT_EQ(model.Progress().drawing->text, c.message);
    EXPECT_EQ(model.Progress().drawing->colour, kRed);
    EXPECT_TRUE(fs::is_empty(dir)) << c.message;
  }
  // The field maps' own checks arrive the same way.
  FillTe11();
  model.SetText(Control::txtScreenSize, "1");
  model.RunCalculation();
  EXPECT_FALSE(model.LastOutcome().Ok());
  ASSERT_TRUE(model.Progress().drawing);
  EXPECT_EQ(model.Progress().drawing->colour, kRed);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(ModelTest, SilentEndsOfTheCalculation) {
  FillTe11();
  model.SetText(Control::txtFrequency, "");
  model.RunCalculation();
  EXPECT_FALSE(model.LastOutcome().Ok());
  EXPECT_FALSE(model.Progress().drawing);

  FillTe11();
  model.SetText(Control::lblPolarizationResult, "ABC");
  model.RunCalculation();
  EXPECT_FALSE(model.LastOutcome().Ok());
  EXPECT_FALSE(model.Progress().drawing);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(ModelTest, AFreshWindowStopsAtTheBlankDistanceBox) {
  FillTe11();
  model.SetText(Control::txtDistance, " ");  // as the window starts
  model.RunCalculation();
  EXPECT_EQ(model.LastOutcome().Message(), "Distance is not a number");
  EXPECT_TRUE(fs::is_empty(dir));
}

// Another run of the same name in the folder holds its lock: the window does not freeze
// waiting for it, it says so, and writes nothing.
TEST_F(ModelTest, ARunOfTheSameNameElsewhereIsReported) {
  FillTe11();
  RunLock other;
  std::string error;
  ASSERT_TRUE(other.Acquire(dir, "ote11test", RunLock::Wait::No, error)) << error;
  model.RunCalculation();
  EXPECT_FALSE(model.LastOutcome().Ok());
  EXPECT_NE(model.LastOutcome().Message().find("ote11test"), std::string::npos) << model.LastOutcome().Message();
  ASSERT_TRUE(model.Progress().drawing);
  EXPECT_EQ(model.Progress().drawing->colour, kRed);
  EXPECT_FALSE(fs::exists(dir / "ote11test.ex"));
  other.Release();
  model.RunCalculation();
  EXPECT_TRUE(model.LastOutcome().Ok()) << model.LastOutcome().Message();
}

// A run killed while it wrote (SIGKILL: no handler, no destructor) leaves its lock file and
// its temporaries; the next run of the name inherits the lock and clears them.
TEST_F(ModelTest, TheNextRunClearsWhatAKilledRunOfItsNameLeft) {
  FillTe11();
  const auto killedRun = [&](const std::string& name) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      RunLock lock;
      std::string error;
      AtomicFile ex(dir / (name + ".ex")), json(dir / (name + ".json"));
      if (!lock.Acquire(dir, name, RunLock::Wait::No, error) || !ex.Open() || !json.Open()) ::_exit(1);
      ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
  };
  const auto hidden = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name[0] == '.') names.push_back(name.substr(0, name.rfind('.')));
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  killedRun("ote11test");
  ASSERT_EQ(hidden(), (std::vector<std::string>{".ote11test", ".ote11test.ex", ".ote11test.json"}));
  model.RunCalculation();
  ASSERT_TRUE(model.LastOutcome().Ok()) << model.LastOutcome().Message();
  EXPECT_EQ(hidden(), std::vector<std::string>{}) << "the killed run's lock file and temporaries stay";
}

// Files published with the field files: a failure among them (here out of memory) publishes
// none of the run, keeps the previous set, leaves no temporary and is a red message, not the
// end of the program.
TEST_F(ModelTest, AFailureAfterTheFieldMapsPublishesNothing) {
  struct Picture : RunPicture {
    bool throws = false;
    fs::path FilePath(const FieldRunInputs&, const fs::path& folder) const override { return folder / "ote11test.txt"; }
    std::uint64_t Bytes() const override { return 5; }
    bool Stage(const FieldRunRecord&, const fs::path& folder, FileSet& files, fs::path& staged,
               std::string& error) override {
      if (throws) throw std::bad_alloc();
      AtomicFile* f = files.Add(FilePath({}, folder), error);
      if (f == nullptr || !f->Write("extra")) return false;
      staged = f->Target();
      return true;
    }
  } extras;
  model.SetRunPicture(&extras);
  FillTe11();
  model.RunCalculation();
  ASSERT_TRUE(model.LastOutcome().Ok()) << model.LastOutcome().Message();
  EXPECT_EQ(model.LastOutcome().files.back(), dir / "ote11test.txt");
  const std::string before = ReadFile(dir / "ote11test.ex");

  extras.throws = true;
  model.SetText(Control::txtPhase, "75");
  model.RunCalculation();
  EXPECT_FALSE(model.LastOutcome().Ok());
  EXPECT_EQ(model.LastOutcome().Message(),
            "Not enough memory for a Screen Size of 16: take a smaller grid or fewer threads");
  ASSERT_TRUE(model.Progress().drawing);
  EXPECT_EQ(model.Progress().drawing->colour, kRed);
  EXPECT_EQ(ReadFile(dir / "ote11test.ex"), before);
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == ".ote11test.lock" || name[0] != '.') << "left behind: " << name;
  }
}

// With save-with-run, the parameter file is published only with a run that wrote its files:
// a refused run keeps the old one.
TEST_F(ModelTest, SaveWithRunSavesOnlyARunThatSucceeds) {
  model.SetSaveWithRun(true);
  FillTe11();
  model.RunCalculation();
  ASSERT_TRUE(model.LastOutcome().Ok()) << model.LastOutcome().Message();
  EXPECT_EQ(model.LastOutcome().files.front(), dir / "ote11test.pfc");
  EXPECT_EQ(model.LastOutcome().files.size(), 6u);
  const std::string saved = ReadFile(dir / "ote11test.pfc");
  model.SetText(Control::txtWGRadius, "-2");
  model.RunCalculation();
  EXPECT_EQ(model.LastOutcome().Message(), "WG Radius must be positive");
  EXPECT_EQ(ReadFile(dir / "ote11test.pfc"), saved);
}

// Auto Save's steps come before the run reads its boxes: with a value typed over the table's,
// the saved file and the run agree on the eigenvalue (the lookup's), so the file, opened and
// run again, writes the same field files. Saved after the run, the file held the table's
// value while the run's wavelengths and phase came from the typed one.
TEST_F(ModelTest, SaveWithRunSavesWhatTheRunUses) {
  model.SetSaveWithRun(true);
  FillTe11();
  model.SetText(Control::txtDistance, "10");
  model.SetText(Control::txtEigenValueUmn, "1.9");
  model.RunCalculation();
  ASSERT_TRUE(model.LastOutcome().Ok()) << model.LastOutcome().Message();
  const std::string ex = ReadFile(dir / "ote11test.ex");

  const fs::path again = dir / "again";
  fs::create_directories(again);
  MainFormModel reopened;
  reopened.SetWorkingDirectory(again);
  FakeFileOpenDialog chooser;
  chooser.next = (dir / "ote11test.pfc").string();
  reopened.SetFileOpenDialog(&chooser);
  reopened.ReadParameterFile(MainFormModel::OpenFrom::Menu);
  reopened.RunCalculation();
  ASSERT_TRUE(reopened.LastOutcome().Ok()) << reopened.LastOutcome().Message();
  EXPECT_EQ(ReadFile(again / "ote11test.ex"), ex);
}

}  // namespace
}  // namespace tavora::testing
