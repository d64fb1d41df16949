// tavora-calc replay: scripts of window actions and the state they leave.
#include "cli/replay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/actions.h"
#include "support/scratch.h"

namespace tavora::cli {
namespace {

namespace fs = std::filesystem;
using tavora::testing::TempDir;

struct Replayed {
  int status = 0;
  std::vector<std::string> dumps;
  std::string err;
};

Replayed Replay(const fs::path& dir, const std::string& script) {
  const fs::path file = dir / "session.txt";
  std::ofstream(file, std::ios::binary) << script;
  std::ostringstream out, err;
  Replayed r;
  r.status = RunReplayCommand({"--out", dir.string(), file.string()}, out, err);
  r.err = err.str();
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) r.dumps.push_back(line);
  return r;
}

// A script and, for each of its dumps, fields the dump must hold (as they stand in its JSON).
struct ScriptCase {
  const char* name;
  std::string script;
  std::vector<std::vector<std::string>> dumps;
};

// gtest names a failing case by its name rather than by its bytes.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

// TE11 typed in and run on a grid of 16: five field files ote11test.*, then a dump.
const std::string kTe11Run =
    "pick 0\ntype txtAzimuthalModeNumber 1\ntype txtRadialModeNumber 1\ntype txtSubName test\n"
    "type txtFrequency 10\ntype txtRealWGDiameter 20\ntype txtScreenSize 16\ntype txtWGRadius 7.5\n"
    "type txtWGCenterX 7.5\ntype txtWGCenterY 7.5\ntype txtPhase 30\ntype txtDistance 10\nclick cmdCal\ndump\n";
const std::string kTe11Files =
    R"("files":["ote11test.ex","ote11test.ey","ote11test.hx","ote11test.hy","ote11test.hz"])";

const ScriptCase kCases[] = {
    // A chart pick beyond the built-in table types the wide table's eigenvalue; a built-in
    // one keeps the lookup's.
    {"AChartPickBeyondTheTableTypesItsEigenValue",
     "chart TE 28 8\ndump\nchart TE 1 1\ndump\n",
     {{R"("lblPolarizationResult":"OTE")", R"("txtAzimuthalModeNumber":"28")",
       R"("txtEigenValueUmn":"60.10147963373113")"},
      {R"("txtAzimuthalModeNumber":"1")", R"("txtEigenValueUmn":"1.84118378134066")"}}},
    {"ModeNumbersBeforeAPickLookNothingUp",
     "type txtAzimuthalModeNumber 1\ntype txtRadialModeNumber 1\ndump\npick 0\ndump\n",
     {{R"("lblPolarizationResult":"")", R"("txtEigenValueUmn":"")", R"("EigenValueUmn":{"kind":"unset")"},
      {R"("lblPolarizationResult":"OTE")", R"("txtEigenValueUmn":"1.84118378134066")",
       R"("EigenValueUmn":{"kind":"number","value":"1.84118378134066"})"}}},
    {"EachPrefixTypedIntoMLooksUp",
     "pick 0\ntype txtRadialModeNumber 1\ntype txtAzimuthalModeNumber 1\ndump\ntype txtAzimuthalModeNumber 12\ndump\n",
     {{R"("txtEigenValueUmn":"1.84118378134066")"},
      {R"("txtAzimuthalModeNumber":"12")", R"("txtEigenValueUmn":"13.8788430696973")"}}},
    // Typed, m = 9 is looked up on the way to 99; pasted, it is not. TE99,1 has no zero below
    // 100, so both end with the box emptied rather than showing TE9,1's or TE0,1's value.
    {"TypingIsAChangePerKeyAndSetIsOne",
     "pick 0\ntype txtRadialModeNumber 1\ntype txtAzimuthalModeNumber 9\ndump\ntype txtAzimuthalModeNumber 99\n"
     "dump\nset txtAzimuthalModeNumber \nset txtAzimuthalModeNumber 99\ndump\n",
     {{R"("txtEigenValueUmn":"10.7114339707")"},
      {R"("txtEigenValueUmn":"")", R"("text":"TE99,1 has no eigenvalue below 100: type it")"},
      {R"("txtEigenValueUmn":"")"}}},
    {"ATypedEigenValueLastsUntilTheNextLookup",
     "pick 0\ntype txtAzimuthalModeNumber 1\ntype txtRadialModeNumber 1\ntype txtEigenValueUmn 5\ndump\n"
     "click cmdFindUmn\ndump\n",
     {{R"("txtEigenValueUmn":"5")", R"("EigenValueUmn":{"kind":"number","value":"1.84118378134066"})"},
      {R"("txtEigenValueUmn":"1.84118378134066")"}}},
    {"NewThenAnEditOfM",
     "pick 0\ntype txtRadialModeNumber 1\ntype txtAzimuthalModeNumber 1\nmenu miNewFile\n"
     "type txtAzimuthalModeNumber 2\ndump\n",
     {{R"("cboPolarization":"OTE")", R"("lblPolarizationResult":"")", R"("txtAzimuthalModeNumber":"2")",
       R"("txtRadialModeNumber":"")", R"("txtEigenValueUmn":"1.84118378134066")",
       R"("Polarization":{"kind":"text","value":""})"}}},
    {"TypedComboTextIsNoPick",
     "type cboPolarization XTM\ntype txtAzimuthalModeNumber 0\ntype txtRadialModeNumber 1\ndump\n",
     {{R"("cboPolarization":"XTM")", R"("lblPolarizationResult":"")", R"("txtEigenValueUmn":"")"}}},
    // The second press stores the new cutoff and stops at the frequency, keeping the
    // wavelengths of the first.
    {"TheWavelengthButtonAbandonsSilently",
     "type txtRealWGDiameter 20\ntype txtFrequency 10\ntype txtEigenValueUmn 1.84118378134066\n"
     "click cmdLambdacg\ndump\nset txtRealWGDiameter 30\nset txtFrequency abc\nclick cmdLambdacg\ndump\n",
     {{R"("lblCutoff":"34.12579")", R"("lblWGwavelength":"62.75056")",
       R"("Cutoff":{"kind":"number","value":"34.12579108982207"})"},
      {R"("lblCutoff":"")", R"("lblWGwavelength":"")", R"("progress":{"cleared":true})",
       R"("Cutoff":{"kind":"number","value":"51.18868663473311"})",
       R"("FreeSpaceWavelength":{"kind":"number","value":"29.979300000000002"})",
       R"("WGWavelength":{"kind":"number","value":"62.75055724375639"})"}}},
    // The menu shows the eigenvalue with a sign position; the toolbar's Open, its dialog
    // cancelled, reads the name chosen last time.
    {"OpenFromTheMenuAndFromTheToolbar",
     "pick 0\ntype txtAzimuthalModeNumber 1\ntype txtRadialModeNumber 1\nmenu miSave\nmenu miNewFile\n"
     "dialog ote11.pfc\nmenu miOpenFIle\ndump\ndialog cancel\ntoolbar Open\ndump\n",
     {{R"("txtEigenValueUmn":" 1.84118378134066")", R"("lblPolarizationResult":"OTE")",
       R"("txtOpenNewFile":"ote11.pfc")", R"("files":["ote11.pfc"])"},
      {R"("txtEigenValueUmn":"1.84118378134066")", R"("files":[])"}}},
    {"AutoSaveRightAfterStart",
     "menu miSave\ndump\n",
     {{R"("txtOpenNewFile":"00.pfc")", R"("files":["00.pfc"])", R"("EigenValueUmn":{"kind":"text","value":""})"}}},
    {"HelpAndAboutAreCountedPerDump",
     "menu miContents\ntoolbar Help\nmenu miAbout\ndump\ndump\n",
     {{R"("help":2,"about":1)"}, {R"("help":0,"about":0)"}}},
    // Exit ends the session: a last dump says so, and nothing after it runs.
    {"ExitEndsTheSession", "dblclick Picture1\nmenu miSave\ndump\n", {{R"("ended":true)", R"("files":[])"}}},
    // The Export dialog's rotating choice: the rotating mode's files follow the run's own; a
    // line without one writes the run's own only, as before the choice was written down.
    {"AnExportWithoutRotationWritesTheRunsOwnFiles",
     kTe11Run + "export vtk,npy\ndump\n",
     {{kTe11Files},
      {R"("files":["ote11test.vti","ote11test.ex.npy","ote11test.ey.npy","ote11test.hx.npy","ote11test.hy.npy",)"
       R"("ote11test.hz.npy","ote11test.json"])",
       R"("text":"Exported ote11test.vti and 5 NumPy files")"}}},
    {"ACoRotatingExportWritesTheRotatingModeToo",
     kTe11Run + "export vtk,npy co\ndump\n",
     {{kTe11Files},
      {R"("files":["ote11test.vti","ote11test.ex.npy","ote11test.ey.npy","ote11test.hx.npy","ote11test.hy.npy",)"
       R"("ote11test.hz.npy","ote11test.json","ote11test.co.vti","ote11test.co.ex.npy","ote11test.co.ey.npy",)"
       R"("ote11test.co.hx.npy","ote11test.co.hy.npy","ote11test.co.hz.npy","ote11test.co.json"])",
       R"("text":"Exported ote11test.vti, ote11test.co.vti and 10 NumPy files")"}}},
    {"ACounterRotatingExportOfOneFormat",
     kTe11Run + "export vtk counter\ndump\n",
     {{kTe11Files},
      {R"("files":["ote11test.vti","ote11test.counter.vti"])",
       R"("text":"Exported ote11test.vti and ote11test.counter.vti")"}}},
    {"TextEscapesAndJson", "set txtSubName a\"b\\\\c\\t\xCE\xBB\\n\ndump\n", {{R"("txtSubName":"a\"b\\c\tλ\n")"}}},
};

class ReplayScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ReplayScript, LeavesTheState) {
  TempDir scratch;
  const ScriptCase& c = GetParam();
  const Replayed r = Replay(scratch.path(), c.script);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), c.dumps.size()) << c.script;
  for (std::size_t k = 0; k < c.dumps.size(); ++k) {
    for (const std::string& field : c.dumps[k]) {
      EXPECT_NE(r.dumps[k].find(field), std::string::npos) << "dump " << k << " lacks " << field << "\n" << r.dumps[k];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ReplayScript, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScriptCase>& p) { return p.param.name; });

TEST(ReplayBadLine, StopsBeforeAnythingRunsAndNamesTheLine) {
  // The last six: an export's rotating mode is one word after the list, co or counter.
  const char* kBad[] = {"type lblCutoff 1",
                        "pick 4",
                        "pick -1",
                        "set txtPhase 1\\q",
                        "set txtPhase 1\\",
                        "click cmdNothing",
                        "menu miModeChar",
                        "toolbar ",
                        "dblclick Frame1",
                        "dialog",
                        "export stl",
                        "chart TE 1",
                        "dump now",
                        "Type txtPhase 1",
                        "set txtPhase \xFF",
                        "export vtk ",
                        "export vtk Co",
                        "export vtk co counter",
                        "export vtk,npy rotating=co",
                        "export co",
                        "export  co"};
  for (const char* bad : kBad) {
    TempDir scratch;
    const Replayed r = Replay(scratch.path(), std::string("# a session\n\nmenu miSave\n") + bad + "\ndump\n");
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("session.txt:4: "), std::string::npos) << bad << ": " << r.err;
    EXPECT_TRUE(r.dumps.empty()) << bad;
    EXPECT_FALSE(fs::exists(scratch.path() / "00.pfc")) << bad;
  }
}

// A text box of the window holds at most kMaxBoxText characters, so a longer text is no
// line the window wrote: refused before anything runs (typing it would take minutes, one
// change per prefix). Counted in code points of the box's text, the escapes read.
TEST(ReplayBoxText, AtMostWhatABoxOfTheWindowHolds) {
  const auto times = [](std::string_view unit, std::size_t count) {
    std::string text;
    for (std::size_t k = 0; k < count; ++k) text += unit;
    return text;
  };
  constexpr std::size_t kMax = kMaxBoxText;
  static_assert(kMax == 32767, "QLineEdit's default maxLength, which the window keeps");
  struct Case {
    const char* verb;
    const char* box;
    std::string written;  // TEXT as the line writes it
    std::string text;     // the box's text once played, for a line that is taken
    bool taken;
  };
  const Case cases[] = {
      {"type", "txtSubName", times("a", kMax), times("a", kMax), true},
      {"set", "txtSubName", times("a", kMax), times("a", kMax), true},
      {"type", "txtSubName", times("\xCE\xBB", kMax), times("\xCE\xBB", kMax), true},  // 2 bytes each
      {"type", "txtSubName", times("\xF0\x9F\x98\x80", kMax), times("\xF0\x9F\x98\x80", kMax), true},
      {"set", "txtSubName", times("\\t", kMax), times("\t", kMax), true},  // each escape is one character
      {"type", "txtSubName", times("a", kMax + 1), "", false},
      {"set", "txtSubName", times("a", kMax + 1), "", false},
      {"type", "txtPhase", times("\xCE\xBB", kMax + 1), "", false},
      {"set", "cboPolarization", times("\\n", kMax + 1), "", false},
      {"type", "txtSubName", times("a", 1 << 20), "", false},
  };
  for (const Case& c : cases) {
    TempDir scratch;
    const std::string line = std::string(c.verb) + " " + c.box + " " + c.written;
    const std::string head = line.substr(0, 24);
    const Replayed r = Replay(scratch.path(), "menu miSave\n" + line + "\ndump\n");
    if (c.taken) {
      ASSERT_EQ(r.status, 0) << head << ": " << r.err;
      ASSERT_EQ(r.dumps.size(), 1u) << head;
      EXPECT_NE(r.dumps[0].find(R"("txtSubName":)" + JsonString(c.text)), std::string::npos) << head;
    } else {
      EXPECT_EQ(r.status, 2) << head;
      EXPECT_NE(r.err.find("session.txt:2: the text for " + std::string(c.box) + " is "), std::string::npos)
          << head << ": " << r.err;
      EXPECT_NE(r.err.find("at most 32767"), std::string::npos) << head << ": " << r.err;
      EXPECT_TRUE(r.dumps.empty()) << head;
      EXPECT_FALSE(fs::exists(scratch.path() / "00.pfc")) << head;
    }
  }
}

// The registry of the window's commands: each place names one row, and each row is given
// somewhere and does something.
TEST(CommandRegistry, EveryPlaceNamesOneRowThatRunsOrOpens) {
  for (const Command& c : Commands()) {
    const std::string row = !c.menu.name.empty()     ? std::string(c.menu.name)
                            : !c.button.name.empty() ? std::string(c.button.name)
                                                     : std::string(c.answer.verb);
    EXPECT_FALSE(row.empty()) << "a row with no place";
    // A name found by its lookup is this row's: two rows of one name would run the first.
    if (!c.menu.name.empty()) {
      EXPECT_EQ(FindMenuItem(c.menu.name), &c) << row;
    }
    if (!c.button.name.empty()) {
      EXPECT_EQ(FindButton(c.button.name), &c) << row;
    }
    if (!c.toolbar.key.empty()) {
      EXPECT_EQ(FindToolbarKey(c.toolbar.key), &c) << row;
    }
    if (!c.answer.verb.empty()) {
      EXPECT_EQ(FindAnswer(c.answer.verb), &c) << row;
    }
    EXPECT_EQ(c.menu.name.empty(), c.menu.menu.empty()) << row << ": an item needs its menu";
    if (!c.toolbar.key.empty()) {
      EXPECT_FALSE(c.toolbar.icon.empty()) << row << ": a toolbar button has a picture";
    }
    EXPECT_TRUE(c.run || c.opens != CommandWindow::None) << row << " neither runs nor opens anything";
    // A dialog's answer answers a window that a menu item opens.
    if (!c.answer.verb.empty()) {
      EXPECT_EQ(AnswerOf(c.answer.of), &c) << row;
      bool opened = false;
      for (const Command& item : Commands()) opened |= !item.menu.name.empty() && item.opens == c.answer.of;
      EXPECT_TRUE(opened) << row << " answers a window that no menu item opens";
    }
  }
  for (const CommandMenu& menu : CommandMenus()) {
    bool first = true;
    for (const Command& c : Commands()) {
      if (c.menu.menu != menu.name) continue;
      EXPECT_FALSE(first && c.menu.separatorBefore) << c.menu.name << ": a menu starts with no separator";
      first = false;
    }
    EXPECT_FALSE(first) << menu.name << " has no item";
  }
  EXPECT_EQ(FindToolbarKey(""), nullptr) << "a gap of the toolbar is no command";
  EXPECT_EQ(FindMenuItem("miCal"), nullptr) << "a menu's name is no item's";
}

// What the recorder writes for a command is a line the player reads back as the same row
// with the same arguments: every place of every row, and the dialogs' answers.
TEST(CommandRegistry, EveryCommandLineReadsBack) {
  std::string error;
  CommandArgs exported{.from = CommandPlace::Answer, .formats = *ParseExportFormats("vtk,npy", error)};
  CommandArgs rotating = exported;
  rotating.rotation = Rotation::Counter;
  const CommandArgs charted{.from = CommandPlace::Answer, .family = ModeFamily::TM, .m = 2, .n = 13};
  int lines = 0;
  const auto readsBack = [&](const Command& c, const CommandArgs& args, const std::string& expected) {
    const std::string line = CommandLine(c, args);
    EXPECT_EQ(line, expected);
    auto parsed = ParseActions(line);
    ASSERT_TRUE(std::holds_alternative<std::vector<Action>>(parsed))
        << line << ": " << std::get<Failure>(parsed).message;
    const std::vector<Action>& actions = std::get<std::vector<Action>>(parsed);
    ASSERT_EQ(actions.size(), 1u) << line;
    EXPECT_EQ(actions[0].command, &c) << line;
    EXPECT_EQ(actions[0].args.from, args.from) << line;
    EXPECT_EQ(actions[0].args.rotation, args.rotation) << line;
    EXPECT_EQ(CommandLine(*actions[0].command, actions[0].args), line);
    ++lines;
  };
  for (const Command& c : Commands()) {
    if (!c.menu.name.empty()) readsBack(c, {.from = CommandPlace::Menu}, "menu " + std::string(c.menu.name));
    if (!c.button.name.empty()) readsBack(c, {.from = CommandPlace::Button}, "click " + std::string(c.button.name));
    if (!c.toolbar.key.empty()) readsBack(c, {.from = CommandPlace::Toolbar}, "toolbar " + std::string(c.toolbar.key));
  }
  readsBack(*AnswerOf(CommandWindow::Export), exported, "export vtk,npy");
  readsBack(*AnswerOf(CommandWindow::Export), rotating, "export vtk,npy counter");
  readsBack(*AnswerOf(CommandWindow::ModeChart), charted, "chart TM 2 13");
  EXPECT_EQ(lines, 12 + 5 + 8 + 3) << "the window's menu items, push buttons and toolbar keys";
}

TEST(ActionText, EscapesReadBack) {
  for (const std::string text : {"", "plain", "a\\b", "\t\n\r", "\\t", "λ \\\\"}) {
    std::string error;
    EXPECT_EQ(UnescapeActionText(EscapeActionText(text), error), text) << text;
    EXPECT_EQ(EscapeActionText(text).find_first_of("\n\r"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace tavora::cli
