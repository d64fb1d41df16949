#pragma once
// The calculations of tavora-calc: each acts as a freshly started window in which the user
// fills the boxes (calc) or opens a parameter file from the menu (run), then starts
// Calculation with the output folder as the current directory.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace tavora::cli {

struct CalcRequest {
  std::string polarization;  // picked in the list: OTE, OTM, XTE or XTM
  std::string m, n, diameter, frequency, grid, radius, centerX, centerY;
  std::string phase = "0";
  std::string distance = "0";
  std::string subName;
  std::optional<std::string> eigenValue;  // typed into the eigenvalue box after the rest
  bool save = false;                      // Auto Save before the calculation
};

struct RunOptions {
  std::filesystem::path outDir = ".";
  unsigned threads = 0;     // 0: every core
  std::ostream* progress = nullptr;  // where progress goes, if anywhere (a terminal)
};

// Exit status 0 when the five field files were written; 1 otherwise, with the message on err.
int Calculate(const CalcRequest& request, const RunOptions& options, std::ostream& out, std::ostream& err);

// For each parameter file: opened from the menu, then Calculation. One line per file on out.
// Exit status 1 if any file failed.
int CalculateFiles(const std::vector<std::string>& files, const RunOptions& options, std::ostream& out,
                   std::ostream& err);

}  // namespace tavora::cli
