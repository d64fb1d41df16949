#include "cli/calculate.h"

#include <cctype>
#include <map>
#include <ostream>
#include <string_view>

#include "app/afterrun.h"
#include "app/mainform.h"
#include "cli/args.h"
#include "cli/previewpicture.h"
#include "common/numtext.h"
#include "common/polarization.h"
#include "fieldview/exports.h"
#include "fieldview/unitpower.h"
#include "modemath/widetable.h"

namespace tavora::cli {
namespace {

namespace fs = std::filesystem;

// Shows the progress box's text on a terminal line, rewritten in place whenever it changes.
class TerminalProgress : public ModelObserver {
 public:
  TerminalProgress(const MainFormModel& model, std::ostream* stream) : model_(model), stream_(stream) {}
  ~TerminalProgress() override { Finish(); }

  void ProgressChanged() override {
    if (!stream_) return;
    const auto& drawing = model_.Progress().drawing;
    if (!drawing || drawing->text.empty() || drawing->text == shown_) return;
    shown_ = drawing->text;
    *stream_ << '\r' << shown_ << "\x1b[K" << std::flush;
  }
  void Finish() {
    if (stream_ && !shown_.empty()) *stream_ << "\r\x1b[K" << std::flush;
    shown_.clear();
  }

 private:
  const MainFormModel& model_;
  std::ostream* stream_;
  std::string shown_;
};

// The open dialog of a scripted run: it chooses the one file it was given.
class ChosenFile : public FileOpenDialog {
 public:
  explicit ChosenFile(std::string path) : path_(std::move(path)) {}
  std::optional<std::string> Show(const FileDialogRequest& /*request*/) override { return path_; }

 private:
  std::string path_;
};

// A user's typing: every keystroke is a change, so each prefix of the text is set in turn
// (a mode number typed as "12" looks up m = 1 on the way, as it does in the window). A key
// gives a whole character: a prefix never ends inside a UTF-8 sequence.
void Type(MainFormModel& model, Control box, std::string_view text) {
  if (text.empty()) {
    model.SetText(box, "");
    return;
  }
  for (size_t i = 1; i <= text.size(); ++i) {
    const bool continues = i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0u) == 0x80u;
    if (!continues) model.SetText(box, text.substr(0, i));
  }
}

void Configure(MainFormModel& model, const RunOptions& options) {
  model.SetWorkingDirectory(options.outDir);
  model.SetThreads(options.threads);
  model.SetWaitForOtherRuns(options.waitForOtherRuns);
  // The values of a run are kept only for the preview and the exports; the power check is
  // summed as the run streams by.
  model.SetCheckPower(true);
  model.SetRunExports(options.exports);
  model.SetRunPicture(options.preview);
  model.SetRunRotation(options.rotation);
}

void PrintFiles(std::ostream& out, const CommandOutcome& outcome) {
  for (const fs::path& p : outcome.files) out << p.string() << '\n';
}

// "sweep/f10.pfc" -> "f10.pfc": the name a run's files take with --name-from-file.
std::string NameFromFile(const std::string& file) {
  std::string name = fs::path(file).filename().string();
  const std::string ext = ".pfc";
  if (name.size() > ext.size()) {
    std::string tail = name.substr(name.size() - ext.size());
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ext) name.resize(name.size() - ext.size());
  }
  return name + ext;
}

}  // namespace

void EnterRequest(MainFormModel& model, const CalcRequest& request) {
  const auto& list = model.PolarizationList();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == request.polarization) model.PickPolarization(static_cast<int>(i));
  }
  const std::pair<Control, const std::string*> boxes[] = {
      {Control::txtAzimuthalModeNumber, &request.m}, {Control::txtRadialModeNumber, &request.n},
      {Control::txtSubName, &request.subName},       {Control::txtRealWGDiameter, &request.diameter},
      {Control::txtFrequency, &request.frequency},   {Control::txtScreenSize, &request.grid},
      {Control::txtWGRadius, &request.radius},       {Control::txtWGCenterX, &request.centerX},
      {Control::txtWGCenterY, &request.centerY},     {Control::txtPhase, &request.phase},
      {Control::txtDistance, &request.distance},
  };
  for (const auto& [box, text] : boxes) Type(model, box, *text);
  if (request.eigenValue) Type(model, Control::txtEigenValueUmn, *request.eigenValue);
}

std::optional<std::string> TypedEigenValueRefusal(const CalcRequest& request, std::string_view option) {
  const std::optional<std::size_t> code = PolarizationIndex(request.polarization);
  if (!request.eigenValue || !code) return std::nullopt;
  // The mode numbers as the lookup reads them from their boxes.
  const ModeFamily family = kPolarizations[*code].family;
  const double m = LenientNumber(request.m), n = LenientNumber(request.n);
  const std::optional<double> table = ModeEigenValue(family, m, n);
  if (!table || StrictNumber(*request.eigenValue) == *table) return std::nullopt;
  return ModeLabel(family, m, n) + " is tabulated (u = " + ExactNumberText(*table) + "); " + std::string(option) +
         " applies to modes beyond the table";
}

int Calculate(const CalcRequest& request, const RunOptions& options, std::ostream& out, std::ostream& err) {
  MainFormModel model;
  Configure(model, options);
  TerminalProgress progress(model, options.progress);
  model.SetObserver(&progress);
  EnterRequest(model, request);

  // Auto Save's steps come before the run reads the boxes, and its file is published with the
  // run's: a refused run keeps the old parameter file.
  model.SetSaveWithRun(request.save);
  model.RunCalculation();
  progress.Finish();
  const CommandOutcome& outcome = model.LastOutcome();
  if (!outcome.ok) {
    err << "tavora-calc: " << outcome.message << '\n';
    return kExitFailure;
  }
  PrintFiles(out, outcome);
  out << PowerLine(model.LastPowerCheck()) << '\n';
  if (!model.LastRotatingPower().empty()) out << model.LastRotatingPower() << '\n';
  return kExitSuccess;
}

FileRun CalculateFile(const std::string& file, const RunOptions& options,
                      const std::map<std::string, std::string>* earlier) {
  MainFormModel model;
  Configure(model, options);
  TerminalProgress progress(model, options.progress);
  model.SetObserver(&progress);
  // The dialog hands back a full path, as the window's dialog does.
  std::error_code ec;
  const fs::path full = fs::absolute(file, ec);
  ChosenFile dialog(ec ? file : full.string());
  model.SetFileOpenDialog(&dialog);

  model.ReadParameterFile(MainFormModel::OpenFrom::Menu);
  FileRun run;
  std::string refusal;
  if (model.LastOutcome().ok) {
    model.ComposeParameterFileName();
    run.name = options.nameFromFile ? NameFromFile(file) : model.Text(Control::txtOpenNewFile);
    const auto before = earlier ? earlier->find(run.name) : std::map<std::string, std::string>::const_iterator{};
    // A parameter file from elsewhere must not steer the field files out of the output
    // folder: the composed name may not hold a folder.
    if (run.name.find('/') != std::string::npos) {
      refusal = "its composed name " + run.name + " holds a folder; field files stay in the output folder";
    } else if (earlier && before != earlier->end()) {
      refusal = "its files (" + run.name.substr(0, run.name.size() - 4) + ".*) would replace those of " +
                before->second + " in this run" +
                (options.nameFromFile ? "" : "; --name-from-file names each run after its file");
    } else {
      if (options.nameFromFile) model.SetFieldFileName(run.name);
      model.RunCalculation();
    }
  }
  progress.Finish();
  const CommandOutcome& outcome = model.LastOutcome();
  run.ok = refusal.empty() && outcome.ok;
  if (run.ok) {
    run.files = outcome.files;
    run.power = model.LastPowerCheck();
    run.rotatingPower = model.LastRotatingPower();
  } else {
    run.message = refusal.empty() ? outcome.message : refusal;
  }
  return run;
}

int CalculateFiles(const std::vector<std::string>& files, const RunOptions& options, std::ostream& out,
                   std::ostream& err) {
  int status = kExitSuccess;
  // The run's name in the output folder -> the parameter file that wrote it, so that two
  // files of one name within this run do not overwrite each other's results.
  std::map<std::string, std::string> written;
  for (const std::string& file : files) {
    const FileRun run = CalculateFile(file, options, &written);
    out << file << ':';
    if (run.ok) {
      written.emplace(run.name, file);
      for (const fs::path& p : run.files) out << ' ' << p.lexically_relative(options.outDir).string();
      out << "; " << PowerLine(run.power);
      if (!run.rotatingPower.empty()) out << "; " << run.rotatingPower;
      out << '\n';
    } else {
      out << " failed: " << run.message << '\n';
      err << "tavora-calc: " << file << ": " << run.message << '\n';
      status = kExitFailure;
    }
    // Each file's line reaches its reader as soon as its files are in place: a run stopped
    // later (a scheduler's time limit, SIGTERM) has reported every file it finished.
    out.flush();
  }
  return status;
}

}  // namespace tavora::cli
