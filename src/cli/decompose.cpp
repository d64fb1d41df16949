/*
 * Turns a sampled transverse E field into a CSV table of the guide modes it holds, with the
 * unexplained rest as the last row. RunDecomposeCommand checks the words first, then fills one
 * TransverseFieldGrid from two NumPy files or from one .vti, so that the steps after the reading
 * are the same for both sources. The grid must pass a test for finite values and
 * CheckModeContentGrid before DecomposeModes projects it onto the basis from PropagatingModes. The
 * table goes to out and is flushed before a warning is considered; WarnOfResidual then repeats the
 * projection on altered copies of the grid to rank the causes of a high residual.
 */
#include "cli/decompose.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "cli/args.h"
#include "cli/intensitydecompose.h"
#include "common/numtext.h"
#include "fieldrecord/npyread.h"
#include "fieldrecord/vtiread.h"
#include "modemath/modechart.h"
#include "modemath/modecontent.h"
#include "modemath/wavelengths.h"

namespace tavora::cli {
namespace {

// ParseArgs and OptionsHelp both read this table, so the accepted words and the help text stay in
// step. The second field tells whether a value follows the option; help is the one row without.
// Some rows depend on the source: cell-mm and center are required with NumPy files and refused
// with a .vti.
constexpr OptionSpec kDecomposeOptions[] = {
    // clang-format off
    {"diameter", true, "MM", "real waveguide diameter in mm"},
    {"frequency", true, "GHZ", "frequency in GHz"},
    {"cell-mm", true, "MM", "grid cell width in mm (the exports' D / (2 R)); a .vti gives its spacing"},
    {"center", true, "CX,CY", "the guide's axis in grid cells (column, row), e.g. 255.5,255.5; a .vti gives its origin"},
    {"max-modes", true, "K", "project onto the K mode fields of lowest cutoff (default: every propagating one below u = 100)"},
    {"threads", true, "T", "threads (default: every core)"},
    {"help", false, "", "show this text"},
    // clang-format on
};

// The text repeats figures that the code holds as constants: the 1 % of kResidualWarning and the u
// of 100 of kTableEndU. They are typed by hand here, so a change of either constant needs a change
// of this text.
std::string Usage() {
  return "usage: tavora-calc decompose NAME.ex.npy NAME.ey.npy --diameter MM --frequency GHZ\n"
         "                             --cell-mm MM --center CX,CY [--max-modes K] [--threads T]\n"
         "       tavora-calc decompose NAME.vti --diameter MM --frequency GHZ [--max-modes K] [--threads T]\n"
         "       tavora-calc decompose --intensity IMAGE.npy... --distances Z1,Z2,... --modes LIST ...\n"
         "                             (from intensity images alone: see decompose --intensity --help)\n\n" +
         OptionsHelp(kDecomposeOptions) +
         "\nProjects the transverse E field onto the unit-power modes that propagate at the\n"
         "frequency: TE and TM, both angular variants for m >= 1 (O and X), from the wide table of\n"
         "u below 100. The field is read from\n"
         "  - EX and EY as NumPy grids [i, j] with i along x: --export npy's files or any that\n"
         "    numpy.save writes of complex64 or complex128, little-endian, in C or Fortran order\n"
         "    (Fortran order, as saved for a transposed array, holds the same [i, j] values);\n"
         "  - the EX and EY point arrays (2 components, real and imaginary, Float32 or Float64) of a\n"
         "    VTK ImageData file: --export vtk's .vti or the same image saved again by VTK or\n"
         "    ParaView, appended (raw or base64) or inline (base64 or ascii), uncompressed or\n"
         "    zlib-compressed, UInt32 or UInt64 headers, in one piece or several, little-endian\n"
         "    (lz4, lzma and big-endian files are refused by name). Its spacing is the cell width,\n"
         "    its origin places the axis.\n"
         "The projection is the E-field inner product a_k = <E, e_k> / <e_k, e_k> over the grid points\n"
         "inside the guide (the modes' transverse E are orthogonal, which also separates TE0n from\n"
         "TM1n); a unit-power mode carries |a_k|^2 W. Prints CSV by falling power:\n"
         "  family,m,n,variant,amplitude_re,amplitude_im,power_w,power_fraction\n"
         "and last the residual, the part of E no listed mode explains, as power at 120 pi ohm:\n"
         "  residual,,,,,,power_w,power_fraction\n"
         "The residual counts <E, E> over the whole grid, the points outside the guide's circle\n"
         "included; the fractions are of the total, the modes' powers and the residual.\n"
         "A residual above 1 % comes with a warning on stderr (the CSV on stdout stays as it is)\n"
         "naming the likely causes: the share of the power outside the circle (a diameter or cell\n"
         "width too small, a centre off), the residual with EX and EY swapped (which also shows\n"
         "arrays transposed, [j, i] for [i, j]; this takes a second projection), how many of the\n"
         "propagating modes --max-modes left out, or a field that is no mixture of the guide's modes.\n"
         "A field that is zero at every point gets a warning too.\n"
         "A grid that does not hold the whole guide, or a value of EX or EY that is nan or infinite\n"
         "(the file and its first such point are named), is refused. Writes no file.\n"
         "Exit status 0 when the table is printed (with or without a warning), 1 when a file\n"
         "cannot be read, holds a value that is not a finite number or the grid does not hold the\n"
         "guide, 2 for bad arguments.\n";
}

// Reads an option that must be there and throws UsageError when it is not. The caller uses it
// before a file is opened, so a bad number is reported without waiting for the reading.
double Positive(const ParsedArgs& args, std::string_view name) {
  const std::optional<double> v = NumberOption(args, name);
  if (!v) throw UsageError("--" + std::string(name) + " is required");
  // Negated on purpose: a comparison with nan is false, so nan would slip through v <= 0 but is
  // caught by !(v > 0). That leaves isfinite with plus infinity to refuse.
  if (!(*v > 0.0) || !std::isfinite(*v)) throw UsageError("--" + std::string(name) + " must be above 0");
  return *v;
}

std::string Number(double v) { return ShortNumberText(v); }

// The axis in grid cells from a .vti's origin: the writer put point (0, 0) at -C cell, rounded
// to a double, so -origin / cell comes back within an ulp or two of C. A centre typed with up to
// 12 digits (7.5, 255.5, 31.25) is restored exactly, as its .npy files would be given it.
double CenterFromOrigin(double originMm, double cellMm) {
  // With an origin of -127.75 mm and cells of 0.5 mm the axis is at 127.75 / 0.5 = 255.5 cells.
  const double c = -originMm / cellMm;
  const std::optional<double> typed = StrictNumber(GeneralText(c, 12));
  // The 12-digit value replaces c only within 4 epsilon, a relative 8.9e-16. For c near 255.5 that
  // allows 2.3e-13, enough for the rounding of the division. A centre of 100 / 3 becomes
  // 33.3333333333, off by 3e-11 where only 3e-14 is allowed, so c stays as computed. At c = 0 the
  // tolerance is 0 too, and <= still accepts the equal value.
  return typed && std::fabs(*typed - c) <= 4 * std::numeric_limits<double>::epsilon() * std::fabs(c) ? *typed : c;
}

// The residual above which the table comes with a warning, as a fraction of the total.
constexpr double kResidualWarning = 0.01;
// The wide table's eigenvalues end here; modes of larger u propagate but are in no basis.
constexpr double kTableEndU = 100.0;

// A fraction as a percentage of three significant digits, "13.2 %".
std::string Percent(double fraction) { return GeneralText(100.0 * fraction, 3) + " %"; }

// "OTE22,6 (u = 45.6243)".
std::string ModeName(const GuideMode& mode) {
  return std::string(PolarizationCodeOf(mode)) + std::to_string(mode.m) + "," + std::to_string(mode.n) +
         " (u = " + GeneralText(mode.u, 6) + ")";
}

// Whether the point arrays of a file are all finite: false with the file and the first bad point.
bool Finite(const std::string& file, const char* array, const std::vector<std::complex<double>>& values, int n,
            std::ostream& err) {
  // An empty optional is the good case here. The array name is null for a NumPy file, which holds
  // a single component, and the message then goes straight from the file to the point.
  const std::optional<std::string> bad = FirstNonFinitePoint(values, n);
  if (!bad) return true;
  err << "tavora-calc decompose: " << file << ": "
      << (array ? "in the " + std::string(array) + " array, " : std::string()) << *bad << "; nothing was decomposed\n";
  return false;
}

// Why a table whose residual is high may be wrong, most likely first, checked where it is cheap:
// the power beyond the circle (a diameter or cell size too small, a centre off), the field read
// with EX and EY swapped (a second projection, run only here), the modes left out of the basis.
void WarnOfResidual(const ModeContent& content, const TransverseFieldGrid& grid, double diameter, double frequency,
                    const std::vector<GuideMode>& modes, unsigned threads, std::ostream& err) {
  // A cause goes to likely when a figure supports it and to others when it merely cannot be ruled
  // out. Both lists are printed in the order built, so the order of the blocks below is the order
  // the user reads.
  std::vector<std::string> likely, others;
  {
    // In grid cells: a guide 20 mm across with cells of 0.1 mm gives 20 / 2 / 0.1 = 100.
    const double radius = diameter / 2.0 / grid.cellMm;
    const std::string circle = "the assumed circle (" + Number(diameter) + " mm across: a radius of " +
                               GeneralText(radius, 6) + " cells of " + GeneralText(grid.cellMm, 6) +
                               " mm around column " + Number(grid.centerX) + ", row " + Number(grid.centerY) + ")";
    const std::string outside = content.outsidePowerW > 0.0
                                    ? Percent(content.outsideFraction) + " of the total power (" +
                                          GeneralText(content.outsidePowerW, 4) + " W) lies outside " + circle
                                    : "none of the power lies outside " + circle;
    // The table's own 1 % limit sorts this cause as well: 3 % of the power outside makes it
    // likely, 0.4 % leaves it among the others. The figure is quoted either way.
    if (content.outsideFraction > kResidualWarning) {
      likely.push_back("a diameter or cell size too small for the field, or a centre off: " + outside);
    } else {
      others.push_back("a diameter, cell size or centre that does not match the field (" + outside + ")");
    }
  }
  {
    // Swapping EX and EY and transposing both arrays ([j, i] for [i, j]) are the same mistake
    // seen from the field when the axis lies on the diagonal: the transposed field is the swapped
    // one of the guide's mirror image, itself a sum of its modes. Off the diagonal the
    // transposed grid is tried as well.
    struct Reading {
      std::string cause, how;
      TransverseFieldGrid grid;
    };
    // An exact comparison is enough. Should two centres differ by rounding alone, the cost is one
    // more projection and a second line in the list.
    const bool diagonal = grid.centerX == grid.centerY;
    std::vector<Reading> readings;
    // Each Reading owns a full copy of the grid, because the caller's is const and the transposed
    // reading below still needs it unswapped. The copies last until this block ends, so a large
    // grid takes two or three times its memory here.
    readings.push_back(
        {diagonal ? "EX and EY swapped, or both arrays transposed ([j, i] for [i, j])" : "EX and EY swapped",
         "with EX and EY swapped", grid});
    std::swap(readings.back().grid.ex, readings.back().grid.ey);
    if (!diagonal) {
      // The copy supplies n, the cell width and the centre; the loop then overwrites all n * n
      // values of both arrays. EX and EY keep their places in this reading, only the indices
      // change.
      readings.push_back({"both arrays transposed ([j, i] for [i, j])", "transposed", grid});
      // Converted before the multiplication: as an int, n * n would overflow from n = 46341 on.
      const auto n = static_cast<std::size_t>(grid.n);
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
          // With n = 3 the point [0, 2], index 2, takes the value at index 6. The source has to be
          // the untouched grid: read from the copy being written, one half of the array would be
          // mirrored onto the other.
          readings.back().grid.ex[i * n + j] = grid.ex[j * n + i];
          readings.back().grid.ey[i * n + j] = grid.ey[j * n + i];
        }
      }
    }
    for (const Reading& r : readings) {
      // The same basis, diameter and frequency as in the table, so the two residuals compare
      // directly and a difference comes from the reading alone.
      const double residual = DecomposeModes(r.grid, diameter, frequency, modes, threads).residualFraction;
      const std::string figure = "read " + r.how + ", the field leaves a residual of " + Percent(residual);
      // For a table residual of 0.40, a reading that leaves 0.006 goes to the front of the likely
      // causes, one that leaves 0.15 (below half, 0.20) to their end, and one that leaves 0.30 to
      // the others. If both readings fall to 1 % or less, the transposed one stands first, being
      // inserted later.
      if (residual <= kResidualWarning) {
        likely.insert(likely.begin(), r.cause + ": " + figure);  // this reading explains the field
      } else if (residual < 0.5 * content.residualFraction) {
        likely.push_back(r.cause + ": " + figure);
      } else {
        others.push_back(r.cause + ": " + figure);
      }
    }
  }
  {
    // The 0 asks for the full list, as it does in RunDecomposeCommand when --max-modes is absent.
    const std::vector<GuideMode> all = PropagatingModes(diameter, frequency, 0);
    if (modes.size() < all.size()) {
      // Taking all[modes.size()] as the first mode left out relies on the shorter list being the
      // beginning of the full one, in rising cutoff. The size test above keeps the index in range.
      likely.push_back(std::to_string(modes.size()) + " of the " + std::to_string(all.size()) +
                       " propagating mode fields were in the basis (--max-modes " + std::to_string(modes.size()) +
                       "); the lowest-cutoff one left out is " + ModeName(all[modes.size()]));
    }
    // A mode propagates while its u is below pi D / lambda. For D = 80 mm and a wavelength of 2 mm
    // that is 125.664, so the line names u from 100 to 125.664. Nothing measured says the field
    // holds such modes, hence others and not likely.
    const double uMax = kPi * diameter / FreeSpaceWavelengthMm(frequency);
    if (uMax > kTableEndU) {
      others.push_back("modes of u from " + GeneralText(kTableEndU, 6) + " to " + GeneralText(uMax, 6) +
                       " propagate too and are in no basis (the table of eigenvalues ends at u = 100)");
    }
  }
  // Added without a test, so the second list has at least this line and its heading below never
  // stands alone.
  others.push_back("a field that is not a mixture of this guide's modes");
  err << "tavora-calc decompose: warning: the residual is " << Percent(content.residualFraction)
      << " of the total power (" << GeneralText(content.residualPowerW, 4) << " W of "
      << GeneralText(content.totalPowerW, 4) << " W): the listed modes do not account for the field, and their "
      << "amplitudes cannot be trusted.\n";
  if (!likely.empty()) {
    err << "Likely:\n";
    for (const std::string& line : likely) err << "  - " << line << '\n';
  }
  // The word "Other" makes sense only after a first list, so the heading depends on whether one
  // was printed.
  err << (likely.empty() ? "Possible causes:\n" : "Other possible causes:\n");
  for (const std::string& line : others) err << "  - " << line << '\n';
  err << "The table is printed all the same; the exit status is 0.\n";
}

}  // namespace

// Apart from the help, nothing reaches out until the projection is done, so a run that fails
// earlier leaves no half table there. Bad words throw UsageError inside the lambda given to
// ReportingUsageErrors; faults of files, grid or basis print their own message and return
// kExitFailure.
int RunDecomposeCommand(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  // From intensity images alone: a form of its own (cli/intensitydecompose.h).
  for (const std::string& word : words) {
    // The search ends at "--", so an --intensity after it does not choose the other form.
    if (word == "--") break;
    // The words are handed on whole, with --intensity among them, which is why the other form's
    // option table has a row for it.
    if (word == "--intensity") return RunIntensityDecomposeCommand(words, out, err);
  }
  return ReportingUsageErrors("decompose", err, [&]() -> int {
    std::string exPath, eyPath, vtiPath;
    TransverseFieldGrid grid;
    double diameter = 0, frequency = 0;
    std::size_t maxModes = 0;
    unsigned threads = 0;
    const ParsedArgs args = ParseArgs(words, kDecomposeOptions);
    // Asked before the files and the required options are looked at, so --help works alone or
    // beside incomplete words.
    if (args.Has("help")) {
      out << Usage();
      return kExitSuccess;
    }
    for (const std::string& file : args.Positional()) {
      const auto endsWith = [&](std::string_view tail) {
        // The size is compared first because the subtraction is unsigned: for the name "a.b" and
        // the tail ".vti", 3 - 4 would wrap to a huge position.
        return file.size() >= tail.size() && file.compare(file.size() - tail.size(), tail.size(), tail) == 0;
      };
      if (endsWith(".vti")) {
        if (!vtiPath.empty()) throw UsageError("two .vti files given");
        vtiPath = file;
        continue;
      }
      // slot refers to exPath or eyPath themselves, so the two files may come in either order. The
      // last arm only gives the reference something to bind to; a name with neither ending is
      // refused by the next test before slot is used.
      std::string& slot = endsWith(".ex.npy") ? exPath : endsWith(".ey.npy") ? eyPath : exPath;
      if (!endsWith(".ex.npy") && !endsWith(".ey.npy")) {
        throw UsageError("'" + file + "' is not an EX or EY NumPy file (NAME.ex.npy, NAME.ey.npy) or a .vti");
      }
      // A filled slot marks a second file of the same component, and the address of slot tells
      // which component to name.
      if (!slot.empty()) throw UsageError("two " + std::string(&slot == &exPath ? "EX" : "EY") + " files given");
      slot = file;
    }
    diameter = Positive(args, "diameter");
    frequency = Positive(args, "frequency");
    if (!vtiPath.empty()) {
      if (!exPath.empty() || !eyPath.empty()) throw UsageError("give a .vti or the two NumPy files, not both");
      // The file's own spacing and origin place the grid; a second word for them could only disagree.
      if (args.Has("cell-mm") || args.Has("center"))
        throw UsageError("a .vti gives the cell width and the centre itself");
    } else if (exPath.empty() || eyPath.empty()) {
      throw UsageError("give the EX and the EY file (NAME.ex.npy NAME.ey.npy), or a NAME.vti");
    } else {
      // The NumPy source is given its cell width and centre by the user; the .vti branch further
      // down fills the same fields from the file.
      grid.cellMm = Positive(args, "cell-mm");
      const std::optional<std::string> center = args.Get("center");
      if (!center) throw UsageError("--center is required");
      const std::size_t comma = center->find(',');
      // The text is cut at its first comma, so of "1,2,3" the second part is "2,3", left to
      // StrictNumber to judge. Without a comma both numbers are empty, and the test below stops at
      // !cx before it reads either.
      const std::optional<double> cx =
          comma == std::string::npos ? std::nullopt : StrictNumber(center->substr(0, comma));
      const std::optional<double> cy =
          comma == std::string::npos ? std::nullopt : StrictNumber(center->substr(comma + 1));
      if (!cx || !cy || !std::isfinite(*cx) || !std::isfinite(*cy)) {
        throw UsageError("--center takes two numbers CX,CY, not '" + *center + "'");
      }
      grid.centerX = *cx;
      grid.centerY = *cy;
    }
    if (const std::optional<double> k = NumberOption(args, "max-modes")) {
      // The range is tested before the cast, since converting a double that the target type cannot
      // hold is undefined. The floor test refuses 2.5, and nan fails the first comparison. Without
      // the option maxModes stays 0, which means no limit.
      if (!(*k >= 1 && *k <= 100000 && *k == std::floor(*k)))
        throw UsageError("--max-modes must be a whole number from 1");
      maxModes = static_cast<std::size_t>(*k);
    }
    if (const std::optional<double> t = NumberOption(args, "threads")) {
      // Here 0 is allowed: it is also the value used without the option, and stands for every
      // core.
      if (!(*t >= 0 && *t <= 1024 && *t == std::floor(*t)))
        throw UsageError("--threads must be a whole number from 0 to 1024");
      threads = static_cast<unsigned>(*t);
    }

    std::string error;
    if (!vtiPath.empty()) {
      VtiTransverseField field;
      if (!ReadVtiTransverseField(vtiPath, field, error)) {
        err << "tavora-calc decompose: " << error << '\n';
        return kExitFailure;
      }
      // The || stops at the first array with a bad value, so one message is printed. The check has
      // to come before the arrays are moved into grid below.
      if (!Finite(vtiPath, "EX", field.ex, field.n, err) || !Finite(vtiPath, "EY", field.ey, field.n, err)) {
        return kExitFailure;
      }
      grid.n = field.n;
      grid.cellMm = field.spacingMm;
      grid.centerX = CenterFromOrigin(field.originXMm, field.spacingMm);
      grid.centerY = CenterFromOrigin(field.originYMm, field.spacingMm);
      // Moved, not copied: field's arrays must not be read after this.
      grid.ex = std::move(field.ex);
      grid.ey = std::move(field.ey);
    } else {
      NpyGrid ex, ey;
      if (!ReadNpyGrid(exPath, ex, error) || !ReadNpyGrid(eyPath, ey, error)) {
        err << "tavora-calc decompose: " << error << '\n';
        return kExitFailure;
      }
      if (!Finite(exPath, nullptr, ex.values, ex.n, err) || !Finite(eyPath, nullptr, ey.values, ey.n, err)) {
        return kExitFailure;
      }
      // TransverseFieldGrid has one side n for both components, so grids of different size cannot
      // be joined.
      if (ex.n != ey.n) {
        err << "tavora-calc decompose: EX is " << ex.n << " x " << ex.n << " and EY " << ey.n << " x " << ey.n << '\n';
        return kExitFailure;
      }
      grid.n = ex.n;
      grid.ex = std::move(ex.values);
      grid.ey = std::move(ey.values);
    }
    // The last gate before the projection, placed after both branches so that a .vti and a NumPy
    // pair meet the same demands.
    if (const std::optional<std::string> refusal = CheckModeContentGrid(grid, diameter)) {
      err << "tavora-calc decompose: " << *refusal << '\n';
      return kExitFailure;
    }
    const std::vector<GuideMode> modes = PropagatingModes(diameter, frequency, maxModes);
    // An empty basis is an ordinary outcome for a narrow guide: 10 mm at a wavelength of 20 mm
    // gives pi * 10 / 20 = 1.571, below the 1.841 of TE1,1. It ends here, before DecomposeModes is
    // called.
    if (modes.empty()) {
      err << "tavora-calc decompose: no mode propagates in a " << Number(diameter) << " mm guide at "
          << Number(frequency) << " GHz\n";
      return kExitFailure;
    }
    const ModeContent content = DecomposeModes(grid, diameter, frequency, modes, threads);
    out << "family,m,n,variant,amplitude_re,amplitude_im,power_w,power_fraction\n";
    for (const ModeAmplitude& a : content.modes) {
      out << ModeFamilyName(a.mode.family) << ',' << a.mode.m << ',' << a.mode.n << ',' << (a.mode.xVariant ? 'X' : 'O')
          << ',' << Number(a.amplitude.real()) << ',' << Number(a.amplitude.imag()) << ',' << Number(a.powerW) << ','
          << Number(a.fraction) << '\n';
    }
    // The commas leave m, n, variant and both amplitude columns empty, so that the numbers fall
    // under power_w and power_fraction as in the mode rows.
    out << "residual,,,,,," << Number(content.residualPowerW) << ',' << Number(content.residualFraction) << '\n';
    // Flushed before the test: rows still in the buffer would otherwise hide a write that fails,
    // as on a full disk.
    out.flush();
    if (!out) return kExitFailure;
    // Tested first, since fractions of a total of zero mean nothing and WarnOfResidual would look
    // for causes in an empty field. Neither warning changes the exit status.
    if (!(content.totalPowerW > 0.0)) {
      err << "tavora-calc decompose: warning: EX and EY are zero at every point; there is no field to decompose\n";
    } else if (content.residualFraction > kResidualWarning) {
      WarnOfResidual(content, grid, diameter, frequency, modes, threads, err);
    }
    return kExitSuccess;
  });
}

}  // namespace tavora::cli
