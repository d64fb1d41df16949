#pragma once
// The calculations of tavora-calc: each acts as a freshly started window in which the user
// fills the boxes (calc) or opens a parameter file from the menu (run), then starts
// Calculation with the output folder as the current directory.

#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/parameterrun.h"
#include "fieldrecord/exports.h"
#include "fieldrecord/rotating.h"
#include "fieldrecord/unitpower.h"

namespace tavora {
class MainFormModel;
}

namespace tavora::cli {

class PreviewPainter;

struct CalcRequest {
  std::string polarization;  // picked in the list: OTE, OTM, XTE or XTM
  std::string m, n, diameter, frequency, grid, radius, centerX, centerY;
  std::string phase = "0";
  std::string distance = "0";
  std::string subName;
  std::optional<std::string> eigenValue;  // typed into the eigenvalue box after the rest
  bool save = false;                      // Auto Save's steps before the calculation, its file with the run's
};

class RunReport;

struct RunOptions {
  std::filesystem::path outDir = ".";
  unsigned threads = 0;               // 0: every core
  std::ostream* progress = nullptr;   // where progress goes, if anywhere (a terminal)
  PreviewPainter* preview = nullptr;  // draws ote11.png beside the field files, when given
  ExportFormats exports;              // the exports asked for, beside the field files
  bool waitForOtherRuns = true;       // another run of the same name: wait for it, or fail at once
  bool nameFromFile = false;          // run: each file's outputs take its own name (f10.pfc -> f10.ex)
  std::optional<Rotation> rotation;   // also the rotating mode's exports and preview (ote11.co.*)
  RunReport* report = nullptr;        // run: a JSON line per parameter file, when given
  bool failuresOnStderr = true;       // run: also say each failure on err (not when out is err)
};

// A run's files (its five field files, and the preview and the exports asked for) are
// published together once all are complete, under a lock on the run's name in the output
// folder; a failed run publishes none and leaves the previous files of that name whole.
// After every calculation the unit-power check goes to out ("unit power: 1.0012 (within
// 1%)", or the warning).

// Enters a request into a freshly made model as a user fills the window: the polarization
// picked in the list, each box given its text in one change (a paste), the eigenvalue box
// last (the mode numbers would otherwise look their own eigenvalue up over it). The lookup
// of each change leaves the same boxes whether a text comes at once or key by key: a mode's
// eigenvalue is its tables' or none, never one an earlier mode left.
void EnterRequest(MainFormModel& model, const CalcRequest& request);

// A typed eigenvalue is used only for a mode that no table holds: Calculation looks the mode
// up again, and its field maps would take the table's value where its wavelengths and phase
// took the typed one. So a typed value that differs from the table's is refused: the reason
// ("TE1,1 is tabulated (u = 1.84118378134066); --eigen applies to modes beyond the table"),
// with option naming the way it was given ("--eigen", "eigen="), or nothing.
std::optional<std::string> TypedEigenValueRefusal(const CalcRequest& request, std::string_view option);

// Exit status 0 when the five field files (and the preview and exports asked for) were
// written; 1 otherwise, with the message on err. Lists the files written, one a line (the
// parameter file first with save), then the power check.
int Calculate(const CalcRequest& request, const RunOptions& options, std::ostream& out, std::ostream& err);

// How one parameter file's run ended.
using FileRun = ParameterRun;

// One parameter file opened from the menu and then Calculation, as CalculateFiles does for
// each; `earlier` maps the names already written in this call to their parameter files (a
// file whose outputs would take one of them fails), or is null.
FileRun CalculateFile(const std::string& file, const RunOptions& options,
                      const std::map<std::string, std::string>* earlier);

// What `run` says of each parameter file once its run has ended, in the files' order: its line
// on out, flushed at once (a run stopped later has reported every file it finished), the
// failure once more on err unless out and err are one file, and its report line. status
// becomes 1 when a file failed or its report line could not be written (said once; the runs
// go on).
class FileLines {
 public:
  FileLines(const RunOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err) {}
  void Say(const std::string& file, const FileRun& run);
  int Status() const { return status_; }

 private:
  const RunOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  int status_ = 0;
  bool reportFailed_ = false;
};

// For each parameter file: opened from the menu, then Calculation. One line per file on out:
// "a.pfc: ote11.ex ... ote11.hz [exports, preview]; unit power: ...", or why it failed. A
// file whose outputs would take the name of an earlier file's in the same call fails.
// Exit status 1 if any file failed.
int CalculateFiles(const std::vector<std::string>& files, const RunOptions& options, std::ostream& out,
                   std::ostream& err);

}  // namespace tavora::cli
