/*
 * Turns the outcome of one parameter file's run into a line of JSON and appends it to a report on
 * disk. Open yields an object that owns the descriptor until its destructor closes it. Write has
 * ReportLine build the text, adds the newline and hands the line to the system unbuffered.
 */
#include "cli/runreport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "app/statejson.h"
#include "common/numtext.h"

namespace tavora::cli {

std::string ReportLine(const std::string& file, const ParameterRun& run) {
  std::string line = "{\"file\":" + JsonString(file) + ",\"status\":" + (run.Ok() ? "\"ok\"" : "\"failed\"");
  // The name in the output folder without its ".pfc": the stem every output shares.
  std::string name = run.Ok() ? run.name : std::string();
  // The size test comes first because size() - 4 would wrap round on a shorter name; "f10.pfc"
  // becomes "f10", and a failed run's empty name stays empty.
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".pfc") == 0) name.resize(name.size() - 4);
  line += ",\"name\":" + JsonString(name) + ",\"outputs\":[";
  for (std::size_t k = 0; k < run.files.size(); ++k) line += (k ? "," : "") + JsonString(run.files[k].string());
  line += "],\"unit_power\":";
  // JSON has no NaN or infinity, so a power that is not finite is written as null, and power_ok is
  // then false whatever run.power->ok says.
  const bool measured = run.Ok() && run.power && std::isfinite(run.power->power);
  line += measured ? ShortestText(run.power->power) : "null";
  line += std::string(",\"power_ok\":") + (measured && run.power->ok ? "true" : "false");
  std::string message = run.Ok() ? (run.power ? run.power->text : std::string()) : run.failure->message;
  if (run.Ok() && !run.rotatingPower.empty()) message += "; " + run.rotatingPower;
  line += ",\"message\":" + JsonString(message) + "}";
  return line;
}

std::optional<RunReport> RunReport::Open(const std::filesystem::path& path, Failure& failure) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    failure = Failure{FailureKind::File, "--report",
                      "--report " + path.string() + " cannot be opened for writing: " + std::strerror(errno)};
    return std::nullopt;
  }
  return RunReport(fd, path);
}

// The source gives up its descriptor, or its destructor would close the one this object now writes
// to.
RunReport::RunReport(RunReport&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

RunReport::~RunReport() {
  if (fd_ >= 0) ::close(fd_);
}

bool RunReport::Write(const std::string& file, const ParameterRun& run, Failure& failure) {
  const std::string line = ReportLine(file, run) + '\n';
  // One write of the whole line: with O_APPEND, lines of processes sharing the report do
  // not interleave (on a local filesystem). A short write is retried for the rest.
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk.
      failure = FileFailure("Cannot write the report " + path_.string() + ": " + std::strerror(n < 0 ? errno : ENOSPC));
      failure.subject = path_.string();
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace tavora::cli
