/*
 * Runs one parameter file through a fresh MainFormModel, with a dialog that answers with the given
 * path and an observer that passes progress on. Opening the file comes first; only if that
 * succeeds is the name composed and checked, and only an accepted name reaches the calculation.
 * The result is copied out of the model, which ends with the call. The map of earlier names is
 * only read here, so adding a finished run's name is left to the caller.
 */
#include "app/parameterrun.h"

#include <cctype>

#include "app/mainform.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

// The open dialog of a scripted run: it chooses the one file it was given.
class ChosenFile : public FileOpenDialog {
 public:
  explicit ChosenFile(std::string path) : path_(std::move(path)) {}
  std::optional<std::string> Show(const FileDialogRequest& /*request*/) override { return path_; }

 private:
  std::string path_;
};

// Hands every change of the progress box on.
class ProgressForwarder : public ModelObserver {
 public:
  ProgressForwarder(const MainFormModel& model, const std::function<void(const ProgressBox&)>& progress)
      : model_(model), progress_(progress) {}
  void ProgressChanged() override {
    // Calling an empty std::function throws, so a run without a progress callback is skipped here.
    if (progress_) progress_(model_.Progress());
  }

 private:
  // Both members are references: the model and the caller's options must outlive this object.
  const MainFormModel& model_;
  const std::function<void(const ProgressBox&)>& progress_;
};

}  // namespace

void ConfigureForRuns(MainFormModel& model, const ParameterRunOptions& options) {
  model.SetWorkingDirectory(options.folder);
  model.SetThreads(options.threads);
  model.SetWaitForOtherRuns(options.waitForOtherRuns);
  // The values of a run are kept only for its companions; the power check is summed as the
  // run streams by.
  model.SetCheckPower(true);
  model.SetRunExports(options.exports);
  model.SetRunPicture(options.picture);
  model.SetRunRotation(options.rotation);
}

std::string NameFromFile(const std::string& file) {
  std::string name = fs::path(file).filename().string();
  const std::string ext = ".pfc";
  // Guards the subtraction below from wrapping for names shorter than the extension. The match
  // ignores case: F10.PFC and F10 both give F10.pfc.
  if (name.size() > ext.size()) {
    std::string tail = name.substr(name.size() - ext.size());
    // tolower is undefined for negative values, which a plain char may hold for non-ASCII bytes.
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ext) name.resize(name.size() - ext.size());
  }
  return name + ext;
}

ParameterRun RunParameterFile(const std::string& file, const ParameterRunOptions& options,
                              const std::map<std::string, std::string>* earlier) {
  MainFormModel model;
  ConfigureForRuns(model, options);
  ProgressForwarder progress(model, options.progress);
  model.SetObserver(&progress);
  // The dialog hands back a full path, as the window's dialog does.
  std::error_code ec;
  // The error_code form reports failure without throwing; the path is then used as it was given.
  const fs::path full = fs::absolute(file, ec);
  ChosenFile dialog(ec ? file : full.string());
  model.SetFileOpenDialog(&dialog);

  model.ReadParameterFile(MainFormModel::OpenFrom::Menu);
  ParameterRun run;
  std::optional<Failure> refusal;
  if (model.LastOutcome().Ok()) {
    model.ComposeParameterFileName();
    run.name = options.nameFromFile ? NameFromFile(file) : model.Text(Control::txtOpenNewFile);
    // Without a map this iterator is a mere default; the test of earlier below comes first, so it
    // is never compared.
    const auto before = earlier ? earlier->find(run.name) : std::map<std::string, std::string>::const_iterator{};
    if (run.name.find('/') != std::string::npos) {
      refusal =
          RefusedFailure("its composed name " + run.name + " holds a folder; field files stay in the output folder");
    } else if (earlier && before != earlier->end()) {
      refusal = RefusedFailure("its files (" + run.name.substr(0, run.name.size() - 4) + ".*) would replace those of " +
                               before->second + " in this run" +
                               (options.nameFromFile ? "" : "; --name-from-file names each run after its file"));
    } else {
      // Replaces the composed name just before the calculation.
      if (options.nameFromFile) model.SetFieldFileName(run.name);
      model.RunCalculation();
    }
  }
  const CommandOutcome& outcome = model.LastOutcome();
  // A refusal here means the calculation was not started, so the model's last outcome does not
  // tell of it and the refusal takes precedence.
  run.failure = refusal ? refusal : outcome.failure;
  if (run.Ok()) {
    run.files = outcome.files;
    run.power = model.LastPowerCheck();
    run.rotatingPower = model.LastRotatingPower();
  }
  return run;
}

}  // namespace tavora
