#include "cli/decompose.h"

#include <cmath>
#include <limits>
#include <optional>

#include "cli/args.h"
#include "common/numtext.h"
#include "fieldview/npyread.h"
#include "fieldview/vtiread.h"
#include "modemath/modechart.h"
#include "modemath/modecontent.h"

namespace tavora::cli {
namespace {

constexpr OptionSpec kDecomposeOptions[] = {
    // clang-format off
    {"diameter", true, "MM", "real waveguide diameter in mm"},
    {"frequency", true, "GHZ", "frequency in GHz"},
    {"cell-mm", true, "MM", "grid cell width in mm (the exports' D / (2 R)); a .vti gives its spacing"},
    {"center", true, "CX,CY", "the guide's axis in grid cells (column, row), e.g. 255.5,255.5; a .vti gives its origin"},
    {"max-modes", true, "K", "project onto the K mode fields of lowest cutoff (default: every propagating one)"},
    {"threads", true, "T", "threads (default: every core)"},
    {"help", false, "", "show this text"},
    // clang-format on
};

std::string Usage() {
  return "usage: tavora-calc decompose NAME.ex.npy NAME.ey.npy --diameter MM --frequency GHZ\n"
         "                             --cell-mm MM --center CX,CY [--max-modes K] [--threads T]\n"
         "       tavora-calc decompose NAME.vti --diameter MM --frequency GHZ [--max-modes K] [--threads T]\n\n" +
         OptionsHelp(kDecomposeOptions) +
         "\nProjects the transverse E field (EX and EY, complex64 NumPy grids as --export npy writes\n"
         "them, [i, j] with i along x), or the EX and EY arrays of a .vti as --export vtk writes it\n"
         "(its spacing is the cell width, its origin places the axis), onto the unit-power modes\n"
         "that propagate at the frequency: TE and TM, both angular variants for m >= 1 (O and X),\n"
         "from the wide table of u below 100.\n"
         "The projection is the E-field inner product a_k = <E, e_k> / <e_k, e_k> over the grid points\n"
         "inside the guide (the modes' transverse E are orthogonal, which also separates TE0n from\n"
         "TM1n); a unit-power mode carries |a_k|^2 W. Prints CSV by falling power:\n"
         "  family,m,n,variant,amplitude_re,amplitude_im,power_w,power_fraction\n"
         "and last the residual, the part of E no listed mode explains, as power at 120 pi ohm:\n"
         "  residual,,,,,,power_w,power_fraction\n"
         "A grid that does not hold the whole guide is refused. Writes no file.\n"
         "Exit status 0, 1 when a file cannot be read or the grid does not hold the guide, 2 for\n"
         "bad arguments.\n";
}

double Positive(const ParsedArgs& args, std::string_view name) {
  const std::optional<double> v = NumberOption(args, name);
  if (!v) throw UsageError("--" + std::string(name) + " is required");
  if (!(*v > 0.0) || !std::isfinite(*v)) throw UsageError("--" + std::string(name) + " must be above 0");
  return *v;
}

std::string Number(double v) { return ShortNumberText(v); }

// The axis in grid cells from a .vti's origin: the writer put point (0, 0) at -C cell, rounded
// to a double, so -origin / cell comes back within an ulp or two of C. A centre typed with up to
// 12 digits (7.5, 255.5, 31.25) is restored exactly, as its .npy files would be given it.
double CenterFromOrigin(double originMm, double cellMm) {
  const double c = -originMm / cellMm;
  const std::optional<double> typed = StrictNumber(GeneralText(c, 12));
  return typed && std::fabs(*typed - c) <= 4 * std::numeric_limits<double>::epsilon() * std::fabs(c) ? *typed : c;
}

}  // namespace

int RunDecomposeCommand(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  std::string exPath, eyPath, vtiPath;
  TransverseFieldGrid grid;
  double diameter = 0, frequency = 0;
  std::size_t maxModes = 0;
  unsigned threads = 0;
  try {
    const ParsedArgs args = ParseArgs(words, kDecomposeOptions);
    if (args.Has("help")) {
      out << Usage();
      return kExitSuccess;
    }
    for (const std::string& file : args.Positional()) {
      const auto endsWith = [&](std::string_view tail) {
        return file.size() >= tail.size() && file.compare(file.size() - tail.size(), tail.size(), tail) == 0;
      };
      if (endsWith(".vti")) {
        if (!vtiPath.empty()) throw UsageError("two .vti files given");
        vtiPath = file;
        continue;
      }
      std::string& slot = endsWith(".ex.npy") ? exPath : endsWith(".ey.npy") ? eyPath : exPath;
      if (!endsWith(".ex.npy") && !endsWith(".ey.npy")) {
        throw UsageError("'" + file + "' is not an EX or EY NumPy file (NAME.ex.npy, NAME.ey.npy) or a .vti");
      }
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
      grid.cellMm = Positive(args, "cell-mm");
      const std::optional<std::string> center = args.Get("center");
      if (!center) throw UsageError("--center is required");
      const std::size_t comma = center->find(',');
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
      if (!(*k >= 1 && *k <= 100000 && *k == std::floor(*k)))
        throw UsageError("--max-modes must be a whole number from 1");
      maxModes = static_cast<std::size_t>(*k);
    }
    if (const std::optional<double> t = NumberOption(args, "threads")) {
      if (!(*t >= 0 && *t <= 1024 && *t == std::floor(*t)))
        throw UsageError("--threads must be a whole number from 0 to 1024");
      threads = static_cast<unsigned>(*t);
    }
  } catch (const UsageError& e) {
    err << "tavora-calc decompose: " << e.what() << "\n(see 'tavora-calc decompose --help')\n";
    return kExitUsage;
  }

  std::string error;
  if (!vtiPath.empty()) {
    VtiTransverseField field;
    if (!ReadVtiTransverseField(vtiPath, field, error)) {
      err << "tavora-calc decompose: " << error << '\n';
      return kExitFailure;
    }
    grid.n = field.n;
    grid.cellMm = field.spacingMm;
    grid.centerX = CenterFromOrigin(field.originXMm, field.spacingMm);
    grid.centerY = CenterFromOrigin(field.originYMm, field.spacingMm);
    grid.ex = std::move(field.ex);
    grid.ey = std::move(field.ey);
  } else {
    NpyGrid ex, ey;
    if (!ReadNpyGrid(exPath, ex, error) || !ReadNpyGrid(eyPath, ey, error)) {
      err << "tavora-calc decompose: " << error << '\n';
      return kExitFailure;
    }
    if (ex.n != ey.n) {
      err << "tavora-calc decompose: EX is " << ex.n << " x " << ex.n << " and EY " << ey.n << " x " << ey.n << '\n';
      return kExitFailure;
    }
    grid.n = ex.n;
    grid.ex = std::move(ex.values);
    grid.ey = std::move(ey.values);
  }
  if (const std::optional<std::string> refusal = CheckModeContentGrid(grid, diameter)) {
    err << "tavora-calc decompose: " << *refusal << '\n';
    return kExitFailure;
  }
  const std::vector<GuideMode> modes = PropagatingModes(diameter, frequency, maxModes);
  if (modes.empty()) {
    err << "tavora-calc decompose: no mode propagates in a " << Number(diameter) << " mm guide at " << Number(frequency)
        << " GHz\n";
    return kExitFailure;
  }
  const ModeContent content = DecomposeModes(grid, diameter, frequency, modes, threads);
  out << "family,m,n,variant,amplitude_re,amplitude_im,power_w,power_fraction\n";
  for (const ModeAmplitude& a : content.modes) {
    out << ModeFamilyName(a.mode.family) << ',' << a.mode.m << ',' << a.mode.n << ',' << (a.mode.xVariant ? 'X' : 'O')
        << ',' << Number(a.amplitude.real()) << ',' << Number(a.amplitude.imag()) << ',' << Number(a.powerW) << ','
        << Number(a.fraction) << '\n';
  }
  out << "residual,,,,,," << Number(content.residualPowerW) << ',' << Number(content.residualFraction) << '\n';
  out.flush();
  return out ? kExitSuccess : kExitFailure;
}

}  // namespace tavora::cli
