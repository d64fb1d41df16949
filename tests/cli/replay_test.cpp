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
  const char* script;
  std::vector<std::vector<std::string>> dumps;
};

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
    // m = 99 has no entry: typed, the box keeps what m = 9 found; pasted, what m = 0 found.
    {"TypingIsAChangePerKeyAndSetIsOne",
     "pick 0\ntype txtRadialModeNumber 1\ntype txtAzimuthalModeNumber 99\ndump\nset txtAzimuthalModeNumber \n"
     "set txtAzimuthalModeNumber 99\ndump\n",
     {{R"("txtEigenValueUmn":"10.7114339707")"}, {R"("txtEigenValueUmn":"3.83170597020751")"}}},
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
  const char* kBad[] = {"type lblCutoff 1", "pick 4",          "pick -1",  "set txtPhase 1\\q", "set txtPhase 1\\",
                        "click cmdNothing", "menu miModeChar", "toolbar ", "dblclick Frame1",   "dialog",
                        "export stl",       "chart TE 1",      "dump now", "Type txtPhase 1",   "set txtPhase \xFF"};
  for (const char* bad : kBad) {
    TempDir scratch;
    const Replayed r = Replay(scratch.path(), std::string("# a session\n\nmenu miSave\n") + bad + "\ndump\n");
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("session.txt:4: "), std::string::npos) << bad << ": " << r.err;
    EXPECT_TRUE(r.dumps.empty()) << bad;
    EXPECT_FALSE(fs::exists(scratch.path() / "00.pfc")) << bad;
  }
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
