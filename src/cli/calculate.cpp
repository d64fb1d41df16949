#include "cli/calculate.h"

#include <ostream>
#include <string_view>

#include "app/mainform.h"
#include "cli/previewpicture.h"
#include "fieldview/exports.h"
#include "fieldview/unitpower.h"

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
// (a mode number typed as "12" looks up m = 1 on the way, as it does in the window).
void Type(MainFormModel& model, Control box, std::string_view text) {
  if (text.empty()) {
    model.SetText(box, "");
    return;
  }
  for (size_t i = 1; i <= text.size(); ++i) model.SetText(box, text.substr(0, i));
}

void Configure(MainFormModel& model, const RunOptions& options) {
  model.SetWorkingDirectory(options.outDir);
  model.SetThreads(options.threads);
  // The power check needs the values of every run.
  model.SetKeepLastRun(true);
}

// What a complete calculation adds beside its field files.
struct Extras {
  bool ok = true;
  std::string error;
  std::vector<fs::path> files;  // exports, then the preview
  std::string power;            // the check's line
};

Extras WriteExtras(const MainFormModel& model, const RunOptions& options) {
  Extras extras;
  const std::shared_ptr<const FieldRunRecord> run = model.LastRun();
  if (!run) {
    extras.power = "unit power: not checked (a grid side above " + std::to_string(kMaxRecordedGridSize) +
                   " is not kept in memory)";
    if (options.preview || options.exports.vtk || options.exports.npy) {
      extras.ok = false;
      extras.error = "the preview and the exports need a grid of at most " + std::to_string(kMaxRecordedGridSize) +
                     " x " + std::to_string(kMaxRecordedGridSize);
    }
    return extras;
  }
  extras.power = CheckUnitPower(*run).text;
  if (options.exports.vtk || options.exports.npy) {
    ExportResult exported = WriteExports(*run, options.exports, options.outDir);
    extras.files = std::move(exported.files);
    if (!exported.ok) {
      extras.ok = false;
      extras.error = exported.error;
      return extras;
    }
  }
  if (options.preview) {
    fs::path written;
    if (!options.preview->Write(*run, options.outDir, written, extras.error)) {
      extras.ok = false;
      return extras;
    }
    extras.files.push_back(written);
  }
  return extras;
}

void PrintFiles(std::ostream& out, const CommandOutcome& outcome) {
  for (const fs::path& p : outcome.files) out << p.string() << '\n';
}

}  // namespace

int Calculate(const CalcRequest& request, const RunOptions& options, std::ostream& out, std::ostream& err) {
  MainFormModel model;
  Configure(model, options);
  TerminalProgress progress(model, options.progress);
  model.SetObserver(&progress);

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

  if (request.save) {
    model.AutoSave();
    if (!model.LastOutcome().ok) {
      err << "tavora-calc: " << model.LastOutcome().message << '\n';
      return 1;
    }
    PrintFiles(out, model.LastOutcome());
  }
  model.RunCalculation();
  progress.Finish();
  if (!model.LastOutcome().ok) {
    err << "tavora-calc: " << model.LastOutcome().message << '\n';
    return 1;
  }
  PrintFiles(out, model.LastOutcome());
  const Extras extras = WriteExtras(model, options);
  for (const fs::path& p : extras.files) out << p.string() << '\n';
  out << extras.power << '\n';
  if (!extras.ok) {
    err << "tavora-calc: " << extras.error << '\n';
    return 1;
  }
  return 0;
}

int CalculateFiles(const std::vector<std::string>& files, const RunOptions& options, std::ostream& out,
                   std::ostream& err) {
  int status = 0;
  for (const std::string& file : files) {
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
    std::string refusal;
    if (model.LastOutcome().ok) {
      // A parameter file from elsewhere must not steer the field files out of the output
      // folder: the composed name may not hold a folder.
      model.ComposeParameterFileName();
      const std::string& name = model.Text(Control::txtOpenNewFile);
      if (name.find('/') != std::string::npos) {
        refusal = "its composed name " + name + " holds a folder; field files stay in the output folder";
      } else {
        model.RunCalculation();
      }
    }
    progress.Finish();
    const CommandOutcome& outcome = model.LastOutcome();
    Extras extras;
    if (refusal.empty() && outcome.ok) {
      extras = WriteExtras(model, options);
      if (!extras.ok) refusal = extras.error;
    }
    out << file << ':';
    if (refusal.empty() && outcome.ok) {
      for (const fs::path& p : outcome.files) out << ' ' << p.lexically_relative(options.outDir).string();
      for (const fs::path& p : extras.files) out << ' ' << p.lexically_relative(options.outDir).string();
      out << "; " << extras.power << '\n';
    } else {
      const std::string& why = refusal.empty() ? outcome.message : refusal;
      out << " failed: " << why << '\n';
      err << "tavora-calc: " << file << ": " << why << '\n';
      status = 1;
    }
  }
  return status;
}

}  // namespace tavora::cli
