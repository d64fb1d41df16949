// The parameter-file commands of the window: Make File Name, Auto Save, Save As and Open.
#include <sys/stat.h>

#include "model_fixture.h"

namespace tavora::testing {
namespace {

namespace fs = std::filesystem;

// The line a save writes for Te11Example: sub name, polarization, m, n, eigenvalue, WG radius,
// guide diameter, frequency, screen size, centre X, centre Y, phase and distance. The eigenvalue
// is quoted because it is saved as the box's text, while the other numbers stand bare.
constexpr const char* kExampleLine = "\"Test\",\"OTE\",1,1,\"1.84118378134066\",31.5,20,10,64,31.5,31.5,0,0\r\n";

class FileCommandsTest : public ModelTest {
 protected:
  void FillExample() { Fill(Te11Example()); }
  // The dialog's answer has to be set before the read, which asks the dialog for the path. The
  // menu route shows positive numbers with a leading blank; the toolbar route gives the eigenvalue
  // as short text.
  void OpenFromMenu(const fs::path& p) {
    dialog.next = p.string();
    model.ReadParameterFile(MainFormModel::OpenFrom::Menu);
  }
};

TEST_F(FileCommandsTest, MakeFileNameJoinsPolarizationModeNumbersAndSubName) {
  const struct {
    const char* pol;
    const char* m;
    const char* n;
    const char* sub;
    const char* name;
  } cases[] = {
      // clang-format off
      {"OTE", "1", "01", "Test", "ote11test.pfc"}, {"XTM", "0", "2", "", "xtm02.pfc"},
      {"OTE", "", "1", "", "ote01.pfc"},          {"OTE", "1.5", "1", "A", "ote1.51a.pfc"},
      {"OTE", "1", "11", "", "ote111.pfc"},       {"OTE", "11", "1", "", "ote111.pfc"},
      // clang-format on
  };
  // One model serves every row, so each row sets all four texts and nothing is carried over from
  // the row before.
  for (const auto& c : cases) {
    model.SetText(Control::lblPolarizationResult, c.pol);
    model.SetText(Control::txtAzimuthalModeNumber, c.m);
    model.SetText(Control::txtRadialModeNumber, c.n);
    model.SetText(Control::txtSubName, c.sub);
    model.ComposeParameterFileName();
    EXPECT_EQ(model.Text(Control::txtOpenNewFile), c.name);
  }
  // This is the state after the last row, m = 11 and n = 1: the box shows ote111.pfc while the
  // stored base is OTE111.
  EXPECT_EQ(model.Params().OpenNewFile, Value("OTE111")) << "the base keeps its case and has no extension";
}

// AutoSave makes the file name from the boxes itself; nothing here calls ComposeParameterFileName
// first.
TEST_F(FileCommandsTest, AutoSaveWritesTheOneLineFile) {
  FillExample();
  model.AutoSave();
  ASSERT_TRUE(model.LastOutcome().Ok()) << model.LastOutcome().Message();
  EXPECT_EQ(ReadFile(dir / "ote11test.pfc"), kExampleLine);
  // The stored value is now a string, whereas opening a file from the menu leaves a number there.
  EXPECT_EQ(model.Params().EigenValueUmn, Value("1.84118378134066")) << "after a save it holds the box's text";
}

// Without any input the polarization and sub name are empty and both mode numbers count as 0,
// hence the name 00.pfc. Empty number boxes are written as 0 and empty texts as a pair of quotes.
TEST_F(FileCommandsTest, AutoSaveRightAfterStartNamesTheFile00) {
  model.AutoSave();
  ASSERT_TRUE(model.LastOutcome().Ok()) << model.LastOutcome().Message();
  EXPECT_EQ(ReadFile(dir / "00.pfc"), "\"\",\"\",0,0,\"\",0,0,0,0,0,0,0,0\r\n");
}

TEST_F(FileCommandsTest, MenuOpenShowsSignedPositionTextsAndTheToolbarShortText) {
  // Apart from the two equal centres every item has its own value, so two fields read in the wrong
  // order would show up below.
  WriteFile(dir / "in.pfc", "\"Sub\",\"XTM\",2,3,\"11.6198411721491\",10,30,25,32,15.5,15.5,-45,2.5\r\n");
  OpenFromMenu(dir / "in.pfc");
  ASSERT_TRUE(model.LastOutcome().Ok()) << model.LastOutcome().Message();
  EXPECT_EQ(dialog.requests.back().filter, "All Files (*.*)|*.*|Parameter Files (*.pfc)|*.pfc|");
  // Only two filters are listed, so the index counts from 1 and 2 selects the parameter files.
  EXPECT_EQ(dialog.requests.back().filterIndex, 2);
  EXPECT_EQ(dialog.requests.back().title, "File Open");
  // A positive number has a blank where the minus sign would stand, as " 10" beside "-45". The sub
  // name and polarization are shown unchanged.
  const struct {
    Control box;
    const char* text;
  } shown[] = {
      // clang-format off
      {Control::txtSubName, "Sub"},       {Control::lblPolarizationResult, "XTM"},
      {Control::txtAzimuthalModeNumber, " 2"}, {Control::txtRadialModeNumber, " 3"},
      {Control::txtEigenValueUmn, " 11.6198411721491"}, {Control::txtWGRadius, " 10"},
      {Control::txtRealWGDiameter, " 30"}, {Control::txtFrequency, " 25"},
      {Control::txtScreenSize, " 32"},     {Control::txtWGCenterX, " 15.5"},
      {Control::txtWGCenterY, " 15.5"},    {Control::txtPhase, "-45"},
      {Control::txtDistance, " 2.5"},
      // clang-format on
  };
  for (const auto& s : shown) EXPECT_EQ(model.Text(s.box), s.text) << ControlName(s.box);
  EXPECT_EQ(model.Text(Control::txtOpenNewFile), (dir / "in.pfc").string());
  EXPECT_EQ(model.Params().RadialModeNumber, Value(3.0));
  EXPECT_EQ(model.Params().EigenValueUmn, Value(11.6198411721491));

  dialog.next.reset();  // Cancel: the dialog keeps the previous name and the same file is read again
  // The edit makes the second read visible: only reading the file again can bring "Sub" back.
  model.SetText(Control::txtSubName, "changed");
  model.ToolbarButton("Open");
  EXPECT_EQ(model.Text(Control::txtSubName), "Sub");
  EXPECT_EQ(model.Text(Control::txtEigenValueUmn), "11.6198411721491") << "toolbar Open: short text";
  EXPECT_EQ(dialog.requests.back().fileName, (dir / "in.pfc").string());
}

TEST_F(FileCommandsTest, SavingAfterAMenuOpenWritesTheEigenvalueWithoutTheLeadingBlank) {
  FillExample();
  model.AutoSave();
  OpenFromMenu(dir / "ote11test.pfc");
  // The blank must be in the box before the save, or the comparison below would prove nothing
  // about its removal.
  ASSERT_EQ(model.Text(Control::txtEigenValueUmn), " 1.84118378134066");
  model.SaveAs();  // to the opened file's full path
  // The save's lookup rewrites the box as short text first; every other number is read
  // leniently, so the round trip gives the same line.
  EXPECT_EQ(ReadFile(dir / "ote11test.pfc"), kExampleLine);
}

TEST_F(FileCommandsTest, AFileThatDoesNotReadChangesNothing) {
  FillExample();
  const std::vector<std::string> before = Texts();
  // The first record has 12 items instead of 13, the second a radial number just above 32767, and
  // the third a text as its very last item. That last one shows that the whole record is read
  // before the first box is changed.
  const struct {
    const char* name;
    const char* content;
  } bad[] = {
      {"short.pfc", "\"a\",\"OTE\",1,1,\"2\",1,1,1,1,1,1,1\r\n"},
      {"radial.pfc", "\"a\",\"OTE\",1,32767.5,\"2\",1,1,1,1,1,1,1,1\r\n"},
      {"distance.pfc", "\"a\",\"OTE\",1,1,\"2\",1,1,1,1,1,1,1,\"far\"\r\n"},
  };
  for (const auto& b : bad) {
    WriteFile(dir / b.name, b.content);
    OpenFromMenu(dir / b.name);
    EXPECT_FALSE(model.LastOutcome().Ok()) << b.name;
    EXPECT_EQ(Texts(), before) << b.name;
  }
  OpenFromMenu(dir / "missing.pfc");
  EXPECT_FALSE(model.LastOutcome().Ok());
  EXPECT_EQ(Texts(), before);
  EXPECT_FALSE(model.Progress().drawing) << "Open stays silent in the window";
}

// What is not a parameter file is refused before anything is read from it: a FIFO would
// block the window until a writer came, and a long file would be cut at the reading limit.
TEST_F(FileCommandsTest, OpenRefusesWhatIsNotAParameterFile) {
  FillExample();
  const std::vector<std::string> before = Texts();
  // Nobody opens the FIFO for writing, so a model that opened it to read would hang this test
  // instead of failing it.
  ASSERT_EQ(::mkfifo((dir / "fifo.pfc").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.pfc");
  // The file begins with a complete record, and the 1048576 blanks after it push it past 1 MiB, so
  // its size is the only ground for refusal.
  WriteFile(dir / "long.pfc", "\"a\",\"OTE\",1,1,\"2\",1,1,1,1,1,1,1,1" + std::string(1 << 20, ' ') + "\r\n");
  const struct {
    const char* name;
    const char* says;
  } cases[] = {
      {"fifo.pfc", "fifo.pfc is not a regular file"},
      {"folder.pfc", "folder.pfc is a folder, not a parameter file"},
      {"long.pfc", "long.pfc is too large for a parameter file (over 1 MiB)"},
  };
  for (const auto& c : cases) {
    OpenFromMenu(dir / c.name);
    EXPECT_FALSE(model.LastOutcome().Ok()) << c.name;
    EXPECT_NE(model.LastOutcome().Message().find(c.says), std::string::npos) << model.LastOutcome().Message();
    EXPECT_EQ(Texts(), before) << c.name;
  }
}

TEST_F(FileCommandsTest, AnItemThatCannotBeShownStopsOpenWithTheEarlierAssignmentsDone) {
  // Unlike "far" as the distance, "wide" as the radius passes the reading and fails only when it
  // is to be shown. The boxes are filled in file order, so the five items before it are in place
  // and the diameter after it is still empty.
  WriteFile(dir / "text.pfc", "\"S\",\"OTM\",1,2,\"3.83170597020751\",\"wide\",30,10,64,31.5,31.5,0,0\r\n");
  OpenFromMenu(dir / "text.pfc");
  EXPECT_FALSE(model.LastOutcome().Ok());
  EXPECT_EQ(model.Text(Control::txtSubName), "S");
  EXPECT_EQ(model.Text(Control::txtRadialModeNumber), " 2");
  EXPECT_EQ(model.Text(Control::txtEigenValueUmn), " 3.83170597020751");
  EXPECT_EQ(model.Text(Control::txtWGRadius), "");
  EXPECT_EQ(model.Text(Control::txtRealWGDiameter), "");
}

TEST_F(FileCommandsTest, ASaveThatCannotWriteSaysWhyAndKeepsTheOldFile) {
  FillExample();
  model.SetText(Control::txtOpenNewFile, "");
  model.SaveAs();
  EXPECT_FALSE(model.LastOutcome().Ok());
  // The message is optional, so its presence is asserted before the line below dereferences it.
  ASSERT_TRUE(model.Progress().drawing);
  EXPECT_EQ(model.Progress().drawing->text, "File Name is empty");

  model.SetText(Control::txtOpenNewFile, "no-such-folder/x.pfc");
  model.SaveAs();
  EXPECT_FALSE(model.LastOutcome().Ok());
  EXPECT_NE(model.Progress().drawing->text.find("no-such-folder/x.pfc"), std::string::npos);

  WriteFile(dir / "ro.pfc", "old\r\n");
  ::chmod((dir / "ro.pfc").c_str(), 0444);
  // A relative name is resolved in the test's folder, so this save meets the read-only file
  // written above.
  model.SetText(Control::txtOpenNewFile, "ro.pfc");
  model.SaveAs();
  EXPECT_FALSE(model.LastOutcome().Ok());
  EXPECT_EQ(ReadFile(dir / "ro.pfc"), "old\r\n");

  // A quote inside a quoted item would end it early, so the save is refused and no file appears
  // under the composed name.
  model.SetText(Control::txtSubName, "say \"hi\"");
  model.AutoSave();
  EXPECT_FALSE(model.LastOutcome().Ok());
  EXPECT_NE(model.Progress().drawing->text.find("Sub Name"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "ote11say \"hi\".pfc"));

  // The sub name is mended first, which leaves the frequency as the only fault. 1e999 lies beyond
  // the range of a double, about 1.8e308.
  model.SetText(Control::txtSubName, "ok");
  model.SetText(Control::txtFrequency, "1e999");
  model.AutoSave();
  EXPECT_FALSE(model.LastOutcome().Ok());
  EXPECT_EQ(model.Progress().drawing->text, "Frequency is too large for a parameter file");
  EXPECT_FALSE(fs::exists(dir / "ote11ok.pfc"));

  model.SetText(Control::txtFrequency, "10");
  model.AutoSave();
  EXPECT_TRUE(model.LastOutcome().Ok());
  EXPECT_FALSE(model.Progress().drawing) << "a success clears the earlier message";
}

}  // namespace
}  // namespace tavora::testing
