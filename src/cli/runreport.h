#pragma once
// The machine-readable report of `run --report FILE`: one JSON object a line per parameter
// file, written and flushed as that file's run ends, so that a sweep stopped by a scheduler
// (a time limit, scancel) still leaves the lines of every file it finished, and a script can
// tell the files that are done from those to run again without parsing the human lines.
//
// A line, its keys always in this order:
//   {"file":"sweep/f10.pfc","status":"ok","name":"f10","outputs":["out/f10.ex",...],
//    "unit_power":0.9971,"power_ok":true,"message":"unit power: 0.9971 (within 1%)"}
//   {"file":"sweep/bad.pfc","status":"failed","name":"","outputs":[],"unit_power":null,
//    "power_ok":false,"message":"..."}
// unit_power is the power through the guide in W for the normalised 1 W fields.
//
// The file is opened for append: several runs (the tasks of a job array, the processes of
// xargs -P, a resubmission) may share one report, each line reaching it in one write, and a
// later line of a parameter file supersedes an earlier one.

#include <filesystem>
#include <optional>
#include <string>

#include "app/parameterrun.h"
#include "common/failure.h"

namespace tavora::cli {

// The report line of one parameter file's run, without its newline.
std::string ReportLine(const std::string& file, const ParameterRun& run);

class RunReport {
 public:
  // Opens (creates) the report for append; a file that cannot be opened gives a Failure
  // naming it, before any run starts.
  static std::optional<RunReport> Open(const std::filesystem::path& path, Failure& failure);
  RunReport(RunReport&& other) noexcept;
  RunReport& operator=(RunReport&&) = delete;
  RunReport(const RunReport&) = delete;
  ~RunReport();

  // Appends the line of this file's run in one write. False (with the reason in failure)
  // when the line could not be written whole: a full disk, a removed mount.
  bool Write(const std::string& file, const ParameterRun& run, Failure& failure);

 private:
  RunReport(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::filesystem::path path_;
};

}  // namespace tavora::cli
