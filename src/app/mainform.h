#pragma once
// The main window's model: the texts and captions of its controls, the parameter set and
// every command of the window, free of any windowing toolkit. The Qt window forwards the
// user's edits, picks and clicks here and mirrors the model's changes back.
//
// Change handling: setting a control's text or caption, from a command or from a user's
// edit, runs its change handling at once, nested inside whatever caused it, and only when
// the text actually changes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/afterrun.h"
#include "app/filecommands.h"
#include "app/progressbox.h"
#include "app/runsession.h"
#include "common/failure.h"
#include "common/polarization.h"
#include "common/rgb.h"
#include "common/runlock.h"
#include "common/value.h"
#include "fieldrecord/fieldrecord.h"
#include "fieldrecord/rotating.h"
#include "fieldrecord/unitpower.h"

namespace tavora {

class FileSet;

// The controls whose text or caption the model keeps, named as in the window.
enum class Control {
  cboPolarization,        // the combo box's edit text
  lblPolarizationResult,  // caption
  txtAzimuthalModeNumber,
  txtRadialModeNumber,
  txtEigenValueUmn,
  txtSubName,
  txtOpenNewFile,
  txtFrequency,
  txtRealWGDiameter,
  txtWGCenterX,
  txtPhase,
  txtScreenSize,
  txtWGRadius,
  txtWGCenterY,
  txtDistance,
  lblCutoff,        // caption
  lblWGwavelength,  // caption (its text colour is WGWavelengthColour)
};
inline constexpr int kControlCount = static_cast<int>(Control::lblWGwavelength) + 1;
const char* ControlName(Control c);  // "txtFrequency"

// The parameter set: module-wide values that every command reads and writes. Each member
// starts unset and holds whatever kind of value was stored last.
struct ParameterSet {
  Value AzimuthalModeNumber, RadialModeNumber, ComponentName, SubName, Polarization, OpenNewFile, PhaseCos,
      RealWGDiameter, FreeSpaceWaveNumber, WGRadius, ScreenSize, WGCenterX, WGCenterY, Frequency, Phase, Distance;
  double PhaseRadians = 0;
  Value EigenValueUmn, BesselResult, PhaseSin, Cutoff, WGWavelength, Beta;
  // The argument of the last Bessel evaluation of the generators, x = (u r) / R at the last
  // inside grid point of the run in column-major order (u itself when no point is inside):
  // set by every complete Calculation.
  double BesselArgument = 0;
  Value FreeSpaceWavelength;
};

// The dark blue of "Evanecent Wave".
inline constexpr Rgb kEvanescentBlue{0, 0, 192};

// Told of every change of the model that the window shows.
class ModelObserver {
 public:
  virtual ~ModelObserver() = default;
  virtual void ControlChanged(Control /*c*/) {}  // text, caption or the guide-wavelength colour
  // Picture1 drawn or cleared. During a Calculation this is also where the window answers
  // the user (MainFormModel::Running): the run holds the thread that handles the events.
  virtual void ProgressChanged() {}
  // A Calculation has ended, however it ended (its outcome, LastRun and LastPowerCheck tell).
  virtual void CalculationEnded() {}
  // A command has written these files (a save, a calculation, exports).
  virtual void FilesWritten(const std::vector<std::filesystem::path>& /*files*/) {}
};

// The common file-open dialog.
struct FileDialogRequest {
  std::string filter;    // "All Files (*.*)|*.*|Parameter Files (*.pfc)|*.pfc|"
  int filterIndex = 1;   // counted from 1
  std::string title;     // "File Open"
  std::string fileName;  // the name chosen last time, kept on cancel
};
class FileOpenDialog {
 public:
  virtual ~FileOpenDialog() = default;
  // The chosen full path, or nothing when the user cancels.
  virtual std::optional<std::string> Show(const FileDialogRequest& request) = 0;
};

// The rest of the platform that commands call on.
class Shell {
 public:
  virtual ~Shell() = default;
  virtual void OpenHelp() {}   // the help on its contents page
  virtual void ShowAbout() {}  // the About window, modeless
  virtual void Quit() {}       // end the program at once, without saving
};

// How the last command that works with files ended, for the command-line tool.
struct CommandOutcome {
  std::optional<Failure> failure = Failure{};  // nothing when it succeeded; none has run yet
  std::string done;                            // what it did, when it succeeded
  std::vector<std::filesystem::path> files;    // the files written
  bool Ok() const { return !failure; }
  const std::string& Message() const { return failure ? failure->message : done; }  // why it failed, or what it did
};

class MainFormModel {
 public:
  // The main window loads: the polarization list is filled and the combo's text is "OTE"
  // (no pick); txtDistance and lblCutoff hold one blank; everything else is empty and every
  // parameter-set member is unset.
  MainFormModel();

  // --- controls
  const std::string& Text(Control c) const;
  // A user's edit or an assignment from code; runs the change handling when the text changes.
  void SetText(Control c, std::string_view text);
  Rgb WGWavelengthColour() const { return wgWavelengthColour_; }
  const std::vector<std::string>& PolarizationList() const { return polarizationList_; }
  // The user picks entry index of the polarization list (its click): the combo text and
  // then the label take the entry's text.
  void PickPolarization(int index);

  // --- commands
  void RefreshEigenValue();   // Find Umn, and every mode change
  void ClearInputs();         // New
  void ComputeWavelengths();  // the "λc,  λg" button; abandoned silently on any error
  // Calculation. A Calculation started while one runs (from a report's observer) does
  // nothing.
  void RunCalculation();
  // While a Calculation runs: it stops at its next progress report and fails with "Calculation
  // stopped", its temporaries removed and the earlier files whole. Nothing otherwise.
  void StopCalculation();
  bool Running() const { return running_; }
  void ComposeParameterFileName();  // Make File Name
  void AutoSave();
  void SaveAs();
  using OpenFrom = tavora::OpenFrom;
  void ReadParameterFile(OpenFrom from);  // Open
  // A click on a toolbar button: its command in the registry (app/commands.h); a gap's key
  // ("") and a key no button has do nothing.
  void ToolbarButton(std::string_view key);
  void OpenHelp();
  void ShowAbout();
  // Exit, and a double-click on the progress box; a Calculation in progress is stopped first.
  void Quit();
  // Calculation > Export: writes the chosen exports of the last run beside its field files,
  // under the run's lock, and reports them in the progress box ("Exported ote11.vti and 5
  // NumPy files") or in red why not.
  void ExportLastRun(ExportFormats formats);
  // The same, and then the rotating mode of the run (m >= 1) with the same exports, named
  // ote11.co.vti ... (app/rotatingexport.h), under the same lock: its other angular variant
  // is computed first, so this takes about as long as the run did.
  void ExportLastRun(ExportFormats formats, std::optional<Rotation> rotation);

  // --- state
  ParameterSet& Params() { return params_; }
  const ParameterSet& Params() const { return params_; }
  const ProgressBox& Progress() const { return progress_.Box(); }
  const CommandOutcome& LastOutcome() const { return outcome_; }

  // --- platform
  void SetObserver(ModelObserver* observer) { observer_ = observer; }
  void SetFileOpenDialog(FileOpenDialog* dialog) { dialog_ = dialog; }
  void SetShell(Shell* shell) { shell_ = shell; }
  // Relative file names are resolved here (the process's current directory by default).
  void SetWorkingDirectory(std::filesystem::path dir) { workingDirectory_ = std::move(dir); }
  const std::filesystem::path& WorkingDirectory() const { return workingDirectory_; }
  // Threads for the field maps; 0 uses every core.
  void SetThreads(unsigned threads) { threads_ = threads; }

  // --- the values of the last run, for the preview, the exports and the power check
  // Off by default, and then a calculation keeps nothing. On, every Calculation that writes
  // its five field files keeps their values (FieldRunRecord); LastRun() hands them out until
  // the next Calculation starts, which drops them (or any record still shared stays with
  // its holder). Null when keeping is off, before any complete run, after a Calculation
  // that failed or stopped early, and for a grid side above kMaxRecordedGridSize.
  void SetKeepLastRun(bool keep);
  std::shared_ptr<const FieldRunRecord> LastRun() const { return lastRun_; }
  // The unit-power check of the last complete Calculation: from its kept values, or, with
  // SetCheckPower on and no values kept, summed as the run streams by. Nothing when
  // neither, and for a grid side above kMaxRecordedGridSize. A complete Calculation with a
  // check shows it in the progress box (PowerReport).
  void SetCheckPower(bool check) { checkPower_ = check; }
  const std::optional<UnitPowerCheck>& LastPowerCheck() const { return lastPower_; }
  // Files a Calculation publishes with its field files: the exports and the picture asked for
  // with the run (the tool's --export and --preview). Their values are kept for them.
  void SetRunExports(ExportFormats formats) { runOptions_.exports = formats; }
  void SetRunPicture(RunPicture* picture) { runOptions_.picture = picture; }
  // The rotating mode of the run too (the tool's --rotating), in the exports and the picture
  // asked for, published with the run under its lock.
  void SetRunRotation(std::optional<Rotation> rotation) { runOptions_.rotation = rotation; }
  // The rotating mode's power check of the last complete Calculation, or of a later export
  // with a rotating mode ("co-rotating unit power: 1.0000 (within 1%)"), or the empty text.
  const std::string& LastRotatingPower() const { return lastRotatingPower_; }
  // A Calculation holds a lock on its output name in its folder while it writes, so that two
  // runs of one name (two windows, the window and the tool) never mix their files. When
  // another run holds it: wait for it to end (the tool), or refuse at once (the default, for
  // a window that must not freeze).
  void SetWaitForOtherRuns(bool wait) { waitForOtherRuns_ = wait; }
  // Auto Save as part of Calculation (the tool's --save): Auto Save's steps (the name composed,
  // the eigenvalue looked up, the boxes gathered) come before the run reads its boxes, so the
  // saved file holds what the run uses and its run reproduces the run's files; the file is
  // published with the run's files, so that a refused or failed run leaves the old one.
  void SetSaveWithRun(bool save) { saveWithRun_ = save; }
  // The name the run's files take in place of the File Name box's ("f10.pfc" gives f10.ex
  // ...); the box still shows the composed name. Empty: the box's name (the tool's
  // --name-from-file sets it).
  void SetFieldFileName(std::string name) { fieldFileName_ = std::move(name); }

  // --- the progress display
  // ShowProgress: draws the progress text of the current polarization and component and a
  // bar of percent in the box's foreground colour.
  void ShowProgress(double percent);
  void SetProgressColour(Rgb colour);
  void ClearProgress();
  // A short message in the progress box: red for a command that cannot go ahead (the
  // default), black for a report such as the unit-power check. It stays until something
  // clears the box; a red one also goes when a later command succeeds, or when the user edits
  // the box it names ("Screen Size must be 2 to 32768" goes with an edit of Screen Size).
  void ShowMessage(std::string_view text, Rgb colour = kRed);

 private:
  class CalculationProgress;
  friend class FileCommands;

  void OnTextChanged(Control c);
  // Loads every box of the parameter file into its member: texts as they stand, numbers by
  // the lenient reading; the eigenvalue box as a number or as its text.
  enum class EigenValueAs { Number, Text };
  void GatherBoxes(EigenValueAs eigenValue);
  void ClearWavelengthDisplay();
  std::optional<Failure> WavelengthStep();
  void Succeed(std::string message, std::vector<std::filesystem::path> files = {});
  // The command fails: its outcome holds the failure, and its message goes to the progress
  // box in red unless the command ends silently there.
  void Fail(Failure failure, bool showInProgressBox = true);
  // The generators' part of a Calculation, from checked inputs: the lock, the run, the
  // extras and the publication of all its files.
  // save: the parameter file to publish with them, when the run saves one.
  void RunFieldMapsOf(const FieldRunInputs& in, const std::optional<ParameterFileContent>& save);

  std::array<std::string, kControlCount> texts_;
  Rgb wgWavelengthColour_ = kBlack;
  std::vector<std::string> polarizationList_;
  ParameterSet params_;
  ProgressDisplay progress_{[this] {
    if (observer_) observer_->ProgressChanged();
  }};
  CommandOutcome outcome_;
  ModelObserver* observer_ = nullptr;
  FileOpenDialog* dialog_ = nullptr;
  Shell* shell_ = nullptr;
  std::filesystem::path workingDirectory_;
  unsigned threads_ = 0;
  bool keepLastRun_ = false;
  std::shared_ptr<const FieldRunRecord> lastRun_;
  bool checkPower_ = false;
  std::optional<UnitPowerCheck> lastPower_;
  std::string lastRotatingPower_;
  RunSessionOptions runOptions_;  // the companions asked for with every run
  FileCommands files_{*this};
  bool running_ = false;        // a Calculation is in progress
  bool stopRequested_ = false;  // ... and is to stop at its next report
  bool waitForOtherRuns_ = false;
  bool saveWithRun_ = false;
  std::string fieldFileName_;
  // The mode of the last lookup of a family (nothing after one with no polarization code):
  // a lookup that finds no eigenvalue for another mode than this one empties the box.
  struct LookedUpMode {
    ModeFamily family;
    double m, n;
    bool operator==(const LookedUpMode&) const = default;
  };
  std::optional<LookedUpMode> lastLookup_;
};

}  // namespace tavora
