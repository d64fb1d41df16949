#include "app/mainform.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/boxitems.h"
#include "app/commands.h"
#include "app/runsession.h"
#include "common/constants.h"
#include "common/numtext.h"
#include "common/polarization.h"
#include "fieldmap/fieldmap.h"
#include "modemath/wavelengths.h"
#include "modemath/widetable.h"
#include "paramfile/paramfile.h"

namespace tavora {
namespace {

using app_detail::BoxItem;
using app_detail::kBoxItems;

constexpr const char* kControlNames[kControlCount] = {
    "cboPolarization",
    "lblPolarizationResult",
    "txtAzimuthalModeNumber",
    "txtRadialModeNumber",
    "txtEigenValueUmn",
    "txtSubName",
    "txtOpenNewFile",
    "txtFrequency",
    "txtRealWGDiameter",
    "txtWGCenterX",
    "txtPhase",
    "txtScreenSize",
    "txtWGRadius",
    "txtWGCenterY",
    "txtDistance",
    "lblCutoff",
    "lblWGwavelength",
};

size_t Index(Control c) { return static_cast<size_t>(c); }

// The single-precision text of a wavelength label; nothing when the value does not fit in
// single precision, which ends the wavelength step like any other failing operation.
std::optional<std::string> SingleLabelText(double v) {
  if (!(std::fabs(v) <= static_cast<double>(FLT_MAX))) return std::nullopt;
  return SingleNumberText(static_cast<float>(v));
}

// The eigenvalue box's text of the member: exact, since the generators read the box back and
// the wavelengths come from the member.
std::string EigenValueBoxText(const Value& v) { return v.IsNumber() ? ExactNumberText(v.Number()) : ValueText(v); }

// The percent of a progress report with the pattern "##0": a whole number, halves away
// from zero (std::round rounds the exact binary value that way).
std::string PercentText(double percent) { return std::to_string(std::llround(percent)); }

}  // namespace

const char* ControlName(Control c) { return kControlNames[Index(c)]; }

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

namespace {

// Whether a red message is about the box c: it starts with the box's name ("Screen Size must
// be 2 to 32768"), or names it with another ("Phase and Distance give no phase factor").
bool MessageNamesBox(std::string_view message, Control c) {
  struct Named {
    Control box;
    std::string_view name;
  };
  static constexpr Named kNamed[] = {
      {Control::cboPolarization, "Polarization "},
      {Control::txtAzimuthalModeNumber, "Azimuthal Mode Number "},
      {Control::txtRadialModeNumber, "Radial Mode Number "},
      {Control::txtSubName, "Sub Name "},
      {Control::txtOpenNewFile, "File Name "},
      {Control::txtScreenSize, "Screen Size "},
      {Control::txtWGRadius, "WG Radius "},
      {Control::txtWGCenterX, "WG Center X "},
      {Control::txtWGCenterY, "WG Center Y "},
      {Control::txtPhase, "Phase "},
      {Control::txtDistance, "Distance "},
      {Control::txtDistance, "Phase and Distance "},
  };
  for (const Named& named : kNamed) {
    if (named.box == c && message.starts_with(named.name)) return true;
  }
  return false;
}

}  // namespace

void MainFormModel::OnTextChanged(Control c) {
  // A red message about this box described its text before the edit, not the boxes as they
  // are now: it goes, as it goes when a later command succeeds.
  if (const auto& drawing = progress_.Box().drawing;
      drawing && drawing->colour == kRed && MessageNamesBox(drawing->text, c)) {
    progress_.ClearFailure();
  }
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
  const double m = params_.AzimuthalModeNumber.Number(), n = params_.RadialModeNumber.Number();
  // FindEigenValueUmn's step, reaching on into the wide table: for a code, ModeEigenValue
  // is the built-in row it finds, else the wide one; for any other text nothing is found.
  if (const std::optional<std::size_t> code = PolarizationIndex(params_.Polarization.Text())) {
    const ModeFamily family = kPolarizations[*code].family;
    const LookedUpMode mode{family, m, n};
    const bool sameMode = lastLookup_ == mode;
    lastLookup_ = mode;
    if (const std::optional<double> u = ModeEigenValue(family, m, n)) {
      params_.EigenValueUmn = *u;
    } else if (!sameMode) {
      // The member still holds the eigenvalue of the mode shown before: kept, it would name
      // this mode's files and preview while they hold that mode's field.
      params_.EigenValueUmn = Value();
      SetText(Control::txtEigenValueUmn, "");
      const bool typed = !Text(Control::txtAzimuthalModeNumber).empty() && !Text(Control::txtRadialModeNumber).empty();
      if (typed) ShowMessage(NoEigenValueMessage(family, m, n));
      return;
    } else if (params_.EigenValueUmn.IsUnset()) {
      // Emptied by the lookup of this mode before: what was typed into the box since stays.
      return;
    }
  } else {
    lastLookup_.reset();
  }
  // Runs whether or not a table had an entry: a value typed into the box stays only until
  // the next refresh.
  SetText(Control::txtEigenValueUmn, EigenValueBoxText(params_.EigenValueUmn));
}

void MainFormModel::ClearInputs() {
  // In this order; the change handling fires along the way (the label and the mode numbers
  // run lookups with the empty polarization, which find nothing).
  constexpr Control order[] = {
      Control::lblPolarizationResult,
      Control::txtAzimuthalModeNumber,
      Control::txtRadialModeNumber,
      Control::txtSubName,
      Control::txtOpenNewFile,
      Control::txtEigenValueUmn,
      Control::txtRealWGDiameter,
      Control::txtFrequency,
      Control::txtScreenSize,
      Control::txtWGRadius,
      Control::txtWGCenterX,
      Control::txtWGCenterY,
      Control::lblCutoff,
      Control::lblWGwavelength,
      Control::txtPhase,
      Control::txtDistance,
  };
  for (Control c : order) SetText(c, "");
}

// The wavelength step from the strict numbers of the diameter, eigenvalue and frequency
// boxes. Each operation that can fail ends the step at once, with what was stored before
// it kept; the message names the cause.
std::optional<Failure> MainFormModel::WavelengthStep() {
  const std::optional<double> d = StrictNumber(Text(Control::txtRealWGDiameter));
  if (!d) return InputFailure("Real WG Diameter", "Real WG Diameter is not a number");
  const std::optional<double> u = StrictNumber(Text(Control::txtEigenValueUmn));
  if (!u) {
    // Emptied by the lookup: say why rather than that the empty text is no number.
    if (Text(Control::txtEigenValueUmn).empty() && lastLookup_ &&
        !ModeEigenValue(lastLookup_->family, lastLookup_->m, lastLookup_->n)) {
      return NoEigenValueFailure(lastLookup_->family, lastLookup_->m, lastLookup_->n);
    }
    return InputFailure("Eigen Value Umn", "Eigen Value Umn is not a number");
  }
  if (*u == 0.0) return InputFailure("Eigen Value Umn", "Eigen Value Umn is zero");
  const double cutoff = CutoffWavelengthMm(*d, *u);
  if (!std::isfinite(cutoff)) return InputFailure("Eigen Value Umn", "Cutoff wavelength is out of range");
  params_.Cutoff = cutoff;

  const std::optional<double> f = StrictNumber(Text(Control::txtFrequency));
  if (!f) return InputFailure("Frequency", "Frequency is not a number");
  if (*f == 0.0) return InputFailure("Frequency", "Frequency is zero");
  const double lambda = FreeSpaceWavelengthMm(*f);
  if (!std::isfinite(lambda)) return InputFailure("Frequency", "Free-space wavelength is out of range");
  params_.FreeSpaceWavelength = lambda;

  if (cutoff < lambda) {
    wgWavelengthColour_ = kEvanescentBlue;
    if (observer_) observer_->ControlChanged(Control::lblWGwavelength);
    SetText(Control::lblWGwavelength, "Evanecent Wave");
    const std::optional<std::string> cutoffText = SingleLabelText(cutoff);
    if (!cutoffText) return InputFailure("Eigen Value Umn", "Cutoff wavelength is out of range");
    SetText(Control::lblCutoff, *cutoffText);
  } else if (cutoff > lambda) {
    wgWavelengthColour_ = kBlack;
    if (observer_) observer_->ControlChanged(Control::lblWGwavelength);
    const std::optional<double> guide = GuideWavelengthMm(lambda, cutoff);
    if (!guide) return InputFailure("Frequency", "Negative value under the square root of the guide wavelength");
    const double wgWavelength = *guide;
    if (!std::isfinite(wgWavelength)) return InputFailure("Frequency", "Guide wavelength is out of range");
    params_.WGWavelength = wgWavelength;
    const std::optional<std::string> wgText = SingleLabelText(wgWavelength);
    if (!wgText) return InputFailure("Frequency", "Guide wavelength is out of range");
    SetText(Control::lblWGwavelength, *wgText);
    const std::optional<std::string> cutoffText = SingleLabelText(cutoff);
    if (!cutoffText) return InputFailure("Eigen Value Umn", "Cutoff wavelength is out of range");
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

void MainFormModel::SetProgressColour(Rgb colour) { progress_.SetColour(colour); }

void MainFormModel::ShowProgress(double percent) {
  const double cutoff = params_.Cutoff.Number();
  const double lambda = params_.FreeSpaceWavelength.Number();
  std::string text;
  if (cutoff > lambda) {
    text = ValueText(params_.Polarization) + ValueText(params_.ComponentName) + " " + PercentText(percent) + "%";
  } else if (cutoff < lambda) {
    text = "Evanecent Wave";
  }
  progress_.ShowProgress(std::move(text), percent);
}

void MainFormModel::ClearProgress() { progress_.Clear(); }

void MainFormModel::ShowMessage(std::string_view text, Rgb colour) { progress_.ShowMessage(text, colour); }

void MainFormModel::Succeed(std::string message, std::vector<std::filesystem::path> files) {
  progress_.ClearFailure();
  outcome_ = CommandOutcome{std::nullopt, std::move(message), std::move(files)};
  if (observer_ && !outcome_.files.empty()) observer_->FilesWritten(outcome_.files);
}

void MainFormModel::Fail(Failure failure, bool showInProgressBox) {
  if (showInProgressBox) ShowMessage(failure.message);
  outcome_ = CommandOutcome{std::move(failure), {}, {}};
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
  // The observer of the progress display may answer the user from here (the window does);
  // a stop asked for meanwhile unwinds the run on this, the calling, thread.
  void ColumnDone(const GeneratorSpec& /*g*/, double percent) override {
    model_.ShowProgress(percent);
    StopWhenAsked();
  }
  void GeneratorFinished(const GeneratorSpec& /*g*/) override {
    model_.ClearProgress();
    StopWhenAsked();
  }

 private:
  void StopWhenAsked() const {
    if (model_.stopRequested_) throw RunStopped();
  }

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

void MainFormModel::StopCalculation() {
  if (running_) stopRequested_ = true;
}

void MainFormModel::RunCalculation() {
  // The window answers the user while a run reports; nothing it does starts another.
  if (running_) return;
  // However the command ends, the window hears of it once, no longer running.
  struct Ended {
    MainFormModel& model;
    ~Ended() {
      model.running_ = false;
      model.stopRequested_ = false;
      if (model.observer_) model.observer_->CalculationEnded();
    }
  } ended{*this};
  running_ = true;
  stopRequested_ = false;
  lastRun_.reset();
  lastPower_.reset();
  lastRotatingPower_.clear();
  std::optional<ParameterFileContent> save;
  if (saveWithRun_) {
    // Auto Save's steps, before the run reads any box; its file goes out with the run's.
    ComposeParameterFileName();
    RefreshEigenValue();
    save = files_.PrepareParameterFile();
    if (!save) return;
  }
  ComposeParameterFileName();

  // Load the parameter set from the window; the calculation reads the eigenvalue as a number.
  GatherBoxes(EigenValueAs::Number);

  // An empty diameter or frequency box ends the command silently.
  if (Text(Control::txtRealWGDiameter).empty() || Text(Control::txtFrequency).empty()) {
    Fail(InputFailure(Text(Control::txtRealWGDiameter).empty() ? "Real WG Diameter" : "Frequency",
                      "Real WG Diameter or Frequency is empty"),
         false);
    return;
  }
  if (std::optional<Failure> error = WavelengthStep()) {
    Fail(*error);
    return;
  }
  // Cut off: the red report, no lookup and no file. Propagating, for the calculation,
  // means λc >= λ, so the exact-equality case runs the generators with the Beta held before.
  if (params_.Cutoff.Number() < params_.FreeSpaceWavelength.Number()) {
    SetProgressColour(kRed);
    ShowProgress(0);
    outcome_ = CommandOutcome{RefusedFailure("Evanecent Wave: the mode is cut off at this frequency"), {}, {}};
    return;
  }

  RefreshEigenValue();
  // The phase factor takes phase and distance from the boxes, strictly, not from the set.
  const std::optional<double> phase = StrictNumber(Text(Control::txtPhase));
  if (!phase) {
    Fail(InputFailure("Phase", "Phase is not a number"));
    return;
  }
  params_.PhaseRadians = (*phase * kPi) / 180.0;
  const std::optional<double> distance = StrictNumber(Text(Control::txtDistance));
  if (!distance) {
    Fail(InputFailure("Distance", "Distance is not a number"));
    return;
  }
  const double angle = (*distance * params_.Beta.Number()) + params_.PhaseRadians;
  params_.PhaseCos = std::cos(angle);
  params_.PhaseSin = std::sin(angle);

  const std::string polarization = ValueText(params_.Polarization);
  if (GeneratorsOf(polarization).empty()) {
    // Any other polarization text runs nothing, without a message in the window.
    Fail(InputFailure("Polarization", "Polarization \"" + polarization + "\" is none of " + PolarizationCodesText()),
         false);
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
  if (std::optional<Failure> error = CheckFieldRun(in)) {
    Fail(*error);
    return;
  }
  if (std::optional<Failure> zero = ZeroFieldRefusal(in.polarization, in.m, in.n)) {
    Fail(*zero);
    return;
  }

  RunFieldMapsOf(in, save);
}

namespace {

// The argument of the generators' last Bessel evaluation: x = (u r) / R at the last inside
// point in column-major order (i the column, j the row), with r and x computed as the
// generators compute them; u, the argument of the mode constants' evaluations, when no point
// is inside. Each column is searched from the top of its chord, a row beyond it, downwards:
// the exact test decides, the chord only keeps the search short.
double LastBesselArgument(const FieldRunInputs& in, int n) {
  const auto index = [n](double v) { return static_cast<int>(std::clamp(v, -1.0, static_cast<double>(n))); };
  const int lastColumn = std::min(n - 1, index(std::floor(in.centerX + in.radius + 1.0)));
  const int firstColumn = std::max(0, index(std::ceil(in.centerX - in.radius - 1.0)));
  for (int i = lastColumn; i >= firstColumn; --i) {
    const double dx = static_cast<double>(i) - in.centerX;
    const double reach = std::fabs(dx) >= in.radius ? 1.0 : std::sqrt(in.radius * in.radius - dx * dx) + 1.0;
    const int top = std::min(n - 1, index(std::floor(in.centerY + reach)));
    const int bottom = std::max(0, index(std::ceil(in.centerY - reach)));
    for (int j = top; j >= bottom; --j) {
      const double dy = static_cast<double>(j) - in.centerY;
      const double r = std::sqrt(dx * dx + dy * dy);
      if (!(r > in.radius)) return (in.u * r) / in.radius;
    }
  }
  return in.u;
}

}  // namespace

void MainFormModel::RunFieldMapsOf(const FieldRunInputs& in, const std::optional<ParameterFileContent>& save) {
  CalculationProgress progress(*this, in.u, FreeSpaceWaveNumber(in.frequencyGHz));
  RunSessionOptions options = runOptions_;
  options.folder = workingDirectory_;
  options.threads = threads_;
  options.waitForOtherRuns = waitForOtherRuns_;
  options.keepValues = keepLastRun_;
  options.checkPower = checkPower_;
  options.parameterFile = save;
  const RunSessionOutcome run = RunFieldSession(in, options, progress, params_.BesselResult);
  if (run.failure) {
    Fail(*run.failure);
    return;
  }
  lastRun_ = run.record;
  lastPower_ = run.power;
  lastRotatingPower_ = run.rotatingPower;
  params_.BesselArgument = LastBesselArgument(in, *GridLastIndex(in.screenSize) + 1);
  Succeed("Wrote " + std::to_string(run.fieldFiles) + " field files", run.files);
  if (lastPower_) {
    const BoxMessage report = PowerReport(*lastPower_);
    ShowMessage(report.text, report.colour);
  }
}

void MainFormModel::ExportLastRun(ExportFormats formats) { ExportLastRun(formats, std::nullopt); }

void MainFormModel::ExportLastRun(ExportFormats formats, std::optional<Rotation> rotation) {
  if (!lastRun_) {
    Fail(RefusedFailure("No complete calculation to export"));
    return;
  }
  const RunSessionOutcome exported = ExportDoneRun(*lastRun_, formats, rotation, workingDirectory_, threads_);
  if (exported.failure) {
    if (observer_ && !exported.files.empty()) observer_->FilesWritten(exported.files);
    Fail(*exported.failure);
    return;
  }
  Succeed(ExportedMessage(exported.files), exported.files);
  ShowMessage(outcome_.done, kBlack);
  // The rotating mode's own check, as a run with a rotating mode keeps it.
  if (rotation && !exported.rotatingPower.empty()) {
    lastRotatingPower_ = std::string(RotationName(*rotation)) + "-rotating " + exported.rotatingPower;
  }
}

// ---------------------------------------------------------------------------------------
// Parameter files

void MainFormModel::ComposeParameterFileName() { files_.ComposeName(); }
void MainFormModel::AutoSave() { files_.AutoSave(); }
void MainFormModel::SaveAs() { files_.SaveAs(); }
void MainFormModel::ReadParameterFile(OpenFrom from) { files_.Open(from); }

// ---------------------------------------------------------------------------------------
// Dispatch and the platform

void MainFormModel::ToolbarButton(std::string_view key) {
  if (const Command* command = FindToolbarKey(key)) RunCommand(*command, *this, {.from = CommandPlace::Toolbar});
}

void MainFormModel::OpenHelp() {
  if (shell_) shell_->OpenHelp();
}

void MainFormModel::ShowAbout() {
  if (shell_) shell_->ShowAbout();
}

void MainFormModel::Quit() {
  // The run unwinds at its next report, once the window hands the thread back.
  StopCalculation();
  if (shell_) shell_->Quit();
}

}  // namespace tavora
