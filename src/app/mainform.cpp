#include "app/mainform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <sstream>

#include "common/atomicfile.h"
#include "common/diskspace.h"
#include "common/constants.h"
#include "common/numtext.h"
#include "common/polarization.h"
#include "common/runlock.h"
#include "fieldmap/fieldmap.h"
#include "modemath/eigenvalue.h"
#include "modemath/wavelengths.h"
#include "paramfile/paramfile.h"

namespace tavora {
namespace {

constexpr const char* kControlNames[kControlCount] = {
    "cboPolarization",   "lblPolarizationResult", "txtAzimuthalModeNumber", "txtRadialModeNumber",
    "txtEigenValueUmn",  "txtSubName",            "txtOpenNewFile",         "txtFrequency",
    "txtRealWGDiameter", "txtWGCenterX",          "txtPhase",               "txtScreenSize",
    "txtWGRadius",       "txtWGCenterY",          "txtDistance",            "lblCutoff",
    "lblWGwavelength",
};

constexpr ToolbarSlot kToolbar[] = {
    {"New", "New"},
    {"Open", "Open"},
    {"Make", "Make File Name"},
    {"AutoSave", "Auto Save"},
    {"SaveAsFileName", "Save As File Name"},
    {"", ""},
    {"FindUmn", "Find Umn"},
    {"Cal", "Cal"},
    {"", ""},
    {"Help", "Help"},
};

constexpr const char* kOpenFilter = "All Files (*.*)|*.*|Parameter Files (*.pfc)|*.pfc|";
constexpr int kOpenFilterIndex = 2;
constexpr const char* kOpenTitle = "File Open";

// A parameter file is one short line; anything beyond this is not one.
constexpr std::size_t kMaxParameterFileBytes = std::size_t{1} << 20;

// Reads a whole regular file of at most `limit` bytes into content; otherwise a message
// naming the file. A FIFO, a terminal or a device is refused before anything is read from
// it: opening does not wait for a writer (O_NONBLOCK), and the file's type is checked on
// what was opened.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t limit, std::string& content) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return "Cannot open " + path.string() + ": " + std::strerror(errno);
  struct stat info {};
  std::optional<std::string> error;
  if (::fstat(fd, &info) != 0) {
    error = "Cannot read " + path.string() + ": " + std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    error = path.string() + " is a folder, not a parameter file";
  } else if (!S_ISREG(info.st_mode)) {
    error = path.string() + " is not a regular file";
  } else if (static_cast<std::uint64_t>(info.st_size) > limit) {
    error = path.string() + " is too large for a parameter file (over 1 MiB)";
  } else {
    content.resize(limit + 1);
    std::size_t got = 0;
    while (got < content.size()) {
      const ssize_t r = ::read(fd, content.data() + got, content.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        error = "Cannot read " + path.string() + ": " + std::strerror(errno);
        break;
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    content.resize(got);
    // A file that grew while it was read.
    if (!error && got > limit) error = path.string() + " is too large for a parameter file (over 1 MiB)";
  }
  ::close(fd);
  return error;
}

size_t Index(Control c) { return static_cast<size_t>(c); }

// The single-precision text of a wavelength label; nothing when the value does not fit in
// single precision, which ends the wavelength step like any other failing operation.
std::optional<std::string> SingleLabelText(double v) {
  if (!(std::fabs(v) <= static_cast<double>(FLT_MAX))) return std::nullopt;
  return SingleNumberText(static_cast<float>(v));
}

// The percent of a progress report with the pattern "##0": a whole number, halves away
// from zero (std::round rounds the exact binary value that way).
std::string PercentText(double percent) { return std::to_string(std::llround(percent)); }

// The box and the parameter-set member of each parameter-file item, in file order: the
// order in which the calculation and the saves gather the boxes, and Open fills them.
struct BoxItem {
  Control box;
  ParameterItem item;
  Value ParameterSet::*member;
};
constexpr BoxItem kBoxItems[kItemCount] = {
    {Control::txtSubName, kSubName, &ParameterSet::SubName},
    {Control::lblPolarizationResult, kPolarization, &ParameterSet::Polarization},
    {Control::txtAzimuthalModeNumber, kAzimuthalModeNumber, &ParameterSet::AzimuthalModeNumber},
    {Control::txtRadialModeNumber, kRadialModeNumber, &ParameterSet::RadialModeNumber},
    {Control::txtEigenValueUmn, kEigenValueUmn, &ParameterSet::EigenValueUmn},
    {Control::txtWGRadius, kWGRadius, &ParameterSet::WGRadius},
    {Control::txtRealWGDiameter, kRealWGDiameter, &ParameterSet::RealWGDiameter},
    {Control::txtFrequency, kFrequency, &ParameterSet::Frequency},
    {Control::txtScreenSize, kScreenSize, &ParameterSet::ScreenSize},
    {Control::txtWGCenterX, kWGCenterX, &ParameterSet::WGCenterX},
    {Control::txtWGCenterY, kWGCenterY, &ParameterSet::WGCenterY},
    {Control::txtPhase, kPhase, &ParameterSet::Phase},
    {Control::txtDistance, kDistance, &ParameterSet::Distance},
};

// The boxes of the parameter-file items, named in messages as the window labels them.
constexpr const char* kItemBoxNames[kItemCount] = {
    "Sub Name",  "Polarization",     "Azimuthal Mode Number", "Radial Mode Number", "Eigen Value Umn",
    "WG Radius", "Real WG Diameter", "Frequency",             "Screen Size",        "WG Center X",
    "WG Center Y", "Phase",          "Distance",
};

}  // namespace

const char* ControlName(Control c) { return kControlNames[Index(c)]; }

std::span<const ToolbarSlot> ToolbarSlots() { return kToolbar; }

MainFormModel::MainFormModel() {
  for (const Polarization& p : kPolarizations) polarizationList_.emplace_back(p.code);
  // The window's start-up state; setting the combo's text is not a pick, so the label stays
  // empty and no lookup runs.
  texts_[Index(Control::cboPolarization)] = polarizationList_.front();
  texts_[Index(Control::txtDistance)] = " ";
  texts_[Index(Control::lblCutoff)] = " ";
}

// ---------------------------------------------------------------------------------------
// Controls and their change handling

const std::string& MainFormModel::Text(Control c) const { return texts_[Index(c)]; }

void MainFormModel::SetText(Control c, std::string_view text) {
  std::string& current = texts_[Index(c)];
  if (current == text) return;  // setting the text it already holds raises nothing
  current = text;
  if (observer_) observer_->ControlChanged(c);
  OnTextChanged(c);
}

void MainFormModel::OnTextChanged(Control c) {
  switch (c) {
    case Control::lblPolarizationResult:
    case Control::txtAzimuthalModeNumber:
    case Control::txtRadialModeNumber:
      RefreshEigenValue();
      break;
    case Control::txtEigenValueUmn:
    case Control::txtFrequency:
    case Control::txtRealWGDiameter:
      ClearWavelengthDisplay();
      break;
    default:
      break;
  }
}

void MainFormModel::ClearWavelengthDisplay() {
  SetText(Control::lblCutoff, "");
  SetText(Control::lblWGwavelength, "");
  ClearProgress();
}

void MainFormModel::PickPolarization(int index) {
  if (index < 0 || index >= static_cast<int>(polarizationList_.size())) return;
  SetText(Control::cboPolarization, polarizationList_[static_cast<size_t>(index)]);
  SetText(Control::lblPolarizationResult, Text(Control::cboPolarization));
}

// ---------------------------------------------------------------------------------------
// Mode commands

void MainFormModel::RefreshEigenValue() {
  params_.AzimuthalModeNumber = LenientNumber(Text(Control::txtAzimuthalModeNumber));
  params_.RadialModeNumber = LenientNumber(Text(Control::txtRadialModeNumber));
  params_.Polarization = Text(Control::lblPolarizationResult);
  FindEigenValueUmn(params_.Polarization.Text(), params_.AzimuthalModeNumber.Number(),
                    params_.RadialModeNumber.Number(), params_.EigenValueUmn);
  // Runs whether or not the table had an entry: a value typed into the box stays only
  // until the next refresh.
  SetText(Control::txtEigenValueUmn, ValueText(params_.EigenValueUmn));
}

void MainFormModel::ClearInputs() {
  // In this order; the change handling fires along the way (the label and the mode numbers
  // run lookups with the empty polarization, which find nothing).
  constexpr Control order[] = {
      Control::lblPolarizationResult, Control::txtAzimuthalModeNumber, Control::txtRadialModeNumber,
      Control::txtSubName,            Control::txtOpenNewFile,         Control::txtEigenValueUmn,
      Control::txtRealWGDiameter,     Control::txtFrequency,           Control::txtScreenSize,
      Control::txtWGRadius,           Control::txtWGCenterX,           Control::txtWGCenterY,
      Control::lblCutoff,             Control::lblWGwavelength,        Control::txtPhase,
      Control::txtDistance,
  };
  for (Control c : order) SetText(c, "");
}

// The wavelength step from the strict numbers of the diameter, eigenvalue and frequency
// boxes. Each operation that can fail ends the step at once, with what was stored before
// it kept; the message names the cause.
std::optional<std::string> MainFormModel::WavelengthStep() {
  const std::optional<double> d = StrictNumber(Text(Control::txtRealWGDiameter));
  if (!d) return "Real WG Diameter is not a number";
  const std::optional<double> u = StrictNumber(Text(Control::txtEigenValueUmn));
  if (!u) return "Eigen Value Umn is not a number";
  if (*u == 0.0) return "Eigen Value Umn is zero";
  const double cutoff = CutoffWavelengthMm(*d, *u);
  if (!std::isfinite(cutoff)) return "Cutoff wavelength is out of range";
  params_.Cutoff = cutoff;

  const std::optional<double> f = StrictNumber(Text(Control::txtFrequency));
  if (!f) return "Frequency is not a number";
  if (*f == 0.0) return "Frequency is zero";
  const double lambda = FreeSpaceWavelengthMm(*f);
  if (!std::isfinite(lambda)) return "Free-space wavelength is out of range";
  params_.FreeSpaceWavelength = lambda;

  if (cutoff < lambda) {
    wgWavelengthColour_ = kEvanescentBlue;
    if (observer_) observer_->ControlChanged(Control::lblWGwavelength);
    SetText(Control::lblWGwavelength, "Evanecent Wave");
    const std::optional<std::string> cutoffText = SingleLabelText(cutoff);
    if (!cutoffText) return "Cutoff wavelength is out of range";
    SetText(Control::lblCutoff, *cutoffText);
  } else if (cutoff > lambda) {
    wgWavelengthColour_ = kBlack;
    if (observer_) observer_->ControlChanged(Control::lblWGwavelength);
    const std::optional<double> guide = GuideWavelengthMm(lambda, cutoff);
    if (!guide) return "Negative value under the square root of the guide wavelength";
    const double wgWavelength = *guide;
    if (!std::isfinite(wgWavelength)) return "Guide wavelength is out of range";
    params_.WGWavelength = wgWavelength;
    const std::optional<std::string> wgText = SingleLabelText(wgWavelength);
    if (!wgText) return "Guide wavelength is out of range";
    SetText(Control::lblWGwavelength, *wgText);
    const std::optional<std::string> cutoffText = SingleLabelText(cutoff);
    if (!cutoffText) return "Cutoff wavelength is out of range";
    SetText(Control::lblCutoff, *cutoffText);
    params_.Beta = kTwoPi / wgWavelength;
  }
  // λc equal to λ: neither label changes; the guide wavelength and Beta keep their values.
  return std::nullopt;
}

void MainFormModel::ComputeWavelengths() {
  // Only the exactly empty text counts as empty; the eigenvalue box is not tested here.
  if (Text(Control::txtRealWGDiameter).empty() || Text(Control::txtFrequency).empty()) return;
  (void)WavelengthStep();  // the button abandons silently at the first failing operation
}

// ---------------------------------------------------------------------------------------
// The progress display

void MainFormModel::SetProgressColour(Rgb colour) { progress_.foreColor = colour; }

void MainFormModel::ShowProgress(double percent) {
  progress_.persistentDrawing = true;
  progress_.drawing.reset();
  progress_.scaledTo100 = true;
  progress_.drawMode = 10;
  const double cutoff = params_.Cutoff.Number();
  const double lambda = params_.FreeSpaceWavelength.Number();
  std::string text;
  if (cutoff > lambda) {
    text = ValueText(params_.Polarization) + ValueText(params_.ComponentName) + " " +
           PercentText(percent) + "%";
  } else if (cutoff < lambda) {
    text = "Evanecent Wave";
  }
  progress_.drawing = ProgressBox::Drawing{std::move(text), percent, progress_.foreColor};
  failureShown_ = false;
  if (observer_) observer_->ProgressChanged();
}

void MainFormModel::ClearProgress() {
  const bool wasDrawn = progress_.drawing.has_value();
  progress_.drawing.reset();
  failureShown_ = false;
  if (wasDrawn && observer_) observer_->ProgressChanged();
}

void MainFormModel::ShowMessage(std::string_view text, Rgb colour) {
  progress_.persistentDrawing = true;
  progress_.drawing = ProgressBox::Drawing{std::string(text), 0.0, colour};
  failureShown_ = colour == kRed;
  if (observer_) observer_->ProgressChanged();
}

void MainFormModel::Succeed(std::string message, std::vector<std::filesystem::path> files) {
  // A red message of an earlier failure no longer applies.
  if (failureShown_) ClearProgress();
  outcome_ = CommandOutcome{true, std::move(message), std::move(files)};
}

void MainFormModel::Fail(std::string message, bool showInProgressBox) {
  if (showInProgressBox) ShowMessage(message);
  outcome_ = CommandOutcome{false, std::move(message), {}};
}

// ---------------------------------------------------------------------------------------
// The calculation

// Carries a field-map run's reports into the parameter set and the progress box, as each
// generator does for itself: its colour, its component name, a report after every column,
// and a cleared box when its grid is done.
class MainFormModel::CalculationProgress : public FieldRunObserver {
 public:
  CalculationProgress(MainFormModel& model, double u, double k0) : model_(model), u_(u), k0_(k0) {}

  void GeneratorStarted(const GeneratorSpec& g) override {
    model_.SetProgressColour(g.colour);
    model_.params_.ComponentName = std::string(ComponentCode(g.component));
    model_.params_.EigenValueUmn = u_;
    model_.params_.FreeSpaceWaveNumber = k0_;
  }
  void ColumnDone(const GeneratorSpec& /*g*/, double percent) override { model_.ShowProgress(percent); }
  void GeneratorFinished(const GeneratorSpec& /*g*/) override { model_.ClearProgress(); }

 private:
  MainFormModel& model_;
  double u_;
  double k0_;
};

void MainFormModel::SetKeepLastRun(bool keep) {
  keepLastRun_ = keep;
  if (!keep) lastRun_.reset();
}

void MainFormModel::GatherBoxes(EigenValueAs eigenValue) {
  for (const BoxItem& b : kBoxItems) {
    const std::string& text = Text(b.box);
    Value& member = params_.*b.member;
    if (b.item == kSubName || b.item == kPolarization) {
      member = text;
    } else if (b.item == kEigenValueUmn && eigenValue == EigenValueAs::Text) {
      member = text;
    } else {
      member = LenientNumber(text);
    }
  }
}

void MainFormModel::RunCalculation() {
  // However the command ends, the window hears of it once.
  struct Ended {
    MainFormModel& model;
    ~Ended() {
      if (model.observer_) model.observer_->CalculationEnded();
    }
  } ended{*this};
  lastRun_.reset();
  lastPower_.reset();
  ComposeParameterFileName();

  // Load the parameter set from the window; the calculation reads the eigenvalue as a number.
  GatherBoxes(EigenValueAs::Number);

  // An empty diameter or frequency box ends the command silently.
  if (Text(Control::txtRealWGDiameter).empty() || Text(Control::txtFrequency).empty()) {
    Fail("Real WG Diameter or Frequency is empty", false);
    return;
  }
  if (std::optional<std::string> error = WavelengthStep()) {
    Fail(*error);
    return;
  }
  // Cut off: the red report, no lookup and no file. Propagating, for the calculation,
  // means λc >= λ, so the exact-equality case runs the generators with the Beta held before.
  if (params_.Cutoff.Number() < params_.FreeSpaceWavelength.Number()) {
    SetProgressColour(kRed);
    ShowProgress(0);
    outcome_ = CommandOutcome{false, "Evanecent Wave: the mode is cut off at this frequency", {}};
    return;
  }

  RefreshEigenValue();
  // The phase factor takes phase and distance from the boxes, strictly, not from the set.
  const std::optional<double> phase = StrictNumber(Text(Control::txtPhase));
  if (!phase) {
    Fail("Phase is not a number");
    return;
  }
  params_.PhaseRadians = (*phase * kPi) / 180.0;
  const std::optional<double> distance = StrictNumber(Text(Control::txtDistance));
  if (!distance) {
    Fail("Distance is not a number");
    return;
  }
  const double angle = (*distance * params_.Beta.Number()) + params_.PhaseRadians;
  params_.PhaseCos = std::cos(angle);
  params_.PhaseSin = std::sin(angle);

  const std::string polarization = ValueText(params_.Polarization);
  if (GeneratorsOf(polarization).empty()) {
    // Any other polarization text runs nothing, without a message in the window.
    Fail("Polarization \"" + polarization + "\" is none of " + PolarizationCodesText(), false);
    return;
  }

  FieldRunInputs in;
  in.polarization = polarization;
  in.m = params_.AzimuthalModeNumber.Number();
  in.n = params_.RadialModeNumber.Number();
  in.u = LenientNumber(Text(Control::txtEigenValueUmn));  // each generator reads the box again
  in.diameterMm = params_.RealWGDiameter.Number();
  in.frequencyGHz = params_.Frequency.Number();
  in.radius = params_.WGRadius.Number();
  in.centerX = params_.WGCenterX.Number();
  in.centerY = params_.WGCenterY.Number();
  in.screenSize = LenientNumber(Text(Control::txtScreenSize));
  in.phaseCos = params_.PhaseCos.Number();
  in.phaseSin = params_.PhaseSin.Number();
  in.fileNameText = fieldFileName_.empty() ? Text(Control::txtOpenNewFile) : fieldFileName_;
  if (std::optional<std::string> error = CheckFieldRun(in)) {
    Fail(*error);
    return;
  }

  if (std::optional<std::string> refusal = companions_.Refusal(in)) {
    Fail(*refusal);
    return;
  }
  RunFieldMapsOf(in);
}

namespace {

// The name the lock of a run takes: its field files' name without the component ("ote11").
std::string RunName(const std::filesystem::path& firstFieldFile) {
  std::string name = firstFieldFile.filename().string();
  name.resize(name.size() - 2);
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

}  // namespace

bool MainFormModel::ClaimOutput(const FieldRunInputs& in, std::uint64_t bytes, RunLock::Wait wait, RunLock& lock) {
  const std::filesystem::path first = FieldFilePath(in.fileNameText, GeneratorsOf(in.polarization).front().component,
                                                    workingDirectory_);
  std::filesystem::path folder = first.parent_path();
  if (folder.empty()) folder = ".";
  if (std::optional<std::string> refusal = CheckFreeSpace(folder, bytes)) {
    Fail(*refusal);
    return false;
  }
  std::string error;
  if (!lock.Acquire(folder, RunName(first), wait, error)) {
    Fail(error);
    return false;
  }
  return true;
}

void MainFormModel::RunFieldMapsOf(const FieldRunInputs& in) {
  RunLock lock;
  if (!ClaimOutput(in, FieldRunOutputBytes(in) + companions_.Bytes(in),
                   waitForOtherRuns_ ? RunLock::Wait::Yes : RunLock::Wait::No, lock)) {
    return;
  }
  std::vector<std::filesystem::path> targets;
  for (const GeneratorSpec& g : GeneratorsOf(in.polarization)) {
    targets.push_back(FieldFilePath(in.fileNameText, g.component, workingDirectory_));
  }
  // Holding the lock, no live run writes these names: a temporary of one of them was left by
  // a run that was killed.
  for (std::filesystem::path& p : companions_.Targets(in, workingDirectory_)) targets.push_back(std::move(p));
  RemoveStaleTemporaries(targets);
  std::vector<std::filesystem::path> saved;
  if (saveBeforeRun_) {
    WriteParameterFile();
    if (!outcome_.ok) return;
    saved = outcome_.files;
  }

  const double k0 = FreeSpaceWaveNumber(in.frequencyGHz);
  CalculationProgress progress(*this, in.u, k0);
  const int n = *GridLastIndex(in.screenSize) + 1;
  std::string error;
  try {
    FileSet files;
    FieldRunObserver* observer = &progress;
    std::shared_ptr<FieldRunRecord> record;
    std::optional<FieldRunRecorder> recorder;
    std::optional<UnitPowerSum> powerSum;
    if (keepLastRun_ || companions_.NeedsValues()) {
      // The recorder passes every report on to the progress display.
      record = std::make_shared<FieldRunRecord>();
      observer = &recorder.emplace(in, progress, *record);
    } else if (checkPower_) {
      observer = &powerSum.emplace(in, progress);
    }
    FieldRunResult result = StageFieldMaps(in, params_.BesselResult, *observer, workingDirectory_, files, threads_);
    if (!result.ok) {
      Fail(result.error);
      return;
    }
    std::optional<UnitPowerCheck> power;
    if (recorder && recorder->Complete()) {
      power = CheckUnitPower(*record);
    } else {
      record.reset();
      if (powerSum) {
        if (std::optional<double> sum = powerSum->Power()) power = CheckUnitPower(*sum, in, n);
      }
    }
    if (!companions_.Stage(record.get(), workingDirectory_, files, result.files, error)) {
      Fail(error);
      return;
    }
    if (!files.PublishAll(error)) {
      Fail(error);
      return;
    }
    if (keepLastRun_) lastRun_ = std::move(record);
    lastPower_ = power;
    saved.insert(saved.end(), result.files.begin(), result.files.end());
    Succeed("Wrote " + std::to_string(GeneratorsOf(in.polarization).size()) + " field files", std::move(saved));
    if (lastPower_) {
      const BoxMessage report = PowerReport(*lastPower_);
      ShowMessage(report.text, report.colour);
    }
  } catch (const std::bad_alloc&) {
    // Whatever was staged is gone with the file set; the previous files stand.
    Fail("Not enough memory for a Screen Size of " + std::to_string(n) + ": take a smaller grid or fewer threads");
  } catch (const std::exception& e) {
    Fail(std::string("The calculation stopped: ") + e.what());
  }
}

void MainFormModel::ExportLastRun(ExportFormats formats) {
  if (!lastRun_) {
    Fail("No complete calculation to export");
    return;
  }
  const FieldRunRecord& run = *lastRun_;
  // Under the run's lock, so that a run of the same name in progress (the tool, another
  // window) never sees its files mixed with these.
  RunLock lock;
  const std::uint64_t bytes = ExportBytes(formats, run.size, run.components.size());
  if (!ClaimOutput(run.inputs, bytes, RunLock::Wait::No, lock)) return;
  const ExportResult result = WriteExports(run, formats, workingDirectory_);
  if (!result.ok) {
    Fail(result.error);
    return;
  }
  Succeed(ExportedMessage(result.files), result.files);
  ShowMessage(outcome_.message, kBlack);
}

// ---------------------------------------------------------------------------------------
// Parameter files

void MainFormModel::ComposeParameterFileName() {
  const std::string base =
      ComposeBaseName(Text(Control::lblPolarizationResult), LenientNumber(Text(Control::txtAzimuthalModeNumber)),
                      LenientNumber(Text(Control::txtRadialModeNumber)), Text(Control::txtSubName));
  params_.OpenNewFile = base;
  SetText(Control::txtOpenNewFile, ParameterFileName(base));
}

void MainFormModel::AutoSave() {
  ComposeParameterFileName();
  RefreshEigenValue();
  WriteParameterFile();
}

void MainFormModel::SaveAs() {
  RefreshEigenValue();
  WriteParameterFile();
}

std::filesystem::path MainFormModel::Resolve(const std::string& name) const {
  std::filesystem::path path(name);
  if (path.is_relative() && !workingDirectory_.empty()) return workingDirectory_ / path;
  return path;
}

void MainFormModel::WriteParameterFile() {
  // A save keeps the eigenvalue box's text unchanged.
  GatherBoxes(EigenValueAs::Text);
  std::array<Value, kItemCount> items;
  for (const BoxItem& b : kBoxItems) items[b.item] = params_.*b.member;
  // The line format has no escape for a double quote: such a line would not read back.
  if (std::optional<ParameterItem> bad = FirstUnwritableItem(items)) {
    const std::string box = kItemBoxNames[*bad];
    Fail(items[*bad].IsText() ? box + " holds a double quote, which a parameter file cannot keep"
                              : box + " is too large for a parameter file");
    return;
  }
  const std::string& name = Text(Control::txtOpenNewFile);
  if (name.empty()) {
    Fail("File Name is empty");
    return;
  }
  const std::filesystem::path path = Resolve(name);
  std::string error;
  if (!WriteFileAtomically(path, FormatParameterLine(items), error)) {
    Fail(error);
    return;
  }
  Succeed("Saved " + path.string(), {path});
}

namespace {

// A file item shown in a number box after Open: a number as signed-position text, a
// quoted text only when it reads as a number (anything else cannot be shown).
std::optional<std::string> SignedPositionTextOf(const Value& item) {
  if (item.IsNumber()) return SignedPositionText(item.Number());
  if (std::optional<double> v = StrictNumber(item.Text())) return SignedPositionText(*v);
  return std::nullopt;
}

}  // namespace

void MainFormModel::ReadParameterFile(OpenFrom from) {
  if (dialog_) {
    const FileDialogRequest request{kOpenFilter, kOpenFilterIndex, kOpenTitle, dialogFileName_};
    // A cancelled dialog keeps its previous name, and Open goes on with it.
    if (std::optional<std::string> chosen = dialog_->Show(request)) dialogFileName_ = *chosen;
  }
  if (dialogFileName_.empty()) {
    Fail("No parameter file chosen", false);
    return;
  }

  // All reading comes before the first assignment, so a file that does not read changes
  // nothing.
  const std::filesystem::path path = Resolve(dialogFileName_);
  std::string content;
  if (std::optional<std::string> error = ReadWholeFile(path, kMaxParameterFileBytes, content)) {
    Fail(*error, false);
    return;
  }
  std::string why;
  const std::optional<ParameterFileItems> file = ParseParameterFile(content, &why);
  if (!file) {
    Fail(path.string() + ": " + why, false);
    return;
  }
  const std::array<Value, kItemCount>& item = file->asItCame;

  SetText(Control::txtSubName, ValueText(item[kSubName]));
  params_.SubName = item[kSubName];
  SetText(Control::txtOpenNewFile, dialogFileName_);
  SetText(Control::lblPolarizationResult, ValueText(item[kPolarization]));
  params_.Polarization = item[kPolarization];

  // An item that reads but cannot be shown ends the command with the assignments before it done.
  const auto assignNumberBox = [&](Control box, ParameterItem index, Value& member) {
    const std::optional<std::string> text = SignedPositionTextOf(item[index]);
    if (!text) {
      Fail(path.string() + ": item " + std::to_string(index + 1) + " is not a number", false);
      return false;
    }
    SetText(box, *text);
    member = item[index];
    return true;
  };
  if (!assignNumberBox(Control::txtAzimuthalModeNumber, kAzimuthalModeNumber, params_.AzimuthalModeNumber)) return;
  const double radial = file->radialModeNumber;
  SetText(Control::txtRadialModeNumber, SignedPositionText(radial));
  params_.RadialModeNumber = radial;

  const double u = LenientNumber(file->eigenValueText);
  params_.EigenValueUmn = u;
  SetText(Control::txtEigenValueUmn, from == OpenFrom::Menu ? SignedPositionText(u) : ShortNumberText(u));

  for (int index = kWGRadius; index <= kPhase; ++index) {
    const BoxItem& b = kBoxItems[index];
    if (!assignNumberBox(b.box, b.item, params_.*b.member)) return;
  }
  SetText(Control::txtDistance, SignedPositionText(file->distance));
  params_.Distance = file->distance;
  Succeed("Opened " + path.string(), {});
}

// ---------------------------------------------------------------------------------------
// Dispatch and the platform

void MainFormModel::ToolbarButton(std::string_view key) {
  if (key == "New") ClearInputs();
  else if (key == "Open") ReadParameterFile(OpenFrom::Toolbar);
  else if (key == "Make") ComposeParameterFileName();
  else if (key == "AutoSave") AutoSave();
  else if (key == "SaveAsFileName") SaveAs();
  else if (key == "FindUmn") RefreshEigenValue();
  else if (key == "Cal") RunCalculation();
  else if (key == "Help") OpenHelp();
  // a gap or any other key does nothing
}

void MainFormModel::OpenHelp() {
  if (shell_) shell_->OpenHelp();
}

void MainFormModel::ShowAbout() {
  if (shell_) shell_->ShowAbout();
}

void MainFormModel::Quit() {
  if (shell_) shell_->Quit();
}

}  // namespace tavora
