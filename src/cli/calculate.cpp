#include "cli/calculate.h"

#include <cctype>
#include <cmath>
#include <map>
#include <ostream>
#include <string_view>

#include "app/afterrun.h"
#include "app/mainform.h"
#include "app/moderun.h"
#include "app/parameterrun.h"
#include "cli/args.h"
#include "cli/previewpicture.h"
#include "cli/runmany.h"
#include "cli/runreport.h"
#include "common/numtext.h"
#include "common/polarization.h"
#include "fieldrecord/exports.h"
#include "fieldrecord/unitpower.h"
#include "modemath/widetable.h"

namespace tavora::cli {
namespace {

namespace fs = std::filesystem;

// Shows the progress box's text on a terminal line, rewritten in place whenever it changes.
class TerminalLine {
 public:
  explicit TerminalLine(std::ostream* stream) : stream_(stream) {}
  ~TerminalLine() { Finish(); }
  TerminalLine(const TerminalLine&) = delete;
  TerminalLine& operator=(const TerminalLine&) = delete;

  void Show(const ProgressBox& box) {
    if (!stream_) return;
    const auto& drawing = box.drawing;
    if (!drawing || drawing->text.empty() || drawing->text == shown_) return;
    shown_ = drawing->text;
    *stream_ << '\r' << shown_ << "\x1b[K" << std::flush;
  }
  void Finish() {
    if (stream_ && !shown_.empty()) *stream_ << "\r\x1b[K" << std::flush;
    shown_.clear();
  }

 private:
  std::ostream* stream_;
  std::string shown_;
};

// The terminal line of a model's progress box.
class TerminalProgress : public ModelObserver {
 public:
  TerminalProgress(const MainFormModel& model, std::ostream* stream) : model_(model), line_(stream) {}
  void ProgressChanged() override { line_.Show(model_.Progress()); }
  void Finish() { line_.Finish(); }

 private:
  const MainFormModel& model_;
  TerminalLine line_;
};

// The app's options of a scripted run from the tool's.
ParameterRunOptions ToParameterRunOptions(const RunOptions& options) {
  ParameterRunOptions run;
  run.folder = options.outDir;
  run.threads = options.threads;
  run.waitForOtherRuns = options.waitForOtherRuns;
  run.nameFromFile = options.nameFromFile;
  run.exports = options.exports;
  run.picture = options.preview;
  run.rotation = options.rotation;
  return run;
}

void PrintFiles(std::ostream& out, const CommandOutcome& outcome) {
  for (const fs::path& p : outcome.files) out << p.string() << '\n';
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
  for (const auto& [box, text] : boxes) model.SetText(box, *text);
  if (request.eigenValue) model.SetText(Control::txtEigenValueUmn, *request.eigenValue);
}

std::optional<std::string> TypedEigenValueRefusal(const CalcRequest& request, std::string_view option) {
  const std::optional<std::size_t> code = PolarizationIndex(request.polarization);
  if (!request.eigenValue || !code) return std::nullopt;
  // The mode numbers as the lookup reads them from their boxes; a text that is no number
  // differs from every table value.
  const std::optional<double> typed = StrictNumber(*request.eigenValue);
  return TabulatedEigenValueRefusal(kPolarizations[*code].family, LenientNumber(request.m), LenientNumber(request.n),
                                    typed ? *typed : std::nan(""), option);
}

int Calculate(const CalcRequest& request, const RunOptions& options, std::ostream& out, std::ostream& err) {
  MainFormModel model;
  ConfigureForRuns(model, ToParameterRunOptions(options));
  TerminalProgress progress(model, options.progress);
  model.SetObserver(&progress);
  EnterRequest(model, request);

  // Auto Save's steps come before the run reads the boxes, and its file is published with the
  // run's: a refused run keeps the old parameter file.
  model.SetSaveWithRun(request.save);
  model.RunCalculation();
  progress.Finish();
  const CommandOutcome& outcome = model.LastOutcome();
  if (outcome.failure) {
    err << "tavora-calc: " << outcome.failure->message << '\n';
    return kExitFailure;
  }
  PrintFiles(out, outcome);
  out << PowerLine(model.LastPowerCheck()) << '\n';
  if (!model.LastRotatingPower().empty()) out << model.LastRotatingPower() << '\n';
  return kExitSuccess;
}

FileRun CalculateFile(const std::string& file, const RunOptions& options,
                      const std::map<std::string, std::string>* earlier) {
  TerminalLine line(options.progress);
  ParameterRunOptions run = ToParameterRunOptions(options);
  if (options.progress) run.progress = [&line](const ProgressBox& box) { line.Show(box); };
  FileRun result = RunParameterFile(file, run, earlier);
  line.Finish();
  return result;
}

void FileLines::Say(const std::string& file, const FileRun& run) {
  out_ << file << ':';
  if (run.Ok()) {
    for (const fs::path& p : run.files) out_ << ' ' << p.lexically_relative(options_.outDir).string();
    out_ << "; " << PowerLine(run.power);
    if (!run.rotatingPower.empty()) out_ << "; " << run.rotatingPower;
    out_ << '\n';
  } else {
    out_ << " failed: " << run.failure->message << '\n';
    // Once in a log that takes both streams (a job's slurm-*.out, 2>&1), twice otherwise.
    if (options_.failuresOnStderr) err_ << "tavora-calc: " << file << ": " << run.failure->message << '\n';
    status_ = kExitFailure;
  }
  if (options_.report && !reportFailed_) {
    Failure failure;
    if (!options_.report->Write(file, run, failure)) {
      err_ << "tavora-calc: " << failure.message << '\n';
      reportFailed_ = true;
      status_ = kExitFailure;
    }
  }
  out_.flush();
}

int CalculateFiles(const std::vector<std::string>& files, const RunOptions& options, std::ostream& out,
                   std::ostream& err) {
  if (std::optional<int> status = CalculateFilesSideBySide(files, options, out, err)) return *status;
  // The run's name in the output folder -> the parameter file that wrote it, so that two
  // files of one name within this run do not overwrite each other's results.
  std::map<std::string, std::string> written;
  FileLines lines(options, out, err);
  for (const std::string& file : files) {
    const FileRun run = CalculateFile(file, options, &written);
    if (run.Ok()) written.emplace(run.name, file);
    lines.Say(file, run);
  }
  return lines.Status();
}

}  // namespace tavora::cli
