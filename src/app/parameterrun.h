#pragma once
// A parameter file run as the window runs it: opened from the File menu, then Calculation,
// with the output folder as the current directory. The tool's run and the Python module's
// run_parameter_file are this, so that both keep the window's semantics of the file.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/afterrun.h"
#include "app/progressbox.h"
#include "common/failure.h"
#include "fieldrecord/exports.h"
#include "fieldrecord/rotating.h"
#include "fieldrecord/unitpower.h"

namespace tavora {

class MainFormModel;

struct ParameterRunOptions {
  std::filesystem::path folder = ".";
  unsigned threads = 0;              // 0: every core
  bool waitForOtherRuns = true;      // another run of the same name: wait for it, or fail at once
  bool nameFromFile = false;         // the outputs take the file's own name (f10.pfc -> f10.ex)
  ExportFormats exports;             // beside the field files
  RunPicture* picture = nullptr;     // a picture beside them, when given
  std::optional<Rotation> rotation;  // the rotating mode's exports and picture too
  // Told of every change of the progress box (a terminal's progress line), or empty.
  std::function<void(const ProgressBox&)> progress;
};

// How one parameter file's run ended.
struct ParameterRun {
  std::optional<Failure> failure;            // nothing when its files were written
  std::vector<std::filesystem::path> files;  // the files written
  std::optional<UnitPowerCheck> power;       // the run's unit-power check
  std::string name;                          // the name its outputs took in the output folder
  std::string rotatingPower;                 // the rotating mode's power line, when asked for
  bool Ok() const { return !failure; }
};

// A freshly made model set for scripted runs with these options (folder, threads, waiting,
// the power check, the companions); the progress observer is the caller's.
void ConfigureForRuns(MainFormModel& model, const ParameterRunOptions& options);

// "sweep/f10.pfc" -> "f10.pfc": the name a run's files take with nameFromFile.
std::string NameFromFile(const std::string& file);

// One parameter file opened from the menu and then Calculation; `earlier` maps the names
// already written in this series of runs to their parameter files (a file whose outputs
// would take one of them fails), or is null. A composed name that holds a folder fails: a
// parameter file from elsewhere must not steer the files out of the output folder.
ParameterRun RunParameterFile(const std::string& file, const ParameterRunOptions& options,
                              const std::map<std::string, std::string>* earlier);

}  // namespace tavora
