/*
 * Turns the words after calc and run into checked options and hands them to Calculate or
 * CalculateFiles. Both commands take the same path: ParseArgs with the command's table, the help
 * if asked for, ReadRunOptions and CheckOutputFolder for what they share, then WithPreview around
 * the calculation. The calc command also gathers a CalcRequest of plain texts, while run passes on
 * its parameter files. The whole path lies inside ReportingUsageErrors, so a check that throws
 * UsageError ends the command with exit status 2 before the calculation starts.
 */
#include "cli/calccommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <iostream>
#include <memory>
#include <ostream>

#include "cli/args.h"
#include "cli/calculate.h"
#include "cli/previewpicture.h"
#include "cli/runreport.h"
#include "common/numtext.h"
#include "common/polarization.h"
#include "fieldrecord/exports.h"
#include "modemath/widetable.h"

namespace tavora::cli {
namespace {

// OptionSpec keeps only a string_view of its help, so the composed text needs an owner that
// outlives the table. The local static is built at the first call, while kCalcOptions is being
// initialised, and stays until the program exits.
const std::string& PolarizationHelp() {
  static const std::string help = "polarization picked in the list: " + PolarizationCodesText();
  return help;
}

// Not constexpr: the --pol and --export help come from their tables.
const OptionSpec kCalcOptions[] = {
    {"pol", true, "CODE", PolarizationHelp()},
    {"m", true, "M", "azimuthal mode number"},
    {"n", true, "N", "radial mode number"},
    {"diameter", true, "MM", "real waveguide diameter in mm"},
    {"frequency", true, "GHZ", "frequency in GHz"},
    {"grid", true, "N", "screen size: the grid is N x N"},
    {"radius", true, "R", "waveguide radius in grid cells"},
    {"cx", true, "X", "waveguide centre column in grid cells"},
    {"cy", true, "Y", "waveguide centre row in grid cells"},
    {"phase", true, "DEG", "phase lag in degrees (default 0; --phase=-45 for a negative value)"},
    {"distance", true, "MM", "propagation distance in mm (default 0)"},
    {"sub", true, "NAME", "sub name, the end of the file names"},
    {"eigen", true, "U", "eigenvalue of a mode beyond the tables (below); 'auto': the lookup, or refused"},
    {"out", true, "DIR", "folder for the files (default: the current directory)"},
    {"save", false, "", "Auto Save before the calculation, the parameter file published with its files"},
    {"threads", true, "T", "threads for the field maps (default: as many as the grid keeps busy, up to every core)"},
    {"preview", false, "", "also draw the field as a PNG beside the field files (ote11.png)"},
    {"export", true, "LIST", ExportOptionHelp()},
    {"phases", true, "K", "also K phases of the run as ote11.pvd of .vti frames (ParaView plays them)"},
    {"volume", true, "LENGTH,K", "also the maps at K distances over LENGTH mm as one .vti (ote11.volume.vti)"},
    {"no-wait", false, "", "fail at once when another run is writing the same names in DIR"},
    {"rotating", true, "co|counter", "also the rotating mode (O +- jX)/sqrt2 as <name>.co.* or <name>.counter.*"},
    {"help", false, "", "show this text"},
};

// ReadRunOptions serves this table and kCalcOptions alike, so an option in both must keep one name
// and meaning. An option that a table lacks is refused by the parser and therefore reads as not
// given, as --name-from-file does for calc.
const OptionSpec kRunOptions[] = {
    {"out", true, "DIR", "folder for the field files (default: the current directory)"},
    {"name-from-file", false, "", "name each file's outputs after it (sweep/f10.pfc -> DIR/f10.ex ...)"},
    {"report", true, "FILE", "append a JSON line per parameter file to FILE as each one ends (below)"},
    {"threads", true, "T", "threads for the field maps (default: as many as the grid keeps busy, up to every core)"},
    {"preview", false, "", "also draw the field as a PNG beside the field files (ote11.png)"},
    {"export", true, "LIST", ExportOptionHelp()},
    {"phases", true, "K", "also K phases of the run as ote11.pvd of .vti frames (ParaView plays them)"},
    {"volume", true, "LENGTH,K", "also the maps at K distances over LENGTH mm as one .vti (ote11.volume.vti)"},
    {"no-wait", false, "", "fail at once when another run is writing the same names in DIR"},
    {"rotating", true, "co|counter", "also the rotating mode (O +- jX)/sqrt2 as <name>.co.* or <name>.counter.*"},
    {"help", false, "", "show this text"},
};

// Progress goes to stderr only when a person is watching it.
std::ostream* ProgressStream(std::ostream& err) {
  // The address is compared first because isatty tells about descriptor 2, not about err: a
  // caller's own stream gets no progress even when the tool runs in a terminal. A null stream
  // turns the progress line off.
  return (&err == &std::cerr && ::isatty(STDERR_FILENO)) ? &err : nullptr;
}

// --phases K and --volume LENGTH,K: the exports that turn the run's maps by phase factors.
void ReadSeriesOptions(const ParsedArgs& args, ExportFormats& exports) {
  if (std::optional<double> phases = NumberOption(args, "phases")) {
    // Written as a negated range so that a NaN, for which every comparison is false, is refused
    // too. What remains is whole and in range, 2 or 24 but not 2.5, if the limit allows it, so the
    // cast to int below loses nothing.
    if (!(*phases >= 2 && *phases <= kMaxPhaseFrames) || *phases != std::floor(*phases)) {
      throw UsageError("--phases must be a whole number of frames from 2 to " + std::to_string(kMaxPhaseFrames));
    }
    exports.SetPhases(static_cast<int>(*phases));
  }
  if (std::optional<std::string> volume = args.Get("volume")) {
    const std::size_t comma = volume->find(',');
    // Without a comma both halves stay empty and end in the one message about the form. "100,5"
    // gives a length of 100 and 5 slices; in "100,5,7" the second half is "5,7", which is no
    // number.
    const std::optional<double> length =
        comma == std::string::npos ? std::nullopt : StrictNumber(std::string_view(*volume).substr(0, comma));
    const std::optional<double> slices =
        comma == std::string::npos ? std::nullopt : StrictNumber(std::string_view(*volume).substr(comma + 1));
    if (!length || !slices) {
      throw UsageError("--volume takes LENGTH,K: the length along the guide in mm and the number of slices, not '" +
                       *volume + "'");
    }
    // The negated test refuses a NaN along with zero and negative lengths; an infinity passes it
    // and needs the second test.
    if (!(*length > 0) || !std::isfinite(*length)) throw UsageError("--volume: the length must be above 0 mm");
    if (!(*slices >= 2 && *slices <= kMaxVolumeSlices) || *slices != std::floor(*slices)) {
      throw UsageError("--volume: the slices must be a whole number from 2 to " + std::to_string(kMaxVolumeSlices));
    }
    exports.SetVolume({*length, static_cast<int>(*slices)});
  }
}

RunOptions ReadRunOptions(const ParsedArgs& args, std::ostream& err) {
  RunOptions options;
  if (std::optional<std::string> out = args.Get("out")) {
    if (out->empty()) throw UsageError("--out needs a folder");
    options.outDir = *out;
  }
  if (std::optional<double> threads = NumberOption(args, "threads")) {
    // The range comes first because converting a negative or too large double to unsigned is
    // undefined. 2.5 is in range but is cut to 2 by the cast, differs from it and is refused.
    if (*threads < 0 || *threads > 1024 || *threads != static_cast<double>(static_cast<unsigned>(*threads))) {
      throw UsageError("--threads must be a whole number from 0 to 1024");
    }
    options.threads = static_cast<unsigned>(*threads);
  }
  options.progress = ProgressStream(err);
  if (std::optional<std::string> list = args.Get("export")) {
    std::string error;
    const std::optional<ExportFormats> formats = ParseExportFormats(*list, error);
    if (!formats) throw UsageError(error);
    options.exports = *formats;
  }
  // Must follow the --export block, which replaces options.exports as a whole and would wipe out
  // the phases and the volume set here. The --rotating check below in turn needs the exports
  // complete.
  ReadSeriesOptions(args, options.exports);
  options.waitForOtherRuns = !args.Has("no-wait");
  options.nameFromFile = args.Has("name-from-file");
  // Asked before the run, so that a build without the painter refuses at once instead of after the
  // calculation.
  if (args.Has("preview") && !PreviewAvailable()) {
    throw UsageError("--preview needs Qt 6 Gui, and this tavora-calc was built without it");
  }
  if (std::optional<std::string> rotating = args.Get("rotating")) {
    options.rotation = ParseRotation(*rotating);
    if (!options.rotation) throw UsageError("--rotating takes co or counter, not '" + *rotating + "'");
    if (!args.Has("preview") && !options.exports.Any()) {
      throw UsageError(
          "--rotating writes the rotating mode's preview and exports: give --preview, --export, --phases or --volume");
    }
  }
  return options;
}

// Runs a calculation command with the preview painter it asks for.
template <typename Command>
int WithPreview(const ParsedArgs& args, RunOptions options, Command command) {
  // Owns the painter while the command runs, as options.preview is only a raw pointer to it. The
  // options are taken by value, so the caller's copy never holds a pointer to a painter that is
  // gone.
  std::unique_ptr<PreviewPainter> painter;
  if (args.Has("preview")) {
    painter = std::make_unique<PreviewPainter>();
    options.preview = painter.get();
  }
  return command(options);
}

// --eigen=auto: the eigenvalue the box looks up (the built-in table's, else the wide table's
// below 100), so nothing is typed; refused when there is none.
void CheckAutoEigenValue(const CalcRequest& request) {
  // Only checks that the lookup has an answer; the value found is not kept. The caller then clears
  // the typed eigenvalue and leaves the lookup to the model.
  const std::optional<double> m = StrictNumber(request.m), n = StrictNumber(request.n);
  const std::optional<std::size_t> code = PolarizationIndex(request.polarization);
  if (!code || !m || !n) throw UsageError("--eigen=auto needs whole numbers --m and --n");
  const ModeFamily family = kPolarizations[*code].family;
  if (!ModeEigenValue(family, *m, *n)) {
    throw UsageError("--eigen=auto: " + NoEigenValueMessage(family, *m, *n));
  }
}

void CheckOutputFolder(const RunOptions& options) {
  std::error_code ec;
  // With the error_code form a folder that is missing or cannot be examined gives false instead of
  // an exception, and so ends in the same usage error. The folder is not created.
  if (!std::filesystem::is_directory(options.outDir, ec)) {
    throw UsageError("--out " + options.outDir.string() + " is not a folder");
  }
}

// The standard output and error are one open file: a terminal, or a log taking both (a batch
// job's output file, 2>&1).
bool StdoutIsStderr() {
  // The word struct is needed, since stat is also the name of a function.
  struct stat o {
  }, e{};
  // Device and inode together identify a file, so 2>&1 gives two equal pairs. If either fstat
  // fails, as on a closed descriptor, the answer is false.
  return ::fstat(STDOUT_FILENO, &o) == 0 && ::fstat(STDERR_FILENO, &e) == 0 && o.st_dev == e.st_dev &&
         o.st_ino == e.st_ino;
}

}  // namespace

int RunCalcCommand(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  return ReportingUsageErrors("calc", err, [&]() -> int {
    const ParsedArgs args = ParseArgs(words, kCalcOptions);
    // Comes after the parsing, so an unknown option beside --help is still an error, but before
    // the required options, so --help can stand alone.
    if (args.Has("help")) {
      out << "usage: tavora-calc calc --pol CODE --m M --n N --diameter MM --frequency GHZ --grid N\n"
             "                        --radius R --cx X --cy Y [options]\n\n"
          << OptionsHelp(kCalcOptions)
          << "\nOTE: HZ goes with cos(m phi), XTE: HZ with sin(m phi), OTM: EZ with sin(m phi), XTM: EZ\n"
             "with cos(m phi); with m = 0 the sin variants are zero everywhere and refused (TE0n is OTE,\n"
             "TM0n is XTM). The eigenvalue is looked up as the window does: the built-in table (u below\n"
             "50), else the wide table (u below 100). --eigen U is for a mode that neither holds: for a\n"
             "tabulated mode a different U is refused, as Calculation looks the table up again.\n"
             "With --save, 'tavora-calc run' of the saved file writes the same field files.\n"
             "\nEach text goes into its box as typed in the window. Writes the five field files, the\n"
             "preview and the exports asked for, all published together once complete (a failed or\n"
             "stopped run leaves the previous files of that name whole), and prints the unit-power check.\n"
             "A run waits while another one writes the same names in DIR (--no-wait: fails instead).\n"
             "Exit status 0 when they were written, 1 when the calculation or a file failed, 2 for bad\n"
             "arguments, 128 + the signal's number when stopped by SIGINT, SIGTERM or SIGHUP.\n";
      return kExitSuccess;
    }
    if (!args.Positional().empty()) throw UsageError("unexpected argument '" + args.Positional().front() + "'");
    CalcRequest request;
    // Tests whether the option was given, not what it holds: --m= passes here as an empty text.
    const auto required = [&](std::string_view name) {
      std::optional<std::string> v = args.Get(name);
      if (!v) throw UsageError("--" + std::string(name) + " is required");
      return *v;
    };
    request.polarization = required("pol");
    // Checked here because EnterRequest picks the list entry equal to this text and, with no
    // match, would go on without picking one.
    if (!PolarizationIndex(request.polarization)) throw UsageError("--pol must be " + PolarizationCodesText());
    request.m = required("m");
    request.n = required("n");
    request.diameter = required("diameter");
    request.frequency = required("frequency");
    request.grid = required("grid");
    request.radius = required("radius");
    request.centerX = required("cx");
    request.centerY = required("cy");
    request.phase = args.Get("phase").value_or("0");
    request.distance = args.Get("distance").value_or("0");
    request.subName = args.Get("sub").value_or("");
    // The sub name ends the files' names; it must not take them out of --out.
    if (request.subName.find('/') != std::string::npos) {
      throw UsageError("--sub must not hold a '/': the files stay in the --out folder");
    }
    request.eigenValue = args.Get("eigen");
    // An absent --eigen compares unequal to "auto" and goes to TypedEigenValueRefusal, which has
    // no objection when there is no typed value.
    if (request.eigenValue == "auto") {
      CheckAutoEigenValue(request);
      // EnterRequest writes the eigenvalue box only when a value is present, so the word "auto"
      // must not stay here.
      request.eigenValue.reset();
    } else if (std::optional<std::string> refusal = TypedEigenValueRefusal(request, "--eigen")) {
      throw UsageError(*refusal);
    }
    // An m that is no number gives an empty optional, which is unequal to 0.0 and passes this
    // test. The check stands here and not in ReadRunOptions because the run command has no --m to
    // look at.
    if (args.Has("rotating") && StrictNumber(request.m) == 0.0) {
      throw UsageError("--rotating needs m >= 1: a mode with m = 0 has one angular variant");
    }
    request.save = args.Has("save");
    const RunOptions options = ReadRunOptions(args, err);
    CheckOutputFolder(options);
    // The lambda has to pass on o, the copy in which WithPreview set the painter; the options
    // outside have none.
    return WithPreview(args, options, [&](const RunOptions& o) { return Calculate(request, o, out, err); });
  });
}

int RunRunCommand(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  return ReportingUsageErrors("run", err, [&]() -> int {
    const ParsedArgs args = ParseArgs(words, kRunOptions);
    if (args.Has("help")) {
      out << "usage: tavora-calc run [--out DIR] [--report FILE] [--preview] [--export LIST] FILE.pfc...\n\n"
          << OptionsHelp(kRunOptions)
          << "\nOpens each parameter file as the window's Open does and runs Calculation; the field\n"
             "files take the composed name in DIR, or with --name-from-file the parameter file's own name\n"
             "(use it for sweeps: files that differ only in frequency compose the same name). One line per\n"
             "file: the files written and the unit-power check, or why it failed; each line is flushed as\n"
             "its file ends. A failure also goes to stderr, unless stdout and stderr are the same file.\n"
             "With --name-from-file and no --threads, grids up to 512 run several at once, one thread\n"
             "each, the lines still in the files' order.\n"
             "--report FILE appends one JSON object a line per parameter file as it ends, in this order:\n"
             "file, status (ok or failed), name, outputs, unit_power (W, or null), power_ok, message. A\n"
             "stopped run leaves the lines of the files it finished; the files to run again are those of\n"
             "the sweep without an ok line. Several runs may append to one report on a local disk.\n"
             "Exit status 1 if any file failed, 2 for bad arguments, 128 + the signal's number when\n"
             "stopped by SIGINT, SIGTERM or SIGHUP.\n";
      return kExitSuccess;
    }
    if (args.Positional().empty()) throw UsageError("no parameter file given");
    RunOptions options = ReadRunOptions(args, err);
    CheckOutputFolder(options);
    // False only when the caller passed the real cout and cerr and both lead to one file. With ">
    // log 2>&1" a failure then appears once in the log; with "> log" alone it goes to the log and
    // to the terminal. For other streams the descriptors say nothing, so the failure is written to
    // both.
    options.failuresOnStderr = !(&out == &std::cout && &err == &std::cerr && StdoutIsStderr());
    // Opened before any run, so that no work goes unreported.
    const std::optional<std::string> reportPath = args.Get("report");
    if (reportPath && reportPath->empty()) throw UsageError("--report needs a file");
    Failure failure;
    std::optional<RunReport> report = reportPath ? RunReport::Open(*reportPath, failure) : std::nullopt;
    // A report that cannot be opened counts as a bad argument: exit status 2, with no parameter
    // file run.
    if (reportPath && !report) throw UsageError(failure.message);
    // A pointer to the local report, which outlives the WithPreview call below; the copies of the
    // options made there all write to this one report.
    if (report) options.report = &*report;
    return WithPreview(args, options,
                       [&](const RunOptions& o) { return CalculateFiles(args.Positional(), o, out, err); });
  });
}

}  // namespace tavora::cli
